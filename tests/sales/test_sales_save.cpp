// The sales bill save: checks and questions before any write, the lines with their stock,
// statistics and salesperson effects, the header, the journal, goods added to a bill, and
// that a refused or failing save leaves nothing behind.
#include "test_sales_save_fixture.h"

#include "db/PgEngine.h"
#include "support/FileSizeLimit.h"
#include "support/SessionEnd.h"
#include "support/TableDump.h"
#include "support/TestEngine.h"
#include "save/StockModel.h"
#include "support/StoredLines.h"

#include <QThread>

#include <functional>
#include <thread>

// Keeps what the save tests start from: a customer with no points and one mattress product, whose
// code is held in m_p. A test builds a SalesSaveDoc, sets the answers with AnswerNoAt and calls
// Save, which gives 1 for a save and 0 for a refusal or failure; then it compares the tables and
// the messages. The expected figures count from 1000 in cash, 500 in the bank account, and 100 of
// a product in the warehouse and 100 in the shop.
class SalesSaveTest : public SalesSaveFixture {
protected:
    void SetUp() override
    {
        SalesSaveFixture::SetUp();
        Insert("客户", "客户编码", {{"客户名", U("老王")}, {"积分", 0}});
        m_p = Product("床垫");
    }
    // Sells 2 mattresses at 50 from 仓库1 on credit, a total of 100 that many expected figures below
    // count from. AddLine adds to the document's total, so a test that replaces the lines must set
    // the total back to 0.
    SalesSaveDoc CreditBill()
    {
        SalesSaveDoc doc = NewDoc();
        doc.reduceStock = true;
        doc.autoStockOut = true;
        AddLine(doc, m_p, U("2"), U("50"));
        return doc;
    }
    QString m_p;
};

