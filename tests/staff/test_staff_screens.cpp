// The two staff screens as the operator meets them: who may open them, the day entry for
// everybody, 保存 in the percentage view, and the printed wage and work lists.
#include "StaffFixture.h"

#include "common/DlgItem.h"
#include "common/PrintGlobals.h"
#include "common/PrintParamDlg.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "staff/EmployeeInfoDlg.h"
#include "staff/MonthTableDlg.h"
#include "staff/SalesSheet.h"
#include "support/PrintIntoPdf.h"
#include "support/PdfText.h"
#include "support/OnScreen.h"

#include <QCheckBox>
#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QImage>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// Adds a screenshot helper and attendance rows to the staff fixture. The tests set g_nRights and
// the table name before OnInitDialog, then call the dialog's handlers directly and compare the
// grid, the database and the messages gathered in m_messages. Row 0 of a grid is its header, so
// data row r of a list stands in grid row r + 1.
class StaffScreenTest : public StaffFixture {
protected:
    // Shows the widget and saves what it draws to the file named by VENDARON_SCREENSHOT. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    void Picture(QWidget& w)
    {
        const QString path = QString::fromLocal8Bit(qgetenv("VENDARON_SCREENSHOT"));
        ASSERT_FALSE(path.isEmpty()) << "VENDARON_SCREENSHOT names the picture file";
        // A picture left by an earlier run would otherwise satisfy the size check at the end.
        QFile::remove(path);
        w.resize(1100, 640);
        w.show();
        // The loop runs for 800 ms so that painting and reads still under way can finish before
        // the grab; show() alone does not draw the lists.
        QEventLoop loop;
        QTimer::singleShot(800, &loop, &QEventLoop::quit);
        loop.exec();
        {
            const QImage shot = w.grab().toImage();
            EXPECT_TRUE(OnScreen::ShowsItsLists(shot, &w)) << "the screen's lists are drawn";
            EXPECT_TRUE(shot.save(path, "PNG"));
        }
        EXPECT_GT(QFileInfo(path).size(), 0);
    }
    // Five employees, 001 to 005, with 2 on day 1. Day 2 is 2 for 001, 003 and 005 and 1 for 002
    // and 004, so their totals differ once they are added up anew from the days.
    void Attendance()
    {
        const char* names[] = {"张三", "李四", "王五", "赵六", "钱七"};
        for (int i = 0; i < 5; ++i)
            Insert(U("员工考勤表"), {{"工号", QString::asprintf("%03d", i + 1)}, {"员工类别", U("木工")},
                                     {"姓名", U(names[i])}, {"1日", 2}, {"2日", i % 2 ? 1 : 2}, {"合计", 4}});
    }
};

TEST_F(StaffScreenTest, MonthTableOpensTheHrTablesForEveryone)
{
    g_nRights = 0;
    {
        // The block destroys the first dialog before the second one is made, and the message list
        // is checked while still empty, so the refusal below is the only message in it.
        CMonthTableDlg dlg;
        dlg.m_strTable = U("员工加班表");
        EXPECT_TRUE(dlg.OnInitDialog());
        EXPECT_TRUE(m_messages.isEmpty());
    }
    CMonthTableDlg plan;
    plan.m_strTable = U("生产计划表");
    // A refused screen shows its message and returns false from OnInitDialog; the same missing
    // rights let the overtime table open above.
    EXPECT_FALSE(plan.OnInitDialog());
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
}

TEST_F(StaffScreenTest, FullDayForEverybodyBeforeAnyRowIsFocused)
{
    Attendance();
    g_nRights = RIGHTS_ADMIN;
    CMonthTableDlg dlg;
    dlg.m_strTable = U("员工考勤表");
    ASSERT_TRUE(dlg.OnInitDialog());
    // The day is typed into the edit box and no grid cell is selected, so the entry has to take
    // its column from the box and its rows from the whole list.
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1090))->setText(U("5"));
    dlg.OnEntryRadio(2);
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(dlg.m_grid.GetCellText(r, 9), U("2")) << r;
        // The total is the sum of the days, not the stored 合计 of 4 plus the entry: odd rows give 2
        // + 2 + 2 = 6, even rows 2 + 1 + 2 = 5.
        EXPECT_EQ(dlg.m_grid.GetCellText(r, 36), r % 2 ? U("6") : U("5")) << r;
    }
    m_nAnswer = IDYES;
    dlg.OnSave();
    // Five employees with 2 each make 10, which shows that the save reached the rows of the whole
    // list and not just one.
    EXPECT_EQ(Num(U("SELECT SUM(\"5日\") FROM 员工考勤表")), 10);
}

