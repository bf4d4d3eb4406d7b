// Full, all-listed and partial settlement of credit bills: bill headers, lines, production
// order links, the journal's totals row and rows, questions and refusals, rollback.
#include "SettleFixture.h"

#include "settlement/OperatorContexts.h"
#include "settlement/Settlement.h"

using namespace Settlement;

namespace {
// Fixed so that the date stamped on settled bills can be checked as 2026-12-14. The tests of
// SettleAll pass another date for the journal, which keeps the two apart.
const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 30, 0));

Context Ctx(const char* mode, bool bank = false)
{
    // The context is built anew for each call, after the test has set rights, edition and bank, so
    // whatever it takes from them is current. Only the clock is replaced.
    Context c = OperatorSettleContext(QString::fromUtf8(mode), bank);
    c.now = kNow;
    return c;
}

// Builds the amount entry for a test. The string passed in holds the proposed amount on the way in
// and the typed text on the way out, so the proposal is copied to preset before it is overwritten.
// Returning true means the entry was accepted. Both pointers are captured as they are and must
// outlive the prompt.
AmountPrompt Enter(const char* text, QString* preset = nullptr)
{
    return [text, preset](QString* t) {
        if (preset)
            *preset = *t;
        *t = QString::fromUtf8(text);
        return true;
    };
}
} // namespace

class SettleBillTest : public SettleFixture {};

TEST_F(SettleBillTest, SalesBillInCashAfterTheAdvanceQuestion)
{
    const QString c = Bill("销货单", 500, 200, U("甲"), U("[12]"), U("15"));
    Line("销货明细", c, 2, 100, 200);
    Line("销货明细", c, 1, 300, 300);
    // A second open bill that is not being settled: its line must still be 赊帐 afterwards, which
    // proves that the update of the lines is limited to the chosen bill.
    const QString other = Bill("销货单", 80, 0);
    Line("销货明细", other, 1, 80, 80);
    Insert("生产单", {{"生产单编码", 12}, {"已收金额", 0}});
    theApp.m_strWarehouseName = U("总店");
    SetTotals("现金", 1000);
    SetTotals("净资产", 1000);
    SetTotals("债权", 900);
    // The first Yes confirms the 200 already received, so the amount due stays 500 and no
    // correction is made; the second confirms the remaining 500 - 200 = 300.
    m_answers = {IDYES, IDYES};

    ASSERT_EQ(SettleBill(Db(), Ctx("销售单查询"), m_ask, c, Enter("0")), SaveStatus::Saved);
    EXPECT_EQ(m_messages, QStringList({U("此单已经预收200.00元了吗?"), U("确实收入  300.00元吗？")}));
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {c.toLongLong()}), 500);
    EXPECT_TRUE(Value(U("SELECT 退货情况 FROM 销货单 WHERE 销货单编码=?"), {c.toLongLong()}).toString().startsWith(U("2026-12-14")));
    EXPECT_EQ(Count(U("销货明细"), U("结帐情况='现金'")), 2);
    EXPECT_EQ(Count(U("销货明细"), U("销货单编码=? AND 结帐情况='赊帐'"), {other.toLongLong()}), 1);
    // The remark "[12]" links the bill to production order 12. The order receives the bill's whole
    // 500, not just the 300 collected now.
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 生产单 WHERE 生产单编码=12")), 500);
    EXPECT_EQ(Totals("现金"), 1300);
    EXPECT_EQ(Totals("债权"), 600);
    EXPECT_EQ(Totals("收"), 300);
    EXPECT_EQ(Totals("支"), 0);
    // In cash, 收, 现金 and 净资产 all rise by the 300 collected while 债权 falls by it: 1000 becomes 1300
    // and 900 becomes 600.
    EXPECT_EQ(Totals("净资产"), 1300);
    EXPECT_EQ(Value(U("SELECT 收支名称 FROM 收支明细表0 WHERE 收支类别='合计项'")).toString(), U("销售结帐"));
    ASSERT_EQ(Count(U("收支明细表")), 1);
    EXPECT_EQ(Journal("收").toDouble(), 300);
    // The last argument given to Bill, "15", is put in front of the category.
    EXPECT_EQ(Journal("收支类别").toString(), U("15销货"));
    EXPECT_EQ(Journal("收支名称").toString(), U("销售单[") + c + U("](结帐收款)"));
    EXPECT_EQ(Journal("支付方式").toString(), U("现金"));
    EXPECT_EQ(Journal("现金").toDouble(), 1300);
    EXPECT_EQ(Journal("净资产").toDouble(), 1300);
    EXPECT_EQ(Journal("分店名称").toString(), U("总店"));
    EXPECT_TRUE(Journal("备注").isNull());
    EXPECT_EQ(Count(U("操作记录"), U("操作内容='结帐'")), 1);
}