TEST_F(SalesSaveTest, ChecksRefuseBeforeAnyWrite)
{
    // A case changes a good bill or answers one question No. Save must then give 0, show the
    // expected text last and leave the snapshot as it was. A null message stands for the over-long
    // cell, whose question is matched by a part of its text.
    struct Case {
        const char* label;
        std::function<void(SalesSaveDoc&)> change;
        const char* answerNo; // the question answered No ("" = none)
        QString message;      // the refusal shown last
    };
    // The limit is counted in GBK bytes: 25 characters of two bytes and one letter make 51, one
    // over. The next test keeps the 25 characters alone and passes.
    const QString remark51 = QString(25, QChar(0x5907)) + U("a");
    const Case cases[] = {
        {"remark of 51 bytes", [&](SalesSaveDoc& d) { d.remark = remark51; }, "", U("备注长度不能大于50！")},
        {"credit line without customer", [](SalesSaveDoc& d) { d.lines[0].SetCell(SalesField::Customer, U("  ")); }, "",
         U("赊帐时，客户名不能为空！")},
        {"unknown customer refused", [](SalesSaveDoc& d) { d.lines[0].SetCell(SalesField::Customer, U("新客")); },
         "客户库中没有", U("客户库中没有“新客”,是否现在将其加入客户库？")},
        {"credit question answered No", [](SalesSaveDoc&) {}, "确实赊帐", U("确实赊帐100.00元吗?")},
        {"cash with an advance",
         [](SalesSaveDoc& d) {
             d.credit = false;
             d.advance = 10;
         },
         "", U("现金结帐时不能有预付款！")},
        {"cash question answered No", [](SalesSaveDoc& d) { d.credit = false; }, "现金", U("确实收入100.00元现金吗?")},
        {"bad bill date", [](SalesSaveDoc& d) { d.billDate = U("2026-1x"); }, "", U("2026-1x日期格式不对！")},
        {"bank without a bank", [](SalesSaveDoc& d) { d.bank = true; }, "", U("请选择一个银行")},
        // a line date of the right shape but not in the calendar: refused before the unit of
        // work opens (its message inside the unit held the database locked)
        {"line date not in the calendar", [](SalesSaveDoc& d) { d.lines[0].SetCell(6, U("2025-02-30")); }, "",
         U("2025-02-30日期格式不对！")},
        {"line month not in the calendar", [](SalesSaveDoc& d) { d.lines[0].SetCell(6, U("2025-13-01")); }, "",
         U("2025-13-01日期格式不对！")},
        {"over-long cell not cut", [](SalesSaveDoc& d) { d.lines[0].SetCell(17 + 1, QString(60, QLatin1Char('x'))); },
         "字段太长了", QString()},
        {"number cell with letters", [](SalesSaveDoc& d) { d.lines[0].SetCell(SalesField::Cost, U("4x")); }, "",
         U("4x数字中有非法字符！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SalesSaveDoc doc = CreditBill();
        doc.docNo = U("41");
        doc.customer = U("老王");
        c.change(doc);
        // AnswerNoAt takes a part of the question's text; other questions are agreed to, so the
        // save gets as far as the one under test.
        AnswerNoAt(U(c.answerNo));
        const QString before = Snapshot();
        EXPECT_EQ(Save(doc), 0);
        EXPECT_EQ(Snapshot(), before);
        ASSERT_FALSE(m_messages.isEmpty());
        if (!c.message.isEmpty())
            EXPECT_EQ(m_messages.last(), c.message);
        else
            EXPECT_TRUE(m_messages.last().contains(U("是否自动丢弃多余部分？"))) << m_messages.last().toStdString();
    }
}

TEST_F(SalesSaveTest, RemarkOfFiftyBytesPassesAndIsJoined)
{
    AnswerNoAt({});
    SalesSaveDoc doc = CreditBill();
    doc.remark = QString(25, QChar(0x5907));
    ASSERT_EQ(Save(doc), 1);
    EXPECT_EQ(Text(U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?"), {doc.billCode.toLongLong()}), doc.remark);
}

TEST_F(SalesSaveTest, UnknownCustomerAgreedIsAddedOnce)
{
    AnswerNoAt({});
    SalesSaveDoc doc = CreditBill();
    doc.lines[0].SetCell(SalesField::Customer, U("新客"));
    // The second line names the same new customer. The question may come once and the customer row
    // may be made once, though the name is in the table for neither line when the save starts.
    AddLine(doc, m_p, U("1"), U("10"), U("仓库1"), U("新客"));
    ASSERT_EQ(Save(doc), 1);
    EXPECT_EQ(m_messages.count(U("客户库中没有“新客”,是否现在将其加入客户库？")), 1);
    EXPECT_EQ(Count(U("客户"), U("客户名=?"), {U("新客")}), 1);
    EXPECT_EQ(Text(U("SELECT 客户类别 FROM 客户 WHERE 客户名=?"), {U("新客")}), U("新类别"));
    EXPECT_EQ(Text(U("SELECT 电话 FROM 客户 WHERE 客户名=?"), {U("新客")}), U("0"));
    EXPECT_EQ(Text(U("SELECT 地址 FROM 客户 WHERE 客户名=?"), {U("新客")}), U("a"));
}

// Each line is stored cell by cell in the lines' order: numbers as numbers, a date typed
// with dots as a date, an empty cell left empty, also when the lines fill different cells.
TEST_F(SalesSaveTest, TheLinesAreStoredCellByCellInTheirOrder)
{
    AnswerNoAt({});
    const QString q = Product("沙发");
    SalesSaveDoc doc = CreditBill();
    doc.lines.clear();
    doc.total = 0;
    AddLine(doc, m_p, U("2"), U("12.5"));
    AddLine(doc, q, U("3"), U("7")).SetCell(18, U("样品"));
    // Cell 6 is the line's date and cell 18 its remark. The three lines fill different cells, so a
    // value that slips to a neighbouring line or column shows up in the comparison.
    AddLine(doc, m_p, U("1"), U("4")).SetCell(6, U("2026.12.13"));
    ASSERT_EQ(Save(doc), 1);
    CRecordset rs;
    rs.Open(Db(), U("SELECT 销货单编码, 产品编码, 数量, 单价, 备注, 日期, 金额 FROM 销货明细 ORDER BY 序号"));
    ExpectStoredLines(rs, doc.billCode.toLongLong(),
                      {{m_p, 2, 12.5, 25, {}, {}}, {q, 3, 7, 21, U("样品"), {}}, {m_p, 1, 4, 4, {}, U("2026-12-13")}});
}

TEST_F(SalesSaveTest, CreditSaleWithAdvanceAndDeposit)
{
    AnswerNoAt({});
    SalesSaveDoc doc = CreditBill();
    // The bill of 100 has 20 paid earlier as deposit and 30 paid now as advance, so 50 is received
    // and 50 stays on credit. The three questions name these amounts one by one.
    doc.advance = 30;
    doc.deposit = 20;
    doc.docNo = U("41");
    doc.customer = U("老王");
    doc.lines[0].credit = PartyCredit{true, U("老王"), 100, 9.5};
    ASSERT_EQ(Save(doc), 1);
    EXPECT_TRUE(m_messages.contains(U("确实已收过订金20.00元吗?")));
    EXPECT_TRUE(m_messages.contains(U("确实现在收30.00元预付款吗?")));
    EXPECT_TRUE(m_messages.contains(U("确实赊帐50.00元吗?")));
    const QVariantList key{doc.billCode.toLongLong()};
    EXPECT_DOUBLE_EQ(Num(U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), key), 100);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), key), 50);
    EXPECT_EQ(Text(U("SELECT 客户名 FROM 销货单 WHERE 销货单编码=?"), key), U("老王"));
    EXPECT_EQ(Num(U("SELECT 原编码 FROM 销货单 WHERE 销货单编码=?"), key), doc.billCode.toDouble());
    EXPECT_EQ(Text(U("SELECT 单据编号 FROM 销货单 WHERE 销货单编码=?"), key), U("41"));
    // profit: (50 - 4 at the line's cost cell, empty here → 0) × 2 with automatic stock-out
    EXPECT_DOUBLE_EQ(Num(U("SELECT 利润 FROM 销货单 WHERE 销货单编码=?"), key), 100);
    ASSERT_EQ(Count(U("收支明细表")), 1);
    // The journal takes just the 30 that comes in now; the deposit of 20 counts in the header's
    // 已收金额 but makes no row here. Cash goes from 1000 to 1030 in the row and in the totals.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 收 FROM 收支明细表")), 30);
    EXPECT_EQ(Text(U("SELECT 收支名称 FROM 收支明细表")), U("销售单[") + doc.billCode + U("]预收款"));
    EXPECT_EQ(Text(U("SELECT 收支类别 FROM 收支明细表")), U("销售"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表")), 1030);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 债权 FROM 收支明细表0")), 50);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表0")), 1030);
    // 净资产 grows with the money received now, 1500 + 30; the 50 on credit is kept in 债权 and not
    // added to it.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 净资产 FROM 收支明细表0")), 1530);
    // the line, its salesperson and the customer's points
    EXPECT_EQ(Count(U("销货明细"), U("销货单编码=?"), key), 1);
    // No 员工 row was put in by this test, so the save makes the salesperson's row from the line:
    // quantity 2, amount 100.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 业务量 FROM 员工 WHERE 姓名=?"), {U("小李")}), 2);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 当月业绩 FROM 员工 WHERE 姓名=?"), {U("小李")}), 100);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 积分 FROM 客户 WHERE 客户名=?"), {U("老王")}), 100);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 打折 FROM 客户 WHERE 客户名=?"), {U("老王")}), 9.5);
    EXPECT_EQ(Count(U("操作记录"), U("操作内容=?"), {U("销售单编码:") + doc.billCode + U(" 单据编号:41")}), 1);
    // the files, after the commit
    EXPECT_EQ(TextFile::ReadFirstLine(SalesSave::NumberFilePath(theApp.m_strAppDir, U("销售单"))), U("41"));
    EXPECT_EQ(TextFile::ReadFirstLine(SalesSave::CustomerFilePath(theApp.m_strAppDir, U("销售单"))), U("老王"));
}

