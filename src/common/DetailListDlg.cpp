/*
 * Shows the rows that one of several fixed queries finds and hands a chosen code back to the
 * opener. The opener sets m_nMode, m_strName and m_strCode before the dialog runs. OnInitDialog
 * then builds the query, opens the recordset, lays out the grid and fills it, in that order, since
 * each step needs the result of the one before. The recordset stays open as a member because
 * OnSave writes through it.
 */
#include "common/DetailListDlg.h"

#include "common/CommandGuard.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDetailListDlg::CDetailListDlg(QWidget* pParent) : CResizableDlg(IDD, pParent), m_wndGrid(this)
{
    setWindowTitle(QStringLiteral("客户订货"));
    m_wndGrid.SetDlgCtrlID(IDC_GRID);
    m_pTotalLabel = new QLabel(QStringLiteral("金额"), this);
    SetDlgCtrlID(m_pTotalLabel, IDC_TOTAL_LABEL);
    m_pTotal = new QLineEdit(this);
    SetDlgCtrlID(m_pTotal, IDC_TOTAL);
    m_pSave = new QPushButton(QStringLiteral("保存"), this);
    SetDlgCtrlID(m_pSave, IDC_SAVE);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    SetDlgCtrlID(ok, IDOK);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    SetDlgCtrlID(cancel, IDCANCEL);
    ok->setDefault(true);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_pTotalLabel);
    bottom->addWidget(m_pTotal);
    bottom->addStretch(1);
    bottom->addWidget(m_pSave);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&m_wndGrid, 1);
    layout->addLayout(bottom);
    // Hidden until OnInitDialog knows from the query whether the mode has a total or can be
    // edited.
    m_pTotalLabel->hide();
    m_pTotal->hide();
    m_pSave->hide();
    resize(640, 420);

    ConnectCommand(ok, this, [this] { OnOK(); });
    ConnectCommand(cancel, this, [this] { OnCancel(); });
    ConnectCommand(m_pSave, this, [this] { OnSave(); });
    connect(&m_wndGrid, &CGridCtrl::GridNotify, this, &CDetailListDlg::OnGridNotify);
}

// Defined here because the header only declares CRecordset, and the unique_ptr needs the full type
// to delete it.
CDetailListDlg::~CDetailListDlg() = default;

bool CDetailListDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // A name of blanks thus counts as empty when BuildQuery looks for a name or a code; m_strCode
    // is not trimmed.
    m_strName = m_strName.trimmed();

    DetailListQuery query;
    if (!CDetailListRules::BuildQuery(m_nMode, m_strName, m_strCode, &query)) {
        EndDialog(IDOK);
        return true;
    }
    if (!query.title.isEmpty())
        setWindowTitle(query.title);
    m_pTotalLabel->setVisible(query.bShowTotal);
    m_pTotal->setVisible(query.bShowTotal);

    m_pRecordset = std::make_unique<CRecordset>();
    try {
        m_pRecordset->Open(*theApp.m_pConnection, query.sql, query.params, adOpenDynamic, adLockOptimistic);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
        EndDialog(IDCANCEL);
        return true;
    }
    if (m_pRecordset->GetRecordCount() == 0) {
        AfxMessageBox(m_strName + QStringLiteral("无数据！"), MB_OK);
        EndDialog(IDCANCEL);
        return true;
    }

    m_columns = CDetailListRules::BuildColumns(m_nMode, *m_pRecordset);
    m_nFields = m_columns.nFields;
    CDetailListRules::SetupGrid(m_wndGrid, m_nMode, m_columns);
    m_pSave->setVisible(query.bEditable);
    m_dTotal = 0;
    double total = 0;
    m_nRows = CDetailListRules::FillGrid(m_wndGrid, *m_pRecordset, m_nMode, m_columns, &total);
    // Without a shown total m_dTotal stays 0.
    if (query.bShowTotal)
        m_dTotal += total;
    ShowTotal();
    return true;
}

void CDetailListDlg::ShowTotal()
{
    // At most 15 significant digits, so a sum such as 0.1 + 0.2 shows as 0.3.
    m_pTotal->setText(QString::number(m_dTotal, 'g', 15));
}

void CDetailListDlg::OnGridNotify(const GRID_NOTIFY& notify)
{
    if (notify.hdr.code != GRIDN_ENTERCELL || notify.nRow <= 0)
        return;
    // From here on m_nRows is the number of the clicked row, no longer the row count that FillGrid
    // returned.
    m_nRows = notify.nRow;
    m_strCode = m_wndGrid.GetCellText(notify.nRow, 2);
    ShowTotal();
}

void CDetailListDlg::OnSave()
{
    if (m_nMode != 4 || !m_pRecordset)
        return;
    // The refusals are shown only after SaveStock has returned, when its unit of work is closed; a
    // database error has already been shown by SaveStock itself.
    const DetailListSaveResult saved = CDetailListRules::SaveStock(m_wndGrid, *m_pRecordset, *theApp.m_pConnection);
    for (const QString& refusal : saved.refusals)
        AfxMessageBox(refusal, MB_OK);
}

void CDetailListDlg::OnOK()
{
    // The header row counts as one, so more than one row means there is a last data row to read.
    if (m_nMode == 9 && m_wndGrid.GetRows() > 1)
        m_strCode = m_wndGrid.GetCellText(m_wndGrid.GetRows() - 1, 9);
    CResizableDlg::OnOK();
}
