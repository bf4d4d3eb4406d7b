// The line commands of the bill query without a window: whole-line and partial returns of
// sales lines, goods-receipt lines and stock-bill lines, price change and audit, and the
// purchase-order 删除 and 保存.
#include "support/SessionEnd.h"
#include "support/TableDump.h"
#include "support/TestEngine.h"
#include "SettleFixture.h"

#include "settlement/OperatorContexts.h"
#include "settlement/SlipReturn.h"

#include <QFile>


// Drives the SlipReturn commands against a test database and reads back what they stored. The
// fixture tests insert a bill head and its lines directly, call a command with a context naming
// the query screen, answer its prompts through m_ask or a lambda, and then compare the line, bill
// head, money totals, journal, product counts and movement rows. Head amounts and line amounts are
// set separately and need not add up, so an expected value has to be worked out from both.
// Refusals and failures are checked by comparing a snapshot or table dump from before the call
// with one from after it. The purchase-order class builds on the same helpers, and the tests of
// ended sessions run only on PostgreSQL.
class SlipReturnTest : public SettleFixture {
protected:
    // Every fixture test starts from these four totals, so the literals further down are offsets
    // from them: cash 900 is 1000 less a refund of 100. Debt is held as a negative number, so
    // paying it off or returning goods raises it toward zero.
    void SetUp() override
    {
        SettleFixture::SetUp();
        SetTotals("现金", 1000);
        SetTotals("活期", 500);
        SetTotals("债权", 700);
        SetTotals("债务", -500);
    }
    // Every product starts with 100 in both stock columns and 50 in both the received and the
    // issued column, so a return shows as a distance from those figures. The new code is read back
    // as the highest one, which holds as long as codes ascend and nothing else inserts products in
    // between.
    qlonglong Product(const char* name, const char* unit = "张", const char* mid = "", const char* max = "",
                      int f1 = 0, int f2 = 0)
    {
        Db().Execute(U("INSERT INTO 产品 (产品类别, 产品名称, 单位, 中间单位, 最大单位, 系数1, 系数2, 仓库数, 库存数, "
                       "入库数, 出库数, 仓库代号) VALUES ('家具', ?, ?, ?, ?, ?, ?, 100, 100, 50, 50, '001')"),
                     {U(name), U(unit), U(mid), U(max), f1, f2});
        return Value(U("SELECT MAX(产品编码) FROM 产品")).toLongLong();
    }
    // A line of a sales bill (销货明细) or goods receipt (进货明细); returns its 序号.
    qlonglong TradeLine(const char* table, const QString& bill, qlonglong product, double qty, double price,
                        const char* settle, const char* unit = "张", const char* name = "餐桌", double cost = 0)
    {
        const QString t = U(table);
        const bool sales = t == U("销货明细");
        // The sales table has one extra column, 进价, in second place. The column list, the
        // placeholders and the bound values each branch on the same flag and must stay in step:
        // nine bound values for a sales line, eight for a goods receipt, with the date as a
        // literal in both.
        Db().Execute(U("INSERT INTO ") + t + (sales ? U(" (销货单编码, 进价, ") : U(" (进货单编码, ")) +
                         U("产品编码, 产品, 数量, 单位, 单价, 金额, 结帐情况, 日期) VALUES (?, ") +
                         (sales ? U("?, ") : QString()) + U("?, ?, ?, ?, ?, ?, ?, '2026-12-01')"),
                     sales ? QVariantList{bill.toLongLong(), cost, product, U(name), qty, U(unit), price, qty * price,
                                          U(settle)}
                           : QVariantList{bill.toLongLong(), product, U(name), qty, U(unit), price, qty * price,
                                          U(settle)});
        return Value(U("SELECT MAX(序号) FROM ") + t).toLongLong();
    }
    SlipReturn::Context Ctx(const char* mode, bool bank = false)
    {
        SlipReturn::Context c = OperatorReturnContext(U(mode), bank);
        // The clock is fixed so that dates written by a return can be compared with a literal; the
        // first test expects its movement row to be dated 2026-12-14.
        c.now = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        return c;
    }
    // A failed ASSERT leaves only this helper, not the calling test, which would then run on
    // without its settings file. The text is flushed and the file closed when f goes out of scope.
    void WriteFile(const char* name, const QByteArray& text)
    {
        QFile f(theApp.m_strAppDir + U(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    double ProductNum(qlonglong code, const char* column)
    {
        return Num(U("SELECT ") + U(column) + U(" FROM 产品 WHERE 产品编码=?"), {code});
    }
    // Reads the movement row with the highest 序号, so it shows the latest return only if nothing
    // else has added a row since. On an empty table there is no row to read, which is why tests
    // that expect no movement count rows instead.
    QVariant Movement(const char* column)
    {
        return Value(U("SELECT ") + U(column) + U(" FROM 出入库明细 ORDER BY 序号 DESC LIMIT 1"));
    }
    // Relies on the key column of a bill table being the table name followed by 编码, as in 销货单 and
    // 销货单编码.
    QVariant Head(const char* table, const char* column, const QString& code)
    {
        const QString t = U(table);
        return Value(U("SELECT ") + U(column) + U(" FROM ") + t + U(" WHERE ") + t + U("编码=?"), {code.toLongLong()});
    }
    // Pairs a line with its bill, since a return takes both and refuses a line that does not
    // belong to the bill named with it.
    SlipReturn::LineRef Ref(qlonglong line, const QString& bill) { return {line, bill.toLongLong()}; }
};

// ---- Whole sales lines ------------------------------------------------------------------------

TEST_F(SlipReturnTest, SalesCashLineComesBackWithItsMoneyAndStock)
{
    const QString bill = Bill("销货单", 300, 300);
    // The profit is set by hand to make its change visible. Returning 2 pieces sold at 50 with a
    // cost of 30 takes back 2 × 20, so 100 becomes 60.
    Db().Execute(U("UPDATE 销货单 SET 利润=100 WHERE 销货单编码=?"), {bill.toLongLong()});
    const qlonglong table = Product("餐桌");
    const qlonglong line = TradeLine("销货明细", bill, table, 2, 50, "现金", "张", "餐桌", 30);
    // A second line of 200 stays on the bill, so the test can tell removal of the one line from
    // removal of all lines. The 200 left as due and paid is the head's 300 less the returned 100.
    TradeLine("销货明细", bill, table, 4, 50, "现金");

    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill)), SaveStatus::Saved);
    ASSERT_GE(m_messages.size(), 2);
    EXPECT_EQ(m_messages[0], U("确实要退2张餐桌吗？"));
    EXPECT_EQ(m_messages[1], U("确实支出100.00元现金吗?"));
    EXPECT_EQ(Count(U("销货明细"), U("序号=?"), {line}), 0);
    EXPECT_EQ(Count(U("销货明细")), 1);
    EXPECT_DOUBLE_EQ(Head("销货单", "应收金额", bill).toDouble(), 200);
    EXPECT_DOUBLE_EQ(Head("销货单", "已收金额", bill).toDouble(), 200);
    EXPECT_DOUBLE_EQ(Head("销货单", "利润", bill).toDouble(), 60);
    EXPECT_EQ(Head("销货单", "退货情况", bill).toString(), U("退货"));
    EXPECT_EQ(Head("销货单", "备注", bill).toString(), U("退2张餐桌"));
    EXPECT_DOUBLE_EQ(Totals("现金"), 900);
    EXPECT_DOUBLE_EQ(Totals("活期"), 500);
    // A sales refund is booked as negative income, not as expense, so 收 holds -100 and 支 stays 0.
    // The 现金 column of the same journal row holds the new balance, 900, and not the change.
    EXPECT_DOUBLE_EQ(Journal("收").toDouble(), -100);
    EXPECT_DOUBLE_EQ(Journal("支").toDouble(), 0);
    EXPECT_EQ(Journal("收支类别").toString(), U("退销货"));
    EXPECT_EQ(Journal("收支名称").toString(), U("退2张餐桌"));
    EXPECT_EQ(Journal("支付方式").toString(), U("现金"));
    EXPECT_DOUBLE_EQ(Journal("现金").toDouble(), 900);
    // counts and a movement row (no settings file: both on)
    EXPECT_DOUBLE_EQ(ProductNum(table, "仓库数"), 102);
    EXPECT_DOUBLE_EQ(ProductNum(table, "库存数"), 102);
    // Goods coming back from a customer undo an issue: 出库数 falls from 50 to 48, while 入库数 keeps
    // its 50 even though the movement row is marked 入库.
    EXPECT_DOUBLE_EQ(ProductNum(table, "出库数"), 48);
    EXPECT_DOUBLE_EQ(ProductNum(table, "入库数"), 50);
    EXPECT_EQ(Movement("理由").toString(), U("销售退货"));
    EXPECT_EQ(Movement("出入库").toString(), U("入库"));
    EXPECT_DOUBLE_EQ(Movement("数量").toDouble(), 2);
    // The movement row written by a return belongs to no stock bill, so its bill code is 0.
    EXPECT_EQ(Movement("出入库单编码").toInt(), 0);
    EXPECT_EQ(Movement("日期").toString().left(10), U("2026-12-14"));
    EXPECT_EQ(Count(U("操作记录"), U("操作内容='退货'")), 1);
}