// EXCEL导入 proposes the workbook EXCEL导出 wrote (not a name the export never writes), and
// that workbook brought back changes nothing.
TEST_F(StaffScreenTest, TheImportProposesTheWorkbookTheExportWrote)
{
    Attendance();
    g_nRights = RIGHTS_ADMIN;
    CMonthTableDlg dlg;
    dlg.m_strTable = U("员工考勤表");
    ASSERT_TRUE(dlg.OnInitDialog());
    // The choosers are plain function pointers, so the lambdas can capture nothing; static strings
    // are what they can still write to. Each one records the path the dialog proposes and accepts
    // it unchanged.
    static QString exported, proposed;
    CMonthTableDlg::s_pfnChooseExport = [](const QString& p) { return exported = p; };
    CMonthTableDlg::s_pfnChooseImport = [](const QString& p) { return proposed = p; };
    m_nAnswer = IDYES;
    dlg.OnExcelExport();
    dlg.OnExcelImport();
    // The hooks are static members and outlive this dialog; left in place they would answer the
    // file choice of later tests.
    CMonthTableDlg::s_pfnChooseExport = nullptr;
    CMonthTableDlg::s_pfnChooseImport = nullptr;
    EXPECT_EQ(proposed, exported);
    EXPECT_TRUE(QFileInfo::exists(proposed)) << proposed.toStdString();
    // Five rows and not ten: the import matches the employees already there instead of adding them
    // a second time.
    EXPECT_EQ(Count(U("员工考勤表")), 5);
    EXPECT_EQ(Count(U("员工考勤表"), U("工号='001' AND \"2日\"=2")), 1);
}

TEST_F(StaffScreenTest, SaveInThePercentageViewStoresNumbers)
{
    Insert(U("产品类别月销售统计"), {{"产品类别", U("桌")}, {"1日", 3}, {"小计", 3}});
    Insert(U("产品类别月销售统计"), {{"产品类别", U("椅")}, {"1日", 1}, {"小计", 1}});
    g_nRights = RIGHTS_ADMIN;
    CMonthTableDlg dlg;
    dlg.m_strTable = U("产品类别月销售统计");
    ASSERT_TRUE(dlg.OnInitDialog());
    // The box is set by code and its handler called by hand, in the order a click would bring
    // them: OnPercentBox runs with the box already checked.
    dlg.Box(1075)->setChecked(true);
    dlg.OnPercentBox();
    // 桌 has 3 of the 4 sold on day 1, 3 / (3 + 1) = 75.0%.
    EXPECT_EQ(dlg.m_grid.GetCellText(1, 3), U("75.0%"));
    dlg.OnSave();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    // The grid showed 75.0% at the moment of saving, yet the count 3 must be stored, neither the
    // percentage nor its text.
    EXPECT_EQ(Num(U("SELECT \"1日\" FROM 产品类别月销售统计 WHERE 产品类别='桌'")), 3);
    // 13 is the highest value taken and stands for the whole year, so 14 is the first one refused.
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1090))->setText(U("14"));
    dlg.OnRefreshButton();
    EXPECT_EQ(m_messages.last(), U("月份不能大于13,13表示全年"));
}

