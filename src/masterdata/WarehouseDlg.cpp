/*
 * Shows the warehouse table in an editable grid and lets the operator choose the current
 * warehouse. OnInitDialog reads the table into m_sheet, LoadGrid copies the sheet to the grid, and
 * typed changes stay in the grid until OnSave copies them back and stores them. A deletion of a
 * keyed row goes to the database at once. After either, the program's warehouse tables are
 * reloaded, so theApp follows what is stored. Sheet row r is grid row r + 1, because grid row 0 is
 * the heading, and column 0 holds the running number.
 */
#include "masterdata/WarehouseDlg.h"

#include "common/CommandGuard.h"
#include "common/ListGrid.h"
#include "common/ChoiceGridCtrl.h"
#include "common/DlgItem.h"
#include "common/SaveBoxes.h"
#include "common/ScreenOpeners.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "core/WindowTitle.h"
#include "masterdata/KeyGridCtrl.h"
#include "masterdata/WarehouseRules.h"
#include "common/Placeholder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Warehouses {

// The notice is worked out from the sheet before saving and shown last, after the refusals and the
// reload. Refusals do not stop the reload, but a database exception does and is left to the
// caller.
void SaveAndReload(CVendaronApp& app, CDbConnection& conn, CBaseDataSheet& sheet)
{
    const QString notice = FinishedGoodsNotice(sheet, app.m_bTradingEdition != 0);
    QStringList refusals;
    Save(conn, sheet, &refusals);
    for (const QString& refusal : std::as_const(refusals))
        AfxMessageBox(refusal, MB_OK);
    app.LoadWarehouseTables();
    if (!notice.isEmpty())
        AfxMessageBox(notice, MB_OK);
}

// The application's members change only after SetCurrent succeeds, so a refusal or failure leaves
// the old warehouse in force. The order of switches is fixed: stock in, stock out, purchase, sale.
// OnSetCurrent must pass them the same way.
bool SetCurrentOf(CVendaronApp& app, const QString& name, const std::array<bool, 8>& flags,
                  const std::array<int, 4>& switches)
{
    QString code;
    const CSaveOutcome set = SetCurrent(app.m_strAppDir, app.m_strWarehouseCode, name, flags, switches, &code);
    ShowSaveOutcome(set, {0, MB_ICONINFORMATION, MB_ICONWARNING});
    if (!set)
        return false;
    app.m_strWarehouseCode = code;
    app.m_strWarehouseName = name;
    app.m_bStockInAdds = switches[0];
    app.m_bStockOutSubtracts = switches[1];
    app.m_bPurchaseAdds = switches[2];
    app.m_bSaleSubtracts = switches[3];
    return true;
}

} // namespace Warehouses

CWarehouseDlg::CWarehouseDlg(QWidget* parent)
    : CResizableDlg(IDD, parent)
{
    auto* top = new QVBoxLayout(this);
    m_grid = new CKeyGridCtrl(this);
    SetDlgCtrlID(m_grid, IDC_GRID);
    top->addWidget(m_grid, 1);
    top->addWidget(new QLabel(QStringLiteral("建议：001、003、005、007是原材料库，002、004、006、008是对应的成品库"), this));
    auto* row = new QHBoxLayout;
    auto button = [this, row](int id, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setAutoDefault(false);
        SetDlgCtrlID(b, id);
        row->addWidget(b);
        return b;
    };
    m_pAdd = button(IDC_ADD, QStringLiteral("增加"));
    m_pDelete = button(IDC_DELETE, QStringLiteral("删除"));
    m_pSave = button(IDC_SAVE, QStringLiteral("存盘"));
    row->addSpacing(20);
    row->addWidget(new QLabel(QStringLiteral("当前仓库"), this));
    m_pCurrentName = new QLineEdit(this);
    SetDlgCtrlID(m_pCurrentName, IDC_CURRENT_NAME);
    row->addWidget(m_pCurrentName, 1);
    QPushButton* setCurrent = button(IDC_SET_CURRENT, QStringLiteral("设为当前仓库"));
    QPushButton* view = button(IDOK, QStringLiteral("查看"));
    QPushButton* back = button(IDCANCEL, QStringLiteral("返回"));
    top->addLayout(row);
    // OnInitDialog enables these for an administrator only.
    for (QPushButton* b : {m_pAdd, m_pDelete, m_pSave})
        b->setEnabled(false);
    ConnectCommand(m_pAdd, this, [this] { OnAdd(); });
    ConnectCommand(m_pDelete, this, [this] { OnDelete(); });
    ConnectCommand(m_pSave, this, [this] { OnSave(); });
    ConnectCommand(setCurrent, this, [this] { OnSetCurrent(); });
    ConnectCommand(view, this, [this] { OnOK(); });
    ConnectCommand(back, this, [this] { OnCancel(); });
    connect(m_grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnGridEnterCell(n.nRow);
    });
    // the box names the chosen warehouse: it empties with the choice (a deleted row, a refill)
    connect(m_grid, &CGridCtrl::ChoiceChanged, this, [this](int row) {
        if (row < 0)
            m_pCurrentName->clear();
    });
    setWindowTitle(QStringLiteral("仓库"));
    resize(760, 420);
}