TEST_F(SlipReturnTest, SalesReturnByBankDueBelowTheLineAndCreditLines)
{
    // All three lines are worth 2 × 50 = 100, but the money moved is capped at what the bill still
    // has due. With 60 due only 60 is paid out, and both due and paid end at 0 instead of going
    // negative.
    struct Case {
        const char* name;
        double due, paid;
        const char* settle;
        bool bank;
        const char* money;  // the money question, empty for none
        double A;           // money moved
        double paidAfter;
        bool deposit;       // the 订金 warning
    } cases[] = {
        {"due 60", 60, 60, "现金", false, "确实支出60.00元现金吗?", 60, 0, false},
        {"bank", 300, 300, "现金", true, "确实从“工行”支付  100.00元吗？", 100, 200, false},
        {"credit", 300, 300, "赊帐", false, "", 100, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        ChooseBank(0);
        // The cases share one database, and each return shifts the totals and the journal. The
        // starting figures are therefore read anew in each pass and the expectations are written
        // as differences.
        const double cash = Totals("现金"), bank = Totals("活期"), claims = Totals("债权");
        const int journal = Count(U("收支明细表"));
        const QString bill = Bill("销货单", c.due, c.paid);
        const qlonglong line = TradeLine("销货明细", bill, Product("餐桌"), 2, 50, c.settle);
        const CSaveOutcome r = SlipReturn::ReturnLine(Db(), Ctx("销售单查询", c.bank), m_ask, Ref(line, bill));
        EXPECT_EQ(r, SaveStatus::Saved);
        // A credit line asks only the quantity question. The list then has no second entry, and
        // value(1) yields an empty string where an index would be out of range.
        EXPECT_EQ(m_messages.value(1), QString(*c.money ? U(c.money) : QString()));
        // the 订金 notice comes with the outcome, for the screen to show after the commit
        EXPECT_EQ(r.message, c.deposit ? U("已收金额大于应收金额，如果要退订金，请到财务中增加收支！") : QString());
        EXPECT_DOUBLE_EQ(Head("销货单", "应收金额", bill).toDouble(), std::max(0.0, c.due - 100));
        EXPECT_DOUBLE_EQ(Head("销货单", "已收金额", bill).toDouble(), c.paidAfter);
        const bool cashLine = U(c.settle) == U("现金");
        EXPECT_DOUBLE_EQ(Totals("现金"), cash - (cashLine && !c.bank ? c.A : 0));
        EXPECT_DOUBLE_EQ(Totals("活期"), bank - (c.bank ? c.A : 0));
        // A credit line was never paid, so its return lowers the claims total and adds no journal
        // row. Cash and bank stay as they were.
        EXPECT_DOUBLE_EQ(Totals("债权"), claims - (cashLine ? 0 : c.A));
        EXPECT_EQ(Count(U("收支明细表")), journal + (cashLine ? 1 : 0));
        if (cashLine) {
            EXPECT_DOUBLE_EQ(Journal("收", journal).toDouble(), -c.A);
            EXPECT_EQ(Journal("支付方式", journal).toString(), c.bank ? U("工行") : U("现金"));
            // Unlike the 现金 column, which holds a balance, 活期 in a journal row holds the change:
            // -100 for the bank refund and 0 when the refund was in cash.
            EXPECT_DOUBLE_EQ(Journal("活期", journal).toDouble(), c.bank ? -c.A : 0);
        }
    }
}

TEST_F(SlipReturnTest, RefusalsAndNoChangeNothing)
{
    // With nothing due there is no amount to give back, so the return is refused even though the
    // line itself is worth 100.
    const QString zero = Bill("销货单", 0, 0);
    const qlonglong line = TradeLine("销货明细", zero, Product("餐桌"), 2, 50, "现金");
    const QString before = Snapshot();
    {
        const CSaveOutcome r = SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(line, zero));
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("应收金额等于0,无法退货!"));
    }
    EXPECT_EQ(Snapshot(), before);

    const QString bill = Bill("销货单", 300, 300);
    const qlonglong other = TradeLine("销货明细", bill, Product("餐桌"), 2, 50, "现金");
    // This one snapshot covers the four attempts that follow: a No to the money question, a line
    // named with the wrong bill, a query mode that takes no returns, and an operator without the
    // sales right. None of them may leave a trace.
    const QString before2 = Snapshot();
    // The answers are used in order: Yes to the quantity, then No to the money. Stopping at the
    // second question shows that agreeing to the first has not yet written anything.
    m_answers = {IDYES, IDNO}; // the money question answered No
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(other, bill)), SaveStatus::Stopped);
    // a line that is not on the named bill
    {
        const CSaveOutcome r = SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(other, zero));
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("请重新选择!"));
    }
    m_messages.clear();
    {
        const CSaveOutcome r = SlipReturn::ReturnLine(Db(), Ctx("外购单查询"), m_ask, Ref(other, bill));
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("请选择外购，然后将数量填写成负数作为退货处理！"));
    }
    // The operator keeps a right for another query only, so this refusal shows that the right is
    // checked against the mode in the context.
    g_nRights = RIGHT_RECEIPT_QUERY;
    {
        const CSaveOutcome r = SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(other, bill));
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("无此操作权限!"));
    }
    EXPECT_EQ(Snapshot(), before2);
}

