// The employee statistics screen's rules: the two statistics over the work records, the
// ranges, the purge, the lists and 存盘.
#include "StaffFixture.h"

#include "core/Rights.h"
#include "db/Recordset.h"
#include "staff/EmployeeStats.h"
#include "support/SessionEnd.h"
#include "support/TestEngine.h"

#include <tuple>

namespace {

// Each test seeds employees, processes and work records, runs one rule and then reads back what
// the tables hold. Work records point to an employee by the text of 工号 and not by his key, so
// blanks and letter case in that text decide whose figures a record feeds. Figures() folds the
// seven stored figures of an employee into one string, which lets a single comparison check a
// whole row. m_ask supplies the answers and keeps the questions put, so a test can tell a stop by
// the user from a refusal made before anything was asked.
class EmployeeStatsTest : public StaffFixture {
protected:
    // Returns the 员工编码 by which Figures() finds the row again. The default wage of 1000 differs
    // from the wage sums the tests expect, so a wage that was kept can be told from one that was
    // overwritten.
    qlonglong Employee(const char* number, double wage = 1000)
    {
        return Insert(U("员工"), {{"工号", U(number)}, {"姓名", U("员工") + U(number)}, {"工资", wage}});
    }
    // The returned key goes into 工序编码 of a work record, while the process statistic is narrowed by
    // the name given here.
    qlonglong Process(const char* name)
    {
        return Insert(U("工序"), {{"名称", U(name)}});
    }
    // A null number or acceptance time is stored as a database null, not as an empty text. 工序名称 is
    // left unset: a record made here knows its process by key only, which the list test relies on.
    void Record(const char* number, qlonglong process, double wage, double hours, double total, double passed,
                const char* accepted, const char* dispatched = "2026-03-01 08:00:00")
    {
        Insert(U("工作记录"), {{"工号", number ? QVariant(U(number)) : QVariant()}, {"工序编码", process},
                               {"工资", wage}, {"工时", hours}, {"产品总数", total}, {"合格数", passed},
                               {"验收时间", accepted ? QVariant(U(accepted)) : QVariant()},
                               {"派工时间", U(dispatched)}});
    }
    // The optional is dereferenced unchecked, so both dates must be valid and in order; RangeOf
    // returns nothing otherwise.
    WorkRecordQuery::Range March() { return *WorkRecordQuery::RangeOf(U("2026-3-1"), U("2026-3-31")); }
    // The order of the selected fields is the order of the numbers in the expected strings. A
    // change to one has to be made in all of them.
    QString Figures(qlonglong e)
    {
        CRecordset rs;
        rs.Open(Db(), U("SELECT 当月业绩, 工资, 业务量, 送检, 合格, 不合格, 合格率 FROM 员工 WHERE 员工编码=?"), {e});
        QStringList out;
        // QString::number keeps six significant digits here. That is enough for 93.33, but two
        // very large sums can print alike, so exact large values are compared through Num()
        // instead.
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            out << QString::number(rs.GetValue(i).toDouble());
        return out.join(U(" "));
    }
};

TEST_F(EmployeeStatsTest, EmployeeStatistic)
{
    // Blanks on both sides of the stored 工号, against records carrying "07" and "07 ": both must
    // still find this employee.
    const qlonglong a = Employee("  07 ");
    const qlonglong b = Employee("08");
    const qlonglong c = Employee("09");
    const qlonglong idle = Employee("10", 2500);
    // Old figures for somebody without work in the range, so that the reset to zero can be seen.
    Db().Execute(U("UPDATE 员工 SET 当月业绩=9, 送检=9 WHERE 员工编码=?"), {idle});
    const qlonglong p = Process("打磨");
    Record("07", p, 30, 2, 10, 9, "2026-03-02 10:00:00");
    Record("07 ", p, 45.5, 3, 10, 8, "2026-03-31 23:59:59"); // the end day counts in full
    Record("08", p, 10, 1, 3, 2, "2026-03-10 10:00:00");
    Record("09", p, 10, 1, 3, 1, "2026-03-10 10:00:00");
    // The 500 in this and the next three records would stand out in any sum that wrongly took one
    // of them in.
    Record("07", p, 500, 1, 1, 1, "2026-04-01 00:00:00");      // after the range
    Record("07", p, 500, 1, 1, 1, nullptr);                     // not accepted
    Record(nullptr, p, 500, 1, 1, 1, "2026-03-10 10:00:00");    // no 工号
    Record("99", p, 500, 1, 1, 1, "2026-03-10 10:00:00");       // nobody's
    // The single no is meant for the first call; the second is expected to go through without a
    // further answer queued.
    m_ask.answers = {IDNO};
    EXPECT_EQ(EmployeeStats::EmployeeStatistics(Db(), {}, March(), m_ask).status, SaveStatus::Stopped);
    EXPECT_EQ(m_ask.asked.last(), U("确实要统计员工业绩吗？"));
    ASSERT_TRUE(EmployeeStats::EmployeeStatistics(Db(), {}, March(), m_ask));
    // 30 + 45.5 gives 75.5 for both 当月业绩 and 工资, replacing the wage of 1000. Hours are 2 + 3 = 5,
    // 20 inspected, 17 passed, 3 failed, and 17 / 20 gives 85.
    EXPECT_EQ(Figures(a), U("75.5 75.5 5 20 17 3 85"));
    // 2 of 3 is 66.67 and, for the next employee, 1 of 3 is 33.33: the rate is a percentage
    // rounded to two decimals.
    EXPECT_EQ(Figures(b), U("10 10 1 3 2 1 66.67"));
    EXPECT_EQ(Figures(c), U("10 10 1 3 1 2 33.33"));
    EXPECT_EQ(Figures(idle), U("0 2500 0 0 0 0 0")) << "zeros, his wage kept";
    // the list afterwards: only employees with a positive 当月业绩
    const EmployeeStats::Query q = EmployeeStats::EmployeeQuery({});
    // The condition is appended to the query's own text, so that text has to end inside a WHERE
    // clause even when no warehouse is given. The idle employee drops out because his 9 was reset
    // to 0.
    EXPECT_EQ(EmployeeStats::LoadRows(Db(), U("员工"), {q.sql + U(" AND 当月业绩>0"), q.params}).rows.size(), 3);
}

// Two employees whose 工号 differ only by blanks at the end share that 工号's work records:
// the first of them (by 员工编码) takes them, the second none, so each record counts once.
TEST_F(EmployeeStatsTest, TwoEmployeesWhoseNumbersDifferOnlyByBlanksCountEachRecordOnce)
{
    const qlonglong first = Employee("A01");
    const qlonglong second = Employee("A01 ");
    const qlonglong p = Process("打磨");
    Record("A01", p, 30, 2, 10, 9, "2026-03-02 10:00:00");
    Record("A01 ", p, 20, 1, 5, 5, "2026-03-03 10:00:00");
    ASSERT_TRUE(EmployeeStats::EmployeeStatistics(Db(), {}, March(), m_ask));
    // Both records land here: 30 + 20 = 50, 2 + 1 = 3 hours, 15 inspected, 14 passed, and 14 / 15
    // gives 93.33.
    EXPECT_EQ(Figures(first), U("50 50 3 15 14 1 93.33"));
    // Without records of his own the second is treated like an idle employee: zeros, and the wage
    // of 1000 stays.
    EXPECT_EQ(Figures(second), U("0 1000 0 0 0 0 0"));
    EXPECT_EQ(Num(U("SELECT SUM(当月业绩) FROM 员工")), 50) << "a work record counted twice";
}

TEST_F(EmployeeStatsTest, FailureMidRunLeavesEmployeesAndProcessesUnchanged)
{
    const qlonglong a = Employee("07");
    const qlonglong b = Employee("08");
    // A figure other than zero, so that a reset left behind by the failed run would differ from
    // the state before it.
    Db().Execute(U("UPDATE 员工 SET 当月业绩=1 WHERE 员工编码=?"), {a});
    const qlonglong p = Process("打磨");
    Db().Execute(U("UPDATE 工序 SET 送检=5 WHERE 工序编码=?"), {p});
    Record("07", p, 30, 2, 10, 9, "2026-03-02 10:00:00");
    Record("08", p, 30, 2, 10, 9, "2026-03-02 10:00:00");
    // The condition lets the reset to zero through and refuses only the positive figure of 08. The
    // run therefore fails after it has begun writing, and the old values can come back only if the
    // whole unit is rolled back.
    TestEngine::RefuseWrites(Db(), U("员工"), U("UPDATE"), U("NEW.工号='08' AND NEW.当月业绩>0"), U("写入被拒绝"));
    // Same idea for the process: a reset to 0 passes, while the new sum of 10 + 10 = 20 is above 5
    // and is refused, so the old 5 must survive.
    TestEngine::RefuseWrites(Db(), U("工序"), U("UPDATE"), U("NEW.送检>5"), U("写入被拒绝"));
    const QString before = Figures(a) + Figures(b);
    const CSaveOutcome o = EmployeeStats::EmployeeStatistics(Db(), {}, March(), m_ask);
    EXPECT_EQ(o.status, SaveStatus::Failed);
    EXPECT_TRUE(o.message.contains(U("写入被拒绝")));
    EXPECT_EQ(Figures(a) + Figures(b), before);
    // An empty process name stands for all processes.
    EXPECT_EQ(EmployeeStats::ProcessStatistics(Db(), {}, {}, March(), true, m_ask).status, SaveStatus::Failed);
    EXPECT_EQ(Num(U("SELECT 送检 FROM 工序 WHERE 工序编码=?"), {p}), 5);
}

// The session ends right after a statistic has read its employees or processes inside its
// unit of work, before it writes their figures: nothing of it is stored, it says it did not
// complete, and run again it goes through.
TEST_F(EmployeeStatsTest, ASessionEndedAfterTheReadInsideAStatisticStoresNothingOfIt)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    const qlonglong a = Employee("07");
    const qlonglong p = Process("打磨");
    Db().Execute(U("UPDATE 员工 SET 当月业绩=9, 送检=9 WHERE 员工编码=?"), {a});
    Db().Execute(U("UPDATE 工序 SET 送检=9 WHERE 工序编码=?"), {p});
    Record("07", p, 30, 2, 10, 9, "2026-03-02 10:00:00");
    // Both statistics are wrapped so that the same call can be made twice, once with the session
    // ending under it and once undisturbed.
    const auto employees = [&] { return EmployeeStats::EmployeeStatistics(Db(), {}, March(), m_ask); };
    const auto processes = [&] { return EmployeeStats::ProcessStatistics(Db(), {}, U("打磨"), March(), true, m_ask); };
    for (bool ofEmployees : {true, false}) {
        SCOPED_TRACE(ofEmployees);
        // Taken anew in each round, because the undisturbed run at the end of the first round has
        // already changed the employee's figures.
        const QString before = Figures(a) + U("|") + QString::number(Num(U("SELECT 送检 FROM 工序 WHERE 工序编码=?"), {p}));
        bool ended = false;
        const CSaveOutcome out =
            WithSessionEndedAfterRead(Db(), 1, &ended, [&] { return ofEmployees ? employees() : processes(); });
        // Without this check the test would also pass if the session had never been ended.
        ASSERT_TRUE(ended) << "no read inside the statistic's unit of work";
        EXPECT_EQ(out.status, SaveStatus::Failed);
        EXPECT_EQ(ToldOf(out.message), SessionEndTold::WorkLost) << out.message.toStdString();
        EXPECT_EQ(Figures(a) + U("|") + QString::number(Num(U("SELECT 送检 FROM 工序 WHERE 工序编码=?"), {p})), before);
        // The repeat runs on the same Db(), so it also shows that the connection is usable again
        // after the loss.
        ASSERT_TRUE(ofEmployees ? employees() : processes());
    }
    // Results of the two repeats: 9 of 10 passed gives 90, and the old 9 in 送检 has become 10.
    EXPECT_EQ(Figures(a), U("30 30 2 10 9 1 90"));
    EXPECT_EQ(Num(U("SELECT 送检 FROM 工序 WHERE 工序编码=?"), {p}), 10);
}

