/*
 * Runs one dialog for several monthly tables: m_strTable gives the mode, and the mode decides
 * which controls show and what the shared buttons do. Outside the sales table, rows go from
 * m_table to m_rows to the grid, where they are edited, and TakeGrid brings the texts back before
 * m_rows is used. Sales rows live in a CSalesSheet that the grid reads while drawing: the first
 * rows show at once, and a timer swaps in the full list and adds rows in slices. Saving, deleting,
 * importing, recounting and the percent view call FinishReadingList first.
 */
#include "staff/MonthTableDlg.h"

#include "common/CommandGuard.h"
#include "common/DlgItem.h"
#include "common/GridWorkbook.h"
#include "common/JobWindow.h"
#include "common/Spreadsheet.h"
#include "common/TreeWidgetFile.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "staff/MonthTableExcel.h"
#include "staff/PlanRules.h"
#include "staff/SalesStatRules.h"

#include <QCheckBox>
#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

namespace {

const QColor kCell(255, 255, 224);
const QColor kShaded(204, 232, 207);
const QColor kPlanMark(70, 160, 80);

// The index is the HrRules::Box value, so the order must follow that enum and not the control
// numbers: Housing is 1200 and Seniority 1098. Control 1075 is Pension in the payroll and the
// percent box in the sales table.
const int kBoxIds[HrRules::BoxCount] = {1075, 1095, 1096, 1097, 1200, 1098};

} // namespace

// When set, these replace the file dialogs: they get the proposed path and return the chosen one,
// and an empty text ends the command as a cancelled dialog does.
QString (*CMonthTableDlg::s_pfnChooseExport)(const QString&) = nullptr;
QString (*CMonthTableDlg::s_pfnChooseImport)(const QString&) = nullptr;

