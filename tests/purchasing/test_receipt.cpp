// The product and stock update of a goods-receipt line, and the payment postings.
#include "PurchaseFixture.h"

#include "save/Values.h"

#include "purchasing/ReceiptPosting.h"

// Runs single receipt lines through UpdateReceiptLine and payments through PostPurchasePayment,
// then reads the tables back. A line is first converted to the product's base unit; that quantity
// and price then drive the stock counts, the per-warehouse row, the movement rows and the cost.
// The ReceiptLine tests go through Run, which builds the input and context from text, and their
// effects add up when one product is used repeatedly. The Posting tests compare the running totals
// row with the newest journal row.
class ReceiptLine : public PurchaseFixture {
protected:
    // From the two factors, one 盒 holds 120 / 10 = 12 个.
    QString Boxed() // 个 / 盒 / 箱, 10 盒 a 箱, 120 个 a 箱
    {
        return Insert("产品", {{"产品类别", U("五金")}, {"产品名称", U("螺丝")}, {"单位", U("个")}, {"中间单位", U("盒")},
                               {"最大单位", U("箱")}, {"系数1", 10}, {"系数2", 120}, {"仓库代号", U("001")}, {"序号", 7}});
    }
    // Quantity and price pass through the same text parsing as typed values, and text that does
    // not parse counts as 0. The notices are cleared first, so m_notices describes the latest call
    // alone.
    ReceiptLineResult Run(const QString& code, const QString& qty, const QString& unit, const QString& price,
                          const QString& store = U("仓库1"), bool stockUp = true, bool autoIn = true)
    {
        ReceiptLineInput in{code,
                            U("螺丝"),
                            Values::Number(qty, Values::Limit::Quantity).value_or(0.0),
                            unit,
                            Values::Number(price, Values::Limit::Money).value_or(0.0),
                            store,
                            U(""),
                            U("备注"),
                            theApp.GetWarehouseCode(store)};
        ReceiptContext ctx;
        ctx.billCode = U("15");
        ctx.date = U("2026-12-14");
        ctx.stockUp = stockUp;
        ctx.autoStockIn = autoIn;
        m_notices.clear();
        return UpdateReceiptLine(Db(), in, ctx, &m_notices);
    }
    int Movements(const QString& where = {}) { return Count(U("出入库明细"), where); }
    QStringList m_notices;
};

TEST_F(ReceiptLine, LinesInLargerUnitsCountInTheBaseUnit)
{
    const QString code = Boxed();
    struct Case {
        const char *qty, *unit, *price;
        // Quantities are multiplied and prices divided by the unit's size: 2 箱 at 240 become 2 ×
        // 120 = 240 个 at 240 / 120 = 2, and 3 盒 at 12 become 3 × 12 = 36 个 at 1. The 5 个 pass
        // unchanged.
        double q, p;
    } cases[] = {{"2", "箱", "240.00", 240, 2}, {"3", "盒", "12.00", 36, 1}, {"5", "个", "3", 5, 3}};
    for (const Case& c : cases) {
        const ReceiptLineResult r = Run(code, U(c.qty), U(c.unit), U(c.price));
        ASSERT_TRUE(r.found);
        EXPECT_DOUBLE_EQ(r.quantity, c.q) << c.unit;
        EXPECT_DOUBLE_EQ(r.price, c.p) << c.unit;
    }
    // The three lines add up in the base unit: 240 + 36 + 5 = 281.
    EXPECT_EQ(Product(code, "仓库数").toDouble(), 281);
    EXPECT_EQ(Product(code, "库存数").toDouble(), 281);
    EXPECT_EQ(Product(code, "入库数").toDouble(), 281);
    EXPECT_EQ(Num(U("SELECT 产品数量 FROM 产品仓库分布 WHERE 产品编码=? AND 仓库名称='仓库1'"), {code.toLongLong()}), 281);
    // The warehouse row takes its sort number from the product's 序号, set to 7 in Boxed.
    EXPECT_EQ(Value(U("SELECT 排序号 FROM 产品仓库分布")).toInt(), 7);
    // The first movement came from the line entered in 箱, so 个 here shows that movements are
    // stored after conversion.
    EXPECT_EQ(Value(U("SELECT 单位 FROM 出入库明细 ORDER BY 序号")).toString(), U("个"));
    EXPECT_EQ(Value(U("SELECT 产品类别 FROM 出入库明细 ORDER BY 序号")).toString(), U("五金"));
    EXPECT_EQ(Movements(U("理由='进货增加' AND 出入库='入库'")), 3);
}