TEST_F(SettleBillTest, ProductionOrderLinkNeedsDigitsBetweenBrackets)
{
    Insert("生产单", {{"生产单编码", 1}, {"已收金额", 0}});
    // Order 1 exists, so a loose reading of "[1a]", "x[1]" or "1]" would find it and add 50. The
    // bracket has to open the remark and hold nothing but digits. A remark that does not fit is no
    // error: the bill is still settled, only without a link.
    for (const char* remark : {"[]", "[1a]", "x[1]", "1]"}) {
        const QString c = Bill("销货单", 50, 0, U("甲"), U(remark));
        ASSERT_EQ(SettleBill(Db(), Ctx("销售单查询"), m_ask, c, Enter("0")), SaveStatus::Saved) << remark << m_messages.join(U("|")).toStdString();
    }
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 生产单 WHERE 生产单编码=1")), 0);
}

TEST_F(SettleBillTest, ProductionEditionMarksTheOrderLines)
{
    theApp.m_bTradingEdition = 0;
    const QString c = Bill("销货单", 50, 0);
    Line("销货明细", c, 1, 50, 50, 7, 3);
    // Order lines are matched by order and product together. The sales line carries order 7 and
    // product 3, so both rows of product 3 are marked and the row of product 4 is not.
    Insert("生产明细", {{"生产单编码", 7}, {"产品编码", 3}});
    Insert("生产明细", {{"生产单编码", 7}, {"产品编码", 3}});
    Insert("生产明细", {{"生产单编码", 7}, {"产品编码", 4}});
    ASSERT_EQ(SettleBill(Db(), Ctx("销售单查询"), m_ask, c, Enter("0")), SaveStatus::Saved);
    EXPECT_EQ(Count(U("生产明细"), U("收款记录='现金'")), 2);

    theApp.m_bTradingEdition = 1;
    // Clears the marks of the first run, so that the count of 0 below shows the trading edition
    // wrote none itself.
    Db().Execute(U("UPDATE 生产明细 SET 收款记录=NULL"));
    const QString d = Bill("销货单", 50, 0);
    Line("销货明细", d, 1, 50, 50, 7, 3);
    ASSERT_EQ(SettleBill(Db(), Ctx("销售单查询"), m_ask, d, Enter("0")), SaveStatus::Saved);
    EXPECT_EQ(Count(U("生产明细"), U("收款记录='现金'")), 0);
}

TEST_F(SettleBillTest, CorrectionOfTheAmountDue)
{
    const QString c = Bill("销货单", 500, 200);
    Line("销货明细", c, 3, 150, 0);
    // No to the advance question, Yes to correcting the amount due, Yes to the final confirmation.
    m_answers = {IDNO, IDYES, IDYES};
    QString preset;
    double corrected = 0;
    ASSERT_EQ(SettleBill(Db(), Ctx("销售单查询"), m_ask, c, Enter("450", &preset), &corrected), SaveStatus::Saved);
    // The proposal is worked out from the lines as quantity × price, 3 × 150 = 450. It uses
    // neither the 500 on the bill nor the line's stored amount, which is 0 here.
    EXPECT_EQ(preset, U("450.00"));
    EXPECT_EQ(corrected, 450);
    EXPECT_EQ(m_messages.last(), U("确实收入  250.00元吗？"));
    EXPECT_EQ(Num(U("SELECT 应收金额 FROM 销货单")), 450);
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 销货单")), 450);
    // Only the 450 - 200 = 250 collected is taken off 债权; the 50 by which the bill was lowered is
    // not posted there.
    EXPECT_EQ(Totals("债权"), -250);
}

