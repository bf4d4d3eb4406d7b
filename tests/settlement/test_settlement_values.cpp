// The partial return, the price change and the settlement amount refuse every bad number
// (required: the empty text too) before they write anything, every table's rows the same;
// the sound neighbours still save.
#include "SettleFixture.h"

#include "settlement/OperatorContexts.h"
#include "settlement/Settlement.h"
#include "settlement/SlipReturn.h"
#include "support/TableDump.h"

namespace {

// The last entry, the empty text, stands for a required value left out. "+5" and "1e300" are
// finite numbers to a plain double parser, and "1e309" overflows to infinity, so a check for NaN
// and infinity alone would let some of these through.
const char* const kBadNumbers[] = {"NaN", "inf", "-inf", "1e309", "1e300", "1.2.3", "+5", "1-2",
                                   "abc", ".",   "-.",   "99999999999999999999", ""};

class SettlementValues : public SettleFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because the totals and the product below are written through the
        // fixture's database.
        SettleFixture::SetUp();
        SetTotals("现金", 1000);
        SetTotals("债权", 700);
        Db().Execute(U("INSERT INTO 产品 (产品类别, 产品名称, 单位, 仓库数, 库存数, 仓库代号) "
                       "VALUES ('家具', '餐桌', '张', 100, 100, '001')"));
        // The database assigns the code, so it is read back as the highest one. That holds only
        // while nothing else inserts products in between.
        m_product = Value(U("SELECT MAX(产品编码) FROM 产品")).toLongLong();
    }
    // A sales bill with one line of 5 at 40; returns the line's 序号.
    qlonglong SalesLine(const char* settle, QString* bill)
    {
        *bill = Bill("销货单", 200, QByteArray(settle) == "现金" ? 200 : 0);
        Db().Execute(U("INSERT INTO 销货明细 (销货单编码, 进价, 产品编码, 产品, 数量, 单位, 单价, 金额, 结帐情况, 日期) "
                       "VALUES (?, 25, ?, '餐桌', 5, '张', 40, 200, ?, '2026-12-01')"),
                     {bill->toLongLong(), m_product, U(settle)});
        return Value(U("SELECT MAX(序号) FROM 销货明细")).toLongLong();
    }
    static SlipReturn::Context ReturnCtx()
    {
        SlipReturn::Context c = OperatorReturnContext(U("销售单查询"), false);
        // The clock is fixed 13 days after the line's date, so the outcome doesn't depend on the
        // day the test runs.
        c.now = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        return c;
    }
    static Settlement::Context SettleCtx()
    {
        Settlement::Context c = OperatorSettleContext(U("销售单查询"), false);
        c.now = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        return c;
    }
    qlonglong m_product = 0;
};

TEST_F(SettlementValues, BadNumbersAreRefusedBeforeAnyWrite)
{
    QString cashBill, creditBill;
    const qlonglong cashLine = SalesLine("现金", &cashBill);
    const qlonglong creditLine = SalesLine("赊帐", &creditBill);
    m_answers = {};
    // The standing answer is yes, so a refusal can't come from a declined question.
    m_nAnswer = IDYES;
    for (const char* text : kBadNumbers) {
        SCOPED_TRACE(text);
        const QString typed = U(text);
        // Taken anew for each text and compared once after all three operations, so a write by any
        // one of them shows.
        const QString before = DumpAllTables(Db());

        // a refusal reaches the operator through the outcome (or a box shown before any write)
        auto said = [&](const CSaveOutcome& o) {
            // With no box shown the index is -1, for which value() gives an empty string: the
            // comparison then fails instead of crashing.
            return o.message.isEmpty() ? m_messages.value(m_messages.size() - 1) : o.message;
        };
        // Cleared before each operation, or a box left by the previous one could pass for this
        // one's refusal.
        m_messages.clear();
        CSaveOutcome o = SlipReturn::ReturnPart(Db(), ReturnCtx(), m_ask, {cashLine, cashBill.toLongLong()},
                                                [&](QString* t) { *t = typed; return true; });
        EXPECT_EQ(o, SaveStatus::Refused);
        EXPECT_EQ(said(o), U("退货数量必须大于0且不大于原数量！"));

        m_messages.clear();
        o = SlipReturn::ChangePrice(Db(), ReturnCtx(), {creditLine, creditBill.toLongLong()},
                                    [&](const QString&, QString* t) { *t = typed; return true; });
        EXPECT_EQ(o, SaveStatus::Refused);
        EXPECT_EQ(said(o), U("数据中有非法字符!"));

        m_messages.clear();
        o = Settlement::SettlePart(Db(), SettleCtx(), m_ask, {creditBill}, [&](QString* t) { *t = typed; return true; });
        EXPECT_EQ(o, SaveStatus::Refused);
        EXPECT_EQ(said(o), U("请输入正确的金额！"));

        EXPECT_EQ(DumpAllTables(Db()), before);
    }
}

TEST_F(SettlementValues, SoundNeighboursSave)
{
    m_nAnswer = IDYES;
    QString bill;
    const qlonglong line = SalesLine("现金", &bill);
    // Blanks around the number are accepted: 5 less 0.5 leaves 4.5 on the line.
    ASSERT_EQ(SlipReturn::ReturnPart(Db(), ReturnCtx(), m_ask, {line, bill.toLongLong()},
                                     [](QString* t) { *t = U(" 0.5 "); return true; }),
              SaveStatus::Saved);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 数量 FROM 销货明细 WHERE 序号=?"), {line}), 4.5);

    QString creditBill;
    const qlonglong creditLine = SalesLine("赊帐", &creditBill);
    ASSERT_EQ(SlipReturn::ChangePrice(Db(), ReturnCtx(), {creditLine, creditBill.toLongLong()},
                                      [](const QString&, QString* t) { *t = U("12.5"); return true; }),
              SaveStatus::Saved);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 单价 FROM 销货明细 WHERE 序号=?"), {creditLine}), 12.5);

    // A single cent is enough for a part payment. The bill had received 0, so the stored sum is
    // the payment itself.
    ASSERT_EQ(Settlement::SettlePart(Db(), SettleCtx(), m_ask, {creditBill},
                                     [](QString* t) { *t = U("0.01"); return true; }),
              SaveStatus::Saved);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {creditBill.toLongLong()}), 0.01);
}

} // namespace
