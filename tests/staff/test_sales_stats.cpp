// The monthly sales statistics: the recount from the sales lines, the percentage view and
// the save of recounted rows.
#include "StaffFixture.h"

#include "core/Gbk.h"
#include "staff/SalesStatRules.h"

namespace {

class SalesStatTest : public StaffFixture {
protected:
    void Sale(const char* date, const char* product, const char* spec, double qty)
    {
        Insert(U("销货明细"), {{"日期", U(date)}, {"产品", U(product)}, {"规格", U(spec)}, {"数量", qty}});
    }
    const QStringList* RowOf(const QVector<QStringList>& rows, const char* key)
    {
        for (const QStringList& r : rows)
            if (r[2] == U(key))
                return &r;
        return nullptr;
    }
};

TEST_F(SalesStatTest, RecountOfAMonthAndOfTheYear)
{
    Sale("2026-01-05 09:00:00", "桌", "", 2);
    Sale("2026-03-05 10:00:00", "桌", "", 3);
    Sale("2026-03-05 11:00:00", "桌", "A", 1.5);
    Sale("2026-03-31 23:59:59", "桌", "", 1);
    Sale("2026-04-01 00:00:00", "桌", "", 100);
    Sale("2025-03-05 00:00:00", "桌", "", 100);
    const MonthTable::Table t = Load("产品类别月销售统计");
    QVector<QStringList> rows = t.rows;
    SalesStat::Recount(Db(), 2026, 3, rows, t.Columns());
    ASSERT_EQ(rows.size(), 2);
    const QStringList* plain = RowOf(rows, "桌");
    const QStringList* a = RowOf(rows, "桌(A)");
    ASSERT_TRUE(plain && a) << "产品 and 产品(A) are two rows";
    EXPECT_EQ((*plain)[SalesStat::kFirstDay + 4], U("3"));
    EXPECT_EQ((*plain)[SalesStat::kFirstDay + 30], U("1"));
    EXPECT_EQ((*plain)[SalesStat::kSubtotal], U("4"));
    EXPECT_EQ((*a)[SalesStat::kFirstDay + 4], U("1.50"));
    EXPECT_TRUE((*plain)[1].isEmpty()) << "a new row has no key until saved";

    rows = t.rows;
    SalesStat::Recount(Db(), 2026, 13, rows, t.Columns());
    EXPECT_EQ((*RowOf(rows, "桌"))[SalesStat::kFirstDay + 4], U("5")) << "day 5 of every month";
    EXPECT_EQ((*RowOf(rows, "桌"))[SalesStat::kFirstDay], U("100"));
    EXPECT_EQ((*RowOf(rows, "桌"))[SalesStat::kSubtotal], U("106"));
}

TEST_F(SalesStatTest, RecountListsProductsInTheOrderFirstSold)
{
    Sale("2026-03-20 09:00:00", "椅", "", 1);
    Sale("2026-03-05 09:00:00", "Desk", "B", 2);
    Sale("2026-03-05 09:00:00", "柜", "", 1);
    Sale("2026-03-05 11:00:00", "DESK", "b", 3);
    Sale("2026-03-01 08:00:00", "柜", "", 4);
    const MonthTable::Table t = Load("产品类别月销售统计");
    QVector<QStringList> rows = t.rows;
    SalesStat::Recount(Db(), 2026, 3, rows, t.Columns());
    ASSERT_EQ(rows.size(), 3) << "names of one day differing in letter case only are one product";
    EXPECT_EQ(rows[0][2], U("柜"));
    EXPECT_EQ(rows[1][2].toUpper(), U("DESK(B)"));
    EXPECT_EQ(rows[2][2], U("椅"));
    EXPECT_EQ(rows[1][SalesStat::kFirstDay + 4], U("5"));
    EXPECT_EQ(rows[0][SalesStat::kSubtotal], U("5"));
}

TEST(SalesMonth, Refusals)
{
    EXPECT_EQ(SalesStat::MonthRefusal(14), U("月份不能大于13,13表示全年"));
    EXPECT_EQ(SalesStat::MonthRefusal(13), QString());
    EXPECT_EQ(SalesStat::MonthRefusal(1), QString());
    EXPECT_FALSE(SalesStat::MonthRefusal(0).isEmpty());
}

TEST(SalesKey, CutTo50BytesOnAWholeCharacter)
{
    EXPECT_EQ(SalesStat::KeyOf(U("桌 "), U("A")), U("桌(A)"));
    const QString name = QString(24, QChar(0x684C)); // 48 bytes
    const QString key = SalesStat::KeyOf(name, U("规格"));
    EXPECT_EQ(Gbk::ByteLength(key), 49);
    EXPECT_EQ(key, name + U("("));
}

TEST_F(SalesStatTest, ZeroRowIsSavedAsZerosAndNewRowsAreAdded)
{
    Insert(U("产品类别月销售统计"), {{"产品类别", U("椅")}, {"1日", 4}, {"小计", 4}, {"合计", 40}});
    Sale("2026-03-02 09:00:00", "桌", "", 2);
    const MonthTable::Table t = Load("产品类别月销售统计");
    QVector<QStringList> rows = t.rows;
    SalesStat::Recount(Db(), 2026, 3, rows, t.Columns());
    ASSERT_EQ(rows.size(), 2);
    ASSERT_TRUE(MonthTable::Save(Db(), t, rows, 3));
    EXPECT_EQ(Num(U("SELECT \"1日\" FROM 产品类别月销售统计 WHERE 产品类别='椅'")), 0);
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计 WHERE 产品类别='椅'")), 0);
    EXPECT_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别='椅'")), 40);
    EXPECT_EQ(Num(U("SELECT \"2日\" FROM 产品类别月销售统计 WHERE 产品类别='桌'")), 2);
    EXPECT_EQ(Num(U("SELECT 小计 FROM 产品类别月销售统计 WHERE 产品类别='桌'")), 2);
    ASSERT_TRUE(MonthTable::Save(Db(), Load("产品类别月销售统计"), rows, 3));
    EXPECT_EQ(Count(U("产品类别月销售统计")), 2) << "a second save updates";
}

TEST(SalesPercent, SharesOfEachColumnForShowingOnly)
{
    QVector<QStringList> rows(3, QStringList(36));
    rows[0][3] = U("3");
    rows[1][3] = U("1");
    rows[2][3] = U("0.4"); // its whole part adds nothing to the column's sum
    rows[0][4] = U("0.5");
    rows[1][34] = U("200");
    const QVector<QStringList> shown = SalesStat::PercentRows(rows);
    EXPECT_EQ(shown[0][3], U("75.0%"));
    EXPECT_EQ(shown[1][3], U("25.0%"));
    EXPECT_EQ(shown[2][3], U("10.0%"));
    EXPECT_EQ(shown[0][4], U("0.5")) << "a column whose whole numbers sum to 0 keeps its numbers";
    EXPECT_EQ(shown[0][34], QString()) << "0.0% shows empty";
    EXPECT_EQ(shown[1][34], U("100.0%"));
    EXPECT_EQ(rows[0][3], U("3")) << "the rows keep their numbers for 保存";
}

} // namespace
