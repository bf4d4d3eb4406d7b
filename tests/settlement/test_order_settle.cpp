// Settlement of credit lines from the order query and the party balances: lines, bills,
// the journal's totals row and its row, skipped lines, rollback; the four balances per
// party with their period, their storage and repeat runs.
#include "OrderQueryFixture.h"

#include "core/Gbk.h"
#include "settlement/OrderSettle.h"
#include "settlement/PartyBalances.h"
#include "support/TableQuestions.h"

namespace {

// A fixed clock: the journal row below is checked for the exact start 2026-12-14 09:15:00, which a
// real clock could not give.
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 15, 0));

class OrderSettleTest : public OrderQueryFixture {
protected:
    void TearDown() override
    {
        // The hook is set through a free function, so it outlives the test that set it.
        // AFailedWriteLeavesEverythingUnchanged ends with a throwing hook still in place; without
        // this reset the next settlement would fail at "journal".
        OrderSettle::SetStepHook({});
        OrderQueryFixture::TearDown();
    }
    OrderSettle::Line LineOf(qlonglong key, const QString& bill, const char* product, const char* qty,
                             const char* price)
    {
        // Quantity and price go in as text, so the settlement has to turn them into numbers
        // itself: "10" and "1.5" become 15.00.
        return {key, bill, U(product), U(qty), U(price)};
    }
};

} // namespace

TEST_F(OrderSettleTest, ReceivablesOfTwoLines)
{
    const QString b1 = Bill("销货单", 15, 0);
    const QString b2 = Bill("销货单", 6.75, 0);
    const qlonglong l1 = Sale("书柜", 10, 1.5, 0, "赊帐", "2026-12-01", "甲", "", "001", b1.toLongLong());
    const qlonglong l2 = Sale("衣柜", 3, 2.25, 0, "赊帐", "2026-12-01", "甲", "", "001", b2.toLongLong());
    // With the stored amounts zeroed, the 15 and 6.75 checked below can only come from the
    // settlement, which works them out as quantity × price and writes them back to the lines.
    Db().Execute(U("UPDATE 销货明细 SET 金额=0"));
    SetTotals("现金", 100);
    SetTotals("债权", 50);
    // Journal rows are addressed from zero, so the count before the run is also the index of the
    // row the run adds.
    const int journalBefore = Count(U("收支明细表"));

    const OrderQuery::ModeInfo info = Mode("应收帐款");
    EXPECT_EQ(OrderSettle::ConfirmText(info, 21.75), U("确实收入21.75元现金吗?"));
    const auto r = OrderSettle::SettleLines(Db(), info,
                                            {LineOf(l1, b1, "书柜", "10", "1.5"), LineOf(l2, b2, "衣柜", "3", "2.25")},
                                            kNow);
    // The result names the settled lines by their position in the vector passed in, not by their
    // 序号.
    EXPECT_EQ(r.settled, (std::vector<size_t>{0, 1}));
    EXPECT_DOUBLE_EQ(r.total, 21.75);
    EXPECT_EQ(Count(U("销货明细"), U("结帐情况='现金'")), 2);
    EXPECT_EQ(Num(U("SELECT 金额 FROM 销货明细 WHERE 序号=?"), {l1}), 15);
    EXPECT_EQ(Num(U("SELECT 金额 FROM 销货明细 WHERE 序号=?"), {l2}), 6.75);
    EXPECT_EQ(QString::asprintf("%8.2f", 15.0), U("   15.00"));
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {b1.toLongLong()}), 15);
    EXPECT_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {b2.toLongLong()}), 6.75);
    // Cash rises and receivables fall by the same sum, 10 × 1.5 + 3 × 2.25 = 21.75: 100 becomes
    // 121.75 and 50 becomes 28.25.
    EXPECT_DOUBLE_EQ(Totals("现金"), 121.75);
    EXPECT_DOUBLE_EQ(Totals("债权"), 28.25);
    ASSERT_EQ(Count(U("收支明细表")), journalBefore + 1);
    const int last = journalBefore;
    EXPECT_EQ(Journal("收", last).toDouble(), 21.75);
    EXPECT_EQ(Journal("支", last).toDouble(), 0);
    EXPECT_EQ(Journal("收支类别", last).toString(), U("应收款"));
    // Two lines on two bills still make one journal row. Its name carries the bill and product of
    // the last line settled, here b2 and 衣柜, while its amount is the sum of both.
    EXPECT_EQ(Journal("收支名称", last).toString(), U("销售单[") + b2 + U("]收款:衣柜"));
    EXPECT_EQ(Journal("现金", last).toDouble(), 121.75);
    EXPECT_EQ(Journal("支付方式", last).toString(), U("现金"));
    EXPECT_TRUE(Journal("日期", last).toString().startsWith(U("2026-12-14 09:15:00")));
    EXPECT_TRUE(Journal("债权", last).isNull());
}

