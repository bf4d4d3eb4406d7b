// Attendance and overtime entry, the roster update and the payroll.
#include "StaffFixture.h"

#include "core/TextFile.h"
#include "staff/EmployeeStats.h"
#include "staff/HrRules.h"

#include <QFile>

namespace {

// Follows a worker's pay from its sources to the net amount. Day codes entered in the attendance
// table add up to a row total, the roster update copies employees and their wage into the monthly
// tables, and the payroll takes those totals and wages together. Grids are rows of text addressed
// by column number, loaded from a table and edited as a copy. CalculatePay fills the grid and
// stores it, and a later MonthTable::Save has to arrive at the same amounts.
class HrTest : public StaffFixture {
protected:
    // Blank cells, as in a row where nothing has been entered; 39 columns reach past the 31 days
    // to the total.
    QStringList Row(int columns = 39)
    {
        QStringList r;
        for (int i = 0; i < columns; ++i)
            r << QString();
        return r;
    }
};

TEST(RowTotal, TableOfCases)
{
    // The total is the sum of the day cells, times the rate if there is one: ten 2s and a 1 make
    // 21, and 21 × 25 = 525. An empty rate and a rate of 0 both leave the plain sum. Whole results
    // carry no decimals; others show two with a rate (37.50) and six without one (2.500000).
    struct Case {
        const char* rate;
        std::vector<const char*> days;
        const char* total;
    } cases[] = {
        {"", {"2", "2", "1", "1", "2", "2", "2", "2", "2", "2", "2", "1"}, "21"},
        {"25", {"2", "2", "2", "2", "2", "2", "2", "2", "2", "2", "1"}, "525"},
        {"12.5", {"1", "1", "1"}, "37.50"},
        {"0", {"2", "2", "2", "2", "2", "2"}, "12"},
        {"", {"0.5", "2"}, "2.500000"},
        // the 31st day alone, and with the 30th
        {"", {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
              "", "", "", "2"},
         "2"},
        {"10", {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                "", "", "", "1", "2"},
         "30"},
    };
    for (const Case& c : cases) {
        QStringList row;
        for (int i = 0; i < 39; ++i)
            row << QString();
        row[HrRules::kRateColumn] = U(c.rate);
        // Cells are filled from the first day on, so a case about the end of the month has to list
        // the empty days before it.
        for (size_t d = 0; d < c.days.size(); ++d)
            row[HrRules::kFirstDayColumn + int(d)] = U(c.days[d]);
        HrRules::RowTotal(row);
        EXPECT_EQ(row[HrRules::kTotalColumn], U(c.total)) << c.rate;
    }
}

TEST_F(HrTest, EntryForEverybodyAndOneAfterAnother)
{
    QVector<QStringList> rows(5, Row());
    // One row already holds the code, to show that entering it again does not add to its total.
    rows[2][9] = U("2");
    // 全天 on day 5 before any row was focused: column 9 of every row
    EXPECT_EQ(HrRules::Enter(rows, true, 1, 5, 2), 1);
    for (const QStringList& r : rows) {
        EXPECT_EQ(r[9], U("2"));
        EXPECT_EQ(r[HrRules::kTotalColumn], U("2"));
    }
    // 半天 on row 3 moves to row 4, whose day code the radios then show
    rows[3][9] = U("0");
    // With a single row, the result is the next row to enter, here 4. Row 3 is rows[2], whose
    // total drops from 2 to 1 because it is computed anew from the days.
    EXPECT_EQ(HrRules::Enter(rows, false, 3, 5, 1), 4);
    EXPECT_EQ(rows[2][9], U("1"));
    EXPECT_EQ(rows[2][HrRules::kTotalColumn], U("1"));
    EXPECT_EQ(HrRules::DayCode(rows[3], 5), 0);
    // the last row stays current
    EXPECT_EQ(HrRules::Enter(rows, false, 5, 5, 0), 5);
    EXPECT_EQ(HrRules::DayRefusal(32), U("请填入一个在1和31之间的整数。"));
    // For a day outside 1 to 31 the current row is returned as it was passed in.
    EXPECT_EQ(HrRules::Enter(rows, true, 1, 32, 2), 1);
}

TEST_F(HrTest, UpdateEmployeesKeepsEveryonesDaysOnHisRow)
{
    Insert(U("员工"), {{"工号", U("002")}, {"姓名", U("乙")}, {"员工类别", U("木工")}, {"工资", 3000}});
    Insert(U("员工"), {{"工号", U("003")}, {"姓名", U("丙")}});
    // The blank after the number must not keep this row from being matched with employee "002"; if
    // it did, a fifth row would appear.
    Insert(U("员工考勤表"), {{"工号", U("002 ")}, {"姓名", U("乙")}, {"3日", 2}});
    Insert(U("员工考勤表"), {{"工号", U("003")}, {"姓名", U("丙")}, {"3日", 1}});
    Insert(U("员工考勤表"), {{"工号", U("009")}, {"姓名", U("离职")}, {"3日", 1}});
    // 甲 joins, numbered before the others; a nameless employee takes no row
    Insert(U("员工"), {{"工号", U("001")}, {"姓名", U("甲")}, {"员工类别", U("油漆")}});
    // He has a number but no name, and the name is what decides: he is left out of both tables.
    Insert(U("员工"), {{"工号", U("000")}, {"姓名", U("")}});
    m_ask.answers = {IDYES};
    ASSERT_TRUE(HrRules::UpdateEmployees(Db(), U("员工考勤表"), m_ask));
    // The three rows that were there plus one for 甲.
    EXPECT_EQ(Count(U("员工考勤表")), 4);
    EXPECT_EQ(Num(U("SELECT \"3日\" FROM 员工考勤表 WHERE 姓名='乙'")), 2);
    EXPECT_EQ(Num(U("SELECT \"3日\" FROM 员工考勤表 WHERE 姓名='丙'")), 1);
    // The row was inserted without a category, so this value was copied from the employee while
    // the 2 on day 3 stayed.
    EXPECT_EQ(Value(U("SELECT 员工类别 FROM 员工考勤表 WHERE 姓名='乙'")).toString(), U("木工"));
    EXPECT_EQ(Value(U("SELECT 员工类别 FROM 员工考勤表 WHERE 工号='001'")).toString(), U("油漆"));
    EXPECT_EQ(Count(U("员工考勤表"), U("姓名='离职'")), 1) << "other rows stay";

    // The payroll table starts empty, so all three named employees are new to it. Here the
    // employee's 工资 is carried over as 工资基数.
    ASSERT_TRUE(HrRules::UpdateEmployees(Db(), U("员工工资表"), m_ask));
    EXPECT_EQ(Num(U("SELECT 工资基数 FROM 员工工资表 WHERE 工号='002'")), 3000);
    EXPECT_EQ(Count(U("员工工资表")), 3);
}

// Employees new to the table share a row when they share a 工号 (or, without one, a name):
// the later one is written over the row the earlier one was given in the same run.
TEST_F(HrTest, UpdateEmployeesGivesOneNewRowToOneNumberOrName)
{
    Insert(U("员工"), {{"工号", U("005")}, {"姓名", U("戊")}, {"员工类别", U("木工")}});
    Insert(U("员工"), {{"工号", U("005")}, {"姓名", U("戊二")}});
    Insert(U("员工"), {{"工号", U("")}, {"姓名", U("无号")}, {"员工类别", U("油漆")}});
    // The blank at the end of the name does not make him a different person: without a number,
    // names are compared with such blanks ignored.
    Insert(U("员工"), {{"工号", U("")}, {"姓名", U("无号 ")}, {"员工类别", U("杂工")}});
    m_ask.answers = {IDYES};
    ASSERT_TRUE(HrRules::UpdateEmployees(Db(), U("员工考勤表"), m_ask));
    // Four employees end up in two rows, one for number 005 and one for the shared name.
    EXPECT_EQ(Count(U("员工考勤表")), 2);
    EXPECT_EQ(Count(U("员工考勤表"), U("工号='005'")), 1);
    EXPECT_EQ(Count(U("员工考勤表"), U("姓名='无号'")), 1);
    // The category of the later employee, which shows that he was written over the earlier one.
    EXPECT_EQ(Value(U("SELECT 员工类别 FROM 员工考勤表 WHERE 姓名='无号'")).toString(), U("杂工"));
    // a second run finds both rows and adds none
    ASSERT_TRUE(HrRules::UpdateEmployees(Db(), U("员工考勤表"), m_ask));
    EXPECT_EQ(Count(U("员工考勤表")), 2);
}

TEST(Insurance, TableOfCases)
{
    // Each text belongs to one insurance box and is a fixed share of the base. For 3000 the shares
    // are 8, 2, 0.5, 1 and 8 percent, so 240, 60, 15, 30 and 240. Whole amounts are shown without
    // decimals, others with two.
    struct Case {
        double base;
        const char* texts[5];
    } cases[] = {
        {3000, {"240", "60", "15", "30", "240"}},
        {3333, {"266.64", "66.66", "16.67", "33.33", "266.64"}},
        {0, {"0", "0", "0", "0", "0"}},
        // half cents round away from zero on the decimal value: 201 × 0.005 = 1.005, 535 × 0.005 = 2.675
        {201, {"16.08", "4.02", "1.01", "2.01", "16.08"}},
        {535, {"42.80", "10.70", "2.68", "5.35", "42.80"}},
    };
    for (const Case& c : cases)
        for (int b = 0; b < 5; ++b)
            EXPECT_EQ(HrRules::InsuranceText(c.base, b), U(c.texts[b])) << c.base << " box " << b;
}

// Adds employees with years of service and a monthly performance, the two figures the payroll
// reads from the employee's own row.
class PayrollTest : public HrTest {
protected:
    // Every employee gets the same name, so only 工号 can connect him to the attendance, overtime
    // and payroll rows.
    qlonglong Employee(const char* number, int years, double performance)
    {
        return Insert(U("员工"), {{"工号", U(number)}, {"姓名", U("甲")}, {"工龄", years}, {"当月业绩", performance}});
    }
};

TEST_F(PayrollTest, CalculateThenSaveGiveTheSameGrossAndNet)
{
    Employee("01", 7, 1000);
    Insert(U("员工考勤表"), {{"工号", U("01")}, {"合计", 500}});
    Insert(U("员工加班表"), {{"工号", U("01")}, {"合计", 80.5}});
    Insert(U("员工工资表"), {{"工号", U("01")}, {"姓名", U("甲")}, {"工资基数", 3333}});
    MonthTable::Table t = Load("员工工资表");
    QVector<QStringList> grid = t.rows;
    // Columns 10 and 11 are amounts typed by hand: the first is added to the gross, the second is
    // taken off the net.
    grid[0][10] = U("100");
    grid[0][11] = U("50");
    HrRules::Boxes boxes{};
    boxes.fill(true);
    m_ask.answers = {IDYES};
    ASSERT_TRUE(HrRules::CalculatePay(Db(), t, grid, boxes, m_ask));
    // Seniority is 10 for each year, so 7 years give 70.
    EXPECT_EQ(grid[0][6], U("70.00"));
    EXPECT_EQ(grid[0][7], U("1000"));
    EXPECT_EQ(grid[0][8], U("500"));
    EXPECT_EQ(grid[0][9], U("80.5"));
    // 8 percent of the base 3333; column 14 below is 0.5 percent, 16.665 rounded up to 16.67.
    EXPECT_EQ(grid[0][12], U("266.64"));
    EXPECT_EQ(grid[0][14], U("16.67"));
    // 70 + 1000 + 500 + 80.5 + 100 = 1750.5; less 50 and 266.64 + 66.66 + 16.67 + 33.33 + 266.64
    EXPECT_EQ(grid[0][17], U("1750.50"));
    EXPECT_EQ(grid[0][18], U("1050.56"));
    // CalculatePay has already stored the amounts itself, before any separate save.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 实发 FROM 员工工资表")), 1050.56);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 工龄工资 FROM 员工工资表")), 70);

    // Loaded again so that the save works on what is stored, and must reach the same gross and net
    // from it.
    t = Load("员工工资表");
    grid = t.rows;
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 1));
    EXPECT_EQ(grid[0][17], U("1750.50"));
    EXPECT_EQ(grid[0][18], U("1050.56"));

    // unticked boxes leave the insurances empty and 工龄工资 0.00
    boxes.fill(false);
    ASSERT_TRUE(HrRules::CalculatePay(Db(), t, grid, boxes, m_ask));
    EXPECT_EQ(grid[0][6], U("0.00"));
    EXPECT_EQ(grid[0][12], QString());
    // The typed amounts still count: 1000 + 500 + 80.5 + 100 = 1680.5, less 50. Without the ticks
    // neither the 70 nor the insurances take part.
    EXPECT_EQ(grid[0][18], U("1630.50"));
}

