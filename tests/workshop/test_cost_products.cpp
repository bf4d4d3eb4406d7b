// 增加 and 修改 of the cost screen: the category, the duplicate name, the pre-filled 成本价 and
// 库存数 from the counts stored after the edit.
#include "CostFixture.h"

#include "support/TestEngine.h"
#include "workshop/CostProducts.h"

using namespace CostProducts;

namespace {

// Checks adding and editing products through AddProduct and EditProduct, and the queries that list
// products by category. A callback stands in for the editor window: it gets the pre-filled data,
// changes it and returns true to confirm, after which the tests read the stored row back. The
// listing tests fill 产品 with chosen categories and compare codes or names in the order the query
// gives. The last one asks the database for its query plan, whose wording depends on the engine in
// use.
class CostProductsTest : public CostFixture {};

// The editor confirmed with the changes given.
RunEditor Editor(std::function<void(CProductDetailData&)> change)
{
    // The change is captured by value because the returned editor is called after this function's
    // parameter is gone.
    return [change](CProductDetailData& d) {
        change(d);
        return true;
    };
}

// The codes of the products a query lists, in its order.
QStringList ListedCodes(CDbConnection& conn, const SqlText& q)
{
    CRecordset rs;
    rs.Open(conn, q.sql, q.params, adOpenStatic, adLockReadOnly);
    QStringList codes;
    for (; !rs.IsEOF(); rs.MoveNext())
        codes << rs.GetValue(U("产品编码")).toString();
    // The order is kept as read, so comparing two lists also compares their sorting.
    return codes;
}

} // namespace

TEST_F(CostProductsTest, AddNeedsACategoryAndTheRight)
{
    Added added;
    bool ran = false;
    // The assignment doubles as the return value: the editor would confirm, and ran would tell
    // that it had been opened.
    const RunEditor editor = [&ran](CProductDetailData&) { return ran = true; };
    EXPECT_EQ(AddProduct(theApp.SaveContext(), RIGHTS_ADMIN, QString(), U("1"), editor, added).message, U("请先选择一个类别!"));
    EXPECT_EQ(AddProduct(theApp.SaveContext(), RIGHT_DISPATCH, U("原材料"), U("1"), editor, added).message, U("无此操作权限!"));
    // Both refusals come before the editor opens, so nobody fills in a product that cannot be
    // saved.
    EXPECT_FALSE(ran);
    EXPECT_EQ(AddProduct(theApp.SaveContext(), RIGHT_COSTING, U("原材料"), U("1"), Editor([](CProductDetailData& d) {
                             d.m_strName = U("海绵");
                         }), added)
                  .status,
              SaveStatus::Saved);
}

TEST_F(CostProductsTest, DuplicateNameNamesTheOtherCategory)
{
    const double before = Number(U("SELECT COUNT(*) FROM 产品"));
    Added added;
    const CSaveOutcome out = AddProduct(theApp.SaveContext(), RIGHTS_ADMIN, U("原材料面料"), U("4"),
                                        Editor([](CProductDetailData& d) { d.m_strName = U("布料"); }), added);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    // The message names the category that already holds 布料, not 原材料面料, where the new one was to
    // go.
    EXPECT_EQ(out.message, U("“成品沙发”中已有“布料”"));
    EXPECT_DOUBLE_EQ(Number(U("SELECT COUNT(*) FROM 产品")), before);
}

