// The order save: production, decoration and parts orders with their headers, advance
// postings, customers, lines, product marks and door sizes; refusals and failures write
// nothing.
#include "test_sales_save_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

// Saves order documents of three kinds (生产单, 装修单, 配件单) and reads the tables, settings files and
// messages back to see what each save left. Order builds a valid document with one line, a test
// changes what it is about, AnswerNoAt scripts the answers to the questions, and Save returns 1
// for a saved order or 0 for none. Refusals and injected failures are judged by comparing Snapshot
// before and after. The products made in SetUp are shared by the helpers and the tests through m_p
// and m_q.
class OrderSaveTest : public SalesSaveFixture {
protected:
    // The base set-up runs first because Product needs the account set it prepares.
    void SetUp() override
    {
        SalesSaveFixture::SetUp();
        m_p = Product("衣柜");
        m_q = Product("木门");
    }
    // An order line: product, quantity, warehouse code.
    SalesSaveLine& AddOrderLine(SalesSaveDoc& doc, const QString& code, const QString& qty,
                                const QString& warehouse = U("001"))
    {
        SalesSaveLine line;
        // The link is copied from the document here, so billCode must be set before a line is
        // added.
        line.SetCell(OrderField::Link, doc.billCode);
        line.SetCell(OrderField::Code, code);
        line.SetCell(4, U("床"));
        line.SetCell(5, U("产品") + code);
        line.SetCell(6, U("个"));
        line.SetCell(7, qty);
        line.SetCell(OrderField::WarehouseCode, warehouse);
        doc.lines << line;
        // The reference points into doc.lines: use it before adding another line, which may move
        // the lines in memory.
        return doc.lines.back();
    }
    // The result has no advance, so a test of the advance question or its postings must set
    // doc.advance itself.
    SalesSaveDoc Order(const char* mode)
    {
        SalesSaveDoc doc = NewDoc(U(mode));
        doc.orderName = U("新房");
        doc.customer = U("赵六");
        doc.remark = U("加急");
        doc.deliveryDate = U("2026-12-30");
        doc.docNo = U("7");
        AddOrderLine(doc, m_p, U("2"));
        return doc;
    }
    QString m_p, m_q;
};