TEST_F(SettleBillTest, TheProposedDueSumsTheLinesInCents)
{
    // each line 1 × 0.333 is 0.33 as money: three are 0.99, not 1.00
    const QString c = Bill("销货单", 500, 200);
    for (int i = 0; i < 3; ++i)
        Line("销货明细", c, 1, 0.333, 0);
    m_answers = {IDNO, IDYES, IDYES};
    QString preset;
    // The proposal is only the starting text of the entry: 450 is accepted although the lines add
    // up to 0.99.
    ASSERT_EQ(SettleBill(Db(), Ctx("销售单查询"), m_ask, c, Enter("450", &preset)), SaveStatus::Saved);
    EXPECT_EQ(preset, U("0.99"));
}

TEST_F(SettleBillTest, CorrectionStaysAfterNoToTheConfirmation)
{
    const QString c = Bill("销货单", 500, 200);
    // The last No comes after the correction has been stored. Stopped therefore does not mean that
    // nothing changed: the bill now says 450, while the money received, the journal and the totals
    // are as before.
    m_answers = {IDNO, IDYES, IDNO};
    ASSERT_EQ(SettleBill(Db(), Ctx("销售单查询"), m_ask, c, Enter("450")), SaveStatus::Stopped);
    EXPECT_EQ(Num(U("SELECT 应收金额 FROM 销货单")), 450);
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 销货单")), 200);
    EXPECT_EQ(Count(U("收支明细表")), 0);
    EXPECT_EQ(Totals("债权"), 0);
}

TEST_F(SettleBillTest, BadCorrectionsAreRefused)
{
    struct Case {
        const char *mode, *table, *text, *message;
    } cases[] = {
        {"销售单查询", "销货单", "4x0", "数据中有非法字符!"},
        {"销售单查询", "销货单", "", "数据中有非法字符!"},
        {"销售单查询", "销货单", "150", "应收金额不能小于已收金额！"},
        {"进货单查询", "进货单", "150", "应付金额不能小于已付金额！"},
    };
    for (const Case& k : cases) {
        // Each case gets a new bill with 500 due and 200 settled, so 150 falls below what was
        // already paid. The snapshot has to be taken after this insert, inside the loop.
        const QString c = Bill(k.table, 500, 200);
        const QString before = Snapshot();
        m_messages.clear();
        m_answers = {IDNO, IDYES};
        {
            const CSaveOutcome r = SettleBill(Db(), Ctx(k.mode), m_ask, c, Enter(k.text));
            EXPECT_EQ(r, SaveStatus::Refused) << k.text;
            EXPECT_EQ(r.message, U(k.message));
        }
        EXPECT_EQ(Snapshot(), before) << k.text;
    }
}

