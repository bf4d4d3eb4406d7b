// 计算 of the cost screen: the requirement list, the material cost, stock allocated in memory.
#include "CostFixture.h"

#include "workshop/CostComposition.h"
#include "workshop/Requirement.h"

#include <map>
#include <vector>

namespace {

// Checks the requirement list worked out from a composition text: what a batch needs, what is in
// stock, what must be bought and what one piece costs. Compute parses the text into a tree and
// runs a fresh CRequirement on it against the products stored by the test. The result carries the
// rows together with costs, notices, a refusal and the number of repaired stock counts, and the
// tests read whichever part they are about. Stock is allotted in memory, so the main test compares
// 产品 before and after.
class CostRequirementTest : public CostFixture {
protected:
    // The 1.0, 2.0 and 3.0 are the costs besides material; they add up to the 6 expected in every
    // cost price.
    RequirementResult Compute(const QString& text, int batch, bool onlyMissing = false)
    {
        const CBomTree tree = CostComposition::TreeFromText(text, text);
        CRequirement run(Db(), QString());
        return run.Compute(tree, batch, onlyMissing, 1.0, 2.0, 3.0);
    }
};

// The cells expected in one line of the list. The quantity is for one piece, the purchase for the
// whole batch: 2 a piece, batch 3 and 5 in stock leave 2 × 3 - 5 = 1 to buy.
struct Row {
    const char* name;
    const char* quantity;
    const char* onHand;
    const char* buy;
    const char* remark;
};

struct Case {
    const char* what;
    const char* text;
    std::map<int, double> stock; // code → 库存数 (materials 31 布料, 40 框架, 41 木条, 42 纽扣)
    int batch;
    std::vector<Row> rows;
    // Material cost of one piece. Stock does not lower it: 2 × 10 = 20 even where 5 of the 6
    // needed are on hand.
    double material;
};

} // namespace

