/*
 * Shows an upper grid of employees or processes and a lower grid of work records, and runs the
 * statistics, the purge, the printing and the workbook export on them. Entering a row of the upper
 * grid loads that row's work records below; the two statistics commands replace both lists and
 * switch m_nView, 0 for employees and 1 for processes. That value decides the hidden columns, the
 * query behind a row and whether printing is possible. Lists go from a query into m_main or m_work
 * and from there into a grid, so a load has to be followed by its fill. A long work list is read
 * beside the window and collected by a timer.
 */
#include "staff/EmployeeInfoDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridPrint.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/ListReadWait.h"
#include "common/PrintGlobals.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "db/ValueText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

const QColor kCell(255, 255, 224);

// The printed columns of a grid, each as wide as its widest text (header included): the
// screen's pixel widths of these lists (up to 150) would push the list and its title off
// the page.
void SetPrintColumns(const CGridCtrl& grid, std::initializer_list<int> columns)
{
    // g_nPrintColumn is shared by the program's prints, so it is zeroed first; otherwise columns
    // chosen for an earlier print would stay switched on.
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    // A column index is checked against both the array size and the grid, so a list with fewer
    // columns than expected leaves the excess ones out.
    for (int c : columns)
        if (c < PRINT_COLUMNS && c < grid.GetCols())
            g_nPrintColumn[c] = PRINT_FIT_TEXT;
}

} // namespace

// When set, OnExcel takes the target path from this function instead of opening the file dialog;
// an empty path still means cancelled.
QString (*CEmployeeInfoDlg::s_pfnChooseExport)() = nullptr;

// Builds the controls and connects them without reading any data; that waits for OnInitDialog,
// after the rights check. The numeric IDs matter because Button() finds the push buttons by them.
CEmployeeInfoDlg::CEmployeeInfoDlg(QWidget* parent)
    : CResizableDlg(IDD, parent), m_gridMain(this), m_gridWork(this)
{
    setWindowTitle(T("员工信息"));
    m_gridMain.SetDlgCtrlID(1001);
    m_gridWork.SetDlgCtrlID(1003);
    auto* top = new QVBoxLayout(this);
    auto* upper = new QGroupBox(T("员工"), this);
    SetDlgCtrlID(upper, 1007);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->addWidget(&m_gridMain);
    top->addWidget(upper, 1);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(T("起止日期"), this));
    m_pFrom = new QLineEdit(this);
    SetDlgCtrlID(m_pFrom, 1130);
    m_pTo = new QLineEdit(this);
    SetDlgCtrlID(m_pTo, 1131);
    for (QLineEdit* e : {m_pFrom, m_pTo}) {
        e->setFixedWidth(90);
        controls->addWidget(e);
    }
    m_pAccepted = new QCheckBox(T("只显示已验收"), this);
    SetDlgCtrlID(m_pAccepted, 1075);
    controls->addWidget(m_pAccepted);
    controls->addWidget(new QLabel(T("工序"), this));
    m_pProcess = new QComboBox(this);
    SetDlgCtrlID(m_pProcess, 1038);
    m_pProcess->setEditable(true);
    m_pProcess->setMinimumWidth(100);
    controls->addWidget(m_pProcess);
    m_pFailed = new QCheckBox(T("只显示不合格"), this);
    SetDlgCtrlID(m_pFailed, 1095);
    controls->addWidget(m_pFailed);
    controls->addStretch(1);
    top->addLayout(controls);

    auto* lower = new QGroupBox(T("工作实绩"), this);
    SetDlgCtrlID(lower, 1008);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->addWidget(&m_gridWork);
    top->addWidget(lower, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<int, const char*> list[] = {{1013, "删除3个月前数据"}, {1014, "统计员工业绩"}, {1015, "统计工序合格率"},
                                                {1018, "打印员工工资"},    {1019, "打印工作记录"}, {1036, "EXCEL"},
                                                {1, "存盘"},               {2, "返回"}};
    for (const auto& [id, caption] : list) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        // Push buttons in a Qt dialog are auto-default unless told otherwise, so Enter in a date
        // field could press one, and the first in this row deletes data.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    resize(1000, 640);

    // The connections come after the loop above because Button() looks the buttons up by ID and
    // would return null before they exist.
    ConnectCommand(Button(1013), this, [this] { OnDeleteOld(); });
    ConnectCommand(Button(1014), this, [this] { OnEmployeeStatistics(); });
    ConnectCommand(Button(1015), this, [this] { OnProcessStatistics(); });
    ConnectCommand(Button(1018), this, [this] { OnPrintWages(); });
    ConnectCommand(Button(1019), this, [this] { OnPrintWork(); });
    ConnectCommand(Button(1036), this, [this] { OnExcel(); });
    ConnectCommand(Button(1), this, [this] { OnOK(); });
    ConnectCommand(Button(2), this, [this] { OnCancel(); });
    connect(&m_gridMain, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnMainGridEnterCell(n.nRow);
    });
}

