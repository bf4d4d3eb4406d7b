/*
 * The window of the base-data editor: it opens the list of the mode in m_strTable and turns tree,
 * grid and button events into calls of the BaseData rules. Typed texts live in m_grid;
 * SheetFromGrid copies them to m_sheet for a command, and TextsToGrid brings the results back. A
 * long list arrives in stages: first rows, a read beside the window (ReadListRest), slices joined
 * by ListStep, and texts made by TakeListTexts when a command needs them. Until then the grid
 * draws from m_listRows through ShownText, so code that replaces the list calls AbandonList first
 * and FillGrid after.
 */
#include "masterdata/BasicDataDlg.h"

#include "common/CategoryTree.h"
#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/SaveBoxes.h"
#include "common/ScreenOpeners.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "common/TreeWidgetFile.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"
#include "masterdata/BaseDataExcel.h"
#include "masterdata/BaseDataSearch.h"
#include "masterdata/ExcelFileChoice.h"
#include "masterdata/KeyGridCtrl.h"
#include "masterdata/NewPartyDlg.h"
#include "save/PartyFigures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QHash>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const QColor kBodyColour(255, 255, 224);

bool IsTable(const QString& t, const char* name)
{
    return t == QString::fromUtf8(name);
}

} // namespace

CBasicDataDlg::CBasicDataDlg(QWidget* parent)
    : CResizableDlg(IDD, parent)
{
    BuildControls();
}

// The child widgets outlive the data members, because the Qt base class deletes them later. The
// row source set in FillGrid captures this and reads m_shown and m_listRows, so the grid has to
// let go of its rows here.
CBasicDataDlg::~CBasicDataDlg()
{
    // the grid stops reading the rows before they go (a shown grid reads them as it hides)
    m_grid->ResizeRows(1);
}

void CBasicDataDlg::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_tree = new CTreeCtrlEx(split);
    SetDlgCtrlID(m_tree, IDC_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid = new CKeyGridCtrl(split);
    SetDlgCtrlID(m_grid, IDC_GRID);
    split->addWidget(m_tree);
    split->addWidget(m_grid);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 700});
    top->addWidget(split, 1);

    m_ctrlProgress = new QProgressBar(this);
    SetDlgCtrlID(m_ctrlProgress, IDC_PROGRESS);
    m_ctrlProgress->hide();
    top->addWidget(m_ctrlProgress);

    auto button = [this](int id, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        // Qt makes push buttons in a dialog auto-default, so Enter could press one of them while
        // the user types in an edit.
        b->setAutoDefault(false);
        SetDlgCtrlID(b, id);
        return b;
    };
    auto* row = new QHBoxLayout;
    m_pEditCategories = button(IDC_EDIT_CATEGORIES, QStringLiteral("编辑类别"));
    m_pImport = button(IDC_IMPORT, QStringLiteral("Excel导入"));
    m_pExport = button(IDC_EXPORT, QStringLiteral("EXCEL导出"));
    m_pPrev = button(IDC_PREV_MONTH, QStringLiteral("<"));
    m_pNext = button(IDC_NEXT_MONTH, QStringLiteral(">"));
    m_pPrev->setMaximumWidth(28);
    m_pNext->setMaximumWidth(28);
    m_pDateFrom = new QLineEdit(this);
    SetDlgCtrlID(m_pDateFrom, IDC_DATE_FROM);
    m_pDateFrom->setMaximumWidth(110);
    m_pDateTo = new QLineEdit(this);
    SetDlgCtrlID(m_pDateTo, IDC_DATE_TO);
    m_pHideZero = new QCheckBox(QStringLiteral("金额为0不显示"), this);
    SetDlgCtrlID(m_pHideZero, IDC_HIDE_ZERO);
    m_pDateFrom->setMinimumWidth(95);
    m_pDateTo->setMinimumWidth(120);
    row->addWidget(m_pEditCategories);
    row->addWidget(m_pImport);
    row->addWidget(m_pExport);
    row->addSpacing(12);
    row->addWidget(m_pPrev);
    row->addWidget(m_pDateFrom);
    row->addWidget(m_pNext);
    row->addWidget(m_pHideZero);
    row->addStretch(1);
    row->addWidget(m_pDateTo, 1);
    top->addLayout(row);
    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    // The index into captions is both the control ID and the place in m_pButton, so slot 0 stays
    // empty. The loop below lists the IDs in their order from left to right, which differs from
    // their numbers.
    const char* captions[8] = {nullptr, "存盘", "返回", "增加", "删除", "查询", "查看交易", "算应付款"};
    for (int id : {5, 3, 4, 1, 7, 6, 2}) {
        m_pButton[id] = button(id, QString::fromUtf8(captions[id]));
        commands->addWidget(m_pButton[id]);
    }
    top->addLayout(commands);

    // Enter in the search edit must not store the grid
    auto* hidden = new QPushButton(this);
    hidden->setDefault(true);
    hidden->setEnabled(false);
    hidden->hide();

    m_pButton[4]->setEnabled(false);
    // These wait for OnInitDialog, which knows the mode: it shows them all when HasPeriodControls
    // holds, hides button 6 again for 员工, and shows button 6 alone, under another caption, for 工序.
    for (QWidget* w : {static_cast<QWidget*>(m_pButton[6]), static_cast<QWidget*>(m_pButton[7]),
                       static_cast<QWidget*>(m_pDateFrom), static_cast<QWidget*>(m_pHideZero),
                       static_cast<QWidget*>(m_pPrev), static_cast<QWidget*>(m_pNext)})
        w->hide();

    ConnectCommand(m_pButton[1], this, [this] { OnOK(); });
    ConnectCommand(m_pButton[2], this, [this] { OnCancel(); });
    ConnectCommand(m_pButton[3], this, [this] { OnAdd(); });
    ConnectCommand(m_pButton[4], this, [this] { OnDelete(); });
    ConnectCommand(m_pButton[5], this, [this] { OnQuery(); });
    ConnectCommand(m_pButton[6], this, [this] { OnViewDetail(); });
    ConnectCommand(m_pButton[7], this, [this] { OnCompute(); });
    ConnectCommand(m_pEditCategories, this, [this] { OnEditCategories(); });
    ConnectCommand(m_pExport, this, [this] { OnExcelExport(); });
    ConnectCommand(m_pImport, this, [this] { OnExcelImport(); });
    ConnectCommand(m_pPrev, this, [this] { OnPrevMonth(); });
    ConnectCommand(m_pNext, this, [this] { OnNextMonth(); });
    ConnectCommand(m_pHideZero, this, [this] { OnHideZero(); });
    connect(m_grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) { OnGridNotify(n); });
    m_listTimer = new QTimer(this);
    // One timer serves two stages: after ReadListRest it looks every kListPollMs whether the read
    // has ended, and from ShowListRows it runs at interval 0 to append slices. ListStep finds out
    // from the members which stage applies.
    connect(m_listTimer, &QTimer::timeout, this, [this] { ListStep(false); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnTreeSelected(item); });
    connect(m_tree, &CTreeCtrlEx::TreeExNotify, this, [this](int code) { OnTreeExNotify(code); });
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Kept in a member because the three menu actions work on it. Making it the current item
        // also lists its category through OnTreeSelected before the menu opens.
        m_hMenuItem = m_tree->itemAt(pos);
        if (!m_hMenuItem)
            return;
        m_tree->setCurrentItem(m_hMenuItem);
        QMenu menu(this);
        menu.addAction(QStringLiteral("增加项"), this, [this] { OnTreeAddItem(); });
        QAction* del = menu.addAction(QStringLiteral("删除项"), this, [this] { OnTreeDeleteItem(); });
        QAction* ren = menu.addAction(QStringLiteral("修改项"), this, [this] { OnTreeRenameItem(); });
        del->setEnabled(m_hMenuItem != m_hRoot);
        ren->setEnabled(m_hMenuItem != m_hRoot);
        menu.exec(m_tree->viewport()->mapToGlobal(pos));
    });
    resize(1000, 620);
}

