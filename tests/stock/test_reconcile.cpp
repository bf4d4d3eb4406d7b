// 补平 and 盘点(初始化) of the product the movement query shows.
#include "test_stock_query_fixture.h"

#include "stock/ProductReconcile.h"
#include "support/TableQuestions.h"

namespace {

// Drives the two corrections of a product's stock, 补平 and 盘点, against the test database. Setup
// seeds one product with two movements and opens it in m_model, so the model's totals and the
// stored rows start from the same figures. A test then queues button answers with Answer, calls
// Reconcile or Stocktake, and compares the questions in m_messages with what the product and
// movement tables hold afterwards. With the default movements the net is 20 - 10 = 10, and the
// tests choose 仓库数 and 门店数 to agree with that or to miss it. The last test hands the figures
// straight to ProductReconcile::Reconcile, without the model.
class ReconcileTest : public StockQueryFixture {
protected:
    // A product with 仓库数 / 门店数 and movements in 20, out 10 (or the figures given).
    qlonglong Setup(double warehouse, double shop, double in = 20, double out = 10)
    {
        // Product takes the shop count first, while Setup and OpenProduct take the warehouse count
        // first; swapping them changes the expected sums.
        const qlonglong p = Product(shop, warehouse);
        Move(p, "2024-03-01", "入库", in);
        Move(p, "2024-03-02", "出库", out);
        // An EXPECT, because the ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(OpenProduct(p, warehouse, shop));
        return p;
    }
};

TEST_F(ReconcileTest, YesStoresTheWarehouseCountThatFitsTheMovements)
{
    // The counts give 12 + 3 = 15 and the movements 20 - 10 = 10, so the warehouse count that fits
    // is 10 - 3 = 7.
    const qlonglong p = Setup(12, 3);
    EXPECT_TRUE(m_model.m_ctl.reconcileEnabled);
    Answer({IDYES});
    ASSERT_TRUE(m_model.Reconcile());
    EXPECT_EQ(m_messages, QStringList{U("把仓库数改成    7.00吗？")});
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 7);
    EXPECT_DOUBLE_EQ(Num(p, "库存数"), 10);
    EXPECT_DOUBLE_EQ(m_model.m_dWarehouseCount, 7);
    // The figures agree after the change, so the command is switched off again, and no movement
    // was added to get there.
    EXPECT_FALSE(m_model.m_ctl.reconcileEnabled);
    EXPECT_EQ(Count("出入库明细"), 2);
}

TEST_F(ReconcileTest, NoThenYesAddsAFillMovement)
{
    const qlonglong p = Setup(12, 3);
    // No to changing the count leads on to the second offer, a movement for the difference 15 - 10
    // = 5.
    Answer({IDNO, IDYES});
    ASSERT_TRUE(m_model.Reconcile());
    EXPECT_EQ(m_messages.last(), U("增加一条入库    5.00的记录吗？"));
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 12);
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 出入库明细 WHERE 理由=?"), {U("盘点补齐")});
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_DOUBLE_EQ(rs.GetValue(U("数量")).toDouble(), 5);
    EXPECT_EQ(rs.GetValue(U("出入库")).toString(), U("入库"));
    EXPECT_EQ(rs.GetValue(U("内部调整")).toString(), U("是"));
    EXPECT_EQ(rs.GetValue(U("仓库名称")).toString(), U("W1"));
    EXPECT_EQ(theApp.GetFieldText(rs, U("日期")), U("2024-03-09"));
    // the list was filled again: the movements now fit the counts
    EXPECT_EQ(m_model.m_nRowCount, 4);
    // The added 5 brings the incoming total to 25, and 25 - 10 equals the untouched 12 + 3.
    EXPECT_DOUBLE_EQ(m_model.m_dInQty - m_model.m_dOutQty, 15);
}

TEST_F(ReconcileTest, NegativeDifferenceOffersAStockOut)
{
    // Counts of 2 + 0 against a net of 10 - 5 = 5 give a difference of -3: the count would become
    // 5, or a stock-out of 3 would bring the movements down to 2.
    Setup(2, 0, 10, 5);
    Answer({IDNO, IDNO});
    EXPECT_FALSE(m_model.Reconcile());
    EXPECT_EQ(m_messages, (QStringList{U("把仓库数改成    5.00吗？"), U("增加一条出库    3.00的记录吗？")}));
    EXPECT_EQ(Count("出入库明细"), 2);
}

