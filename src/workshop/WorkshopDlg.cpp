/*
 * Runs the workshop screen, where production work is dispatched to employees or accepted, with
 * m_nMode deciding which of the two. Choosing an order line lists its work records, composition
 * tree and product; choosing a process looks up its semi-finished product in that composition;
 * clicking an employee combines these choices into a new work row. New, edited, recomputed and
 * print-marked rows live only in the job grid until SaveJobs hands them to JobSave, while deletion
 * and acceptance go to the database at once. The bindings (m_orderLines, m_processes, m_workers,
 * m_jobs, m_semi) each pair a grid with a recordset, and their m_nRows counts the header, so data
 * rows run from 1 to m_nRows - 1. OnInitDialog has to open them before the selection handlers have
 * anything to work on.
 */
#include "workshop/WorkshopDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/FormFrame.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/PrintGlobals.h"
#include "common/SaveBoxes.h"
#include "common/TreeWidgetFile.h"
#include "common/WrapRowLayout.h"
#include "core/MessageBox.h"
#include "core/OperatorFiles.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "save/Values.h"
#include "workshop/Acceptance.h"
#include "workshop/BoundGrid.h"
#include "workshop/Composition.h"
#include "workshop/Dispatch.h"
#include "workshop/DispatchSheet.h"
#include "workshop/JobSave.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/ProductCostDlg.h"
#include "workshop/WorkRecordDlg.h"
#include "workshop/WorkshopCommands.h"
#include "workshop/WorkshopQueries.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Yellow backs the three lists one picks from. Green backs the product and job lists, where it
// also means work not yet accepted; kAccepted replaces it once a record has an acceptance time.
const QColor kYellow(255, 255, 224);
const QColor kGreen(70, 160, 80);
const QColor kAccepted(204, 232, 207);

// Builds the column-to-width map that SetUpColumns takes. A column given twice keeps the later
// width, because insert replaces the value.
QHash<int, int> Widths(std::initializer_list<std::pair<int, int>> list)
{
    QHash<int, int> h;
    for (auto [c, w] : list)
        h.insert(c, w);
    return h;
}

// Both ends are included: Range(w, 7, 9, 50) sets columns 7, 8 and 9. It overwrites widths already
// in the map, so the calls below leave gaps around columns that keep their own width, such as 16
// in the process list.
void Range(QHash<int, int>& h, int from, int to, int width)
{
    for (int c = from; c <= to; ++c)
        h.insert(c, width);
}

// One hook shared by all instances of the dialog, built on first use. An empty hook means the
// screen is run normally, see RunScreen.
CWorkshopDlg::ScreenHook& ScreenHookRef()
{
    static CWorkshopDlg::ScreenHook hook;
    return hook;
}

CWorkshopDlg::ChooseWorkbookHook& ChooseHookRef()
{
    static CWorkshopDlg::ChooseWorkbookHook hook;
    return hook;
}

} // namespace