TEST_F(SettleBillTest, GoodsReceiptThroughABank)
{
    const QString c = Bill("进货单", 300, 0, U("乙"), QString(), QString());
    Line("进货明细", c, 1, 300, 300);
    SetTotals("活期", 1000);
    SetTotals("现金", 50);
    // Bank 0 is 工行, kept in the totals column 活期. The payment must come out of that column, 1000 -
    // 300 = 700, and leave the 50 in cash alone.
    ChooseBank(0);
    m_answers = {IDYES};
    ASSERT_EQ(SettleBill(Db(), Ctx("进货单查询", true), m_ask, c, Enter("0")), SaveStatus::Saved);
    EXPECT_EQ(m_messages, QStringList({U("确实从“工行”支出  300.00元吗？")}));
    EXPECT_EQ(Totals("活期"), 700);
    EXPECT_EQ(Totals("现金"), 50);
    EXPECT_EQ(Totals("债务"), 300);
    EXPECT_EQ(Totals("净资产"), -300);
    EXPECT_EQ(Journal("支").toDouble(), 300);
    // For a bank the journal column holds the signed movement, -300, and the new balance goes into
    // the remark. For cash, as in the sales test above, the column holds the balance itself.
    EXPECT_EQ(Journal("活期").toDouble(), -300);
    EXPECT_EQ(Journal("支付方式").toString(), U("工行"));
    EXPECT_EQ(Journal("备注").toString(), U("工行余额:700.00"));
    EXPECT_EQ(Journal("收支类别").toString(), U("进货"));
    EXPECT_EQ(Journal("收支名称").toString(), U("进货单[") + c + U("](结帐付款)"));
    EXPECT_EQ(Count(U("进货明细"), U("结帐情况='现金'")), 1);
}

TEST_F(SettleBillTest, OutsourcedPurchaseAsksNoAdvance)
{
    const QString c = Bill("外购单", 300, 100, U("丙厂"));
    m_answers = {IDYES};
    ASSERT_EQ(SettleBill(Db(), Ctx("外购单查询"), m_ask, c, Enter("0")), SaveStatus::Saved);
    // 100 was already paid on this bill, yet the only question is the final one, for 300 - 100 =
    // 200. The proposed correction of a sales bill or goods receipt has no counterpart here.
    EXPECT_EQ(m_messages, QStringList({U("确实支付  200.00元吗？")}));
    EXPECT_EQ(Journal("收支名称").toString(), U("丙厂(结帐付款)"));
    EXPECT_EQ(Journal("备注").toString(), c);
    EXPECT_EQ(Totals("现金"), -200);
}

TEST_F(SettleBillTest, RefusalsWriteNothing)
{
    const QString c = Bill("销货单", 100, 0);
    const QString before = Snapshot();
    {
        const CSaveOutcome r = SettleBill(Db(), Ctx("销售单查询"), m_ask, U("999"), Enter("0"));
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("请重新选择!"));
    }
    // The right to query receipts does not cover sales bills, so the mode decides which right is
    // needed.
    g_nRights = RIGHT_RECEIPT_QUERY;
    {
        const CSaveOutcome r = SettleBill(Db(), Ctx("销售单查询"), m_ask, c, Enter("0"));
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("无此操作权限!"));
    }
    // The sales right must be back before the last case; otherwise the call would be refused
    // before it asked anything, and the No would not be tested. A No gives Stopped, not Refused.
    g_nRights = RIGHT_SALES_QUERY;
    m_answers = {IDNO};
    EXPECT_EQ(SettleBill(Db(), Ctx("销售单查询"), m_ask, c, Enter("0")), SaveStatus::Stopped);
    EXPECT_EQ(Snapshot(), before);
}

// ---- 结全部帐 ------------------------------------------------------------------------------

class SettleAllTest : public SettleFixture {};