TEST_F(ReconcileTest, EqualFiguresAndTickedFiltersRefuse)
{
    // 7 + 3 equals the net of 10, so the call succeeds without asking or writing.
    Setup(7, 3);
    ASSERT_TRUE(m_model.Reconcile());
    EXPECT_EQ(m_messages, QStringList{U("不需要补平")});

    m_messages.clear();
    // Now 1 + 3 differs from 10, so a refusal below can't come from equal figures.
    m_model.m_dWarehouseCount = 1;
    m_model.m_bInOnly = true;
    EXPECT_FALSE(m_model.Reconcile());
    EXPECT_EQ(m_messages, QStringList{U("请去掉出库入库选择后再补平")});

    m_messages.clear();
    m_model.m_bInOnly = false;
    // Leaves the query right and one warehouse bit, which is enough to look at the list but not to
    // correct it; both commands refuse.
    g_nRights = RIGHT_STOCK_QUERY | WarehouseBit(0);
    EXPECT_FALSE(m_model.Reconcile());
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    EXPECT_FALSE(m_model.Stocktake());
}

TEST_F(ReconcileTest, HeadersAreCheckedFirstAndRepairedWithTheChange)
{
    const qlonglong p = Product(3, 7);
    // Header 41 has neither direction nor warehouse. The movement below carries 41 as its header
    // code, and its own 入库 and 002 are what the repair puts in.
    Db().Execute(U("INSERT INTO 出入库单 (出入库单编码, 出入库, 仓库代号) VALUES (41, NULL, '')"));
    Move(p, "2024-03-01", "入库", 20, 0, "椅子", "002", 41);
    Move(p, "2024-03-02", "出库", 10);
    ASSERT_TRUE(OpenProduct(p, 7, 3));
    ASSERT_TRUE(m_model.Reconcile()); // no difference: the header is repaired all the same
    EXPECT_EQ(m_messages, QStringList{U("不需要补平")});
    EXPECT_EQ(Db().QueryValue(U("SELECT 仓库代号 FROM 出入库单 WHERE 出入库单编码=41")).toString(), U("002"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 出入库 FROM 出入库单 WHERE 出入库单编码=41")).toString(), U("入库"));

    // a movement whose header is gone stops before any question and changes nothing
    Move(p, "2024-03-03", "入库", 1, 0, "椅子", "001", 77);
    // The list is opened with 20 while the stored 仓库数 stays 7, so there is a difference to settle
    // and the check below can tell an unwanted write.
    ASSERT_TRUE(OpenProduct(p, 20, 3));
    m_messages.clear();
    // This Yes is there to be taken if a question were asked; the single message proves that none
    // was.
    Answer({IDYES});
    EXPECT_FALSE(m_model.Reconcile());
    EXPECT_EQ(m_messages, QStringList{U("第3行，出入库单编码为77的记录有问题(建议删除)！")});
    EXPECT_DOUBLE_EQ(Num(p, "仓库数"), 7);
}

TEST_F(ReconcileTest, StocktakeLeavesOneMovementInAllWarehouses)
{
    const qlonglong p = Setup(8.5, 2);
    // An older movement in a second warehouse, to show that the stocktake clears the product
    // across warehouses and dates.
    Move(p, "2023-01-05", "入库", 3, 0, "椅子", "002");
    const qlonglong other = Product();
    Move(other, "2024-03-01", "入库", 4);
    Answer({IDNO});
    EXPECT_FALSE(m_model.Stocktake());
    // After No the two movements of Setup, the one in 002 and the other product's one are still
    // there.
    EXPECT_EQ(Count("出入库明细"), 4);

    Answer({IDYES});
    ASSERT_TRUE(m_model.Stocktake());
    EXPECT_EQ(m_messages.last(), U("盘点后将删除现有的出入库记录，确定吗？"));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=?"), {p}).toInt(), 1);
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=?"), {other}).toInt(), 1);
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 出入库明细 WHERE 产品编码=?"), {p});
    // The remaining movement holds 仓库数 alone, 8.5 and not 8.5 + 2.
    EXPECT_DOUBLE_EQ(rs.GetValue(U("数量")).toDouble(), 8.5);
    EXPECT_DOUBLE_EQ(rs.GetValue(U("库存余数")).toDouble(), 8.5);
    EXPECT_EQ(rs.GetValue(U("理由")).toString(), U("盘点"));
    EXPECT_EQ(rs.GetValue(U("出入库")).toString(), U("入库"));
    EXPECT_FALSE(m_model.m_ctl.stocktakeVisible);
    EXPECT_EQ(m_model.m_nRowCount, 2);
    // 门店数 plays no part: 补平 now finds a difference of 门店数
    EXPECT_DOUBLE_EQ(m_model.m_dInQty - m_model.m_dOutQty, 8.5);
}

TEST_F(ReconcileTest, StocktakeWithAFilterTickedRefusesAndKeepsEveryMovement)
{
    Setup(8.5, 2);
    // The pairs are in and out; one ticked filter is enough to refuse.
    const std::pair<bool, bool> filters[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& [in, out] : filters) {
        m_model.m_bInOnly = in;
        m_model.m_bOutOnly = out;
        m_messages.clear();
        // Queued anew in each round, because the confirmation is asked before the filters are
        // checked and uses up the answer.
        Answer({IDYES});
        EXPECT_FALSE(m_model.Stocktake()) << in << out;
        EXPECT_EQ(m_messages, (QStringList{U("盘点后将删除现有的出入库记录，确定吗？"), U("请去掉出库入库选择后再盘点")}));
        EXPECT_EQ(Count("出入库明细"), 2) << in << out;
        EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 理由='盘点'")).toInt(), 0);
    }
}

TEST_F(ReconcileTest, StocktakeWithoutCountsOnlyDeletesOrHidesItself)
{
    // With both counts at zero there is nothing to put in place of the deleted movements.
    const qlonglong p = Setup(0, 0);
    Answer({IDYES});
    ASSERT_TRUE(m_model.Stocktake());
    EXPECT_EQ(Count("出入库明细"), 0);
    EXPECT_EQ(m_model.m_nRowCount, 1);
    // Made visible again so that the second call can be seen to hide it.
    m_model.m_ctl.stocktakeVisible = true;
    m_messages.clear();
    EXPECT_FALSE(m_model.Stocktake()); // nothing listed, nothing counted: hides itself
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_FALSE(m_model.m_ctl.stocktakeVisible);
    (void)p;
}

// The rules without the list: each answer's outcome, what was asked, and what was written.
TEST_F(ReconcileTest, RulesAskBeforeWritingAndTellTheOutcome)
{
    using ProductReconcile::Done;
    // One path through the questions: the buttons pressed in order, then the outcome and the state
    // expected in the tables.
    struct Case {
        std::deque<int> answers;
        SaveStatus status;
        Done done;
        int asked;
        double warehouse; // 仓库数 after
        int movements;    // of the product, after
    };
    // The difference is 15 - 10 = 5 each time. Yes at once stores 10 - 3 = 7, No then Yes adds a
    // third movement, and No twice stops with the data as it was.
    const Case cases[] = {
        {{IDYES}, SaveStatus::Saved, Done::CountsStored, 1, 7, 2},
        {{IDNO, IDYES}, SaveStatus::Saved, Done::MovementAdded, 2, 12, 3},
        {{IDNO, IDNO}, SaveStatus::Stopped, Done::Nothing, 2, 12, 2},
    };
    for (const Case& c : cases) {
        // A product of its own for each case, so that counts and movements left by the case before
        // can't add to this one.
        const qlonglong p = Product(3, 12);
        Move(p, "2024-03-01", "入库", 20);
        Move(p, "2024-03-02", "出库", 10);
        // Filled by hand where the model would supply it; the figures have to match the rows
        // written above, since the rules take the totals from here.
        ProductReconcile::Product product;
        product.code = p;
        product.name = U("椅子");
        product.warehouseCode = U("001");
        product.inQty = 20;
        product.outQty = 10;
        product.warehouseCount = 12;
        product.shopCount = 3;
        product.today = QDate(2024, 3, 9);
        CTableQuestions ask;
        ask.answers = c.answers;
        const ProductReconcile::Result r = ProductReconcile::Reconcile(theApp.SaveContext(), product, ask);
        EXPECT_EQ(r.outcome.status, c.status);
        // Empty for the stopped case too: declining both offers is an outcome, not an error to
        // report.
        EXPECT_TRUE(r.outcome.message.isEmpty());
        EXPECT_EQ(r.done, c.done);
        EXPECT_EQ(ask.asked.size(), c.asked);
        EXPECT_DOUBLE_EQ(Num(p, "仓库数"), c.warehouse);
        EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 出入库明细 WHERE 产品编码=?"), {p}).toInt(), c.movements);
    }
}

} // namespace
