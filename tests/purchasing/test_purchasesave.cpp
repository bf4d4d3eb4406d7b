// The purchase save: its checks and questions, the document numbers, and that a refused or
// failing save leaves nothing behind.
#include "PurchaseFixture.h"

#include "core/TextFile.h"
#include "support/StoredLines.h"
#include "support/TestEngine.h"

#include <QFile>

// Tests SaveBill without a screen, on two products in warehouse 001 with no stock, one known
// supplier and 1000 in cash. The expected balances in the tests below are counted from that 1000.
class PurchaseSave : public PurchaseFixture {
protected:
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        m_a = Insert("产品", {{"产品类别", U("五金")}, {"产品名称", U("螺丝")}, {"单位", U("个")}, {"仓库代号", U("001")}});
        m_b = Insert("产品", {{"产品类别", U("五金")}, {"产品名称", U("螺母")}, {"单位", U("个")}, {"仓库代号", U("001")}});
        Insert("供应商", {{"供应商", U("甲供应商")}});
        SetCash(1000);
    }
    // Answers No to the first question that contains text, Yes to every other.
    void AnswerNoAt(const QString& text)
    {
        // Replaces the usual handler, so m_nAnswer has no say while this hook is set. The texts
        // are still collected in m_messages for the tests to compare.
        SetMessageBoxHook([this, text](const QString& t, unsigned type) {
            m_messages << t;
            // Compares just the button bits, since an icon flag may be set along with them.
            if ((type & MB_YESNO) == MB_YESNO)
                return t.contains(text) ? IDNO : IDYES;
            return IDOK;
        });
    }
    // Everything the save may write, to compare before and after a refusal.
    QString Snapshot()
    {
        // Counts rows where a save inserts and adds up values where it updates. Receipt headers
        // are counted by a filled 应付金额, because a header can exist for a bill that was not posted;
        // counting them all would report a difference after a proper refusal.
        QStringList s;
        for (const char* t : {"进货明细", "外购明细", "采购明细", "供应商", "出入库明细", "产品仓库分布", "收支明细表"})
            s << QString::number(Count(U(t)));
        s << Value(U("SELECT SUM(仓库数) FROM 产品")).toString() << Value(U("SELECT SUM(成本价) FROM 产品")).toString()
          << Value(U("SELECT 现金 FROM 收支明细表0")).toString()
          << Value(U("SELECT COUNT(*) FROM 进货单 WHERE 应付金额 IS NOT NULL")).toString();
        return s.join(U("|"));
    }
    // 10 × 2.5 and 4 × 10 make the 65.00 that the questions and balances in the tests refer to.
    // The recalculation is needed after AddLine to bring the amounts and m_dTotal up to date.
    CPurchaseBill CashBill()
    {
        CPurchaseBill bill = NewBill();
        bill.m_bCredit = false;
        bill.m_bCash = true;
        AddLine(bill, m_a, U("10"), U("个"), U("2.5"));
        AddLine(bill, m_b, U("4"), U("个"), U("10"));
        Purchase::RecalcAmounts(bill);
        return bill;
    }
    QString m_a, m_b;
};

