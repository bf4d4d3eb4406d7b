// A product added from the stock bill screen's card: every number read before anything is
// written, then the row with counts that agree with their total.
#include "StockFixture.h"

#include "save/ProductRecord.h"
#include "save/Values.h"
#include "stock/StockBillProduct.h"

namespace {

// Exercises StockBillProduct::Write, which turns the texts of a product card into a row of 产品. The
// tests start from Card(), change the few texts they are about, and check the returned outcome
// together with the code and value list that Write hands back through its last two pointers. The
// second argument is the branch name: empty for the head office, and when it is set the new counts
// are also recorded in 分店变动.
class StockBillProductTest : public StockFixture {
protected:
    // The two counts and the cost price are left unset here, so a test that depends on them has to
    // fill them in itself.
    CProductDetailData Card()
    {
        CProductDetailData d;
        d.m_strName = U("方桌");
        d.m_strModel = U("B2");
        d.m_strUnit = U("张");
        d.m_strWarehouseCode = U("002");
        d.m_strUnitMidQty = U("1");
        d.m_strUnitBaseQty = U("1");
        return d;
    }
};

} // namespace

TEST_F(StockBillProductTest, RefusesEveryBadNumberBeforeWriting)
{
    const int before = Count("产品");
    // Pairs the field name expected in the refusal with the card member that receives the bad
    // text, so one loop can walk all four.
    const std::pair<const char*, QString CProductDetailData::*> cases[] = {
        {"仓库数", &CProductDetailData::m_strWarehouseQty},
        {"门店数", &CProductDetailData::m_strStoreQty},
        {"成本价", &CProductDetailData::m_strCostPrice},
        {"系数1", &CProductDetailData::m_strUnitMidQty},
    };
    for (const auto& [field, member] : cases) {
        // A new card for each case keeps a single bad number on it; a leftover "abc" could make
        // the message name an earlier field.
        CProductDetailData d = Card();
        d.*member = U("abc");
        QString code = U("x");
        QStringList values;
        const CSaveOutcome out = StockBillProduct::Write(Db(), QString(), d, U("家具"), 3, &code, &values);
        EXPECT_EQ(out.status, SaveStatus::Refused) << field;
        EXPECT_EQ(out.message, Values::FieldNumberMessage(U(field), U("abc")));
        EXPECT_TRUE(values.isEmpty());
        // The count was taken once before the loop, so a row written by one case would also fail
        // the cases after it.
        EXPECT_EQ(Count("产品"), before);
    }
}

TEST_F(StockBillProductTest, AddsTheRowWithCountsThatAgree)
{
    CProductDetailData d = Card();
    d.m_strStoreQty = U("2");
    d.m_strWarehouseQty = U("5");
    d.m_strCostPrice = U("12.5");
    QString code;
    QStringList values;
    const CSaveOutcome out = StockBillProduct::Write(Db(), QString(), d, U("家具"), 3, &code, &values);
    ASSERT_EQ(out.status, SaveStatus::Saved) << out.message.toStdString();
    const qlonglong key = code.toLongLong();
    ASSERT_GT(key, 0);
    EXPECT_EQ(Field(key, "产品名称").toString(), U("方桌"));
    EXPECT_EQ(Field(key, "产品类别").toString(), U("家具"));
    EXPECT_EQ(Field(key, "仓库代号").toString(), U("002"));
    EXPECT_EQ(Num(key, "序号"), 3);
    EXPECT_EQ(Num(key, "门店数"), 2);
    EXPECT_EQ(Num(key, "仓库数"), 5);
    // The card carries no total of its own: 2 in the store plus 5 in the warehouse must give 7.
    EXPECT_EQ(Num(key, "库存数"), 7);
    EXPECT_EQ(Num(key, "成本价"), 12.5);
    EXPECT_TRUE(values.contains(U("方桌")));
    EXPECT_TRUE(values.contains(code));
}

// At a branch the new product's counts are the branch's own change, which the head office
// moves its counts by; the head office's own card writes none.
TEST_F(StockBillProductTest, ABranchsNewProductsCountsTravel)
{
    CProductDetailData d = Card();
    d.m_strStoreQty = U("2");
    d.m_strWarehouseQty = U("5");
    QString code;
    QStringList values;
    ASSERT_TRUE(StockBillProduct::Write(Db(), QString(), d, U("家具"), 3, &code, &values).Saved());
    EXPECT_EQ(Count("分店变动"), 0);
    ASSERT_TRUE(StockBillProduct::Write(Db(), U("分店A"), d, U("家具"), 4, &code, &values).Saved());
    // The second Write has overwritten code, so this key is the branch's product and not the one
    // added with an empty branch name.
    const QVariantList key{code.toLongLong()};
    auto moved = [&](const char* field) {
        return Db().QueryValue(U("SELECT %1 FROM 分店变动 WHERE 产品编码=?").arg(U(field)), key);
    };
    EXPECT_EQ(moved("分店名称").toString(), U("分店A"));
    EXPECT_EQ(moved("产品名称").toString(), U("方桌"));
    EXPECT_EQ(moved("门店数").toDouble(), 2);
    EXPECT_EQ(moved("仓库数").toDouble(), 5);
    EXPECT_EQ(moved("库存数").toDouble(), 7);
    // Two products were written but only one change row exists, the one of the branch.
    EXPECT_EQ(Count("分店变动"), 1);
}
