/*
 * Shows the stock records of one warehouse in a grid that cannot be edited. The constructor builds
 * the grid and the back button, and the initialisation queries by warehouse code, collects the
 * records in a local sheet and copies that sheet into the grid cell by cell. The name and the code
 * are read during initialisation, so both have to be set before it runs.
 */
#include "masterdata/WarehouseStockDlg.h"

#include "common/DlgItem.h"
#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "masterdata/BaseDataRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CWarehouseStockDlg::CWarehouseStockDlg(QWidget* parent)
    : CResizableDlg(IDD, parent)
{
    auto* top = new QVBoxLayout(this);
    m_grid = new CGridCtrl(this);
    SetDlgCtrlID(m_grid, 1004);
    top->addWidget(m_grid, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* back = new QPushButton(QStringLiteral("返回"), this);
    SetDlgCtrlID(back, IDCANCEL);
    connect(back, &QPushButton::clicked, this, [this] { OnCancel(); });
    row->addWidget(back);
    top->addLayout(row);
    resize(800, 500);
}

CWarehouseStockDlg::~CWarehouseStockDlg() = default;

int CWarehouseStockDlg::exec()
{
    // The opener may already have run the initialisation; the flag keeps the query and the fill
    // from running twice.
    if (!m_bInitRan)
        OnInitDialog();
    return QDialog::exec();
}

bool CWarehouseStockDlg::OnInitDialog()
{
    m_bInitRan = true;
    CResizableDlg::OnInitDialog();
    setWindowTitle(m_strWarehouseName);
    CBaseDataSheet sheet;
    sheet.table = QStringLiteral("产品仓库分布");
    // A database error is shown and caught here, so the window still opens, with whatever columns
    // and rows the sheet had received by then.
    try {
        CRecordset rs;
        rs.Open(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 产品仓库分布 WHERE 仓库代号=? order by 排序号"),
                {m_strWarehouseCode}, adOpenStatic, adLockReadOnly);
        BaseData::LoadColumns(sheet, rs, theApp.m_strAppDir);
        BaseData::FillRows(sheet, rs);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    m_grid->SetCellsEditable(false);
    m_grid->SetBodyBkColor(QColor(255, 255, 224));
    m_grid->ResizeCols(sheet.cols.size());
    // One row more than the sheet for the titles: sheet row r stands in grid row r + 1.
    m_grid->ResizeRows(sheet.RowCount() + 1);
    m_grid->SetHeaderRows(1);
    m_grid->SetHeaderCols(1);
    for (int c = 0; c < sheet.cols.size(); ++c) {
        m_grid->SetCellText(0, c, sheet.cols[c].title);
        m_grid->SetColPixels(c, sheet.cols[c].width);
    }
    for (int r = 0; r < sheet.RowCount(); ++r) {
        m_grid->SetRowPixels(r + 1, 18);
        for (int c = 0; c < sheet.cols.size(); ++c)
            m_grid->SetCellText(r + 1, c, sheet.Cell(r, c));
    }
    return true;
}