TEST_F(CostProductsTest, NewProductGetsCostPriceOneAndTheNextOrder)
{
    Added added;
    CProductDetailData seen;
    ASSERT_TRUE(AddProduct(theApp.SaveContext(), RIGHTS_ADMIN, U("原材料面料"), U("4"), Editor([&seen](CProductDetailData& d) {
                               // Copied before the name is set, so seen holds just what the editor
                               // was pre-filled with.
                               seen = d;
                               d.m_strName = U("绒布");
                           }), added)
                    .Saved());
    EXPECT_EQ(seen.m_strCategory, U("原材料面料"));
    EXPECT_EQ(seen.m_strCostPrice, U("1"));
    EXPECT_EQ(seen.m_strUnitMidQty, U("1"));
    EXPECT_EQ(seen.m_strUnitBaseQty, U("1"));
    EXPECT_DOUBLE_EQ(Number(U("SELECT 成本价 FROM 产品 WHERE 产品名称=?"), {U("绒布")}), 1.0);
    // The product with code 4 was passed as the row chosen; the new one takes the 序号 after it.
    EXPECT_DOUBLE_EQ(Number(U("SELECT 序号 FROM 产品 WHERE 产品名称=?"), {U("绒布")}), 5.0);
    EXPECT_EQ(Text(U("SELECT 产品编码 FROM 产品 WHERE 产品名称=?"), {U("绒布")}), added.code);
}

