/*
 * Runs the screen that lists production orders, computes a purchase list from the order lines
 * shown, and lets the operator trim, save and print it. Each of the three grids draws its texts
 * from a row vector of the dialog, so vector and grid have to be changed together. Picking an
 * order or a status refills the line grid, computing reads that grid and fills the plan grid, and
 * saving reads the plan grid back. Status lists, computation and save run through RunBesideWindow:
 * their input is gathered before the job and the grids are filled after it. m_nPlanRows counts the
 * header row, so 1 means an empty plan.
 */
#include "purchasing/PurchasePlanGenDlg.h"

#include "common/ChoiceGridCtrl.h"
#include "common/ColumnFit.h"
#include "common/CommandGuard.h"
#include "common/DetailListRules.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/JobWindow.h"
#include "common/PlanExplosion.h"
#include "common/PrintGlobals.h"
#include "common/SaveBoxes.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "core/RecordFields.h"
#include "db/Recordset.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 18;

// The frame gets a control id of its own so that the layout rules in OnInitDialog can move or
// stretch it along with the grid inside.
QGroupBox* Group(QWidget* parent, const char* caption, int id, QWidget* content)
{
    auto* box = new QGroupBox(T(caption), parent);
    SetDlgCtrlID(box, id);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(content);
    return box;
}

} // namespace

CPurchasePlanGenDlg::CPurchasePlanGenDlg(QWidget* parent) : CResizableDlg(IDD, parent)
{
    setWindowTitle(T("订单查询/生成采购单"));
    auto* top = new QVBoxLayout(this);
    auto* upper = new QHBoxLayout;
    m_wndOrders = new CChoiceGridCtrl(this);
    SetDlgCtrlID(m_wndOrders, IDC_ORDERS);
    m_wndLines = new CChoiceGridCtrl(this);
    SetDlgCtrlID(m_wndLines, IDC_LINES);
    m_wndPlan = new CChoiceGridCtrl(this);
    SetDlgCtrlID(m_wndPlan, IDC_PLAN);
    upper->addWidget(Group(this, "订单", 1007, m_wndOrders), 2);
    upper->addWidget(Group(this, "订单明细", 1008, m_wndLines), 3);
    top->addLayout(upper, 2);
    top->addWidget(Group(this, "采购单明细", 1009, m_wndPlan), 3);

    auto* bottom = new QHBoxLayout;
    static const char* const kStatus[] = {"未下单", "已下料", "已完成", "已取消", "已发货", "已下单", "两者"};
    // The index i serves as control id offset and as the status number given to
    // PlanGen::StatusFilter, so the captions have to keep the order of its cases.
    for (int i = 0; i < 7; ++i) {
        m_wndStatus[i] = new QRadioButton(T(kStatus[i]), this);
        SetDlgCtrlID(m_wndStatus[i], IDC_STATUS_FIRST + i);
        ConnectCommand(m_wndStatus[i], this, [this, i] { OnStatusRadio(i); });
        bottom->addWidget(m_wndStatus[i]);
    }
    bottom->addStretch(1);
    auto button = [&](const char* caption, int id) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // In a Qt dialog a push button is an automatic default button unless told otherwise, and
        // Enter would then press it.
        b->setAutoDefault(false);
        bottom->addWidget(b);
        return b;
    };
    // This button cannot be seen or pressed; it keeps a control with the id IDOK, which the layout
    // rules refer to.
    auto* hiddenSave = button("保存", IDOK);
    hiddenSave->hide();
    hiddenSave->setEnabled(false);
    m_btnCompute = button("计算采购单", IDC_COMPUTE);
    m_btnSavePlan = button("保存采购明细", IDC_SAVE_PLAN);
    m_btnDelete = button("删除", IDC_DELETE);
    // There is nothing to save or delete before a computation has run; OnComputePlan enables both
    // buttons.
    m_btnSavePlan->setEnabled(false);
    m_btnDelete->setEnabled(false);
    auto* print = button("打印", IDC_PRINT);
    auto* back = button("返回", IDCANCEL);
    top->addLayout(bottom);
    ConnectCommand(m_btnCompute, this, [this] { OnComputePlan(); });
    ConnectCommand(m_btnSavePlan, this, [this] { OnSavePlan(); });
    ConnectCommand(m_btnDelete, this, [this] { OnDeleteLine(); });
    ConnectCommand(print, this, [this] { OnPrint(); });
    ConnectCommand(back, this, [this] { OnCancel(); });
    // The grid sends several kinds of notice through one signal; only entering a cell reloads the
    // order's lines.
    connect(m_wndOrders, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnOrderGridEnterCell(n.nRow);
    });
    resize(1000, 640);
}

