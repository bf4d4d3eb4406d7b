// Payables, receivables and sales performance over a period, stored into the party rows.
#include "save/PartyFigures.h"

#include "db/SqlDialect.h"
#include "support/AppFixture.h"

using namespace PartyFigures;

namespace {

// Each test writes bill or sales lines straight into the tables, runs the calculation for a fixed
// period and compares the returned texts. Where figures are also stored, the party row is read
// back to show that both agree. Compute takes only a name, while ComputeAndStore also needs the
// key of the row to write.
class PartyFiguresTest : public AppFixture {
protected:
    // Text of the first column of the query's first row. The tests use it to fetch a generated
    // party code, so the party row has to be inserted first.
    QString Key(const QString& sql)
    {
        CRecordset rs;
        rs.Open(Db(), sql);
        return theApp.GetFieldText(rs, 0);
    }
    // Purchases and sales differ only in table and column names, so one insert serves both. The
    // names are spliced in because SQL cannot bind identifiers, and they come from literals in
    // Purchase and Sale; name, date and amounts are bound.
    void Bill(const char* table, const char* party, const char* dateField, const char* owedField, const char* paidField,
              const QString& name, const QString& date, double owed, double paid)
    {
        Db().Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                         .arg(QString::fromUtf8(table), QString::fromUtf8(party), QString::fromUtf8(dateField),
                              QString::fromUtf8(owedField), QString::fromUtf8(paidField)),
                     {name, SqlDialect::ParseDateText(date), owed, paid});
    }
    void Purchase(const QString& supplier, const QString& date, double owed, double paid)
    {
        Bill("进货单", "供应商", "进货日期", "应付金额", "已付金额", supplier, date, owed, paid);
    }
    void Sale(const QString& customer, const QString& date, double owed, double paid)
    {
        Bill("销货单", "客户名", "销货日期", "应收金额", "已收金额", customer, date, owed, paid);
    }
    // Joins the columns of the first row with slashes, so one comparison covers several stored
    // figures. Numbers appear as the field text gives them, 600 rather than the 600.00 of the
    // returned figures.
    QString Row(const QString& sql)
    {
        CRecordset rs;
        rs.Open(Db(), sql);
        QStringList out;
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            out << theApp.GetFieldText(rs, i);
        return out.join(QLatin1Char('/'));
    }
    // Both ends belong to the period, and T stands for its whole last day, whatever the time of a
    // bill.
    const QDate F{2011, 3, 1}, T{2011, 3, 31};
};

TEST_F(PartyFiguresTest, SupplierOpeningAndPeriodFiguresAreStored)
{
    Db().Execute(QStringLiteral("INSERT INTO 供应商 (供应商类别, 供应商) VALUES ('木材', '甲'), ('木材', '乙')"));
    Purchase(QStringLiteral("甲"), QStringLiteral("2011-02-10"), 500, 200);
    Purchase(QStringLiteral("甲"), QStringLiteral("2011-03-10"), 300, 0);
    Purchase(QStringLiteral("甲"), QStringLiteral("2011-04-02"), 900, 0); // after the period
    // Neither of these two bills leaves anything owing, so both drop out of every figure: the 200
    // bought and 220 paid do not show in the period sums, and the overpaid 20 does not turn the
    // balance negative.
    Purchase(QStringLiteral("乙"), QStringLiteral("2011-03-05"), 100, 100); // settled
    Purchase(QStringLiteral("乙"), QStringLiteral("2011-03-06"), 100, 120); // overpaid
    // The middle party has no key, so there is no row to store into. It still takes a place in the
    // result, with empty figures, so results keep the positions of the parties passed in.
    const QVector<Party> parties{{Key(QStringLiteral("SELECT 供应商编码 FROM 供应商 WHERE 供应商='甲'")), QStringLiteral("甲")},
                                 {QString(), QStringLiteral("unsaved")},
                                 {Key(QStringLiteral("SELECT 供应商编码 FROM 供应商 WHERE 供应商='乙'")), QStringLiteral("乙")}};
    const QVector<Figures> f = ComputeAndStore(Db(), Kind::Payables, F, T, parties);
    ASSERT_EQ(f.size(), 3);
    // The February bill leaves 500 - 200 = 300 open before the period. March adds 300 unpaid,
    // which gives 600 owed; the 900 of April lies past the end and is left out.
    EXPECT_EQ(f[0].value(QStringLiteral("期初应付款")), QStringLiteral("300.00"));
    EXPECT_EQ(f[0].value(QStringLiteral("期间进货款")), QStringLiteral("300.00"));
    EXPECT_EQ(f[0].value(QStringLiteral("期间付款")), QStringLiteral("0.00"));
    EXPECT_EQ(f[0].value(QStringLiteral("应付款")), QStringLiteral("600.00"));
    EXPECT_TRUE(f[1].isEmpty());
    EXPECT_EQ(Row(QStringLiteral("SELECT 应付款, 期初应付款, 期间进货款, 期间付款 FROM 供应商 WHERE 供应商='甲'")),
              QStringLiteral("600/300/300/0"));
    EXPECT_EQ(Row(QStringLiteral("SELECT 应付款, 期初应付款, 期间进货款, 期间付款 FROM 供应商 WHERE 供应商='乙'")),
              QStringLiteral("0/0/0/0"));
}

