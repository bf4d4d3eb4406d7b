// The after-sales statistics: the periods of the 月份 texts, the totals, the department
// records rebuilt from the period's records (counts, warranty, remarks latest first, a
// quote in the name), running twice, refused texts and a failed write that changes nothing.
#include "finance/AfterSalesStats.h"
#include "support/AppFixture.h"
#include "support/TableDump.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

using namespace AfterSalesStats;

namespace {

// Works on real rows: Record adds after-sales records, Run turns a month text into a period and
// counts it, and Departments reads back what the count wrote.
class AfterSalesTest : public AppFixture {
protected:
    // The defaults describe a repair outside warranty, without result, remark or costs. An empty
    // result makes the record count as open. The date needs its time part, or the fixed format
    // won't parse it.
    void Record(const char* received, double quantity, const char* department, const char* warranty = "否",
                const char* result = "", const char* remark = "", double cost = 0, double charge = 0)
    {
        Db().Execute(U("INSERT INTO 售后登计表 (接单日期, 数量, 责任部门, 质保期内, 处理结果, 备注, 维修成本, 收费金额) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {QDateTime::fromString(U(received), U("yyyy-MM-dd HH:mm:ss")), quantity, U(department), U(warranty),
                      U(result), U(remark), cost, charge});
    }
    // 部门|次数|质保期内次数|质保期外次数|备注 of every department, in key order
    QStringList Departments()
    {
        // Each department becomes one text, so a whole table compares with a plain list. Ordering
        // by 编号 keeps the sequence in which the departments were added.
        QStringList rows;
        CRecordset rs;
        rs.Open(Db(), U("SELECT 部门, 次数, 质保期内次数, 质保期外次数, 备注 FROM 责任部门 ORDER BY 编号"));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList row;
            for (int i = 0; i < 5; ++i)
                row << rs.GetValue(i).toString();
            rows << row.join(U("|"));
        }
        return rows;
    }
    Totals Run(const char* month, int year = 2024)
    {
        QString refusal;
        // The refusal and the outcome's message are streamed into the expectations, so a failing
        // run prints its reason.
        const auto period = PeriodOf(U(month), year, &refusal);
        EXPECT_TRUE(period.has_value()) << refusal.toStdString();
        Totals t;
        const CSaveOutcome outcome = Count(Db(), *period, &t);
        EXPECT_TRUE(outcome.Saved()) << outcome.message.toStdString();
        return t;
    }
};

} // namespace

TEST(AfterSalesPeriods, MonthTextsGiveTheirPeriods)
{
    // The end is exclusive: it is the first midnight after the last month. So 3-5 ends before 1
    // June, and 12 ends before 1 January of the next year.
    struct Case {
        const char* text;
        const char* from;
        const char* before;
    } cases[] = {
        {"3", "2024-03-01", "2024-04-01"},
        {"3-5", "2024-03-01", "2024-06-01"},
        {"2", "2024-02-01", "2024-03-01"},
        {"12", "2024-12-01", "2025-01-01"},
        {" 7 ", "2024-07-01", "2024-08-01"},
    };
    for (const Case& c : cases) {
        const auto p = PeriodOf(U(c.text), 2024);
        ASSERT_TRUE(p.has_value()) << c.text;
        EXPECT_EQ(p->from, QDateTime(QDate::fromString(U(c.from), Qt::ISODate), QTime(0, 0))) << c.text;
        EXPECT_EQ(p->before, QDateTime(QDate::fromString(U(c.before), Qt::ISODate), QTime(0, 0))) << c.text;
    }
    // Zero, a month above 12 at either end of a range, a missing first month and plain words all
    // get the same refusal text.
    for (const char* bad : {"", "0", "13", "abc", "3-13", "0-2", "-3"}) {
        QString refusal;
        EXPECT_FALSE(PeriodOf(U(bad), 2024, &refusal).has_value()) << bad;
        EXPECT_EQ(refusal, MonthRefusal()) << bad;
    }
}