CPurchasePlanGenDlg::~CPurchasePlanGenDlg() = default;

int CPurchasePlanGenDlg::exec()
{
    // When OnInitDialog has ended the screen early, the dialog is not run and the caller gets the
    // answer of a cancel.
    return m_bEndedEarly ? int(IDCANCEL) : ExecOnce();
}

// Left empty so that accepting the dialog, by Enter for instance, does not close it.
void CPurchasePlanGenDlg::OnOK() {}


bool CPurchasePlanGenDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    // Marks the early end for exec and closes the dialog. The true it returns only ends
    // OnInitDialog; it does not mean that the screen is ready.
    auto endEarly = [this] {
        m_bEndedEarly = true;
        EndDialog(IDCANCEL);
        return true;
    };
    // The rights are checked before any query, so a refused operator causes no database read here.
    const QString refusal = PlanGen::RightsRefusal(g_nRights, theApp.m_bTradingEdition != 0);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return endEarly();
    }
    static const ANCHOR_RULE rules[] = {
        {IDOK, ANCHOR_MOVE_Y, 100},         {IDCANCEL, ANCHOR_MOVE_XY, 100},   {IDC_PRINT, ANCHOR_MOVE_XY, 100},
        {IDC_COMPUTE, ANCHOR_MOVE_XY, 100}, {IDC_SAVE_PLAN, ANCHOR_MOVE_XY, 100}, {IDC_DELETE, ANCHOR_MOVE_XY, 100},
        {IDC_LINES, ANCHOR_SIZE_X, 100},    {1008, ANCHOR_SIZE_X, 100},        {IDC_PLAN, ANCHOR_SIZE_XY, 100},
        {1009, ANCHOR_SIZE_XY, 100},        {1077, ANCHOR_MOVE_Y, 100},        {1078, ANCHOR_MOVE_Y, 100},
        {1079, ANCHOR_MOVE_Y, 100},         {1080, ANCHOR_MOVE_Y, 100},        {1081, ANCHOR_MOVE_Y, 100},
        {1082, ANCHOR_MOVE_Y, 100},         {1083, ANCHOR_MOVE_Y, 100},
    };
    // 17 is the number of entries in the table above and has to change with it.
    SetLayout(rules, 17);

    m_orderQuery = PlanGen::OrderQuery();
    // The ordering goes onto a copy. m_orderQuery must stay without it, because OnStatusRadio
    // appends AND terms to it and StatusLineQuery embeds it in brackets.
    PlanQuery q = m_orderQuery;
    q.sql += T(" Order by 日期");
    try {
        CRecordset rs;
        rs.Open(*theApp.m_pConnection, q.sql, q.params, adOpenStatic, adLockReadOnly);
        // This first read only finds out whether there is an order at all and which one comes
        // first by date; its lines fill the line grid below.
        if (rs.IsEOF()) {
            AfxMessageBox(T("无生产单"), MB_OK | MB_ICONINFORMATION);
            return endEarly();
        }
        m_strOrderCode = theApp.GetFieldText(rs, T("生产单编码"));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return endEarly();
    }
    FillGrid(*m_wndOrders, q, true);
    // Width 0 hides the two columns while their cells stay readable. It has to follow FillGrid,
    // which sets the preset widths on the first fill.
    m_wndOrders->SetColPixels(3, 0);
    m_wndOrders->SetColPixels(4, 0);
    FillGrid(*m_wndLines, PlanGen::OrderLineQuery(m_strOrderCode), false);
    // A query that matches nothing still delivers the fields, so the plan grid gets its titles and
    // column count before anything is computed.
    FillGrid(*m_wndPlan, {T("SELECT * FROM 采购明细 WHERE 1=0"), {}}, false);
    m_nPlanRows = 1;
    PlaceOverMainPane();
    return true;
}