// Builds the widgets and connects them, but reads no data. Handlers connected here can therefore
// fire before the recordsets exist, and OnProcessCategorySelChanging guards against that.
CWorkshopDlg::CWorkshopDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("生产车间"));
    m_gridOrderLines = NewBoundGrid(this, IDC_ORDER_LINES, false, m_orderLines, kYellow);
    m_gridProcesses = NewBoundGrid(this, IDC_PROCESSES, false, m_processes, kYellow);
    m_gridWorkers = NewBoundGrid(this, IDC_WORKERS, false, m_workers, kYellow);
    m_gridJobs = NewBoundGrid(this, IDC_JOBS, true, m_jobs, kGreen);
    // a record accepted as stored takes typing in its follow-up fields only: the save keeps
    // the rest as accepted
    m_gridJobs->SetCellLock([this](int row, int col) {
        // The lock asks the stored record through JobFilled, not the text in the cell, so an
        // acceptance time that is only in the grid does not lock the row. A row without a record
        // yields an empty list, hence an empty time, and stays open for typing.
        return !WorkRecord::ChangeableWhenAccepted(col) && !JobFilled(row).value(Job::AcceptTime).trimmed().isEmpty();
    });
    m_gridSemiProducts = NewBoundGrid(this, IDC_SEMI, false, m_semi, kGreen);

    m_treeProcessCategories = new QTreeWidget(this);
    m_treeProcessCategories->setHeaderHidden(true);
    SetDlgCtrlID(m_treeProcessCategories, IDC_PROCESS_TREE);
    m_treeComposition = new QTreeWidget(this);
    m_treeComposition->setHeaderHidden(true);
    SetDlgCtrlID(m_treeComposition, IDC_COMPOSITION_TREE);

    auto button = [this](const char* caption, int id, bool enabled = true) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // Push buttons in a dialog are auto-default in Qt, which would let Enter press whichever
        // has the focus. Switching that off leaves 保存, made the default below, as the button for
        // Enter.
        b->setAutoDefault(false);
        b->setEnabled(enabled);
        return b;
    };
    auto check = [this](const char* caption, int id) {
        auto* c = new QCheckBox(T(caption), this);
        SetDlgCtrlID(c, id);
        return c;
    };

    auto* top = new QVBoxLayout(this);
    auto* lines = new QGroupBox(T("生产明细"), this);
    SetDlgCtrlID(lines, 1007);
    (new QVBoxLayout(lines))->addWidget(m_gridOrderLines);
    top->addWidget(lines, 3);

    auto* middle = new QHBoxLayout;
    auto* processes = new QGroupBox(T("工序"), this);
    SetDlgCtrlID(processes, 1008);
    auto* pl = new QHBoxLayout(processes);
    pl->addWidget(m_treeProcessCategories, 2);
    pl->addWidget(m_gridProcesses, 2);
    pl->addWidget(m_gridWorkers, 2);
    middle->addWidget(processes, 2);

    auto* right = new QVBoxLayout;
    auto* semi = new QGroupBox(T("工序半成品"), this);
    SetDlgCtrlID(semi, 1009);
    auto* sl = new QHBoxLayout(semi);
    auto* treeCol = new QVBoxLayout;
    treeCol->addWidget(m_treeComposition, 1);
    auto* treeButtons = new QHBoxLayout;
    auto* composition = button("产品构成", IDC_COMPOSITION);
    treeButtons->addWidget(composition);
    auto* semiOut = button("半成品出库", IDC_SEMI_OUT, false);
    // Hidden here and shown again by OnInitDialog when the mode is a dispatch mode.
    semiOut->hide();
    treeButtons->addWidget(semiOut);
    treeCol->addLayout(treeButtons);
    sl->addLayout(treeCol, 1);
    sl->addWidget(m_gridSemiProducts, 1);
    right->addWidget(semi, 1);
    m_jobGroup = new QGroupBox(T("派工单"), this);
    SetDlgCtrlID(m_jobGroup, IDC_JOB_GROUP);
    (new QVBoxLayout(m_jobGroup))->addWidget(m_gridJobs);
    right->addWidget(m_jobGroup, 1);
    middle->addLayout(right, 3);
    top->addLayout(middle, 4);

    auto* bottom = new CWrapRowLayout;
    m_noOrder = check("无订单", IDC_NO_ORDER);
    m_noOrderAccept = check("无订单验收", IDC_NO_ORDER_ACCEPT);
    m_countQualified = check("合格数计件", IDC_COUNT_QUALIFIED);
    bottom->addWidget(m_noOrder);
    bottom->addWidget(m_noOrderAccept);
    bottom->addWidget(m_countQualified);
    auto* wages = button("工序工资", IDC_PROCESS_WAGES);
    bottom->addWidget(wages);
    m_findText = new QLineEdit(this);
    SetDlgCtrlID(m_findText, IDC_FIND_TEXT);
    m_findText->setMaximumWidth(120);
    bottom->addWidget(m_findText);
    auto* find = button("查找", IDC_FIND);
    bottom->addWidget(find);
    auto* excel = button("EXCEL", IDC_EXCEL);
    bottom->addWidget(excel);
    bottom->addStretch(1);
    auto* acceptButton = button("验收", IDC_ACCEPT, false);
    bottom->addWidget(acceptButton);
    auto* dispatch = button("派工", IDC_DISPATCH, false);
    bottom->addWidget(dispatch);
    auto* details = button("详细", IDC_DETAILS, false);
    bottom->addWidget(details);
    auto* remove = button("删除", IDC_DELETE, false);
    bottom->addWidget(remove);
    auto* save = button("保存", IDOK);
    save->setDefault(true);
    bottom->addWidget(save);
    auto* print = button("打印", IDC_PRINT, false);
    bottom->addWidget(print);
    m_fourRows = check("连打四行", IDC_FOUR_ROWS);
    bottom->addWidget(m_fourRows);
    auto* back = button("返回", IDCANCEL);
    bottom->addWidget(back);
    top->addLayout(bottom);

    ConnectCommand(save, this, [this] { OnOK(); });
    ConnectCommand(back, this, [this] { OnCancel(); });
    ConnectCommand(dispatch, this, [this] { OnDispatch(); });
    ConnectCommand(acceptButton, this, [this] { OnAccept(); });
    ConnectCommand(details, this, [this] { OnJobDetails(); });
    ConnectCommand(wages, this, [this] { OnProcessWages(); });
    ConnectCommand(remove, this, [this] { OnDeleteJob(); });
    ConnectCommand(semiOut, this, [this] { OnSemiStockOut(); });
    ConnectCommand(composition, this, [this] { OnComposition(); });
    ConnectCommand(find, this, [this] { OnFind(); });
    ConnectCommand(excel, this, [this] { OnExcel(); });
    ConnectCommand(print, this, [this] { OnPrintDispatchSheet(); });
    // The signal also carries the previous item; the lambda takes just the new one, which is null
    // when the tree loses its current item.
    connect(m_treeProcessCategories, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnProcessCategorySelChanging(item); });
    ConnectCommand(m_countQualified, this, [this] { OnCountQualified(); });
    ConnectCommand(m_noOrder, this, [this] { OnNoOrder(); });
    ConnectCommand(m_noOrderAccept, this, [this] { OnNoOrderAccept(); });
    ConnectCommand(m_fourRows, this, [this](bool on) { m_bFourRows = on; });
    // Row 0 is the header, so entering it selects nothing. The other grids filter in the same way.
    connect(m_gridOrderLines, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
            OnOrderLineEnterCell(n.nRow);
    });
    connect(m_gridProcesses, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
            OnProcessEnterCell(n.nRow);
    });
    connect(m_gridWorkers, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
            OnWorkerEnterCell(n.nRow);
    });
    // The job grid is the one whose finished edits are followed as well, since they have to make
    // saving possible again.
    connect(m_gridJobs, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL && n.nRow >= 1)
            OnJobEnterCell(n.nRow);
        else if (n.hdr.code == GRIDN_ENDEDIT)
            OnJobEndEdit(n.nRow);
    });
    resize(1200, 720);
}

// Qt deletes child widgets in the base class destructor, after the members of this class are gone.
// The grids must let go of their row sources here, while the bindings still exist.
CWorkshopDlg::~CWorkshopDlg()
{
    // the grids' row sources read the bindings' recordsets
    ReleaseBoundGrids({m_gridOrderLines, m_gridProcesses, m_gridWorkers, m_gridJobs, m_gridSemiProducts});
}

// When OnInitDialog has already refused the operator, the dialog has ended, and running it would
// show it after all. The caller gets IDCANCEL as if the operator had left.
int CWorkshopDlg::exec()
{
    return m_bEndedEarly ? int(IDCANCEL) : ExecOnce();
}

// Gives null for an id that is missing or belongs to something other than a push button. Callers
// use the result without a test, so pass only ids of buttons made in the constructor.
QPushButton* CWorkshopDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(FindDlgItem(this, id));
}