TEST_F(SlipReturnTest, UnitsAndSettingsSwitchesDecideCountsAndMovement)
{
    // f2 is the number of base units in the largest unit and f1 the number of middle units in it.
    // One 盒 with factors 2 and 12 is 12 / 2 = 6 base units, and its price of 60 becomes 10 per
    // base unit. With f1 at 0 no division is possible, so 3 盒 count as 3 units at the unchanged
    // price. In the settings file the third line switches the product counts and the fourth the
    // movement row; a missing file leaves both on, but a file without its fourth line turns the
    // movement off.
    struct Case {
        const char* name;
        const char* lineUnit;
        const char* mid;
        const char* max;
        int f1, f2;
        double qty, price;
        const char* settings; // 销售配置.txt; nullptr: no file
        double moved;         // base units back in stock (0: counts kept)
        bool movement;
        double basePrice;
    } cases[] = {
        {"box of 12", "箱", "", "箱", 0, 12, 2, 120, nullptr, 24, true, 10},
        {"middle unit", "盒", "盒", "箱", 2, 12, 1, 60, nullptr, 6, true, 10},
        {"factor 0", "盒", "盒", "箱", 0, 12, 3, 5, nullptr, 3, true, 5},
        {"movement only", "张", "", "", 0, 0, 2, 50, "1\r\n1\r\n0\r\n1\r\n", 0, true, 50},
        {"line 4 missing", "张", "", "", 0, 0, 2, 50, "1\r\n1\r\n1\r\n", 2, false, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A settings file from an earlier pass would still be read, so it is removed before each
        // case and written again only where the case has one.
        QFile::remove(theApp.m_strAppDir + U("销售配置.txt"));
        if (c.settings)
            WriteFile("销售配置.txt", c.settings);
        const qlonglong p = Product("柜子", "个", c.mid, c.max, c.f1, c.f2);
        // The due amount of 1000 is well above every line amount here, the largest being 2 × 120 =
        // 240, so the cap on the refund never comes into play.
        const QString bill = Bill("销货单", 1000, 1000);
        const qlonglong line = TradeLine("销货明细", bill, p, c.qty, c.price, "现金", c.lineUnit, "柜子");
        const int moves = Count(U("出入库明细"));
        EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill)), SaveStatus::Saved);
        EXPECT_DOUBLE_EQ(ProductNum(p, "仓库数"), 100 + c.moved);
        EXPECT_DOUBLE_EQ(ProductNum(p, "库存数"), 100 + c.moved);
        EXPECT_DOUBLE_EQ(ProductNum(p, "出库数"), 50 - c.moved);
        EXPECT_EQ(Count(U("出入库明细")), moves + (c.movement ? 1 : 0));
        if (c.movement) {
            // With counts switched on the movement holds base units: 2 boxes of 12 give 2 × (24 /
            // 2) = 24. When the counts are kept, moved is 0 and the typed quantity of 2 is
            // expected, since line unit and base unit are the same there.
            EXPECT_DOUBLE_EQ(Movement("数量").toDouble(), c.qty * (c.moved ? c.moved / c.qty : 1));
            EXPECT_DOUBLE_EQ(Movement("单价").toDouble(), c.basePrice);
            EXPECT_EQ(Movement("单位").toString(), U("个"));
        }
    }
}