CWarehouseDlg::~CWarehouseDlg() = default;

int CWarehouseDlg::exec()
{
    return ExecOnce();
}

bool CWarehouseDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // Read from the operator's rights and later passed to SetCurrent, which receives them with the
    // chosen name.
    m_bWarehouseRight = WarehouseFlags(g_nRights);
    // Three cases: an administrator may edit, an operator with the warehouse right may view and
    // choose the current warehouse, and one without it gets the message and the screen closes.
    if (IsAdministrator()) {
        for (QPushButton* b : {m_pAdd, m_pDelete, m_pSave})
            b->setEnabled(true);
    } else if (!(g_nRights & RIGHT_WAREHOUSE)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    m_sheet.table = QStringLiteral("仓库");
    try {
        CRecordset rs;
        rs.Open(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 仓库"));
        // The columns must be loaded before the grid is set up, since the title and width
        // callbacks read m_sheet.cols. The extra grid column is the running number.
        Warehouses::LoadColumns(m_sheet, rs);
        m_nFieldCount = m_sheet.FieldCount();
        SetUpListGrid(
            *m_grid, m_nFieldCount + 1, [this](int c) { return m_sheet.cols[c].title; },
            [this](int c) { return m_sheet.cols[c].width; });
        BaseData::FillRows(m_sheet, rs);
    } catch (const CDbException& e) {
        // The screen stays open after a read error and shows whatever the sheet holds by then.
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
    LoadGrid();
    m_bStockInAdds = theApp.m_bStockInAdds;
    m_bStockOutSubtracts = theApp.m_bStockOutSubtracts;
    m_bPurchaseAdds = theApp.m_bPurchaseAdds;
    m_bSaleSubtracts = theApp.m_bSaleSubtracts;
    m_strCurrentName = theApp.m_strWarehouseName;
    // Set after LoadGrid, because refilling the grid can drop the choice and so empty this box.
    m_pCurrentName->setText(m_strCurrentName);
    const int nameCol = m_sheet.ColumnOf(QStringLiteral("仓库名称"));
    // The search needs a name column beyond column 0, which is only the running number.
    for (int r = 0; r < m_sheet.RowCount() && nameCol > 0; ++r)
        if (m_sheet.Cell(r, nameCol) == theApp.m_strWarehouseName) {
            m_grid->SetFocusRow(r + 1, nameCol);
            break;
        }
    return true;
}

void CWarehouseDlg::LoadGrid()
{
    // Cutting back to the heading first removes the old rows, then the grid grows to fit: three
    // warehouses make four grid rows.
    m_grid->ResizeRows(1);
    m_grid->ResizeRows(m_sheet.RowCount() + 1);
    for (int r = 0; r < m_sheet.RowCount(); ++r) {
        m_grid->SetRowPixels(r + 1, 18);
        m_sheet.Cell(r, 0) = QString::number(r + 1);
        for (int c = 0; c < m_sheet.cols.size(); ++c)
            m_grid->SetCellText(r + 1, c, m_sheet.Cell(r, c));
    }
    m_nRowCount = m_sheet.RowCount() + 1;
    m_grid->Invalidate();
}

// The reverse of LoadGrid, needed before saving because typed text exists only in the grid. The
// heading is left out, so four grid rows give three sheet rows, and qMax keeps the size from going
// negative on a grid without rows.
void CWarehouseDlg::SheetFromGrid()
{
    const int rows = m_grid->GetRows() - 1;
    m_sheet.rows.resize(qMax(0, rows));
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < m_sheet.cols.size(); ++c)
            row << m_grid->GetCellText(r + 1, c);
        m_sheet.rows[r] = row;
    }
}