TEST_F(SalesSaveTest, CreditRemainderBelowACentAsksNothing)
{
    AnswerNoAt({});
    SalesSaveDoc doc = CreditBill();
    // 100.0005 less the advance of 100 leaves 0.0005, below a cent, so the credit question is not
    // asked; asking would show an amount of 0.00.
    doc.total = 100.0005;
    doc.advance = 100;
    ASSERT_EQ(Save(doc), 1);
    for (const QString& m : m_messages)
        EXPECT_FALSE(m.startsWith(U("确实赊帐"))) << m.toStdString();
    EXPECT_NEAR(Num(U("SELECT 债权 FROM 收支明细表0")), 0, 0.001);
}

TEST_F(SalesSaveTest, CreditWithoutAdvanceWritesNoJournalRow)
{
    AnswerNoAt({});
    SalesSaveDoc doc = CreditBill();
    ASSERT_EQ(Save(doc), 1);
    // No money moves, so there is no journal row; the totals row still changes, where 债权 rises by
    // the 100 while 净资产 stays at 1500.
    EXPECT_EQ(Count(U("收支明细表")), 0);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 净资产 FROM 收支明细表0")), 1500);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 债权 FROM 收支明细表0")), 100);
}

TEST_F(SalesSaveTest, CashSaleThroughTheBank)
{
    AnswerNoAt({});
    SalesSaveDoc doc = NewDoc();
    doc.credit = false;
    AddLine(doc, m_p, U("2"), U("50"));
    // Of the 100, 20 came in earlier, so 80 goes to the bank now and 活期 rises from 500 to 580. The
    // journal shows 收 85 and 支 5: the other expense of 5 is added on both sides, which keeps the
    // difference at 80.
    doc.deposit = 20;
    doc.otherExpense = 5;
    doc.bank = true;
    doc.bankName = U("工行");
    doc.bankColumn = U("活期");
    ASSERT_EQ(Save(doc), 1);
    EXPECT_TRUE(m_messages.contains(U("此单已收过20.00元现金吗?")));
    EXPECT_TRUE(m_messages.contains(U("确实“工行”收入80.00元吗?")));
    ASSERT_EQ(Count(U("收支明细表")), 1);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 收 FROM 收支明细表")), 85);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 支 FROM 收支明细表")), 5);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 活期 FROM 收支明细表")), 80);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表")), 1000);
    EXPECT_EQ(Text(U("SELECT 备注 FROM 收支明细表")), U("扣除预收款20.00"));
    EXPECT_EQ(Text(U("SELECT 支付方式 FROM 收支明细表")), U("工行"));
    EXPECT_EQ(Text(U("SELECT 收支名称 FROM 收支明细表")), U("销售单[") + doc.billCode + U("]收款"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 活期 FROM 收支明细表0")), 580);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表0")), 1000);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 净资产 FROM 收支明细表0")), 1500);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), {doc.billCode.toLongLong()}), 100);
}