// Follows one save through the tables it writes: lines, stock, movements, header, journal total,
// supplier points and the number file. Cash falls from 1000 to 935, and the header shows the 65 as
// both due and paid.
TEST_F(PurchaseSave, CashReceiptWritesLinesStockHeaderAndJournal)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = CashBill();
    bill.m_strDocNo = U("12");
    bill.m_lines[0].credit = PartyCredit{false, U("甲供应商"), 25, 9};
    ASSERT_EQ(bill.m_dTotal, 65);
    ASSERT_EQ(SaveBill(bill), 1);
    EXPECT_EQ(m_messages, QStringList{U("确实支出65.00元现金吗?")});
    EXPECT_EQ(Count(U("进货明细"), U("进货单编码=?"), {bill.m_strCode.toLongLong()}), 2);
    EXPECT_EQ(Product(m_a, "仓库数").toDouble(), 10);
    EXPECT_EQ(Count(U("出入库明细"), U("单据编号=?"), {bill.m_strCode}), 2);
    const QVariantList key{bill.m_strCode.toLongLong()};
    EXPECT_EQ(Num(U("SELECT 应付金额 FROM 进货单 WHERE 进货单编码=?"), key), 65);
    EXPECT_EQ(Num(U("SELECT 已付金额 FROM 进货单 WHERE 进货单编码=?"), key), 65);
    EXPECT_EQ(Value(U("SELECT 原编码 FROM 进货单 WHERE 进货单编码=?"), key).toString(), bill.m_strCode);
    EXPECT_EQ(Value(U("SELECT 仓库代号 FROM 进货单 WHERE 进货单编码=?"), key).toString(), U("001"));
    EXPECT_EQ(Value(U("SELECT 供应商 FROM 进货单 WHERE 进货单编码=?"), key).toString(), U("甲供应商"));
    EXPECT_EQ(Value(U("SELECT 单据编号 FROM 进货单 WHERE 进货单编码=?"), key).toString(), U("12"));
    EXPECT_EQ(Num(U("SELECT 现金 FROM 收支明细表0")), 935);
    EXPECT_EQ(Num(U("SELECT 积分 FROM 供应商 WHERE 供应商='甲供应商'")), 25);
    // The file keeps the number just used, not the next one; NextDocNumber adds one when it is
    // asked.
    EXPECT_EQ(m_home.ReadBytes(U("进货单单据编号.txt")), QByteArray("12"));
    EXPECT_EQ(Purchase::NextDocNumber(theApp.m_strAppDir, U("进货单")), U("13"));
}

// Runs one broken or declined bill per case against the same database. Since a refusal must change
// nothing, a case cannot disturb the one after it, and the snapshot is taken anew each time.
TEST_F(PurchaseSave, RefusalsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        std::function<void(CPurchaseBill&)> setUp;
        const char* noAt; // the question answered No (empty: all Yes)
        const char* message;
    } cases[] = {
        {"remark of 51 bytes", [](CPurchaseBill& b) { b.m_strRemark = QString(51, QLatin1Char('x')); }, "",
         "备注长度不能大于50！"},
        {"credit without supplier",
         [](CPurchaseBill& b) {
             // The cash switch from CashBill stays on as well; with both set, the rules for credit
             // are the ones that must answer.
             b.m_bCredit = true;
             b.m_lines[1].SetCell(12, QString());
         },
         "", "赊帐时，供应商不能为空！"},
        {"credit with two suppliers",
         [](CPurchaseBill& b) {
             b.m_bCredit = true;
             b.m_lines[1].SetCell(12, U("乙"));
         },
         "", "赊帐时，只能有一家供应商！"},
        {"new supplier, later No",
         [](CPurchaseBill& b) {
             // The supplier is not in the table yet. Declining the debt must not leave it there,
             // which the count after the loop confirms.
             b.m_bCredit = true;
             b.m_lines[0].SetCell(12, U("新厂"));
             b.m_lines[1].SetCell(12, U("新厂"));
         },
         "确实赊帐", "确实赊帐65.00元吗?"},
        {"cash question No", [](CPurchaseBill&) {}, "确实支出", "确实支出65.00元现金吗?"},
        {"bad number", [](CPurchaseBill& b) { b.m_lines[0].SetCell(7, U("1x")); }, "", "1x数字中有非法字符！"},
        {"bad date", [](CPurchaseBill& b) { b.m_lines[0].SetCell(6, U("12/14")); }, "", "12/14日期格式不对！"},
        {"date not in the calendar", [](CPurchaseBill& b) { b.m_lines[0].SetCell(6, U("2025-02-30")); }, "",
         "2025-02-30日期格式不对！"},
        {"too long cell kept", [](CPurchaseBill& b) { b.m_lines[0].SetCell(17, QString(53, QLatin1Char('r'))); },
         "字段太长了", ""},
    };
    for (const Case& c : cases) {
        // Taken before the bill is made, so what NewBill does must not show in the snapshot
        // either.
        const QString before = Snapshot();
        CPurchaseBill bill = CashBill();
        bill.m_strDocNo = U("77");
        c.setUp(bill);
        // An empty text is contained in every string and would answer No to the first question. A
        // control character that occurs in no question gives Yes throughout.
        AnswerNoAt(QString::fromUtf8(c.noAt).isEmpty() ? U("\x01") : U(c.noAt));
        m_messages.clear();
        EXPECT_EQ(SaveBill(bill), 0) << c.name;
        // The case of the long cell has no expected message here; its exact question is compared
        // in a test of its own.
        if (*c.message) {
            EXPECT_EQ(m_messages.value(m_messages.size() - 1), U(c.message)) << c.name;
        }
        EXPECT_EQ(Snapshot(), before) << c.name;
        // The document number must stay free for the next attempt, so the number file may not be
        // written by a save that did not happen.
        EXPECT_FALSE(QFile::exists(DocFile(U("进货单")))) << c.name;
    }
    EXPECT_EQ(Count(U("供应商"), U("供应商='新厂'")), 0);
}