TEST_F(SettleAllTest, ThreeSalesBillsInCash)
{
    QStringList codes;
    for (double open : {100.0, 50.0, 30.0}) {
        // Each bill has 10 received already, so the open amounts are 100, 50 and 30: the 180
        // handed to SettleAll.
        codes << Bill("销货单", open + 10, 10);
        Line("销货明细", codes.last(), 1, open + 10, open + 10);
    }
    const QString other = Bill("销货单", 70, 0);
    Line("销货明细", other, 1, 70, 70);
    SetTotals("净资产", 5);
    m_answers = {IDYES};
    ASSERT_EQ(SettleAll(Db(), Ctx("销售单查询"), m_ask, codes, U("2026-12-31"), 180), SaveStatus::Saved);
    EXPECT_EQ(m_messages, QStringList({U("选择全部结帐，财务表中将看不到收支明细，确定吗？")}));
    EXPECT_EQ(Count(U("销货单"), U("应收金额=已收金额 AND 退货情况 LIKE '2026-12-14%'")), 3);
    EXPECT_EQ(Count(U("销货明细"), U("结帐情况='现金'")), 3);
    EXPECT_EQ(Count(U("销货明细"), U("销货单编码=? AND 结帐情况='赊帐'"), {other.toLongLong()}), 1);
    EXPECT_EQ(Totals("现金"), 180);
    EXPECT_EQ(Totals("债权"), -180);
    EXPECT_EQ(Totals("收"), 180);
    // Unlike settling a single bill, this run leaves 净资产 alone: the total stays 5 and the journal
    // row's field stays null.
    EXPECT_EQ(Totals("净资产"), 5);
    ASSERT_EQ(Count(U("收支明细表")), 1);
    EXPECT_EQ(Journal("收").toDouble(), 180);
    EXPECT_EQ(Journal("收支类别").toString(), U("销货"));
    EXPECT_EQ(Journal("收支名称").toString(), U("全部销售单(结帐收款)"));
    // Two dates are in play: the journal row takes the one passed in, 2026-12-31, while the bills
    // are stamped with the context's clock, 2026-12-14.
    EXPECT_TRUE(Journal("日期").toString().startsWith(U("2026-12-31")));
    EXPECT_EQ(Journal("备注").toString(), codes.last());
    EXPECT_TRUE(Journal("净资产").isNull());
}

TEST_F(SettleAllTest, GoodsReceiptsThroughABank)
{
    const QStringList codes = {Bill("进货单", 200, 0), Bill("进货单", 100, 0)};
    SetTotals("定期", 1000);
    ChooseBank(1);
    theApp.m_strLastBankColumn = U("定期");
    m_answers = {IDYES};
    ASSERT_EQ(SettleAll(Db(), Ctx("进货单查询", true), m_ask, codes, U("2026-12-31"), 300), SaveStatus::Saved);
    EXPECT_EQ(Totals("定期"), 700);
    EXPECT_EQ(Totals("现金"), 0);
    EXPECT_EQ(Totals("债务"), 300);
    EXPECT_EQ(Journal("支").toDouble(), 300);
    EXPECT_EQ(Journal("定期").toDouble(), -300);
    EXPECT_EQ(Journal("支付方式").toString(), U("农行"));
}

TEST_F(SettleAllTest, EmptyListOrMissingBillWritesNothing)
{
    const QString c = Bill("销货单", 100, 0);
    const QString before = Snapshot();
    m_answers = {IDYES};
    EXPECT_NE(SettleAll(Db(), Ctx("销售单查询"), m_ask, {}, U("2026-12-31"), 0), SaveStatus::Saved);
    m_answers = {IDYES};
    {
        // The good bill stands first, so a run that wrote bills as it went would have settled it
        // before reaching the missing one.
        const CSaveOutcome r = SettleAll(Db(), Ctx("销售单查询"), m_ask, {c, U("999")}, U("2026-12-31"), 100);
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("请重新选择!"));
    }
    m_answers = {IDNO};
    EXPECT_EQ(SettleAll(Db(), Ctx("销售单查询"), m_ask, {c}, U("2026-12-31"), 100), SaveStatus::Stopped);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SettleAllTest, LongListSettlesEveryBillOrNone)
{
    // more bills than one read or write of the run takes at a time
    theApp.m_bTradingEdition = 0;
    QStringList codes;
    for (int i = 0; i < 75; ++i) {
        codes << Bill("销货单", 12, 2);
        // Only bills 0, 25 and 50 belong to order 9, and the product code is the loop index. Of
        // the two order lines inserted below, product 25 has a matching sales line; product 26 is
        // sold on a bill without an order, so just one gets marked.
        Line("销货明细", codes.last(), 1, 12, 12, i % 25 == 0 ? QVariant(9) : QVariant(), i);
        Line("销货明细", codes.last(), 1, 0, 0);
    }
    Insert("生产明细", {{"生产单编码", 9}, {"产品编码", 25}});
    Insert("生产明细", {{"生产单编码", 9}, {"产品编码", 26}});
    const QString other = Bill("销货单", 70, 0);
    Line("销货明细", other, 1, 70, 70);

    // a bill gone from the list late in the run: nothing written
    const QString before = Snapshot();
    QStringList gone = codes;
    // The missing code stands at position 70 of 76, so that many good bills come before it. The
    // total of 750 is still right for the real ones, 75 × (12 - 2), so the refusal can only come
    // from the missing bill.
    gone.insert(70, U("999999"));
    m_answers = {IDYES};
    {
        const CSaveOutcome r = SettleAll(Db(), Ctx("销售单查询"), m_ask, gone, U("2026-12-31"), 750);
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("请重新选择!"));
    }
    EXPECT_EQ(Snapshot(), before);

    m_answers = {IDYES};
    ASSERT_EQ(SettleAll(Db(), Ctx("销售单查询"), m_ask, codes, U("2026-12-31"), 750), SaveStatus::Saved);
    EXPECT_EQ(Count(U("销货单"), U("已收金额=12")), 75);
    // Two lines on each of the 75 bills, the line with quantity 0 included.
    EXPECT_EQ(Count(U("销货明细"), U("结帐情况='现金'")), 150);
    EXPECT_EQ(Count(U("销货明细"), U("销货单编码=? AND 结帐情况='赊帐'"), {other.toLongLong()}), 1);
    EXPECT_EQ(Count(U("生产明细"), U("收款记录='现金'")), 1);
    EXPECT_EQ(Totals("现金"), 750);
    EXPECT_EQ(Journal("收").toDouble(), 750);
    EXPECT_EQ(Journal("备注").toString(), codes.last());
}