TEST_F(CostRequirementTest, ListsNeedsStockAndPurchases)
{
    // The same material is summed before stock is taken off: (2 + 3) × 3 - 4 = 11. A 框架 short of
    // stock is listed along with its parts, and both are priced: (60 + 18) / 2 = 39. In the middle
    // unit, 2盒 of 10 make 20.
    const std::vector<Case> cases = {
        {"one line, batch 3", "沙发[1]\r\n面料\r\n 布料[31]:2", {{31, 5}}, 3, {{"布料", "2", "5", "1", ""}}, 20},
        {"the same material twice, batch 1", "沙发[1]\r\n 布料[31]:2\r\n 布料[31]:3", {{31, 4}}, 1,
         {{"布料", "5", "4", "1", ""}}, 50},
        {"the same material twice, batch 3: the summed needs less the stock", "沙发[1]\r\n 布料[31]:2\r\n 布料[31]:3",
         {{31, 4}}, 3, {{"布料", "5", "4", "11", ""}}, 50},
        {"a sub-assembly short of stock is made from its parts", "沙发[1]\r\n 框架[40]:1\r\n  木条[41]:6",
         {{40, 0}, {41, 0}}, 2,
         {{"框架", "1", "0", "2", "用子材料生产则采购数可减少"}, {"木条", "6", "0", "12", ""}}, (2 * 30 + 12 * 1.5) / 2.0},
        {"a sub-assembly in stock: its parts are not listed", "沙发[1]\r\n 框架[40]:1\r\n  木条[41]:6",
         {{40, 5}, {41, 0}}, 2, {{"框架", "1", "5", "", ""}}, 30},
        {"a quantity in the middle unit", "沙发[1]\r\n 纽扣[42]:2盒", {{42, 0}}, 1, {{"纽扣", "2", "0", "20", ""}}, 20 * 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the materials of the case before, since the same codes are inserted again with
        // other stock.
        Db().Execute(U("DELETE FROM 产品 WHERE 产品编码 >= 31"));
        const auto stock = [&](int code) { return c.stock.count(code) ? c.stock.at(code) : 0.0; };
        Material(31, "布料", stock(31), 10);
        Material(40, "框架", stock(40), 30);
        Material(41, "木条", stock(41), 1.5);
        Material(42, "纽扣", stock(42), 0.5, "盒", 10, 100);
        const QStringList before = ProductRows();

        const RequirementResult r = Compute(U(c.text), c.batch);
        ASSERT_TRUE(r.refusal.isEmpty());
        ASSERT_EQ(r.rows.size(), qsizetype(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const QStringList& cells = r.rows[qsizetype(i)];
            EXPECT_EQ(cells[Need::RowNo], QString::number(i + 1));
            EXPECT_EQ(cells[Need::Name], U(c.rows[i].name));
            EXPECT_EQ(cells[Need::Quantity].trimmed(), U(c.rows[i].quantity));
            EXPECT_EQ(cells[Need::OnHand].trimmed(), U(c.rows[i].onHand));
            EXPECT_EQ(cells[Need::Buy].trimmed(), U(c.rows[i].buy));
            EXPECT_EQ(cells[Need::Remark], U(c.rows[i].remark));
            EXPECT_EQ(cells[Need::BuyUnit], U("米"));
        }
        EXPECT_DOUBLE_EQ(r.material, c.material);
        EXPECT_DOUBLE_EQ(r.costPrice, 6 + c.material);
        EXPECT_EQ(ProductRows(), before); // nothing of 产品 written
    }
}

TEST_F(CostRequirementTest, OnlyMissingRowsAreKeptAndNumberedAgain)
{
    Material(31, "布料", 100, 10);
    Material(41, "木条", 0, 1.5);
    const QString text = U("沙发[1]\r\n 布料[31]:2\r\n 木条[41]:1");
    const RequirementResult all = Compute(text, 1);
    ASSERT_EQ(all.rows.size(), 2);
    // 布料 has 100 for a need of 2 and drops out, so 木条 moves from row 2 to row 1.
    const QVector<QStringList> missing = OnlyMissingRows(all.rows);
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing[0][Need::RowNo], U("1"));
    EXPECT_EQ(missing[0][Need::Name], U("木条"));
    // ticked before 计算: no row for a covered material at all
    EXPECT_EQ(Compute(text, 1, true).rows.size(), 1);
}

TEST_F(CostRequirementTest, BatchOfZeroOrLessIsRefused)
{
    Material(31, "布料", 5, 10);
    for (int batch : {0, -2}) {
        const RequirementResult r = Compute(U("沙发[1]\r\n 布料[31]:2"), batch);
        EXPECT_EQ(r.refusal, U("生产件数必须大于0！"));
        EXPECT_TRUE(r.rows.isEmpty());
    }
}

TEST_F(CostRequirementTest, UnknownCodeIsToldOnceAndTheRestListed)
{
    Material(31, "布料", 5, 10);
    // 99 occurs twice but gives one notice. Its part 98 is neither listed nor reported, because
    // the parts of an unknown product are not followed.
    const RequirementResult r = Compute(U("沙发[1]\r\n 布料[31]:2\r\n 旧料[99]:1\r\n  子料[98]:1\r\n 旧料[99]:2"), 1);
    EXPECT_EQ(r.notices, QStringList({U("99产品库中无此编码的产品")}));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][Need::Name], U("布料"));
}

TEST_F(CostRequirementTest, AnOldStockMarkIsRepaired)
{
    Material(31, "布料", 5, 10);
    // The stored 1 disagrees with 3 + 2, and the remark starts with the mark 库存数变化. The repair
    // sets the count to 5 and strips the mark, leaving the rest of the remark.
    Db().Execute(U("UPDATE 产品 SET 库存数=1, 仓库数=3, 门店数=2, 备注=? WHERE 产品编码=31"), {U("库存数变化旧的备注")});
    Material(32, "里布", 7, 10);
    Db().Execute(U("UPDATE 产品 SET 备注=? WHERE 产品编码=32"), {U("说明库存数变化")}); // not at the start

    const RequirementResult r = Compute(U("沙发[1]\r\n 布料[31]:2"), 1);
    // 里布 has the same words in mid-remark, so it is not counted and keeps both its remark and its
    // 7.
    EXPECT_EQ(r.repaired, 1);
    EXPECT_DOUBLE_EQ(Number(U("SELECT 库存数 FROM 产品 WHERE 产品编码=31")), 5.0);
    EXPECT_EQ(Text(U("SELECT 备注 FROM 产品 WHERE 产品编码=31")), U("旧的备注"));
    EXPECT_EQ(Text(U("SELECT 备注 FROM 产品 WHERE 产品编码=32")), U("说明库存数变化"));
    EXPECT_DOUBLE_EQ(Number(U("SELECT 库存数 FROM 产品 WHERE 产品编码=32")), 7.0);
}
