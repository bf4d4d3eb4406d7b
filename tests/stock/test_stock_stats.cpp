// 出入库统计: period figures from the movements, count check, unit note, marks and the save.
#include "StockListFixture.h"

#include "stock/StockStat.h"

namespace {

class StockStatsTest : public StockListFixture {};

} // namespace

TEST_F(StockStatsTest, RecomputesThePeriodFromTheMovements)
{
    const QString a = Insert({{"产品名称", U("甲")}, {"门店数", 2.0}, {"仓库数", 4.0}, {"库存数", 7.0},
                              {"入库数", 99.0}, {"序号", 1}});
    const QString quiet = Insert({{"产品名称", U("无流水")}, {"仓库数", 0.0}, {"入库数", 5.0}, {"出库数", 5.0},
                                  {"上期盘存", 3.0}, {"序号", 2}});
    const QString c = Insert({{"产品名称", U("七个")}, {"门店数", 2.0}, {"仓库数", 5.0}, {"库存数", 7.0}, {"序号", 3}});
    Move(a, "2026-02-27 09:00:00", "入库", 10, 2);     // before: opening
    Move(a, "2026-02-28 23:59:59", "出库", 3, 5);      // before: opening
    Move(a, "2026-03-01 00:00:00", "入库", 2.5, 4);    // first moment of the period
    Move(a, "2026-03-31 15:00:00", "入库", 1, 10);     // the last day counts
    Move(a, "2026-04-01 00:00:00", "入库", 100, 1);    // after the period
    Move(a, "2026-03-10", "出库", 1.5, 6, "调库");     // every reason counts
    Move(a, "2026-03-11", "其他", 50, 1);              // neither in nor out
    ListAll();
    ASSERT_TRUE(StockStat::Recompute(list, U("2026-3-1"), U("2026-3-31")));

    const int r = RowOf(a);
    EXPECT_EQ(list.CellText(r, SF_IN), U("3.5"));
    EXPECT_EQ(list.CellText(r, SF_IN_AMOUNT), U("20"));
    EXPECT_EQ(list.CellText(r, SF_OUT), U("1.5"));
    EXPECT_EQ(list.CellText(r, SF_OUT_AMOUNT), U("9"));
    EXPECT_EQ(list.CellText(r, SF_OPENING), U("7"));
    // 门店数 2 + 仓库数 4 differ from 库存数 7: six decimals, not trimmed
    EXPECT_EQ(list.CellText(r, SF_STOCK), U("6.000000"));
    // 7 + 3.5 − 1.5 is not 仓库数 4: green
    EXPECT_EQ(grid.GetCellBkColor(r, list.m_nFieldColumn[SF_NAME]), StockGreenMark());

    const int q = RowOf(quiet);
    for (int field : {SF_IN, SF_IN_AMOUNT, SF_OUT, SF_OUT_AMOUNT})
        EXPECT_TRUE(list.CellText(q, field).isEmpty()) << field;
    EXPECT_EQ(list.CellText(q, SF_OPENING), U("0"));
    EXPECT_EQ(grid.GetCellBkColor(q, list.m_nFieldColumn[SF_NAME]), StockGreyMark());
    EXPECT_EQ(list.CellText(RowOf(c), SF_STOCK), U("7"));

    // the save writes the recomputed figures
    ASSERT_TRUE(list.Save().ok);
    EXPECT_EQ(Product(a, "入库数").toDouble(), 3.5);
    EXPECT_EQ(Product(a, "入库金额").toDouble(), 20);
    EXPECT_EQ(Product(a, "出库金额").toDouble(), 9);
    EXPECT_EQ(Product(a, "上期盘存").toDouble(), 7);
    EXPECT_EQ(Product(a, "库存数").toDouble(), 6);
    EXPECT_EQ(Product(quiet, "入库数").toDouble(), 0);
    EXPECT_EQ(Product(quiet, "上期盘存").toDouble(), 0);
}

TEST_F(StockStatsTest, RefusesABadPeriodAndAnEmptyList)
{
    Insert({{"产品名称", U("甲")}, {"序号", 1}});
    ListAll();
    m_messages.clear();
    EXPECT_FALSE(StockStat::Recompute(list, U("2026-3-x"), U("2026-3-31")));
    EXPECT_FALSE(StockStat::Recompute(list, U("2026-3-1"), U("")));
    EXPECT_EQ(m_messages, (QStringList{U("日期1格式不对！"), U("日期2格式不对！")}));
    EXPECT_FALSE(list.HasEdits());
    list.m_strCategory = U("无");
    ListAll();
    EXPECT_FALSE(StockStat::Recompute(list, U("2026-3-1"), U("2026-3-31")));
}

TEST_F(StockStatsTest, UnitNotes)
{
    struct Case {
        const char* remark;
        double stock;
        double ratio2;
        const char* result;
    } cases[] = {
        {"", 35, 10, "3箱,"},
        {"3箱,", 5, 10, ""},           // a later run with less stock removes the note
        {"3箱,旧", 10, 10, "旧"},       // exactly 1 adds none
        {"箱,头", 35, 10, "3箱,箱,头"}, // a note at the very start stays
        {"备注", 35, 0, "备注"},        // no 系数2: no note
    };
    for (const Case& c : cases)
        EXPECT_EQ(StockStat::UnitNote(U(c.remark), U("箱"), c.stock, c.ratio2), U(c.result)) << c.remark;
    // a note that makes 备注 longer than 50 bytes is cut on a character boundary
    const QString cut = StockStat::UnitNote(QString(24, QChar(u'长')), U("箱"), 35, 10);
    EXPECT_EQ(cut, U("3箱,") + QString(23, QChar(u'长')));

    const QString a = Insert({{"产品名称", U("甲")}, {"中间单位", U("箱")}, {"系数2", 10}, {"仓库数", 35.0},
                              {"库存数", 35.0}, {"备注", U("易碎")}, {"序号", 1}});
    ListAll();
    ASSERT_TRUE(StockStat::Recompute(list, U("2026-3-1"), U("2026-3-31")));
    EXPECT_EQ(list.CellText(RowOf(a), SF_REMARK), U("3箱,易碎"));
    ASSERT_TRUE(list.Save().ok);
    EXPECT_EQ(Product(a, "备注"), U("3箱,易碎"));
}