TEST_F(CostProductsTest, EditWritesTheStockOfTheStoredCounts)
{
    // An empty count adds nothing: 1.5 and "" give 1.5. A whole sum is shown without decimals, a
    // fraction with four places, and negative counts are summed as they are: -5 + 2 = -3.
    const struct {
        const char* warehouse;
        const char* store;
        double total;
        const char* shown;
    } cases[] = {{"3", "2", 5, "5"}, {"0", "0", 0, "0"}, {"1.5", "", 1.5, "1.5000"}, {"-5", "0", -5, "-5"},
                 {"-5", "2", -3, "-3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warehouse);
        // Reset for each case, so that a 库存数 left by the case before cannot pass for a fresh
        // result.
        Db().Execute(U("UPDATE 产品 SET 库存数=9, 仓库数=9, 门店数=0 WHERE 产品编码=3"));
        const QStringList titles = {U("序号"), U("产品编码"), U("产品名称"), U("仓库数"), U("门店数"), U("库存数")};
        QStringList cells = {U("1"), U("3"), U("布料"), U("9"), U("0"), U("9")};
        // Cells are matched to fields through their titles, so titles and cells must keep the same
        // order.
        CProductDetailData d = DataFromRow(titles, cells);
        EXPECT_EQ(d.m_strName, U("布料"));
        ASSERT_TRUE(EditProduct(theApp.SaveContext(), RIGHTS_ADMIN, d.m_strCode, d, Editor([&c](CProductDetailData& e) {
                                    e.m_strWarehouseQty = U(c.warehouse);
                                    e.m_strStoreQty = U(c.store);
                                }))
                        .Saved());
        // 库存数 = 仓库数 + 门店数, whatever their sum
        EXPECT_DOUBLE_EQ(Number(U("SELECT 库存数 FROM 产品 WHERE 产品编码=3")), c.total);
        EXPECT_DOUBLE_EQ(Number(U("SELECT 库存数 - 仓库数 - 门店数 FROM 产品 WHERE 产品编码=3")), 0);
        // The row gets its 库存数 from d, which EditProduct has updated along with the database;
        // cells[5] held 9 until here.
        DataToRow(d, titles, cells);
        EXPECT_EQ(cells[5], U(c.shown));
    }
    CProductDetailData d;
    // An empty code is refused even with full rights.
    EXPECT_EQ(EditProduct(theApp.SaveContext(), RIGHTS_ADMIN, QString(), d, Editor([](CProductDetailData&) {})).message,
              U("编码为空，请检查数据"));
    EXPECT_EQ(EditProduct(theApp.SaveContext(), 0, U("3"), d, Editor([](CProductDetailData&) {})).message, U("无此操作权限!"));
}

TEST_F(CostProductsTest, CategoryListMatchesThePathLiterally)
{
    Insert("产品", {{"产品编码", 50}, {"产品类别", U("原材料%特")}, {"产品名称", U("甲")}, {"序号", 50}});
    Insert("产品", {{"产品编码", 51}, {"产品类别", U("原材料面料")}, {"产品名称", U("乙")}, {"序号", 51}});
    // The % belongs to the path. Read as a wildcard it would also let in 原材料面料, the category of 乙.
    const SqlText q = CategoryQuery(U("原材料%"));
    CRecordset rs;
    rs.Open(Db(), q.sql, q.params);
    QStringList names;
    for (; !rs.IsEOF(); rs.MoveNext())
        names << rs.GetValue(U("产品名称")).toString();
    EXPECT_EQ(names, QStringList{U("甲")});
}

TEST_F(CostProductsTest, TheScreenOpensOnTheProductsWhoseCategoryStartsWith成品)
{
    Db().Execute(U("DELETE FROM 产品"));
    // 成品 has to stand at the very start: 半成品, a leading blank, a missing category and 成_品 all fall
    // outside, while 成品% and 成品2 are inside.
    const struct {
        int code;
        QVariant category;
        bool finished;
    } cases[] = {
        {10, U("成品沙发"), true},   {11, U("成品"), true},         {12, U("成品/SOFA"), true},
        {13, U("成品/sofa/大"), true}, {14, U("半成品"), false},    {15, U(" 成品"), false},
        {16, U("原材料"), false},    {17, QVariant(), false},       {18, U("成"), false},
        {19, U("成品%"), true},      {20, U("成_品"), false},       {21, U("成品2"), true},
    };
    QStringList expected;
    for (const auto& c : cases) {
        // 序号 against the codes: the list follows 序号
        Insert("产品", {{"产品编码", c.code}, {"产品类别", c.category}, {"产品名称", QString::number(c.code)},
                        {"序号", 100 - c.code}});
        // 序号 is 100 - code, so it falls as the codes rise: code 21 gets 79 and comes before code
        // 10 with 90. Prepending builds that order.
        if (c.finished)
            expected.prepend(QString::number(c.code));
    }
    EXPECT_EQ(ListedCodes(Db(), FinishedProductsQuery(Db())), expected);
    // the category list of the path 成品 lists the same
    EXPECT_EQ(ListedCodes(Db(), CategoryQuery(U("成品"))), expected);
}

// A set of many products, none of them filed under 成品: the screen's first rows are looked up
// through an index of the category instead of by reading every product.
TEST_F(CostProductsTest, TheFirstFinishedProductsAreLookedUpThroughAnIndexOfTheCategory)
{
    Db().Execute(U("UPDATE 产品 SET 产品类别='原材料面料'"));
    {
        // One transaction for the 2,000 rows; without Commit they would not be kept.
        CUnitOfWork work(Db());
        for (int code = 100; code < 2100; ++code)
            Insert("产品", {{"产品编码", code}, {"产品类别", U("原材料/布%1").arg(code % 40)},
                            {"产品名称", U("料%1").arg(code)}, {"序号", code}});
        work.Commit();
    }
    // Gives the planner statistics about the new rows, on which its choice between an index and a
    // full scan rests.
    Db().Engine()->ExecRaw(U("ANALYZE 产品"));
    const SqlText q = FinishedProductsQuery(Db());
    CRecordset rs;
    rs.Open(Db(), (TestEngine::IsPg() ? U("EXPLAIN ") : U("EXPLAIN QUERY PLAN ")) + q.sql + U(" LIMIT 100"), q.params,
            adOpenStatic, adLockReadOnly);
    QString plan;
    // The last column carries the readable step: SQLite puts its detail there, and PostgreSQL's
    // plan has a single column.
    for (; !rs.IsEOF(); rs.MoveNext())
        plan += rs.GetValue(rs.GetFieldCount() - 1).toString() + u'\n';
    EXPECT_TRUE(plan.contains(TestEngine::IsPg() ? U("ix_产品_产品类别_开头") : U("ix_产品_产品类别"))) << plan.toStdString();
    // The plan alone would not show a wrong match, so the query is also run: no category starts
    // with 成品 any more.
    EXPECT_TRUE(ListedCodes(Db(), q).isEmpty());
}
