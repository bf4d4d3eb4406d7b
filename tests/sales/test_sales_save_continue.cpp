// Preparing the next document after a save: the header reserved (a free one reused), the
// next document number and the default customer of the kind.
#include "test_sales_save_fixture.h"

#include "save/BillHeader.h"

// Checks what the next document starts from: its number, its header row and its customer. The
// number tests work on the small file kept for the document kind, while the header tests read the
// reserved row back from the database. The last test joins the two, because a real save has to
// leave behind the number and customer that PrepareNext then hands out.
class SalesContinueTest : public SalesSaveFixture {};

TEST_F(SalesContinueTest, NextDocumentNumber)
{
    // Stored text and the number proposed from it: "12.5" loses its fraction and gives 13, "0012"
    // loses its zeros, and "A1", empty text or no file proposes nothing.
    const struct {
        const char* file; // null: no file
        const char* next;
    } cases[] = {{"41", "42"}, {"A1", ""}, {"", ""}, {"12.5", "13"}, {"0012", "13"}, {nullptr, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        // Without this, the null case would still read the "0012" left by the row before it.
        QFile::remove(SalesSave::NumberFilePath(theApp.m_strAppDir, U("销售单")));
        if (c.file)
            TextFile::WriteText(SalesSave::NumberFilePath(theApp.m_strAppDir, U("销售单")), U(c.file));
        EXPECT_EQ(SalesContinue::NextDocNumber(U("销售单")), U(c.next));
    }
}

TEST_F(SalesContinueTest, FreeHeaderReusedElseNewRow)
{
    theApp.m_strWarehouseCode = U("001");
    const SalesNextDoc a = SalesContinue::PrepareNext(Db(), U("销售单"), U("张三"), U("001"));
    // Frees a's row, so b must get the same code back, with the new handler and warehouse on it.
    GiveBackBillHeader(Db(), BillHeaderKind::SalesBill(), a.billCode);
    const SalesNextDoc b = SalesContinue::PrepareNext(Db(), U("销售单"), U("张三"), U("001"));
    EXPECT_EQ(b.billCode, a.billCode);
    EXPECT_EQ(Text(U("SELECT 备注 FROM 销货单 WHERE 销货单编码=?"), {b.billCode.toLongLong()}), QString());
    EXPECT_EQ(Text(U("SELECT 经手人 FROM 销货单 WHERE 销货单编码=?"), {b.billCode.toLongLong()}), U("张三"));
    EXPECT_EQ(Text(U("SELECT 仓库代号 FROM 销货单 WHERE 销货单编码=?"), {b.billCode.toLongLong()}), U("001"));
    // b is still reserved here, so c has to get another row.
    const SalesNextDoc c = SalesContinue::PrepareNext(Db(), U("销售单"), U("张三"), U("001"));
    EXPECT_NE(c.billCode, b.billCode);

    const SalesNextDoc order = SalesContinue::PrepareNext(Db(), U("装修单"), U("张三"), U("001"));
    EXPECT_EQ(Text(U("SELECT 完成情况 FROM 生产单 WHERE 生产单编码=?"), {order.billCode.toLongLong()}), U("未下单"));
    const SalesNextDoc parts = SalesContinue::PrepareNext(Db(), U("配件单"), U("张三"), U("001"));
    EXPECT_EQ(Text(U("SELECT 完成情况 FROM 配件单 WHERE 配件单编码=?"), {parts.billCode.toLongLong()}), U("未下单"));
}

TEST_F(SalesContinueTest, SaveThenNextProposesNumberAndCustomer)
{
    // Empty text matches no question, so every question of the save is answered Yes.
    AnswerNoAt({});
    Insert("客户", "客户编码", {{"客户名", U("老王")}});
    const QString p = Product("床垫");
    SalesSaveDoc doc = NewDoc();
    doc.docNo = U("41");
    doc.customer = U("老王");
    AddLine(doc, p, U("1"), U("10"));
    ASSERT_EQ(Save(doc), 1);
    const SalesNextDoc next = SalesContinue::PrepareNext(Db(), U("销售单"), U("张三"), QString());
    EXPECT_NE(next.billCode, doc.billCode);
    EXPECT_EQ(next.docNo, U("42"));
    EXPECT_TRUE(next.customerRead);
    EXPECT_EQ(next.customer, U("老王"));
    // Number and customer are kept per kind: the sales bill saved above must not show up for a
    // 生产单.
    const SalesNextDoc order = SalesContinue::PrepareNext(Db(), U("生产单"), U("张三"), QString());
    EXPECT_FALSE(order.customerRead);
    EXPECT_EQ(order.docNo, QString());
}