// An empty bill counts as a success: the save returns 1, marks the header 无效 and asks nothing. The
// number 5 is not used up, as no file is written.
TEST_F(PurchaseSave, NoLinesGivesTheHeaderBack)
{
    CPurchaseBill bill = NewBill();
    bill.m_strDocNo = U("5");
    EXPECT_EQ(SaveBill(bill), 1);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 进货单 WHERE 进货单编码=?"), {bill.m_strCode.toLongLong()}).toString(), U("无效"));
    EXPECT_FALSE(QFile::exists(DocFile(U("进货单"))));
    EXPECT_TRUE(m_messages.isEmpty());
}

// Eleven characters meet a header field of ten. The user is told, the header stores the first ten,
// and the file keeps the full number so that counting goes on correctly from 12345678901 to
// 12345678902.
TEST_F(PurchaseSave, LongDocumentNumberIsCutInTheHeaderOnly)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = CashBill();
    bill.m_strDocNo = U("12345678901");
    ASSERT_EQ(SaveBill(bill), 1);
    EXPECT_TRUE(m_messages.contains(U("12345678901单据编号长度不能超过10")));
    EXPECT_EQ(Value(U("SELECT 单据编号 FROM 进货单 WHERE 进货单编码=?"), {bill.m_strCode.toLongLong()}).toString(),
              U("1234567890"));
    EXPECT_EQ(m_home.ReadBytes(U("进货单单据编号.txt")), QByteArray("12345678901"));
    EXPECT_EQ(Purchase::NextDocNumber(theApp.m_strAppDir, U("进货单")), U("12345678902"));

    // with 订单号 the file is left alone
    CPurchaseBill order = CashBill();
    order.m_strDocNo = U("555");
    order.m_bOrderNo = true;
    ASSERT_EQ(SaveBill(order), 1);
    EXPECT_EQ(m_home.ReadBytes(U("进货单单据编号.txt")), QByteArray("12345678901"));
    // Sorting by the code downwards puts the newest journal row first; for an order number its
    // category is 订单 with the number.
    EXPECT_EQ(Value(U("SELECT 收支类别 FROM 收支明细表 ORDER BY 收支编码 DESC")).toString(), U("订单555"));
}

TEST_F(PurchaseSave, TheLinesAreStoredCellByCellInTheirOrder)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = CashBill();
    const PurchaseLayout lay = bill.Layout();
    // The blanks at the end are there to be trimmed by the save, and the dots in the next line's
    // date to be rewritten as dashes.
    bill.m_lines[0].SetCell(lay.remark, U("样品  "));
    bill.m_lines[1].SetCell(lay.date, U("2026.12.13"));
    // The same product again, with no date: it must stay a row of its own, and the empty date must
    // not be replaced by the bill's.
    AddLine(bill, m_a, U("1"), U("个"), U("3")).SetCell(lay.date, QString());
    Purchase::RecalcAmounts(bill);
    ASSERT_EQ(SaveBill(bill), 1);
    CRecordset rs;
    // Sorting by 序号 shows whether the rows keep the order of the bill's lines.
    rs.Open(Db(), U("SELECT 进货单编码, 产品编码, 数量, 单价, 备注, 日期, 金额, 存放地 FROM 进货明细 ORDER BY 序号"));
    ExpectStoredLines(rs, bill.m_strCode.toLongLong(),
                      {{m_a, 10, 2.5, 25, U("样品"), bill.m_strDate},
                       {m_b, 4, 10, 40, {}, U("2026-12-13")},
                       {m_a, 1, 3, 3, {}, {}}},
                      [](const CRecordset& row) { EXPECT_EQ(row.GetValue(7).toString(), U("仓库1")); });
}