TEST_F(AfterSalesTest, CountsTheRecordsOfThePeriodIntoTotalsAndDepartments)
{
    // Stale figures on purpose. No March record names 油漆, so the count has to bring its 5 and 5
    // down to 0 and replace the old remark with a single space.
    Db().Execute(U("INSERT INTO 责任部门 (部门, 次数, 质保期内次数, 质保期外次数, 备注) VALUES (?, 5, 5, 0, ?)"),
                 {U("油漆"), U("旧")});
    Record("2024-03-10 09:00:00", 2, "木工", "是", "", "A", 10.5, 3);
    Record("2024-03-31 17:00:00", 1, "木工", "否", "已修", "B", 1, 2); // the last day's evening counts
    Record("2024-03-15 09:00:00", 4, "", "是", "已修");                // in the totals only
    Record("2024-04-01 00:00:00", 9, "木工");                          // outside
    Record("2024-02-29 23:59:59", 9, "油漆");                          // outside
    Record("2024-03-20 09:00:00", 1, "木'艺", "是");                    // a quote in the name
    const Totals t = Run("3");
    // Quantities are summed, not rows: 2 + 1 + 4 + 1 = 8. Without a result are 2 + 1 = 3, with one
    // 1 + 4 = 5. The costs are 10.5 + 1 and the charges 3 + 2.
    EXPECT_EQ(t.total, 8);
    EXPECT_EQ(t.open, 3);
    EXPECT_EQ(t.done, 5);
    EXPECT_DOUBLE_EQ(t.repairCost, 11.5);
    EXPECT_DOUBLE_EQ(t.charge, 5);
    // 木工 has 2 in warranty and 1 outside, and its remark is BA because the record of the 31st
    // comes before that of the 10th. 木工 and 木'艺 had no row before; the count adds them.
    const QStringList expected{U("油漆|0|0|0| "), U("木工|3|2|1|BA"), U("木'艺|1|1|0|")};
    EXPECT_EQ(Departments(), expected);
    // the same period again gives the same records
    Run("3");
    // Counts are replaced, not added up: 木工 stays at 3 and doesn't become 6.
    EXPECT_EQ(Departments(), expected);
    // a range of months
    const Totals range = Run("2-4");
    // The March 8 plus the 9 of 1 April and the 9 of 29 February, both outside the earlier period.
    EXPECT_EQ(range.total, 8 + 9 + 9);
    // 油漆 now has a record, whose own empty remark gives an empty text here instead of the single
    // space of a department without records.
    EXPECT_EQ(Departments()[0], U("油漆|9|0|9|"));
}

TEST_F(AfterSalesTest, RemarksAreCutOnWholeCharactersAt250Bytes)
{
    // This character takes two bytes in GBK, so the remark alone is already over the limit of 250.
    const QString longRemark(130, QChar(0x6728)); // 260 GBK bytes
    Db().Execute(U("INSERT INTO 售后登计表 (接单日期, 数量, 责任部门, 备注) VALUES (?, 1, ?, ?)"),
                 {QDateTime(QDate(2024, 5, 2), QTime(8, 0)), U("木工"), longRemark});
    Record("2024-05-03 08:00:00", 1, "木工", "否", "", "x");
    Run("5");
    const QString remark = Db().QueryValue(U("SELECT 备注 FROM 责任部门")).toString();
    // The later record's x comes first. After it 124 characters fit, 249 bytes in all; one more
    // would reach 251, so it is dropped whole instead of being split.
    EXPECT_EQ(remark, U("x") + QString(124, QChar(0x6728))); // 1 + 248 bytes
}

TEST_F(AfterSalesTest, AFailedWriteLeavesTheDepartmentsAsTheyWere)
{
    Db().Execute(U("INSERT INTO 责任部门 (部门, 次数, 质保期内次数, 质保期外次数, 备注) VALUES (?, 5, 5, 0, ?)"),
                 {U("木工"), U("旧")});
    Record("2024-03-10 09:00:00", 2, "木工", "是");
    // Only an UPDATE setting the count to 2, the figure this record gives, is refused. Other
    // writes of the run can go through first, so the equal dumps show that those were undone as
    // well.
    TestEngine::RefuseWrites(Db(), U("责任部门"), U("UPDATE"), U("NEW.次数 = 2"), U("refused"));
    const QString before = DumpAllTables(Db());
    const auto period = PeriodOf(U("3"), 2024);
    Totals t;
    // A marker that no count gives. It must survive, because a failed run leaves the caller's
    // totals untouched.
    t.total = -1;
    const CSaveOutcome outcome = Count(Db(), *period, &t);
    EXPECT_EQ(outcome.status, SaveStatus::Failed);
    EXPECT_FALSE(outcome.message.isEmpty());
    EXPECT_EQ(t.total, -1);
    EXPECT_EQ(DumpAllTables(Db()), before);
}

TEST_F(AfterSalesTest, TextsNamingNoMonthAreRefusedAndChangeNothing)
{
    Db().Execute(U("INSERT INTO 责任部门 (部门, 次数, 质保期内次数, 质保期外次数, 备注) VALUES (?, 5, 5, 0, ?)"),
                 {U("木工"), U("旧")});
    Record("2024-03-10 09:00:00", 2, "木工", "是");
    const QString before = DumpAllTables(Db());
    for (const char* text : {"", "0", "13"}) {
        // RunStatistics does both steps in one call. A refused text comes back as an outcome that
        // names the field 月份, and the tables stay as they were.
        const CStatistics s = RunStatistics(Db(), U(text), 2024);
        EXPECT_EQ(s.outcome.status, SaveStatus::Refused) << text;
        EXPECT_EQ(s.outcome.message, MonthRefusal());
        EXPECT_EQ(s.outcome.field, U("月份"));
        EXPECT_EQ(DumpAllTables(Db()), before) << text;
    }
    const CStatistics s = RunStatistics(Db(), U("3"), 2024);
    EXPECT_TRUE(s.outcome.Saved());
    EXPECT_EQ(s.totals.total, 2);
    ASSERT_TRUE(s.period.has_value());
    // The condition text ends in an ORDER clause, which a COUNT has no use for, so only the part
    // before it is taken. The result is 1 row, while the total above is 2, the quantity of that
    // row.
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 售后登计表") + PeriodCondition().section(U(" ORDER"), 0, 0),
                              PeriodParams(*s.period))
                  .toInt(),
              1);
}