TEST_F(PayrollTest, EmployeeStatisticSetsTheWageThatUpdateEmployeesCopies)
{
    // the statistic sets 员工.工资 to 当月业绩; 更新员工 then copies it into 工资基数
    const qlonglong e = Employee("01", 0, 0);
    // A wage unlike the record's 75.5, so that the copied value shows whether the statistic ran
    // first.
    Db().Execute(U("UPDATE 员工 SET 工资=3000 WHERE 员工编码=?"), {e});
    Insert(U("工作记录"), {{"工号", U("01")}, {"工资", 75.5}, {"验收时间", U("2026-03-05 10:00:00")}});
    m_ask.answers = {};
    // Has to come before the roster update, which copies whatever wage the employee has at that
    // moment.
    ASSERT_TRUE(EmployeeStats::EmployeeStatistics(Db(), {}, *WorkRecordQuery::RangeOf(U("2026-3-1"), U("2026-3-31")),
                                                  m_ask));
    ASSERT_TRUE(HrRules::UpdateEmployees(Db(), U("员工工资表"), m_ask));
    EXPECT_EQ(Num(U("SELECT 工资基数 FROM 员工工资表 WHERE 工号='01'")), 75.5);
}

// A figure of the payroll that is a number, only larger than its field holds, is refused
// for that reason, not as an illegal character.
TEST_F(PayrollTest, APerformanceBeyondTheMoneyLimitIsRefusedAsTooLarge)
{
    // The employee's own field accepts this performance; it is only the payroll that has to turn
    // it down.
    Employee("01", 0, 1999979999980);
    Insert(U("员工工资表"), {{"工号", U("01")}, {"姓名", U("甲")}});
    MonthTable::Table t = Load("员工工资表");
    QVector<QStringList> grid = t.rows;
    m_ask.answers = {IDYES};
    const CSaveOutcome o = HrRules::CalculatePay(Db(), t, grid, HrRules::Boxes{}, m_ask);
    EXPECT_EQ(o.status, SaveStatus::Refused);
    // The message leads with the row, the column and the value in full digits, so the user can
    // find the cell.
    EXPECT_TRUE(o.message.startsWith(U("第1行：绩效工资:1999979999980"))) << o.message.toStdString();
    EXPECT_TRUE(o.message.contains(U("超出"))) << o.message.toStdString();
    EXPECT_FALSE(o.message.contains(U("非法字符"))) << o.message.toStdString();
    EXPECT_EQ(Num(U("SELECT COUNT(*) FROM 员工工资表 WHERE 绩效工资<>0")), 0);
}