TEST_F(SalesSaveTest, LineStockEffects)
{
    // A case sells one line and gives the stock expected after it, counted from 100 in the
    // warehouse and 100 in the shop. moves is the number of 出入库明细 rows, and statistic the quantity
    // in base units.
    struct Case {
        const char* label;
        std::initializer_list<std::pair<const char*, QVariant>> product;
        const char *unit, *qty, *price, *place;
        double warehouse, shop, out;
        int moves;
        QVariant distribution; // 产品数量 of (product, 仓库1); null: no row
        double statistic;
    };
    const QVariant none;
    // Quantities are turned into base units by the unit's factor: 2 箱 × 10 = 20, 1 托 × 100 = 100.
    // A factor of 0 counts as 1, so 2 箱 stay 2. A negative price leaves the warehouse alone and a
    // shop line makes no movement row, yet both are counted in the statistics. A pass-through
    // moves in and out, so the stock ends where it began.
    const Case cases[] = {
        {"middle unit", {{"中间单位", U("箱")}, {"最大单位", U("托")}, {"系数1", 10}, {"系数2", 100}}, "箱", "2", "50",
         "仓库1", 80, 100, 20, 1, QVariant(-20.0), 20},
        {"largest unit", {{"中间单位", U("箱")}, {"最大单位", U("托")}, {"系数1", 10}, {"系数2", 100}}, "托", "1", "500",
         "仓库1", 0, 100, 100, 1, QVariant(-100.0), 100},
        {"factor 1 of 0", {{"中间单位", U("箱")}, {"系数1", 0}, {"系数2", 100}}, "箱", "2", "50", "仓库1", 98, 100, 2, 1,
         QVariant(-2.0), 2},
        {"negative price from a warehouse", {}, "个", "1", "-5", "仓库1", 100, 100, 0, 0, none, 1},
        {"shop", {}, "个", "3", "10", "门店", 100, 97, 0, 0, none, 3},
        {"pass-through", {}, "个", "2", "10", "现进现出", 100, 100, 0, 2, none, 2},
    };
    AnswerNoAt({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString p = Product("沙发", c.product);
        SalesSaveDoc doc = NewDoc();
        doc.reduceStock = true;
        doc.autoStockOut = true;
        AddLine(doc, p, U(c.qty), U(c.price), U(c.place), U("老王"), U(c.unit)).SetCell(SalesField::Cost, U("4"));
        ASSERT_EQ(Save(doc), 1);
        EXPECT_DOUBLE_EQ(Field(p, "仓库数"), c.warehouse);
        EXPECT_DOUBLE_EQ(Field(p, "门店数"), c.shop);
        EXPECT_DOUBLE_EQ(Field(p, "库存数"), c.warehouse + c.shop);
        EXPECT_DOUBLE_EQ(Field(p, "出库数"), c.out);
        EXPECT_EQ(Count(U("出入库明细"), U("产品编码=?"), {p.toLongLong()}), c.moves);
        // No distribution row existed for the new product, so the save makes one that starts below
        // zero, such as -20. Where no warehouse stock moved there must be no row, and the value
        // reads as null.
        const QVariant dist =
            Value(U("SELECT 产品数量 FROM 产品仓库分布 WHERE 产品编码=? AND 仓库名称=?"), {p.toLongLong(), U("仓库1")});
        if (c.distribution.isNull())
            EXPECT_TRUE(dist.isNull());
        else
            EXPECT_DOUBLE_EQ(dist.toDouble(), c.distribution.toDouble());
        EXPECT_DOUBLE_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别=?"), {U("沙发")}), c.statistic);
        // Besides 合计, the quantity goes into the column of the bill's day, here the 14th.
        EXPECT_DOUBLE_EQ(Num(U("SELECT \"14日\" FROM 产品类别月销售统计 WHERE 产品类别=?"), {U("沙发")}), c.statistic);
        // The cases share the product name 沙发 and so one statistics key; without this delete the
        // next case would find the sums of the earlier ones.
        Db().Execute(U("DELETE FROM 产品类别月销售统计"));
    }
}

TEST_F(SalesSaveTest, AProductOnSeveralLinesMovesItsRowAndCountsLineByLine)
{
    AnswerNoAt({});
    const QString sofa = Product("沙发");
    const qlonglong bed = m_p.toLongLong();
    auto row = [&](qlonglong code, const char* place, double qty) {
        Insert("产品仓库分布", "编号", {{"产品编码", code}, {"仓库名称", U(place)}, {"产品数量", qty}});
    };
    row(bed, "仓库1", 10);
    row(bed, "仓库1", 100); // a second row of the pair: only the first moves
    row(sofa.toLongLong(), "仓库1", 7);
    SalesSaveDoc doc = NewDoc();
    doc.reduceStock = true;
    doc.autoStockOut = true;
    const std::pair<QString, const char*> lines[] = {{m_p, "2"}, {sofa, "1"}, {m_p, "0.1"}, {m_p, "0.2"}};
    for (const auto& [code, qty] : lines)
        AddLine(doc, code, U(qty), U("50"));
    ASSERT_EQ(Save(doc), 1);
    // every change adds to the one before, line after line, as each line's own statement did
    double first = 10, warehouse = 100, out = 0;
    // The expected figures are built by the same steps in the same order, since 0.1 and 0.2 have
    // no exact double: taking off 2.3 at once could differ in the last bit, and the checks below
    // use exact equality.
    for (double q : {2.0, 0.1, 0.2}) {
        first += -q;
        warehouse += -q;
        out += q;
    }
    const QString rows = U("SELECT 产品数量 FROM 产品仓库分布 WHERE 产品编码=? ORDER BY 编号");
    EXPECT_EQ(Num(rows, {bed}), first);
    EXPECT_EQ(Num(U("SELECT MAX(产品数量) FROM 产品仓库分布 WHERE 产品编码=?"), {bed}), 100.0);
    EXPECT_EQ(Num(rows, {sofa.toLongLong()}), 6.0);
    EXPECT_EQ(Field(m_p, "仓库数"), warehouse);
    EXPECT_EQ(Field(m_p, "出库数"), out);
    EXPECT_EQ(Field(m_p, "库存数"), warehouse + 100);
    EXPECT_EQ(Field(sofa, "仓库数"), 99.0);
    // the statistics: one row a key, its first made by the first line, added to by the others
    EXPECT_EQ(Count(U("产品类别月销售统计"), U("产品类别=?"), {U("床垫")}), 1);
    EXPECT_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别=?"), {U("床垫")}), out);
    EXPECT_EQ(Num(U("SELECT \"14日\" FROM 产品类别月销售统计 WHERE 产品类别=?"), {U("床垫")}), out);
    EXPECT_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别=?"), {U("沙发")}), 1.0);
    // the movements in the order of the lines
    CRecordset rs;
    rs.Open(Db(), U("SELECT 产品编码, 数量 FROM 出入库明细 ORDER BY 序号"));
    for (const auto& [code, qty] : lines) {
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.GetValue(0).toString(), code);
        EXPECT_EQ(rs.GetValue(1).toDouble(), StockModel::Atof(U(qty)));
        rs.MoveNext();
    }
    EXPECT_TRUE(rs.IsEOF());
}

