// 出入库统计: period figures from the movements, count check, unit note, marks and the save.
#include "StockListFixture.h"

#include "stock/StockStat.h"
#include "support/TestEngine.h"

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
    EXPECT_EQ(grid.GetCellBkColor(r, list.m_nFieldCol[SF_NAME]), StockGreenMark());

    const int q = RowOf(quiet);
    for (int field : {SF_IN, SF_IN_AMOUNT, SF_OUT, SF_OUT_AMOUNT})
        EXPECT_TRUE(list.CellText(q, field).isEmpty()) << field;
    EXPECT_EQ(list.CellText(q, SF_OPENING), U("0"));
    EXPECT_EQ(grid.GetCellBkColor(q, list.m_nFieldCol[SF_NAME]), StockGreyMark());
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

// The whole list at once gives every product what its own movements give it, one product at
// a time; a product whose figures stay is not written, and a second run writes nothing.
TEST_F(StockStatsTest, EveryProductGetsTheFiguresOfItsOwnMovements)
{
    const QString none = Insert({{"产品名称", U("无流水")}, {"仓库数", 3.0}, {"库存数", 3.0}, {"入库数", 4.0}, {"序号", 1}});
    const QString outOnly = Insert({{"产品名称", U("只出")}, {"门店数", 1.0}, {"仓库数", 2.0}, {"库存数", 9.0}, {"序号", 2}});
    const QString several = Insert({{"产品名称", U("多库")}, {"仓库数", 6.5}, {"库存数", 6.5}, {"序号", 3}});
    const QString same = Insert({{"产品名称", U("不变")}, {"仓库数", 2.0}, {"库存数", 2.0}, {"入库数", 2.0},
                                 {"入库金额", 6.0}, {"出库数", 1.0}, {"出库金额", 4.0}, {"上期盘存", 1.0}, {"序号", 4}});
    Move(outOnly, "2026-03-05", "出库", 2, 3);
    Move(outOnly, "2026-03-06", "出库", 0.25, 8);
    Move(outOnly, "2026-02-01", "出库", 1, 1);
    const qlonglong a = Move(several, "2026-03-02", "入库", 4, 1.5);
    const qlonglong b = Move(several, "2026-03-03", "入库", 2.5, 2);
    const qlonglong c = Move(several, "2026-03-04", "出库", 1, 9);
    Move(several, "2026-01-15", "入库", 8, 1);
    for (const auto& [key, warehouse] : {std::pair{a, "一号库"}, std::pair{b, "二号库"}, std::pair{c, "三号库"}})
        Db().Execute(U("UPDATE 出入库明细 SET 仓库名称=? WHERE 序号=?"), {U(warehouse), key});
    Move(same, "2026-02-10", "入库", 1, 5);
    Move(same, "2026-03-10", "入库", 2, 3);
    Move(same, "2026-03-11", "出库", 1, 4);
    // a product whose row the save writes fails it
    TestEngine::RefuseWrites(Db(), U("产品"), U("UPDATE"), U("NEW.产品编码 = ") + same, U("不应写入"));

    ListAll();
    ASSERT_TRUE(StockStat::Recompute(list, U("2026-3-1"), U("2026-3-31")));
    const StockSaveResult saved = list.Save();
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.rowsWritten, 3);

    // each product on its own, its movements summed one query at a time
    const QString from = U("2026-03-01 00:00:00"), end = U("2026-04-01 00:00:00");
    auto sum = [&](const QString& code, const char* what, const char* direction, const char* when) {
        return Db().QueryValue(U("SELECT COALESCE(SUM(") + U(what) + U("),0) FROM 出入库明细 WHERE 产品编码=? AND 出入库=? AND ")
                                   + U(when),
                               {code.toLongLong(), U(direction), from, end})
            .toDouble();
    };
    for (const QString& code : {none, outOnly, several, same}) {
        SCOPED_TRACE(Product(code, "产品名称").toStdString());
        const char* period = "日期>=? AND 日期<?";
        const char* before = "日期<? AND ?<>''";
        EXPECT_EQ(Product(code, "入库数").toDouble(), sum(code, "数量", "入库", period));
        EXPECT_EQ(Product(code, "入库金额").toDouble(), sum(code, "数量*单价", "入库", period));
        EXPECT_EQ(Product(code, "出库数").toDouble(), sum(code, "数量", "出库", period));
        EXPECT_EQ(Product(code, "出库金额").toDouble(), sum(code, "数量*单价", "出库", period));
        EXPECT_EQ(Product(code, "上期盘存").toDouble(), sum(code, "数量", "入库", before) - sum(code, "数量", "出库", before));
        EXPECT_EQ(Product(code, "库存数").toDouble(),
                  Product(code, "门店数").toDouble() + Product(code, "仓库数").toDouble());
    }
    // the recomputed cells show what was stored
    const int r = RowOf(outOnly);
    EXPECT_EQ(list.CellText(r, SF_OUT), U("2.25"));
    EXPECT_EQ(list.CellText(r, SF_OUT_AMOUNT), U("8"));
    EXPECT_EQ(list.CellText(r, SF_OPENING), U("-1"));
    EXPECT_TRUE(list.CellText(r, SF_IN).isEmpty());
    EXPECT_EQ(list.CellText(r, SF_STOCK), U("3.000000"));

    // the same period again on the same list: every figure stays, nothing to write
    ASSERT_TRUE(StockStat::Recompute(list, U("2026-3-1"), U("2026-3-31")));
    EXPECT_FALSE(list.HasEdits());
    // a later edit of a stored figure is checked against what the save stored
    EditCell(r, SF_OUT, U("5"));
    EditCell(r, SF_OPENING, U("0"));
    ASSERT_TRUE(list.Save().ok);
    EXPECT_EQ(Product(outOnly, "出库数").toDouble(), 5);
    EXPECT_EQ(Product(outOnly, "上期盘存").toDouble(), 0);
}