// ---- 结部分帐 ------------------------------------------------------------------------------

class SettlePartTest : public SettleFixture {};

TEST_F(SettlePartTest, SalesAmountSpreadOverTwoBills)
{
    const QString a = Bill("销货单", 30, 0, U("甲"), QString(), U("7"));
    const QString b = Bill("销货单", 50, 0);
    Line("销货明细", a, 1, 30, 30);
    Line("销货明细", b, 1, 50, 50);
    m_answers = {IDYES};
    // The amount is used up in list order: 30 closes the first bill and the remaining 30 goes to
    // the second, which still owes 20.
    ASSERT_EQ(SettlePart(Db(), Ctx("销售单查询"), m_ask, {a, b}, Enter("60")), SaveStatus::Saved);
    EXPECT_EQ(m_messages, QStringList({U("确实收入   60.00元吗？")}));
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {a.toLongLong()}), 30);
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {b.toLongLong()}), 30);
    // Lines change to 现金 only when their bill is paid in full, so those of the partly paid bill
    // stay on credit.
    EXPECT_EQ(Count(U("销货明细"), U("结帐情况='现金'")), 1);
    ASSERT_EQ(Count(U("收支明细表")), 2);
    EXPECT_EQ(Journal("收", 0).toDouble(), 30);
    EXPECT_EQ(Journal("收支类别", 0).toString(), U("7销货"));
    EXPECT_EQ(Journal("备注", 0).toString(), a);
    EXPECT_EQ(Journal("收", 1).toDouble(), 30);
    EXPECT_EQ(Journal("收支名称", 1).toString(), U("销售单[") + b + U("](结帐收款)"));
    EXPECT_EQ(Totals("债权"), -60);
    EXPECT_EQ(Totals("收"), 60);
    EXPECT_EQ(Totals("净资产"), 60);
    EXPECT_EQ(Totals("现金"), 60);
    EXPECT_EQ(Count(U("操作记录"), U("操作内容='结部分帐'")), 1);
}