void CWorkshopDlg::ShowError(const QString& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

// Checks the rights, sets up the window for the mode, then opens the five lists in one try block.
// If one of them fails, the error is shown and the lists after it stay unopened, but the window
// still appears.
bool CWorkshopDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    const QString refusal = WorkshopQueries::Refusal(g_nRights);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        // Set before EndDialog so that exec can tell a refusal from a dialog that has not run yet.
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    }
    m_bWarehouse = WarehouseFlags(g_nRights);

    // the operator's copy of the process categories, and the tree
    const QString file = T("工序类别.txt");
    // An empty operator name is tested as "x" in the second check, so for it IsFileNameSafe alone
    // decides. If the file is missing or a check fails, no copy is written and the category tree
    // is not loaded.
    if (QFile::exists(theApp.m_strDataDir + file) && OperatorFiles::IsFileNameSafe(theApp.m_strUser)
        && IsSafeFileNamePart(theApp.m_strUser.isEmpty() ? T("x") : theApp.m_strUser)) {
        theApp.WriteOperatorTreeCopy(file, m_bWarehouse);
        LoadProcessCategoryTree(theApp.OperatorCopyPath(theApp.m_strDataDir, file));
    }
    if (theApp.m_strCompany.contains(T("Ostrel"))) {
        Button(IDC_FIND)->hide();
        m_findText->hide();
        Button(IDC_EXCEL)->hide();
    }
    // Dispatching and accepting use different buttons. The unused ones are hidden, while whether a
    // visible one can be pressed depends on the selections made later.
    const bool dispatchMode = WorkRecord::IsDispatchMode(m_nMode);
    m_noOrderAccept->setVisible(!dispatchMode);
    Button(IDC_ACCEPT)->setVisible(!dispatchMode);
    Button(IDC_SEMI_OUT)->setVisible(dispatchMode);
    m_noOrder->setVisible(dispatchMode);
    Button(IDC_DISPATCH)->setVisible(dispatchMode);
    // Modes 2, 3 and 4 have titles of their own, and any other mode is titled 派工.
    setWindowTitle(m_nMode == 2 ? T("验收") : m_nMode == 3 ? T("配件派工") : m_nMode == 4 ? T("配件验收") : T("派工"));

    try {
        CDbConnection& conn = *theApp.m_pConnection;
        m_orderLines.m_base = WorkshopQueries::OrderLines(m_nMode, g_nRights);
        m_orderLines.Open(conn, WorkshopQueries::OrderLinesSorted(m_nMode, g_nRights));
        // Columns 1 and 3 get width 0 but are still needed: the handlers read the line's key from
        // 1 and its product code from 3.
        QHash<int, int> w = Widths({{1, 0}, {2, 40}, {3, 0}, {4, 0}, {6, 50}, {7, 50}, {8, 0}, {11, 0}, {12, 60}});
        Range(w, 16, 28, 0);
        m_orderLines.SetUpColumns(w);
        FillOrderLineGrid();

        m_processes.m_base = WorkshopQueries::Processes(g_nRights);
        m_processes.Open(conn, m_processes.m_base);
        // The process code in column 1 has width 0 too; the selection handler reads it from there,
        // along with the text in column 4.
        w = Widths({{4, 80}, {5, 0}, {6, 60}, {16, 60}});
        Range(w, 1, 3, 0);
        Range(w, 7, 15, 0);
        Range(w, 17, 20, 0);
        m_processes.SetUpColumns(w);
        FillProcessGrid();

        m_workers.m_base = WorkshopQueries::Workers(g_nRights);
        m_workers.Open(conn, WorkshopQueries::WorkersSorted(g_nRights));
        w = Widths({{1, 0}, {2, 60}});
        Range(w, 3, 7, 0);
        Range(w, 9, 14, 0);
        m_workers.SetUpColumns(w);
        FillWorkerGrid();

        m_jobs.m_base = WorkshopQueries::Jobs(m_nMode, g_nRights);
        // 工资 and 合格率 as the wage rule writes them ("%6.2f")
        m_jobs.m_shownText = [](int, int col, const QString& text) {
            // The binding asks for this text when it shows a cell. An empty wage or pass rate
            // stays empty instead of being shown as a number.
            return (col == Job::Wage || col == Job::PassRate) && !text.isEmpty() ? FormatWage(Values::Lenient(text))
                                                                                 : text;
        };
        m_jobs.Open(conn, WorkshopQueries::JobsAtOpening(m_nMode, g_nRights));
        w = Widths({{1, 0}, {2, 40}, {3, 80}, {4, 0}, {5, 0}, {6, 100}, {12, 0}, {13, 80}, {19, 40}});
        Range(w, 7, 9, 50);
        Range(w, 14, 18, 50);
        m_jobs.SetUpColumns(w);
        // In a dispatch mode the job list starts out empty on screen, although its recordset is
        // open and its columns are set. It is filled when an order line is chosen.
        if (!dispatchMode)
            FillJobGrid();

        m_semi.m_base = WorkshopQueries::Products(g_nRights);
        SqlText none = m_semi.m_base;
        // The condition is never true, so the query brings the columns without any row, which is
        // enough for SetUpColumns. Appending AND requires the base query to end inside its WHERE
        // clause.
        none.sql += T(" AND 1=0");
        m_semi.Open(conn, none);
        m_semi.SetUpColumns(Widths({{3, 100}, {6, 60}, {17, 28}, {29, 28}}), true);
        m_nSemiRows = 0;
    } catch (const CDbException& e) {
        ShowError(e.Description());
    }
    PlaceOverMainPane();
    m_findText->setFocus();
    return true;
}

// ---- fills -------------------------------------------------------------------------------

void CWorkshopDlg::FillOrderLineGrid()
{
    m_orderLines.Fill();
}

void CWorkshopDlg::FillProcessGrid()
{
    m_processes.Fill();
}

void CWorkshopDlg::FillWorkerGrid()
{
    m_workers.Fill();
}

// Must run after each m_jobs.Open, since the colours and buttons belong to the rows just read. It
// leaves 验收 alone; callers decide about that button because it depends on the mode.
void CWorkshopDlg::FillJobGrid()
{
    m_jobs.Fill();
    // each row in the colour of its record's state, asked as the row is drawn
    const int accept = m_jobs.Column(WorkRecord::FieldName(Job::AcceptTime));
    // Without an acceptance column or without rows there is nothing to colour by. The function
    // given to the grid keeps a plain pointer to the recordset and reads it at drawing time.
    if (const CRecordset* rs = m_jobs.m_pRecordset.get(); rs && accept > 0 && m_jobs.DataRows() > 0)
        m_gridJobs->SetRowSourceColor([rs, accept](int src) {
            // Grid column 0 holds the row number, so field n of the recordset stands in column n +
            // 1; column 5, for example, is field 4.
            const QVariant at = rs->GetValueAt(src, accept - 1);
            return at.isNull() || at.toString().trimmed().isEmpty() ? kGreen : kAccepted;
        });
    // the row chosen goes with the rows: 验收, 详细 and 删除 wait for a row of this list
    Button(IDC_DELETE)->setEnabled(false);
    Button(IDC_DETAILS)->setEnabled(false);
}