// The deposit covers the whole 65.00, so nothing is left to pay. Both questions still come, the
// second one with 0.00, and in this order.
TEST_F(PurchaseSave, CashBillPaidByDepositStillAsks)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = CashBill();
    bill.m_dDeposit = 65;
    ASSERT_EQ(SaveBill(bill), 1);
    EXPECT_EQ(m_messages, (QStringList{U("此单已付过65.00元现金吗?"), U("确实支出0.00元现金吗?")}));
}

TEST_F(PurchaseSave, OverlongCellIsCutAfterTheExactQuestion)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = CashBill();
    const QString remark = QString(53, QLatin1Char('r'));
    // Cell 17 is the remark of a receipt and holds 50 bytes; 53 give the three extra characters
    // named in the question.
    bill.m_lines[0].SetCell(17, remark);
    ASSERT_EQ(SaveBill(bill), 1);
    EXPECT_EQ(m_messages.value(1), remark + U("\r\n\r\n 备注字段太长了!多了3个字符。是否自动丢弃多余部分？"));
    // The cut is made in the caller's bill as well as in the table, so screen and database agree
    // after the save.
    EXPECT_EQ(bill.m_lines[0].Cell(17), QString(50, QLatin1Char('r')));
    EXPECT_EQ(Value(U("SELECT 备注 FROM 进货明细 WHERE 产品编码=?"), {m_a.toLongLong()}).toString(),
              QString(50, QLatin1Char('r')));
}

// Rounding does not change the line. The difference goes into the other cost: 123.45 becomes 123
// with -0.45 beside it.
TEST_F(PurchaseSave, RoundingAndPieces)
{
    CPurchaseBill bill = NewBill();
    bill.m_bRound = true;
    AddLine(bill, m_a, U("1"), U("个"), U("123.45"));
    ASSERT_TRUE(Purchase::RecalcAmounts(bill));
    EXPECT_DOUBLE_EQ(bill.m_dOtherCost, -0.45);
    EXPECT_DOUBLE_EQ(bill.m_dTotal, 123);

    bill.m_bRound = false;
    // The -0.45 from the rounding above is still on the bill and would spoil the next total.
    bill.m_dOtherCost = 0;
    // The pieces decide the quantity: 1.5+2 are two pieces and 3.5 in all, which at a price of 2
    // makes 7.00. The quantity of 1 set before is overwritten.
    bill.m_lines[0].SetCell(21, U("1.5+2"));
    bill.m_lines[0].SetCell(9, U("2"));
    ASSERT_TRUE(Purchase::RecalcAmounts(bill));
    EXPECT_EQ(bill.m_lines[0].Cell(20), U("2"));
    EXPECT_EQ(bill.m_lines[0].Cell(7), U("3.5"));
    EXPECT_EQ(bill.m_lines[0].Cell(19), U("7.00"));
    bill.m_lines[0].SetCell(21, U("1++2"));
    QString refusal;
    EXPECT_FALSE(Purchase::RecalcAmounts(bill, &refusal));
    // The text is split at the first plus, so the part reported as wrong is +2.
    EXPECT_EQ(refusal, U("+2有非法数字！"));
    EXPECT_TRUE(m_messages.isEmpty()); // the screen shows it
}

