/*
 * Builds the window for one product's purchases and sales and passes its commands to the model it
 * inherits from. Controls are created in the constructor under numeric ids and later fetched by
 * those ids. A query or a switch of the 外购 box follows one path: ReadBoxes copies the widgets into
 * the model's fields, the model reloads its lists and grids, and WriteBoxes shows dates and totals
 * again. Database errors from loading are caught here and shown as a message, so the window stays
 * usable.
 */
#include "purchasing/TradeHistoryDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "core/MessageBox.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "save/StockModel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The grids are handed to the model here, before OnInitDialog calls Open, which fills them.
CProductTradeDlg::CProductTradeDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("进销明细"));
    m_gridPurchase = new CChoiceGridCtrl(this);
    m_gridPurchase->SetDlgCtrlID(1001);
    m_gridSales = new CChoiceGridCtrl(this);
    m_gridSales->SetDlgCtrlID(1002);
    SetGrids(m_gridPurchase, m_gridSales);

    // The box is given its id at creation; the rows below fetch it again with GetDlgItem, so it
    // must exist before the layouts are built.
    auto edit = [this](int id, bool readOnly) {
        auto* e = new QLineEdit(this);
        SetDlgCtrlID(e, id);
        e->setReadOnly(readOnly);
        e->setMaximumWidth(110);
        return e;
    };
    auto button = [this](int id, const char* caption, void (CProductTradeDlg::*handler)()) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // With auto-default off here and 查询 made the default button below, Enter in a date box
        // runs the query and no other command.
        b->setAutoDefault(false);
        ConnectCommand(b, this, handler);
        return b;
    };
    m_outsourcedBox = new QCheckBox(T("外购"), this);
    SetDlgCtrlID(m_outsourcedBox, 1075);
    ConnectCommand(m_outsourcedBox, this, &CProductTradeDlg::OnOutsourcedSwitch);

    auto* purchaseRow = new QHBoxLayout;
    // Each entry pairs a caption with its read-only total box. The order matters: labels 0 and 1
    // go to the purchase row, 2 and 3 to the sales row.
    const struct {
        int labelId, boxId;
        const char* text;
    } totals[] = {{1186, 1096, "进货总数"}, {1187, 1011, "进货金额"}, {1188, 1097, "销货总数"}, {1189, 1099, "销货金额"}};
    QWidget* labels[4];
    for (int i = 0; i < 4; ++i) {
        labels[i] = new QLabel(T(totals[i].text), this);
        SetDlgCtrlID(labels[i], totals[i].labelId);
        edit(totals[i].boxId, true);
    }
    purchaseRow->addWidget(labels[0]);
    purchaseRow->addWidget(GetDlgItem(1096));
    purchaseRow->addWidget(labels[1]);
    purchaseRow->addWidget(GetDlgItem(1011));
    purchaseRow->addWidget(m_outsourcedBox);
    purchaseRow->addStretch(1);
    purchaseRow->addWidget(button(1147, "打印进货", &CProductTradeDlg::OnPrintPurchases));

    auto* salesRow = new QHBoxLayout;
    salesRow->addWidget(labels[2]);
    salesRow->addWidget(GetDlgItem(1097));
    salesRow->addWidget(labels[3]);
    salesRow->addWidget(GetDlgItem(1099));
    salesRow->addStretch(1);
    salesRow->addWidget(button(1148, "打印出货", &CProductTradeDlg::OnPrintSales));

    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(new QLabel(T("从"), this));
    commandRow->addWidget(edit(1142, false));
    commandRow->addWidget(new QLabel(T("到"), this));
    commandRow->addWidget(edit(1143, false));
    auto* query = button(5, "查询", &CProductTradeDlg::OnQuery);
    query->setDefault(true);
    commandRow->addWidget(query);
    commandRow->addStretch(1);
    // The delete button starts hidden and disabled: OnInitDialog shows it in the trading edition,
    // and entering a data row enables it.
    auto* del = button(1, "删除", &CProductTradeDlg::OnOK);
    del->hide();
    del->setEnabled(false);
    commandRow->addWidget(del);
    commandRow->addWidget(button(2, "返回", &CProductTradeDlg::OnCancel));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_gridPurchase, 1);
    layout->addLayout(purchaseRow);
    layout->addWidget(m_gridSales, 1);
    layout->addLayout(salesRow);
    layout->addLayout(commandRow);
    resize(1000, 620);

    // Both grids share this handler. Row 0 is the title row, so entering it does not enable
    // deletion.
    for (CGridCtrl* grid : {static_cast<CGridCtrl*>(m_gridPurchase), static_cast<CGridCtrl*>(m_gridSales)})
        connect(grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
            if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
                Button(1)->setEnabled(true);
        });
}