CEmployeeInfoDlg::~CEmployeeInfoDlg() = default;

// Gives null when the ID is unknown or belongs to a control that is not a push button; callers
// here use the result unchecked, so their IDs must match the constructor's list.
QPushButton* CEmployeeInfoDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(FindDlgItem(this, id));
}

int CEmployeeInfoDlg::exec()
{
    return ExecOnce();
}

namespace {

// the staff screens' outcomes: a notice with the information icon, every other message a
// warning
void Show(const CSaveOutcome& o)
{
    ShowSaveOutcome(o, {MB_ICONINFORMATION, MB_ICONWARNING, MB_ICONWARNING});
}

} // namespace

// An empty refusal text means the operator may go on. The rights are asked again before saving,
// purging and both statistics, not just when the dialog opens.
bool CEmployeeInfoDlg::MayWrite()
{
    const QString refusal = EmployeeStats::RightsRefusal(g_nRights);
    if (refusal.isEmpty())
        return true;
    AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
    return false;
}

bool CEmployeeInfoDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    if (!MayWrite()) {
        // Refused operators are sent out before the first query runs, so the grids stay unfilled.
        EndDialog(IDCANCEL);
        return false;
    }
    m_warehouses = EmployeeStats::WarehouseCodes(g_nRights);
    const QDate today = QDate::currentDate();
    // The default period is the whole current month, with the month not padded: in February 2024
    // the fields read 2024-2-01 and 2024-2-29.
    m_strDateFrom = QString::asprintf("%d-%d-01", today.year(), today.month());
    m_strDateTo = QString::asprintf("%d-%d-%d", today.year(), today.month(), today.daysInMonth());
    m_pFrom->setText(m_strDateFrom);
    m_pTo->setText(m_strDateTo);
    try {
        LoadMain(EmployeeStats::EmployeeQuery(m_warehouses), T("员工"));
        // Has to stand between the load and the fill: it changes the widths in m_main, which
        // FillMainGrid then turns into pixel widths.
        ApplyWidthsFile();
        FillMainGrid();
        // The condition is false for every row, so this brings the column titles without records
        // and the lower grid has its header before a row is chosen.
        LoadWork({T("SELECT * FROM 工作记录 where 1=0"), {}});
        CRecordset rs;
        rs.OpenReadOnly(*theApp.m_pConnection, T("SELECT DISTINCT 名称 FROM 工序 WHERE 名称 IS NOT NULL order by 名称"));
        // The blank first entry lets the operator go back to no process after having picked one.
        m_pProcess->addItem(QString());
        for (; !rs.IsEOF(); rs.MoveNext())
            m_pProcess->addItem(TextFile::TrimTrailingBlanks(rs.GetValue(0).toString()));
    } catch (const CDbException& e) {
        // A failed read skips the remaining steps of the block, but the dialog still opens with
        // what was loaded up to then.
        AfxMessageBox(e.Description());
    }
    PlaceOverMainPane();
    return true;
}

// The extra condition is appended to the SQL text as it is, so the query must end where an " AND
// ..." can follow. If the load throws, m_main and m_dayRows both keep their former content.
void CEmployeeInfoDlg::LoadMain(const WorkRecordQuery::Query& q, const QString& table, const QString& extra)
{
    m_main = EmployeeStats::LoadRows(*theApp.m_pConnection, table, {q.sql + extra, q.params}, false,
                                     extra.isEmpty() ? T("1") : T("工号, 1"));
    // The day rows belong to the list just replaced. A caller that wants new ones adds them after
    // this call, as OnProcessStatistics does.
    m_dayRows.clear();
}