// Reads a whole query into memory without touching a grid, which lets the job of OnStatusRadio use
// it as well as FillGrid. Database exceptions pass to the caller.
CPurchasePlanGenDlg::PlanList CPurchasePlanGenDlg::ReadList(CDbConnection& conn, const PlanQuery& q, bool skipReserved)
{
    PlanList list;
    CRecordset rs;
    rs.Open(conn, q.sql, q.params, adOpenStatic, adLockReadOnly);
    const int n = rs.GetFieldCount();
    for (int k = 1; k <= n; ++k)
        list.fields << rs.GetField1(k);
    // A table without this column gives a negative index, and then no row is skipped.
    const int remark = rs.FieldIndex(QStringLiteral("备注"));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (skipReserved && remark >= 0 && rs.GetValue(remark).toString().trimmed() == QStringLiteral("无效"))
            continue;
        QStringList cells;
        cells.reserve(n + 1);
        // Column 0 numbers the rows kept, not the records read: when the second record is skipped,
        // the third one gets number 2.
        cells << QString::number(list.rows.size() + 1);
        // GetField1 counts fields from 1 but RecordFields::Text from 0, hence k - 1. The field at
        // position k so lands in grid column k, next to the row number in column 0.
        for (int k = 1; k <= n; ++k)
            cells << RecordFields::Text(rs, k - 1);
        list.rows << cells;
    }
    return list;
}

