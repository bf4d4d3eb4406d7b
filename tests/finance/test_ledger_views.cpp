// The day and month views: periods, the fixed-cost share, the expense and loan notes, and
// the report rows of 月报表 and 年报表 with their totals.
#include "LedgerFixture.h"

#include "core/Gbk.h"
#include "finance/LedgerViews.h"

namespace {

// Tests that work out a period's figures, store them as a report row and read the row back.
// ApplyCost turns a Figures with a balance into one with cost and profit, WriteDayReport or
// WriteMonthReport stores it and refreshes the totals, and Report fetches the result. Record 编号 1
// of both report tables holds the totals, so day or month n sits in 编号 n+1. The tests of notes and
// month steps need no database and use plain TEST.
class LedgerViewsTest : public LedgerFixture {
protected:
    // k is an offset in 编号 order: 0 is the totals row and n the nth day or month, so Report("月报表",
    // 5, …) reads 编号 6. This holds only while the numbering has no gap before that row.
    QVariant Report(const char* table, int k, const char* column)
    {
        return Value(U("SELECT %1 FROM %2 ORDER BY 编号 LIMIT 1 OFFSET %3").arg(U(column), U(table)).arg(k));
    }
    // Writes into record 编号 1 of 月支出, the one MonthCost is tested against. The column name is
    // quoted because it begins with a digit. As an UPDATE it changes nothing once that record is
    // deleted.
    void SetMonthCost(int month, double v)
    {
        Db().Execute(U("UPDATE 月支出 SET \"%1月\"=? WHERE 编号=1").arg(month), {v});
    }
};

TEST_F(LedgerViewsTest, DayAndMonthCost)
{
    // March has 31 days, so 3100 gives a daily share of 3100 / 31 = 100.
    SetMonthCost(3, 3100);
    // Profit is balance less cost, 50 - 100 = -50; income and expense stay 0 to show that the
    // balance alone feeds it.
    LedgerViews::Figures day{.income = 0, .expense = 0, .balance = 50};
    const LedgerPeriod p = LedgerViews::DayPeriod(QDate(2024, 3, 8), false);
    LedgerViews::ApplyCost(day, LedgerViews::MonthCost(Db(), 3), p);
    EXPECT_DOUBLE_EQ(day.cost, 100);
    EXPECT_DOUBLE_EQ(day.profit, -50);
    LedgerViews::Figures month;
    // The same month cost with a month period is taken whole, not divided by the days.
    LedgerViews::ApplyCost(month, LedgerViews::MonthCost(Db(), 3), LedgerViews::MonthPeriod(2024, 3));
    EXPECT_DOUBLE_EQ(month.cost, 3100);
    ASSERT_TRUE(LedgerViews::WriteMonthReport(Db(), 3, false, month).Saved());
    EXPECT_DOUBLE_EQ(Report("年报表", 3, "平均成本").toDouble(), 3100);
    // no 月支出 row: 成本 0
    Db().Execute(U("DELETE FROM 月支出"));
    // Without a cost the profit must equal the balance.
    LedgerViews::Figures none{.balance = 7};
    LedgerViews::ApplyCost(none, LedgerViews::MonthCost(Db(), 3), p);
    EXPECT_EQ(none.cost, 0);
    EXPECT_DOUBLE_EQ(none.profit, 7);
}

TEST_F(LedgerViewsTest, PreviousDayIntoALeapFebruary)
{
    // 290 / 29 = 10 comes out even only if February is given its leap day; 28 days would give
    // about 10.36.
    SetMonthCost(2, 290);
    const QDate prev = QDate(2024, 3, 1).addDays(-1);
    const LedgerPeriod p = LedgerViews::DayPeriod(prev, false);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.days, 29);
    EXPECT_EQ(p.boxFrom, U("2024-02-29"));
    EXPECT_EQ(p.start, QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0)));
    // The end is the last second of the same day, not midnight of the next.
    EXPECT_EQ(p.end, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    LedgerViews::Figures f;
    LedgerViews::ApplyCost(f, LedgerViews::MonthCost(Db(), 2), p);
    EXPECT_DOUBLE_EQ(f.cost, 10);
    ASSERT_TRUE(LedgerViews::WriteDayReport(Db(), p.day, false, f, U("支出:")).Saved());
    EXPECT_DOUBLE_EQ(Report("月报表", 29, "平均成本").toDouble(), 10);
    // The second argument changes the form of the box text: with false the date above is
    // zero-padded, with true it is not.
    EXPECT_EQ(LedgerViews::DayPeriod(QDate(2024, 3, 1), true).boxFrom, U("2024-3-1"));
}