TEST_F(PayrollTest, AWorkerWithoutAnEmployeeRowCountsNoSeniority)
{
    // 工号 "99" left the company: its row keeps an old 工龄工资 of 50
    Employee("01", 3, 0);
    Insert(U("员工考勤表"), {{"工号", U("99")}, {"合计", 100}});
    Insert(U("员工考勤表"), {{"工号", U("01")}, {"合计", 200}});
    Insert(U("员工工资表"), {{"工号", U("99")}, {"姓名", U("离职")}, {"工龄工资", 50}, {"绩效工资", 40}});
    Insert(U("员工工资表"), {{"工号", U("01")}, {"姓名", U("甲")}});
    MonthTable::Table t = Load("员工工资表");
    QVector<QStringList> grid = t.rows;
    HrRules::Boxes boxes{};
    // Only seniority is ticked, which keeps the insurances out of the amounts below.
    boxes[HrRules::Seniority] = true;
    m_ask.answers = {IDYES};
    ASSERT_TRUE(HrRules::CalculatePay(Db(), t, grid, boxes, m_ask));
    // The old 50 and the old performance of 40 are both replaced by zero, since no employee row
    // supplies them any more.
    EXPECT_EQ(grid[0][6], U("0.00"));
    EXPECT_EQ(grid[0][7], U("0"));
    EXPECT_EQ(grid[0][17], U("100")) << "the attendance pay only";
    EXPECT_EQ(grid[1][17], U("230")) << "30 seniority + 200";
    EXPECT_EQ(Num(U("SELECT 应发 FROM 员工工资表 WHERE 工号='99'")), 100);
    EXPECT_EQ(Num(U("SELECT 工龄工资 FROM 员工工资表 WHERE 工号='99'")), 0);
    // a later 保存 computes the same gross
    t = Load("员工工资表");
    grid = t.rows;
    // Save adds up the stored parts again. Had the old 50 been left in its column, the gross would
    // come out as 150 here.
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 1));
    EXPECT_EQ(Num(U("SELECT 应发 FROM 员工工资表 WHERE 工号='99'")), 100);
}