int CBasicDataDlg::exec()
{
    return ExecOnce();
}

// m_strTable must name the mode before this runs. The result is false, with the dialog ended by
// IDCANCEL, when a right is missing or the list cannot be read. The order matters: the base query
// needs the warehouse flags, and the grid needs the columns of the opened recordset.
bool CBasicDataDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    const QString& t = m_strTable;
    if (!BaseData::ModeAdmitted(t, g_nRights)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    m_bWarehouse = WarehouseFlags(g_nRights);
    // A condition on top of the mode's own: outside the trading edition, an operator who is not
    // administrator needs a right on at least one warehouse.
    if (!IsAdministrator() && !HasAnyWarehouseRight() && !theApp.m_bTradingEdition) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    setWindowTitle(t);
    m_sheet.table = t;

    // Whatever this copy throws is dropped on purpose: the editor opens without it, and LoadTree
    // runs in either case.
    try {
        theApp.WriteOperatorTreeCopy(t + QStringLiteral("类别.txt"), m_bWarehouse);
    } catch (...) {
    }
    m_pImport->setVisible(BaseData::IsPartyMode(t));
    LoadTree(theApp.m_strDataDir + BaseData::CategoryFileName(t));

    if (BaseData::HasPeriodControls(t)) {
        for (QWidget* w : {static_cast<QWidget*>(m_pButton[6]), static_cast<QWidget*>(m_pButton[7]),
                           static_cast<QWidget*>(m_pDateFrom), static_cast<QWidget*>(m_pHideZero),
                           static_cast<QWidget*>(m_pPrev), static_cast<QWidget*>(m_pNext)})
            w->show();
        const QDate today = QDate::currentDate();
        // The month is padded to two digits and the day is a plain 1: on 15 March 2024 the period
        // starts at 2024-03-1 and ends at 2024-03-15.
        m_strDateFrom = QStringLiteral("%1-%2-1").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0'));
        m_strDateTo = today.toString(QStringLiteral("yyyy-MM-dd"));
        WriteEdits();
        m_pButton[7]->setText(BaseData::ComputeCaption(t));
    }
    // there is no bill query of employees
    if (IsTable(t, "员工"))
        m_pButton[6]->hide();
    if (IsTable(t, "工序")) {
        m_pButton[6]->setText(QStringLiteral("查看工序"));
        m_pButton[6]->show();
    }
    m_sql = BaseData::BaseQuery(t, g_nRights, m_bWarehouse, theApp.m_strWarehouseName);
    if (IsTable(t, "产品仓库分布"))
        m_pButton[3]->hide();

    try {
        CRecordset rs;
        SqlText q = m_sql;
        q.sql += BaseData::ListOrder(t);
        // a long list shows its first rows at once and the rest once read beside the window
        // (the employees' ages and years of service are brought up to date over all of them)
        CDbConnection& conn = *theApp.m_pConnection;
        const bool beside = !IsTable(t, "员工") && CRecordsetReader::CanReadBeside(conn);
        rs.Open(conn, beside ? FirstRowsSql(q.sql, kFirstRows) : q.sql, q.params);
        // The columns come from the fields of the recordset just opened, so the grid can be sized
        // and titled only after the query has run. Grid column c matches m_sheet.cols[c], with
        // column 0 left for the row numbers.
        BaseData::LoadColumns(m_sheet, rs, theApp.m_strAppDir);
        m_grid->SetCellsEditable(true);
        m_grid->SetBodyBkColor(kBodyColour);
        m_grid->ResizeRows(1);
        m_grid->ResizeCols(m_sheet.FieldCount() + 1);
        m_grid->SetHeaderRows(1);
        m_grid->SetHeaderCols(1);
        for (int c = 0; c <= m_sheet.FieldCount(); ++c) {
            GRID_CELL cell;
            cell.nRow = 0;
            cell.nCol = c;
            cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
            cell.nFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
            cell.strText = c == 0 ? QString() : m_sheet.cols[c].title;
            m_grid->SetCell(&cell);
            m_grid->SetColPixels(c, m_sheet.cols[c].width);
        }
        // Has to come before FillRows, so that the sheet is filled with the ages just brought up
        // to date.
        if (IsTable(t, "员工"))
            BaseData::UpdateAgesAndService(*theApp.m_pConnection, rs, QDate::currentDate());
        BaseData::FillRows(m_sheet, rs);
        FillGrid();
        // Fewer than kFirstRows records mean that the shortened query already gave the whole list.
        // Exactly kFirstRows may be the end or not, so the full read is started; when it brings
        // nothing more, ListStep leaves the grid as it is.
        if (beside && rs.GetRecordCount() >= kFirstRows)
            ReadListRest(q, QString());
    } catch (const CDbException& e) {
        // the list cannot be read (the server out of reach, a locked file …): the message
        // says what to do, and the editor does not open empty
        ShowError(e.Description());
        EndDialog(IDCANCEL);
        return false;
    }
    // the editor lies over the home view, which shows its normal display again
    PlaceOverMainPane();
    ScreenOpeners::ShowHomeView(parentWidget());
    m_pDateTo->setFocus();
    return true;
}