TEST_F(OrderSaveTest, ProductionOrderWithoutAdvance)
{
    AnswerNoAt({});
    SalesSaveDoc doc = Order("生产单");
    ASSERT_EQ(Save(doc), 1);
    // Comparing the whole list also shows that an order with no advance raises no advance
    // question.
    EXPECT_EQ(m_messages, QStringList{U("确定要保存吗?")});
    const QVariantList key{doc.billCode.toLongLong()};
    EXPECT_EQ(Text(U("SELECT 名称 FROM 生产单 WHERE 生产单编码=?"), key), U("新房"));
    EXPECT_EQ(Text(U("SELECT 客户 FROM 生产单 WHERE 生产单编码=?"), key), U("赵六"));
    EXPECT_EQ(Text(U("SELECT 备注 FROM 生产单 WHERE 生产单编码=?"), key), U("加急"));
    EXPECT_EQ(Text(U("SELECT 单据编号 FROM 生产单 WHERE 生产单编码=?"), key), U("7"));
    EXPECT_EQ(Text(U("SELECT 仓库代号 FROM 生产单 WHERE 生产单编码=?"), key), U("001"));
    EXPECT_EQ(Text(U("SELECT 完成情况 FROM 生产单 WHERE 生产单编码=?"), key), U("未下单"));
    // Only the first ten characters are compared, so a time after the date does not matter.
    EXPECT_EQ(Text(U("SELECT 交货日期 FROM 生产单 WHERE 生产单编码=?"), key).left(10), U("2026-12-30"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 生产单 WHERE 生产单编码=?"), key), 0);
    EXPECT_EQ(Count(U("收支明细表")), 0);
    EXPECT_EQ(Count(U("生产明细"), U("生产单编码=?"), key), 1);
    // A production order marks its product with the customer's name; the decoration and parts
    // tests expect the mark to stay empty.
    EXPECT_EQ(Text(U("SELECT 产品编号 FROM 产品 WHERE 产品编码=?"), {m_p.toLongLong()}), U("赵六"));
    EXPECT_EQ(Text(U("SELECT 客户类别 FROM 客户 WHERE 客户名=?"), {U("赵六")}), U("散户"));
    EXPECT_EQ(Count(U("操作记录"), U("操作内容=?"), {U("生产单编码:") + doc.billCode + U(" 单据编号:7")}), 1);
    EXPECT_EQ(TextFile::ReadFirstLine(SalesSave::NumberFilePath(theApp.m_strAppDir, U("生产单"))), U("7"));
    EXPECT_EQ(TextFile::ReadFirstLine(SalesSave::CustomerFilePath(theApp.m_strAppDir, U("生产单"))), U("赵六"));
    // no stock effects
    EXPECT_DOUBLE_EQ(Field(m_p, "仓库数"), 100);
    EXPECT_EQ(Count(U("出入库明细")), 0);
}

TEST_F(OrderSaveTest, DecorationOrderWithDoorSizesAndAdvance)
{
    AnswerNoAt({});
    SalesSaveDoc doc = Order("装修单");
    AddOrderLine(doc, m_q, U("3"));
    doc.advance = 50;
    for (int i = 1; i <= 3; ++i) {
        QStringList door(10);
        door[3] = m_q;
        // Cell 3 ties a door size to the order line of that product. All three rows name m_q, so
        // they must hang on the second line and none on the line of m_p.
        door[5] = U("门") + QString::number(i);
        door[7] = QString::number(i);
        door[9] = U("800");
        doc.doorRows << door;
    }
    ASSERT_EQ(Save(doc), 1);
    EXPECT_TRUE(m_messages.contains(U("确实收入50.00预收款吗?")));
    // m_q was added last, so its line has the highest 序号 of this order.
    const qlonglong second =
        Value(U("SELECT MAX(序号) FROM 生产明细 WHERE 生产单编码=?"), {doc.billCode.toLongLong()}).toLongLong();
    EXPECT_EQ(Count(U("门窗尺寸")), 3);
    EXPECT_EQ(Count(U("门窗尺寸"), U("生产明细序号=?"), {second}), 3);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 门扇宽 FROM 门窗尺寸 WHERE 名称=?"), {U("门2")}), 800);
    ASSERT_EQ(Count(U("收支明细表")), 1);
    EXPECT_EQ(Text(U("SELECT 收支类别 FROM 收支明细表")), U("订单") + doc.billCode);
    EXPECT_EQ(Text(U("SELECT 收支名称 FROM 收支明细表")), U("赵六预收款"));
    EXPECT_DOUBLE_EQ(Num(U("SELECT 收 FROM 收支明细表")), 50);
    // The advance of 50 is added to the running cash: 1050 means 1000 before the save.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 现金 FROM 收支明细表0")), 1050);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 生产单 WHERE 生产单编码=?"), {doc.billCode.toLongLong()}), 50);
    // decoration orders do not mark products
    EXPECT_EQ(Text(U("SELECT 产品编号 FROM 产品 WHERE 产品编码=?"), {m_p.toLongLong()}), QString());
}

TEST_F(OrderSaveTest, PartsOrderLinesAndReceivedAmount)
{
    AnswerNoAt({});
    SalesSaveDoc doc = Order("配件单");
    doc.advance = 50;
    ASSERT_EQ(Save(doc), 1);
    // Parts orders keep their lines in a detail table of their own, so 生产明细 must stay empty.
    EXPECT_EQ(Count(U("配件明细"), U("配件单编码=?"), {doc.billCode.toLongLong()}), 1);
    EXPECT_EQ(Count(U("生产明细")), 0);
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 配件单 WHERE 配件单编码=?"), {doc.billCode.toLongLong()}), 50);
    EXPECT_EQ(Text(U("SELECT 产品编号 FROM 产品 WHERE 产品编码=?"), {m_p.toLongLong()}), QString());
    EXPECT_EQ(TextFile::ReadFirstLine(SalesSave::CustomerFilePath(theApp.m_strAppDir, U("配件单"))), U("赵六"));
}

TEST_F(OrderSaveTest, ProductMarkCutOnAWholeCharacterAndCustomerTrimmed)
{
    AnswerNoAt({});
    // The mark is already 48 characters long. The save appends a comma and the customer, but only
    // the comma still fits: the result is 49 characters, with no broken piece of 王 at the end.
    Db().Execute(U("UPDATE 产品 SET 产品编号=? WHERE 产品编码=?"), {QString(48, QLatin1Char('x')), m_p.toLongLong()});
    SalesSaveDoc doc = Order("生产单");
    doc.customer = U("王五  ");
    ASSERT_EQ(Save(doc), 1);
    // Save trims the customer in the caller's document too, so the mark and the customer table get
    // the name without blanks.
    EXPECT_EQ(doc.customer, U("王五"));
    EXPECT_EQ(Text(U("SELECT 产品编号 FROM 产品 WHERE 产品编码=?"), {m_p.toLongLong()}),
              QString(48, QLatin1Char('x')) + U(","));
    EXPECT_EQ(Count(U("客户"), U("客户名=? AND 客户类别=?"), {U("王五"), U("散户")}), 1);
}

TEST_F(OrderSaveTest, AddingProductsKeepsTheHeader)
{
    AnswerNoAt({});
    SalesSaveDoc first = Order("生产单");
    first.advance = 20;
    ASSERT_EQ(Save(first), 1);
    SalesSaveDoc more;
    more.mode = U("生产单");
    // An editCode equal to the bill code makes this save an addition to the stored order instead
    // of a new one.
    more.billCode = more.editCode = first.billCode;
    more.billDate = U("2027-01-05");
    more.customer = U("别人");
    more.orderName = U("别的");
    more.advance = 30;
    AddOrderLine(more, m_q, U("1"), U("002"));
    ASSERT_EQ(Save(more), 1);
    const QVariantList key{first.billCode.toLongLong()};
    EXPECT_EQ(Text(U("SELECT 名称 FROM 生产单 WHERE 生产单编码=?"), key), U("新房"));
    EXPECT_EQ(Text(U("SELECT 客户 FROM 生产单 WHERE 生产单编码=?"), key), U("赵六"));
    EXPECT_EQ(Text(U("SELECT 仓库代号 FROM 生产单 WHERE 生产单编码=?"), key), U("001"));
    EXPECT_EQ(Text(U("SELECT 日期 FROM 生产单 WHERE 生产单编码=?"), key).left(10), U("2026-12-14"));
    // The advance is the one header value that grows: 20 from the first save and 30 from this one
    // make 50.
    EXPECT_DOUBLE_EQ(Num(U("SELECT 已收金额 FROM 生产单 WHERE 生产单编码=?"), key), 50);
    EXPECT_EQ(Count(U("生产明细"), U("生产单编码=?"), key), 2);
}

TEST_F(OrderSaveTest, RefusalsWriteNothing)
{
    // Each case changes a valid order in one way; last is the message the operator must see at the
    // end.
    struct Case {
        const char* label;
        std::function<void(SalesSaveDoc&)> change;
        const char* answerNo;
        QString last;
    };
    const Case cases[] = {
        {"save question answered No", [](SalesSaveDoc&) {}, "确定要保存吗", U("确定要保存吗?")},
        {"advance question answered No", [](SalesSaveDoc& d) { d.advance = 50; }, "预收款", U("确实收入50.00预收款吗?")},
        {"bad delivery date", [](SalesSaveDoc& d) { d.deliveryDate = U("12月"); }, "", U("12月日期格式不对！")},
        {"bad bill date", [](SalesSaveDoc& d) { d.billDate = QString(); }, "", U("日期格式不对！")},
        {"bad number cell", [](SalesSaveDoc& d) { d.lines[0].SetCell(7, U("2件")); }, "", U("2件数字中有非法字符！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SalesSaveDoc doc = Order("装修单");
        c.change(doc);
        AnswerNoAt(U(c.answerNo));
        // Taken after the order is built, so that only what Save does can make a difference.
        const QString before = Snapshot();
        EXPECT_EQ(Save(doc), 0);
        EXPECT_EQ(Snapshot(), before);
        // last() must not be called on an empty list, hence the ASSERT.
        ASSERT_FALSE(m_messages.isEmpty());
        EXPECT_EQ(m_messages.last(), c.last);
    }
}

TEST_F(OrderSaveTest, NoRightNoSave)
{
    AnswerNoAt({});
    g_nRights = 0x4; // sales only
    SalesSaveDoc doc = Order("生产单");
    const QString before = Snapshot();
    EXPECT_EQ(Save(doc), 0);
    EXPECT_EQ(Snapshot(), before);
    // The right is checked before the operator is asked anything.
    EXPECT_FALSE(m_messages.contains(U("确定要保存吗?")));
}

TEST_F(OrderSaveTest, AFailureAtAnyWriteLeavesNothing)
{
    AnswerNoAt({});
    // Run n fails at write n. Once n exceeds the writes of a whole save, the probe never throws,
    // the save succeeds and the loop ends: with 12 writes, runs 1 to 12 fail and run 13 saves.
    for (int n = 1; n < 100; ++n) {
        SCOPED_TRACE(n);
        SalesSaveDoc doc = Order("装修单");
        AddOrderLine(doc, m_q, U("1"));
        // The advance and the door rows give the save more writes to fail at.
        doc.advance = 50;
        QStringList door(8);
        door[5] = U("门");
        doc.doorRows << door << door;
        const QString before = Snapshot();
        int writes = 0;
        SalesSave::SetWriteProbe([&] {
            if (++writes == n)
                throw CDbException(U("injected"));
        });
        const int saved = Save(doc);
        // The probe holds references to writes and n, so it is removed before they go out of
        // scope.
        SalesSave::SetWriteProbe({});
        if (writes < n) {
            EXPECT_EQ(saved, 1);
            // Guards against a probe that is hardly called: at least five different writes must
            // have failed before the save went through.
            EXPECT_GT(n, 5);
            break;
        }
        EXPECT_EQ(saved, 0);
        // A failed run leaves no trace, so the next one starts from the same data.
        EXPECT_EQ(Snapshot(), before);
    }
}

// A settings file of the order that cannot be written after the commit (a full disk, a folder
// in its place): the order is saved and the operator is told which file kept its old content.
TEST_F(OrderSaveTest, ANumberFileThatCannotBeWrittenIsReportedAfterTheSave)
{
    AnswerNoAt({});
    // A folder at the path of the number file makes writing that file fail while the database
    // still works.
    ASSERT_TRUE(QDir().mkpath(SalesSave::NumberFilePath(theApp.m_strAppDir, U("生产单"))));
    SalesSaveDoc doc = Order("生产单");
    ASSERT_EQ(Save(doc), 1);
    EXPECT_EQ(Count(U("生产单"), U("生产单编码=?"), {doc.billCode.toLongLong()}), 1);
    // The save question comes first and the warning second; the size is asserted before index 1 is
    // read.
    ASSERT_EQ(m_messages.size(), 2) << m_messages.join(U("|")).toStdString();
    EXPECT_TRUE(m_messages[1].startsWith(U("单据已保存，但单据的设置文件没有写入"))) << m_messages[1].toStdString();
    EXPECT_TRUE(m_messages[1].contains(SalesSave::NumberFilePath(theApp.m_strAppDir, U("生产单")))) << m_messages[1].toStdString();
    EXPECT_TRUE(QFileInfo(SalesSave::NumberFilePath(theApp.m_strAppDir, U("生产单"))).isDir());
    // The failure of one settings file does not keep the other from being written.
    EXPECT_EQ(TextFile::ReadFirstLine(SalesSave::CustomerFilePath(theApp.m_strAppDir, U("生产单"))), U("赵六"));
}