// Reads at once and fills the grid, or, with beside set and a connection that allows it, starts a
// background read and returns; TakeWork then delivers the rows. After the second path m_work still
// holds the earlier list.
void CEmployeeInfoDlg::LoadWork(const WorkRecordQuery::Query& q, bool beside)
{
    // An earlier read still running is given up first, otherwise its rows could arrive later and
    // replace those of this newer query.
    DropWork();
    m_workQuery = q;
    CDbConnection& conn = *theApp.m_pConnection;
    if (!beside || !CRecordsetReader::CanReadBeside(conn)) {
        m_work = EmployeeStats::LoadRows(conn, T("工作记录"), q, true, QString());
        FillWorkGrid();
        return;
    }
    // a period's records (thousands of them) are read and given their texts beside the
    // window; the grid keeps the rows shown until they are there
    auto rows = std::make_shared<MonthTable::Table>(EmployeeStats::TableHead(conn, T("工作记录")));
    CReadBesideOptions options;
    options.readOnly = true;
    // The callback holds its own share of the table, so the table outlives a DropWork that resets
    // m_workReadRows while the read is still adding rows. The window leaves the table alone until
    // Take has returned.
    options.then = [rows](CRecordset& rs) { EmployeeStats::AddRows(*rows, rs, true); };
    m_workReadRows = rows;
    m_workRead.Start(conn, q.sql, q.params, std::move(options));
    // the grid shows a whole list meanwhile, the earlier query's (a print or an export says
    // so); an empty one is still filling
    m_gridWork.SetStillFilling(m_gridWork.GetRows() < 2);
    // The timer is created at the first background read and reused; it looks every 10 ms whether
    // the rows are there.
    if (!m_workTimer) {
        m_workTimer = new QTimer(this);
        m_workTimer->setInterval(10);
        connect(m_workTimer, &QTimer::timeout, this, [this] { TakeWork(false); });
    }
    m_workTimer->start();
}

// Collects the background read. The timer passes false and leaves until the read is ready;
// FinishWork passes true and waits for it. With no read started it does nothing.
void CEmployeeInfoDlg::TakeWork(bool wait)
{
    if (!m_workRead.IsStarted() || (!wait && !m_workRead.IsReady()))
        return;
    // Stopped before anything can fail, because the message box below runs its own event loop, in
    // which the timer would go on ticking.
    m_workTimer->stop();
    m_gridWork.SetStillFilling(false);
    try {
        m_workRead.Take(*theApp.m_pConnection);
    } catch (const CDbException& e) {
        // After a failed read the partly filled table is discarded, and m_work with the rows on
        // the grid stays as it was.
        m_workReadRows.reset();
        AfxMessageBox(e.Description());
        return;
    }
    m_work = std::move(*m_workReadRows);
    m_workReadRows.reset();
    FillWorkGrid();
}

void CEmployeeInfoDlg::FinishWork()
{
    TakeWork(true);
}

// Gives up a pending read and leaves the shown rows in place. The timer is null until the first
// background read, hence the check.
void CEmployeeInfoDlg::DropWork()
{
    m_workRead.Abandon();
    m_workReadRows.reset();
    m_gridWork.SetStillFilling(false);
    if (m_workTimer)
        m_workTimer->stop();
}

// Line n of the file is the width of column n, and text from the first semicolon on is dropped:
// "120;abc" counts as "120". Without the file the loaded widths stay; surplus lines or columns are
// ignored.
void CEmployeeInfoDlg::ApplyWidthsFile()
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(theApp.m_strAppDir + T("员工列表宽.txt"), &ok);
    if (!ok)
        return;
    for (int c = 0; c < lines.size() && c < m_main.widths.size(); ++c) {
        QString line = lines[c];
        const qsizetype semi = line.indexOf(QLatin1Char(';'));
        if (semi >= 0)
            line.truncate(int(semi));
        m_main.widths[c] = int(ValueText::LeadingInteger(line));
    }
}