TEST_F(PartyFiguresTest, CustomerPaymentsInsideThePeriodAdd)
{
    Sale(QStringLiteral("丙"), QStringLiteral("2011-03-02"), 200, 50);
    Sale(QStringLiteral("丙"), QStringLiteral("2011-03-20"), 300, 70);
    // Two part-paid bills: payments 50 + 70 = 120, sales 200 + 300 = 500, and 500 - 120 = 380
    // still open.
    const Figures f = Compute(Db(), Kind::Receivables, QStringLiteral("丙"), F, T);
    EXPECT_EQ(f.value(QStringLiteral("期间收款")), QStringLiteral("120.00"));
    EXPECT_EQ(f.value(QStringLiteral("期间销售款")), QStringLiteral("500.00"));
    EXPECT_EQ(f.value(QStringLiteral("应收款")), QStringLiteral("380.00"));
}

TEST_F(PartyFiguresTest, ABillOnTheLastDayCountsEverywhere)
{
    // The time of day must not push a bill out of the last day, so an end compared as midnight of
    // 31 March would lose this one. Midnight of 1 March already belongs to the period and not to
    // the opening, and midnight of 1 April is outside: (300 - 100) + 10 = 210.
    Purchase(QStringLiteral("甲"), QStringLiteral("2011-03-31 15:30:00"), 300, 100);
    Purchase(QStringLiteral("甲"), QStringLiteral("2011-03-01 00:00:00"), 10, 0);
    Purchase(QStringLiteral("甲"), QStringLiteral("2011-04-01 00:00:00"), 1000, 0);
    const Figures f = Compute(Db(), Kind::Payables, QStringLiteral("甲"), F, T);
    EXPECT_EQ(f.value(QStringLiteral("应付款")), QStringLiteral("210.00"));
    EXPECT_EQ(f.value(QStringLiteral("期间进货款")), QStringLiteral("310.00"));
    EXPECT_EQ(f.value(QStringLiteral("期间付款")), QStringLiteral("100.00"));
    EXPECT_EQ(f.value(QStringLiteral("期初应付款")), QStringLiteral("0.00"));
}

TEST_F(PartyFiguresTest, AStartAfterTheEndGivesEmptyPeriodSums)
{
    Purchase(QStringLiteral("甲"), QStringLiteral("2011-02-10"), 500, 200);
    // With the ends swapped no date fits the period, so its sums are 0.00 and not an error. The
    // opening looks only at the start and the balance only at the end; the February bill precedes
    // both, so each shows 500 - 200 = 300.
    const Figures f = Compute(Db(), Kind::Payables, QStringLiteral("甲"), QDate(2011, 4, 1), QDate(2011, 3, 1));
    EXPECT_EQ(f.value(QStringLiteral("期间进货款")), QStringLiteral("0.00"));
    EXPECT_EQ(f.value(QStringLiteral("期初应付款")), QStringLiteral("300.00"));
    EXPECT_EQ(f.value(QStringLiteral("应付款")), QStringLiteral("300.00"));
}

// A bill without its paid amount is open by its whole due today, but counts in neither the
// opening nor the period, whose bills need both amounts; a name differing only in case is
// the same party.
TEST_F(PartyFiguresTest, AMissingAmountCountsOnlyInWhatIsOpenToday)
{
    Db().Execute(QStringLiteral("INSERT INTO 销货单 (客户名, 销货日期, 应收金额) VALUES (?, ?, 80)"),
                 {QStringLiteral("Ada"), SqlDialect::ParseDateText(QStringLiteral("2011-03-05"))});
    // A payment with no amount due must not lower any figure.
    Db().Execute(QStringLiteral("INSERT INTO 销货单 (客户名, 销货日期, 已收金额) VALUES (?, ?, 5)"),
                 {QStringLiteral("Ada"), SqlDialect::ParseDateText(QStringLiteral("2011-02-05"))});
    Sale(QStringLiteral("ADA"), QStringLiteral("2011-02-01"), 40, 10);
    const Figures f = Compute(Db(), Kind::Receivables, QStringLiteral("ada"), F, T);
    // 80 from the bill without a paid amount plus 40 - 10 = 30 from the complete one; the lone
    // payment of 5 takes nothing off. Only the 30 reaches the opening.
    EXPECT_EQ(f.value(QStringLiteral("应收款")), QStringLiteral("110.00"));
    EXPECT_EQ(f.value(QStringLiteral("期初应收款")), QStringLiteral("30.00"));
    EXPECT_EQ(f.value(QStringLiteral("期间销售款")), QStringLiteral("0.00"));
    EXPECT_EQ(f.value(QStringLiteral("期间收款")), QStringLiteral("0.00"));
}

