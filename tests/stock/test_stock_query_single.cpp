// The one-product view of the movement query: running balance and its storage, stepping
// through the opener's list, the production plan entry.
#include "test_stock_query_fixture.h"

namespace {

// Tests that step between products call SourceList first, then choose a row. The model steps
// through m_source by pointer and moves its chosen row along, so both sides share one grid.
class SingleProductTest : public StockQueryFixture {
protected:
    // The opener's list: a title row and one row per product.
    void SourceList(const QVector<qlonglong>& codes, const char* category = "成品柜类")
    {
        const char* titles[] = {"序号", "产品编码", "产品类别", "产品名称", "单位", "仓库代号", "门店基数", "仓库数", "门店数"};
        m_source.ResizeCols(9);
        m_source.ResizeRows(codes.size() + 1);
        for (int c = 0; c < 9; ++c)
            m_source.SetCellText(0, c, U(titles[c]));
        for (int r = 1; r <= codes.size(); ++r) {
            m_source.SetCellText(r, 1, QString::number(codes[r - 1]));
            m_source.SetCellText(r, 2, U(category));
            m_source.SetCellText(r, 3, U("书柜"));
            // The counts differ by row, so a test can tell which row was read: row 2 gives a
            // warehouse count of 20 and a shop count of 4.
            m_source.SetCellText(r, 7, QString::number(r * 10));
            m_source.SetCellText(r, 8, r == 2 ? U("4") : U("0"));
        }
        // The model keeps a pointer to this grid, so filling it again changes what the next step
        // reads.
        m_model.m_pSourceGrid = &m_source;
    }
    CChoiceGridCtrl m_source;
};

TEST_F(SingleProductTest, RunningBalanceFollowsTheList)
{
    const qlonglong p = Product();
    Move(p, "2024-03-01", "入库", 10);
    Move(p, "2024-03-02", "出库", 2.5);
    Move(p, "2024-03-03", "出库", 7.5);
    ASSERT_TRUE(OpenProduct(p, 0));
    // Receipts add and issues subtract in date order: 10, then 10 - 2.5 = 7.5, then 7.5 - 7.5 = 0.
    EXPECT_EQ(Column(MS_BALANCE), (QStringList{U("10"), U("7.5"), U("0")}));
    EXPECT_TRUE(m_model.m_ctl.saveBalanceEnabled);
    ASSERT_TRUE(m_model.SaveBalance());
    EXPECT_FALSE(m_model.m_ctl.saveBalanceEnabled);
    // The row is found by its quantity alone, which works because just one movement has 2.5.
    EXPECT_DOUBLE_EQ(Db().QueryValue(U("SELECT 库存余数 FROM 出入库明细 WHERE 数量=2.5")).toDouble(), 7.5);

    const qlonglong q = Product();
    Move(q, "2024-03-01", "出库", 5);
    ASSERT_TRUE(OpenProduct(q, 0));
    // With nothing received before it, an issue of 5 takes the balance below zero; it is not cut
    // off at 0.
    EXPECT_EQ(Column(MS_BALANCE), QStringList{U("-5")});
    // Negative zero must print without its minus sign.
    EXPECT_EQ(BalanceText(-0.0), U("0"));
    EXPECT_EQ(BalanceText(3.125), U("3.125"));
}

TEST_F(SingleProductTest, SteppingThroughTheOpenersList)
{
    const qlonglong a = Product(), b = Product(), c = Product();
    Move(b, "2024-03-01", "入库", 3);
    SourceList({a, b, c});
    m_source.ChooseRow(1, 1);
    ASSERT_TRUE(OpenProduct(a, 10));
    // Row 0 holds the titles, so row 1 has no product before it and the step is refused.
    EXPECT_FALSE(m_model.PrevProduct());
    EXPECT_FALSE(m_model.m_ctl.prevEnabled);

    ASSERT_TRUE(m_model.NextProduct());
    EXPECT_EQ(m_model.m_strProductCode, QString::number(b));
    EXPECT_DOUBLE_EQ(m_model.m_dWarehouseCount, 20);
    EXPECT_DOUBLE_EQ(m_model.m_dShopCount, 4);
    EXPECT_TRUE(m_model.m_ctl.shopVisible);
    EXPECT_EQ(m_model.m_strQuery, U("书柜"));
    EXPECT_EQ(Column(MS_BALANCE), QStringList{U("3")});
    EXPECT_TRUE(m_model.m_ctl.planVisible); // a finished product for an administrator
    EXPECT_TRUE(m_model.m_ctl.stocktakeVisible);

    ASSERT_TRUE(m_model.NextProduct());
    EXPECT_FALSE(m_model.m_ctl.nextEnabled);
    // Row 3 is the last; the refused step must leave it chosen, which the next check confirms.
    EXPECT_FALSE(m_model.NextProduct());
    EXPECT_EQ(m_source.GetChosenRow(), 3) << "the opener's list shows the product stepped to";
    ASSERT_TRUE(m_model.PrevProduct());
    ASSERT_TRUE(m_model.PrevProduct());
    EXPECT_FALSE(m_model.m_ctl.prevEnabled);
    EXPECT_TRUE(m_model.m_ctl.nextEnabled);

    // Product b showed the plan entry before. With its row now in another category, stepping to it
    // again must hide the entry.
    SourceList({a, b}, "原材料");
    ASSERT_TRUE(m_model.NextProduct());
    EXPECT_FALSE(m_model.m_ctl.planVisible);
}

TEST_F(SingleProductTest, AddToPlanWritesBothTablesAndOverwrites)
{
    const qlonglong withModel = Insert({{"产品名称", U("书柜")}, {"规格型号", U("1.8米")}, {"序号", 12}});
    const qlonglong plain = Insert({{"产品名称", U("书柜")}, {"序号", 13}});
    Move(withModel, "2024-12-01", "入库", 30);
    Move(plain, "2024-12-02", "入库", 9);
    // In December the next month is January, so the plan must land in the "1月" column across the
    // year end.
    m_model.m_today = QDate(2024, 12, 15);
    ASSERT_TRUE(OpenProduct(withModel, 0));
    EXPECT_EQ(m_model.m_nPlanNextMonth, 10);
    ASSERT_TRUE(m_model.AddToPlan());
    EXPECT_EQ(Db().QueryValue(U("SELECT 产品名称 FROM 生产计划表 WHERE 产品编码=?"), {withModel}).toString(),
              U("书柜(1.8米)"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 月计划 FROM 生产计划表 WHERE 产品编码=?"), {withModel}).toInt(), 10);
    EXPECT_EQ(Db().QueryValue(U("SELECT 排序号 FROM 生产计划表 WHERE 产品编码=?"), {withModel}).toInt(), 12);
    EXPECT_EQ(Db().QueryValue(U("SELECT \"1月\" FROM 生产计划月表 WHERE 产品编码=?"), {withModel}).toInt(), 10);

    m_model.m_nPlanNextMonth = 4; // typed in the box
    ASSERT_TRUE(m_model.AddToPlan());
    // The second entry for the same product replaces its row in both tables. The unfiltered query
    // below relies on that single row.
    EXPECT_EQ(Count("生产计划表"), 1);
    EXPECT_EQ(Count("生产计划月表"), 1);
    EXPECT_EQ(Db().QueryValue(U("SELECT \"1月\" FROM 生产计划月表")).toInt(), 4);

    ASSERT_TRUE(OpenProduct(plain, 0));
    ASSERT_TRUE(m_model.AddToPlan());
    EXPECT_EQ(Db().QueryValue(U("SELECT 产品名称 FROM 生产计划表 WHERE 产品编码=?"), {plain}).toString(), U("书柜"));

    // no estimate, or a list whose first row names no product: nothing
    m_model.m_nPlanNextMonth = 0;
    EXPECT_FALSE(m_model.AddToPlan());
    const qlonglong empty = Product();
    ASSERT_TRUE(OpenProduct(empty, 0));
    // Set after opening and above zero, so the refusal comes from the empty list and not from a
    // missing estimate.
    m_model.m_nPlanNextMonth = 5;
    EXPECT_FALSE(m_model.AddToPlan());
    // One row each for withModel and plain; the two refused calls added none.
    EXPECT_EQ(Count("生产计划表"), 2);
}

} // namespace