// ---- Grid and sheet ---------------------------------------------------------------------------

CBaseDataSheet& CBasicDataDlg::Sheet()
{
    SheetFromGrid();
    return m_sheet;
}

// Rebuilds the sheet's rows from the cell texts, sheet row r from grid row r + 1 because grid row
// 0 is the header. The copying leaves m_sheet.read alone: a save compares the typed texts with it
// to find the edited cells.
void CBasicDataDlg::SheetFromGrid()
{
    FinishList(); // the commands work on the whole list
    const int rows = m_grid->GetRows() - 1;
    const int cols = m_sheet.cols.size();
    m_sheet.rows.resize(qMax(0, rows));
    for (int r = 0; r < rows; ++r) {
        QStringList& row = m_sheet.rows[r];
        row.clear();
        for (int c = 0; c < cols; ++c)
            row << m_grid->GetCellText(r + 1, c);
    }
}

// Writes just the cells whose text differs, so rows a command did not change are not touched. The
// loop ends at the shorter of sheet and grid.
void CBasicDataDlg::TextsToGrid()
{
    for (int r = 0; r < m_sheet.RowCount() && r + 1 < m_grid->GetRows(); ++r)
        for (int c = 0; c < m_sheet.cols.size(); ++c)
            if (m_grid->GetCellText(r + 1, c) != m_sheet.Cell(r, c))
                m_grid->SetCellText(r + 1, c, m_sheet.Cell(r, c));
    m_grid->Invalidate();
}

void CBasicDataDlg::FillGrid()
{
    // Keeps OnGridNotify quiet during the fill, which would otherwise enable buttons as if the
    // user had entered or edited a cell.
    m_bLoading = true;
    // Cuts the grid down to its header before m_shown, from which the old rows are drawn, is
    // replaced below.
    m_grid->ResizeRows(1);
    for (int c = 1; c < m_sheet.cols.size(); ++c) {
        const QString& f = m_sheet.cols[c].field;
        unsigned format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
        if (f == QStringLiteral("供应商") || f == QStringLiteral("供应商类别") || f == QStringLiteral("客户名")
            || f == QStringLiteral("客户类别") || f == QStringLiteral("备注"))
            format = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;
        else if (f == QStringLiteral("应收款") || f == QStringLiteral("应付款"))
            format = DT_RIGHT | DT_WORDBREAK | DT_NOPREFIX;
        m_grid->SetColumnFormat(c, format);
    }
    // the grid reads the texts of the rows it shows from the rows as filled (the sheet
    // itself changes when a command takes the grid's texts)
    m_shown = m_sheet.rows;
    m_grid->SetRowSource(
        1, int(m_shown.size()), [this](int src, int col) { return ShownText(src, col); }, 18);
    m_grid->Invalidate();
    m_bLoading = false;
}

// The row source of the grid; row counts from 0 without the header. While m_listRows holds the
// whole list, a row with a record is drawn from it through m_listOrder. A row whose order is -1,
// and every row while no records are held, comes from m_shown, where an index out of range gives
// an empty text.
QString CBasicDataDlg::ShownText(int row, int col) const
{
    if (m_listRows && row < m_listOrder.size() && m_listOrder[row] >= 0) {
        // Record 41 at source row 2 shows the number 42 after a search, its place in the whole
        // table, and 3 in the other lists.
        if (col == 0)
            return QString::number((m_keepListNumbers ? m_listOrder[row] : row) + 1);
        // m_listFields begins with grid column 1, hence col - 1. A column the recordset lacks has
        // -1 there and stays empty.
        const int field = m_listFields.value(col - 1, -1);
        if (field < 0)
            return QString();
        return theApp.FieldValueText(m_listRows->GetValueAt(m_listOrder[row], field), m_listRows->GetField(field).type);
    }
    const QString text = m_shown.value(row).value(col);
    return m_listRows && col == 0 && !text.isEmpty() && !m_keepListNumbers ? QString::number(row + 1) : text;
}

// Turns a list still held as records into texts in m_sheet.rows and m_sheet.read and lets the
// records go; does nothing when none are held. ShownText needs m_listRows, m_listOrder and
// m_listFields, so they are cleared last, once m_shown can stand in for them.
void CBasicDataDlg::TakeListTexts()
{
    if (!m_listRows)
        return;
    QVector<QStringList> rows;
    rows.reserve(m_listOrder.size());
    // what a save stored since the list was read stays (EditedRows)
    QHash<QString, QStringList> read = std::move(m_sheet.read);
    read.reserve(m_listOrder.size());
    const int cols = m_sheet.cols.size();
    for (int r = 0; r < m_listOrder.size(); ++r) {
        QStringList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row << ShownText(r, c);
        if (m_listOrder[r] >= 0) {
            // Trimmed as in EditedRows, so that both find the same entry. A row without a key gets
            // none, and the first of two equal keys counts.
            const QString key = TextFile::TrimTrailingBlanks(row.value(1));
            if (!key.isEmpty() && !read.contains(key))
                read.insert(key, row);
        }
        rows << row;
    }
    m_sheet.rows = std::move(rows);
    m_sheet.read = std::move(read);
    m_shown = m_sheet.rows;
    m_listRows.reset();
    m_listOrder.clear();
    m_listFields.clear();
    m_listShown = 0;
}