namespace {

// Turns the grid's choice into a data row, or 0 when there is none. With rows = 4 the valid
// choices are 1 to 3; the header, -1 and a stale 4 all give 0, so callers need only test for > 0.
int ChosenOf(const CGridCtrl* grid, int rows)
{
    const int row = grid ? grid->GetChosenRow() : -1;
    return row >= 1 && row < rows ? row : 0;
}

} // namespace

int CWorkshopDlg::ChosenOrderLine() const
{
    return ChosenOf(m_gridOrderLines, m_orderLines.m_nRows);
}

int CWorkshopDlg::ChosenProcess() const
{
    return ChosenOf(m_gridProcesses, m_processes.m_nRows);
}

int CWorkshopDlg::ChosenJob() const
{
    return ChosenOf(m_gridJobs, m_jobs.m_nRows);
}

// Gives the cells of the record as it was read, whatever has been typed over them since. Source
// rows count from 0 and RecordCells from 1, hence the + 1. A row with no record behind it gives an
// empty list, whose value() calls return empty strings.
QStringList CWorkshopDlg::JobFilled(int row) const
{
    const int src = m_gridJobs->GetSourceRow(row);
    return src >= 0 ? m_jobs.RecordCells(src + 1) : QStringList();
}

// Looks at the text now in the grid, unlike the cell lock, which asks the stored record.
bool CWorkshopDlg::JobAccepted(int row) const
{
    return !m_gridJobs->GetCellText(row, Job::AcceptTime).trimmed().isEmpty();
}

// m_nSemiRows is kept apart from the binding's own count because OnWorkerEnterCell sets it to 0
// while the product is still on display.
void CWorkshopDlg::FillSemiProductGrid()
{
    m_semi.Fill();
    m_nSemiRows = m_semi.DataRows();
}

// ---- trees -------------------------------------------------------------------------------

void CWorkshopDlg::LoadProcessCategoryTree(const QString& path)
{
    LoadTreeFile(m_treeProcessCategories, m_hProcessRoot, path);
    if (m_hProcessRoot)
        m_hProcessRoot->setExpanded(true);
}

// Loads the composition into m_composition and mirrors it in the tree widget. The model is kept
// because process selection searches it and SaveJobs passes it on, so it has to match the chosen
// line.
void CWorkshopDlg::LoadCompositionTree(const QString& productName, const QString& productCode)
{
    BomItems info;
    m_composition = LoadWorkshopComposition(theApp.m_strDataDir, productName, productCode, &info);
    // Clearing deletes the old items, the previous m_hCompositionRoot among them, so that pointer
    // is set anew right after.
    m_treeComposition->clear();
    m_hCompositionRoot = new QTreeWidgetItem(m_treeComposition, QStringList{m_composition.Root().text});
    // A std::function is used because the lambda calls itself for each child. Every new item is
    // given its parent, which then owns it.
    std::function<void(const CBomNode&, QTreeWidgetItem*)> add = [&](const CBomNode& node, QTreeWidgetItem* item) {
        for (const auto& child : node.children)
            add(*child, new QTreeWidgetItem(item, QStringList{child->text}));
    };
    add(m_composition.Root(), m_hCompositionRoot);
    m_treeComposition->expandAll();
    if (info.categoryLimit)
        PostNotice(BomCategoryLimitText());
}

// The root and a null item both give an empty path; OnProcessCategorySelChanging passes the same
// empty path when the root is chosen.
QString CWorkshopDlg::GetCategoryPath(QTreeWidgetItem* item) const
{
    if (!item || item == m_hProcessRoot)
        return {};
    return GetTreeItemPath(item, m_hProcessRoot, m_treeProcessCategories);
}

// ---- notices -------------------------------------------------------------------------------

void CWorkshopDlg::PostNotice(const QString& text)
{
    // Queued, so the message box opens after the current handler has finished its updates instead
    // of halfway through them. The text is captured by value because the caller's string may be
    // gone by then.
    QMetaObject::invokeMethod(this, [this, text] { OnWorkshopNotice(text); }, Qt::QueuedConnection);
}