TEST_F(SlipReturnTest, StockBillLineReturnReversesItsCounts)
{
    WriteFile("入库配置.txt", "1\r\n0\r\n");
    const qlonglong p = Product("餐桌");
    Db().Execute(U("INSERT INTO 出入库单 (日期, 出入库, 仓库代号, 备注) VALUES ('2026-12-01', '入库', '001', '')"));
    const qlonglong bill = Value(U("SELECT MAX(出入库单编码) FROM 出入库单")).toLongLong();
    Db().Execute(U("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 单位, 出入库) VALUES "
                   "(?, '2026-12-01', ?, '餐桌', 5, '张', '入库')"),
                 {bill, p});
    const qlonglong line = Value(U("SELECT MAX(序号) FROM 出入库明细")).toLongLong();
    const int journal = Count(U("收支明细表"));
    // A stock bill carries no money, so only the quantity question is asked and the journal keeps
    // its length. The line came in as 入库, so returning it takes 5 off both stock columns and off
    // the received count.
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("出入库单查询"), m_ask, {line, bill}), SaveStatus::Saved);
    EXPECT_EQ(m_messages.value(0), U("确实要退5张餐桌吗？"));
    EXPECT_DOUBLE_EQ(ProductNum(p, "仓库数"), 95);
    EXPECT_DOUBLE_EQ(ProductNum(p, "库存数"), 95);
    EXPECT_DOUBLE_EQ(ProductNum(p, "入库数"), 45);
    // Lines of stock bills live in the same table as movement rows. A count of 0 therefore shows
    // two things: the returned line is gone, and with this settings file no movement row was added
    // in its place.
    EXPECT_EQ(Count(U("出入库明细")), 0);
    EXPECT_EQ(Count(U("收支明细表")), journal);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 出入库单")).toString(), U("退5张餐桌"));
}

// ---- Goods receipts -------------------------------------------------------------------------

TEST_F(SlipReturnTest, GoodsReceiptReturnsMoveDebtTowardZeroAndBankUp)
{
    // credit, whole line: 债务 −500 → −400
    const QString credit = Bill("进货单", 500, 0);
    const qlonglong p = Product("木板");
    const qlonglong l1 = TradeLine("进货明细", credit, p, 10, 10, "赊帐", "张", "木板");
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("进货单查询"), m_ask, Ref(l1, credit)), SaveStatus::Saved);
    // Only the end of the question is compared, so text placed in front of it does not matter to
    // this test.
    EXPECT_TRUE(m_messages.value(0).endsWith(U("确实要退10张木板吗？")));
    EXPECT_DOUBLE_EQ(Totals("债务"), -400);
    EXPECT_DOUBLE_EQ(Head("进货单", "应付金额", credit).toDouble(), 400);
    EXPECT_DOUBLE_EQ(ProductNum(p, "仓库数"), 90);
    // Returning a whole receipt line lowers 入库数 as well as the stock. A partial receipt return
    // leaves 入库数 alone, as a later test shows.
    EXPECT_DOUBLE_EQ(ProductNum(p, "入库数"), 40);
    EXPECT_EQ(Movement("理由").toString(), U("进货退货"));
    EXPECT_EQ(Movement("出入库").toString(), U("出库"));

    // credit, partial: 4 of a line at 12.5 → A 50
    const qlonglong l2 = TradeLine("进货明细", credit, p, 10, 12.5, "赊帐", "张", "木板");
    EXPECT_EQ(SlipReturn::ReturnPart(Db(), Ctx("进货单查询"), m_ask, Ref(l2, credit),
                                     [](QString* t) { *t = U("4"); return true; }),
              SaveStatus::Saved);
    EXPECT_DOUBLE_EQ(Totals("债务"), -350);

    // cash through the bank: the bank column +A and a journal row
    ChooseBank(0);
    m_messages.clear();
    const QString cash = Bill("进货单", 300, 300);
    const qlonglong l3 = TradeLine("进货明细", cash, p, 3, 20, "现金", "张", "木板");
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("进货单查询", true), m_ask, Ref(l3, cash)), SaveStatus::Saved);
    EXPECT_EQ(m_messages.value(1), U("确实“工行”收入60.00元吗？"));
    EXPECT_DOUBLE_EQ(Totals("活期"), 560);
    EXPECT_DOUBLE_EQ(Totals("现金"), 1000);
    EXPECT_DOUBLE_EQ(Head("进货单", "已付金额", cash).toDouble(), 240);
    EXPECT_EQ(Value(U("SELECT 收支类别 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1")).toString(), U("进货退货"));
    // Money coming back from a supplier is booked as negative expense, the mirror of a sales
    // refund. The row has -60 in 支 while the bank change in 活期 is +60, and the bank total goes
    // from 500 to 560.
    EXPECT_DOUBLE_EQ(Value(U("SELECT 支 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1")).toDouble(), -60);
    EXPECT_DOUBLE_EQ(Value(U("SELECT 活期 FROM 收支明细表 ORDER BY 收支编码 DESC LIMIT 1")).toDouble(), 60);
}

TEST_F(SlipReturnTest, GoodsLineWithNegativePriceKeepsCountsButMoves)
{
    const QString bill = Bill("进货单", 100, 0);
    const qlonglong p = Product("木板");
    // The negative price makes this a correction line with an amount of -10. Its return is
    // accepted and still writes a movement row, but the stock stays at 100 although the quantity
    // is 2.
    const qlonglong line = TradeLine("进货明细", bill, p, 2, -5, "赊帐", "张", "木板");
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("进货单查询"), m_ask, Ref(line, bill)), SaveStatus::Saved);
    EXPECT_DOUBLE_EQ(ProductNum(p, "仓库数"), 100);
    EXPECT_EQ(Movement("理由").toString(), U("进货退货"));
}

// ---- Partial returns ------------------------------------------------------------------------