TEST_F(OrderSettleTest, PayablesAndSkippedLines)
{
    const QString b = Bill("进货单", 80, 0);
    const qlonglong open = Purchase("进货明细", "板材", 20, 2.5, "赊帐", "2026-12-01", "乙", b.toLongLong());
    // Already paid, so the run must pass over it: only index 0 is settled and only 20 × 2.5 = 50
    // is posted, although this line was handed in too. 债务 is kept as a negative figure, so a
    // payment moves it up, from -80 to -30.
    const qlonglong paid = Purchase("进货明细", "五金", 1, 30, "现金", "2026-12-01", "乙", b.toLongLong());
    SetTotals("现金", 500);
    SetTotals("债务", -80);
    const OrderQuery::ModeInfo info = Mode("应付帐款");
    EXPECT_EQ(OrderSettle::ConfirmText(info, 50), U("确实支出50.00元现金吗?"));
    const auto r = OrderSettle::SettleLines(
        Db(), info, {LineOf(open, b, "板材", "20", "2.5"), LineOf(paid, b, "五金", "1", "30")}, kNow);
    EXPECT_EQ(r.settled, (std::vector<size_t>{0}));
    EXPECT_EQ(Totals("现金"), 450);
    EXPECT_EQ(Totals("债务"), -30);
    EXPECT_EQ(Num(U("SELECT 已付金额 FROM 进货单 WHERE 进货单编码=?"), {b.toLongLong()}), 50);
    EXPECT_EQ(Value(U("SELECT 收支类别 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1")).toString(), U("付款"));
    EXPECT_EQ(Num(U("SELECT 支 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1")), 50);

    // settled meanwhile: nothing left to post
    const QString before = Snapshot();
    // The caller's list can be out of date. The line is now 现金 in the database, and that state
    // decides, not the list: nothing is settled and no empty journal row is written.
    const auto again = OrderSettle::SettleLines(Db(), info, {LineOf(open, b, "板材", "20", "2.5")}, kNow);
    EXPECT_TRUE(again.settled.empty());
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(OrderSettleTest, LongNamesAreCutOnAWholeCharacter)
{
    const QString b = Bill("销货单", 10, 0);
    const qlonglong l = Sale("x", 1, 10, 0, "赊帐", "2026-12-01", "甲", "", "001", b.toLongLong());
    OrderSettle::SettleLines(Db(), Mode("应收帐款"), {LineOf(l, b, "实木双人床带床头柜两个", "1", "10")}, kNow);
    const QString name = Value(U("SELECT 收支名称 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1")).toString();
    // The name is limited to 30 GBK bytes and a Chinese character takes two. With a one-digit bill
    // number the text before the product is 14 bytes, so eight characters fill it to 30; with two
    // digits it is 15, and seven characters stop at 29. Half a character is never kept.
    EXPECT_LE(Gbk::ByteLength(name), 30);
    EXPECT_GE(Gbk::ByteLength(name), 29);
    EXPECT_TRUE((U("销售单[") + b + U("]收款:实木双人床带床头柜两个")).startsWith(name));
}

TEST_F(OrderSettleTest, AFailedWriteLeavesEverythingUnchanged)
{
    const QString b = Bill("销货单", 30, 0);
    const qlonglong l1 = Sale("书柜", 1, 10, 0, "赊帐", "2026-12-01", "甲", "", "001", b.toLongLong());
    const qlonglong l2 = Sale("床", 1, 20, 0, "赊帐", "2026-12-01", "甲", "", "001", b.toLongLong());
    // Each round hands in the same two open lines, so it also relies on the round before having
    // been rolled back completely. Whatever was written ahead of the named step has to be undone
    // with it.
    for (const char* failAt : {"bill", "totals", "journal"}) {
        const QString before = Snapshot();
        OrderSettle::SetStepHook([failAt](const QString& step) {
            if (step == QString::fromUtf8(failAt))
                throw CDbException(U("写入失败"));
        });
        // SettleLines lets the database exception through to its caller; Settle, tested below,
        // turns it into a Failed outcome.
        EXPECT_THROW(OrderSettle::SettleLines(Db(), Mode("应收帐款"),
                                              {LineOf(l1, b, "书柜", "1", "10"), LineOf(l2, b, "床", "1", "20")},
                                              kNow),
                     CDbException);
        EXPECT_EQ(Snapshot(), before) << failAt;
    }
    // Leading blanks are skipped and reading stops at the first character that is not part of a
    // number; text with no number at all counts as 0 instead of raising an error.
    EXPECT_EQ(OrderSettle::Atof(U(" 12.5abc")), 12.5);
    EXPECT_EQ(OrderSettle::Atof(U("abc")), 0);
}

// The screen's run: the question first, through the screen's questions; a No writes nothing,
// a failure comes back with its message after the rollback.
TEST_F(OrderSettleTest, TheQuestionComesFirstAndTheOutcomeCarriesTheFailure)
{
    const QString b = Bill("销货单", 30, 0);
    const qlonglong l = Sale("书柜", 1, 10, 0, "赊帐", "2026-12-01", "甲", "", "001", b.toLongLong());
    const OrderQuery::ModeInfo info = Mode("应收帐款");
    const std::vector<OrderSettle::Line> lines{LineOf(l, b, "书柜", "1", "10")};
    const QString before = Snapshot();
    CTableQuestions ask;
    // The one queued No is for the first run. The two later runs use the same object and must get
    // past the question, or the hook and the final save would not be reached.
    ask.answers = {IDNO};
    OrderSettle::Result result;
    EXPECT_EQ(OrderSettle::Settle(Db(), info, lines, 10, ask, kNow, &result), SaveStatus::Stopped);
    EXPECT_EQ(ask.asked, QStringList{U("确实收入10.00元现金吗?")});
    EXPECT_EQ(Snapshot(), before);

    OrderSettle::SetStepHook([](const QString& step) {
        if (step == U("journal"))
            throw CDbException(U("写入失败"));
    });
    const CSaveOutcome failed = OrderSettle::Settle(Db(), info, lines, 10, ask, kNow, &result);
    EXPECT_EQ(failed, SaveStatus::Failed);
    EXPECT_EQ(failed.message, U("写入失败"));
    EXPECT_EQ(Snapshot(), before);
    OrderSettle::SetStepHook({});

    // The same line settles once the hook is gone, which shows that neither the No nor the failed
    // run had changed its state.
    EXPECT_EQ(OrderSettle::Settle(Db(), info, lines, 10, ask, kNow, &result), SaveStatus::Saved);
    EXPECT_EQ(result.settled, (std::vector<size_t>{0}));
    EXPECT_EQ(Count(U("销货明细"), U("结帐情况='现金'")), 1);
}

// ---- Party balances -------------------------------------------------------------------------------

class PartyBalancesTest : public OrderQueryFixture {
protected:
    void SalesBill(const QString& customer, double due, double paid, const char* date)
    {
        Insert("销货单", {{"客户名", customer}, {"应收金额", due}, {"已收金额", paid}, {"销货日期", U(date)}});
    }
    void PurchaseBill(const QString& supplier, double due, double paid, const char* date)
    {
        Insert("进货单", {{"供应商", supplier}, {"应付金额", due}, {"已付金额", paid}, {"进货日期", U(date)}});
    }
    // Flattens a whole table to one string so that two states can be compared. The ORDER BY
    // matters: without it the database may return the same rows in another order and the
    // comparison would fail for no reason.
    QString Rows(const char* table)
    {
        QString s;
        CRecordset rs;
        rs.OpenReadOnly(Db(), U("SELECT * FROM ") + U(table) + U(" ORDER BY 1"));
        for (; !rs.IsEOF(); rs.MoveNext())
            for (int i = 0; i < rs.GetFieldCount(); ++i)
                s += rs.GetValue(i).toString() + U("|");
        return s;
    }
    // Reads the columns one at a time and formats them to two decimals, so sums of doubles compare
    // as money text. The name is bound as a parameter because one of the customers has an
    // apostrophe in it.
    QStringList Stored(const char* table, const char* nameField, const QString& name, const QStringList& fields)
    {
        QStringList out;
        for (const QString& f : fields)
            out << QString::asprintf("%.2f", Num(U("SELECT ") + f + U(" FROM ") + U(table) + U(" WHERE ") +
                                                     U(nameField) + U("=?"),
                                                 {name}));
        return out;
    }
};

TEST_F(PartyBalancesTest, ReceivablesOfTheExample)
{
    // The apostrophe would end a string literal if the name were pasted into the SQL; this
    // customer has to get the same figures as any other.
    const QString quoted = U("O'Neil 家具");
    for (const QString& name : {U("甲"), quoted, U("丙")})
        Insert("客户", {{"客户名", name}});
    for (const QString& name : {U("甲"), quoted}) {
        SalesBill(name, 100, 40, "2024-02-10");
        SalesBill(name, 50, 50, "2024-03-05");
        SalesBill(name, 80, 0, "2024-03-20 15:00:00");
    }
    SalesBill(U("甲"), 30, 0, "2024-05-01"); // after the period: only in the open amount
    SalesBill(U("甲"), 10, 0, "2024-03-01"); // on the from-date: in the period

    const QDate from(2024, 3, 1), to(2024, 3, 31);
    const QStringList fields = PartyBalances::FieldNames(PartyFigures::Kind::Receivables);
    EXPECT_EQ(fields, QStringList({U("应收款"), U("期初应收款"), U("期间销售款"), U("期间收款")}));
    const auto texts = PartyBalances::ComputeAndStore(Db(), PartyFigures::Kind::Receivables, from, to);
    EXPECT_EQ(texts.size(), 3);
    // Open: 60 + 0 + 80 = 140. Opening: the 60 left from February. The March bill of 50, paid in
    // full, counts in neither period figure: sales are 80 and not 130, receipts 0 and not 50. 甲
    // has 30 and 10 more open, giving 180, and only the 10 falls in March, giving 90.
    EXPECT_EQ(Stored("客户", "客户名", quoted, fields), QStringList({U("140.00"), U("60.00"), U("80.00"), U("0.00")}));
    EXPECT_EQ(Stored("客户", "客户名", U("甲"), fields), QStringList({U("180.00"), U("60.00"), U("90.00"), U("0.00")}));
    // A customer without bills gets zeros written.
    EXPECT_EQ(Stored("客户", "客户名", U("丙"), fields), QStringList({U("0.00"), U("0.00"), U("0.00"), U("0.00")}));

    // a second run gives the same
    const QString before = Snapshot() + Rows("客户");
    // The figures are replaced, not added to, so repeating the run with the same dates must leave
    // the table as it was.
    PartyBalances::ComputeAndStore(Db(), PartyFigures::Kind::Receivables, from, to);
    EXPECT_EQ(Snapshot() + Rows("客户"), before);
}

TEST_F(PartyBalancesTest, PayablesChangeTheirFourColumnsOnly)
{
    // Points, discount and pinyin code get values of their own, so that a run overwriting the
    // whole row would show up in the comparison below.
    Insert("供应商", {{"供应商", U("乙")}, {"积分", 7}, {"打折", 0.9}, {"拼音码", U("y")}});
    PurchaseBill(U("乙"), 200, 50, "2024-01-10");
    PurchaseBill(U("乙"), 70, 20, "2024-03-10");
    CRecordset before;
    before.OpenReadOnly(Db(), U("SELECT * FROM 供应商"));
    QVariantList was;
    for (int i = 0; i < before.GetFieldCount(); ++i)
        was << before.GetValue(i);
    PartyBalances::ComputeAndStore(Db(), PartyFigures::Kind::Payables, QDate(2024, 3, 1), QDate(2024, 3, 31));
    CRecordset after;
    after.OpenReadOnly(Db(), U("SELECT * FROM 供应商"));
    for (int i = 0; i < after.GetFieldCount(); ++i) {
        // Columns are counted from 1, and the four skipped positions follow the column order of
        // 供应商; a column inserted among them would shift these numbers.
        const int field = i + 1;
        if (field == 12 || field == 14 || field == 15 || field == 16)
            continue;
        EXPECT_EQ(after.GetValue(i), was[i]) << field;
    }
    // Open: (200 - 50) + (70 - 20) = 200, of which 150 is from before March. The March bill is
    // only partly paid, so it counts with its full 70 as purchases and its 20 as payments.
    EXPECT_EQ(after.GetValue(U("应付款")).toDouble(), 200);
    EXPECT_EQ(after.GetValue(U("期初应付款")).toDouble(), 150);
    EXPECT_EQ(after.GetValue(U("期间进货款")).toDouble(), 70);
    EXPECT_EQ(after.GetValue(U("期间付款")).toDouble(), 20);
}