// Moves a long list one step on and returns true while there is more to do. Records already taken
// but not all in the grid get their next slice first. Otherwise a read that has not ended is left
// to the timer, unless wait is set: then the records are taken without asking whether they are
// ready, and all their rows are appended in this call.
bool CBasicDataDlg::ListStep(bool wait)
{
    if (m_listRows && m_listShown < m_listOrder.size())
        return ShowListRows(wait);
    if (!m_listReader.IsStarted())
        return false;
    if (!wait && !m_listReader.IsReady())
        return true;
    m_listTimer->stop();
    // Moved out before Take, so m_pendingOrder is empty whether the read succeeds or throws. The
    // vector is filled by the function given in ReadListRest, so its contents are looked at only
    // after Take has returned the records.
    const std::shared_ptr<QVector<int>> order = std::move(m_pendingOrder);
    std::unique_ptr<CRecordset> all;
    try {
        all = m_listReader.Take(*theApp.m_pConnection);
    } catch (const CDbException& e) {
        ShowError(e.Description()); // the first rows stay
        return false;
    }
    // the rest of the list after the first rows, which stay where they are and keep what
    // was typed into them; the grid shows the records read as it draws them, and the
    // sheet takes their texts when a command needs the whole list (FinishList)
    const int first = m_sheet.RowCount();
    // Joins the rest only if the order is longer than the rows shown and the grid still has
    // exactly those rows: 40 sheet rows need 41 grid rows, header included. Otherwise the appended
    // rows would not line up with m_listOrder.
    if (!order || order->size() <= first || m_grid->GetRows() != first + 1)
        return false;
    m_listFields.clear();
    for (int c = 1; c < m_sheet.cols.size(); ++c)
        m_listFields << all->FieldIndex(m_sheet.cols[c].field);
    m_listOrder = std::move(*order);
    m_listRows = std::move(all);
    m_listShown = first;
    m_sheet.read.clear(); // the records hold what was read of the list now
    return ShowListRows(wait);
}

// With all set, 1000 rows of which 900 are shown give min(1000, 100) = 100, just the remainder;
// without it kListSlice is the upper limit. Returns true while rows are still to be appended.
bool CBasicDataDlg::ShowListRows(bool all)
{
    // a long list joins the grid a slice at a time, a step of the window's loop each
    const int rows = qMin(all ? int(m_listOrder.size()) : kListSlice, int(m_listOrder.size()) - m_listShown);
    m_bLoading = true;
    m_grid->AppendSourceRows(rows, 18);
    m_listShown += rows;
    m_grid->Invalidate();
    m_bLoading = false;
    const bool more = m_listShown < m_listOrder.size();
    // the next slice at the window's next turn, once it has painted and taken the input
    if (more)
        m_listTimer->start(0);
    else
        m_listTimer->stop();
    return more;
}

// One call is enough, since wait makes ListStep append all remaining rows together. If the read
// fails, no records are held, TakeListTexts returns at once, and the first rows remain the list.
void CBasicDataDlg::FinishList()
{
    ListStep(true);
    TakeListTexts();
}

// Ends a read under way and drops the list's records before another list takes their place. The
// grid is not touched, and rows appended from the records would now draw empty texts, so callers
// go on to FillGrid.
void CBasicDataDlg::AbandonList()
{
    m_listTimer->stop();
    m_listReader.Abandon();
    m_pendingOrder.reset();
    m_listRows.reset();
    m_listOrder.clear();
    m_listFields.clear();
    m_listShown = 0;
    m_keepListNumbers = false;
}

// Reads the whole of q beside the window, to follow the rows already in m_sheet. The function run
// there holds copies of the keys, field names and search text and touches no member of the dialog.
// Only order is shared, and the shared pointer keeps it alive if AbandonList drops m_pendingOrder
// meanwhile.
void CBasicDataDlg::ReadListRest(const SqlText& q, const QString& search)
{
    // the reading thread only picks the records and puts them in the order the grid shows
    // them; their texts are made as the grid draws them
    auto order = std::make_shared<QVector<int>>();
    m_pendingOrder = order;
    // Taken from the sheet's present rows, so the first rows must be in m_sheet before this is
    // called.
    QStringList firstKeys;
    for (const QStringList& row : std::as_const(m_sheet.rows))
        firstKeys << row.value(1);
    QStringList fields;
    for (int c = 1; c < m_sheet.cols.size(); ++c)
        fields << m_sheet.cols[c].field;
    CReadBesideOptions read;
    read.then = [order, firstKeys, fields, search](CRecordset& all) {
        // Runs parallel to grid columns 1..n, so its first entry is the key field, by which
        // WholeListOrder finds the first rows again.
        QVector<int> shown;
        for (const QString& f : fields)
            shown << all.FieldIndex(f);
        *order = BaseData::WholeListOrder(firstKeys, all, shown.value(0, -1),
                                          BaseData::MatchingRecords(all, shown, search));
    };
    m_listReader.Start(*theApp.m_pConnection, q.sql, q.params, std::move(read));
    m_listTimer->start(kListPollMs); // looks whether the read has ended
}

// Collects the rows a save has to look at while the list is still held as records, so that the
// texts of a long list need not all be made. gridRows receives the grid row of each collected row
// at the same index, for RowsToGrid to find the way back.
CBaseDataSheet CBasicDataDlg::EditedRows(QVector<int>& gridRows) const
{
    CBaseDataSheet edited;
    edited.table = m_sheet.table;
    edited.cols = m_sheet.cols;
    gridRows.clear();
    const int cols = m_sheet.cols.size();
    for (int r = 1; r < m_grid->GetRows(); ++r) {
        const int src = m_grid->GetSourceRow(r);
        // A row without a record, such as one whose order is -1, is collected whether or not it
        // was typed into.
        const bool record = src >= 0 && src < m_listOrder.size() && m_listOrder[src] >= 0;
        if (record && !m_grid->RowHasOwnTexts(r))
            continue; // shows its record as read: nothing to store
        QStringList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row << m_grid->GetCellText(r, c);
        const QString key = TextFile::TrimTrailingBlanks(row.value(1));
        // The save finds the edited cells by comparing a row with its entry in read. GetCellText
        // gives the text as typed, ShownText the record's own, so the pair shows what changed.
        if (!key.isEmpty() && !edited.read.contains(key)) {
            // what a save stored since the list was read, else the record as read
            const auto stored = m_sheet.read.constFind(key);
            if (stored != m_sheet.read.cend()) {
                edited.read.insert(key, *stored);
            } else if (record) {
                QStringList read;
                read.reserve(cols);
                for (int c = 0; c < cols; ++c)
                    read << ShownText(src, c);
                edited.read.insert(key, read);
            }
        }
        edited.rows << row;
        gridRows << r;
    }
    return edited;
}

// The counterpart of TextsToGrid for the rows of EditedRows: row r goes to grid row gridRows[r],
// not to r + 1.
void CBasicDataDlg::RowsToGrid(const CBaseDataSheet& rows, const QVector<int>& gridRows)
{
    for (int r = 0; r < rows.RowCount() && r < gridRows.size(); ++r)
        for (int c = 0; c < rows.cols.size(); ++c)
            if (m_grid->GetCellText(gridRows[r], c) != rows.Cell(r, c))
                m_grid->SetCellText(gridRows[r], c, rows.Cell(r, c));
    m_grid->Invalidate();
}