TEST_F(SlipReturnTest, PartialSalesReturnLowersTheLineAndTheBill)
{
    const QString bill = Bill("销货单", 200, 200);
    // 75 is the profit of the whole line, 5 × (40 - 25). Returning 2 pieces takes off 2 × 15 = 30
    // and leaves 45.
    Db().Execute(U("UPDATE 销货单 SET 利润=75 WHERE 销货单编码=?"), {bill.toLongLong()});
    const qlonglong p = Product("餐桌");
    const qlonglong line = TradeLine("销货明细", bill, p, 5, 40, "现金", "张", "餐桌", 25);
    // The command fills these cells with the line's new quantity and amount as text, matching the
    // values checked in the table just above.
    SlipReturn::PartCells cells;
    EXPECT_EQ(SlipReturn::ReturnPart(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill),
                                     [](QString* t) { *t = U("2"); return true; }, &cells),
              SaveStatus::Saved);
    EXPECT_EQ(m_messages.value(0), U("确实要退2张餐桌吗？"));
    EXPECT_EQ(m_messages.value(1), U("确实从支出80.00元现金吗?"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 数量 FROM 销货明细 WHERE 序号=?"), {line}), 3);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 金额 FROM 销货明细 WHERE 序号=?"), {line}), 120);
    EXPECT_EQ(cells.quantity, U("3"));
    EXPECT_EQ(cells.amount, U("120"));
    EXPECT_DOUBLE_EQ(Head("销货单", "应收金额", bill).toDouble(), 120);
    EXPECT_DOUBLE_EQ(Head("销货单", "已收金额", bill).toDouble(), 120);
    EXPECT_DOUBLE_EQ(Head("销货单", "利润", bill).toDouble(), 45);
    EXPECT_EQ(Head("销货单", "退货情况", bill).toString(), U("退部分货"));
    EXPECT_DOUBLE_EQ(Totals("现金"), 920);
    EXPECT_EQ(Value(U("SELECT 收支名称 FROM 收支明细表0 WHERE 收支类别='合计项'")).toString(), U("退部分货"));
    // The totals row and the journal row record the same 80 differently: the totals row adds it to
    // 支, while the journal row has it as -80 in 收. The category and name texts also differ from
    // those of a whole return, so the two paths cannot share expectations.
    EXPECT_DOUBLE_EQ(Totals("支"), 80);
    EXPECT_DOUBLE_EQ(Journal("收").toDouble(), -80);
    EXPECT_EQ(Journal("收支类别").toString(), U("退货"));
    EXPECT_EQ(Journal("收支名称").toString(), U("销售退部分货"));
    EXPECT_DOUBLE_EQ(ProductNum(p, "仓库数"), 102);
    EXPECT_EQ(Movement("理由").toString(), U("销售退部分货"));
    EXPECT_EQ(Count(U("操作记录"), U("操作内容='退部分货'")), 1);
}

TEST_F(SlipReturnTest, PartialGoodsReturnKeepsTheAmountAndShowsTheRest)
{
    const QString bill = Bill("进货单", 125, 125);
    const qlonglong p = Product("木板", "张", "", "箱", 0, 12);
    const qlonglong line = TradeLine("进货明细", bill, p, 10, 12.5, "现金", "箱", "木板");
    SlipReturn::PartCells cells;
    EXPECT_EQ(SlipReturn::ReturnPart(Db(), Ctx("进货单查询"), m_ask, Ref(line, bill),
                                     [](QString* t) { *t = U("4"); return true; }, &cells),
              SaveStatus::Saved);
    EXPECT_EQ(m_messages.value(1), U("确实收入50.00元现金吗?"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 数量 FROM 进货明细 WHERE 序号=?"), {line}), 6);
    // For a goods receipt the stored line amount stays at 125 although the quantity falls to 6.
    // The cell text is worked out apart from it as 6 × 12.5 = 75, so grid and table differ here,
    // unlike in a partial sales return.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 金额 FROM 进货明细 WHERE 序号=?"), {line}), 125);
    EXPECT_EQ(cells.quantity, U("6"));
    EXPECT_EQ(cells.amount, U("75"));
    EXPECT_DOUBLE_EQ(Head("进货单", "应付金额", bill).toDouble(), 75);
    EXPECT_DOUBLE_EQ(Head("进货单", "已付金额", bill).toDouble(), 75);
    EXPECT_DOUBLE_EQ(Totals("现金"), 1050);
    EXPECT_DOUBLE_EQ(Journal("支").toDouble(), -50);
    EXPECT_EQ(Journal("收支类别").toString(), U("进货退部分货"));
    EXPECT_EQ(Journal("收支名称").toString(), U("退4箱木板"));
    // 48 base units out; 入库数 stays; the movement row has no price
    EXPECT_DOUBLE_EQ(ProductNum(p, "仓库数"), 52);
    EXPECT_DOUBLE_EQ(ProductNum(p, "入库数"), 50);
    EXPECT_DOUBLE_EQ(Movement("数量").toDouble(), 48);
    EXPECT_TRUE(Movement("单价").isNull());
}

TEST_F(SlipReturnTest, PartialReturnRefusesBadQuantities)
{
    const QString bill = Bill("销货单", 200, 200);
    const qlonglong line = TradeLine("销货明细", bill, Product("餐桌"), 5, 40, "现金");
    const QString before = Snapshot();
    // The bounds are exclusive at 0 and inclusive at the line quantity, which is 5, so 6 is the
    // first value too large. Empty and non-numeric text get the same message as a number out of
    // range.
    for (const char* text : {"0", "", "abc", "6", "-1"}) {
        SCOPED_TRACE(text);
        m_messages.clear();
        const QString typed = U(text);
        const CSaveOutcome r = SlipReturn::ReturnPart(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill),
                                                      [&](QString* t) { *t = typed; return true; });
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("退货数量必须大于0且不大于原数量！"));
    }
    // A prompt that returns false is a cancel and gives Stopped, not Refused, even though no
    // quantity was typed.
    EXPECT_EQ(SlipReturn::ReturnPart(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill), [](QString*) { return false; }),
              SaveStatus::Stopped);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SlipReturnTest, FailedWriteRollsTheWholeReturnBack)
{
    const QString bill = Bill("销货单", 300, 300);
    const qlonglong line = TradeLine("销货明细", bill, Product("餐桌"), 2, 50, "现金");
    // Without the totals row the money has nowhere to be posted. The questions and checks still
    // pass, so the failure comes from the writing stage and tests that earlier steps are undone.
    Db().Execute(U("DELETE FROM 收支明细表0"));
    const QString before = Snapshot();
    const CSaveOutcome r = SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill));
    EXPECT_EQ(r, SaveStatus::Failed);
    EXPECT_EQ(r.message, U("收支明细表0中没有合计项"));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Count(U("出入库明细")), 0);
}