// Puts a table into a grid, with extra rows below its own. Returns the function that supplies the
// cell texts when the grid reads them from the loaded rows, or an empty function when the grid
// holds the texts itself; the export needs to know which.
std::function<QString(int, int)> CEmployeeInfoDlg::ShowGrid(CChoiceGridCtrl& grid, const MonthTable::Table& t,
                                                            const QVector<QStringList>& extra, const QList<int>& hidden)
{
    grid.SetBodyBkColor(kCell);
    grid.ResizeRows(1);
    grid.ResizeCols(t.Columns());
    grid.SetHeaderRows(1);
    grid.SetHeaderCols(1);
    for (int c = 0; c < t.Columns(); ++c) {
        grid.SetCellText(0, c, t.titles[c]);
        // Hidden columns get width 0 instead of being left out, so a column has the same index in
        // the grid and in the table; OnOK depends on that when it reads the cells back.
        grid.SetColPixels(c, hidden.contains(c) ? 0 : t.widths[c]);
    }
    if (!grid.GetCellsEditable() && extra.isEmpty()) {
        // a list that is only read (the work records, thousands of them): the grid reads the
        // texts of the rows it shows from the rows loaded instead of holding a copy of each
        auto rows = std::make_shared<const QVector<QStringList>>(t.rows);
        // r counts the loaded rows from 0, while the grid's body starts at row 1. The shared
        // pointer keeps these rows alive for the grid and for an export even after m_work has been
        // replaced.
        const auto source = [rows](int r, int c) { return rows->at(r).value(c); };
        grid.SetRowSource(1, int(rows->size()), source, 18);
        // the rows loaded change no more: a print takes them as they are, shared
        grid.SetRowSourceTake([source] { return RowTextFn(source); });
        grid.Invalidate();
        return source;
    }
    // The extra rows follow the table's own. With 3 processes and 2 days the grid has 6 rows
    // including the header, and rows 4 and 5 are days; code that maps a grid row to m_main.rows
    // must stop at row 3.
    const QVector<QStringList> rows = t.rows + extra;
    grid.ResizeRows(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r) {
        grid.SetRowPixels(r + 1, 18);
        for (int c = 0; c < t.Columns(); ++c)
            grid.SetCellText(r + 1, c, rows[r].value(c));
    }
    grid.Invalidate();
    return {};
}

void CEmployeeInfoDlg::FillMainGrid()
{
    // Set before ShowGrid, which tests it to decide whether the grid holds its own texts; edits
    // need that form.
    m_gridMain.SetCellsEditable(true);
    QList<int> hidden{1, 3, 4, 7};
    if (m_nView == 1) {
        hidden = {1, 3, 21};
        for (int c = 5; c <= 16; ++c)
            hidden << c;
    }
    m_mainSource = ShowGrid(m_gridMain, m_main, m_dayRows, hidden);
}

void CEmployeeInfoDlg::FillWorkGrid()
{
    m_gridWork.SetCellsEditable(false);
    m_workSource = ShowGrid(m_gridWork, m_work, {}, {1, 4, 5});
}