TEST_F(HrTest, TheThirtyFirstDayCounts)
{
    // the entry on the 31st, for everybody and for one row, and the total 保存 stores
    Insert(U("员工考勤表"), {{"工号", U("01")}, {"姓名", U("甲")}, {"1日", 2}});
    // The total of 0 contradicts the 1 on the 31st on purpose: saving the unchanged grid has to
    // correct it.
    Insert(U("员工考勤表"), {{"工号", U("02")}, {"姓名", U("乙")}, {"31日", 1}, {"合计", 0}});
    MonthTable::Table t = Load("员工考勤表");
    EXPECT_EQ(t.Column(U("31日")), HrRules::kFirstDayColumn + 30);
    QVector<QStringList> grid = t.rows;
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 1));
    EXPECT_EQ(Num(U("SELECT 合计 FROM 员工考勤表 WHERE 工号='02'")), 1) << "saved as it stood";
    // The save changed the stored total, so table and grid are read again before the next entry.
    t = Load("员工考勤表");
    grid = t.rows;
    HrRules::Enter(grid, true, 1, 31, 2);
    EXPECT_EQ(grid[0][HrRules::kFirstDayColumn + 30], U("2"));
    // Row 1 already had 2 on the first day, and the 31st adds another 2.
    EXPECT_EQ(grid[0][HrRules::kTotalColumn], U("4"));
    EXPECT_EQ(HrRules::Enter(grid, false, 2, 31, 1), 2);
    EXPECT_EQ(grid[1][HrRules::kTotalColumn], U("1"));
    ASSERT_TRUE(MonthTable::Save(Db(), t, grid, 1));
    EXPECT_EQ(Num(U("SELECT \"31日\" FROM 员工考勤表 WHERE 工号='01'")), 2);
    EXPECT_EQ(Num(U("SELECT 合计 FROM 员工考勤表 WHERE 工号='01'")), 4);
    // payroll takes that total as the attendance pay
    Insert(U("员工工资表"), {{"工号", U("01")}, {"姓名", U("甲")}});
    MonthTable::Table pay = Load("员工工资表");
    QVector<QStringList> payGrid = pay.rows;
    m_ask.answers = {IDYES};
    // No box is ticked, yet the attendance pay is taken over: the boxes govern only seniority and
    // the insurances.
    ASSERT_TRUE(HrRules::CalculatePay(Db(), pay, payGrid, HrRules::Boxes{}, m_ask));
    EXPECT_EQ(payGrid[0][8], U("4"));
}

