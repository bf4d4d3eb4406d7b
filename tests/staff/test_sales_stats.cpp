// The monthly sales statistics: the recount from the sales lines, the percentage view and
// the save of recounted rows.
#include "StaffFixture.h"

#include "core/Gbk.h"
#include "db/Recordset.h"
#include "staff/SalesSheet.h"
#include "staff/SalesStatRules.h"
#include "support/TableDump.h"

#include <QSet>

namespace {

// Tests the sales sheet from the sales lines to the stored statistics. Load reads the stored rows,
// Recount works the figures out again from 销货明细, Type changes single cells, and Save writes the
// rows that differ from what was read. Recounted, Write and Apply are the same work in steps: they
// let a recount and a save run while the shown sheet stays untouched, and Apply takes over the new
// keys at the end. Columns are counted from kFirstFigureColumn: the days first, with 小计 and 合计 at
// their own offsets.
class SalesStatTest : public StaffFixture {
protected:
    // Adds one sales line. Tests call it before the recount, which reads these lines and not the
    // sheet.
    void Sale(const char* date, const char* product, const char* spec, double qty)
    {
        Insert(U("销货明细"), {{"日期", U(date)}, {"产品", U(product)}, {"规格", U(spec)}, {"数量", qty}});
    }
    // The row of a 产品类别; -1 when none.
    static int RowOf(const SalesStat::CSalesSheet& sheet, const char* name)
    {
        for (int r = 0; r < sheet.Rows(); ++r)
            if (sheet.Text(r, 2) == U(name))
                return r;
        return -1;
    }
    // Days count from 1 and figures from 0, hence the - 1: day 1 is the first figure column
    // itself.
    static QString Day(const SalesStat::CSalesSheet& sheet, int row, int day)
    {
        return sheet.Text(row, SalesStat::kFirstFigureColumn + day - 1);
    }
    static QString Subtotal(const SalesStat::CSalesSheet& sheet, int row)
    {
        return sheet.Text(row, SalesStat::kFirstFigureColumn + SalesStat::kSubtotalFigure);
    }
    // Reads the columns from the database at each call; Save and Write take them as an argument.
    QVector<CDbField> Fields() { return Db().Columns(U("产品类别月销售统计")); }
};

// The sales sit on both sides of the month's limits. The last second of 31 March counts, midnight
// of 1 April does not, and neither does the same day a year earlier.
TEST_F(SalesStatTest, RecountOfAMonthAndOfTheYear)
{
    Sale("2026-01-05 09:00:00", "桌", "", 2);
    Sale("2026-03-05 10:00:00", "桌", "", 3);
    Sale("2026-03-05 11:00:00", "桌", "A", 1.5);
    Sale("2026-03-31 23:59:59", "桌", "", 1);
    Sale("2026-04-01 00:00:00", "桌", "", 100);
    Sale("2025-03-05 00:00:00", "桌", "", 100);
    SalesStat::CSalesSheet sheet;
    sheet.Load(Db());
    sheet.Recount(Db(), 2026, 3);
    ASSERT_EQ(sheet.Rows(), 2);
    const int plain = RowOf(sheet, "桌");
    const int a = RowOf(sheet, "桌(A)");
    ASSERT_TRUE(plain >= 0 && a >= 0) << "产品 and 产品(A) are two rows";
    EXPECT_EQ(Day(sheet, plain, 5), U("3"));
    EXPECT_EQ(Day(sheet, plain, 31), U("1"));
    // Day 5 with 3 and day 31 with 1 make 4; the 1.5 of 规格 A goes to its own row.
    EXPECT_EQ(Subtotal(sheet, plain), U("4"));
    // A recounted fraction is shown with two decimals, a whole number with none.
    EXPECT_EQ(Day(sheet, a, 5), U("1.50"));
    EXPECT_TRUE(sheet.KeyText(plain).isEmpty()) << "a new row has no key until saved";

    // a second recount starts again from the rows as stored
    sheet.Recount(Db(), 2026, 13);
    // The rows added by the first recount were never saved. They must be replaced and not counted
    // on top, or day 5 would come out as 8.
    ASSERT_EQ(sheet.Rows(), 2);
    EXPECT_EQ(Day(sheet, RowOf(sheet, "桌"), 5), U("5")) << "day 5 of every month";
    EXPECT_EQ(Day(sheet, RowOf(sheet, "桌"), 1), U("100"));
    // Month 13 takes the whole of 2026: 2 in January, 3 and 1 in March and 100 in April make 106.
    // The sale of 2025 stays out.
    EXPECT_EQ(Subtotal(sheet, RowOf(sheet, "桌")), U("106"));
}

// The order follows the day of the first sale and not the order of the lines: 柜 on the 1st, Desk
// on the 5th, 椅 on the 20th, though 椅 was entered first.
TEST_F(SalesStatTest, RecountListsProductsInTheOrderFirstSold)
{
    Sale("2026-03-20 09:00:00", "椅", "", 1);
    Sale("2026-03-05 09:00:00", "Desk", "B", 2);
    Sale("2026-03-05 09:00:00", "柜", "", 1);
    Sale("2026-03-05 11:00:00", "DESK", "b", 3);
    Sale("2026-03-01 08:00:00", "柜", "", 4);
    SalesStat::CSalesSheet sheet;
    sheet.Load(Db());
    sheet.Recount(Db(), 2026, 3);
    ASSERT_EQ(sheet.Rows(), 3) << "names of one day differing in letter case only are one product";
    EXPECT_EQ(sheet.Text(0, 2), U("柜"));
    // Either spelling may give the row its name, so the comparison is made in capitals.
    EXPECT_EQ(sheet.Text(1, 2).toUpper(), U("DESK(B)"));
    EXPECT_EQ(sheet.Text(2, 2), U("椅"));
    EXPECT_EQ(Day(sheet, 1, 5), U("5"));
    // 柜 has 4 on the 1st and 1 on the 5th.
    EXPECT_EQ(Subtotal(sheet, 0), U("5"));
    EXPECT_EQ(sheet.Text(2, 0), U("3")) << "row numbers";
}

// Months 1 to 13 pass with an empty text. For 0 only the refusal itself is checked, not its
// wording.
TEST(SalesMonth, Refusals)
{
    EXPECT_EQ(SalesStat::MonthRefusal(14), U("月份不能大于13,13表示全年"));
    EXPECT_EQ(SalesStat::MonthRefusal(13), QString());
    EXPECT_EQ(SalesStat::MonthRefusal(1), QString());
    EXPECT_FALSE(SalesStat::MonthRefusal(0).isEmpty());
}

TEST(SalesKey, CutTo50BytesOnAWholeCharacter)
{
    // The blank at the end of the product is dropped before the bracket; otherwise the same
    // product would get two keys.
    EXPECT_EQ(SalesStat::KeyOf(U("桌 "), U("A")), U("桌(A)"));
    const QString name = QString(24, QChar(0x684C)); // 48 bytes
    const QString key = SalesStat::KeyOf(name, U("规格"));
    // 48 bytes of name and the bracket make 49. The next character needs two bytes and would reach
    // 51, so the key stops one byte short of 50 and does not split it.
    EXPECT_EQ(Gbk::ByteLength(key), 49);
    EXPECT_EQ(key, name + U("("));
}

// A stored product without sales in the month has to be written too, or its old figures would pass
// for this month's.
TEST_F(SalesStatTest, ZeroRowIsSavedAsZerosAndNewRowsAreAdded)
{
    Insert(U("产品类别月销售统计"), {{"产品类别", U("椅")}, {"1日", 4}, {"小计", 4}, {"合计", 40}});
    Sale("2026-03-02 09:00:00", "桌", "", 2);
    SalesStat::CSalesSheet sheet;
    sheet.Load(Db());
    sheet.Recount(Db(), 2026, 3);
    ASSERT_EQ(sheet.Rows(), 2);
    ASSERT_TRUE(sheet.Save(Db(), Fields()));
    // 椅 goes from 4 to 0 and 桌 is new, so both rows count as written.
    EXPECT_EQ(sheet.RowsWritten(), 2);
    EXPECT_EQ(Num(U("SELECT \"1日\" FROM 产品类别月销售统计 WHERE 产品类别='椅'")), 0);
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计 WHERE 产品类别='椅'")), 0);
    // 合计 is outside the recount and keeps its 40.
    EXPECT_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别='椅'")), 40);
    EXPECT_EQ(Num(U("SELECT \"2日\" FROM 产品类别月销售统计 WHERE 产品类别='桌'")), 2);
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计 WHERE 产品类别='桌'")), 2);
    EXPECT_EQ(sheet.KeyText(1), Value(U("SELECT 编号 FROM 产品类别月销售统计 WHERE 产品类别='桌'")).toString())
        << "the new row shows its key";
    // nothing changed since: a second save writes nothing and adds nothing
    ASSERT_TRUE(sheet.Save(Db(), Fields()));
    EXPECT_EQ(sheet.RowsWritten(), 0);
    EXPECT_EQ(Count(U("产品类别月销售统计")), 2);
    // a recount that finds what is stored writes nothing either
    sheet.Recount(Db(), 2026, 3);
    ASSERT_TRUE(sheet.Save(Db(), Fields()));
    EXPECT_EQ(sheet.RowsWritten(), 0);
}

TEST_F(SalesStatTest, ARecountAndASaveLeaveTheShownSheetUntilWhatTheyMadeIsTaken)
{
    // the sheet shown while a recount and a save run beside the window stays as it is
    Insert(U("产品类别月销售统计"), {{"产品类别", U("椅")}, {"1日", 4}, {"小计", 4}, {"合计", 40}});
    Sale("2026-03-02 09:00:00", "桌", "", 2);
    Sale("2026-03-03 09:00:00", "柜", "", 1);
    Sale("2026-03-03 10:00:00", "凳", "A", 5);
    SalesStat::CSalesSheet shown;
    shown.Load(Db());
    // A copy of the shown texts, taken before the recount so that any change to the sheet shows.
    const QVector<QStringList> read = shown.RowTexts();
    SalesStat::CSalesSheet recounted = shown.Recounted(Db(), 2026, 3);
    EXPECT_EQ(shown.RowTexts(), read);
    // The stored 椅 and the three products sold: 桌, 柜 and 凳(A).
    ASSERT_EQ(recounted.Rows(), 4);
    const QVector<QStringList> counted = recounted.RowTexts();

    SalesStat::CSalesSheet::Written written;
    // The records are stored by now, but what the sheet should learn from it, such as the new
    // keys, waits in written.
    ASSERT_TRUE(recounted.Write(Db(), Fields(), written));
    EXPECT_EQ(written.rows, 4);
    EXPECT_EQ(recounted.RowTexts(), counted) << "nothing taken before Apply";
    EXPECT_EQ(Count(U("产品类别月销售统计")), 4);

    // The result is moved in, so written is used up and must not be applied again.
    recounted.Apply(std::move(written));
    EXPECT_EQ(recounted.RowsWritten(), 4);
    for (int r = 0; r < recounted.Rows(); ++r)
        EXPECT_EQ(recounted.KeyText(r),
                  Value(U("SELECT 编号 FROM 产品类别月销售统计 WHERE 产品类别=?"), {recounted.Text(r, 2)}).toString())
            << "each added row shows its own record's key: " << recounted.Text(r, 2).toStdString();
    EXPECT_EQ(Num(U("SELECT \"3日\" FROM 产品类别月销售统计 WHERE 产品类别='凳(A)'")), 5);
    // After Apply the sheet takes its own figures as the stored ones, so nothing is left to write.
    ASSERT_TRUE(recounted.Save(Db(), Fields()));
    EXPECT_EQ(recounted.RowsWritten(), 0);

    // an added row is then written through its key, as every stored row
    const int chest = RowOf(recounted, "柜");
    // Two past the first figure column is 3日. It held 1 from the recount; as the only day sold,
    // its 7 becomes 小计 as well.
    recounted.Type(chest, SalesStat::kFirstFigureColumn + 2, U("7"));
    ASSERT_TRUE(recounted.Save(Db(), Fields()));
    EXPECT_EQ(recounted.RowsWritten(), 1);
    EXPECT_EQ(Num(U("SELECT \"3日\" FROM 产品类别月销售统计 WHERE 产品类别='柜'")), 7);
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计 WHERE 产品类别='柜'")), 7);
    EXPECT_EQ(Count(U("产品类别月销售统计")), 4);
}

// Throwing from the progress callback is the way to stop a save, and it has to work up to the last
// report.
TEST_F(SalesStatTest, ASaveToldItsProgressAndStoppedBeforeItsCommitWritesNothing)
{
    Insert(U("产品类别月销售统计"), {{"产品类别", U("椅")}, {"1日", 4}, {"小计", 4}});
    // 1500 products and the stored 椅, which the recount sets to 0, make 1501 rows to write.
    for (int n = 0; n < 1500; ++n)
        Sale("2026-03-02 09:00:00", qPrintable(U("品%1").arg(n)), "", 1);
    SalesStat::CSalesSheet sheet;
    sheet.Load(Db());
    sheet.Recount(Db(), 2026, 3);
    ASSERT_EQ(sheet.Rows(), 1501);
    const QString before = DumpAllTables(Db());
    const QVector<QStringList> shown = sheet.RowTexts();
    // A type of its own, so that no other exception can satisfy the check below.
    struct Stopped {};
    QVector<qint64> told;
    SalesStat::CSalesSheet::Written written;
    EXPECT_THROW(sheet.Write(Db(), Fields(), written,
                             [&told](qint64 done, qint64 total) {
                                 told << done;
                                 EXPECT_EQ(total, 1501);
                                 // At this point all rows have been sent but not committed, the
                                 // latest moment at which stopping can still undo them.
                                 if (done == total)
                                     throw Stopped{};
                             }),
                 Stopped);
    // Progress is told at the start, after 1000 rows and at the end.
    EXPECT_EQ(told, (QVector<qint64>{0, 1000, 1501}));
    EXPECT_EQ(DumpAllTables(Db()), before) << "stopped before the commit: nothing written";
    EXPECT_EQ(sheet.RowTexts(), shown);
    // The stopped write must leave neither an open transaction nor rows marked as saved, or this
    // second try would fail or leave rows out.
    ASSERT_TRUE(sheet.Save(Db(), Fields())) << "the connection goes on";
    EXPECT_EQ(Count(U("产品类别月销售统计")), 1501);
}

TEST_F(SalesStatTest, TypedCellsAreCheckedAndSavedWithTheSubtotal)
{
    Insert(U("产品类别月销售统计"), {{"产品类别", U("椅")}, {"1日", 4}, {"小计", 4}, {"合计", 40}});
    Insert(U("产品类别月销售统计"), {{"产品类别", U("桌")}, {"1日", 1}, {"小计", 1}});
    SalesStat::CSalesSheet sheet;
    sheet.Load(Db());
    // The steps below use fixed row numbers: 0 is 椅 and 1 is 桌.
    ASSERT_EQ(sheet.Text(0, 2), U("椅"));
    const QString before = DumpAllTables(Db());
    // a cell that is no number refuses the save and names its row and field
    sheet.Type(1, SalesStat::kFirstFigureColumn + 2, U("12.5%"));
    CSaveOutcome o = sheet.Save(Db(), Fields());
    EXPECT_EQ(o.status, SaveStatus::Refused);
    // The line counts from 0, so this is the row of 桌.
    EXPECT_EQ(o.line, 1);
    EXPECT_EQ(o.field, U("3日"));
    EXPECT_EQ(DumpAllTables(Db()), before);
    // a number: 小计 follows the days
    sheet.Type(1, SalesStat::kFirstFigureColumn + 2, U("2.5"));
    ASSERT_TRUE(sheet.Save(Db(), Fields()));
    EXPECT_EQ(sheet.RowsWritten(), 1);
    // Day 1 with 1 and day 3 with 2.5; nobody typed the 3.5.
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计 WHERE 产品类别='桌'")), 3.5);
    EXPECT_EQ(Subtotal(sheet, 1), U("3.5"));
    // 合计 is kept by the sales: a row changed meanwhile by a sale is still saved when the
    // fields the save writes are as read, and refused when one of them is not
    Db().Execute(U("UPDATE 产品类别月销售统计 SET 合计=合计+1 WHERE 产品类别='椅'"));
    sheet.Type(0, SalesStat::kFirstFigureColumn, U("5"));
    ASSERT_TRUE(sheet.Save(Db(), Fields()));
    // The sale's 40 + 1 survives: the save did not write back the 40 it had read.
    EXPECT_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别='椅'")), 41);
    // 9日 was not typed here, but it is among the figures the save writes, so a change to it
    // elsewhere counts as a conflict.
    Db().Execute(U("UPDATE 产品类别月销售统计 SET \"9日\"=1 WHERE 产品类别='椅'"));
    sheet.Type(0, SalesStat::kFirstFigureColumn, U("6"));
    const QString changed = DumpAllTables(Db());
    o = sheet.Save(Db(), Fields());
    EXPECT_EQ(o.status, SaveStatus::Refused);
    EXPECT_EQ(o.message, RowChangedByOthersText());
    EXPECT_EQ(DumpAllTables(Db()), changed);
}

// Guards the upper end of the sum: with 1日 and 31日 alone, a loop ending one day early would give 1
// and not 3.
TEST_F(SalesStatTest, TheLastDayCountsInTheSubtotal)
{
    // a save: the subtotal of 1日 and 31日
    Insert(U("产品类别月销售统计"), {{"产品类别", U("桌")}, {"1日", 1}, {"小计", 1}});
    SalesStat::CSalesSheet sheet;
    sheet.Load(Db());
    sheet.Type(0, SalesStat::kFirstFigureColumn + 30, U("2"));
    ASSERT_TRUE(sheet.Save(Db(), Fields()));
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计 WHERE 产品类别='桌'")), 3);
    EXPECT_EQ(Subtotal(sheet, 0), U("3"));
    // the monthly table's recomputation of a row (fields by grid column)
    QStringList row(SalesStat::kSubtotal + 2);
    row[SalesStat::kFirstDay] = U("1");
    row[SalesStat::kFirstDay + 30] = U("2");
    SalesStat::Subtotal(row);
    EXPECT_EQ(row[SalesStat::kSubtotal], U("3"));
    row[SalesStat::kFirstDay].clear();
    SalesStat::Subtotal(row);
    // An emptied day counts as 0, and the old subtotal is replaced, not added to.
    EXPECT_EQ(row[SalesStat::kSubtotal], U("2"));
}

// Rows sent together in one statement must not swap values. Each row therefore gets figures made
// from its own number, and all of them are read back.
TEST_F(SalesStatTest, ASaveWritesExactlyTheChangedRowsInStatementsOfManyRows)
{
    // more rows than one statement writes, the changed ones spread over all of them; row n
    // is 品n (the list shows them by 合计)
    const int rows = 450;
    // One transaction around the 450 inserts, committed before the sheet is loaded.
    Db().BeginWork();
    for (int n = 0; n < rows; ++n)
        Insert(U("产品类别月销售统计"),
               {{"产品类别", U("品%1").arg(n, 3, 10, QLatin1Char('0'))}, {"1日", n + 1}, {"小计", n + 1}, {"合计", 100 + n}});
    Db().CommitWork();
    SalesStat::CSalesSheet sheet;
    sheet.Load(Db());
    ASSERT_EQ(sheet.Rows(), rows);
    // The sheet's order is not the order of insertion, so a row is recognised by the digits after
    // 品.
    auto number = [](const SalesStat::CSalesSheet& s, int r) { return s.Text(r, 2).mid(1).toInt(); };
    auto typedDay2 = [](int n) { return n % 2 == 0; };
    const int totalColumn = SalesStat::kFirstFigureColumn + SalesStat::kTotalFigure;
    for (int r = 0; r < rows; ++r) {
        const int n = number(sheet, r);
        if (typedDay2(n))
            sheet.Type(r, SalesStat::kFirstFigureColumn + 1, QString::number(n + 0.5));
        // 品5 is odd and changes only here; 品300 is even and already has a typed day. Both give 合计
        // a value that no pattern would produce.
        if (n == 5 || n == 300)
            sheet.Type(r, totalColumn, n == 5 ? U("7") : U("8"));
    }
    // The even numbers 0 to 448 are 225 rows and 品5 makes 226. 品300 is one of the 225 and must not
    // count again.
    const int changed = (rows + 1) / 2 + 1; // 品300 is typed twice

    // another workstation changed a field of one of them: nothing is written
    Db().Execute(U("UPDATE 产品类别月销售统计 SET \"3日\"=9 WHERE 产品类别='品440'"));
    const QString before = DumpAllTables(Db());
    CSaveOutcome o = sheet.Save(Db(), Fields());
    EXPECT_EQ(o.status, SaveStatus::Refused);
    EXPECT_EQ(o.message, RowChangedByOthersText());
    EXPECT_EQ(DumpAllTables(Db()), before);

    // as read again: the changed rows are stored, exactly, and no other
    Db().Execute(U("UPDATE 产品类别月销售统计 SET \"3日\"=NULL WHERE 产品类别='品440'"));
    // Nothing is typed again: the refused save kept the typed cells in the sheet. 3日 is set back
    // to NULL because it was never filled.
    ASSERT_TRUE(sheet.Save(Db(), Fields()));
    EXPECT_EQ(sheet.RowsWritten(), changed);
    EXPECT_EQ(Count(U("产品类别月销售统计")), rows);
    SalesStat::CSalesSheet stored;
    // A second sheet reads the records afresh, so the comparison does not rest on what the saving
    // sheet remembers.
    stored.Load(Db());
    ASSERT_EQ(stored.Rows(), rows);
    QSet<int> seen;
    for (int r = 0; r < rows; ++r) {
        const int n = number(stored, r);
        seen.insert(n);
        const double day2 = typedDay2(n) ? n + 0.5 : 0;
        // Every figure is checked, the untouched days as 0. For 品300 that means 301, 300.5, a
        // subtotal of 601.5 and the typed total 8; for 品5 it is 6, 0, 6 and 7.
        for (int f = 0; f < SalesStat::kFigures; ++f) {
            double want = 0;
            if (f == 0)
                want = n + 1;
            else if (f == 1)
                want = day2;
            else if (f == SalesStat::kSubtotalFigure)
                want = n + 1 + day2;
            else if (f == SalesStat::kTotalFigure)
                want = n == 5 ? 7 : n == 300 ? 8 : 100 + n;
            EXPECT_EQ(stored.Figure(r, f), want) << "品" << n << " figure " << f;
        }
    }
    // 450 different numbers in 450 rows: none is missing and none appears twice.
    EXPECT_EQ(seen.size(), rows);
    ASSERT_TRUE(sheet.Save(Db(), Fields()));
    EXPECT_EQ(sheet.RowsWritten(), 0);
}

// A share is the cell divided by the sum of the whole parts in its column. For 1日 that sum is 3 +
// 1 + 0 = 4, so 3 gives 75.0%, 1 gives 25.0% and 0.4 gives 10.0%. The shares need not add up to
// 100%.
TEST_F(SalesStatTest, SharesOfEachColumnForShowingOnly)
{
    Insert(U("产品类别月销售统计"), {{"产品类别", U("甲")}, {"1日", 3}, {"2日", 0.5}, {"小计", 3.5}});
    Insert(U("产品类别月销售统计"), {{"产品类别", U("乙")}, {"1日", 1}, {"小计", 200}});
    Insert(U("产品类别月销售统计"), {{"产品类别", U("丙")}, {"1日", 0.4}, {"小计", 0}}); // its whole part adds nothing
    SalesStat::CSalesSheet sheet;
    sheet.Load(Db()); // 小计 descending: 乙, 甲, 丙
    ASSERT_EQ(sheet.Text(0, 2), U("乙"));
    const int day1 = SalesStat::kFirstFigureColumn, day2 = day1 + 1, subtotal = day1 + SalesStat::kSubtotalFigure;
    EXPECT_EQ(sheet.Text(1, day1, true), U("75.0%"));
    EXPECT_EQ(sheet.Text(0, day1, true), U("25.0%"));
    EXPECT_EQ(sheet.Text(2, day1, true), U("10.0%"));
    // The whole part of 0.5 is 0, so there is nothing to divide by and the number itself is shown.
    EXPECT_EQ(sheet.Text(1, day2, true), U("0.5")) << "a column whose whole numbers sum to 0 keeps its numbers";
    // 200 of 200 + 3 + 0 is 98.5%.
    EXPECT_EQ(sheet.Text(0, subtotal, true), U("98.5%"));
    EXPECT_EQ(sheet.Text(2, subtotal, true), QString()) << "0.0% shows empty";
    // Without the third argument the same cell gives its number again: the share is worked out for
    // display and not stored in the row.
    EXPECT_EQ(sheet.Text(1, day1), U("3")) << "the rows keep their numbers";
}

} // namespace