// Copies the filter controls into the members and parses the period. With a bad date it tells the
// operator and returns false: range is untouched, but the members already hold the new texts.
bool CEmployeeInfoDlg::ReadControls(WorkRecordQuery::Range* range)
{
    m_strDateFrom = m_pFrom->text().trimmed();
    m_strDateTo = m_pTo->text().trimmed();
    m_bAcceptedOnly = m_pAccepted->isChecked();
    m_bFailedOnly = m_pFailed->isChecked();
    m_strProcess = m_pProcess->currentText().trimmed();
    const std::optional<WorkRecordQuery::Range> r = WorkRecordQuery::RangeOf(m_strDateFrom, m_strDateTo);
    if (!r) {
        AfxMessageBox(T("日期格式不对！"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    *range = *r;
    return true;
}

void CEmployeeInfoDlg::OnMainGridEnterCell(int row)
{
    // Leaves out the header row and the day rows below the processes, which have no entry in
    // m_main.rows.
    if (row < 1 || row > m_main.rows.size())
        return;
    WorkRecordQuery::Range range;
    if (!ReadControls(&range))
        return;
    // The key comes from the loaded row, not from the grid text, so an unsaved edit does not
    // change whose records are looked up.
    const QStringList& r = m_main.rows[row - 1];
    try {
        if (m_nView == 0) {
            if (r.value(1).trimmed().isEmpty()) {
                AfxMessageBox(T("员工编码为空，请检查数据"), MB_OK | MB_ICONINFORMATION);
                return;
            }
            LoadWork(WorkRecordQuery::EmployeeRecords(m_warehouses, r.value(m_main.Column(T("工号"))), range,
                                                      m_bAcceptedOnly, m_bFailedOnly));
        } else {
            if (r.value(4).trimmed().isEmpty())
                return;
            LoadWork(WorkRecordQuery::ProcessRecords(m_warehouses, r.value(1).toLongLong(), range, m_bAcceptedOnly,
                                                     m_bFailedOnly));
        }
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
    }
}

void CEmployeeInfoDlg::OnOK()
{
    if (!MayWrite())
        return;
    QVector<QStringList> rows;
    // Reads back the rows that came from m_main, in the same order and with the hidden columns;
    // day rows lie beyond this limit and are not passed to the save.
    for (int r = 1; r <= m_main.rows.size(); ++r) {
        QStringList row;
        for (int c = 0; c < m_main.Columns(); ++c)
            row << m_gridMain.GetCellText(r, c);
        rows << row;
    }
    const CSaveOutcome o = EmployeeStats::SaveRows(*theApp.m_pConnection, m_main, rows, *this);
    Show(o);
    if (!o.Saved())
        return;
    try {
        // Reloads without going through LoadMain, so m_dayRows survives and the fill below shows
        // the days again. For employees the 当月业绩>0 condition is not applied here, so the list can
        // be longer than the one after the statistics.
        m_main = EmployeeStats::LoadRows(*theApp.m_pConnection, m_main.name,
                                         m_nView == 0 ? EmployeeStats::EmployeeQuery(m_warehouses)
                                                      : EmployeeStats::ProcessQuery(m_warehouses, m_strProcess));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
    }
    FillMainGrid();
}

// Stores the lower grid's column widths on leaving, one per line in column order; hidden columns
// are written as 0.
void CEmployeeInfoDlg::OnCancel()
{
    QStringList lines;
    for (int c = 0; c < m_gridWork.GetCols(); ++c)
        lines << QString::number(m_gridWork.GetColPixels(c));
    TextFile::WriteLines(theApp.m_strAppDir + T("员工销售列表宽.txt"), lines, LineEnd::CrLf);
    CResizableDlg::OnCancel();
}

void CEmployeeInfoDlg::OnDeleteOld()
{
    if (!MayWrite())
        return;
    const CSaveOutcome o = EmployeeStats::Purge(*theApp.m_pConnection, QDate::currentDate(), *this);
    Show(o);
    if (!o.Saved())
        return;
    // A read begun before the purge could still bring deleted records back into the list, so it is
    // dropped before the grid is emptied. The column titles stay, as just the rows are cleared.
    DropWork();
    m_work.rows.clear();
    FillWorkGrid();
}

void CEmployeeInfoDlg::OnEmployeeStatistics()
{
    if (!MayWrite())
        return;
    WorkRecordQuery::Range range;
    if (!ReadControls(&range))
        return;
    // the records read and the figures written beside the window, with 停止
    const CSaveOutcome o = EmployeeStats::EmployeeStatistics(
        *theApp.m_pConnection, m_warehouses, range, *this,
        [this](const JobWork& work) { return RunBesideWindow(this, T("统计员工业绩"), work); });
    Show(o);
    if (!o.Saved())
        return;
    // The view changes after the outcome is known to be Saved, so a refused or stopped run leaves
    // the list, the view and the print buttons matching one another.
    m_nView = 0;
    Button(1018)->setEnabled(true);
    Button(1019)->setEnabled(true);
    try {
        LoadMain(EmployeeStats::EmployeeQuery(m_warehouses), T("员工"), T(" AND 当月业绩>0"));
        FillMainGrid();
        LoadWork(WorkRecordQuery::PeriodRecords(range, m_bAcceptedOnly, m_strProcess, m_bFailedOnly, T("工序名称")), true);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
    }
}

void CEmployeeInfoDlg::OnProcessStatistics()
{
    if (!MayWrite())
        return;
    WorkRecordQuery::Range range;
    if (!ReadControls(&range))
        return;
    QVector<WorkRecordQuery::Day> days;
    const CSaveOutcome o = EmployeeStats::ProcessStatistics(
        *theApp.m_pConnection, m_warehouses, m_strProcess, range, m_bAcceptedOnly, *this, &days,
        [this](const JobWork& work) { return RunBesideWindow(this, T("统计工序合格率"), work); });
    Show(o);
    if (!o.Saved())
        return;
    // Set before FillMainGrid, which picks the hidden columns by it, and before the next row
    // entry, which picks the query by it.
    m_nView = 1;
    Button(1018)->setEnabled(false);
    Button(1019)->setEnabled(false);
    try {
        // Comes before the day rows are added: it clears m_dayRows, and DayRow needs the column
        // count of the newly loaded table.
        LoadMain(EmployeeStats::ProcessQuery(m_warehouses, m_strProcess), T("工序"));
        for (const WorkRecordQuery::Day& d : days)
            m_dayRows << EmployeeStats::DayRow(d, m_main.Columns());
        FillMainGrid();
        LoadWork(WorkRecordQuery::PeriodRecords(range, m_bAcceptedOnly, m_strProcess, m_bFailedOnly, T("验收时间")), true);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
    }
}

void CEmployeeInfoDlg::OnPrintWages()
{
    if (m_nView != 0)
        return;
    m_gridMain.SetWindowText(T("员工工资单"));
    // The indices are those of the employee list; in the process view columns 15 and 16 are
    // hidden, which fits the check at the top. Set right before printing because the column choice
    // is global.
    SetPrintColumns(m_gridMain, {2, 15, 16});
    PrintGrid(m_gridMain, QString(), QString(), QString());
}

void CEmployeeInfoDlg::OnPrintWork()
{
    if (m_nView != 0)
        return;
    m_gridWork.SetWindowText(T("工作记录"));
    SetPrintColumns(m_gridWork, {3, 6, 8, 10, 11, 13, 14, 15, 16});
    // Noted before printing, since a pending read may finish meanwhile; asked afterwards, it could
    // look as if the printed rows belonged to the new query.
    const bool earlier = IsWorkPending();
    const int rows = m_gridWork.GetRows() - 1; // at the press: the grid may be filled anew meanwhile
    if (PrintGrid(m_gridWork, QString(), QString(), QString()) && earlier)
        TellEarlierQuery(T("打印"), rows);
}

void CEmployeeInfoDlg::OnExcel()
{
    const QString path = s_pfnChooseExport ? s_pfnChooseExport()
                                           : QFileDialog::getSaveFileName(this, T("EXCEL"),
                                                                          theApp.m_strDataDir + T("员工信息.xlsx"),
                                                                          T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // the rows shown at the press (the work records of another period may be coming in
    // meanwhile), every column, written beside the window
    const bool earlier = IsWorkPending();
    // Both grids are captured before the writing starts, together with their text sources, so a
    // list arriving during the export does not mix into the workbook.
    auto work = std::make_shared<CGridRowsTaken>(m_gridWork, m_workSource);
    auto main = std::make_shared<CGridRowsTaken>(m_gridMain, m_mainSource);
    // The job holds its own shares of the captured rows, as it runs beside the window. The work
    // records become the first sheet and the upper list the second; if the export does not
    // succeed, nothing is opened.
    if (!ExportWorkbookBesideWindow(this, path, [work, main] {
            return std::vector<GridSheetRows>{work->Sheet(work->ColumnsOf(0)), main->Sheet(main->ColumnsOf(0))};
        }))
        return;
    if (earlier)
        TellEarlierQuery(T("导出"), work->GetRows() - 1);
    ShowSavedWorkbook(path);
}