TEST_F(StaffScreenTest, TheMonthlySalesListJoinsTheGridASliceAtATimeAndKeepsItsRowsThroughRecountAndSave)
{
    const int rows = 450; // more than the first screen
    // One unit of work around the 450 inserts spares a commit for each row.
    Db().BeginWork();
    // The day value is n + 1, different in each row, so a row that is lost, doubled or out of
    // place shows up in the comparison with the stored sheet.
    for (int n = 0; n < rows; ++n)
        Insert(U("产品类别月销售统计"), {{"产品类别", U("品%1").arg(n, 3, 10, QLatin1Char('0'))},
                                         {"1日", n + 1}, {"小计", n + 1}, {"合计", n}});
    Db().CommitWork();
    // 2 January of the current year lies in the year that the recount covers, whatever day the
    // test runs on.
    const QString day = QString::number(QDate::currentDate().year()) + U("-01-02 09:00:00");
    Insert(U("销货明细"), {{"日期", day}, {"产品", U("品007")}, {"规格", U("")}, {"数量", 3}});
    Insert(U("销货明细"), {{"日期", day}, {"产品", U("新品")}, {"规格", U("")}, {"数量", 2}});
    g_nRights = RIGHTS_ADMIN;
    // The slice size is static, shared by all dialogs of this class, so the old value is kept and
    // put back after the list has been read.
    const int slice = CMonthTableDlg::s_nListSlice;
    CMonthTableDlg::s_nListSlice = 100;
    CMonthTableDlg dlg;
    dlg.m_strTable = U("产品类别月销售统计");
    ASSERT_TRUE(dlg.OnInitDialog());
    // No event has been handled since the dialog opened, so the grid holds the first rows and its
    // header and nothing from the later slices.
    EXPECT_EQ(dlg.m_grid.GetRows(), CMonthTableDlg::kFirstRows + 1);
    // the rest joins the grid at most a slice at each step of the window
    QVector<int> shown{dlg.m_grid.GetRows()};
    QEventLoop loop;
    QTimer watch;
    // A timer of 0 ms fires on each turn of the event loop and so sees the grid between slices.
    // The row count is noted before the end of reading is tested; the other way round the last
    // slice could be missed.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (dlg.m_grid.GetRows() != shown.last())
            shown << dlg.m_grid.GetRows();
        if (!dlg.IsReadingList())
            loop.quit();
    });
    watch.start(0);
    // A limit of one minute: if reading never ends, the loop still returns and the assertion on
    // IsReadingList fails instead of the test hanging.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    CMonthTableDlg::s_nListSlice = slice;
    ASSERT_FALSE(dlg.IsReadingList());
    ASSERT_EQ(shown.last(), rows + 1);
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i] - shown[i - 1], 100) << "from " << shown[i - 1] << " to " << shown[i];
    // Loaded straight from the database as the reference: the grid filled in slices must equal a
    // sheet read in one go.
    SalesStat::CSalesSheet stored;
    stored.Load(Db());
    // Returns an empty string when the 36 columns of every sheet row match, otherwise the place
    // and both texts of the first difference, so that a failure names the cell.
    auto sameAsGrid = [&dlg](const SalesStat::CSalesSheet& sheet) {
        for (int r = 0; r < sheet.Rows(); ++r)
            for (int c = 0; c < 36; ++c)
                if (dlg.m_grid.GetCellText(r + 1, c) != sheet.Text(r, c))
                    return QStringLiteral("row %1 column %2: %3 against %4")
                        .arg(r + 1)
                        .arg(c)
                        .arg(dlg.m_grid.GetCellText(r + 1, c), sheet.Text(r, c));
        return QString();
    };
    EXPECT_EQ(sameAsGrid(stored), QString());

    // 重新计算 of the year: the stored rows emptied but for 品007, the new product at the end
    qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1090))->setText(U("13"));
    dlg.OnRefreshButton();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    // 450 stored products, the new one and the header make 452: products without sales in the year
    // keep their rows.
    ASSERT_EQ(dlg.m_grid.GetRows(), rows + 2);
    EXPECT_EQ(dlg.m_grid.GetCellText(rows + 1, 2), U("新品"));
    EXPECT_EQ(dlg.m_grid.GetCellText(rows + 1, 4), U("2"));
    EXPECT_EQ(dlg.m_grid.GetCellText(rows + 1, 1), QString()) << "not stored yet";

    dlg.OnSave();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(Count(U("产品类别月销售统计")), rows + 1);
    // The row held 8 before (n = 7, stored as n + 1); the recount replaces that with the 3 sold
    // rather than adding to it.
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计 WHERE 产品类别='品007'")), 3);
    // 3 of 品007 and 2 of 新品 make 5, so the other 449 rows were saved with nothing left in them.
    EXPECT_EQ(Num(U("SELECT SUM(小计) FROM 产品类别月销售统计")), 5);
    // The save writes the new row's key back into the grid, where the cell was empty before.
    EXPECT_EQ(dlg.m_grid.GetCellText(rows + 1, 1),
              Value(U("SELECT 编号 FROM 产品类别月销售统计 WHERE 产品类别='新品'")).toString());
    EXPECT_EQ(dlg.m_grid.GetCellText(rows + 1, 4), U("2"));
}

