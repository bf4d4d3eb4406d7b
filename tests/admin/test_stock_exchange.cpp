// Stock dispatch at the head office and stock receipt at a branch: products matched by the
// head office's 产品编码, null values keeping the branch's, new products keeping the code.
#include "ExchangeSites.h"

#include "admin/AdminCommands.h"
#include "admin/StockExchange.h"
#include "core/Rights.h"
#include "support/TableDump.h"

namespace {

class StockExchangeTest : public ExchangeSites {
protected:
    void SetUp() override
    {
        ExchangeSites::SetUp();
        g_nRights = RIGHTS_ADMIN;
        // head office (theApp): 5 and 9; 5 has no 备注
        Product(Db(), 5, "总店甲", 3, 4);
        Db().Execute(U("UPDATE 产品 SET 上期盘存=6, 零售价=12.5 WHERE 产品编码=5"));
        Product(Db(), 9, "总店乙", 1, 1, U("新品"));
        // branch (m_other): 5 with other values and a 备注, 6 that the head office lacks
        Product(m_other, 5, "分店甲", 30, 40, U("分店备注"));
        Product(m_other, 6, "分店丙", 7, 8);
    }
    QString Text(const char* column, int code)
    {
        return m_other.QueryValue(U("SELECT %1 FROM 产品 WHERE 产品编码=?").arg(U(column)), {code}).toString();
    }
};

} // namespace

TEST_F(StockExchangeTest, TheReceiptFillsTheProductsWithTheSameCode)
{
    theApp.m_strWarehouseName = U("总仓");
    AdminSendStock(Context());
    const QString path = m_home.Dir() + Exchange::DatedName(U("总店"), QDate::currentDate(), Exchange::kStockTail);
    ASSERT_EQ(m_messages, QStringList{U("今日数据已经保存到") + path + U("中!")});

    Exchange::Loaded loaded = Exchange::LoadExchangeFile(m_otherHome.Dir(), path);
    ASSERT_TRUE(loaded.conn) << loaded.error.toStdString();
    StockExchange::Counts counts;
    const CSaveOutcome out = StockExchange::ReceiveStock(m_other, *loaded.conn, &counts);
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(counts.updated, 1);
    EXPECT_EQ(counts.added, 1);

    const struct {
        int code;
        const char* column;
        QString value;
    } expected[] = {
        {5, "产品名称", U("总店甲")}, {5, "门店数", U("3")},      {5, "仓库数", U("4")},  {5, "库存数", U("7")},
        {5, "入库数", U("1")},        {5, "出库数", U("2")},      {5, "上期盘存", U("6")}, {5, "零售价", U("12.5")},
        {5, "备注", U("分店备注")},   // null at the head office: the branch's stays
        {9, "产品名称", U("总店乙")}, {9, "库存数", U("2")},      {9, "备注", U("新品")}, // new, with the code 9
        {6, "产品名称", U("分店丙")}, {6, "库存数", U("15")},     // absent from the file: unchanged
    };
    for (const auto& e : expected)
        EXPECT_EQ(Text(e.column, e.code), e.value) << e.code << " " << e.column;
    EXPECT_EQ(Count(m_other, U("产品")), 3);
    EXPECT_EQ(Count(m_other, U("产品仓库分布")) + Count(m_other, U("出入库明细")), 0);
    // a product added later at the branch gets a key after the received ones
    m_other.Execute(U("INSERT INTO 产品 (产品名称) VALUES ('后加')"));
    EXPECT_GT(Num(m_other, U("SELECT 产品编码 FROM 产品 WHERE 产品名称='后加'")), 9);
}

TEST_F(StockExchangeTest, TheStockReceiptCommandTakesTheChosenFile)
{
    ASSERT_TRUE(StockExchange::SendStock(m_other, m_otherHome.Dir(), U("总仓"), Day()).Saved());
    const QString path = m_otherHome.Dir() + Exchange::DatedName(U("总店"), Day(), Exchange::kStockTail);
    AdminContext ctx = Context();
    QString offered;
    ctx.chooseFile = [&](bool, const QString& initial) {
        offered = initial;
        return path;
    };
    AdminReceiveStock(ctx);
    EXPECT_EQ(m_messages, QStringList{});
    EXPECT_EQ(offered, m_home.Dir() + Exchange::DatedName(U("总店"), QDate::currentDate(), Exchange::kStockTail));
    EXPECT_EQ(Db().QueryValue(U("SELECT 产品名称 FROM 产品 WHERE 产品编码=5")).toString(), U("分店甲"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 产品 WHERE 产品编码=5")).toString(), U("分店备注"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 产品名称 FROM 产品 WHERE 产品编码=6")).toString(), U("分店丙"));
    EXPECT_EQ(Db().QueryValue(U("SELECT 产品名称 FROM 产品 WHERE 产品编码=9")).toString(), U("总店乙"));
}

TEST_F(StockExchangeTest, DispatchWithoutACurrentWarehouseWritesNothing)
{
    theApp.m_strWarehouseName.clear();
    AdminSendStock(Context());
    EXPECT_EQ(m_messages, QStringList{U("当前仓库为空，不能下发数据")});
    EXPECT_FALSE(QFileInfo::exists(Exchange::ExchangePath(m_home.Dir())));
    EXPECT_EQ(DatedCopies(m_home.Dir()), QStringList{});
}

TEST_F(StockExchangeTest, AWrongValueIsRefusedBeforeAnyWrite)
{
    ASSERT_TRUE(StockExchange::SendStock(Db(), m_home.Dir(), U("总仓"), Day()).Saved());
    const QString path = m_home.Dir() + Exchange::DatedName(U("总店"), Day(), Exchange::kStockTail);
    {
        // a text where the file should hold a price
        CDbConnection file;
        file.Open(path);
        file.Execute(U("UPDATE 产品 SET 零售价='贵' WHERE 产品编码=9"));
    }
    Exchange::Loaded loaded = Exchange::LoadExchangeFile(m_otherHome.Dir(), path);
    ASSERT_TRUE(loaded.conn);
    const QString before = DumpAllTables(m_other);
    const CSaveOutcome out = StockExchange::ReceiveStock(m_other, *loaded.conn);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_TRUE(out.message.startsWith(U("接收的文件中数据表“产品”第2行的数据有误："))) << out.message.toStdString();
    EXPECT_EQ(DumpAllTables(m_other), before);
}