TEST_F(SettlePartTest, SalesThroughABankMovesTheBankByTheWholeAmount)
{
    const QStringList codes = {Bill("销货单", 30, 0), Bill("销货单", 50, 0)};
    SetTotals("活期", 100);
    ChooseBank(0);
    m_answers = {IDYES};
    ASSERT_EQ(SettlePart(Db(), Ctx("销售单查询", true), m_ask, codes, Enter("60")), SaveStatus::Saved);
    EXPECT_EQ(m_messages, QStringList({U("确实“工行”收入60.00元吗？")}));
    EXPECT_EQ(Totals("活期"), 160);
    EXPECT_EQ(Totals("现金"), 0);
    EXPECT_EQ(Totals("净资产"), 60);
    // Each journal row carries its own bill's share, 30 and 30, while the bank's total moves by
    // the whole 60, from 100 to 160.
    EXPECT_EQ(Journal("活期", 0).toDouble(), 30);
    EXPECT_EQ(Journal("活期", 1).toDouble(), 30);
    EXPECT_EQ(Journal("支付方式", 1).toString(), U("工行"));
}

TEST_F(SettlePartTest, GoodsReceiptAmountEqualToTheFirstBillSettlesItInFull)
{
    const QString a = Bill("进货单", 100, 0);
    const QString b = Bill("进货单", 50, 0);
    Line("进货明细", a, 1, 100, 100);
    m_answers = {IDYES};
    // The boundary case: nothing is left after the first bill, so the second must get neither a
    // journal row of 0 nor a settlement date.
    ASSERT_EQ(SettlePart(Db(), Ctx("进货单查询"), m_ask, {a, b}, Enter("100")), SaveStatus::Saved);
    EXPECT_EQ(Count(U("收支明细表")), 1);
    EXPECT_EQ(Journal("支").toDouble(), 100);
    EXPECT_EQ(Count(U("进货明细"), U("结帐情况='现金'")), 1);
    EXPECT_EQ(Num(U("SELECT 已付金额 FROM 进货单 WHERE 进货单编码=?"), {b.toLongLong()}), 0);
    EXPECT_TRUE(Value(U("SELECT 退货情况 FROM 进货单 WHERE 进货单编码=?"), {b.toLongLong()}).isNull());
    EXPECT_EQ(Totals("债务"), 100);
    EXPECT_EQ(Totals("净资产"), -100);
}

TEST_F(SettlePartTest, GoodsReceiptRemainderRowCarriesItsOwnCode)
{
    const QString a = Bill("进货单", 100, 0);
    const QString b = Bill("进货单", 50, 0);
    m_answers = {IDYES};
    ASSERT_EQ(SettlePart(Db(), Ctx("进货单查询"), m_ask, {a, b}, Enter("120")), SaveStatus::Saved);
    ASSERT_EQ(Count(U("收支明细表")), 2);
    // 120 - 100 = 20 goes to the second bill, and that row's remark must name b, not the bill
    // settled before it.
    EXPECT_EQ(Journal("支", 1).toDouble(), 20);
    EXPECT_EQ(Journal("备注", 1).toString(), b);
    EXPECT_EQ(Num(U("SELECT 已付金额 FROM 进货单 WHERE 进货单编码=?"), {b.toLongLong()}), 20);
}