TEST_F(SalesSaveTest, MovementRowsOfAPassThroughLine)
{
    AnswerNoAt({});
    SalesSaveDoc doc = NewDoc();
    doc.autoStockOut = true;
    // A pass-through line writes two rows: goods come in at the cost cell's price of 4 and go out
    // at the selling price of 10. The incoming row's 产品编号 joins the line's number and the
    // customer.
    AddLine(doc, m_p, U("2"), U("10"), U("现进现出")).SetCell(SalesField::Cost, U("4"));
    doc.lines[0].SetCell(SalesField::ProductNo, U("N1"));
    ASSERT_EQ(Save(doc), 1);
    CRecordset rs;
    rs.Open(Db(), U("SELECT * FROM 出入库明细 ORDER BY 序号"));
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetValue(U("出入库")).toString(), U("入库"));
    EXPECT_EQ(rs.GetValue(U("理由")).toString(), U("销售现进现出入库"));
    EXPECT_DOUBLE_EQ(rs.GetValue(U("单价")).toDouble(), 4);
    EXPECT_EQ(rs.GetValue(U("产品编号")).toString(), U("N1,老王"));
    rs.MoveNext();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetValue(U("出入库")).toString(), U("出库"));
    EXPECT_EQ(rs.GetValue(U("理由")).toString(), U("销售自动出库"));
    EXPECT_DOUBLE_EQ(rs.GetValue(U("单价")).toDouble(), 10);
    EXPECT_EQ(rs.GetValue(U("单据编号")).toString(), doc.billCode);
    EXPECT_EQ(rs.GetValue(U("产品类别")).toString(), U("床"));
}

TEST_F(SalesSaveTest, NumberListStatisticsKeyAndRetailPrice)
{
    // Sixty bytes of name are more than the statistics key takes: 25 characters, 50 bytes, are
    // kept and the 规格型号 no longer fits.
    const QString longName = QString(30, QChar(0x5E8A)); // 60 bytes
    const QString listed = Product("柜子", {{"产品编号", U("A1,A2,A3")}});
    const QString other = Product("柜子", {{"产品编号", U("A1,A2,A3")}});
    const QString named = Product("x", {{"产品名称", longName}, {"规格型号", U("1.8米")}});
    AnswerNoAt({});
    SalesSaveDoc doc = NewDoc();
    doc.reduceStock = true;
    // A2 is in the product's number list and is taken out of it, leaving A1,A3. A9 is not in the
    // list of the other product, which stays as it was.
    AddLine(doc, listed, U("1"), U("5")).SetCell(SalesField::ProductNo, U("A2"));
    AddLine(doc, other, U("1"), U("5")).SetCell(SalesField::ProductNo, U("A9"));
    AddLine(doc, named, U("1"), U("20"));
    ASSERT_EQ(Save(doc), 1);
    EXPECT_EQ(Text(U("SELECT 产品编号 FROM 产品 WHERE 产品编码=?"), {listed.toLongLong()}), U("A1,A3"));
    EXPECT_EQ(Text(U("SELECT 产品编号 FROM 产品 WHERE 产品编码=?"), {other.toLongLong()}), U("A1,A2,A3"));
    EXPECT_EQ(SalesSave::StatisticsKey(longName, U("1.8米")), QString(25, QChar(0x5E8A)));
    EXPECT_EQ(SalesSave::StatisticsKey(U("沙发  "), U("大 ")), U("沙发(大)"));
    EXPECT_EQ(Count(U("产品类别月销售统计"), U("产品类别=?"), {QString(25, QChar(0x5E8A))}), 1);
    // The long-named product takes its line's price of 20 as 零售价, while the listed one, sold at 5,
    // is left at 10.
    EXPECT_DOUBLE_EQ(Field(named, "零售价"), 20);
    EXPECT_DOUBLE_EQ(Field(listed, "零售价"), 10);
}

// A bill's statistics rows, those it adds to and those it makes, cost the server the same
// round trips whatever the number of lines; each key ends with one row holding its sales.
TEST_F(SalesSaveTest, StatisticsRowsOfABillTakeRoundTripsIndependentOfItsLines)
{
    Insert("员工", "员工编码", {{"姓名", U("小李")}, {"业务量", 0}});
    const QString known = Product("柜子", {{"规格型号", U("K")}});
    // Starts at 1, so the later sum of 7 shows three saves of 2 added to a row that was there: 1 +
    // 3 × 2.
    Insert("产品类别月销售统计", "编号", {{"产品类别", U("柜子(K)")}, {"小计", 1}, {"合计", 1}});
    QStringList fresh;
    for (int i = 0; i < 12; ++i)
        fresh << Product("柜子", {{"规格型号", U("N%1").arg(i)}});
    AnswerNoAt({});
    // Gives the server round trips of one save of a bill with these products. On a database file
    // there is no server engine, the cast gives null and both counts are 0, so there the test
    // checks just the sums.
    const auto trips = [&](const QStringList& codes) {
        SalesSaveDoc doc = NewDoc();
        doc.reduceStock = true;
        doc.autoStockOut = true;
        for (const QString& code : codes)
            AddLine(doc, code, U("2"), U("5"));
        const auto* server = dynamic_cast<const CPgEngine*>(Db().Engine());
        const qint64 before = server ? server->RoundTrips() : 0;
        EXPECT_EQ(Save(doc), 1);
        return (server ? server->RoundTrips() : 0) - before;
    };
    trips({known, fresh[0]}); // the connection's statements prepared
    const qint64 small = trips({known, fresh[1]});
    // Eleven lines with ten new keys against two lines with one new key: an insert or update sent
    // per line would make this count larger.
    const qint64 large = trips(QStringList{known} + fresh.mid(2));
    EXPECT_EQ(large, small);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别=?"), {U("柜子(K)")}), 7);
    for (int i = 0; i < 12; ++i) {
        const QString key = U("柜子(N%1)").arg(i);
        EXPECT_EQ(Count(U("产品类别月销售统计"), U("产品类别=?"), {key}), 1) << i;
        EXPECT_DOUBLE_EQ(Num(U("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别=?"), {key}), 2) << i;
        EXPECT_DOUBLE_EQ(Num(U("SELECT \"14日\" FROM 产品类别月销售统计 WHERE 产品类别=?"), {key}), 2) << i;
    }
}