// The cells are filled by hand with the numbers that apply to an order. Two suppliers are allowed
// on it, and the header takes the one of the first line. Stock and journal stay as they were.
TEST_F(PurchaseSave, PurchaseOrderAsksNothingAndMovesNoStock)
{
    CPurchaseBill bill = NewBill(U("采购单"));
    for (const QString& code : {m_a, m_b}) {
        PurchaseLine& l = bill.AppendLine();
        l.SetCell(2, bill.m_strCode);
        l.SetCell(3, code);
        l.SetCell(9, U("3"));
        l.SetCell(15, U("2"));
        l.SetCell(12, U("001"));
        l.SetCell(13, code == m_a ? U("甲供应商") : U("乙"));
    }
    ASSERT_EQ(SaveBill(bill), 1);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(Count(U("采购明细"), U("采购单编码=?"), {bill.m_strCode.toLongLong()}), 2);
    EXPECT_EQ(Value(U("SELECT 供应商 FROM 采购单 WHERE 采购单编码=?"), {bill.m_strCode.toLongLong()}).toString(),
              U("甲供应商"));
    EXPECT_EQ(Product(m_a, "仓库数").toDouble(), 0);
    EXPECT_EQ(Count(U("收支明细表")), 0);
}

// The line for 999 is stored as the third row and reported, but its 100 is left out: the header
// shows 65, not 165.
TEST_F(PurchaseSave, MissingProductAddsNothingToTheTotal)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = CashBill();
    AddLine(bill, U("999"), U("1"), U("个"), U("100"));
    ASSERT_EQ(SaveBill(bill), 1);
    EXPECT_TRUE(m_messages.contains(U("产品库中无999产品!")));
    EXPECT_EQ(Count(U("进货明细")), 3);
    EXPECT_EQ(Num(U("SELECT 应付金额 FROM 进货单 WHERE 进货单编码=?"), {bill.m_strCode.toLongLong()}), 65);
}

// Makes the database refuse the third line, when two lines and a new supplier may already have
// been written. The snapshot then shows whether everything was rolled back together, including
// stock and supplier rows.
TEST_F(PurchaseSave, FailureAfterTheSecondLineLeavesNothing)
{
    m_nAnswer = IDYES;
    // Inserted before the snapshot, so that the product itself is part of the state to return to.
    const QString c = Insert("产品", {{"产品名称", U("垫片")}});
    const QString before = Snapshot();
    CPurchaseBill bill = CashBill();
    bill.m_bCredit = true;
    bill.m_bCash = false;
    bill.m_lines[0].SetCell(12, U("新厂"));
    bill.m_lines[1].SetCell(12, U("新厂"));
    AddLine(bill, c, U("1"), U("个"), U("1"), U("仓库1"), U("新厂"));
    bill.m_lines[0].credit = PartyCredit{false, U("新厂"), 25, 0};
    bill.m_strDocNo = U("40");
    TestEngine::RefuseWrites(Db(), U("进货明细"), U("INSERT"), U("NEW.产品编码=") + c, U("磁盘已满"));
    EXPECT_EQ(SaveBill(bill), 0);
    EXPECT_TRUE(m_messages.last().contains(U("磁盘已满")));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_FALSE(QFile::exists(DocFile(U("进货单"))));
}

// The money of a goods receipt, end to end: the worked example of a credit bill with an
// advance, the rounding of each line before the debt, and a cash bill's advance.
TEST_F(PurchaseSave, CreditBillWithAnAdvancePaysTheAdvanceAndOwesTheRest)
{
    m_nAnswer = IDYES;
    // Debt is kept as a negative sum. Starting at -1000 shows that the save adds to what is there:
    // another 400 owed gives -1400.
    Db().Execute(U("UPDATE 收支明细表0 SET 债务=-1000 WHERE 收支类别='合计项'"));
    CPurchaseBill bill = NewBill();
    bill.m_bCredit = true;
    bill.m_bCash = false;
    AddLine(bill, m_a, U("50"), U("个"), U("10"));
    ASSERT_TRUE(Purchase::RecalcAmounts(bill));
    ASSERT_EQ(bill.m_dTotal, 500);
    // The advance splits the 500 in two: 100 is paid at once and asked about first, then the
    // remaining 400 is asked about as debt.
    bill.m_dPrepay = 100;
    ASSERT_EQ(SaveBill(bill), 1) << m_messages.join(U("|")).toStdString();
    EXPECT_EQ(m_messages, (QStringList{U("确实交预付款100.00元吗?"), U("确实赊帐400.00元吗?")}));
    const QVariantList key{bill.m_strCode.toLongLong()};
    EXPECT_DOUBLE_EQ(Num(U("SELECT 应付金额 FROM 进货单 WHERE 进货单编码=?"), key), 500);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已付金额 FROM 进货单 WHERE 进货单编码=?"), key), 100);
    // totals: cash and net worth down by the advance, the debt up by the 400 still owed
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表0")), 900);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 净资产 FROM 收支明细表0")), 900);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 债务 FROM 收支明细表0")), -1400);
    // The debt makes no journal row of its own; the single row is the advance, with the balances
    // as they stand after it.
    ASSERT_EQ(Count(U("收支明细表")), 1);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 支 FROM 收支明细表")), 100);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 收 FROM 收支明细表")), 0);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表")), 900);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 净资产 FROM 收支明细表")), 900);
    EXPECT_EQ(Value(U("SELECT 收支名称 FROM 收支明细表")).toString(), U("进货单[") + bill.m_strCode + U("]预付款"));
    EXPECT_EQ(Value(U("SELECT 支付方式 FROM 收支明细表")).toString(), U("现金"));
    EXPECT_EQ(Value(U("SELECT 收支类别 FROM 收支明细表")).toString(), U("进货"));
}