// The work records of the period come from beside the window and show as loaded, their
// times cut to the day.
TEST_F(StaffScreenTest, StatisticsShowTheWorkRecordsOfThePeriod)
{
    const QDate today = QDate::currentDate();
    for (int k = 0; k < 3; ++k)
        Insert(U("工作记录"), {{"工号", U("007")}, {"姓名", U("张三")}, {"工序名称", U("打磨%1").arg(k)}, {"工资", 30 + k},
                               {"派工时间", QDateTime(today, QTime(8, 0))}, {"验收时间", QDateTime(today, QTime(17, k))}});
    Insert(U("员工"), {{"工号", U("007")}, {"姓名", U("张三")}});
    g_nRights = RIGHTS_ADMIN;
    CEmployeeInfoDlg dlg;
    dlg.m_strTable = U("生产明细");
    ASSERT_TRUE(dlg.OnInitDialog());
    m_nAnswer = IDYES;
    dlg.OnEmployeeStatistics();
    ASSERT_TRUE(dlg.IsWorkPending());
    EXPECT_EQ(dlg.m_gridWork.GetRows(), 1) << "the records come in a later step";
    // Handling events lets the records read beside the window reach the grid. The loop gives up
    // after 500 rounds of at least 5 ms, and the assertion below then reports the read as
    // unfinished.
    for (int i = 0; i < 500 && dlg.IsWorkPending(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_FALSE(dlg.IsWorkPending());
    ASSERT_EQ(dlg.m_work.rows.size(), 3);
    ASSERT_EQ(dlg.m_gridWork.GetRows(), 4);
    // Columns are found by title, and a title's index is also its grid column. indexOf gives -1
    // for a missing title, and column 0 holds the row number, so a valid index is above 0.
    const int process = int(dlg.m_work.titles.indexOf(U("工序名称")));
    const int accepted = int(dlg.m_work.titles.indexOf(U("验收时间")));
    ASSERT_GT(process, 0);
    ASSERT_GT(accepted, 0);
    QStringList processes;
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(dlg.m_gridWork.GetCellText(r, 0), QString::number(r));
        EXPECT_EQ(dlg.m_gridWork.GetCellText(r, accepted), today.toString(U("yyyy-MM-dd")));
        processes << dlg.m_gridWork.GetCellText(r, process);
    }
    // Sorted because the test does not depend on the order in which the records arrive.
    processes.sort();
    EXPECT_EQ(processes, (QStringList{U("打磨0"), U("打磨1"), U("打磨2")}));
    EXPECT_EQ(dlg.m_gridWork.GetCellText(0, process), U("工序名称"));
}

TEST_F(StaffScreenTest, WageAndWorkListsPrint)
{
    Insert(U("员工"), {{"工号", U("007")}, {"姓名", U("张三")}, {"当月业绩", 75.5}});
    Insert(U("工作记录"), {{"工号", U("007")}, {"姓名", U("张三")}, {"工序名称", U("打磨")}, {"工资", 75.5},
                           {"派工时间", QDate::currentDate().startOfDay()},
                           {"验收时间", QDate::currentDate().startOfDay().addSecs(3600)}});
    g_nRights = RIGHTS_ADMIN;
    CEmployeeInfoDlg dlg;
    dlg.m_strTable = U("生产明细");
    ASSERT_TRUE(dlg.OnInitDialog());
    m_nAnswer = IDYES;
    dlg.OnEmployeeStatistics();
    // Completes the pending read here, without an event loop, so that the work list is filled
    // before it is printed.
    dlg.FinishWork();
    ASSERT_EQ(dlg.m_main.rows.size(), 1);
    ASSERT_EQ(dlg.m_work.rows.size(), 1);
    QTemporaryDir dir;
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    const struct {
        void (CEmployeeInfoDlg::*print)();
        const char* title;
        const char* text;
    } lists[] = {{&CEmployeeInfoDlg::OnPrintWages, "员工工资单", "张三"}, {&CEmployeeInfoDlg::OnPrintWork, "工作记录", "打磨"}};
    for (const auto& l : lists) {
        const QString pdf = dir.filePath(U(l.title) + U(".pdf"));
        PrintIntoPdf(pdf);
        // Clears the printer kept from the list before, as each list goes into a PDF of its own.
        g_hPrintDC.reset();
        (dlg.*l.print)();
        ASSERT_TRUE(QFile::exists(pdf)) << l.title;
        const QString text = TestFiles::FromPdfGlyphs(TestFiles::PdfText(pdf));
        EXPECT_TRUE(text.contains(U(l.title))) << text.toStdString();
        EXPECT_TRUE(text.contains(U(l.text))) << text.toStdString();
        // each printed column as wide as its texts: the words of a line stand apart, none
        // drawn over its neighbour
        const QVector<QVector<TestFiles::PdfWord>> pages = TestFiles::PdfWords(pdf);
        ASSERT_EQ(pages.size(), 1) << l.title;
        // Takes the word that equals the expected text as a whole and uses its height on the page
        // to find the data line to be measured.
        const TestFiles::PdfWord* named = nullptr;
        for (const TestFiles::PdfWord& w : pages[0])
            if (w.text == U(l.text))
                named = &w;
        ASSERT_TRUE(named) << l.title << ": " << text.toStdString();
        QVector<TestFiles::PdfWord> line;
        for (const TestFiles::PdfWord& w : pages[0])
            if (std::abs(w.yMin - named->yMin) < 1.0)
                line << w;
        std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
        // With fewer than three words there would be hardly any neighbours to compare, and the
        // overlap check would pass without showing anything.
        ASSERT_GE(line.size(), 3) << l.title;
        for (int i = 1; i < line.size(); ++i)
            EXPECT_LE(line[i - 1].xMax, line[i].xMin) << l.title << ": " << line[i - 1].text.toStdString()
                                                      << " runs into " << line[i].text.toStdString();
    }
    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();

    // the purge leaves the lower grid with its header row only
    dlg.OnDeleteOld();
    // The question names the boundary date that PurgeBoundary gives for today; m_nAnswer is still
    // IDYES, so the purge goes ahead.
    EXPECT_EQ(m_messages.last(), U("确实要删除") + EmployeeStats::PurgeBoundary(QDate::currentDate()).toString(U("yyyy-MM-dd")) +
                                     U("之前的数据吗？"));
    EXPECT_EQ(dlg.m_gridWork.GetRows(), 1);
    EXPECT_EQ(Count(U("工作记录")), 1) << "today's record stays";
}

// GoogleTest skips tests with the DISABLED_ prefix unless asked to run them; this one also needs
// VENDARON_SCREENSHOT to be set.
TEST_F(StaffScreenTest, DISABLED_PictureOfTheAttendanceTable)
{
    Attendance();
    g_nRights = RIGHTS_ADMIN;
    CMonthTableDlg dlg;
    dlg.m_strTable = U("员工考勤表");
    ASSERT_TRUE(dlg.OnInitDialog());
    Picture(dlg);
}

TEST_F(StaffScreenTest, DISABLED_PictureOfTheStatistics)
{
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 4; ++i) {
        Insert(U("员工"), {{"工号", QString::asprintf("%03d", i + 1)}, {"姓名", U("员工%1").arg(i + 1)}});
        for (int k = 0; k < 3; ++k)
            Insert(U("工作记录"), {{"工号", QString::asprintf("%03d", i + 1)}, {"姓名", U("员工%1").arg(i + 1)},
                                   {"工序名称", U("打磨")}, {"工时", 2}, {"工资", 30 + 5 * k}, {"产品总数", 10},
                                   {"合格数", 9 - k}, {"派工时间", QDateTime(today, QTime(8, 0))},
                                   {"验收时间", QDateTime(today, QTime(17, k))}});
    }
    g_nRights = RIGHTS_ADMIN;
    m_nAnswer = IDYES;
    CEmployeeInfoDlg dlg;
    ASSERT_TRUE(dlg.OnInitDialog());
    // The records are still being read when this returns; the event loop in Picture gives them
    // time to reach the lower grid.
    dlg.OnEmployeeStatistics();
    Picture(dlg);
}

} // namespace