TEST_F(SalesSaveTest, LinesWithoutProductAreSavedWithoutStockEffects)
{
    AnswerNoAt({});
    SalesSaveDoc doc = CreditBill();
    // One added line has no product code and the other a code that no product has. Both are stored
    // as bill lines, but just the mattress line has goods to move, hence three lines and one
    // movement.
    AddLine(doc, QString(), U("1"), U("5"));
    AddLine(doc, U("99999"), U("1"), U("5"));
    ASSERT_EQ(Save(doc), 1);
    EXPECT_TRUE(m_messages.contains(U("产品编码为空,未处理!")));
    EXPECT_TRUE(m_messages.contains(U("产品库中无编码为“99999”的产品!")));
    EXPECT_EQ(Count(U("销货明细")), 3);
    EXPECT_EQ(Count(U("出入库明细")), 1);
}

TEST_F(SalesSaveTest, GoodsAddedToAnExistingBill)
{
    AnswerNoAt({});
    SalesSaveDoc first = CreditBill();
    ASSERT_EQ(Save(first), 1);
    const QVariantList key{first.billCode.toLongLong()};
    Db().Execute(U("UPDATE 销货单 SET 退货情况='退货' WHERE 销货单编码=?"), key);
    // Two rounds show what adds up and what does not: 应收金额 is 100 + 20 + 20, 已收金额 10 + 10 and 服务费
    // 3 + 3, while 加货 is put before the return mark once. The bill keeps its first date although
    // the added goods carry the 15th.
    for (int round = 0; round < 2; ++round) {
        SalesSaveDoc more;
        more.mode = U("销售单");
        // editCode equal to the billCode of a stored bill makes the save add lines to that bill
        // instead of filling a new one.
        more.billCode = more.editCode = first.billCode;
        more.billDate = U("2026-12-15");
        more.advance = 10;
        more.otherIncome = 3;
        AddLine(more, m_p, U("1"), U("20")).SetCell(SalesField::Link, QString());
        ASSERT_EQ(Save(more), 1);
    }
    EXPECT_DOUBLE_EQ(Num(U("SELECT 应收金额 FROM 销货单 WHERE 销货单编码=?"), key), 140);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 销货单 WHERE 销货单编码=?"), key), 20);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 服务费 FROM 销货单 WHERE 销货单编码=?"), key), 6);
    EXPECT_EQ(Text(U("SELECT 退货情况 FROM 销货单 WHERE 销货单编码=?"), key), U("加货,退货"));
    EXPECT_EQ(Text(U("SELECT 销货日期 FROM 销货单 WHERE 销货单编码=?"), key).left(10), U("2026-12-14"));
    EXPECT_EQ(Count(U("销货明细"), U("销货单编码=?"), key), 3);
}