TEST_F(PartyFiguresTest, NamesWithQuotesAreBoundNotSpliced)
{
    // The apostrophe would end a text literal if the name were pasted into the SQL.
    Purchase(QStringLiteral("O'Brien"), QStringLiteral("2011-03-10"), 50, 0);
    EXPECT_EQ(Compute(Db(), Kind::Payables, QStringLiteral("O'Brien"), F, T).value(QStringLiteral("应付款")),
              QStringLiteral("50.00"));
}

TEST_F(PartyFiguresTest, EmployeePerformance)
{
    // Whole amounts are shown without decimals, others with two. The quantity loses its fraction
    // towards zero: 2.5 + 3 = 5.5 gives 5, and -1.5 gives -1, not -2.
    struct Case {
        double amount1, qty1, amount2, qty2;
        const char* performance;
        const char* count;
    } cases[] = {
        {100, 2.5, 50.5, 3, "150.50", "5"},
        {100, 1, 50, 1, "150", "2"},
        {100, -1.5, 0, 0, "100", "-1"},
    };
    for (const Case& c : cases) {
        // Both tables are emptied for each case, so earlier sales do not add up and the key query,
        // which has no condition, finds the one employee.
        Db().Execute(QStringLiteral("DELETE FROM 销货明细"));
        Db().Execute(QStringLiteral("DELETE FROM 员工"));
        // The starting 9s differ from every expected count, so a figure that was not stored would
        // show.
        Db().Execute(QStringLiteral("INSERT INTO 员工 (姓名, 当月业绩, 业务量) VALUES ('丁', 9, 9)"));
        // The first sale is at the very start of the period and the second in the evening of its
        // last day; the third, at midnight of the day after, must not count.
        Db().Execute(QStringLiteral("INSERT INTO 销货明细 (员工, 日期, 金额, 数量) VALUES ('丁', ?, ?, ?), "
                                    "('丁', ?, ?, ?), ('丁', ?, 999, 9)"),
                     {QDateTime(F, QTime(0, 0)), c.amount1, c.qty1, QDateTime(T, QTime(18, 0)), c.amount2, c.qty2,
                      QDateTime(QDate(2011, 4, 1), QTime(0, 0))});
        const QVector<Party> p{{Key(QStringLiteral("SELECT 员工编码 FROM 员工")), QStringLiteral("丁")}};
        const QVector<Figures> f = ComputeAndStore(Db(), Kind::Performance, F, T, p);
        EXPECT_EQ(f[0].value(QStringLiteral("当月业绩")), QString::fromUtf8(c.performance));
        EXPECT_EQ(f[0].value(QStringLiteral("业务量")), QString::fromUtf8(c.count));
        EXPECT_EQ(Row(QStringLiteral("SELECT 业务量 FROM 员工")), QString::fromUtf8(c.count));
    }
}

TEST(PartyFiguresPeriod, DatesAreCheckedStrictly)
{
    // An empty result means the period is valid. A missing date at either end gives the same
    // message, and one of blanks only counts as missing.
    EXPECT_EQ(CheckPeriod(QString(), QStringLiteral("2011-3-1")), QStringLiteral("请输入截止日期！"));
    EXPECT_EQ(CheckPeriod(QStringLiteral("2011-3-1"), QStringLiteral(" ")), QStringLiteral("请输入截止日期！"));
    // In turn: no day, trailing text, month 13, 30 February and a two-digit year. Slashes and
    // unpadded months or days are accepted.
    for (const char* bad : {"2011-3", "2011-3-1 xyz", "2011-13-1", "2011-2-30", "11-3-1"})
        EXPECT_EQ(CheckPeriod(QString::fromUtf8(bad), QStringLiteral("2011-3-31")),
                  QStringLiteral("请输入正确格式的截止日期！"))
            << bad;
    EXPECT_TRUE(CheckPeriod(QStringLiteral("2011/3/1"), QStringLiteral("2011-03-31")).isEmpty());
    EXPECT_EQ(KindForCaption(QStringLiteral("算应收款")), Kind::Receivables);
    EXPECT_EQ(KindForCaption(QStringLiteral("查询")), Kind::None);
    EXPECT_EQ(PerformanceText(1234.0), QStringLiteral("1234"));
    EXPECT_EQ(PerformanceText(1234.5), QStringLiteral("1234.50"));
}

} // namespace