TEST_F(LedgerViewsTest, TodayClearsTheLaterDaysAndTotals)
{
    // Day k gets income k, expense 1 and profit k - 1, so each day's income is distinct and the
    // totals show which days were summed.
    for (int k = 1; k <= 31; ++k)
        Db().Execute(U("UPDATE 月报表 SET 收入=?, 支出=1, 平均成本=0, 利润=?, 备注='旧' WHERE 编号=?"),
                     {double(k), double(k - 1), k + 1});
    // Cost and profit are set by hand: WriteDayReport stores the figures it is given, and
    // ApplyCost is not involved.
    LedgerViews::Figures empty{.cost = 100, .profit = -100};
    ASSERT_TRUE(LedgerViews::WriteDayReport(Db(), 20, true, empty, U("支出:")).Saved());
    // Day 19 lies before the written day and keeps its figures and its note.
    EXPECT_DOUBLE_EQ(Report("月报表", 19, "收入").toDouble(), 19);
    EXPECT_EQ(Report("月报表", 19, "备注").toString(), U("旧"));
    EXPECT_DOUBLE_EQ(Report("月报表", 20, "收入").toDouble(), 0);
    EXPECT_DOUBLE_EQ(Report("月报表", 20, "利润").toDouble(), -100);
    EXPECT_DOUBLE_EQ(Report("月报表", 20, "平均成本").toDouble(), 100);
    // A note with no names after the prefix is not stored as it is; the row gets a single blank in
    // place of the old note.
    EXPECT_EQ(Report("月报表", 20, "备注").toString(), U(" "));
    // With the third argument true, the days after the written one lose their old figures and
    // notes.
    for (int k = 21; k <= 31; ++k) {
        EXPECT_DOUBLE_EQ(Report("月报表", k, "收入").toDouble(), 0) << k;
        EXPECT_EQ(Report("月报表", k, "备注").toString(), U(" ")) << k;
    }
    EXPECT_DOUBLE_EQ(Report("月报表", 0, "收入").toDouble(), 190); // 1 + … + 19
    EXPECT_DOUBLE_EQ(Report("月报表", 0, "支出").toDouble(), 19);
    // Days 1 to 19 hold profits 0 + 1 + … + 18 = 171; day 20 adds -100 and the cleared days add
    // nothing.
    EXPECT_DOUBLE_EQ(Report("月报表", 0, "利润").toDouble(), 171 - 100);
}

// The totals rows sum every period row: the 31st day of 月报表 and December of 年报表, the
// last rows of their tables, included; 12月 is the month whose cost a December view takes.
TEST_F(LedgerViewsTest, TotalsIncludeTheLastDayAndDecember)
{
    // Both tables start from zero so that the totals below come only from the rows set here.
    Db().Execute(U("UPDATE 月报表 SET 收入=0, 支出=0, 平均成本=0, 利润=0"));
    Db().Execute(U("UPDATE 年报表 SET 收入=0, 支出=0, 平均成本=0, 利润=0"));
    // 编号 2 is day 1. Its 7 makes the total 507, which shows that the sum runs from the first day
    // to the last and is not just the row written.
    Db().Execute(U("UPDATE 月报表 SET 收入=7 WHERE 编号=2"));
    LedgerViews::Figures day{.income = 500, .expense = 120, .balance = 380, .cost = 30, .profit = 350};
    ASSERT_TRUE(LedgerViews::WriteDayReport(Db(), 31, false, day, U("支出:")).Saved());
    EXPECT_DOUBLE_EQ(Report("月报表", 31, "收入").toDouble(), 500);
    EXPECT_DOUBLE_EQ(Report("月报表", 0, "收入").toDouble(), 507);
    EXPECT_DOUBLE_EQ(Report("月报表", 0, "支出").toDouble(), 120);
    EXPECT_DOUBLE_EQ(Report("月报表", 0, "平均成本").toDouble(), 30);
    EXPECT_DOUBLE_EQ(Report("月报表", 0, "利润").toDouble(), 350);

    // November gets a different cost, so a month off by one would show as 1100.
    SetMonthCost(12, 1200);
    SetMonthCost(11, 1100);
    LedgerViews::Figures month{.income = 4000, .expense = 1000, .balance = 3000};
    LedgerViews::ApplyCost(month, LedgerViews::MonthCost(Db(), 12), LedgerViews::MonthPeriod(2024, 12));
    EXPECT_DOUBLE_EQ(month.cost, 1200);
    ASSERT_TRUE(LedgerViews::WriteMonthReport(Db(), 12, false, month).Saved());
    // 4000 - 1000 leaves 3000, and less the cost of 1200 that is 1800.
    EXPECT_DOUBLE_EQ(Report("年报表", 12, "利润").toDouble(), 1800);
    EXPECT_DOUBLE_EQ(Report("年报表", 0, "收入").toDouble(), 4000);
    EXPECT_DOUBLE_EQ(Report("年报表", 0, "平均成本").toDouble(), 1200);
    EXPECT_DOUBLE_EQ(Report("年报表", 0, "利润").toDouble(), 1800);
}