// 打印 of the work list pressed while another period's records are read prints the records
// shown at the press, though the window shows the new ones meanwhile, and says that they are
// the earlier query's.
TEST_F(StaffScreenTest, TheWorkListPrintedWhileAnotherPeriodIsReadIsTheOneShown)
{
    const QDate today = QDate::currentDate();
    // Going to the first of the month before stepping back gives the first of the previous month,
    // across a new year too: 15 January leads to 1 December.
    const QDate before = QDate(today.year(), today.month(), 1).addMonths(-1);
    // 300 records in each month, told apart by the prefix 本月 or 上月, so the printed text shows
    // which query a row came from.
    for (int i = 1; i <= 300; ++i) {
        Insert(U("工作记录"), {{"工号", U("007")}, {"姓名", U("张三")}, {"工序名称", U("本月%1").arg(i)},
                               {"派工时间", QDateTime(today, QTime(8, 0))}});
        Insert(U("工作记录"), {{"工号", U("007")}, {"姓名", U("张三")}, {"工序名称", U("上月%1").arg(i)},
                               {"派工时间", QDateTime(before, QTime(8, 0))}});
    }
    Insert(U("员工"), {{"工号", U("007")}, {"姓名", U("张三")}});
    g_nRights = RIGHTS_ADMIN;
    m_nAnswer = IDYES;
    CEmployeeInfoDlg dlg;
    dlg.m_strTable = U("生产明细");
    ASSERT_TRUE(dlg.OnInitDialog());
    auto* from = qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1130));
    auto* to = qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1131));
    // The dialog opens with a period already filled in, and its texts are reused as the one for
    // this month.
    const QString thisMonth[] = {from->text(), to->text()};
    const QString lastMonth[] = {before.toString(U("yyyy-M-d")),
                                 QDate(before.year(), before.month(), before.daysInMonth()).toString(U("yyyy-M-d"))};
    QTemporaryDir dir;
    const QString pdf = dir.filePath(U("工作记录.pdf"));
    CPrintParamDlg::SetModalHook([](CPrintParamDlg&) { return int(IDOK); });
    PrintIntoPdf(pdf);
    int met = 0; // prints during which the grid was filled anew
    // Whether the new records arrive during a print is a matter of timing, so up to six prints are
    // tried until two have met it. Even attempts show this month and read the last one, odd
    // attempts the reverse.
    for (int attempt = 0; attempt < 6 && met < 2; ++attempt) {
        const bool shownNow = attempt % 2 == 0; // this month's records shown, last month's read
        from->setText(shownNow ? thisMonth[0] : lastMonth[0]);
        to->setText(shownNow ? thisMonth[1] : lastMonth[1]);
        dlg.OnEmployeeStatistics();
        dlg.FinishWork();
        ASSERT_EQ(dlg.m_gridWork.GetRows(), 301);
        from->setText(shownNow ? lastMonth[0] : thisMonth[0]);
        to->setText(shownNow ? lastMonth[1] : thisMonth[1]);
        // Starts the second query and does not wait for it: the grid still shows the first period
        // when the print is pressed.
        dlg.OnEmployeeStatistics();
        ASSERT_TRUE(dlg.IsWorkPending());
        m_messages.clear();
        // Without this, the text of the previous attempt's file could be taken for the output of a
        // print that wrote nothing.
        QFile::remove(pdf);
        g_hPrintDC.reset();
        dlg.OnPrintWork();
        // The read was pending before the print, so if it no longer is, the grid took the new
        // records while the list was printing.
        if (!dlg.IsWorkPending())
            ++met;
        EXPECT_EQ(m_messages, QStringList{U("打印的是上一次查询的300行：新的查询还在读取，它的行没有打印。")});
        const QString text = TestFiles::PdfText(pdf);
        // The last of the 300 shown rows must be there and no row of the other month, whether or
        // not the grid was refilled meanwhile.
        EXPECT_TRUE(text.contains(shownNow ? U("本月300") : U("上月300"))) << attempt;
        EXPECT_FALSE(text.contains(shownNow ? U("上月") : U("本月"))) << attempt;
        dlg.FinishWork();
    }
    // If no print met the refill, the checks above have not covered the case this test is for, so
    // that counts as a failure.
    EXPECT_GE(met, 1) << "the grid was not filled anew during a print";
    CPrintParamDlg::SetModalHook({});
    SetPrinterDialogHook({});
    g_hPrintDC.reset();
}