TEST_F(SlipReturnTest, PartialReturnWithoutTotalsRowMovesNoGoods)
{
    // the goods side alone must never be kept when the money cannot be posted
    const QString bill = Bill("销货单", 200, 200);
    const qlonglong line = TradeLine("销货明细", bill, Product("餐桌"), 5, 40, "现金");
    Db().Execute(U("DELETE FROM 收支明细表0"));
    const QString before = Snapshot();
    const CSaveOutcome failed = SlipReturn::ReturnPart(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill),
                                                       [](QString* t) { *t = U("2"); return true; });
    EXPECT_EQ(failed, SaveStatus::Failed);
    EXPECT_EQ(failed.message, U("收支明细表0中没有合计项"));
    EXPECT_EQ(Snapshot(), before);
    // A return of 2 that had been kept in part would leave 3 here. The line quantity and the
    // movement table are checked on their own in addition to the snapshot.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 数量 FROM 销货明细 WHERE 序号=?"), {line}), 5);
    EXPECT_EQ(Count(U("出入库明细")), 0);
}

// ---- Price change and audit -------------------------------------------------------------------

TEST_F(SlipReturnTest, PriceChangeCarriesTheDifferenceAndSigns)
{
    const QString bill = Bill("销货单", 100, 0);
    const qlonglong line = TradeLine("销货明细", bill, Product("餐桌"), 5, 10, "赊帐");
    QString shown;
    SlipReturn::PriceCells cells;
    // Builds a prompt callback that types a given price and records the old one offered to it. The
    // inner lambda copies p because the parameter is gone once the outer call returns; shown is
    // taken by reference so the test can read it afterwards.
    auto price = [&](const char* p) {
        return [&shown, p](const QString& old, QString* typed) {
            shown = old;
            *typed = U(p);
            return true;
        };
    };
    EXPECT_EQ(SlipReturn::ChangePrice(Db(), Ctx("销售单查询"), Ref(line, bill), price("12"), &cells), SaveStatus::Saved);
    EXPECT_EQ(shown, U("10.00"));
    // The line goes from 5 × 10 = 50 to 5 × 12 = 60. Only the difference of 10 is carried over, so
    // the due amount rises from 100 to 110 and the claims total from 700 to 710.
    EXPECT_DOUBLE_EQ(Head("销货单", "应收金额", bill).toDouble(), 110);
    EXPECT_DOUBLE_EQ(Totals("债权"), 710);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 单价 FROM 销货明细 WHERE 序号=?"), {line}), 12);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 金额 FROM 销货明细 WHERE 序号=?"), {line}), 60);
    // The cell texts are not formatted alike: amount and due come with six decimals, the price
    // exactly as it was typed, and the old price offered in the prompt with two decimals.
    EXPECT_EQ(cells.amount, U("60.000000"));
    EXPECT_EQ(cells.price, U("12"));
    EXPECT_EQ(cells.due, U("110.000000"));
    EXPECT_EQ(Value(U("SELECT 审核 FROM 销货明细 WHERE 序号=?"), {line}).toString(), U("张三"));

    // the same price: nothing moves, the line is still signed by the operator
    Db().Execute(U("UPDATE 销货明细 SET 审核='李四'"));
    EXPECT_EQ(SlipReturn::ChangePrice(Db(), Ctx("销售单查询"), Ref(line, bill), price("12"), &cells), SaveStatus::Saved);
    EXPECT_DOUBLE_EQ(Head("销货单", "应收金额", bill).toDouble(), 110);
    EXPECT_DOUBLE_EQ(Totals("债权"), 710);
    EXPECT_EQ(Value(U("SELECT 审核 FROM 销货明细 WHERE 序号=?"), {line}).toString(), U("张三"));

    // a price that is no number, an operator without the finance right, another mode
    const QString before = Snapshot();
    {
        const CSaveOutcome r = SlipReturn::ChangePrice(Db(), Ctx("销售单查询"), Ref(line, bill), price("1a"));
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("数据中有非法字符!"));
    }
    EXPECT_EQ(SlipReturn::ChangePrice(Db(), Ctx("进货单查询"), Ref(line, bill), price("20")), SaveStatus::Refused);
    // With the finance right taken away, the sales right alone is not enough: both the price
    // change and the audit are refused.
    g_nRights = RIGHT_SALES_QUERY;
    {
        const CSaveOutcome r = SlipReturn::ChangePrice(Db(), Ctx("销售单查询"), Ref(line, bill), price("20"));
        EXPECT_EQ(r, SaveStatus::Refused);
        EXPECT_EQ(r.message, U("无此操作权限!"));
    }
    EXPECT_EQ(SlipReturn::Audit(Db(), Ctx("销售单查询"), {line}), SaveStatus::Refused);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SlipReturnTest, PriceChangeRefusesALinePaidInCash)
{
    const QString bill = Bill("销货单", 20, 20);
    const qlonglong line = TradeLine("销货明细", bill, Product("餐桌"), 2, 10, "现金");
    bool asked = false;
    const auto price = [&asked](const QString&, QString* typed) {
        asked = true;
        *typed = U("12");
        return true;
    };
    const QString before = Snapshot();
    const CSaveOutcome refused = SlipReturn::ChangePrice(Db(), Ctx("销售单查询"), Ref(line, bill), price);
    EXPECT_EQ(refused, SaveStatus::Refused);
    // The check on the settlement comes before the prompt, so the operator is not asked for a
    // price that could not be used.
    EXPECT_FALSE(asked);
    // The text is accepted from either place, the outcome or the last message box. If both are
    // empty, value(-1) gives an empty string and the comparison fails without reading out of
    // range.
    EXPECT_EQ(refused.message.isEmpty() ? m_messages.value(m_messages.size() - 1) : refused.message,
              U("只有赊帐的行才能改单价!"));
    EXPECT_DOUBLE_EQ(Head("销货单", "应收金额", bill).toDouble(), 20);
    EXPECT_EQ(Snapshot(), before);

    // a credit line settled by another workstation while the prompt was open changes nothing
    Db().Execute(U("UPDATE 销货明细 SET 结帐情况='赊帐' WHERE 序号=?"), {line});
    const QString open = Snapshot();
    // The callback is the one point between the first check and the write where the test can step
    // in, so it settles the line there. The result is Failed and not Refused, which separates a
    // line that changed meanwhile from one that was unsuitable at the start.
    const auto settledMeanwhile = [&](const QString&, QString* typed) {
        Db().Execute(U("UPDATE 销货明细 SET 结帐情况='现金' WHERE 序号=?"), {line});
        *typed = U("12");
        return true;
    };
    EXPECT_EQ(SlipReturn::ChangePrice(Db(), Ctx("销售单查询"), Ref(line, bill), settledMeanwhile), SaveStatus::Failed);
    // Undoes the test's own change to the settlement, so that any remaining difference from the
    // snapshot could only come from the price change.
    Db().Execute(U("UPDATE 销货明细 SET 结帐情况='赊帐' WHERE 序号=?"), {line});
    EXPECT_EQ(Snapshot(), open);
}

