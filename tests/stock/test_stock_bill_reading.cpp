// 读订单 and 读进货单: order lines and goods receipts read into a stock bill, the
// bill-of-materials explosion, and the order lines changed only by the bill's save.
#include "stock/StockBillReading.h"

#include "core/Gbk.h"
#include "save/BillHeader.h"
#include "StockFixture.h"
#include "support/TableQuestions.h"

#include <QDir>

using namespace StockBillReading;

// Reads production orders, parts orders and goods receipts into an in-memory stock bill and checks
// the resulting lines, messages and questions. SetUp stocks the database with two further
// warehouses, four products and one order with one line; the helpers add orders, build a bill and
// its reading context, and write bill-of-materials files. The path under test is Bill(), then
// ReadOrder or ReadGoodsReceipt, then SaveStock where the order itself should change. Reading
// alone must leave the order lines as they were, which Status() is used to confirm.
class StockBillReadingTest : public StockFixture {
protected:
    void SetUp() override
    {
        StockFixture::SetUp();
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('003','材料库')"));
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('004','成品库')"));
        // The warehouse tables are loaded again only after 003 and 004 are inserted, so that both
        // names are known when a reading looks up a product's warehouse.
        theApp.LoadWarehouseTables();
        m_sofa = Insert({{"产品名称", U("沙发")}, {"规格型号", U("A")}, {"产品类别", U("成品")}, {"单位", U("套")},
                         {"仓库代号", U("004")}, {"最后进价", 100.0}, {"成本价", 80.0}});
        m_leg = Insert({{"产品名称", U("腿")}, {"产品类别", U("材料木")}, {"单位", U("根")}, {"仓库代号", U("003")},
                        {"成本价", 2.0}});
        // The factors make a 盒 hold 100 / 10 = 10 pieces. There is no 成本价, which lets the
        // explosion test see the fallback to 最后进价.
        m_screw = Insert({{"产品名称", U("螺钉")}, {"产品类别", U("材料铁")}, {"单位", U("个")}, {"中间单位", U("盒")},
                          {"系数1", 10.0}, {"系数2", 100.0}, {"仓库代号", U("003")}, {"最后进价", 0.5}});
        m_seat = Insert({{"产品名称", U("座")}, {"产品类别", U("材料木")}, {"单位", U("个")}, {"仓库代号", U("003")},
                         {"成本价", 9.0}});
        // order 1 with 单据编号 "123"; order key 123 does not exist
        m_order = AddOrder(U("123"));
        m_line = AddOrderLine(m_order, m_sofa, U("沙发"), U("A"), 3, U("已完成"), QString());
        m_nAnswer = IDYES;
    }
    // The key column is named after the table (生产单编码, 配件单编码), so one helper serves both kinds of
    // order. The highest key is taken as that of the row just inserted, which holds while nothing
    // else adds orders in between.
    qlonglong AddOrder(const QString& docNo, const char* table = "生产单")
    {
        Db().Execute(U("INSERT INTO ") + U(table) + U(" (日期, 单据编号, 完成情况) VALUES ('2026-12-01', ?, '已完成')"),
                     {docNo});
        return Db().QueryValue(U("SELECT MAX(") + U(table) + U("编码) FROM ") + U(table)).toLongLong();
    }
    qlonglong AddOrderLine(qlonglong order, qlonglong product, const QString& name, const QString& spec, double qty,
                           const QString& status, const QString& customer, const char* table = "生产明细")
    {
        // The column that points to the order depends on the table: a table name starting with 配件
        // links by 配件单编码, any other by 生产单编码.
        const QString key = QString(U(table)).startsWith(U("配件")) ? U("配件单编码") : U("生产单编码");
        // An empty customer is stored as NULL and not as an empty text.
        Db().Execute(U("INSERT INTO ") + U(table) + U(" (") + key +
                         U(", 产品编码, 产品名称, 规格, 数量, 完成情况, 客户) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {order, product, name, spec, qty, status, customer.isEmpty() ? QVariant() : QVariant(customer)});
        return Db().QueryValue(U("SELECT MAX(序号) FROM ") + U(table)).toLongLong();
    }
    StockBillData Bill(int mode)
    {
        StockBillData b;
        b.mode = mode;
        // The bill gets a header row from the database first, so that its code is a real one when
        // a test later passes the bill to SaveStock.
        b.billCode = TakeBillHeader(Db(), BillHeaderKind::StockBill(), StockBillHeaderFields(mode, U("张三"), U("")));
        // The save tests expect this very date in the order lines, as 实交日期 or 入库日期.
        b.billDate = U("2026-12-14");
        b.handler = U("张三");
        return b;
    }
    StockReadContext Ctx(const char* warehouse)
    {
        StockReadContext c;
        c.warehouseName = U(warehouse);
        c.dataDir = m_home.Dir();
        return c;
    }
    // The file is named after product and key, as in 沙发[5].txt for key 5, and lies in 成本核算 under
    // the same directory that Ctx() hands to the reading. Its text is encoded as GBK.
    void WriteBom(const QString& name, qlonglong code, const char* text)
    {
        QDir(m_home.Dir()).mkpath(U("成本核算"));
        m_home.WriteBytes(U("成本核算/") + name + U("[") + QString::number(code) + U("].txt"),
                          Gbk::Encode(QString::fromUtf8(text)));
    }
    QString Status(qlonglong line)
    {
        return Db().QueryValue(U("SELECT 完成情况 FROM 生产明细 WHERE 序号=?"), {line}).toString();
    }
    qlonglong m_sofa = 0, m_leg = 0, m_screw = 0, m_seat = 0, m_order = 0, m_line = 0;
    // the reading's questions, answered with m_nAnswer and recorded with the message boxes
    std::deque<int> m_answers;
    // Holds pointers to the members, so a test can change m_nAnswer between two readings and the
    // next question gets the new answer. The questions asked end up in m_messages.
    CTableQuestions m_ask{&m_messages, &m_answers, &m_nAnswer};
};

TEST_F(StockBillReadingTest, NumberEditTable)
{
    struct Case {
        const char* text;
        const char* message; // empty: read
        bool clear;
    };
    // A leading zero asks for a 单据编号 only: "0999" is refused with the message about that number
    // alone, while "999" is tried as key and as 单据编号. "0123" still finds the order stored as
    // "123", so the zero is not part of the number looked up.
    const Case cases[] = {
        {"", "请输入生产单编码", false},
        {"0", "请输入生产单编码或单据编号", true},
        {"0999", "生产单中没有这个单据编号！", false},
        {"999", "生产单中没有这个生产单编码或单据编号", false},
        {"0123", "", false}, // 单据编号 123
        {"123", "", false},  // no key 123: 单据编号 123
        {"1' OR '1'='1", "", false}, // read as the number 1 (key 1), never as SQL
    };
    for (const Case& c : cases) {
        StockBillData bill = Bill(1);
        const StockReadResult r = ReadOrder(Db(), bill, Ctx("W1"), U(c.text), m_ask);
        // Tests the first character, since an empty message stands for a successful reading.
        if (*c.message) {
            EXPECT_EQ(r.messages, QStringList{U(c.message)}) << c.text;
            EXPECT_EQ(r.clearFind, c.clear) << c.text;
            EXPECT_TRUE(bill.lines.isEmpty()) << c.text;
        } else {
            EXPECT_TRUE(r.messages.isEmpty()) << c.text;
            EXPECT_EQ(bill.lines.size(), 1) << c.text;
        }
    }
}

TEST_F(StockBillReadingTest, StockInRowAndTheOrderChangedOnlyBySave)
{
    StockBillData bill = Bill(1);
    bill.stockChanges = false;
    const StockReadResult r = ReadOrder(Db(), bill, Ctx("W1"), QString::number(m_order), m_ask);
    ASSERT_TRUE(r.read);
    EXPECT_TRUE(r.orderNo);
    ASSERT_EQ(bill.lines.size(), 1);
    const StockBillLine& l = bill.lines[0];
    EXPECT_EQ(l[SL_NAME], U("沙发(A)"));
    // 最后进价 wins over 成本价 on a stock-in bill; the sofa has 100 and 80.
    EXPECT_EQ(l[SL_PRICE], U("100"));
    EXPECT_EQ(l[SL_REASON], U("生产入库"));
    EXPECT_EQ(l[SL_DIRECTION], U("入库"));
    EXPECT_EQ(l[SL_INTERNAL], U("是"));
    EXPECT_EQ(l[SL_WAREHOUSE], U("成品库"));
    EXPECT_EQ(l[SL_QTY], U("3"));
    // The key is padded to at least four digits: order 1 gives 订单[0001] in the line and 0001 as
    // the bill's own number.
    EXPECT_EQ(l[SL_DOC_NO], QString::asprintf("订单[%04lld]", m_order));
    EXPECT_EQ(bill.docNo, QString::asprintf("%04lld", m_order));
}

TEST_F(StockBillReadingTest, FinishedStoreCustomerAndShippedOnSave)
{
    // Unlike the line from SetUp, this one has a customer, who then takes the place of the
    // standard reason in the second bill line.
    const qlonglong line = AddOrderLine(m_order, m_sofa, U("沙发"), U("A"), 1, U("已完成"), U("王先生"));
    StockBillData bill = Bill(2);
    ASSERT_TRUE(ReadOrder(Db(), bill, Ctx("成品库"), QString::number(m_order), m_ask).read);
    ASSERT_EQ(bill.lines.size(), 2); // no explosion in a finished-goods store
    EXPECT_EQ(bill.lines[0][SL_REASON], U("生产出库"));
    EXPECT_EQ(bill.lines[1][SL_REASON], U("王先生"));
    EXPECT_EQ(bill.lines[1][SL_PRODUCT_NO], U("王先生"));
    // A stock-out line is priced at 成本价, 80, and not at the last purchase price of 100.
    EXPECT_EQ(bill.lines[1][SL_PRICE], U("80"));
    EXPECT_EQ(Status(line), U("已完成")); // nothing written by reading

    // the first line removed before saving: only the second order line is shipped
    bill.lines.removeFirst();
    ASSERT_EQ(SaveStock(bill), 1);
    // Each bill line keeps its link to the order line it came from; the link does not depend on
    // the position in the list, so removing the first line must not shift the status change to it.
    EXPECT_EQ(Status(line), U("已发货"));
    // Only the first ten characters are compared, so a time after the date does not matter.
    EXPECT_EQ(Db().QueryValue(U("SELECT 实交日期 FROM 生产明细 WHERE 序号=?"), {line}).toString().left(10),
              U("2026-12-14"));
    EXPECT_EQ(Status(m_line), U("已完成"));

    // a bill given back empty changes no order
    StockBillData empty = Bill(2);
    ASSERT_TRUE(ReadOrder(Db(), empty, Ctx("成品库"), QString::number(m_order), m_ask).read);
    empty.lines.clear();
    // Saving a bill without lines still reports success; what matters is that the order line read
    // into it earlier stays 已完成.
    ASSERT_EQ(SaveStock(empty), 1);
    EXPECT_EQ(Status(m_line), U("已完成"));
}

TEST_F(StockBillReadingTest, StockInToFinishedStoreWritesTheStockInDateOnSave)
{
    // The line is only 已下单, and stock-in reads it all the same.
    const qlonglong line = AddOrderLine(m_order, m_sofa, U("沙发"), U("A"), 1, U("已下单"), U("李"));
    StockBillData bill = Bill(1);
    ASSERT_TRUE(ReadOrder(Db(), bill, Ctx("成品库"), QString::number(m_order), m_ask).read);
    EXPECT_EQ(bill.lines[1][SL_PRODUCT_NO], U("李"));
    // NULL here proves that the reading has not set the date; it appears only after SaveStock
    // below.
    EXPECT_TRUE(Db().QueryValue(U("SELECT 入库日期 FROM 生产明细 WHERE 序号=?"), {line}).isNull());
    ASSERT_EQ(SaveStock(bill), 1);
    EXPECT_EQ(Db().QueryValue(U("SELECT 入库日期 FROM 生产明细 WHERE 序号=?"), {line}).toString().left(10),
              U("2026-12-14"));
}

TEST_F(StockBillReadingTest, MismatchQuestionReadsTheCurrentNameOrSkips)
{
    // Renaming the product after the order was written makes the two names differ, which is what
    // triggers the question.
    Db().Execute(U("UPDATE 产品 SET 产品名称='新沙发' WHERE 产品编码=?"), {m_sofa});
    StockBillData no = Bill(1);
    m_nAnswer = IDNO;
    // With the answer No the line is left out, and as it is the order's only line the bill stays
    // empty.
    ReadOrder(Db(), no, Ctx("W1"), QString::number(m_order), m_ask);
    EXPECT_TRUE(no.lines.isEmpty());
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_TRUE(m_messages.last().startsWith(U("订单中的产品已与产品库中的产品不符！\r\n产品编码：")));
    m_nAnswer = IDYES;
    StockBillData yes = Bill(1);
    ReadOrder(Db(), yes, Ctx("W1"), QString::number(m_order), m_ask);
    ASSERT_EQ(yes.lines.size(), 1);
    // The name comes from the product list, not from the order line, and the model A is added in
    // brackets.
    EXPECT_EQ(yes.lines[0][SL_NAME], U("新沙发(A)"));
}

// An ordered product whose code is gone from the product list: read anyway, it is told in the
// reading's messages (the screen shows them), not in a box of the reading's own.
TEST_F(StockBillReadingTest, AnOrderedProductGoneIsToldInTheMessages)
{
    Db().Execute(U("UPDATE 生产明细 SET 产品编码='99999' WHERE 序号=?"), {m_line});
    StockBillData bill = Bill(1);
    // Even a Yes cannot produce a line here, because there is no product 99999 to read.
    m_nAnswer = IDYES;
    const StockReadResult r = ReadOrder(Db(), bill, Ctx("W1"), QString::number(m_order), m_ask);
    EXPECT_TRUE(bill.lines.isEmpty());
    EXPECT_EQ(r.messages, QStringList{U("无产品编码为“99999”的产品")});
    ASSERT_EQ(m_messages.size(), 1); // the question only
    EXPECT_TRUE(m_messages[0].startsWith(U("订单中的产品已与产品库中的产品不符！\r\n产品编码：99999")));
}

TEST_F(StockBillReadingTest, ExplosionFromTheBillOfMaterials)
{
    // The first line names the product; the entries below have the form name[key]:quantity,
    // optionally with a unit and a remark. Of the four entries the last has no numeric key and is
    // skipped, so three bill lines result.
    WriteBom(U("沙发"), m_sofa,
             QString::asprintf("沙发[%lld]\r\n木料\r\n 腿[%lld]:4\r\n 螺钉[%lld]:2盒 备注\r\n 座[%lld]:1\r\n 坏[x]:1\r\n",
                               m_sofa, m_leg, m_screw, m_seat)
                 .toUtf8()
                 .constData());
    StockBillData bill = Bill(2);
    const StockReadResult r = ReadOrder(Db(), bill, Ctx("材料库"), QString::number(m_order), m_ask);
    ASSERT_EQ(bill.lines.size(), 3);
    const QString label = QString::asprintf("沙发(A)[%lld]", m_sofa);
    // The label is offered as a choice of reason, and the exploded lines carry the same text as
    // their reason, which ties each material to the product it is for.
    EXPECT_EQ(r.reasonChoices, (QList<QPair<int, QString>>{{1, label}}));
    EXPECT_EQ(bill.lines[0][SL_CODE], QString::number(m_leg));
    EXPECT_EQ(bill.lines[0][SL_NAME], U("腿"));
    // 4 legs per sofa times the 3 sofas ordered gives 12.00.
    EXPECT_EQ(bill.lines[0][SL_QTY], U("12.00"));
    EXPECT_EQ(bill.lines[0][SL_PRICE], U("2"));
    EXPECT_EQ(bill.lines[0][SL_DOC_NO], QString::asprintf("订单[%04lld]", m_order)); // kept from the product's row
    EXPECT_EQ(bill.lines[1][SL_QTY], U("60.00")); // 2 boxes of 10 per 100 = 20 each, × 3
    EXPECT_EQ(bill.lines[1][SL_PRICE], U("0.5"));  // no 成本价: 最后进价
    EXPECT_EQ(bill.lines[2][SL_REASON], label);
    // The remark holds the order's key in brackets, without the zero padding used in the document
    // number.
    EXPECT_EQ(bill.lines[2][SL_REMARK], U("[") + QString::number(m_order) + U("]"));
    EXPECT_EQ(bill.lines[2][SL_DIRECTION], U("出库"));

    // a category selected leaves the other categories out
    StockBillData wood = Bill(2);
    StockReadContext ctx = Ctx("材料库");
    ctx.category = U("材料木");
    ReadOrder(Db(), wood, ctx, QString::number(m_order), m_ask);
    // The screw is 材料铁 and drops out; the leg and the seat are both 材料木, so the seat moves up to
    // index 1.
    ASSERT_EQ(wood.lines.size(), 2);
    EXPECT_EQ(wood.lines[1][SL_CODE], QString::number(m_seat));
}

TEST_F(StockBillReadingTest, MissingOrUnsafeBillOfMaterialsKeepsTheProductRow)
{
    StockBillData bill = Bill(2);
    // No bill-of-materials file has been written at this point, so the ordered sofa itself stays
    // as the line.
    ReadOrder(Db(), bill, Ctx("材料库"), QString::number(m_order), m_ask);
    ASSERT_EQ(bill.lines.size(), 1);
    EXPECT_EQ(bill.lines[0][SL_CODE], QString::number(m_sofa));

    const qlonglong odd = Insert({{"产品名称", U("../沙发")}, {"产品类别", U("成品")}, {"仓库代号", U("004")}});
    WriteBom(U("沙发"), odd, "x\r\n 腿[1]:1\r\n");
    const qlonglong order = AddOrder(U("77"));
    AddOrderLine(order, odd, U("../沙发"), QString(), 1, U("已完成"), QString());
    StockBillData other = Bill(2);
    ReadOrder(Db(), other, Ctx("材料库"), QString::number(order), m_ask);
    ASSERT_EQ(other.lines.size(), 1);
    EXPECT_EQ(other.lines[0][SL_CODE], QString::number(odd));
}

TEST_F(StockBillReadingTest, PartsOrdersInTheSemiFinishedWarehouse)
{
    // The order goes into the 配件单 tables. The warehouse name 半成品仓库 in the context is what makes
    // ReadOrder look there and not in 生产单.
    const qlonglong order = AddOrder(U("55"), "配件单");
    AddOrderLine(order, m_leg, U("腿"), QString(), 2, U("已完成"), QString(), "配件明细");
    StockBillData bill = Bill(1);
    ASSERT_TRUE(ReadOrder(Db(), bill, Ctx("半成品仓库"), U("55"), m_ask).read); // no key 55: its 单据编号
    EXPECT_EQ(bill.lines[0][SL_CODE], QString::number(m_leg));
    StockBillData none = Bill(1);
    EXPECT_EQ(ReadOrder(Db(), none, Ctx("半成品仓库"), U("9999"), m_ask).messages,
              QStringList{U("生产单中没有这个生产单编码或单据编号")});
}

TEST_F(StockBillReadingTest, GoodsReceiptReplacesTheLinesInAMaterialsStore)
{
    Db().Execute(U("INSERT INTO 进货单 (进货日期) VALUES ('2026-12-01')"));
    const qlonglong receipt = Db().QueryValue(U("SELECT MAX(进货单编码) FROM 进货单")).toLongLong();
    Db().Execute(U("INSERT INTO 进货明细 (进货单编码, 产品编码, 产品类别, 产品, 数量, 单位, 单价, 仓库代号) "
                   "VALUES (?, ?, '材料木', '腿', 8, '根', 2.5, '003')"),
                 {receipt, m_leg});
    StockBillData bill = Bill(1);
    // A blank line is put in beforehand so that the final size of 1 proves the receipt replaces
    // the lines and is not appended to them.
    bill.lines << StockBillLine{};
    // Reading a receipt needs a stock-in bill and a materials store together: here the mode fits
    // but the store does not, and below the store fits but the mode is stock-out.
    EXPECT_FALSE(ReadGoodsReceipt(Db(), bill, Ctx("W1"), QString::number(receipt)).read);
    StockBillData out = Bill(2);
    EXPECT_FALSE(ReadGoodsReceipt(Db(), out, Ctx("材料库"), QString::number(receipt)).read);
    // A text that is not a number is answered differently from a number without receipt lines, as
    // the next check shows.
    EXPECT_EQ(ReadGoodsReceipt(Db(), bill, Ctx("材料库"), U("x1")).messages, QStringList{U("请输入进货单编码!")});
    EXPECT_EQ(ReadGoodsReceipt(Db(), bill, Ctx("材料库"), U("999")).messages,
              QStringList{U("进货明细中没有这个进货单编码！")});
    ASSERT_TRUE(ReadGoodsReceipt(Db(), bill, Ctx("材料库"), QString::number(receipt)).read);
    ASSERT_EQ(bill.lines.size(), 1);
    const StockBillLine& l = bill.lines[0];
    EXPECT_EQ(l[SL_NAME], U("腿"));
    EXPECT_EQ(l[SL_QTY], U("8"));
    EXPECT_EQ(l[SL_PRICE], U("2.5"));
    // The receipt line stores only the code 003; the bill line shows the name that belongs to it.
    EXPECT_EQ(l[SL_WAREHOUSE], U("材料库"));
    EXPECT_EQ(l[SL_REASON], U("进货入库"));
    EXPECT_EQ(l[SL_INTERNAL], U("否"));
    EXPECT_EQ(l[SL_BILL], QString());
}