TEST_F(SalesSaveTest, EmptyBillGivesItsHeaderBack)
{
    AnswerNoAt({});
    SalesSaveDoc doc = NewDoc();
    ASSERT_EQ(Save(doc), 1);
    EXPECT_EQ(Text(U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?"), {doc.billCode.toLongLong()}), U("无效"));
    EXPECT_TRUE(m_messages.isEmpty());

    SalesSaveDoc added = CreditBill();
    ASSERT_EQ(Save(added), 1);
    // The same empty save on a bill with goods must change nothing; marking it 无效 like the new
    // bill above would spoil a real sale.
    SalesSaveDoc empty;
    empty.mode = U("销售单");
    empty.billCode = empty.editCode = added.billCode;
    const QString before = Snapshot();
    ASSERT_EQ(Save(empty), 1);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_NE(Text(U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?"), {added.billCode.toLongLong()}), U("无效"));
}

TEST_F(SalesSaveTest, AFailureAtAnyWriteLeavesNothing)
{
    AnswerNoAt({});
    const QString p2 = Product("茶几", {{"产品编号", U("B1,B2")}});
    // Round n makes the nth write throw. The rounds go on until a save needs fewer than n writes,
    // which means that no failure was injected and the save went through. Ending early would prove
    // little, hence the check that n is above 10.
    for (int n = 1; n < 100; ++n) {
        SCOPED_TRACE(n);
        SalesSaveDoc doc = NewDoc();
        doc.reduceStock = true;
        doc.autoStockOut = true;
        doc.advance = 10;
        doc.docNo = U("41");
        doc.customer = U("新客");
        // The three lines bring in a new customer with credit data, product numbers to strike from
        // a list, a pass-through and a warehouse move, so that writes of many kinds are among
        // those that fail.
        AddLine(doc, m_p, U("2"), U("50"), U("仓库1"), U("新客")).credit = PartyCredit{true, U("新客"), 100, 9};
        AddLine(doc, p2, U("1"), U("30"), U("现进现出"), U("新客")).SetCell(SalesField::ProductNo, U("B1"));
        AddLine(doc, p2, U("1"), U("30"), U("仓库1"), U("老王")).SetCell(SalesField::ProductNo, U("B2"));
        const QString before = Snapshot();
        int writes = 0;
        SalesSave::SetWriteProbe([&] {
            if (++writes == n)
                throw CDbException(U("injected"));
        });
        const int saved = Save(doc);
        // Must come out before the round ends: the probe refers to writes and n, and a later save
        // would still call it.
        SalesSave::SetWriteProbe({});
        if (writes < n) {
            EXPECT_EQ(saved, 1);
            EXPECT_GT(n, 10);
            break;
        }
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Text(U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?"), {doc.billCode.toLongLong()}), QString());
    }
}

// A sale on a file set whose disk takes no more (here a file-size limit): the operator is
// told in Chinese that the disk is full and nothing was saved, and nothing is.
TEST_F(SalesSaveTest, AFullDiskIsToldAndLeavesNothing)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "the disk of a file's set";
    AnswerNoAt({});
    SalesSaveDoc doc = CreditBill();
    const QString before = Snapshot();
    int saved = -1;
    {
        // The inner block ends the limit right after Save, before the snapshot is read.
        const CFileSizeLimit full(1);
        saved = Save(doc);
    }
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(m_outcome.message.startsWith(U("磁盘已满，数据没有保存"))) << m_outcome.message.toStdString();
    EXPECT_FALSE(m_outcome.message.contains(QStringLiteral("disk is full"))) << m_outcome.message.toStdString();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SalesSaveTest, ProfitIsPriceLessCostTimesQuantity)
{
    // The cost comes from the product's 最后进价, or from 成本价 when that is 0; a pop-up bill or an
    // automatic stock-out takes the line's cost cell instead. So (50 - 4) × 2 = 92 although the
    // cell says 9, and with the pop-up (50 - 7) × 2 = 86. For a 箱 of 10, price and cost are
    // brought down to the base unit: (5 - 4) × 20 = 20.
    struct Case {
        const char* label;
        bool autoStockOut, popup;
        std::initializer_list<std::pair<const char*, QVariant>> product;
        const char *unit, *qty, *price, *cost; // the line's cells
        double profit;
    } cases[] = {
        {"last purchase price", false, false, {{"最后进价", 4}}, "个", "2", "50", "9", 92},
        {"cost price when no last price", false, false, {{"最后进价", 0}, {"成本价", 3}}, "个", "2", "50", "9", 94},
        {"the line's cost (pop-up)", false, true, {{"最后进价", 4}}, "个", "2", "50", "7", 86},
        {"the line's cost (stock-out)", true, false, {{"最后进价", 4}}, "个", "2", "50", "6", 88},
        {"middle unit: per base unit", false, true, {{"中间单位", U("箱")}, {"系数1", 10}, {"系数2", 100}}, "箱", "2",
         "50", "40", 20},
        {"cents", false, false, {{"最后进价", 2.5}}, "个", "3", "10.1", "0", 22.8},
    };
    AnswerNoAt({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString p = Product("书架", c.product);
        SalesSaveDoc doc = NewDoc();
        doc.autoStockOut = c.autoStockOut;
        doc.popup = c.popup;
        AddLine(doc, p, U(c.qty), U(c.price)).SetCell(SalesField::Cost, U(c.cost));
        ASSERT_EQ(Save(doc), 1);
        EXPECT_NEAR(Num(U("SELECT 利润 FROM 销货单 WHERE 销货单编码=?"), {doc.billCode.toLongLong()}), c.profit, 1e-9);
    }
}

TEST_F(SalesSaveTest, BankSaleWithoutDepositRemarksTheBankBalance)
{
    AnswerNoAt({});
    SalesSaveDoc doc = NewDoc();
    doc.credit = false;
    // 2 × 50.25 = 100.5 goes to the bank account, which ends at 500 + 100.5 = 600.5. Without a
    // deposit the journal remark gives this new balance; with one it tells of the deduction.
    AddLine(doc, m_p, U("2"), U("50.25"));
    doc.bank = true;
    doc.bankName = U("工行");
    doc.bankColumn = U("活期");
    ASSERT_EQ(Save(doc), 1);
    ASSERT_EQ(Count(U("收支明细表")), 1);
    EXPECT_EQ(Text(U("SELECT 备注 FROM 收支明细表")), U("工行余额:600.50"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 活期 FROM 收支明细表")), 100.5);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 收 FROM 收支明细表")), 100.5);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 净资产 FROM 收支明细表")), 1600.5);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 活期 FROM 收支明细表0")), 600.5);
}

// A salesperson's row that exists takes the whole part of its 业务量 plus each line's whole
// quantity, and its 当月业绩 plus each line's amount (an empty one counts 0); a name typed in
// another case is the same row, and another salesperson's lines stay out of it.
TEST_F(SalesSaveTest, SalespersonRowsThatExistAddTheirLines)
{
    AnswerNoAt({});
    // 2.7 counts as 2, and the line's 2 makes it 4; 当月业绩 is empty here and becomes 100.
    Insert("员工", "员工编码", {{"姓名", U("小李")}, {"业务量", 2.7}});
    Insert("员工", "员工编码", {{"姓名", U("Bob")}, {"业务量", 1}, {"当月业绩", 5.5}});
    SalesSaveDoc doc = CreditBill(); // 2 × 50 by 小李
    AddLine(doc, m_p, U("1.5"), U("10")).SetCell(SalesField::Employee, U("bob"));
    // 1.5 counts as 1 and 2.9 as 2, so 业务量 is 1 + 1 + 2 = 4, not the 5.4 of a plain sum, while the
    // amounts 15 and 29 are added in full.
    AddLine(doc, m_p, U("2.9"), U("10")).SetCell(SalesField::Employee, U("Bob"));
    ASSERT_EQ(Save(doc), 1) << m_outcome.message.toStdString();
    EXPECT_EQ(Count(U("员工")), 2);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 业务量 FROM 员工 WHERE 姓名=?"), {U("小李")}), 4);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 当月业绩 FROM 员工 WHERE 姓名=?"), {U("小李")}), 100);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 业务量 FROM 员工 WHERE 姓名=?"), {U("Bob")}), 4);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 当月业绩 FROM 员工 WHERE 姓名=?"), {U("Bob")}), 5.5 + 15 + 29);
}