// Adds an empty row to the grid only; nothing is stored before OnSave.
void CWarehouseDlg::OnAdd()
{
    if (!Warehouses::CanAdd(m_grid->GetRows() - 1)) {
        AfxMessageBox(Warehouses::TooManyText(), MB_OK);
        return;
    }
    // The old row count is also the new row's index and number: with a heading and three
    // warehouses n is 4, and the new row is row 4.
    const int n = m_grid->GetRows();
    m_grid->ResizeRows(n + 1);
    m_grid->SetRowPixels(n, 18);
    m_grid->SetCellText(n, 0, QString::number(n));
    m_nRowCount = n + 1;
    m_grid->EnsureCellVisible(n, 2);
}

// Column 1 holds the key. A row with a blank key has nothing to delete in the database and simply
// leaves the grid, without a question. For a keyed row the grid changes only after the database
// work has succeeded.
void CWarehouseDlg::OnDelete()
{
    const int r = m_grid->GetChosenRow();
    if (r <= 0 || r >= m_grid->GetRows()) {
        AfxMessageBox(QStringLiteral("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString key = m_grid->GetCellText(r, 1).trimmed();
    if (!key.isEmpty()) {
        if (AfxMessageBox(Warehouses::DeleteQuestion(m_grid->GetCellText(r, 3)), MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        try {
            BaseData::DeleteByKey(*theApp.m_pConnection, QStringLiteral("仓库"), m_sheet.KeyField(), key);
            // the program's warehouses are those now stored
            theApp.LoadWarehouseTables();
        } catch (const CDbException& e) {
            AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
            return;
        }
    }
    m_grid->RemoveRow(r);
    m_nRowCount = m_grid->GetRows();
    // Only rows from the gap on need a new number: with row 2 of 4 removed, the former rows 3 and
    // 4 become 2 and 3.
    for (int i = r; i < m_grid->GetRows(); ++i)
        m_grid->SetCellText(i, 0, QString::number(i));
    m_grid->Invalidate();
}

// On a database error the method returns before LoadGrid, so the typed texts stay in the grid for
// another try. After a save the refill renumbers the rows from the sheet.
void CWarehouseDlg::OnSave()
{
    SheetFromGrid();
    try {
        Warehouses::SaveAndReload(theApp, *theApp.m_pConnection, m_sheet);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    LoadGrid();
}

// Opens the stock of the chosen warehouse from its columns 3 and 2, and does not close this
// screen.
void CWarehouseDlg::OnOK()
{
    const int r = m_grid->GetChosenRow();
    if (r <= 0 || r >= m_grid->GetRows()) {
        AfxMessageBox(QStringLiteral("请选择要查看的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!ScreenOpeners::OpenWarehouseStock(this, m_grid->GetCellText(r, 3), m_grid->GetCellText(r, 2)))
        ShowNotYetAvailable();
}

// The heading row is skipped, so entering it keeps the name already in the box.
void CWarehouseDlg::OnGridEnterCell(int nRow)
{
    if (nRow > 0 && nRow < m_grid->GetRows())
        m_pCurrentName->setText(m_grid->GetCellText(nRow, 3));
}

// The name comes from the box, so it may be typed as well as chosen in the grid. If the reload
// fails, nothing is set.
void CWarehouseDlg::OnSetCurrent()
{
    m_strCurrentName = m_pCurrentName->text();
    // checked against the warehouses stored now (another workstation, or this screen's 删除,
    // may have changed them since they were read)
    try {
        theApp.LoadWarehouseTables();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!Warehouses::SetCurrentOf(theApp, m_strCurrentName, m_bWarehouseRight,
                                  {m_bStockInAdds, m_bStockOutSubtracts, m_bPurchaseAdds, m_bSaleSubtracts}))
        return;
    // Reached only after success, since the title is built from the members of theApp that
    // SetCurrentOf has just changed. Without a parent there is no title to update.
    if (QWidget* frame = parentWidget() ? parentWidget()->window() : nullptr)
        frame->setWindowTitle(MainWindowTitle(theApp));
}