// Creates the controls of every mode and hides those that depend on it, since the mode is worked
// out only in OnInitDialog, which then shows and renames the ones it needs.
CMonthTableDlg::CMonthTableDlg(QWidget* parent) : CResizableDlg(IDD, parent), m_grid(this)
{
    setWindowTitle(T("月销售查询"));
    m_grid.SetDlgCtrlID(1001);
    m_treeCategory = new QTreeWidget(this);
    m_treeCategory->setHeaderHidden(true);
    SetDlgCtrlID(m_treeCategory, 1000);
    m_treeCategory->setMaximumWidth(200);

    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    body->addWidget(m_treeCategory);
    body->addWidget(&m_grid, 1);
    top->addLayout(body, 1);

    auto* entry = new QHBoxLayout;
    m_pName = new QLabel(T("所有人"), this);
    m_pName->setTextFormat(Qt::PlainText); // an employee's name
    SetDlgCtrlID(m_pName, 1281);
    entry->addWidget(m_pName);
    const std::pair<int, const char*> radios[] = {{1077, "缺勤"}, {1078, "半天"}, {1079, "全天"}};
    for (int i = 0; i < 3; ++i) {
        m_pRadio[i] = new QRadioButton(T(radios[i].second), this);
        SetDlgCtrlID(m_pRadio[i], radios[i].first);
        entry->addWidget(m_pRadio[i]);
        // The button's index is the code written into the day cell: 0, 1 or 2 from left to right.
        ConnectCommand(m_pRadio[i], this, [this, i] { OnEntryRadio(i); });
    }
    m_pDay = new QLineEdit(this);
    SetDlgCtrlID(m_pDay, 1090);
    m_pDay->setFixedWidth(40);
    entry->addWidget(m_pDay);
    auto* dayLabel = new QLabel(T("号"), this);
    SetDlgCtrlID(dayLabel, 1091);
    entry->addWidget(dayLabel);
    const char* boxes[HrRules::BoxCount] = {"养老", "医疗", "失业", "工伤", "住房", "工龄"};
    for (int i = 0; i < HrRules::BoxCount; ++i) {
        auto* b = new QCheckBox(T(boxes[i]), this);
        SetDlgCtrlID(b, kBoxIds[i]);
        entry->addWidget(b);
    }
    // This is the only box that acts when pressed, and in the payroll its handler returns at once.
    // The payroll reads all six boxes when the pay is calculated or the dialog is left.
    ConnectCommand(Box(1075), this, [this] { OnPercentBox(); });
    entry->addStretch(1);
    top->addLayout(entry);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<int, const char*> list[] = {{1147, "自动分配"}, {1003, "生成采购计划"}, {1036, "EXCEL导出"},
                                                {1037, "EXCEL导入"}, {1013, "删除"},         {1002, "保存"},
                                                {1, "清零"},         {2, "返回"}};
    for (const auto& [id, caption] : list) {
        auto* b = new QPushButton(T(caption), this);
        SetDlgCtrlID(b, id);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    for (int id : {1281, 1077, 1078, 1079, 1090, 1091, 1075, 1095, 1096, 1097, 1200, 1098, 1147, 1003})
        FindDlgItem(this, id)->hide();
    resize(1000, 620);

    ConnectCommand(Button(1), this, [this] { OnOK(); });
    ConnectCommand(Button(2), this, [this] { OnCancel(); });
    ConnectCommand(Button(1002), this, [this] { OnSave(); });
    ConnectCommand(Button(1013), this, [this] { OnDelete(); });
    ConnectCommand(Button(1036), this, [this] { OnExcelExport(); });
    ConnectCommand(Button(1037), this, [this] { OnExcelImport(); });
    ConnectCommand(Button(1003), this, [this] { OnCalcOrPlan(); });
    ConnectCommand(Button(1147), this, [this] { OnRefreshButton(); });
    // Typed sales cells go into the sheet at once, since the grid draws that table from the sheet;
    // grid row 1 is sheet row 0. In the other modes typed texts stay in the grid until TakeGrid.
    connect(&m_grid, &CGridCtrl::GridNotify, this, [this](const GRID_NOTIFY& n) {
        if (n.hdr.code == GRIDN_ENTERCELL)
            OnGridEnterCell(n.nRow);
        else if (n.hdr.code == GRIDN_ENDEDIT && IsSales() && n.nRow >= 1)
            m_sheet.Type(n.nRow - 1, n.nCol, m_grid.GetCellText(n.nRow, n.nCol));
    });
    // a refill chooses no row: the label names nobody then (entries by employee refuse until
    // one is chosen), while before the first choice it keeps "所有人"
    connect(&m_grid, &CGridCtrl::ChoiceChanged, this, [this](int row) {
        if (row < 1 && m_pName->text() != T("所有人"))
            m_pName->clear();
    });
    m_pListTimer = new QTimer(this);
    m_pListTimer->setInterval(20);
    connect(m_pListTimer, &QTimer::timeout, this, [this] { OnListTimer(); });
    connect(m_treeCategory, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { OnSelchangingCategory(item); });
}

CMonthTableDlg::~CMonthTableDlg() = default;

QPushButton* CMonthTableDlg::Button(int id) const
{
    return qobject_cast<QPushButton*>(FindDlgItem(this, id));
}

QCheckBox* CMonthTableDlg::Box(int id) const
{
    return qobject_cast<QCheckBox*>(FindDlgItem(this, id));
}

int CMonthTableDlg::exec()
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

// Shows the refusal itself, so callers only return on false. It is asked on opening and again
// before the commands that write to the database.
bool CMonthTableDlg::MayWrite()
{
    const QString refusal = MonthTable::RightsRefusal(m_mode, g_nRights, theApp.m_bTradingEdition != 0);
    if (refusal.isEmpty())
        return true;
    AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
    return false;
}

QString CMonthTableDlg::BoxesPath() const
{
    return theApp.m_strDataDir + T("保险.txt");
}

// m_strTable has to be set before the dialog opens, since the mode, the title and the category
// field come from it. The order matters: LoadCategoryTree needs the mode and the category field,
// and FillGrid needs the mode.
bool CMonthTableDlg::OnInitDialog()
{
    CResizableDlg::OnInitDialog();
    m_mode = MonthTable::ModeOf(m_strTable);
    setWindowTitle(m_strTable);
    if (!MayWrite()) {
        EndDialog(IDCANCEL);
        return false;
    }
    m_strCategoryField = MonthTable::CategoryField(m_mode);
    LoadCategoryTree();

    auto show = [this](std::initializer_list<int> ids) {
        for (int id : ids)
            FindDlgItem(this, id)->show();
    };
    auto caption = [this](int id, const char* text) {
        QWidget* w = FindDlgItem(this, id);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(T(text));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(T(text));
    };
    const QDate today = QDate::currentDate();
    switch (m_mode) {
    case MonthTable::Mode::Attendance:
    case MonthTable::Mode::Overtime:
        // Overtime leaves the third button hidden, so its buttons enter the codes 0 and 1, against
        // 0 to 2 in attendance.
        show({1281, 1077, 1078, 1090, 1091, 1147});
        caption(1147, "更新员工");
        if (m_mode == MonthTable::Mode::Attendance) {
            show({1079});
        } else {
            caption(1077, "未加班");
            caption(1078, "加班");
        }
        m_nDayOrMonth = today.day();
        break;
    case MonthTable::Mode::Payroll:
        show({1075, 1095, 1096, 1097, 1200, 1098, 1147, 1003});
        caption(1147, "更新员工");
        caption(1003, "计算工资");
        m_boxes = HrRules::ReadBoxes(BoxesPath());
        for (int i = 0; i < HrRules::BoxCount; ++i)
            Box(kBoxIds[i])->setChecked(m_boxes[size_t(i)]);
        break;
    case MonthTable::Mode::DayPlan:
        show({1147, 1003});
        break;
    case MonthTable::Mode::MonthPlan:
        break;
    case MonthTable::Mode::Sales:
        show({1075, 1090, 1091, 1147});
        caption(1075, "百分比");
        caption(1091, "月");
        caption(1147, "重新计算");
        m_treeCategory->setEnabled(false);
        m_nDayOrMonth = today.month();
        break;
    default:
        break;
    }
    m_pDay->setText(QString::number(m_nDayOrMonth));
    FillGrid();
    PlaceOverMainPane();
    return true;
}

void CMonthTableDlg::LoadCategoryTree()
{
    const QString file = m_strCategoryField + T(".txt");
    if (!theApp.FileExists(theApp.m_strDataDir + file))
        return;
    theApp.WriteOperatorTreeCopy(file, MonthTable::CategoryWarehouses(g_nRights));
    // The HR tables load the common tree file, the other modes the operator's copy, which
    // therefore has to be written before it is loaded.
    const QString path = MonthTable::IsHr(m_mode) ? theApp.m_strDataDir + file
                                                  : theApp.OperatorCopyPath(theApp.m_strDataDir, file);
    // Loading can change the current item, and OnSelchangingCategory would then fill the grid
    // before OnInitDialog has set up the rest. The blocker holds back the tree's signals until
    // this function returns.
    const QSignalBlocker block(m_treeCategory);
    LoadTreeFile(m_treeCategory, m_hCategoryRoot, path);
    m_treeCategory->expandAll();
}

void CMonthTableDlg::OnSelchangingCategory(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The root item gives an empty path, any other item its path below the root.
    m_strCategoryPath = item == m_hCategoryRoot ? QString() : GetTreeItemPath(item, m_hCategoryRoot);
    FillGrid();
}

void CMonthTableDlg::FillGrid()
{
    // A refill can come while an earlier list is still being read, for instance after an early 清零.
    // The old read is dropped, and the flags, the timer and the row count are reset first, so that
    // none of its rows join the new list.
    m_reader.Abandon();
    m_pReadSheet.reset();
    m_pListTimer->stop();
    m_bReadingList = false;
    m_bJoiningRows = false;
    m_nGridRows = 0;
    try {
        m_table = IsSales() ? MonthTable::Layout(*theApp.m_pConnection, m_strTable, m_strCategoryPath)
                            : MonthTable::Load(*theApp.m_pConnection, m_strTable, m_strCategoryPath);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
        return;
    }
    // m_table.rows keeps the rows as loaded, while m_rows takes what is typed or computed; Save is
    // given both.
    m_rows = m_table.rows;
    m_nFieldCount = m_table.Fields();
    m_grid.SetBodyBkColor(kCell);
    m_grid.ResizeRows(1);
    m_grid.ResizeCols(m_table.Columns());
    m_grid.SetHeaderRows(1);
    m_grid.SetHeaderCols(std::min(MonthTable::FixedColumns(m_mode), m_table.Columns()));
    for (int c = 0; c < m_table.Columns(); ++c) {
        m_grid.SetCellText(0, c, m_table.titles[c]);
        m_grid.SetColPixels(c, m_table.widths[c]);
    }
    if (IsSales())
        FillSales();
    else
        ShowRows();
}

void CMonthTableDlg::FillSales()
{
    // the first screen at once; the whole list read beside the window and shown in its place
    CDbConnection& conn = *theApp.m_pConnection;
    const MonthTable::Query q = MonthTable::RowsQuery(m_strTable, m_strCategoryPath);
    try {
        CRecordset first;
        // mid(7) cuts off the leading "SELECT ", so the query from RowsQuery must begin with
        // exactly these seven characters: "SELECT a FROM t" becomes "SELECT TOP n a FROM t".
        first.Open(conn, T("SELECT TOP %1 ").arg(kFirstRows) + q.sql.mid(7), q.params);
        m_sheet.Take(first);
        // Fewer rows than asked for means that the list is complete and no second read is needed.
        // Exactly kFirstRows may be complete too, but only the second read can tell.
        const bool more = first.GetRecordCount() >= kFirstRows;
        if (more && CRecordsetReader::CanReadBeside(conn)) {
            // the sheet is taken from the rows in the reading thread: the window only swaps it in
            auto sheet = std::make_shared<SalesStat::CSalesSheet>();
            CReadBesideOptions options;
            // The callback holds its own reference to the sheet, so a read that FillGrid abandons
            // still has a live object to write into after m_pReadSheet is reset.
            options.then = [sheet](CRecordset& rs) { sheet->Take(rs); };
            m_reader.Start(conn, q.sql, q.params, std::move(options));
            m_pReadSheet = std::move(sheet);
            m_bReadingList = true;
            m_pListTimer->start();
        } else if (more) {
            m_sheet.Load(conn);
        }
    } catch (const CDbException& e) {
        m_sheet.Clear();
        AfxMessageBox(e.Description());
    }
    ShowRows(std::max(int(kFirstRows), s_nListSlice)); // the first screen whole
}

// Each tick does one step: it returns until the reader is ready, takes the finished sheet once,
// and from then on lets ShowRows add rows. ShowRows stops the timer when none are missing.
void CMonthTableDlg::OnListTimer()
{
    if (m_bReadingList) {
        if (!m_reader.IsReady())
            return;
        TakeList();
    }
    ShowRows();
}

void CMonthTableDlg::TakeList()
{
    // Cleared before Take, which may throw, so that the timer does not try a failed read again.
    // After a failure the swap is skipped and the rows of the first query stay on the screen.
    m_bReadingList = false;
    const std::shared_ptr<SalesStat::CSalesSheet> sheet = std::move(m_pReadSheet);
    try {
        m_reader.Take(*theApp.m_pConnection); // the rows went into the sheet where they were read
        std::swap(m_sheet, *sheet);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
    }
}

// For commands that need all the rows now: TakeList is called without the IsReady test the timer
// makes, and INT_MAX then joins every missing row in one step.
void CMonthTableDlg::FinishReadingList()
{
    if (!IsReadingList())
        return;
    if (m_bReadingList)
        TakeList();
    ShowRows(INT_MAX);
}

void CMonthTableDlg::ShowRows(int join)
{
    if (IsSales()) {
        // the grid reads the rows' texts from the numbers when it draws them; the rows it
        // shows already stay, and only those it lacks join it (a slice at a step)
        const int rows = m_sheet.Rows();
        // Brings m_nGridRows back in line when the grid was resized elsewhere or the sheet became
        // shorter. With 100 rows shown and a new sheet of 40, the grid is cut to 41 rows, the
        // title row included.
        if (m_nGridRows > rows || m_grid.GetRows() != m_nGridRows + 1) {
            m_nGridRows = std::min(m_nGridRows, std::max(0, m_grid.GetRows() - 1));
            m_nGridRows = std::min(m_nGridRows, rows);
            m_grid.ResizeRows(m_nGridRows + 1);
        }
        // With 250 rows in the sheet, 200 shown and a join of 100, only the missing 50 are added;
        // the timer then stops unless the list is still being read.
        m_nGridRows += std::min(join, rows - m_nGridRows);
        m_bJoiningRows = m_nGridRows < rows;
        if (m_bJoiningRows)
            m_pListTimer->start();
        else if (!m_bReadingList)
            m_pListTimer->stop();
        // The row source keeps its own copy, so a change of m_bPercent shows only after ShowRows
        // has set a new source.
        const bool percent = m_bPercent;
        // Percentages are for viewing only, and cells typed while the list is still coming would
        // be lost when TakeList swaps the sheets.
        m_grid.SetCellsEditable(!percent && !IsReadingList());
        m_grid.SetRowSource(
            1, m_nGridRows, [this, percent](int row, int col) { return m_sheet.Text(row, col, percent); }, 18);
        m_nRowCount = m_nGridRows + 1;
        m_grid.Invalidate();
        return;
    }
    const QVector<QStringList>& shown = m_rows;
    m_grid.SetCellsEditable(true);
    m_grid.ResizeRows(int(shown.size()) + 1);
    const QDate today = QDate::currentDate();
    for (int r = 0; r < shown.size(); ++r) {
        m_grid.SetRowPixels(r + 1, 18);
        for (int c = 0; c < m_table.Columns(); ++c) {
            m_grid.SetCellText(r + 1, c, shown[r].value(c));
            // A cell without a mark is given this invalid default colour, so that the mark of an
            // earlier filling does not stay when the row's texts have changed.
            QColor back;
            if (m_mode == MonthTable::Mode::DayPlan && c >= 6 && c <= 36 &&
                PlanRules::DayShaded(today.year(), today.month(), c))
                back = kShaded;
            // The comparison uses the texts in m_rows, so a typed change is reflected in the mark
            // only at the next ShowRows.
            if (c == 5 && MonthTable::IsPlan(m_mode) &&
                PlanRules::PlanDiffers(shown[r], m_mode == MonthTable::Mode::DayPlan))
                back = kPlanMark;
            m_grid.SetCellBkColor(r + 1, c, back);
        }
    }
    m_nRowCount = int(shown.size()) + 1;
    m_grid.Invalidate();
}

// Needed before m_rows is worked on, because outside the sales table typed cells are kept in the
// grid alone. Without it a command would use the old texts, and ShowRows would draw them over the
// typed ones.
void CMonthTableDlg::TakeGrid()
{
    if (IsSales())
        return; // the sheet keeps its numbers and the typed cells
    m_rows = GridRows();
}

QVector<QStringList> CMonthTableDlg::GridRows() const
{
    if (IsSales())
        return m_sheet.RowTexts();
    QVector<QStringList> rows;
    for (int r = 1; r < m_grid.GetRows(); ++r) {
        QStringList row;
        for (int c = 0; c < m_table.Columns(); ++c)
            row << m_grid.GetCellText(r, c);
        rows << row;
    }
    return rows;
}

bool CMonthTableDlg::ReadDayOrMonth(int low, int high)
{
    const std::optional<qlonglong> v = ValueText::ReadStoredInteger(m_pDay->text());
    if (!v) {
        AfxMessageBox(T("请键入一个整数。"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (*v < low || *v > high) {
        AfxMessageBox(T("请填入一个在%1和%2之间的整数。").arg(low).arg(high), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    m_nDayOrMonth = int(*v);
    return true;
}

// The button 清零 carries the dialog's OK number, but this handler clears the table and leaves the
// dialog open, as the base OnOK is not called. Clear gets the dialog itself for its questions.
void CMonthTableDlg::OnOK()
{
    if (!MayWrite())
        return;
    const CSaveOutcome o = MonthTable::Clear(*theApp.m_pConnection, m_table, *this);
    Show(o);
    if (o.Saved())
        FillGrid();
}

void CMonthTableDlg::OnCancel()
{
    if (m_mode == MonthTable::Mode::Payroll) {
        for (int i = 0; i < HrRules::BoxCount; ++i)
            m_boxes[size_t(i)] = Box(kBoxIds[i])->isChecked();
        HrRules::WriteBoxes(BoxesPath(), m_boxes);
    }
    CResizableDlg::OnCancel();
}

void CMonthTableDlg::OnSave()
{
    if (!MayWrite())
        return;
    if (IsSales()) {
        // Without this Write could get a sheet holding only the rows of the first query.
        FinishReadingList();
        // checked and written beside the window, the grid drawing the rows shown meanwhile;
        // what was written then becomes the rows' stored state without copying them
        SalesStat::CSalesSheet::Written written;
        CSaveOutcome o = CSaveOutcome::Done();
        const JobOutcome run = RunBesideWindow(this, T("保存"), [&](CJobProgress& job) {
            // one unit of work: stopped before its commit, nothing is written
            job.SetStage(T("正在保存销售统计"));
            o = m_sheet.Write(*theApp.m_pConnection, m_table.fields, written, [&job](qint64 done, qint64 total) {
                job.SetProgress(done, total);
                job.ThrowIfStopAsked();
            });
        });
        if (run.Stopped())
            return; // nothing written, the rows shown as they were
        // A job that ended by an exception may have left o at Done, so the failure text has to
        // replace it before Show and the Saved test.
        if (run.Failed())
            o = CSaveOutcome::Failure(run.failure);
        Show(o);
        if (o.Saved()) {
            m_sheet.Apply(std::move(written));
            ShowRows(); // the saved numbers and the new keys; nothing read again
        }
        return;
    }
    TakeGrid();
    // Save works on a copy, so m_rows keeps the typed texts when saving fails.
    QVector<QStringList> rows = m_rows;
    const CSaveOutcome o =
        MonthTable::Save(*theApp.m_pConnection, m_table, rows, QDate::currentDate().month());
    Show(o);
    if (o.Saved())
        FillGrid(); // the saved state, new keys included
}

void CMonthTableDlg::OnDelete()
{
    if (!MayWrite())
        return;
    TakeGrid();
    FinishReadingList();
    CSaveOutcome o;
    if (IsSales()) {
        const int chosen = m_grid.GetChosenRow();
        // A choice outside the sheet becomes row 0 with an empty key, so KeyText is not asked for
        // a row that does not exist.
        const int row = chosen >= 1 && chosen <= m_sheet.Rows() ? chosen : 0;
        o = MonthTable::DeleteRecord(*theApp.m_pConnection, m_table, row, row ? m_sheet.KeyText(row - 1) : QString(),
                                     *this);
    } else {
        o = MonthTable::DeleteRow(*theApp.m_pConnection, m_table, m_rows, m_grid.GetChosenRow(), *this);
    }
    Show(o);
    if (o.Saved())
        FillGrid();
}

void CMonthTableDlg::OnExcelExport()
{
    TakeGrid();
    const QString proposed = theApp.m_strDataDir + MonthTableExcel::FileName(m_strTable);
    const QString path = s_pfnChooseExport ? s_pfnChooseExport(proposed)
                                           : QFileDialog::getSaveFileName(this, T("EXCEL导出"), proposed,
                                                                          T("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // nothing gathered at the press: the job reads the rows one by one as it writes them, from
    // the sheet the screen shows (its list steps wait meanwhile, the window being held), or,
    // while the whole list is still read beside the window, from the sheet being read once it
    // is there
    const bool sales = IsSales();
    // This reference keeps the sheet being read alive for the whole export; the alias below points
    // to it or to m_sheet.
    const std::shared_ptr<const SalesStat::CSalesSheet> reading = sales && m_bReadingList ? m_pReadSheet : nullptr;
    const SalesStat::CSalesSheet& sheet = reading ? *reading : m_sheet;
    const QVector<QStringList> rows = sales ? QVector<QStringList>() : m_rows; // shared, not copied
    const MonthTable::Table& table = m_table;
    const CRecordsetReader& reader = m_reader;
    const bool listSteps = m_pListTimer->isActive();
    // A tick during the job could swap m_sheet while the job reads its rows. The timer is started
    // again afterwards only if it was running.
    m_pListTimer->stop();
    QString error;
    bool written = false, readFailed = false;
    const JobOutcome out = RunBesideWindow(this, T("EXCEL导出"), [&](CJobProgress& job) {
        if (reading) {
            job.SetStage(T("正在读取列表"));
            while (!reader.IsReady()) {
                job.ThrowIfStopAsked();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // The list is read beside the window only when the first query returned its full
            // number of rows, so an empty sheet here cannot be a complete list.
            if (reading->Rows() == 0) { // the read failed: the screen tells it as it takes the list
                readFailed = true;
                return;
            }
        }
        const GridSheetRows lines =
            sales ? MonthTableExcel::ExportRows(table, sheet.Rows(), [&sheet](int r) { return sheet.RowTexts(r); })
                  : MonthTableExcel::ExportRows(table, int(rows.size()), [&rows](int r) { return rows[r]; });
        written = WriteGridWorkbook(path, std::vector<GridSheetRows>{lines}, &error, &job);
    });
    if (listSteps)
        m_pListTimer->start();
    if (readFailed) {
        OnListTimer();
        return;
    }
    if (out.Stopped())
        return;
    if (out.Failed() || !written) {
        AfxMessageBox(out.Failed() ? out.failure : error);
        return;
    }
    ShowSavedWorkbook(path);
}

void CMonthTableDlg::OnExcelImport()
{
    if (!MayWrite())
        return;
    // the file the export writes is the one proposed
    const QString proposed = theApp.m_strDataDir + MonthTableExcel::FileName(m_strTable);
    const QString path = s_pfnChooseImport ? s_pfnChooseImport(proposed)
                                           : QFileDialog::getOpenFileName(this, T("EXCEL导入"), proposed,
                                                                          T("Excel 工作簿 (*.xlsx *.xls *.XLSX *.XLS)"));
    if (path.isEmpty())
        return;
    FinishReadingList();
    MonthTable::Table shown = m_table;
    if (IsSales())
        shown.rows = m_sheet.RowTexts(); // the import finds the rows shown by their 产品类别
    // the workbook read and checked beside the window, asked here, then written beside it
    bool read = false;
    MonthTableExcel::ImportRows rows;
    CSaveOutcome o = CSaveOutcome::Done();
    JobOutcome run = RunBesideWindow(this, T("EXCEL导入"), [&](CJobProgress& job) {
        job.SetStage(T("正在读取Excel文件"));
        CWorkbook book;
        QString error;
        read = ReadWorkbook(path, book, &error);
        job.ThrowIfStopAsked();
        if (read)
            o = MonthTableExcel::CheckImport(shown, book, &rows);
    });
    if (run.Stopped())
        return;
    if (run.Failed() || !read) {
        AfxMessageBox(run.Failed() ? run.failure : T("打开Excel文件失败!"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The question stands between the two jobs: a workbook that CheckImport refuses is reported
    // without asking, and nothing is written before the answer.
    if (o.Saved() && !Confirm(T("确实要导入吗？")))
        o = CSaveOutcome::Stop();
    if (o.Saved()) {
        run = RunBesideWindow(this, T("EXCEL导入"), [&](CJobProgress& job) {
            o = MonthTableExcel::WriteImport(*theApp.m_pConnection, shown, rows, nullptr, &job);
        });
        if (run.Stopped())
            return;
        if (run.Failed())
            o = CSaveOutcome::Failure(run.failure);
    }
    Show(o);
    if (o.Saved())
        FillGrid();
}

// One button with two tasks: in the payroll it calculates the pay, in the day plan it generates
// the purchase plan from the rows on the screen, typed cells included.
void CMonthTableDlg::OnCalcOrPlan()
{
    if (!MayWrite())
        return;
    TakeGrid();
    if (m_mode == MonthTable::Mode::Payroll) {
        for (int i = 0; i < HrRules::BoxCount; ++i)
            m_boxes[size_t(i)] = Box(kBoxIds[i])->isChecked();
        // CalculatePay fills this copy; after success the grid is loaded from the stored table, so
        // the screen shows what was saved.
        QVector<QStringList> rows = m_rows;
        const CSaveOutcome o = HrRules::CalculatePay(*theApp.m_pConnection, m_table, rows, m_boxes, *this);
        Show(o);
        if (o.Saved())
            FillGrid();
    } else if (m_mode == MonthTable::Mode::DayPlan) {
        Show(PlanRules::GeneratePurchasePlan(*theApp.m_pConnection, m_rows, *this, theApp.m_strUser,
                                          theApp.SaveContext().warehouseName));
    }
}

// One button with a task for each kind of table. For the HR tables the stored rows are updated and
// the grid is loaded again from them. In the day plan AutoSpread changes only m_rows and the grid,
// so its result lasts only if 保存 follows. In the sales table the recount replaces the sheet.
void CMonthTableDlg::OnRefreshButton()
{
    if (!MayWrite())
        return;
    if (MonthTable::IsHr(m_mode)) {
        const CSaveOutcome o = HrRules::UpdateEmployees(*theApp.m_pConnection, m_strTable, *this);
        Show(o);
        if (o.Saved())
            FillGrid();
    } else if (m_mode == MonthTable::Mode::DayPlan) {
        TakeGrid();
        PlanRules::AutoSpread(m_rows);
        ShowRows();
    } else if (IsSales()) {
        FinishReadingList();
        const std::optional<qlonglong> v = ValueText::ReadStoredInteger(m_pDay->text());
        const QString refusal = v ? SalesStat::MonthRefusal(int(*v)) : T("请键入一个整数。");
        if (!refusal.isEmpty()) {
            AfxMessageBox(refusal, MB_OK);
            return;
        }
        m_nDayOrMonth = int(*v);
        // the rows as stored, recounted by the engine into a new sheet beside the window: the
        // grid keeps drawing the rows shown until the recount is done, then takes the new one
        SalesStat::CSalesSheet recounted;
        const int year = QDate::currentDate().year(), month = m_nDayOrMonth;
        const JobOutcome run = RunBesideWindow(this, T("重新计算"), [&](CJobProgress& job) {
            job.SetStage(T("正在统计销售数量"));
            recounted = m_sheet.Recounted(*theApp.m_pConnection, year, month);
            // A stop asked for during the recount takes effect here: the job does not end as Done,
            // the new sheet is dropped and the old one stays.
            job.ThrowIfStopAsked();
        });
        if (run.Failed())
            AfxMessageBox(run.failure);
        if (run.Done())
            std::swap(m_sheet, recounted);
        ShowRows();
    }
}

void CMonthTableDlg::OnEntryRadio(int value)
{
    if (m_mode != MonthTable::Mode::Attendance && m_mode != MonthTable::Mode::Overtime)
        return;
    if (!ReadDayOrMonth(1, 31))
        return;
    TakeGrid();
    m_nEntryValue = value;
    // The label's text is the switch: "所有人" stands there until a row is first chosen, and after
    // that entries go to one employee.
    const bool everybody = m_pName->text() == T("所有人");
    const int row = m_grid.GetChosenRow();
    if (!everybody && (row < 1 || row > m_rows.size())) {
        AfxMessageBox(T("请选择要操作的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // With row 2 of three chosen, next is 3 and the focus moves there. On the last row next equals
    // row, so OnGridEnterCell is called directly to set the buttons from the new code.
    const int next = HrRules::Enter(m_rows, everybody, row, m_nDayOrMonth, value);
    ShowRows();
    if (everybody)
        return;
    // the next employee becomes the chosen row: highlighted, named and his day's button set
    if (next != row)
        m_grid.SetFocusRow(next, m_grid.GetFocusedCell().col);
    else
        OnGridEnterCell(next);
}

void CMonthTableDlg::OnPercentBox()
{
    if (!IsSales())
        return;
    // The list is completed before the view changes; ShowRows then sets a row source for the new
    // view.
    FinishReadingList();
    m_bPercent = Box(1075)->isChecked();
    ShowRows();
}

void CMonthTableDlg::OnGridEnterCell(int row)
{
    if (row < 1)
        return;
    if (m_mode != MonthTable::Mode::Attendance && m_mode != MonthTable::Mode::Overtime)
        return;
    if (row > m_rows.size())
        return;
    TakeGrid();
    m_pName->setText(m_rows[row - 1].value(4));
    const std::optional<qlonglong> day = ValueText::ReadStoredInteger(m_pDay->text());
    // Without a valid day the name still changes but the buttons stay as they are; no message
    // appears, since the user has only moved to a row.
    if (!day || *day < 1 || *day > 31)
        return;
    m_nEntryValue = HrRules::DayCode(m_rows[row - 1], int(*day));
    for (int i = 0; i < 3; ++i) {
        // Qt does not let the checked button of an auto-exclusive group be unchecked, so
        // exclusivity is lifted while each one is set. A code above 2 then leaves all three
        // unchecked, and an empty cell, read as 0, checks the first.
        m_pRadio[i]->setAutoExclusive(false);
        m_pRadio[i]->setChecked(i == m_nEntryValue);
        m_pRadio[i]->setAutoExclusive(true);
    }
}