TEST_F(PayrollTest, BoxesFile)
{
    const QString path = m_home.File(U("保险.txt"));
    // Ticked and empty boxes are mixed, so that a shifted or reversed order would be noticed.
    HrRules::Boxes boxes{true, false, true, false, false, true};
    ASSERT_TRUE(HrRules::WriteBoxes(path, boxes));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The exact bytes are fixed, one digit per box and two carriage returns before each line feed.
    // The file is opened without text mode, so no line ending is translated on the way in.
    EXPECT_EQ(f.readAll(), QByteArray("1\r\r\n0\r\r\n1\r\r\n0\r\r\n0\r\r\n1\r\r\n"));
    f.close();
    // Reading is more lenient than writing: any of these three line endings must give the same
    // boxes.
    for (const char* end : {"\n", "\r\n", "\r\r\n"}) {
        const QByteArray bytes = QByteArray("1") + end + "0" + end + "1" + end + "0" + end + "0" + end + "1" + end;
        ASSERT_TRUE(TextFile::WriteBytes(path, bytes));
        EXPECT_EQ(HrRules::ReadBoxes(path), boxes) << QByteArray(end).toHex().constData();
    }
    EXPECT_EQ(HrRules::ReadBoxes(path + U("x")), HrRules::Boxes{}) << "a missing file ticks nothing";
}

} // namespace