// Accepted work of fractional counts (acceptance takes 2.5) and of the largest and the finest
// counts: both statistics store the employees' and the processes' sums as they are, on both
// engines.
TEST_F(EmployeeStatsTest, FractionalAndLargestCountsAreStoredByBothStatistics)
{
    struct Case {
        const char* number;
        const char* process;
        double total, passed;
    };
    // One process per employee, so each sum is a single record's count and can be compared without
    // adding. The middle case puts the largest count beside the smallest passed one, where a field
    // too narrow in either direction would show.
    const Case cases[] = {{"07", "打磨", 2.5, 2}, {"08", "油漆", 999999999.99, 0.01}, {"09", "包装", 0.01, 0.01}};
    QVector<qlonglong> staff, processes;
    for (const Case& c : cases) {
        staff << Employee(c.number);
        processes << Process(c.process);
        Record(c.number, processes.last(), 10, 1, c.total, c.passed, "2026-03-02 10:00:00");
    }
    ASSERT_TRUE(EmployeeStats::EmployeeStatistics(Db(), {}, March(), m_ask)) << "employees";
    ASSERT_TRUE(EmployeeStats::ProcessStatistics(Db(), {}, {}, March(), true, m_ask)) << "processes";
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.number);
        const double failed = c.total - c.passed;
        // The expected rate comes from the same rule the statistics use, so the loop only proves
        // that it is stored unchanged. The literal 80 after the loop (2 of 2.5) pins the rule
        // itself.
        const double rate = EmployeeStats::PassRate(c.passed, c.total);
        // Employees and processes carry the same four figure columns, so one set of checks serves
        // both tables and only the table name, key column and key change.
        for (const auto& [table, key, id] : {std::tuple{"员工", "员工编码", staff[i]}, {"工序", "工序编码", processes[i]}}) {
            SCOPED_TRACE(table);
            const QString where = U(" FROM ") + U(table) + U(" WHERE ") + U(key) + U("=?");
            EXPECT_EQ(Num(U("SELECT 送检") + where, {id}), c.total);
            EXPECT_EQ(Num(U("SELECT 合格") + where, {id}), c.passed);
            EXPECT_EQ(Num(U("SELECT 不合格") + where, {id}), failed);
            EXPECT_EQ(Num(U("SELECT 合格率") + where, {id}), rate);
        }
    }
    EXPECT_EQ(Num(U("SELECT 合格率 FROM 员工 WHERE 员工编码=?"), {staff[0]}), 80);
}