TEST(LedgerNotes, ExpenseNames)
{
    using V = QVector<std::pair<QString, double>>;
    // The prefix 支出 is dropped from 支出房租, the bill payment is left out, 电费 is named once although
    // it occurs twice, and 货款 with amount 0 is skipped. 电 is missing too, although its amount is
    // 4; the note already has that character within 电费.
    EXPECT_EQ(LedgerViews::ExpenseNote(V{{U("支出房租"), 10}, {U("进货单[5]现金支付"), 3}, {U("电费"), 1},
                                         {U("电费"), 2}, {U("电"), 4}, {U("货款"), 0}}),
              U("支出:房租,电费"));
    // Bill payments alone leave the bare prefix, the value the day report tests pass as a note
    // without names.
    EXPECT_EQ(LedgerViews::ExpenseNote(V{{U("进货单[5]现金支付"), 3}}), U("支出:"));
    // the cut keeps whole characters
    V many;
    // In GBK the prefix takes 5 bytes and the sixty names with their commas over 400, so the note
    // has to be cut.
    for (int i = 0; i < 60; ++i)
        many.push_back({U("项目%1").arg(i), 1});
    const QString note = LedgerViews::ExpenseNote(many);
    EXPECT_LE(Gbk::ByteLength(note), 200);
    // A Chinese character takes two bytes in GBK, so a cut at 200 that would split one steps back
    // to 199, never further.
    EXPECT_GE(Gbk::ByteLength(note), 199);
    // mid(3, 2) skips the three characters of the prefix and reads the start of the first name.
    EXPECT_TRUE(many.front().first.startsWith(note.mid(3, 2)));
}

TEST_F(LedgerViewsTest, ADayWithBillExpensesOnlyKeepsItsNote)
{
    Db().Execute(U("UPDATE 月报表 SET 备注='旧' WHERE 编号=6"));
    // Both writes pass false, so the day is not treated as today: the bare prefix leaves the old
    // note, and a note with a name replaces it.
    LedgerViews::Figures f{.expense = 3};
    ASSERT_TRUE(LedgerViews::WriteDayReport(Db(), 5, false, f, U("支出:")).Saved());
    EXPECT_EQ(Report("月报表", 5, "备注").toString(), U("旧"));
    ASSERT_TRUE(LedgerViews::WriteDayReport(Db(), 5, false, f, U("支出:房租")).Saved());
    EXPECT_EQ(Report("月报表", 5, "备注").toString(), U("支出:房租"));
}