TEST_F(SettlePartTest, RefusalsWriteNothing)
{
    const QStringList sales = {Bill("销货单", 30, 0), Bill("销货单", 50, 0)};
    const QString out = Bill("外购单", 80, 0, U("丙厂"));
    const QString before = Snapshot();
    struct Case {
        const char* mode;
        QStringList codes;
        const char *amount, *message;
    } cases[] = {
        {"销售单查询", sales, "200", "金额大于未结金额合计80.00元！"},
        {"销售单查询", sales, "abc", "请输入正确的金额！"},
        {"销售单查询", sales, "0", "请输入正确的金额！"},
        {"销售单查询", sales, "-5", "请输入正确的金额！"},
        {"外购单查询", {out}, "80", "请选择全额结帐!"},
        {"销售单查询", {U("999")}, "10", "请重新选择!"},
    };
    for (const Case& k : cases) {
        m_answers = {IDYES};
        m_messages.clear();
        {
            const CSaveOutcome r = SettlePart(Db(), Ctx(k.mode), m_ask, k.codes, Enter(k.amount));
            EXPECT_EQ(r, SaveStatus::Refused) << k.amount;
            EXPECT_EQ(r.message, U(k.message)) << k.amount;
        }
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SettlePartTest, OutsourcingSettlesPartOfTheCurrentBill)
{
    const QString c = Bill("外购单", 80, 0, U("丙厂"), QString(), U("3"));
    const QString next = Bill("外购单", 50, 0, U("丙厂"));
    m_answers = {IDYES};
    // 30 is less than the 80 open on the first bill, so that bill takes it all and the next one
    // stays at 0.
    ASSERT_EQ(SettlePart(Db(), Ctx("外购单查询"), m_ask, {c, next}, Enter("30")), SaveStatus::Saved);
    EXPECT_EQ(Num(U("SELECT 已付金额 FROM 外购单 WHERE 外购单编码=?"), {c.toLongLong()}), 30);
    EXPECT_EQ(Num(U("SELECT 已付金额 FROM 外购单 WHERE 外购单编码=?"), {next.toLongLong()}), 0);
    EXPECT_EQ(Journal("收支类别").toString(), U("3外购"));
    EXPECT_EQ(Journal("收支名称").toString(), U("丙厂外购单[") + c + U("](结帐付款)"));
    EXPECT_EQ(Journal("备注").toString(), c);
    EXPECT_EQ(Value(U("SELECT 收支名称 FROM 收支明细表0 WHERE 收支类别='合计项'")).toString(), U("外购结帐"));
    EXPECT_EQ(Totals("债务"), 30);
}

// ---- all or nothing ---------------------------------------------------------------------------

class SettleRollbackTest : public SettleFixture {
protected:
    void TearDown() override
    {
        // Clears the hook even when a test stops halfway, since it would otherwise go on throwing
        // in the tests that follow.
        SetStepHook({});
        SettleFixture::TearDown();
    }
};

TEST_F(SettleRollbackTest, AFailureAtAnyStepLeavesTheDatabaseUnchanged)
{
    // The bills are chosen so that the runs have much to undo: the remark "[5]" brings in a
    // production order, 20 + 50 gives the 70 for settling all, and a part of 40 closes this bill
    // and starts on the other.
    const QString a = Bill("销货单", 30, 10, U("甲"), U("[5]"));
    const QString b = Bill("销货单", 50, 0);
    Line("销货明细", a, 1, 30, 30);
    Line("销货明细", b, 1, 50, 50);
    Insert("生产单", {{"生产单编码", 5}, {"已收金额", 0}});
    const QString before = Snapshot();
    using Run = std::function<CSaveOutcome()>;
    const std::pair<const char*, Run> runs[] = {
        {"full", [&] { return SettleBill(Db(), Ctx("销售单查询"), m_ask, a, Enter("0")); }},
        {"all", [&] { return SettleAll(Db(), Ctx("销售单查询"), m_ask, {a, b}, U("2026-12-31"), 70); }},
        {"part", [&] { return SettlePart(Db(), Ctx("销售单查询"), m_ask, {a, b}, Enter("40")); }},
    };
    for (const auto& [name, run] : runs) {
        for (const char* step : {"header", "lines", "totals", "journal"}) {
            SetStepHook([step](const QString& s) {
                if (s == U(step))
                    throw CDbException(U("写入失败"));
            });
            // One standing answer instead of a queue, because the runs ask different numbers of
            // questions: the full settlement also asks about the 10 received in advance.
            m_nAnswer = IDYES;
            m_messages.clear();
            const CSaveOutcome r = run();
            // The three entry points do not let the exception out; they return Failed with its
            // text as the message.
            EXPECT_EQ(r, SaveStatus::Failed) << name << " " << step;
            EXPECT_EQ(r.message, U("写入失败")) << name << " " << step;
            // All combinations are held against the same first snapshot, so each one starts from
            // the untouched state only if those before it were rolled back in full.
            EXPECT_EQ(Snapshot(), before) << name << " " << step;
        }
    }
    SetStepHook({});
}