// Replaces the list by the result of query, read whole before this returns; texts typed but not
// stored are lost. After a database error the rows are cleared, so the grid does not mix a partly
// read list with the old one.
void CBasicDataDlg::OpenAndFill(const SqlText& query)
{
    AbandonList();
    try {
        CRecordset rs;
        rs.Open(*theApp.m_pConnection, query.sql, query.params);
        BaseData::FillRows(m_sheet, rs);
    } catch (const CDbException& e) {
        ShowError(e.Description());
        m_sheet.rows.clear();
    }
    FillGrid();
}

void CBasicDataDlg::ShowError(const QString& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

// The edits and their strings are not bound to each other: a command calls this before it uses
// m_strDateFrom or m_strDateTo, and WriteEdits after changing them. m_strDateTo doubles as the
// search text of 查询.
void CBasicDataDlg::ReadEdits()
{
    m_strDateFrom = m_pDateFrom->text();
    m_strDateTo = m_pDateTo->text();
}

void CBasicDataDlg::WriteEdits()
{
    m_pDateFrom->setText(m_strDateFrom);
    m_pDateTo->setText(m_strDateTo);
}

void CBasicDataDlg::OnGridNotify(const GRID_NOTIFY& n)
{
    if (m_bLoading)
        return;
    // Row 0 is the header and cannot be chosen. 删除 becomes available once a row is entered, 存盘
    // once an edit ends.
    if (n.hdr.code == GRIDN_ENTERCELL && n.nRow > 0) {
        if (m_grid->GetChosenRow() != n.nRow)
            m_grid->ChooseRow(n.nRow, n.nCol);
        m_pButton[4]->setEnabled(true);
    } else if (n.hdr.code == GRIDN_ENDEDIT && n.nRow >= 0) {
        m_pButton[1]->setEnabled(true);
    }
}

// ---- Tree ---------------------------------------------------------------------------------------

QString CBasicDataDlg::GetItemPath(QTreeWidgetItem* item) const
{
    // The root stands for the empty path, which CategoryQuery takes as all categories.
    if (!item || item == m_hRoot)
        return {};
    return GetTreeItemPath(item, m_hRoot, m_tree);
}

void CBasicDataDlg::LoadTree(const QString& path)
{
    // Filling the tree can change its current item, and the flag keeps OnTreeSelected from
    // querying then. OnInitDialog loads the tree before m_sql is set, so such a query would have
    // no text to work with.
    m_bLoading = true;
    LoadTreeFile(m_tree, m_hRoot, path);
    if (m_hRoot)
        m_hRoot->setExpanded(true);
    m_bLoading = false;
}

// Lists the rows of the chosen category. It holds still during a drag, because OnTreeExNotify
// renames the category in the rows then in the grid, and a new query would take them away before
// the drop.
void CBasicDataDlg::OnTreeSelected(QTreeWidgetItem* item)
{
    if (m_bDragging || m_bLoading || !item)
        return;
    m_strCategory = GetItemPath(item);
    SqlText q = BaseData::CategoryQuery(m_sql, m_strTable, m_strCategory);
    q.sql += BaseData::ListOrder(m_strTable);
    OpenAndFill(q);
    // The new list has no row entered and nothing edited, so 删除 and 存盘 wait for OnGridNotify to
    // enable them again.
    m_pButton[3]->setEnabled(true);
    m_pButton[4]->setEnabled(false);
    m_pButton[1]->setEnabled(false);
    m_grid->setEnabled(true);
}

void CBasicDataDlg::OnTreeAddItem()
{
    if (!m_hMenuItem)
        return;
    m_tree->SetEditLabels(true);
    auto* item = new QTreeWidgetItem(m_hMenuItem, QStringList{QStringLiteral("新项")});
    item->setData(0, TVR_IMAGE, 0);
    item->setData(0, TVR_SELECTEDIMAGE, 1);
    if (m_hMenuItem == m_hRoot)
        m_hRoot->setExpanded(true);
    AbandonList();
    m_sheet.rows.clear();
    FillGrid();
    // Becoming current runs OnTreeSelected, so the list is asked for under the provisional name
    // before the name is typed. The end of the edit reaches OnTreeExNotify.
    m_tree->setCurrentItem(item);
    m_tree->EditLabel(item);
}

void CBasicDataDlg::OnTreeDeleteItem()
{
    if (!m_hMenuItem || m_hMenuItem == m_hRoot)
        return;
    if (AfxMessageBox(QStringLiteral("确实要删除“") + m_hMenuItem->text(0) + QStringLiteral("”吗？"),
                      MB_YESNO | MB_ICONWARNING)
        != IDYES)
        return;
    QTreeWidgetItem* item = m_hMenuItem;
    // Cleared before the delete: removing the item, which takes its children along, can change the
    // current item and run handlers, and none of them should meet a dangling pointer.
    m_hMenuItem = nullptr;
    delete item;
}

void CBasicDataDlg::OnTreeRenameItem()
{
    if (!m_hMenuItem || m_hMenuItem == m_hRoot)
        return;
    m_tree->SetEditLabels(true);
    m_tree->EditLabel(m_hMenuItem);
}

// Renames or moves a category in two phases, for administrators only. The begin codes just
// remember the old path. The end codes write the tree's file, replace the old path by the new one
// in the listed rows, and store the rows that changed.
void CBasicDataDlg::OnTreeExNotify(int code)
{
    if (!IsAdministrator())
        return;
    QTreeWidgetItem* sel = m_tree->currentItem();
    if (!sel)
        return;
    const QString p = GetItemPath(sel);
    if (code == TREEEX_BEGINEDIT || code == TREEEX_BEGINDRAG) {
        m_strOldCategory = p;
        m_bDragging = code == TREEEX_BEGINDRAG;
        return;
    }
    if (code != TREEEX_ENDEDIT && code != TREEEX_DROPPED)
        return;
    // the tree's file first: refused (a full disk), nothing changes and the tree shows the
    // file again
    if (!SaveEditedCategoryTree(m_tree, m_hRoot, theApp.m_strDataDir + BaseData::CategoryFileName(m_strTable),
                                [this] { return WriteTreeFile(); })) {
        m_bDragging = false;
        m_strCategory.clear();
        return;
    }
    // Needed before the renaming, so that typed texts are kept and a long list is complete.
    // changed then holds sheet indexes, which stay valid because nothing is added or removed
    // before StoreRowsByKey.
    SheetFromGrid();
    const QVector<int> changed = BaseData::RenameCategoryInRows(m_sheet, m_strOldCategory, p);
    TextsToGrid();
    QStringList refusals;
    try {
        BaseData::StoreRowsByKey(*theApp.m_pConnection, m_sheet, changed, true, &refusals);
    } catch (const CDbException& e) {
        ShowError(e.Description());
    }
    for (const QString& refusal : std::as_const(refusals))
        AfxMessageBox(refusal, MB_OK);
    // Released only now, so that a new current item did not exchange the list while its rows were
    // being renamed and stored.
    m_bDragging = false;
    m_strCategory = p;
}

bool CBasicDataDlg::WriteTreeFile()
{
    // The tree is written from the top down, one line per item, with its depth as leading blanks:
    // none for the root, one for a category, two for a sub-category.
    QStringList lines;
    std::function<void(QTreeWidgetItem*, int)> write = [&](QTreeWidgetItem* item, int depth) {
        lines << QString(depth, QLatin1Char(' ')) + item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            write(item->child(i), depth + 1);
    };
    if (m_hRoot)
        write(m_hRoot, 0);
    const QString path = theApp.m_strDataDir + m_strTable + QStringLiteral("类别.txt");
    QString why;
    if (TextFile::WriteLines(path, lines, LineEnd::CrLf, &why))
        return true;
    // the reason (a full disk) with the file it names
    AfxMessageBox(QStringLiteral("文件存盘失败：") + (why.isEmpty() ? path : why), MB_OK | MB_ICONWARNING);
    return false;
}

void CBasicDataDlg::OnEditCategories()
{
    CTreeTextEditDlg dlg(this);
    // the file the tree was loaded from (产品类别.txt in the 产品仓库分布 mode)
    dlg.m_strFilePath = theApp.m_strDataDir + BaseData::CategoryFileName(m_strTable);
    if (dlg.DoModal() == IDOK)
        LoadTree(dlg.m_strFilePath);
}

// ---- Commands -----------------------------------------------------------------------------------

void CBasicDataDlg::OnQuery()
{
    ReadEdits();
    // A search is not bound to a category, so 增加 asks for one again afterwards.
    m_strCategory.clear();
    // processes stay within the operator's warehouses; the other tables are searched whole
    const SqlText q =
        IsTable(m_strTable, "工序") ? m_sql : SqlText{QStringLiteral("SELECT * FROM %1").arg(m_strTable), {}};
    // a long table shows the rows found among its first rows at once, the others once read
    // beside the window; each row keeps its number in the whole table
    AbandonList();
    CDbConnection& conn = *theApp.m_pConnection;
    const bool beside = CRecordsetReader::CanReadBeside(conn);
    bool more = false;
    try {
        CRecordset rs;
        rs.Open(conn, beside ? FirstRowsSql(q.sql, kFirstRows) : q.sql, q.params);
        BaseData::FillRows(m_sheet, rs);
        more = beside && rs.GetRecordCount() >= kFirstRows;
    } catch (const CDbException& e) {
        ShowError(e.Description());
        m_sheet.rows.clear();
    }
    // The rows are narrowed after FillRows has numbered them, so hits in rows 3 and 8 keep the
    // numbers 3 and 8.
    const QVector<int> keep = BaseData::SearchRows(m_sheet, m_strDateTo);
    if (keep.size() != m_sheet.RowCount()) {
        QVector<QStringList> found;
        found.reserve(keep.size());
        for (int r : keep)
            found << std::move(m_sheet.rows[r]);
        m_sheet.rows = std::move(found);
    }
    FillGrid();
    if (more) {
        ReadListRest(q, m_strDateTo);
        // AbandonList above has cleared this flag. It is set in time, because the records are
        // taken by ListStep, at the earliest on a later turn of the timer.
        m_keepListNumbers = true;
    }
}

void CBasicDataDlg::OnHideZero()
{
    ReadEdits();
    // Starts from m_sql, the query of the whole mode, so a category chosen in the tree does not
    // narrow this list.
    OpenAndFill(BaseData::HideZeroQuery(m_sql, m_strTable, m_pHideZero->isChecked()));
}

void CBasicDataDlg::OnPrevMonth()
{
    ReadEdits();
    // The result needs no test: when the first date cannot be read both strings stay as they were,
    // and WriteEdits puts the same texts back.
    BaseData::PrevMonth(m_strDateFrom, m_strDateTo);
    WriteEdits();
}

void CBasicDataDlg::OnNextMonth()
{
    ReadEdits();
    BaseData::NextMonth(m_strDateFrom, m_strDateTo);
    WriteEdits();
}

// 客户 and 供应商 get their new record from a card that stores it at once, after which the list is read
// again. The other modes get a row in the grid that reaches the database with 存盘.
void CBasicDataDlg::OnAdd()
{
    ReadEdits();
    // A tree without categories gets a first one, which becomes the category of the new row and so
    // passes the test below.
    if (m_hRoot && m_hRoot->childCount() == 0) {
        m_tree->SetEditLabels(true);
        auto* item = new QTreeWidgetItem(m_hRoot, QStringList{QStringLiteral("新类别")});
        item->setData(0, TVR_IMAGE, 0);
        item->setData(0, TVR_SELECTEDIMAGE, 1);
        m_hRoot->setExpanded(true);
        m_strCategory = QStringLiteral("新类别");
    }
    if (m_strCategory.isEmpty()) {
        AfxMessageBox(QStringLiteral("请先选择一个类别!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (BaseData::IsPartyMode(m_strTable)) {
        CNewPartyDlg card;
        card.m_strMode = m_strTable;
        card.m_strCategory = m_strCategory;
        if (card.DoModal() != IDOK)
            return;
        try {
            BaseData::AddParty(theApp.SaveContext(), m_strTable, card.Party());
        } catch (const CDbException& e) {
            ShowError(e.Description());
        }
        OpenAndFill(BaseData::CategoryQuery(m_sql, m_strTable, m_strCategory));
        return;
    }
    SheetFromGrid();
    // n is the sheet index of the new row. With five rows before it n is 5, the grid needs 7 rows
    // with its header, and the new row is grid row 6. SheetFromGrid has completed a long list
    // first, so the row really comes last.
    const int n = BaseData::AddGridRow(m_sheet, m_strCategory, m_strDateTo);
    m_grid->ResizeRows(n + 2);
    m_grid->SetRowPixels(n + 1, 18);
    for (int c = 0; c < m_sheet.cols.size(); ++c)
        m_grid->SetCellText(n + 1, c, m_sheet.Cell(n, c));
    m_grid->EnsureCellVisible(n + 1, qMin(3, m_sheet.FieldCount()));
    m_pButton[1]->setEnabled(true);
    // Makes OnOK read the 员工 list again after the next successful save.
    m_bRequery = true;
}

void CBasicDataDlg::OnDelete()
{
    // the row the grid shows as chosen; a fill or a deletion leaves none chosen
    const int a = m_grid->GetChosenRow();
    if (m_grid->GetRows() <= m_grid->GetHeaderRows())
        return;
    if (a < 1 || a >= m_grid->GetRows()) {
        AfxMessageBox(QStringLiteral("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (AfxMessageBox(QStringLiteral("确实要删除吗？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Brings sheet and grid to the same rows, so that grid row a is sheet row a - 1 and its key
    // stands in cell 1.
    SheetFromGrid();
    try {
        // The record goes first: after an error the row stays in the grid. DeleteByKey does
        // nothing for an empty key, so a row that was not stored yet just leaves the grid.
        BaseData::DeleteByKey(*theApp.m_pConnection, m_strTable, m_sheet.KeyField(), m_sheet.Cell(a - 1, 1));
    } catch (const CDbException& e) {
        ShowError(e.Description());
        return;
    }
    m_sheet.RemoveRow(a - 1);
    m_grid->RemoveRow(a);
    // Row a now holds what followed the deleted row. With five rows and the third deleted, the
    // former rows 4 and 5 are numbered 3 and 4.
    for (int r = a; r < m_grid->GetRows(); ++r)
        m_grid->SetCellText(r, 0, QString::number(r));
    m_grid->Invalidate();
    m_pButton[1]->setEnabled(true);
}

// Stores the grid in two steps: CheckRows checks the values and puts its questions, and only if it
// passes does WriteCheckedRows touch the database. A refusal ends the save with nothing written.
void CBasicDataDlg::OnOK()
{
    m_pButton[4]->setEnabled(false);
    // while the list's records show as read, only the rows typed into or added are checked
    // and stored (a record shown as read has nothing to store); otherwise the grid's rows
    ListStep(true);
    QVector<int> gridRows;
    CBaseDataSheet edited;
    // ListStep(true) has brought all rows into the grid but, unlike FinishList, kept the records,
    // so m_listRows still tells which way to go.
    const bool onlyEdited = bool(m_listRows);
    if (onlyEdited)
        edited = EditedRows(gridRows);
    else
        SheetFromGrid();
    CBaseDataSheet& sheet = onlyEdited ? edited : m_sheet;
    // Used after the check, because texts cut by the user's answers stay cut even when the save is
    // refused, and again after the write, because new records have received their keys by then.
    auto toGrid = [&] { onlyEdited ? RowsToGrid(edited, gridRows) : TextsToGrid(); };
    CBoxQuestions ask;
    const CSaveOutcome checked = BaseData::CheckRows(theApp.SaveContext(), sheet, ask);
    toGrid();
    if (!checked) {
        ShowSaveOutcome(checked);
        return;
    }
    m_pButton[1]->setEnabled(false);
    m_ctrlProgress->setRange(0, sheet.RowCount());
    m_ctrlProgress->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CSaveOutcome written = BaseData::WriteCheckedRows(*theApp.m_pConnection, sheet);
    QApplication::restoreOverrideCursor();
    m_ctrlProgress->hide();
    ShowSaveOutcome(written);
    if (!written) {
        m_pButton[1]->setEnabled(true);
        return;
    }
    toGrid();
    // m_listRows still holds the records as first read. Without these entries a second edit of the
    // same cell would be compared with the old text, and the save would refuse it as changed by
    // another user.
    if (onlyEdited) // what was stored is what the next save compares with
        for (auto it = edited.read.cbegin(); it != edited.read.cend(); ++it)
            m_sheet.read.insert(it.key(), it.value());
    if (m_bRequery && IsTable(m_strTable, "员工"))
        OpenAndFill(BaseData::CategoryQuery(m_sql, m_strTable, m_strCategory));
    m_bRequery = false;
    m_pButton[1]->setEnabled(true);
}

void CBasicDataDlg::OnCancel()
{
    // Includes column 0, since the width file counts from there.
    QVector<int> widths;
    for (int c = 0; c < m_grid->GetCols(); ++c)
        widths << m_grid->GetColPixels(c);
    // The table stays empty until the rights tests of OnInitDialog are passed; without it there is
    // no mode whose widths could be stored.
    if (!m_sheet.table.isEmpty() && !widths.isEmpty())
        BaseData::StoreWidths(m_sheet, theApp.m_strAppDir, widths);
    CResizableDlg::OnCancel();
}

void CBasicDataDlg::OnCompute()
{
    ReadEdits();
    const QString problem = PartyFigures::CheckPeriod(m_strDateFrom, m_strDateTo);
    if (!problem.isEmpty()) {
        AfxMessageBox(problem, MB_OK);
        m_pDateTo->setFocus();
        return;
    }
    // The button's caption selects the computation. It was set from BaseData::ComputeCaption, so a
    // caption changed there must also be known to KindForCaption, or the button does nothing.
    const PartyFigures::Kind kind = PartyFigures::KindForCaption(m_pButton[7]->text());
    if (kind == PartyFigures::Kind::None)
        return;
    SheetFromGrid();
    // For parties the name stands in column 3. If 姓名 is missing, ColumnOf gives -1 and an empty
    // name is passed on.
    const int nameCol = kind == PartyFigures::Kind::Performance ? m_sheet.ColumnOf(QStringLiteral("姓名"))
                                                                : 3;
    QVector<PartyFigures::Party> parties;
    // One entry per sheet row, also for a row without a key, because the figures are matched to
    // the rows by position afterwards.
    for (int r = 0; r < m_sheet.RowCount(); ++r)
        parties << PartyFigures::Party{m_sheet.Cell(r, 1), nameCol > 0 ? m_sheet.Cell(r, nameCol) : QString()};
    m_ctrlProgress->setRange(0, m_sheet.RowCount() + 1);
    m_ctrlProgress->show();
    QVector<PartyFigures::Figures> figures;
    try {
        figures = PartyFigures::ComputeAndStore(*theApp.m_pConnection, kind, PartyFigures::ParsePeriodDate(m_strDateFrom),
                                                PartyFigures::ParsePeriodDate(m_strDateTo), parties,
                                                [this](int n) { m_ctrlProgress->setValue(n); });
    } catch (const CDbException& e) {
        m_ctrlProgress->hide();
        ShowError(e.Description());
        return;
    }
    // The figures of a row are keyed by field name; a field the sheet has no column for is passed
    // over.
    for (int r = 0; r < figures.size(); ++r)
        for (auto it = figures[r].cbegin(); it != figures[r].cend(); ++it) {
            const int c = m_sheet.ColumnOf(it.key());
            if (c > 0)
                m_sheet.Cell(r, c) = it.value();
        }
    TextsToGrid();
    m_ctrlProgress->hide();
}

void CBasicDataDlg::OnViewDetail()
{
    if (IsTable(m_strTable, "工序")) {
        if (m_strCategory.isEmpty()) {
            AfxMessageBox(QStringLiteral("请先选择一个类别!"), MB_OK | MB_ICONINFORMATION);
            return;
        }
        // Collected during the write and shown after it, so no message box waits for the user
        // while the processes are being placed.
        QStringList notices;
        try {
            BaseData::PlaceProcesses(*theApp.m_pConnection, m_strCategory, &notices);
        } catch (const CDbException& e) {
            ShowError(e.Description());
            return;
        }
        for (const QString& notice : std::as_const(notices))
            AfxMessageBox(notice, MB_OK);
        ScreenOpeners::ShowProcessDiagram(parentWidget());
        CResizableDlg::OnCancel();
        return;
    }
    if (!BaseData::IsPartyMode(m_strTable))
        return;
    const int row = m_grid->GetChosenRow();
    if (row < 1 || row >= m_grid->GetRows()) {
        AfxMessageBox(QStringLiteral("请选择一个用户!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString name = m_grid->GetCellText(row, 3);
    const bool customer = IsTable(m_strTable, "客户");
    ScreenOpeners::OpenSlipQuery(parentWidget(), customer ? QStringLiteral("销售单查询") : QStringLiteral("进货单查询"),
                                 customer ? QStringLiteral("销货单") : QStringLiteral("进货单"), name);
}

void CBasicDataDlg::OnExcelExport()
{
    // Exports the grid as it stands, typed texts included, in three stages: wait for a read under
    // way, bring all rows into the grid, then write the workbook in a job beside the window.
    ReadEdits();
    QVector<int> widths;
    for (int c = 0; c < m_grid->GetCols(); ++c)
        widths << m_grid->GetColPixels(c);
    const QString path = ExcelFileChoice::Choose(this, true, QStringLiteral("EXCEL导出"), m_strTable + QStringLiteral(".xlsx"),
                                                 QStringLiteral("Excel (*.xlsx)"));
    if (path.isEmpty())
        return;
    // the rest of a list still read beside the window is waited for beside it too (the list's
    // own steps wait meanwhile)
    if (m_listReader.IsStarted() && !m_listReader.IsReady()) {
        m_listTimer->stop();
        // The job only asks whether the reader is ready; the records are taken afterwards by
        // ListStep, outside the job.
        const CRecordsetReader& reader = m_listReader;
        const JobOutcome read = RunBesideWindow(this, QStringLiteral("EXCEL导出"), [&reader](CJobProgress& job) {
            job.SetStage(QStringLiteral("正在读取列表"));
            while (!reader.IsReady()) {
                job.ThrowIfStopAsked();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        if (!read.Done()) {
            // The timer was stopped for the wait, so it must run again, or the rest of the list
            // would not appear until some command asked for it.
            m_listTimer->start(kListPollMs);
            return;
        }
    }
    // every row joins the grid as the records read (no text made), and the grid's rows are
    // taken as they are: the job reads each row's texts as it writes it
    while (ListStep(true)) {
    }
    // While the export runs it reads m_shown, m_listRows and m_sheet through this function and the
    // references below, so nothing may replace the list before RunBesideWindow returns.
    const auto rows = std::make_shared<CGridRowsTaken>(*m_grid, [this](int src, int col) { return ShownText(src, col); });
    QString error;
    bool written = false;
    const CBaseDataSheet& sheet = m_sheet;
    const JobOutcome out = RunBesideWindow(this, QStringLiteral("EXCEL导出"), [&](CJobProgress& job) {
        // The header is taken off the count and skipped by r + 1: a grid of 41 rows gives 40 data
        // rows, the first from grid row 1.
        written = BaseDataExcel::Export(
            sheet, std::max(0, rows->GetRows() - 1), [&rows](int r, int c) { return rows->GetCellText(r + 1, c); },
            widths, path, &error, &job);
    });
    // Stopping needs no message, as the user asked for it. An exception leaves its text in
    // out.failure, while an export that returned false has put its reason into error.
    if (out.Stopped())
        return;
    if (out.Failed() || !written) {
        AfxMessageBox(out.Failed() ? out.failure : error, MB_OK | MB_ICONWARNING);
        return;
    }
    ShowSavedWorkbook(path);
}

void CBasicDataDlg::OnExcelImport()
{
    if (!BaseData::IsPartyMode(m_strTable))
        return;
    const QString path = ExcelFileChoice::Choose(this, false, QStringLiteral("Excel导入"), QString(),
                                                 QStringLiteral("Excel (*.xlsx *.xls *.XLS *.XLSX)"));
    if (path.isEmpty())
        return;
    // the workbook read and its parties written beside the window
    QString message;
    int rows = 0;
    const CBaseDataSheet& sheet = m_sheet;
    const JobOutcome out = RunBesideWindow(this, QStringLiteral("Excel导入"), [&](CJobProgress& job) {
        rows = BaseDataExcel::Import(*theApp.m_pConnection, sheet, path, &message, &job);
    });
    // An exception and a refused workbook end differently: the first sets out.failure, the second
    // gives a negative count with its reason in message. A stopped import says nothing.
    if (out.Failed())
        ShowError(out.failure);
    else if (out.Done() && rows < 0)
        AfxMessageBox(message, MB_OK | MB_ICONWARNING);
    // Reads the whole mode again however the import ended, so the grid shows what the table now
    // holds.
    OpenAndFill(m_sql);
}