// 工号 is a case-blind column: the records of "a01" are not those of "A01". Each employee
// takes the records whose 工号, without blanks at both ends, equals his own.
TEST_F(EmployeeStatsTest, RecordsCountForTheEmployeeOfTheirOwnNumberOnly)
{
    // No hours and no passed count: the loop below gives every record one hour and passes all of
    // it, so the expected rate is 100 throughout.
    struct Rec {
        const char* number;
        double wage, total;
    };
    struct Case {
        const char* name;
        std::vector<const char*> staff;
        std::vector<Rec> records;
        std::vector<const char*> expected; // Figures() of each employee, in staff order
    };
    // In the third case "a01" gets 5 + 7 = 12 from two records and "A01" only its 10. The order of
    // the records varies because a grouping that ignores case could otherwise come out right by
    // whichever spelling it met first.
    const Case cases[] = {
        {"a lower-case number first", {"A01"}, {{"a01", 5, 1}, {"A01", 10, 2}, {"a01", 7, 1}}, {"10 10 1 2 2 0 100"}},
        {"the exact number first", {"A01"}, {{"A01", 10, 1}, {"a01", 5, 2}}, {"10 10 1 1 1 0 100"}},
        {"both employees", {"A01", "a01"}, {{"a01", 5, 1}, {"A01", 10, 2}, {"a01", 7, 1}},
         {"10 10 1 2 2 0 100", "12 12 2 2 2 0 100"}},
        {"blanks around", {" a01 "}, {{"A01", 10, 2}, {"a01 ", 7, 1}}, {"7 7 1 1 1 0 100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse the same numbers, so employees and records of the previous case would
        // otherwise be counted in this one.
        Db().Execute(U("DELETE FROM 员工"));
        Db().Execute(U("DELETE FROM 工作记录"));
        QVector<qlonglong> staff;
        for (const char* number : c.staff)
            staff << Employee(number);
        for (const Rec& r : c.records)
            Record(r.number, 0, r.wage, 1, r.total, r.total, "2026-03-02 10:00:00");
        ASSERT_TRUE(EmployeeStats::EmployeeStatistics(Db(), {}, March(), m_ask));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(Figures(staff[int(i)]), U(c.expected[i])) << c.staff[i];
    }
}

// Two legal wages whose sum no money field holds: the statistic says so and stores nothing,
// not even the reset of the figures.
TEST_F(EmployeeStatsTest, SumsBeyondWhatTheFiguresHoldAreRefusedAndNothingIsStored)
{
    const qlonglong a = Employee("07");
    const qlonglong b = Employee("08");
    Db().Execute(U("UPDATE 员工 SET 当月业绩=9, 送检=9"));
    // Each wage can be stored by itself; together they make 1999979999980, the number the message
    // has to show in full.
    Record("07", 0, 999989999990, 1, 1, 1, "2026-03-02 10:00:00");
    Record("07", 0, 999989999990, 1, 1, 1, "2026-03-03 10:00:00");
    // An employee whose own sum is fine. His figures must stay untouched as well, since one sum
    // that does not fit stops the whole statistic.
    Record("08", 0, 10, 1, 1, 1, "2026-03-03 10:00:00");
    const QString before = Figures(a) + U("|") + Figures(b);
    m_ask.asked.clear();
    const CSaveOutcome o = EmployeeStats::EmployeeStatistics(Db(), {}, March(), m_ask);
    // Refused, not Failed: the rule finds the sum too large itself, before the database has to
    // reject a write.
    EXPECT_EQ(o.status, SaveStatus::Refused);
    EXPECT_TRUE(o.message.contains(U("1999979999980"))) << o.message.toStdString();
    EXPECT_TRUE(o.message.contains(U("超出"))) << o.message.toStdString();
    EXPECT_FALSE(o.message.contains(U("非法字符"))) << o.message.toStdString();
    EXPECT_EQ(Figures(a) + U("|") + Figures(b), before);
    EXPECT_TRUE(m_ask.asked.isEmpty()) << "refused before the question";
}

TEST_F(EmployeeStatsTest, ProcessStatisticWithDayRows)
{
    const qlonglong p = Process("打磨");
    const qlonglong other = Process("油漆");
    Record("07", p, 0, 0, 9, 8, "2026-03-02 10:00:00");
    Record("07", p, 0, 0, 3, 3, "2026-03-31 23:59:59");
    Record("07", other, 0, 0, 4, 2, "2026-03-05 10:00:00");
    QVector<WorkRecordQuery::Day> days;
    // The last argument receives one entry per day that has records, here two for the chosen
    // process.
    ASSERT_TRUE(EmployeeStats::ProcessStatistics(Db(), {}, U("打磨"), March(), true, m_ask, &days));
    // 9 + 3 = 12 inspected and 8 + 3 = 11 passed, which gives the 91.67 checked next.
    EXPECT_EQ(Num(U("SELECT 送检 FROM 工序 WHERE 工序编码=?"), {p}), 12);
    EXPECT_EQ(Num(U("SELECT 合格率 FROM 工序 WHERE 工序编码=?"), {p}), 91.67);
    EXPECT_EQ(Num(U("SELECT 送检 FROM 工序 WHERE 工序编码=?"), {other}), 0) << "only the process chosen";
    ASSERT_EQ(days.size(), 2);
    // The second argument is the number of columns of the row. The date goes into column 2 and the
    // four figures into 17 to 20, so a changed grid layout breaks these positions.
    const QStringList row = EmployeeStats::DayRow(days[0], 22);
    EXPECT_EQ(row[2], U("2026-03-02"));
    // 8 of 9 is 88.89 percent, yet the day row shows 88: the decimals are cut off here, unlike the
    // stored 合格率.
    EXPECT_EQ((QStringList{row[17], row[18], row[19], row[20]}), (QStringList{U("9"), U("8"), U("1"), U("88")}));
    EXPECT_EQ(days[1].label, U("2026-03-31"));

    // a range longer than 31 days: the records after day 30 count in the totals only
    days.clear();
    ASSERT_TRUE(EmployeeStats::ProcessStatistics(Db(), {}, U("打磨"),
                                                 *WorkRecordQuery::RangeOf(U("2026-2-27"), U("2026-3-31")), true, m_ask,
                                                 &days));
    // The total still includes 31 March, although that day gets no row of its own.
    EXPECT_EQ(Num(U("SELECT 送检 FROM 工序 WHERE 工序编码=?"), {p}), 12);
    ASSERT_EQ(days.size(), 1);
    // The index counts days from the start of the range: 27 February is 0, 28 February 1, 1 March
    // 2 and 2 March 3. 31 March would be 32, beyond the last row.
    EXPECT_EQ(days[0].index, 3);
}

TEST(PurgeBoundary, TableOfCases)
{
    // The boundary is the first day of the month two months back, so 10 May gives 1 March. It does
    // not go back into the previous year: January and February both stop at 1 January.
    struct Case {
        QDate today, boundary;
    } cases[] = {
        {QDate(2026, 3, 15), QDate(2026, 1, 1)},
        {QDate(2026, 1, 15), QDate(2026, 1, 1)},
        {QDate(2026, 2, 28), QDate(2026, 1, 1)},
        {QDate(2026, 5, 10), QDate(2026, 3, 1)},
        {QDate(2026, 12, 31), QDate(2026, 10, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmployeeStats::PurgeBoundary(c.today), c.boundary) << c.today.toString().toStdString();
}

TEST_F(EmployeeStatsTest, PurgeAsksAndDeletesRecordsDispatchedBeforeTheBoundary)
{
    const qlonglong p = Process("打磨");
    // This record and the next lie one second apart on either side of the boundary. Neither was
    // accepted, so only the dispatch time can decide which one goes.
    Record("07", p, 0, 0, 1, 1, nullptr, "2026-02-28 23:59:59");
    Record("07", p, 0, 0, 1, 1, nullptr, "2026-03-01 00:00:00");
    m_ask.answers = {IDNO};
    EXPECT_EQ(EmployeeStats::Purge(Db(), QDate(2026, 5, 10), m_ask).status, SaveStatus::Stopped);
    // The date in the question is computed from the day passed in, 10 May, and not from the clock.
    EXPECT_EQ(m_ask.asked.last(), U("确实要删除2026-03-01之前的数据吗？"));
    EXPECT_EQ(Count(U("工作记录")), 2);
    ASSERT_TRUE(EmployeeStats::Purge(Db(), QDate(2026, 5, 10), m_ask));
    // The record dispatched exactly at midnight of the boundary day stays: the comparison is
    // strictly before.
    EXPECT_EQ(Count(U("工作记录")), 1);
}

TEST_F(EmployeeStatsTest, RecordListsRunToTheEndOfTheEndDay)
{
    const qlonglong p = Process("打磨");
    // The blank is in front here and behind in the query's "07 ", so the list has to ignore blanks
    // on both sides to find the record.
    Record(" 07", p, 0, 0, 1, 1, "2026-03-31 23:59:59");
    Record("07", p, 0, 0, 1, 1, "2026-04-01 00:00:00");
    for (const WorkRecordQuery::Query& q :
         {WorkRecordQuery::EmployeeRecords({}, U("07 "), March(), true, false),
          WorkRecordQuery::ProcessRecords({}, p, March(), true, false),
          WorkRecordQuery::PeriodRecords(March(), true, U("打磨"), false, U("工序名称")),
          WorkRecordQuery::PeriodRecords(March(), true, QString(), false, U("验收时间"))}) {
        CRecordset rs;
        rs.Open(Db(), q.sql, q.params);
        // The query that filters by 工序名称 finds nothing because Record() fills only 工序编码. The other
        // three find the record of 31 March and not the one a second later.
        EXPECT_EQ(rs.GetRecordCount(), q.sql.contains(U("工序名称=?")) ? 0 : 1) << q.sql.toStdString();
    }
    // No range comes back for a day that does not exist, for a start after the end, or for a text
    // with a stray quote in it.
    EXPECT_FALSE(WorkRecordQuery::RangeOf(U("2026-2-30"), U("2026-3-1")));
    EXPECT_FALSE(WorkRecordQuery::RangeOf(U("2026-3-2"), U("2026-3-1")));
    EXPECT_FALSE(WorkRecordQuery::RangeOf(U("2026-3-1'"), U("2026-3-1")));
}

TEST_F(EmployeeStatsTest, RightsAndWarehouses)
{
    // Apart from the administrator, a user needs two things at once: the dispatch or finance
    // right, and at least one warehouse. Either one alone is refused.
    struct Case {
        int rights;
        bool open;
    } cases[] = {{RIGHTS_ADMIN, true},
                 {RIGHT_DISPATCH | WarehouseBit(0), true},
                 {RIGHT_FINANCE | WarehouseBit(1), true},
                 {RIGHT_DISPATCH, false},
                 {RIGHT_SALES | WarehouseBit(0), false}};
    for (const Case& c : cases)
        EXPECT_EQ(EmployeeStats::RightsRefusal(c.rights).isEmpty(), c.open) << c.rights;
    Employee("07");
    // There is no WHERE, so this must run before the second employee is added; otherwise both
    // would belong to warehouse 001.
    Db().Execute(U("UPDATE 员工 SET 仓库代号='001'"));
    Employee("08");
    const EmployeeStats::Query mine = EmployeeStats::EmployeeQuery({U("001")});
    EXPECT_EQ(EmployeeStats::LoadRows(Db(), U("员工"), mine).rows.size(), 1);
    // An empty warehouse list means no restriction, not an empty result.
    EXPECT_EQ(EmployeeStats::LoadRows(Db(), U("员工"), EmployeeStats::EmployeeQuery({})).rows.size(), 2);
}

TEST_F(EmployeeStatsTest, SaveRowsWritesChangedTableRowsOnly)
{
    const qlonglong e = Employee("07");
    const MonthTable::Table t = EmployeeStats::LoadRows(Db(), U("员工"), EmployeeStats::EmployeeQuery({}));
    // The table keeps the rows as loaded and the grid is a separate copy to edit; SaveRows is
    // given both to find what was changed.
    QVector<QStringList> grid = t.rows;
    grid[0][2] = U("新名");
    m_ask.answers = {IDYES};
    ASSERT_TRUE(EmployeeStats::SaveRows(Db(), t, grid, m_ask));
    EXPECT_EQ(m_ask.asked.last(), U("确实要存盘吗？"));
    EXPECT_EQ(Value(U("SELECT 姓名 FROM 员工 WHERE 员工编码=?"), {e}).toString(), U("新名"));
    // The edited row is updated in place, so the number of employees stays the same.
    EXPECT_EQ(Count(U("员工")), 1);
}

} // namespace