TEST_F(SlipReturnTest, AuditSignsEveryLine)
{
    const QString bill = Bill("销货单", 100, 0);
    std::vector<qlonglong> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back(TradeLine("销货明细", bill, Product("餐桌"), 1, 10, "赊帐"));
    // One line already carries another signature and two carry none. A count of three afterwards
    // shows that an audit replaces an existing signature as well as filling empty ones.
    Db().Execute(U("UPDATE 销货明细 SET 审核='李四' WHERE 序号=?"), {lines[0]});
    g_nRights = RIGHT_SALES_QUERY | RIGHT_FINANCE;
    EXPECT_EQ(SlipReturn::Audit(Db(), Ctx("销售单查询"), lines), SaveStatus::Saved);
    EXPECT_EQ(Count(U("销货明细"), U("审核='张三'")), 3);
}

// ---- Purchase orders --------------------------------------------------------------------------

class PurchaseOrderTest : public SlipReturnTest {
protected:
    qlonglong Order()
    {
        Db().Execute(U("INSERT INTO 采购单 (日期, 仓库代号, 供应商, 备注) VALUES ('2026-12-01', '001', '甲', '')"));
        return Value(U("SELECT MAX(采购单编码) FROM 采购单")).toLongLong();
    }
    qlonglong OrderLine(qlonglong order, const char* name = "木板")
    {
        Db().Execute(U("INSERT INTO 采购明细 (采购单编码, 产品名称, 拟购数, 单价, 备注) VALUES (?, ?, 10, 5, '')"),
                     {order, U(name)});
        return Value(U("SELECT MAX(序号) FROM 采购明细")).toLongLong();
    }
};

TEST_F(PurchaseOrderTest, DeleteAsksAndTheLastLineVoidsTheOrder)
{
    const qlonglong plans = 1; // the order of the generated plans, made with the set
    ASSERT_EQ(Count(U("采购单"), U("采购单编码=1")), 1);
    // Three order lines exist from here on, one on the generated order and two on the new one,
    // which is the count expected after the declined deletion.
    const qlonglong planLine = OrderLine(plans);
    const qlonglong order = Order();
    const qlonglong a = OrderLine(order), b = OrderLine(order);

    m_nAnswer = IDNO;
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("采购单查询"), m_ask, {a, order}), SaveStatus::Stopped);
    EXPECT_EQ(m_messages.last(), U("确实要删除吗？"));
    EXPECT_EQ(Count(U("采购明细")), 3);

    m_nAnswer = IDYES;
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("采购单查询"), m_ask, {a, order}), SaveStatus::Saved);
    // One line is still left, so the order is not voided yet. Qt treats a null and an empty string
    // as equal, so this passes for either in the remark column.
    EXPECT_EQ(Value(U("SELECT 备注 FROM 采购单 WHERE 采购单编码=?"), {order}).toString(), QString());
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("采购单查询"), m_ask, {b, order}), SaveStatus::Saved);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 采购单 WHERE 采购单编码=?"), {order}).toString(), U("无效"));
    // Order 1 also loses its last line here but must not be marked 无效: the order of the generated
    // plans is exempt from the rule that just voided the other one.
    EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("采购单查询"), m_ask, {planLine, plans}), SaveStatus::Saved);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 采购单 WHERE 采购单编码=1")).toString(), QString());
}