CProductTradeDlg::~CProductTradeDlg() = default;

// Gives null when the id belongs to no push button; callers here use the result unchecked, so the
// ids must match those set in the constructor.
QPushButton* CProductTradeDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(GetDlgItem(id));
}

QLineEdit* CProductTradeDlg::Edit(int id) const
{
    return qobject_cast<QLineEdit*>(GetDlgItem(id));
}

int CProductTradeDlg::exec()
{
    return ExecOnce();
}

// The rights hide each half as a whole, grid, labels, totals and print button together; the lists
// of a hidden half are still loaded by Open.
bool CProductTradeDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    for (int id : {1001, 1147, 1186, 1187, 1096, 1011, 1075})
        GetDlgItem(id)->setVisible(PurchasesVisible());
    for (int id : {1002, 1148, 1188, 1189, 1097, 1099})
        GetDlgItem(id)->setVisible(SalesVisible());
    try {
        Open();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    // Runs after a failed Open as well, so the boxes show whatever the model holds by then.
    WriteBoxes();
    if (theApp.m_bTradingEdition)
        Button(1)->show();
    return true;
}

// Must run before the model is queried, because the model reads the period from these fields and
// not from the widgets.
void CProductTradeDlg::ReadBoxes()
{
    m_strFrom = Edit(1142)->text();
    m_strTo = Edit(1143)->text();
    m_bOutsourced = m_outsourcedBox->isChecked();
}

void CProductTradeDlg::WriteBoxes()
{
    Edit(1142)->setText(m_strFrom);
    Edit(1143)->setText(m_strTo);
    m_outsourcedBox->setChecked(m_bOutsourced);
    Edit(1096)->setText(StockModel::TrimNumber(m_dPurchaseQty));
    Edit(1011)->setText(StockModel::TrimNumber(m_dPurchaseAmount));
    Edit(1097)->setText(StockModel::TrimNumber(m_dSalesQty));
    Edit(1099)->setText(StockModel::TrimNumber(m_dSalesAmount));
}

// When a date box cannot be read as a date, Query does nothing and returns false without a
// message; the typed text is then written back unchanged.
void CProductTradeDlg::OnQuery()
{
    ReadBoxes();
    try {
        Query();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    WriteBoxes();
}

// The model gets the new state of the box and reloads the purchase list alone; the sales list and
// its total stay as they were.
void CProductTradeDlg::OnOutsourcedSwitch()
{
    ReadBoxes();
    try {
        OutsourcedSwitch(m_bOutsourced);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    WriteBoxes();
}

void CProductTradeDlg::OnOK()
{
    // A purchase grid hidden for lack of rights must not supply the row, so it gives -1 and the
    // sales row counts. The test on the dialog itself is needed because a child of a window not on
    // screen also reports itself invisible.
    const int p = m_gridPurchase->isVisible() || !isVisible() ? m_gridPurchase->GetFocusedCell().row : -1;
    const int s = m_gridSales->GetFocusedCell().row;
    const bool purchase = p >= 1;
    // A deleted sales line disables the button until a row is entered again; after a purchase line
    // it stays enabled. With purchase row 0 and sales row 0 nothing was selected, and the button
    // is disabled too.
    if (DeleteLine(p, s)) {
        if (!purchase)
            Button(1)->setEnabled(false);
    } else if (!purchase && s < 1) {
        Button(1)->setEnabled(false);
    }
    WriteBoxes();
}

// The preparation comes first, because it sets the grid's title and the shared column flags for
// this list.
void CProductTradeDlg::OnPrintPurchases()
{
    PreparePurchasePrint();
    PrintGrid(m_gridPurchase, QString(), QString(), QString());
}

void CProductTradeDlg::OnPrintSales()
{
    PrepareSalesPrint();
    PrintGrid(m_gridSales, QString(), QString(), QString());
}