// Each amount of 0.333 becomes 0.33 before the sum is taken, so three lines owe 0.99, where
// rounding the sum would give 1.00. The credit bill and the cash bill must follow the same rule.
TEST_F(PurchaseSave, EachLineIsRoundedToCentsBeforeTheDebt)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = NewBill();
    bill.m_bCredit = true;
    bill.m_bCash = false;
    for (int i = 0; i < 3; ++i)
        AddLine(bill, m_a, U("1"), U("个"), U("0.333"));
    ASSERT_TRUE(Purchase::RecalcAmounts(bill));
    ASSERT_EQ(SaveBill(bill), 1) << m_messages.join(U("|")).toStdString();
    // 3 × 0.33, not 0.999 rounded once
    EXPECT_NEAR(Num(U("SELECT 债务 FROM 收支明细表0")), -0.99, 1e-9);
    EXPECT_EQ(Count(U("收支明细表")), 0); // no advance: no journal row

    // a cash bill pays the rounded lines too
    CPurchaseBill cash = NewBill();
    cash.m_bCredit = false;
    cash.m_bCash = true;
    for (int i = 0; i < 3; ++i)
        AddLine(cash, m_a, U("1"), U("个"), U("0.333"));
    ASSERT_TRUE(Purchase::RecalcAmounts(cash));
    ASSERT_EQ(SaveBill(cash), 1) << m_messages.join(U("|")).toStdString();
    EXPECT_NEAR(Num(U("SELECT 支 FROM 收支明细表")), 0.99, 1e-9);
    // The credit bill before it took no cash, so the 0.99 comes off the full 1000.
    EXPECT_NEAR(Num(U("SELECT 现金 FROM 收支明细表0")), 999.01, 1e-9);
}