void CWorkshopDlg::OnWorkshopNotice(const QString& text)
{
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

// ---- selections ----------------------------------------------------------------------------

void CWorkshopDlg::OnOrderLineEnterCell(int row)
{
    // Column 1 holds the line's key. A row whose key is empty or unreadable changes nothing, and
    // the lists of the previous line stay.
    const QStringList line = m_orderLines.RowCells(row);
    const std::optional<qlonglong> key = ReadCode(line.value(1));
    if (line.value(1).isEmpty() || !key)
        return;
    try {
        CDbConnection& conn = *theApp.m_pConnection;
        m_jobs.Open(conn, WorkshopQueries::JobsOfLine(m_nMode, g_nRights, *key));
        FillJobGrid();
        Button(IDC_ACCEPT)->setEnabled(!WorkRecord::IsDispatchMode(m_nMode) && m_jobs.DataRows() > 0);
        // A line without a readable product code empties the product list, so the previous line's
        // product can't be carried into a dispatch.
        if (const auto product = ReadCode(line.value(3))) {
            m_semi.Open(conn, WorkshopQueries::Product(g_nRights, *product));
            FillSemiProductGrid();
        } else {
            m_semi.Clear();
            m_nSemiRows = 0;
        }
    } catch (const CDbException& e) {
        ShowError(e.Description());
    }
    // Outside the try block: the composition comes from the data directory, so it is loaded even
    // when the queries failed.
    LoadCompositionTree(line.value(5), line.value(3));
    // a new line: no process chosen, and none shown as chosen
    m_gridProcesses->ClearChoice();
    Button(IDC_PRINT)->setEnabled(false);
}

// Finds the semi-finished product that the process makes and, when accepting, lists the work
// records of the process. It relies on m_composition, loaded when the order line was chosen.
void CWorkshopDlg::OnProcessEnterCell(int row)
{
    const QStringList proc = m_processes.RowCells(row);
    if (proc.value(1).isEmpty())
        return;
    m_jobGroup->setTitle(T("派工单"));
    // Switched off first, so that every path without stock, including a failed query, leaves it
    // off.
    Button(IDC_SEMI_OUT)->setEnabled(false);
    try {
        CDbConnection& conn = *theApp.m_pConnection;
        // The item is searched by a key made of the process's columns 4 and 1. The product code is
        // then read from the brackets in the item's text, so an item without a readable code there
        // counts as having no product.
        const CBomNode* item = FindCompositionItem(m_composition.Root(), ProcessKey(proc.value(4), proc.value(1)));
        const std::optional<qlonglong> code = item ? ReadCode(BracketText(item->text)) : std::nullopt;
        if (code) {
            m_semi.Open(conn, WorkshopQueries::Product(g_nRights, *code));
            FillSemiProductGrid();
            // 半成品出库 when the semi-finished product has stock
            if (m_nSemiRows > 0 && Values::Lenient(m_semi.RowCells(m_semi.m_nRows - 1).value(15)) > 0)
                Button(IDC_SEMI_OUT)->setEnabled(true);
        } else {
            m_semi.Clear();
            m_nSemiRows = 0;
        }
        // Dispatching becomes possible with any process that has a code, whether or not a product
        // was found for it.
        if (WorkRecord::IsDispatchMode(m_nMode))
            Button(IDC_DISPATCH)->setEnabled(true);
        const std::optional<qlonglong> process = ReadCode(proc.value(1));
        const int lineRow = ChosenOrderLine();
        const std::optional<qlonglong> line =
            lineRow > 0 ? ReadCode(m_orderLines.RowCells(lineRow).value(1)) : std::nullopt;
        // When accepting, an order line is needed unless 无订单验收 is ticked. While dispatching the
        // job list isn't queried again here, so rows added but not yet saved survive a change of
        // process.
        if (!WorkRecord::IsDispatchMode(m_nMode) && process && (m_bNoOrderAccept || line)) {
            // The 0 standing in for a missing line can only be passed when m_bNoOrderAccept is
            // set, since otherwise the condition above demands a line.
            m_jobs.Open(conn, WorkshopQueries::JobsOfProcess(m_nMode, g_nRights, *process, m_bNoOrderAccept,
                                                             line.value_or(0)));
            FillJobGrid();
            Button(IDC_ACCEPT)->setEnabled(true);
        }
    } catch (const CDbException& e) {
        ShowError(e.Description());
    }
}

// A click on an employee is the dispatch itself: mode, tick boxes and current choices go to
// Dispatch::ClickWorker, which answers with a new row, with notices or with both. The row is only
// appended to the grid and reaches the database with the next save.
void CWorkshopDlg::OnWorkerEnterCell(int row)
{
    if (!HasRight(RIGHT_DISPATCH)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    Dispatch::Context ctx;
    ctx.mode = m_nMode;
    ctx.noOrder = m_bNoOrder;
    ctx.noOrderAccept = m_bNoOrderAccept;
    ctx.countQualified = m_bCountQualified;
    Dispatch::Selection sel;
    // Parts with nothing chosen stay empty in the selection, and ClickWorker gets to judge whether
    // that is enough.
    if (const int line = ChosenOrderLine(); line > 0)
        sel.line = m_orderLines.RowCells(line);
    if (const int process = ChosenProcess(); process > 0)
        sel.process = m_processes.RowCells(process);
    sel.worker = m_workers.RowCells(row);
    // The last listed product is the one used. With one product m_nRows is 2, so row 1 is taken.
    if (m_nSemiRows > 0)
        sel.semi = m_semi.RowCells(m_semi.m_nRows - 1);
    Dispatch::Result r;
    try {
        r = Dispatch::ClickWorker(*theApp.m_pConnection, ctx, sel);
    } catch (const CDbException& e) {
        ShowError(e.Description());
        return;
    }
    for (const QString& notice : r.notices)
        PostNotice(notice);
    if (WorkRecord::IsDispatchMode(m_nMode) && (r.dispatched || r.notices.isEmpty())) {
        Button(IDC_DISPATCH)->setEnabled(true);
        m_jobGroup->setTitle(T("派工单"));
    }
    if (!r.dispatched)
        return;
    AppendJobRow(r.job);
    // The product counts as used up by this dispatch. It stays visible, but the next employee
    // clicked gets no product until a line or process is chosen again.
    m_nSemiRows = 0;
}

// Adds a row that has no record behind it. Its texts belong to the grid, which is how
// JobRowsToSave recognises it as something to save.
void CWorkshopDlg::AppendJobRow(const JobRow& row)
{
    // The count includes the header, so it is also the index of the new row: with m_nRows = 4 the
    // data rows are 1 to 3, the new one is 4 and the count becomes 5.
    const int newRow = m_jobs.m_nRows;
    m_jobs.m_nRows += 1;
    m_gridJobs->ResizeRows(m_jobs.m_nRows);
    m_gridJobs->SetRowPixels(newRow, 18);
    JobRow job = row;
    job[0] = QString::number(newRow);
    // Bounded by both the job fields and the columns of the list, whichever ends first.
    for (int c = 0; c <= Job::kFields && c <= m_jobs.m_nCols; ++c)
        m_gridJobs->SetCellText(newRow, c, job[c]);
    m_gridJobs->SetRowBkColor(newRow, kGreen);
}

// Moving to another cell is also when wages are brought up to date, so figures just typed count
// without a separate command.
void CWorkshopDlg::OnJobEnterCell(int /*row*/)
{
    RecomputeJobGrid();
    Button(IDC_DETAILS)->setEnabled(true);
    Button(IDC_DELETE)->setEnabled(true);
    Button(IDC_PRINT)->setEnabled(true);
}

// Applies the wage rule to each row not yet accepted, using the figures in the grid. The rule
// works on a blank row holding just the seven figures, and only the wage and the pass rate are
// taken back from it.
void CWorkshopDlg::RecomputeJobGrid()
{
    // the figures of the rule only: a row keeps the texts of its other cells
    const int fields[] = {Job::HourlyRate, Job::Hours, Job::Wage, Job::Total, Job::Passed, Job::PassRate,
                          Job::PieceRate};
    for (int r = 1; r < m_jobs.m_nRows; ++r) {
        if (JobAccepted(r))
            continue; // accepted work keeps the wage it was accepted with
        JobRow cells = EmptyJobRow();
        for (const int f : fields)
            cells[f] = m_gridJobs->GetCellText(r, f);
        const QString wage = cells[Job::Wage], rate = cells[Job::PassRate];
        ApplyWageRule(cells, m_bCountQualified);
        // Written only when the text differs. Writing an unchanged value would give the row a text
        // of its own, and JobRowsToSave would then pick it up although nothing had changed.
        if (cells[Job::Wage] != wage)
            m_gridJobs->SetCellText(r, Job::Wage, cells[Job::Wage]);
        if (cells[Job::PassRate] != rate)
            m_gridJobs->SetCellText(r, Job::PassRate, cells[Job::PassRate]);
    }
    m_gridJobs->Invalidate();
}

// SaveJobs switches 保存 off when it starts; a finished edit switches it on again.
void CWorkshopDlg::OnJobEndEdit(int /*row*/)
{
    Button(IDOK)->setEnabled(true);
    Button(IDC_ACCEPT)->setEnabled(!WorkRecord::IsDispatchMode(m_nMode));
}

void CWorkshopDlg::OnCountQualified()
{
    m_bCountQualified = m_countQualified->isChecked();
    RecomputeJobGrid();
}

// The two no-order boxes exclude each other, and here 无订单 wins: ticking it clears 无订单验收. Unticking
// it leaves the other as it was. Both boxes are then set from the flags so that screen and state
// agree.
void CWorkshopDlg::OnNoOrder()
{
    m_bNoOrder = m_noOrder->isChecked();
    m_bNoOrderAccept = m_noOrderAccept->isChecked();
    if (m_bNoOrder) {
        m_bNoOrderAccept = false;
        Button(IDC_SEMI_OUT)->setEnabled(false);
    }
    m_noOrder->setChecked(m_bNoOrder);
    m_noOrderAccept->setChecked(m_bNoOrderAccept);
}

// The counterpart of OnNoOrder, with 无订单验收 winning.
void CWorkshopDlg::OnNoOrderAccept()
{
    m_bNoOrder = m_noOrder->isChecked();
    m_bNoOrderAccept = m_noOrderAccept->isChecked();
    if (m_bNoOrderAccept)
        m_bNoOrder = false;
    m_noOrder->setChecked(m_bNoOrder);
    m_noOrderAccept->setChecked(m_bNoOrderAccept);
}

// Opens the wage screen for the product of the chosen line. Without a line, or without a usable
// code for this mode, the product code stays empty.
void CWorkshopDlg::OnProcessWages()
{
    CProcessWageDlg dlg(this);
    if (const int row = ChosenOrderLine(); row > 0) {
        const QStringList line = m_orderLines.RowCells(row);
        const std::optional<qlonglong> code = Dispatch::RateProductCode(m_nMode, line);
        dlg.m_strProductCode = code ? QString::number(*code) : QString();
    }
    RunScreen(dlg);
}

// ---- commands ------------------------------------------------------------------------------

CWorkshopDlg::ScreenHook CWorkshopDlg::SetScreenHook(ScreenHook hook)
{
    // The previous hook is handed back so that the caller can put it in place again afterwards.
    ScreenHook old = std::move(ScreenHookRef());
    ScreenHookRef() = std::move(hook);
    return old;
}

CWorkshopDlg::ChooseWorkbookHook CWorkshopDlg::SetChooseWorkbookHook(ChooseWorkbookHook hook)
{
    ChooseWorkbookHook old = std::move(ChooseHookRef());
    ChooseHookRef() = std::move(hook);
    return old;
}

// Screens opened through here can be answered by the hook, which then supplies the result instead
// of exec.
int CWorkshopDlg::RunScreen(QDialog& screen)
{
    return ScreenHookRef() ? ScreenHookRef()(screen) : screen.exec();
}

// Deletes the record first and removes the grid row only when that succeeded, so a refused
// deletion leaves the list unchanged.
void CWorkshopDlg::OnDeleteJob()
{
    if (!HasRight(RIGHT_DISPATCH)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int row = ChosenJob();
    if (row < 1) {
        AfxMessageBox(WorkshopCommands::SelectRowToDeleteText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const JobRow cells = m_jobs.RowCells(row);
    const QStringList filled = JobFilled(row);
    // The name and key come from the record as read, because the cells may have been typed over. A
    // row never saved has no record, and its grid cells are used instead.
    const QString name = filled.isEmpty() ? cells.value(Job::WorkerName) : filled.value(Job::WorkerName);
    CBoxQuestions questions;
    const CSaveOutcome out =
        WorkshopCommands::DeleteJob(*theApp.m_pConnection, filled.isEmpty() ? cells.value(Job::Key) : filled.value(Job::Key),
                                    name, questions);
    // An outcome that isn't saved may come without a message; then nothing is shown.
    if (!out.Saved()) {
        if (!out.message.isEmpty())
            AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
        return;
    }
    m_gridJobs->RemoveRow(row);
    // The count must shrink with the grid. Deleting row 2 of rows 1 to 4 moves the old 3 and 4 up
    // to 2 and 3, and the loop renumbers just those two in column 0.
    m_jobs.m_nRows -= 1;
    // no record chosen (the grid's choice went with the row): 验收 does not take the one that
    // moved up into the row
    for (int r = row; r < m_jobs.m_nRows; ++r)
        m_gridJobs->SetCellText(r, 0, QString::number(r));
    m_gridJobs->Invalidate();
    Button(IDC_DELETE)->setEnabled(false);
}

// Builds a stock-out row from the chosen line and process and appends it like a dispatched one. It
// is not stored until the list is saved.
void CWorkshopDlg::OnSemiStockOut()
{
    const int lineRow = ChosenOrderLine(), processRow = ChosenProcess();
    const QStringList line = lineRow > 0 ? m_orderLines.RowCells(lineRow) : QStringList();
    const QStringList process = processRow > 0 ? m_processes.RowCells(processRow) : QStringList();
    const std::optional<JobRow> row = WorkshopCommands::SemiStockOutRow(line, process, QDateTime::currentDateTime());
    if (!row) {
        AfxMessageBox(WorkshopCommands::SelectLineText(), MB_OK);
        return;
    }
    AppendJobRow(*row);
}

void CWorkshopDlg::OnProcessCategorySelChanging(QTreeWidgetItem* item)
{
    // The tree can report a selection while OnInitDialog is still loading it, before the lists are
    // open.
    if (!item || !m_processes.m_pRecordset || !m_workers.m_pRecordset)
        return; // the lists are not open yet
    const QString path = item == m_hProcessRoot ? QString() : GetCategoryPath(item);
    try {
        CDbConnection& conn = *theApp.m_pConnection;
        m_processes.Open(conn, WorkshopCommands::ProcessesOfCategory(g_nRights, path));
        FillProcessGrid();
        // the processes listed again: none chosen (a click on an employee asks for one)
        m_workers.Open(conn, WorkshopCommands::WorkersOfCategory(g_nRights, path));
        FillWorkerGrid();
    } catch (const CDbException& e) {
        ShowError(e.Description());
    }
}

void CWorkshopDlg::OnComposition()
{
    // The name and code of the chosen line are written before the dialog is created. With no line
    // chosen nothing is written and the dialog still opens.
    if (const int row = ChosenOrderLine(); row > 0) {
        const QStringList line = m_orderLines.RowCells(row);
        WorkshopCommands::WriteCompositionName(theApp.m_strAppDir, line.value(5), line.value(3));
    }
    CProductCostDlg dlg(this);
    dlg.m_strMode = T("产品构成");
    RunScreen(dlg);
}

void CWorkshopDlg::OnFind()
{
    m_strFind = m_findText->text();
    // The search is given the chosen line, or 0 for none, and the last data row. It reads the
    // cells as shown, so it matches what the operator sees.
    const int row = WorkshopCommands::FindLine(ChosenOrderLine(), m_orderLines.m_nRows - 1, m_strFind,
                                               [this](int r, int c) { return m_gridOrderLines->GetCellText(r, c); });
    if (row <= 0)
        return;
    // the line found becomes the line shown: highlighted, its work, composition and product
    // listed, as when it is clicked
    const CCellID before = m_gridOrderLines->GetFocusedCell();
    m_gridOrderLines->SetFocusRow(row, 5);
    // If the focus already stood on this very cell, moving it there is no change of cell, so the
    // handler is called directly to refresh the dependent lists.
    if (before.row == row && before.col == 5)
        OnOrderLineEnterCell(row);
    m_gridOrderLines->EnsureCellVisible(row, 5);
    m_gridOrderLines->Invalidate();
}

void CWorkshopDlg::OnExcel()
{
    const QString path = ChooseHookRef() ? ChooseHookRef()()
                                         : QFileDialog::getSaveFileName(this, T("EXCEL"),
                                                                        theApp.m_strDataDir + T("生产车间.xlsx"),
                                                                        T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // the rows shown taken at the press; the job reads the rows of the recordsets and writes them
    auto lines = std::make_shared<CGridRowsTaken>(*m_gridOrderLines, m_orderLines.SourceText());
    // Shared pointers, because the export job holds its own copies of them and the taken rows must
    // live as long as the job does.
    auto jobs = std::make_shared<CGridRowsTaken>(*m_gridJobs, m_jobs.SourceText());
    if (ExportWorkbookBesideWindow(this, path, [lines, jobs] { return WorkshopCommands::WorkbookSheets(*lines, *jobs); }))
        ShowSavedWorkbook(path);
}

// Prints the chosen work record together with its order line, and further blocks below it as
// DispatchBlockCount allows. Records printed are marked in the grid afterwards.
void CWorkshopDlg::OnPrintDispatchSheet()
{
    m_bFourRows = m_fourRows->isChecked();
    // Fewer than two rows means the process list holds only its header.
    if (m_processes.m_nRows < 2)
        return;
    // the chosen line and work record, or the first ones, which then show as chosen
    const int lineRow = std::max(m_gridOrderLines->ChooseFirstIfNone(), 1);
    const int jobRow = std::max(m_gridJobs->ChooseFirstIfNone(), 1);
    const Forms::Params params = Forms::AskParams(this, DispatchSheetTitle(), 100, 50, 50, 30, 100, 50);
    // Off until a work record is entered again, even when printing is cancelled further on.
    Button(IDC_PRINT)->setEnabled(false);

    DispatchSheet sheet;
    sheet.title = params.title;
    sheet.today = QDate::currentDate();
    sheet.operatorName = theApp.m_strUser;
    sheet.acceptance = !WorkRecord::IsDispatchMode(m_nMode);
    sheet.logo = g_picPrintLogo;
    const int blocks = DispatchBlockCount(jobRow, m_jobs.m_nRows, m_bFourRows);
    for (int i = 0; i < blocks; ++i) {
        DispatchBlock block;
        if (jobRow + i < m_jobs.m_nRows)
            block.job = m_jobs.RowCells(jobRow + i);
        if (lineRow + i < m_orderLines.m_nRows)
            block.line = m_orderLines.RowCells(lineRow + i);
        sheet.blocks.push_back(block);
    }
    // A print that did not go through returns here, so no record is marked as printed.
    if (!Forms::Run(this, sheet.title, [&sheet](CFormSurface& s) { DrawDispatchSheet(s, sheet); }))
        return;
    // The mark is a text of the grid's own, so it is stored with the next save. Blocks past the
    // last record have no row to mark.
    for (int i = 0; i < blocks && jobRow + i < m_jobs.m_nRows; ++i) {
        const int r = jobRow + i;
        m_gridJobs->SetCellText(r, Job::Handling, MarkPrinted(m_gridJobs->GetCellText(r, Job::Handling)));
    }
    m_gridJobs->Invalidate();
}

// ---- saving --------------------------------------------------------------------------------

std::vector<int> CWorkshopDlg::JobRowsToSave(std::vector<JobSave::Row>* rows) const
{
    // a row that shows its record as read is left alone: only rows with texts of their own
    // (typed, recomputed, marked, dispatched) can differ from their records
    std::vector<int> gridRows;
    for (int r = 1; r < m_jobs.m_nRows; ++r) {
        if (!m_gridJobs->RowHasOwnTexts(r))
            continue;
        // The two lists run in parallel: entry i of gridRows is the grid row that rows[i] came
        // from. Each entry of rows pairs the texts shown with the record as read; for a new row
        // the second part is empty.
        gridRows.push_back(r);
        rows->push_back({m_jobs.RowCells(r), JobFilled(r)});
    }
    return gridRows;
}

void CWorkshopDlg::OnOK()
{
    SaveJobs();
}

// Saves the changed rows and lists the records again. The result is false only when the right is
// missing or the save did not succeed; OnDispatch depends on that before it clears the list.
bool CWorkshopDlg::SaveJobs()
{
    if (!HasRight(RIGHT_DISPATCH)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    Button(IDOK)->setEnabled(false);
    std::vector<JobSave::Row> rows;
    const std::vector<int> gridRows = JobRowsToSave(&rows);
    JobSave::Context ctx;
    ctx.mode = m_nMode;
    ctx.rights = g_nRights;
    ctx.composition = &m_composition;
    ctx.warehouseName = theApp.m_strWarehouseName;
    JobSave::Result result;
    const CSaveOutcome out = JobSave::Save(*theApp.m_pConnection, ctx, rows, &result);
    if (!out.Saved()) {
        if (!out.message.isEmpty())
            AfxMessageBox(out.message, MB_OK | MB_ICONWARNING);
        if (out.line >= 0 && size_t(out.line) < gridRows.size())
            m_gridJobs->SetFocusCell(gridRows[size_t(out.line)], std::max(1, m_jobs.Column(out.field)));
        return false;
    }
    m_lastSave = result;
    // the workers the save wrote into the lines' workshop fields
    for (const JobSave::LineWorker& w : result.lineWorkers)
        for (int r = 1; r < m_orderLines.m_nRows; ++r)
            if (m_gridOrderLines->GetCellText(r, 1).trimmed() == QString::number(w.line))
                m_gridOrderLines->SetCellText(r, w.field, w.workerNo);
    if (result.written == 0)
        return true; // nothing written: the list stays as it is
    try {
        CDbConnection& conn = *theApp.m_pConnection;
        // m_shown is the query last listed, so the operator sees the same selection again, now
        // with the stored values. Reading anew also drops the grid's own texts, which have just
        // been saved.
        m_jobs.Open(conn, m_jobs.m_shown);
        FillJobGrid();
        // rows saved for the first time keep their place: the records they became are listed
        if (result.lastMaterial > 0) {
            m_semi.Open(conn, WorkshopQueries::Product(g_nRights, result.lastMaterial));
            FillSemiProductGrid();
        }
    } catch (const CDbException& e) {
        ShowError(e.Description());
    }
    // Still true when only the new listing failed, because the rows are already stored.
    return true;
}

// A save followed by an empty list, ready for the next dispatch. If the save fails, the rows stay
// for correction and no log entry is written.
void CWorkshopDlg::OnDispatch()
{
    if (!SaveJobs())
        return;
    m_jobs.Clear();
    theApp.WriteOperationLog(theApp.m_strUser, T("派工"), QString());
}

// ---- acceptance and the card ------------------------------------------------------------------

void CWorkshopDlg::OnAccept()
{
    if (!HasRight(RIGHT_DISPATCH)) {
        AfxMessageBox(NoRightText(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // the row chosen on the list shown (the only row when there is one, then shown chosen),
    // nothing else
    if (m_jobs.DataRows() == 1)
        m_gridJobs->ChooseFirstIfNone();
    // Accepts one record at a time. With several rows and none chosen, rows stays empty and Accept
    // is given -1 as its row, so it decides what to tell the operator.
    const int chosen = ChosenJob();
    std::vector<JobSave::Row> rows;
    if (chosen >= 1 && chosen < m_jobs.m_nRows)
        rows.push_back({m_jobs.RowCells(chosen), JobFilled(chosen)});
    Acceptance::Context ctx;
    ctx.mode = m_nMode;
    ctx.countQualified = m_bCountQualified;
    // The ordered product's code is taken from the root text of the composition tree, so it
    // belongs to the line chosen last. With no tree loaded it is empty.
    ctx.orderedCode = m_hCompositionRoot ? Acceptance::OrderedCode(m_hCompositionRoot->text(0)) : QString();
    ctx.operatorName = theApp.m_strUser;
    ctx.warehouseName = theApp.m_strWarehouseName;
    // The columns are found by field name, and the loop maps each listed process code to its sort
    // number. Only processes now in the list are included, so the category chosen in the tree has
    // a bearing on it.
    const int codeCol = m_processes.Column(T("工序编码")), sortCol = m_processes.Column(T("排序号"));
    for (int r = 1; r < m_processes.m_nRows; ++r) {
        const QStringList rec = m_processes.RecordCells(r);
        ctx.processes.insert(rec.value(codeCol).trimmed(), rec.value(sortCol));
    }
    CBoxQuestions questions;
    Acceptance::Result result;
    CDbConnection& conn = *theApp.m_pConnection;
    // The row argument is an index into rows, which holds at most one entry: 0 for the chosen
    // record, -1 for none.
    const CSaveOutcome out = Acceptance::Accept(conn, ctx, rows, rows.empty() ? -1 : 0, questions, &result);
    if (!out.Saved()) {
        if (!out.message.isEmpty())
            AfxMessageBox(out.message, MB_OK | MB_ICONINFORMATION);
        return;
    }
    try {
        // A non-zero key names a record that the shown query might not bring, so the query is
        // extended to list it too.
        if (result.recordKey)
            m_jobs.Open(conn, Acceptance::ListedWith(m_jobs.m_shown, result.recordKey));
        else
            m_jobs.Open(conn, m_jobs.m_shown);
        FillJobGrid();
        if (result.productShown) {
            m_semi.Open(conn, WorkshopQueries::Product(g_nRights, result.productShown));
            FillSemiProductGrid();
        }
    } catch (const CDbException& e) {
        ShowError(e.Description());
    }
}

// Opens the card for a single work record and takes its changes back into the grid, where they
// wait for the next save.
void CWorkshopDlg::OnJobDetails()
{
    QString message;
    // Goes by the focused cell rather than the chosen row. A message explains why no card can be
    // shown, and 0 without a message ends quietly.
    const int row = CWorkRecordCard::RowToShow(m_jobs.DataRows(), m_gridJobs->GetFocusedCell().row, &message);
    if (!message.isEmpty()) {
        AfxMessageBox(message, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (row == 0)
        return;
    // Makes the record on the card also the chosen one, so that later commands act on the same
    // row.
    if (m_gridJobs->GetChosenRow() != row)
        m_gridJobs->ChooseRow(row, Job::WorkerName);
    CWorkRecordDlg card(this);
    card.m_bCountQualified = m_bCountQualified;
    card.Read(m_jobs.RowCells(row));
    if (card.exec() != QDialog::Accepted)
        return;
    const JobRow before = m_jobs.RowCells(row);
    JobRow cells = before;
    card.Write(cells);
    // Only cells the card really changed are written, so an untouched row gains no texts of its
    // own and isn't saved needlessly. Column 0, the row number, is left out.
    for (int c = 1; c <= Job::kFields && c < cells.size(); ++c)
        if (cells[c] != before.value(c))
            m_gridJobs->SetCellText(row, c, cells[c]);
    m_gridJobs->Invalidate();
}