// A cash sale whose last writes meet another workstation's locks in a circle (the server
// undoes the sale's unit of work) is done once more inside the save: stored once and whole,
// no message shown.
TEST_F(SalesSaveTest, SaleUndoneByADeadlockIsDoneOnceMore)
{
    AnswerNoAt({});
    Insert("员工", "员工编码", {{"姓名", U("小李")}});
    SalesSaveDoc doc = NewDoc();
    doc.credit = false;
    AddLine(doc, m_p, U("2"), U("50"));
    std::thread other;
    CDbConnection holder, watcher;
    if (Db().IsServer()) {
        // the other workstation holds the totals row, and asks for the salesperson's row once
        // the sale holds it and waits for the totals row; the server undoes the sale
        holder.Open(Db().Path());
        // Inside the holder's open transaction pg_stat_activity would keep showing its first
        // picture, so a connection outside it does the watching.
        watcher.Open(Db().Path());
        // (the deadlock check's delay is a superuser's setting, which the program's role is let set)
        TestEngine::LetSetParameter(holder.QueryValue(U("SELECT current_user")).toString(), U("deadlock_timeout"));
        // With 20 s the holder's own deadlock check comes late, so the sale's session, whose delay
        // is left as it is, finds the circle first and is the one undone. The row lock lasts until
        // the ROLLBACK in the thread.
        holder.Engine()->ExecRaw(U("SET deadlock_timeout='20s'; BEGIN; SELECT 1 FROM 收支明细表0 "
                                   "WHERE 收支类别='合计项' FOR NO KEY UPDATE"));
        // Asked before the thread starts, because from then on Save uses this connection.
        const int sale = Db().QueryValue(U("SELECT pg_backend_pid()")).toInt();
        other = std::thread([&holder, &watcher, sale] {
            const QString waits = U("SELECT count(*) FROM pg_stat_activity WHERE pid=? AND wait_event_type='Lock'");
            // Waits up to about 3000 × 5 ms = 15 s for the sale to stand at a lock; asking earlier
            // could take the salesperson's row before the sale does, and no circle would close.
            for (int i = 0; i < 3000 && watcher.QueryValue(waits, {sale}).toInt() == 0; ++i)
                QThread::msleep(5);
            // Sets the value to itself, so just the lock matters. It waits on the sale, and once
            // the server has undone the sale the ROLLBACK frees the totals row for the second try.
            holder.Engine()->ExecRaw(U("UPDATE 员工 SET 业务量=业务量 WHERE 姓名='小李'"));
            holder.Engine()->ExecRaw(U("ROLLBACK"));
        });
    }
    const int saved = Save(doc);
    // Joined before the first ASSERT_, which could return: destroying a std::thread that is still
    // joinable ends the program.
    if (other.joinable())
        other.join();
    ASSERT_EQ(saved, 1) << m_outcome.message.toStdString();
    EXPECT_TRUE(m_outcome.message.isEmpty());
    EXPECT_EQ(Count(U("销货单"), U("销货单编码=?"), {doc.billCode.toLongLong()}), 1);
    EXPECT_EQ(Count(U("销货明细")), 1);
    ASSERT_EQ(Count(U("收支明细表")), 1);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表")), 1100);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表0")), 1100);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 业务量 FROM 员工 WHERE 姓名=?"), {U("小李")}), 2);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 当月业绩 FROM 员工 WHERE 姓名=?"), {U("小李")}), 100);
}

// The workstation's own server session ends before the save or in the middle of its writes:
// the save says in Chinese that it did not complete and changes nothing; saved again without
// a restart, it goes through.
TEST_F(SalesSaveTest, AnEndedServerSessionIsToldInChineseAndTheNextSaveGoesThrough)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's session";
    // before the save its checks meet the ended session; in its writes, its unit of work
    for (auto [atWrite, told] : {std::pair{0, SessionEndTold::SessionLost}, {1, SessionEndTold::WorkLost},
                                 {2, SessionEndTold::WorkLost}, {5, SessionEndTold::WorkLost}}) {
        SCOPED_TRACE(atWrite);
        AnswerNoAt({});
        SalesSaveDoc doc = CreditBill();
        const QString before = DumpAllTables(Db());
        EXPECT_EQ(WithSessionEnded(Db(), atWrite, [&] { return Save(doc); }), 0);
        EXPECT_EQ(ToldOf(m_outcome.message), told) << m_outcome.message.toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before);
        // A new bill on the same Db() object, with no reconnect made by the test, so the program's
        // own code has to get a session that works.
        SalesSaveDoc again = CreditBill();
        EXPECT_EQ(Save(again), 1) << m_outcome.message.toStdString();
    }
}