// The advance of 15 is taken off the 65, and 50 leaves the cash box. The header still counts 65 as
// paid, because the advance is part of it.
TEST_F(PurchaseSave, ACashBillPaysItsLinesLessTheAdvanceLeftOnIt)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = CashBill(); // 65.00
    bill.m_dPrepay = 15;
    ASSERT_EQ(SaveBill(bill), 1) << m_messages.join(U("|")).toStdString();
    EXPECT_DOUBLE_EQ(Num(U("SELECT 支 FROM 收支明细表")), 50);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表0")), 950);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 净资产 FROM 收支明细表0")), 950);
    EXPECT_EQ(Value(U("SELECT 收支名称 FROM 收支明细表")).toString(), U("进货单[") + bill.m_strCode + U("]现金支付"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已付金额 FROM 进货单 WHERE 进货单编码=?"), {bill.m_strCode.toLongLong()}), 65);
}

// The third line must see the stock and cost that the first one has just written. Working from the
// product as it was before the save would find no stock and give a cost of 5.5.
TEST_F(PurchaseSave, ASecondLineOfAProductAveragesItsCostOverTheFirstLinesStock)
{
    m_nAnswer = IDYES;
    CPurchaseBill bill = NewBill();
    bill.m_bCredit = false;
    bill.m_bCash = true;
    AddLine(bill, m_a, U("10"), U("个"), U("2.5"));
    AddLine(bill, m_b, U("4"), U("个"), U("10"));
    AddLine(bill, m_a, U("10"), U("个"), U("5.5"));
    Purchase::RecalcAmounts(bill);
    ASSERT_EQ(SaveBill(bill), 1);
    // (10 × 5.5 + 10 in stock × 2.5) / 20
    EXPECT_EQ(Product(m_a, "成本价").toDouble(), 4);
    EXPECT_EQ(Product(m_a, "仓库数").toDouble(), 20);
    EXPECT_EQ(Product(m_a, "入库数").toDouble(), 20);
    EXPECT_EQ(Product(m_a, "库存数").toDouble(), 20);
    EXPECT_EQ(Product(m_b, "仓库数").toDouble(), 4);
    // The two lines are merged in the product's stock but keep separate movement rows.
    EXPECT_EQ(Count(U("出入库明细"), U("产品编码=?"), {m_a.toLongLong()}), 2);
}

// Each line touches another set of product fields: unit and cost, middle unit and number, or stock
// alone. A save that wrote the same columns for all of them would lose a change or overwrite a
// field that should stay.
TEST_F(PurchaseSave, LinesThatChangeDifferentFieldsOfTheirProductsAreAllStored)
{
    m_nAnswer = IDYES;
    // Starts with 2 in stock at a cost of 3 and without a unit, so the unit can be learned and the
    // average cost has something to work on.
    const QString bare = Insert("产品", {{"产品名称", U("木板")}, {"仓库数", 2.0}, {"成本价", 3.0}});
    const QString boxed = Insert("产品", {{"产品名称", U("钉")}, {"单位", U("个")}, {"产品编号", U("A1,")}});
    CPurchaseBill bill = NewBill();
    bill.m_bCredit = false;
    bill.m_bCash = true;
    AddLine(bill, m_a, U("10"), U("个"), U("2.5"));
    AddLine(bill, bare, U("2"), U("张"), U("5"));  // learns its unit
    AddLine(bill, boxed, U("3"), U("盒"), U("4")); // learns its middle unit, factor 1
    AddLine(bill, m_b, U("4"), U("个"), U("0"));   // keeps its prices
    // The new number is appended to the list already on the product: A1, followed by B2 gives
    // A1,B2.
    bill.m_lines[2].SetCell(bill.Layout().productNo, U("B2"));
    Purchase::RecalcAmounts(bill);
    ASSERT_EQ(SaveBill(bill), 1) << m_messages.join(U("|")).toStdString();

    EXPECT_EQ(Product(bare, "单位"), U("张"));
    EXPECT_DOUBLE_EQ(Product(bare, "成本价").toDouble(), 4); // (2 × 5 + 2 × 3) / 4
    EXPECT_DOUBLE_EQ(Product(bare, "最后进价").toDouble(), 5);
    EXPECT_DOUBLE_EQ(Product(bare, "仓库数").toDouble(), 4);
    EXPECT_EQ(Product(boxed, "中间单位"), U("盒"));
    EXPECT_EQ(Product(boxed, "系数2").toInt(), 1);
    EXPECT_EQ(Product(boxed, "产品编号"), U("A1,B2"));
    EXPECT_DOUBLE_EQ(Product(boxed, "库存数").toDouble(), 3);
    EXPECT_DOUBLE_EQ(Product(m_a, "最后进价").toDouble(), 2.5);
    // A price of 0 must not be stored as the last purchase price; the field stays null while the
    // quantity is still booked.
    EXPECT_TRUE(Product(m_b, "最后进价").isNull());
    EXPECT_DOUBLE_EQ(Product(m_b, "入库数").toDouble(), 4);
    // Only the beginning is compared, as the field may hold more than the day.
    for (const QString& code : {m_a, bare, boxed, m_b})
        EXPECT_TRUE(Product(code, "入库日期").startsWith(bill.m_strDate)) << code.toStdString();
}