bool CPurchasePlanGenDlg::FillGrid(CGridCtrl& grid, const PlanQuery& q, bool skipReserved)
{
    try {
        // ReadList finishes before ShowList starts, so a failed query leaves the grid with its
        // former rows.
        ShowList(grid, ReadList(*theApp.m_pConnection, q, skipReserved));
        return true;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
}

void CPurchasePlanGenDlg::ShowList(CGridCtrl& grid, PlanList list)
{
    const int n = int(list.fields.size());
    // A differing column count means that the grid has not shown this table yet. Widths are set
    // only then, so later refills keep the widths the grid has at that time.
    const bool first = grid.GetCols() != n + 1;
    grid.SetCellsEditable(true);
    grid.ResizeCols(n + 1);
    grid.ResizeRows(1);
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    grid.SetCellText(0, 0, T("序号"));
    if (first)
        grid.SetColPixels(0, 40);
    for (int k = 1; k <= n; ++k) {
        const CDbField& f = list.fields[k - 1];
        grid.SetCellText(0, k, f.name);
        if (first)
            grid.SetColPixels(k, CDetailListRules::FieldColumnWidth(f.definedSize, f.type, f.name));
    }
    // the texts are kept once and shown through the grid's row source: no cell is written
    // for a long list
    QVector<QStringList>& rows = RowsOf(grid);
    // The rows move into the dialog's own vector before they are shown, because the row source
    // keeps a reference to it and list ends with this call.
    rows = std::move(list.rows);
    ShowRows(grid, rows);
    // The cast relies on the constructor making all the grids CChoiceGridCtrl. The test for 8
    // fields makes sure that column 8, which gets the status choices, exists; the entries go to
    // places 1 to 5.
    if (grid.GetDlgCtrlID() != IDC_PLAN && n >= 8) {
        auto& choice = static_cast<CChoiceGridCtrl&>(grid);
        static const char* const kStatus[] = {"未下单", "已下料", "已完成", "已取消", "已发货"};
        for (int i = 0; i < 5; ++i)
            choice.m_strChoices[8][i + 1] = T(kStatus[i]);
    }
    // These widths replace the presets set in the loop above, so this has to come after it.
    if (first && grid.GetDlgCtrlID() == IDC_LINES) {
        for (int c : {1, 4})
            grid.SetColPixels(c, 0);
        for (int c : {2, 3, 6, 7})
            grid.SetColPixels(c, 50);
    }
    if (first && grid.GetDlgCtrlID() == IDC_PLAN)
        SetPlanWidths();
    if (first) {
        // codes, dates and titles fit the preset widths
        QStringList samples{QString()};
        for (const CDbField& f : std::as_const(list.fields))
            samples << UsualFieldText(f);
        FitPresetWidths(grid, samples);
    }
    grid.Invalidate();
}

void CPurchasePlanGenDlg::SetPlanWidths()
{
    // Hidden columns still carry their texts, and PlanLines reads them for the save, so a column
    // may be hidden here but not dropped from the grid.
    for (int c : {1, 4, 10, 11, 12, 14})
        m_wndPlan->SetColPixels(c, 0);
    for (int c : {2, 3})
        m_wndPlan->SetColPixels(c, 50);
    m_wndPlan->SetColPixels(6, 30);
    for (int c : {7, 8, 9})
        m_wndPlan->SetColPixels(c, 60);
}

void CPurchasePlanGenDlg::OnOrderGridEnterCell(int row)
{
    // Row 0 holds the titles and gives no order code.
    if (row < 1)
        return;
    m_strOrderCode = m_wndOrders->GetCellText(row, 1);
    FillGrid(*m_wndLines, PlanGen::OrderLineQuery(m_strOrderCode), false);
}

void CPurchasePlanGenDlg::OnStatusRadio(int status)
{
    // The former status is kept because the new one is set before the lists are read, and a
    // stopped or failed read has to go back to it.
    const int before = m_nStatus;
    m_nStatus = status;
    if (status >= 0 && status < 7)
        m_wndStatus[status]->setChecked(true);
    PlanQuery orders = m_orderQuery;
    orders.sql += PlanGen::StatusFilter(status);
    const PlanQuery lines = PlanGen::StatusLineQuery(status, m_orderQuery);
    // the orders and every line of the status are read beside the window
    PlanList orderList, lineList;
    // Both lists are read before either grid changes, so orders and lines switch to the new status
    // together or not at all. The stop checks after each read keep a cancelled run from being
    // shown.
    const JobOutcome run = RunBesideWindow(this, T("订单查询"), [&](CJobProgress& job) {
        job.SetStage(T("正在读取订单"));
        orderList = ReadList(*theApp.m_pConnection, orders, true);
        job.ThrowIfStopAsked();
        job.SetStage(T("正在读取订单明细"));
        lineList = ReadList(*theApp.m_pConnection, lines, false);
        job.ThrowIfStopAsked();
    });
    if (run.Failed())
        AfxMessageBox(run.failure, MB_OK | MB_ICONWARNING);
    if (!run.Done()) {
        // the lists stay as they were, and so does the status they show
        m_nStatus = before;
        if (before >= 0 && before < 7) {
            m_wndStatus[before]->setChecked(true);
        } else if (status >= 0 && status < 7) {
            // Reached when no status was chosen before. Qt does not let the checked button of an
            // exclusive group be unchecked, so the exclusivity is lifted for a moment.
            m_wndStatus[status]->setAutoExclusive(false);
            m_wndStatus[status]->setChecked(false);
            m_wndStatus[status]->setAutoExclusive(true);
        }
        return;
    }
    ShowList(*m_wndOrders, std::move(orderList));
    ShowList(*m_wndLines, std::move(lineList));
}

// Any grid other than the orders and lines grids is taken for the plan grid, so a fourth grid
// would need its own case here.
QVector<QStringList>& CPurchasePlanGenDlg::RowsOf(const CGridCtrl& grid)
{
    if (&grid == m_wndOrders)
        return m_orderRows;
    return &grid == m_wndLines ? m_lineRows : m_planRows;
}

void CPurchasePlanGenDlg::ShowRows(CGridCtrl& grid, const QVector<QStringList>& rows)
{
    // The old rows go first, so none of them remains when the new source is shorter.
    grid.ResizeRows(1);
    const auto text = [](const QVector<QStringList>& rows, int src, int col) {
        // A row or column outside the vector gives an empty text, so the grid may ask for a cell
        // the data does not have.
        return src < rows.size() && col < rows[src].size() ? rows[src][col] : QString();
    };
    // The lambda holds a reference to rows, so callers must pass one of the dialog's member
    // vectors; a local one would be gone at the next repaint.
    grid.SetRowSource(1, int(rows.size()), [&rows, text](int src, int col) { return text(rows, src, col); }, kRowHeight);
    // a print takes the rows as they are, shared (the screen's later changes copy them first)
    grid.SetRowSourceTake([&rows, text] {
        return RowTextFn([taken = rows, text](int src, int col) { return text(taken, src, col); });
    });
}

// Gives one grid row as cells by position, with anything typed into it. A grid row need not have
// the same number as its source row, so the vector is indexed through GetSourceRow.
QStringList CPurchasePlanGenDlg::RowCells(const CGridCtrl& grid, int row, int cols) const
{
    // The cast only makes the non-const RowsOf usable here; the vector is read, not changed.
    const QVector<QStringList>& rows = const_cast<CPurchasePlanGenDlg*>(this)->RowsOf(grid);
    const int src = grid.GetSourceRow(row);
    // The shortcut holds only for an untouched row of exactly the width asked for. A row with
    // texts of its own, or of another width, is read cell by cell from the grid.
    if (src >= 0 && src < rows.size() && !grid.RowHasOwnTexts(row) && rows[src].size() == cols)
        return rows[src]; // the row as read or computed, nobody typed into it
    QStringList cells;
    cells.reserve(cols);
    for (int c = 0; c < cols; ++c)
        cells << grid.GetCellText(row, c);
    return cells;
}

QVector<QStringList> CPurchasePlanGenDlg::PlanLines() const
{
    QVector<QStringList> lines;
    // Starts below the titles and stops at the lower of the two row counts, so rows the grid does
    // not have are not read.
    for (int r = 1; r < m_nPlanRows && r < m_wndPlan->GetRows(); ++r)
        lines << RowCells(*m_wndPlan, r, PlanCol::Count);
    return lines;
}

void CPurchasePlanGenDlg::ShowPlanLines(const QVector<QStringList>& lines)
{
    // The member vector has to be set before ShowRows, which makes the grid refer to it. For 12
    // lines m_nPlanRows becomes 13.
    m_planRows = lines;
    ShowRows(*m_wndPlan, m_planRows);
    m_nPlanRows = int(lines.size()) + 1;
    m_wndPlan->Invalidate();
}

void CPurchasePlanGenDlg::OnComputePlan()
{
    // Stays off until the end of the method, so a second press cannot start another computation
    // while this one runs.
    m_btnCompute->setEnabled(false);
    // The old plan is dropped before the run, so a stopped or failed computation leaves an empty
    // plan and not the previous one.
    m_planRows.clear();
    m_wndPlan->ResizeRows(1);
    m_nPlanRows = 1;
    QVector<QStringList> orderLines;
    orderLines.reserve(m_wndLines->GetRows());
    // The input is what the line grid shows, including edits typed into it, and is copied here
    // because the job should not read the grid.
    for (int r = 1; r < m_wndLines->GetRows(); ++r)
        orderLines << RowCells(*m_wndLines, r, m_wndLines->GetCols());
    // the bills of materials read and exploded beside the window; their notices after it
    QVector<QStringList> plan;
    QStringList notices;
    const QString branch = theApp.SaveContext().warehouseName;
    const JobOutcome run = RunBesideWindow(this, T("计算采购单"), [&](CJobProgress& job) {
        plan = PlanGen::ComputePlan(*theApp.m_pConnection, branch, orderLines, &job, &notices);
    });
    // The notices gathered so far are shown even when the run failed or was stopped.
    for (const QString& text : std::as_const(notices))
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
    if (run.Failed())
        AfxMessageBox(run.failure, MB_OK | MB_ICONWARNING);
    if (run.Done())
        ShowPlanLines(plan);
    m_btnCompute->setEnabled(true);
    // Enabled whatever the outcome; with an empty plan OnSavePlan returns at once, and
    // OnDeleteLine finds no plan row to remove.
    m_btnSavePlan->setEnabled(true);
    m_btnDelete->setEnabled(true);
}

void CPurchasePlanGenDlg::OnSavePlan()
{
    if (m_nPlanRows < 2)
        return;
    // Read from the grid and not from m_planRows, so that deleted rows stay out and typed changes
    // go in.
    QVector<QStringList> lines = PlanLines();
    QString key;
    // the lines are checked, then stored in one unit of work, beside the window
    CSaveOutcome saved = CSaveOutcome::Done();
    const JobOutcome run = RunBesideWindow(this, T("保存采购明细"), [&](CJobProgress& job) {
        job.SetStoppable(false); // one unit of work, checked before it opens
        job.SetStage(T("正在保存采购明细"));
        saved = PlanGen::SavePlan(*theApp.m_pConnection, theApp.m_strUser, lines, &key);
    });
    // saved starts as Done, so a job that broke off with an error has to replace it, or the
    // message would report success.
    if (run.Failed())
        saved = CSaveOutcome::Failure(run.failure);
    ShowSaveOutcome(saved, {0, MB_ICONINFORMATION, MB_ICONWARNING});
    // After a refusal or failure the plan and its buttons stay as they are, so the operator can
    // correct the cell and save again.
    if (!saved)
        return;
    m_strPlanCode = key;
    // SavePlan has put the order number and the date into the lines, so the grid is filled again
    // to show what was stored.
    ShowPlanLines(lines);
    // Turned off so that the same list is not stored as a second purchase order; the next
    // computation turns them on again.
    m_btnSavePlan->setEnabled(false);
    m_btnDelete->setEnabled(false);
}

void CPurchasePlanGenDlg::OnDeleteLine()
{
    const int row = m_wndPlan->GetFocusedCell().row;
    // Row 0 is the title row, and a negative row means that no cell has the focus.
    if (row <= 0) {
        AfxMessageBox(T("请选择要删除的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (row >= m_nPlanRows)
        return;
    // Only the grid row goes; m_planRows and the database are left alone here.
    m_wndPlan->RemoveRow(row);
    --m_nPlanRows;
    // The rows below have moved up by one and need new numbers. With 6 lines, deleting row 3
    // lowers m_nPlanRows from 7 to 6, and rows 3 to 5 are numbered again.
    for (int r = row; r < m_nPlanRows; ++r)
        m_wndPlan->SetCellText(r, 0, QString::number(r));
    m_wndPlan->Invalidate();
}

void CPurchasePlanGenDlg::OnPrint()
{
    m_wndPlan->SetWindowText(T("采购产品清单"));
    // The column choice is a global shared with other printing, so whatever an earlier print left
    // there is cleared before the plan's own columns are marked. Both loops have to run before
    // PrintGrid.
    for (int& c : g_nPrintColumn)
        c = 0;
    for (int c : {5, 6, 7, 8, 9, 11})
        g_nPrintColumn[c] = 1;
    PrintGrid(m_wndPlan, QString(), QString(), QString());
}