TEST_F(ReceiptLine, MissingUnitNamesAreLearnt)
{
    const QString bare = Insert("产品", {{"产品名称", U("木板")}});
    // The product has no unit at all, so the unit on the line becomes its base unit.
    Run(bare, U("4"), U("个"), U("2"));
    EXPECT_EQ(Product(bare, "单位"), U("个"));
    const QString noMid = Insert("产品", {{"产品名称", U("木板")}, {"单位", U("个")}});
    // The base unit is known but differs from 盒, and 中间单位 is still free, so 盒 is stored there with
    // 系数2 set to 1.
    const ReceiptLineResult r = Run(noMid, U("4"), U("盒"), U("2"));
    EXPECT_EQ(Product(noMid, "中间单位"), U("盒"));
    EXPECT_EQ(Product(noMid, "系数2").toInt(), 1);
    EXPECT_DOUBLE_EQ(r.quantity, 4); // no conversion for this line
    EXPECT_TRUE(m_notices.isEmpty());
    // All three unit names of this product are taken and 吨 matches none of them, so there is no
    // slot to learn it into and a notice is given.
    Run(Boxed(), U("1"), U("吨"), U("2"));
    EXPECT_EQ(m_notices, QStringList{U("单位输入有问题")});
}

TEST_F(ReceiptLine, CostIsTheAverageOverTheStockBefore)
{
    const QString a = Insert("产品", {{"产品名称", U("甲")}, {"仓库数", 8.0}, {"门店数", 2.0}, {"成本价", 5.0}});
    Run(a, U("10"), U(""), U("6.00"));
    // Warehouse and shop stock both count: (8 + 2) × 5 + 10 × 6 = 110, spread over 20 pieces,
    // gives 5.5.
    EXPECT_DOUBLE_EQ(Product(a, "成本价").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(Product(a, "最后进价").toDouble(), 6);
    const QString b = Insert("产品", {{"产品名称", U("乙")}, {"成本价", 0.0}, {"最后进价", 4.0}});
    Run(b, U("5"), U(""), U("6.00"));
    // With no stock before the receipt there is nothing to average, so the cost is the received
    // price; the earlier 最后进价 of 4 plays no part.
    EXPECT_DOUBLE_EQ(Product(b, "成本价").toDouble(), 6);
    // price 0 keeps both prices
    Run(a, U("1"), U(""), U("0"));
    // Averaging the free piece in would have pulled the cost down to 110 / 21, about 5.24.
    EXPECT_DOUBLE_EQ(Product(a, "成本价").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(Product(a, "最后进价").toDouble(), 6);
}

TEST_F(ReceiptLine, AReturnLowersTheCountsWithOneOutRow)
{
    const QString code = Insert("产品", {{"产品名称", U("甲")}, {"仓库数", 10.0}, {"入库数", 10.0}});
    Run(code, U("-3"), U(""), U("5"));
    EXPECT_EQ(Movements(), 1);
    // The movement stores the quantity as a positive 3; the direction is carried by 出库.
    EXPECT_EQ(Movements(U("理由='退货' AND 备注='退货自动减少' AND 出入库='出库' AND 数量=3")), 1);
    EXPECT_EQ(Product(code, "仓库数").toDouble(), 7);
    EXPECT_EQ(Product(code, "入库数").toDouble(), 7);
    // This warehouse had no row for the product, so the return creates one that starts below zero.
    EXPECT_EQ(Num(U("SELECT 产品数量 FROM 产品仓库分布 WHERE 仓库名称='仓库1'")), -3);
}

TEST_F(ReceiptLine, PassThroughShopAndSwitches)
{
    const QString code = Insert("产品", {{"产品名称", U("甲")}, {"仓库数", 1.0}, {"门店数", 1.0}, {"产品编号", U("A1,")}});
    // Goods for 现进现出 arrive and leave in the same step, so the two movements cancel and neither
    // the warehouse count nor a warehouse row changes.
    Run(code, U("2"), U(""), U("5"), U("现进现出"));
    EXPECT_EQ(Movements(U("理由='现进现出增加' AND 出入库='入库'")), 1);
    EXPECT_EQ(Movements(U("理由='现进现出减少' AND 出入库='出库'")), 1);
    EXPECT_EQ(Product(code, "仓库数").toDouble(), 1);
    EXPECT_EQ(Count(U("产品仓库分布")), 0);

    Run(code, U("4"), U(""), U("5"), U("门店"));
    EXPECT_EQ(Product(code, "门店数").toDouble(), 5);
    // 库存数 is the sum of both places: 1 in the warehouse and 1 + 4 = 5 in the shop.
    EXPECT_EQ(Product(code, "库存数").toDouble(), 6);
    // Still the two rows of the pass-through line: stock received straight into the shop writes no
    // movement.
    EXPECT_EQ(Movements(), 2);

    // a return into the pass-through store: a mirrored pair
    Run(code, U("-2"), U(""), U("5"), U("现进现出"));
    EXPECT_EQ(Movements(U("理由='退货' AND 出入库='出库' AND 数量=2")), 1);
    EXPECT_EQ(Movements(U("理由='退货' AND 出入库='入库' AND 数量=2")), 1);

    // 库存数增加 off: counts and unit numbers stay, prices and 入库数 move
    ReceiptLineInput in{code, U("甲"), 3, U(""), 7, U("仓库1"), U("B2"), U(""), U("001")};
    ReceiptContext ctx;
    ctx.billCode = U("15");
    ctx.stockUp = false;
    UpdateReceiptLine(Db(), in, ctx, nullptr);
    EXPECT_EQ(Product(code, "仓库数").toDouble(), 1);
    EXPECT_EQ(Product(code, "产品编号"), U("A1")); // tidied by the first lines, then kept
    // The 3 is this line's alone. The 4 pieces for the shop were not counted, and the pass-through
    // 2 and -2 leave nothing behind.
    EXPECT_EQ(Product(code, "入库数").toDouble(), 3);
    EXPECT_EQ(Product(code, "最后进价").toDouble(), 7);
    ctx.stockUp = true;
    UpdateReceiptLine(Db(), in, ctx, nullptr);
    // With stock updating on, the line's unit number B2 is appended after a comma.
    EXPECT_EQ(Product(code, "产品编号"), U("A1,B2"));
}

TEST_F(ReceiptLine, NegativePriceLowersPricesWithoutMovement)
{
    const QString code = Insert("产品", {{"产品名称", U("甲")}, {"仓库数", 10.0}, {"成本价", 5.0}, {"最后进价", 5.0}});
    // A negative price is a reduction on goods already in stock, not a receipt of 1 piece. The
    // last price falls by 1 to 4, and the cost spreads the reduction over the stock: (10 × 5 - 1)
    // / 10 = 4.9.
    Run(code, U("1"), U(""), U("-1"));
    EXPECT_EQ(Movements(), 0);
    EXPECT_EQ(Product(code, "仓库数").toDouble(), 10);
    EXPECT_DOUBLE_EQ(Product(code, "最后进价").toDouble(), 4);
    EXPECT_DOUBLE_EQ(Product(code, "成本价").toDouble(), 4.9);
}

TEST_F(ReceiptLine, UnknownOrEmptyCodeIsNotFound)
{
    // An empty code takes the same path as an unknown one, and the notice then simply has nothing
    // between its two parts.
    for (const QString& code : {U("999"), U("")}) {
        const ReceiptLineResult r = Run(code, U("1"), U(""), U("1"));
        EXPECT_FALSE(r.found);
        EXPECT_EQ(m_notices, QStringList{U("产品库中无") + code + U("产品!")});
    }
    EXPECT_EQ(Movements(), 0);
}

class Posting : public PurchaseFixture {
protected:
    // The debt is passed with its sign, negative for money owed to the supplier. The start time is
    // fixed so that no test depends on the clock.
    PurchasePayment Pay(double paid, double debt, bool credit)
    {
        PurchasePayment p;
        p.paid = paid;
        p.debt = debt;
        p.credit = credit;
        p.mode = U("进货单");
        p.billCode = U("15");
        p.docNo = U("123");
        p.started = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        return p;
    }
    double Totals(const char* col) { return Num(U("SELECT ") + U(col) + U(" FROM 收支明细表0 WHERE 收支类别='合计项'")); }
    // Sorting by 收支编码 downwards makes the value come from the newest journal row.
    QVariant Journal(const char* col) { return Value(U("SELECT ") + U(col) + U(" FROM 收支明细表 ORDER BY 收支编码 DESC")); }
};

TEST_F(Posting, CashPaymentLowersCashInBothRows)
{
    SetCash(1000);
    PostPurchasePayment(Db(), Pay(100, 0, false));
    EXPECT_EQ(Totals("现金"), 900);
    EXPECT_EQ(Totals("净资产"), 900);
    EXPECT_EQ(Journal("现金").toDouble(), 900);
    EXPECT_EQ(Journal("支").toDouble(), 100);
    EXPECT_EQ(Journal("收支名称").toString(), U("进货单[15]现金支付"));
    EXPECT_EQ(Journal("收支类别").toString(), U("进货"));
    EXPECT_EQ(Journal("支付方式").toString(), U("现金"));
}

TEST_F(Posting, CreditWithAdvanceBooksTheDebtAndTheAdvance)
{
    SetCash(1000);
    PurchasePayment p = Pay(100, -500, true);
    p.prepay = 100;
    PostPurchasePayment(Db(), p);
    // The advance pays off part of the new debt: -500 + 100 = -400, and the same 100 leaves the
    // cash.
    EXPECT_EQ(Totals("债务"), -400);
    EXPECT_EQ(Totals("现金"), 900);
    EXPECT_EQ(Journal("收支名称").toString(), U("进货单[15]预付款"));
    EXPECT_EQ(Journal("支").toDouble(), 100);

    // without an advance: the totals only
    PostPurchasePayment(Db(), Pay(0, -200, true));
    EXPECT_EQ(Totals("债务"), -600);
    // The one row is from the earlier advance; buying on credit without paying moves the debt
    // total but no money, so nothing is journalled.
    EXPECT_EQ(Count(U("收支明细表")), 1);
}

TEST_F(Posting, BankPaymentAndOrderNumber)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 活期=500 WHERE 收支类别='合计项'"));
    SetCash(1000);
    PurchasePayment p = Pay(120, 0, false);
    p.bank = true;
    p.bankName = U("工行");
    // The payment needs the name for the journal texts and the column for the amount; for 工行 the
    // amount lands in 活期.
    p.bankColumn = theApp.GetBankColumn(U("工行"));
    p.orderNo = true;
    p.docNo = U("0012345678");
    PostPurchasePayment(Db(), p);
    EXPECT_EQ(Totals("活期"), 380);
    EXPECT_EQ(Totals("现金"), 1000);
    // In the journal the bank column holds the movement, -120, whereas the cash column holds the
    // balance after the posting. The bank balance, 500 - 120 = 380, appears in the remark instead.
    EXPECT_EQ(Journal("活期").toDouble(), -120);
    EXPECT_EQ(Journal("支付方式").toString(), U("工行"));
    EXPECT_EQ(Journal("备注").toString(), U("工行余额:380.00"));
    // At two bytes a Chinese character, 订单 uses 4 of the 10 bytes and leaves room for six digits
    // of the number.
    EXPECT_EQ(Journal("收支类别").toString(), U("订单001234")); // cut to 10 bytes
}

TEST_F(Posting, AnAdvancePaidFromABankIsBookedOnTheBankInBothRows)
{
    Db().Execute(U("UPDATE 收支明细表0 SET 活期=500 WHERE 收支类别='合计项'"));
    SetCash(1000);
    PurchasePayment p = Pay(100, -500, true);
    p.prepay = 100;
    p.bank = true;
    p.bankName = U("工行");
    p.bankColumn = theApp.GetBankColumn(U("工行"));
    PostPurchasePayment(Db(), p);
    EXPECT_EQ(Totals("活期"), 400);
    EXPECT_EQ(Totals("现金"), 1000);
    EXPECT_EQ(Totals("债务"), -400);
    // the journal row says what the totals row moved: the bank, not the cash
    EXPECT_EQ(Journal("活期").toDouble(), -100);
    // This is the unchanged cash balance, not an amount paid.
    EXPECT_EQ(Journal("现金").toDouble(), 1000);
    EXPECT_EQ(Journal("支付方式").toString(), U("工行"));
    EXPECT_EQ(Journal("收支名称").toString(), U("进货单[15]预付款"));
    EXPECT_EQ(Journal("支").toDouble(), 100);
}
