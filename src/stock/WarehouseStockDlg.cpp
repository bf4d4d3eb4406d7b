/*
 * Puts the warehouse stock list into a modal window: it builds the grid, filter boxes and buttons
 * and forwards their commands to the CWarehouseStockList base. The constructor hands over the
 * grid, but the rows are read only in OnInitDialog, once the opener has set the warehouse's name
 * and code. Edits reach the list through the grid's end-of-edit notice, which is what makes a
 * later save write them.
 */
#include "stock/WarehouseStockDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CWarehouseStockDlg::CWarehouseStockDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("仓库库存"));
    m_grid = new CChoiceGridCtrl(this);
    m_grid->SetDlgCtrlID(1001);
    SetGrid(m_grid);
    m_hideZeroBox = new QCheckBox(T("数量为0的不显示"), this);
    SetDlgCtrlID(m_hideZeroBox, 1152);
    m_onlyZeroBox = new QCheckBox(T("只显示数量为0的"), this);
    SetDlgCtrlID(m_onlyZeroBox, 1076);
    ConnectCommand(m_hideZeroBox, this, &CWarehouseStockDlg::OnHideZero);
    ConnectCommand(m_onlyZeroBox, this, &CWarehouseStockDlg::OnOnlyZero);

    auto* top = new QVBoxLayout(this);
    top->addWidget(m_grid, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_hideZeroBox);
    row->addWidget(m_onlyZeroBox);
    row->addStretch(1);
    struct Def {
        int id;
        const char* caption;
        void (CWarehouseStockDlg::*handler)();
    };
    const Def defs[] = {
        {1012, "补齐产品", &CWarehouseStockDlg::OnFillMissing}, {1018, "打印", &CWarehouseStockDlg::OnPrint},
        {1013, "删除", &CWarehouseStockDlg::OnDelete},          {1002, "保存", &CWarehouseStockDlg::OnSave},
        {1, "确定", &CWarehouseStockDlg::OnOK},                 {2, "返回", &CWarehouseStockDlg::OnCancel},
    };
    for (const Def& d : defs) {
        auto* b = new QPushButton(T(d.caption), this);
        SetDlgCtrlID(b, d.id);
        b->setAutoDefault(false);
        ConnectCommand(b, this, d.handler);
        row->addWidget(b);
        // The button with id 1 exists but is hidden and disabled; OnOK is empty as well, so
        // confirming can't close the window.
        if (d.id == 1) {
            b->hide();
            b->setEnabled(false);
        }
        // 返回 is the default button, so the Enter key goes to it.
        if (d.id == 2)
            b->setDefault(true);
    }
    top->addLayout(row);
    resize(800, 500);
    connect(m_grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        // Without this mark Save would not see the cell, as it collects only marked rows.
        if (n.hdr.code == GRIDN_ENDEDIT)
            MarkEdited(n.nRow, n.nCol);
    });
}

CWarehouseStockDlg::~CWarehouseStockDlg() = default;

int CWarehouseStockDlg::exec()
{
    return ExecOnce();
}

bool CWarehouseStockDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    setWindowTitle(m_strWarehouseName);
    try {
        Open();
    } catch (const CDbException& e) {
        // A failed read is reported and the window still opens.
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    return true;
}

void CWarehouseStockDlg::OnFillMissing()
{
    FillMissing();
}

void CWarehouseStockDlg::OnHideZero()
{
    try {
        SetHideZero(m_hideZeroBox->isChecked());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    // Ticking one filter clears the other inside the list, so the other box is set from the flag.
    // This runs after a failed query too, because the flags change before the query.
    m_onlyZeroBox->setChecked(m_bOnlyZero);
}

void CWarehouseStockDlg::OnOnlyZero()
{
    try {
        SetOnlyZero(m_onlyZeroBox->isChecked());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    // The same mirroring in the other direction.
    m_hideZeroBox->setChecked(m_bHideZero);
}

void CWarehouseStockDlg::OnPrint()
{
    // The widths are put on the grid first, since the print marks are taken from them.
    PreparePrint(theApp.m_strDataDir + T("打印仓库产品列表宽.txt"));
    PrintGrid(m_grid, {}, {}, {});
}

void CWarehouseStockDlg::OnDelete()
{
    // With no data row focused, DeleteRow shows its message and changes nothing.
    DeleteRow(m_grid->GetFocusedCell().row);
}

void CWarehouseStockDlg::OnSave()
{
    Save();
}