TEST(LedgerNotes, LoanNoteFormatAndReadBack)
{
    const QString note = LedgerViews::LoanNote(500, 200, 1000);
    // The difference is 500 - 200 = 300 and the actual profit 1000 - 300 = 700, so borrowed money
    // is not counted as earned. The first two amounts are padded to 10 characters, the last two to
    // 12.
    EXPECT_EQ(note, U("借收:    500.00,借支:    200.00,差额:      300.00,实际利润:      700.00"));
    EXPECT_EQ(LedgerViews::ReadLoanNote(note), std::make_pair(500.0, 200.0));
    // 12000000.00 has 11 characters and overflows its 10-character field, so reading back cannot
    // rely on fixed positions.
    const QString big = LedgerViews::LoanNote(12000000, 1, 0);
    EXPECT_EQ(LedgerViews::ReadLoanNote(big), std::make_pair(12000000.0, 1.0));
}

TEST_F(LedgerViewsTest, ThisMonthSumsTheYearsLoans)
{
    // January to April carry notes; May is this month
    for (int k = 1; k <= 4; ++k)
        Db().Execute(U("UPDATE 年报表 SET 备注=? WHERE 编号=?"),
                     {LedgerViews::LoanNote(k == 4 ? 12000000 : 100, 10, 0), k + 1});
    Db().Execute(U("UPDATE 年报表 SET 备注='旧', 收入=9 WHERE 编号=8")); // July, cleared
    // May is written to 编号 6; the true passed below makes it the current month, so July in 编号 8 is
    // cleared as a later one.
    LedgerViews::Figures may{.income = 50, .expense = 20, .balance = 30, .cost = 0, .profit = 30, .borrowIn = 500,
                             .borrowOut = 200};
    ASSERT_TRUE(LedgerViews::WriteMonthReport(Db(), 5, true, may).Saved());
    EXPECT_EQ(Report("年报表", 5, "备注").toString(), LedgerViews::LoanNote(500, 200, 30));
    EXPECT_EQ(Report("年报表", 7, "备注").toString(), U(" "));
    EXPECT_DOUBLE_EQ(Report("年报表", 7, "收入").toDouble(), 0);
    // The year's loans exist only in the note texts, so the totals note depends on reading each
    // month's note back.
    const auto [in, out] = LedgerViews::ReadLoanNote(Report("年报表", 0, "备注").toString());
    // May's 500, three months of 100 and April's 12000000; lent out are May's 200 and four times
    // 10.
    EXPECT_DOUBLE_EQ(in, 500 + 300 + 12000000);
    EXPECT_DOUBLE_EQ(out, 200 + 40);
    // a month without loans keeps its note, and < / > never write the totals' note
    const QString totalsNote = Report("年报表", 0, "备注").toString();
    // No loans and the flag false: the figures are stored, but neither February's note nor the
    // totals note is touched.
    LedgerViews::Figures plain{.income = 1};
    ASSERT_TRUE(LedgerViews::WriteMonthReport(Db(), 2, false, plain).Saved());
    EXPECT_EQ(Report("年报表", 2, "备注").toString(), LedgerViews::LoanNote(100, 10, 0));
    EXPECT_EQ(Report("年报表", 0, "备注").toString(), totalsNote);
}

TEST(LedgerPeriods, MonthSteps)
{
    int year = 2025, month = 1;
    // Both arguments are changed in place, so the year moves with the month when a step crosses
    // January or December.
    LedgerViews::StepMonth(year, month, -1);
    EXPECT_EQ(year, 2024);
    EXPECT_EQ(month, 12);
    LedgerViews::StepMonth(year, month, 1);
    EXPECT_EQ(year, 2025);
    EXPECT_EQ(month, 1);
    const LedgerPeriod p = LedgerViews::MonthPeriod(2024, 2);
    // The last day follows the leap year, and the box texts carry no leading zeros.
    EXPECT_EQ(p.days, 29);
    EXPECT_EQ(p.boxFrom, U("2024-2-1"));
    EXPECT_EQ(p.boxTo, U("2024-2-29"));
}

TEST_F(LedgerViewsTest, AReportWithoutRowsIsOneMessage)
{
    // The totals record goes too, so there is no row left for the write to update; the outcome
    // must be a refusal with a message, not a silent success.
    Db().Execute(U("DELETE FROM 月报表"));
    const CSaveOutcome o = LedgerViews::WriteDayReport(Db(), 3, true, {}, U("支出:"));
    EXPECT_EQ(o.status, SaveStatus::Refused);
    EXPECT_FALSE(o.message.isEmpty());
}

} // namespace