TEST_F(PurchaseOrderTest, SaveWritesOnlyTheEditedCells)
{
    const qlonglong order = Order();
    const qlonglong a = OrderLine(order), b = OrderLine(order, "螺丝");
    // another workstation changes a cell after this screen filled its grids
    Db().Execute(U("UPDATE 采购明细 SET 备注='他人' WHERE 序号=?"), {a});
    // The first field selects the table, true for the order head and false for an order line; then
    // come the row's key, the column and the typed text. Line b has one bad and one good edit, to
    // show that a bad cell holds back its whole row while the other rows are still saved.
    std::vector<SlipReturn::CellEdit> edits{
        {false, a, U("拟购数"), U("12")},
        {true, order, U("供应商"), U("乙")},
        {false, b, U("拟购数"), U("x1")}, // refused before the unit of work opens: this row is not written
        {false, b, U("备注"), U("急")},
    };
    m_messages.clear();
    const CSaveOutcome saved = SlipReturn::SaveOrders(Db(), Ctx("采购单查询"), edits);
    EXPECT_EQ(saved, SaveStatus::Saved);
    ASSERT_EQ(saved.notices.size(), 1); // the refusal comes back with the outcome: no box of its own
    EXPECT_TRUE(saved.notices.front().contains(U("x1")));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    EXPECT_DOUBLE_EQ(Num(U("SELECT 拟购数 FROM 采购明细 WHERE 序号=?"), {a}), 12);
    // Only the edited column of line a is written. Had the save sent the whole row as the screen
    // last saw it, the other workstation's remark would have been overwritten with the old empty
    // one.
    EXPECT_EQ(Value(U("SELECT 备注 FROM 采购明细 WHERE 序号=?"), {a}).toString(), U("他人"));
    EXPECT_EQ(Value(U("SELECT 供应商 FROM 采购单 WHERE 采购单编码=?"), {order}).toString(), U("乙"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 拟购数 FROM 采购明细 WHERE 序号=?"), {b}), 10);
    EXPECT_EQ(Value(U("SELECT 备注 FROM 采购明细 WHERE 序号=?"), {b}).toString(), QString());
}

// These are plain functions without a database, so the test uses no fixture.
TEST(SlipReturnRules, ReturnTextAmountAndRemark)
{
    EXPECT_EQ(SlipReturn::ReturnText(2, U("张"), U("餐桌")), U("退2张餐桌"));
    EXPECT_EQ(SlipReturn::ReturnText(2.5, U("张"), U("餐桌")), U("退2.5张餐桌"));
    EXPECT_DOUBLE_EQ(SlipReturn::LineAmount(12.345, 2), 24.69);
    EXPECT_EQ(SlipReturn::AppendRemark(QString(), U("退2张餐桌")), U("退2张餐桌"));
    EXPECT_EQ(SlipReturn::AppendRemark(U("送货"), U("退2张餐桌")), U("送货,退2张餐桌"));
    // 48 bytes, then "," and the text: cut to 50 bytes on a whole character
    const QString remark = QString(48, QLatin1Char('x'));
    EXPECT_EQ(SlipReturn::AppendRemark(remark, U("退2张餐桌")), remark + U(","));
    // 47 bytes and the comma make 48, and one Chinese character fills the limit of 50, so it is
    // counted as two bytes. Counted as UTF-8 it would take three and not fit. In the case before,
    // 49 bytes are used and the single byte left cannot hold a character.
    EXPECT_EQ(SlipReturn::AppendRemark(QString(47, QLatin1Char('x')), U("退2张餐桌")),
              QString(47, QLatin1Char('x')) + U(",退"));
}

// The workstation's own server session ends before the return or in the middle of its
// writes: the return says in Chinese that it did not complete and changes nothing; returned
// again without a restart, it goes through.
TEST_F(SlipReturnTest, AnEndedServerSessionIsToldInChineseAndTheNextReturnGoesThrough)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    // The due amount covers exactly three returns of 100, one for each pass. A further case would
    // find 0 due and be refused, so the bill has to grow with the list.
    const QString bill = Bill("销货单", 300, 300);
    const qlonglong table = Product("餐桌");
    // before the return its checks meet the ended session; in its writes, its unit of work
    for (auto [atWrite, told] : {std::pair{0, SessionEndTold::SessionLost}, {1, SessionEndTold::WorkLost},
                                 {3, SessionEndTold::WorkLost}}) {
        SCOPED_TRACE(atWrite);
        // The line is inserted anew in each pass because the successful retry at the end of the
        // previous pass deleted it.
        const qlonglong line = TradeLine("销货明细", bill, table, 2, 50, "现金", "张", "餐桌", 30);
        const QString before = DumpAllTables(Db());
        const CSaveOutcome out = WithSessionEnded(
            Db(), atWrite, [&] { return SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill)); });
        EXPECT_EQ(out.status, SaveStatus::Failed);
        EXPECT_EQ(ToldOf(out.message), told) << out.message.toStdString();
        // The dump is compared before the retry, since the retry is meant to change the tables.
        EXPECT_EQ(DumpAllTables(Db()), before);
        EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill)), SaveStatus::Saved);
        EXPECT_EQ(Count(U("销货明细"), U("序号=?"), {line}), 0);
    }
}

// The session ends right after each of the return's reads inside its unit of work (the line,
// the bill, the product), before what follows it: nothing of the return is stored, it says it
// did not complete, and returned again it goes through.
TEST_F(SlipReturnTest, ASessionEndedAfterAReadInsideTheReturnStoresNothingOfIt)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    // As in the test above, three passes of 100 use up the 300 due, and each pass depends on the
    // failed attempt having taken nothing off it.
    const QString bill = Bill("销货单", 300, 300);
    const qlonglong table = Product("餐桌");
    for (int read : {1, 2, 3}) {
        SCOPED_TRACE(read);
        const qlonglong line = TradeLine("销货明细", bill, table, 2, 50, "现金", "张", "餐桌", 30);
        const QString before = DumpAllTables(Db());
        bool ended = false;
        const CSaveOutcome out = WithSessionEndedAfterRead(
            Db(), read, &ended, [&] { return SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill)); });
        // Without this check a pass could succeed for the wrong reason: if the return made fewer
        // reads than the case expects, the session would never be ended and nothing would have
        // been tested.
        ASSERT_TRUE(ended) << "no such read inside the return's unit of work";
        EXPECT_EQ(out.status, SaveStatus::Failed);
        EXPECT_EQ(ToldOf(out.message), SessionEndTold::WorkLost) << out.message.toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before);
        EXPECT_EQ(SlipReturn::ReturnLine(Db(), Ctx("销售单查询"), m_ask, Ref(line, bill)), SaveStatus::Saved);
        EXPECT_EQ(Count(U("销货明细"), U("序号=?"), {line}), 0);
    }
}
