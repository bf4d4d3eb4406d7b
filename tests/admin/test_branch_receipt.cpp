// The receipt of a branch's upload at the head office: rows added once, counts by the stock
// rule, totals by the journal rule, a second receipt that changes nothing, and files that
// are refused before anything is written.
#include "ExchangeSites.h"

#include "admin/AdminCommands.h"
#include "admin/BranchReceipt.h"
#include "admin/BranchUpload.h"
#include "core/Rights.h"
#include "save/JournalWriter.h"
#include "support/TableDump.h"

#include <QFile>

#include <functional>

namespace {

class BranchReceiptTest : public ExchangeSites {
protected:
    void SetUp() override
    {
        ExchangeSites::SetUp();
        // the head office (theApp): products 1 to 4 with 门店数 10 and 仓库数 20, the totals row
        for (int code = 1; code <= 4; ++code)
            Product(Db(), code, "品", 10, 20);
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=100, 活期=50, 信用卡=1, 定期=2, 债权=3, 债务=-4, 净资产=500 "
                       "WHERE 收支类别='合计项'"));
        g_nRights = RIGHT_FINANCE;
    }
    // The branch's day (m_other): a sales bill with two shop lines of product 1 and a
    // warehouse line, a purchase bill, a stock bill, automatic movements, two journal rows.
    void FillBranch(const QString& branch = U("分店A"))
    {
        CDbConnection& c = m_other;
        const qlonglong sale = Bill(c, "销货单", branch, At());
        SalesLine(c, sale, 1, 2, "门店");
        SalesLine(c, sale, 1, 3, "门店");
        SalesLine(c, sale, 2, 4, "二仓");
        PurchaseLine(c, Bill(c, "进货单", branch, At()), 2, 6);
        const qlonglong stock = Bill(c, "出入库单", branch, At());
        Movement(c, {stock, {}, 2, 5, "入库", "二仓", "否", "入库"});
        Movement(c, {stock, {}, 3, 9, "出库", "门店", "是", "调整"});
        Movement(c, {0, {}, 3, 7, "入库", "门店", "否", "进货增加", "P7"});
        Movement(c, {0, {}, 4, 1, "出库", "二仓", "否", "销售自动出库", "S1"});
        Movement(c, {0, {}, 99, 1, "出库", "二仓", "否", "销售自动出库", "S2"}); // not at the head office
        Journal(c, At("09:00:00"), branch, 10, 0, 5, 0);
        Journal(c, At("11:00:00"), branch, 0, 3, 0, 2);
    }
    // Uploads the branch's day; the dated copy's path.
    QString UploadBranch(const QString& branch = U("分店A"))
    {
        const CSaveOutcome out = BranchUpload::Upload(m_other, m_otherHome.Dir(), branch, Day());
        EXPECT_TRUE(out.Saved()) << out.message.toStdString();
        return m_otherHome.Dir() + Exchange::DatedName(branch, Day(), Exchange::kUploadTail);
    }
    // Receives path at the head office through the window-free rules.
    CSaveOutcome ReceiveFile(const QString& path)
    {
        Exchange::Loaded loaded = Exchange::LoadExchangeFile(m_home.Dir(), path);
        if (!loaded.conn)
            return CSaveOutcome::Refusal(loaded.error);
        return BranchReceipt::Receive(Db(), *loaded.conn, &m_counts);
    }
    // Changes the dated copy at path with a statement of its own.
    static void ChangeFile(const QString& path, const QString& sql)
    {
        CDbConnection file;
        file.Open(path);
        file.Execute(sql);
    }
    double Stock(const char* column, int code)
    {
        return Num(Db(), U("SELECT %1 FROM 产品 WHERE 产品编码=?").arg(U(column)), {code});
    }
    double Total(const char* column)
    {
        return Num(Db(), U("SELECT %1 FROM 收支明细表0 WHERE 收支类别='合计项'").arg(U(column)));
    }
    BranchReceipt::Counts m_counts;
};

} // namespace

TEST_F(BranchReceiptTest, AddsEachRowOnceAndMovesCountsAndTotals)
{
    FillBranch();
    const QString path = UploadBranch();
    const CSaveOutcome out = ReceiveFile(path);
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(m_counts.bills, 3);
    EXPECT_EQ(m_counts.lines, 6);
    EXPECT_EQ(m_counts.movements, 3);
    EXPECT_EQ(m_counts.journalRows, 2);

    // both lines of product 1 are added, tied to the new bill
    const qlonglong sale = Num(Db(), U("SELECT 销货单编码 FROM 销货单 WHERE 销货分店='分店A'"));
    EXPECT_EQ(Count(Db(), U("销货明细"), U("销货单编码=? AND 产品编码=1"), {sale}), 2);
    EXPECT_EQ(Count(Db(), U("销货明细"), U("销货单编码=?"), {sale}), 3);
    const qlonglong stock = Num(Db(), U("SELECT 出入库单编码 FROM 出入库单 WHERE 仓库名称='分店A'"));
    EXPECT_EQ(Count(Db(), U("出入库明细"), U("出入库单编码=?"), {stock}), 2);
    EXPECT_EQ(Count(Db(), U("进货明细")), 1);
    EXPECT_EQ(Count(Db(), U("出入库明细"), U("产品编码=99")), 1); // added without a product

    const struct {
        int code;
        double store, warehouse, total;
    } expected[] = {
        {1, 10 - 5, 20, 30 - 5}, // shop sales lines
        {2, 10, 20 + 5, 30 + 5}, // a warehouse sales line changes nothing; the stock-in does
        {3, 10 + 7, 20, 30 + 7}, // 内部调整 是 changes nothing; the shop's stock-in does
        {4, 10, 20 - 1, 30 - 1},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(Stock("门店数", e.code), e.store) << e.code;
        EXPECT_EQ(Stock("仓库数", e.code), e.warehouse) << e.code;
        EXPECT_EQ(Stock("库存数", e.code), e.total) << e.code;
        EXPECT_EQ(Stock("入库数", e.code), 1) << e.code;
        EXPECT_EQ(Stock("出库数", e.code), 2) << e.code;
    }
    EXPECT_EQ(Count(Db(), U("产品仓库分布")), 0);

    // cash by 收 − 支, the other balances by the rows' values; each row shows the head office's cash
    EXPECT_EQ(Total("现金"), 107);
    EXPECT_EQ(Total("活期"), 55);
    EXPECT_EQ(Total("债权"), 5);
    EXPECT_EQ(Total("信用卡"), 1);
    EXPECT_EQ(Total("净资产"), 500);
    CRecordset rs;
    rs.Open(Db(), U("SELECT 现金, 净资产, 分店名称 FROM 收支明细表 ORDER BY 收支编码"));
    ASSERT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.GetValue(0).toDouble(), 110);
    EXPECT_EQ(rs.GetValue(1).toDouble(), 888);
    EXPECT_EQ(rs.GetValue(2).toString(), U("分店A"));
    rs.MoveNext();
    EXPECT_EQ(rs.GetValue(0).toDouble(), 107);
    rs.Close();

    // the same file again changes nothing
    const QString before = DumpAllTables(Db());
    ASSERT_TRUE(ReceiveFile(path).Saved());
    EXPECT_EQ(m_counts.bills + m_counts.lines + m_counts.movements + m_counts.journalRows, 0);
    EXPECT_EQ(DumpAllTables(Db()), before);
}

TEST_F(BranchReceiptTest, TheCommandReceivesTheChosenFileWithoutAClosingMessage)
{
    FillBranch(U("A'店"));
    const QString path = UploadBranch(U("A'店"));
    QString offered;
    AdminContext ctx = Context();
    ctx.chooseFile = [&](bool save, const QString& initial) {
        EXPECT_FALSE(save);
        offered = initial;
        return path;
    };
    AdminReceiveBranch(ctx);
    EXPECT_EQ(m_messages, QStringList{});
    EXPECT_EQ(offered, m_home.Dir() + U("(") + QDate::currentDate().toString(U("yyyy年MM月dd日")) + Exchange::kUploadTail);
    EXPECT_EQ(Count(Db(), U("销货单"), U("销货分店=?"), {U("A'店")}), 1);
    EXPECT_EQ(Count(Db(), U("收支明细表"), U("分店名称=?"), {U("A'店")}), 2);
    AdminReceiveBranch(ctx);
    EXPECT_EQ(Count(Db(), U("销货单")), 1);
    EXPECT_EQ(Count(Db(), U("收支明细表")), 2);
    // cancelled: nothing
    ctx.chooseFile = [](bool, const QString&) { return QString(); };
    const QString before = DumpAllTables(Db());
    AdminReceiveBranch(ctx);
    EXPECT_EQ(DumpAllTables(Db()), before);
    EXPECT_EQ(m_messages, QStringList{});
}

TEST_F(BranchReceiptTest, AFailureInTheMiddleOfABillLeavesTheHeadOfficeUnchanged)
{
    FillBranch();
    const QString path = UploadBranch();
    TestEngine::RefuseWrites(Db(), U("销货明细"), U("INSERT"), U("NEW.数量 = 3"), U("拒绝写入"));
    const QString before = DumpAllTables(Db());
    const CSaveOutcome out = ReceiveFile(path);
    EXPECT_EQ(out.status, SaveStatus::Failed);
    EXPECT_TRUE(out.message.contains(U("拒绝写入"))) << out.message.toStdString();
    EXPECT_EQ(DumpAllTables(Db()), before);
}

TEST_F(BranchReceiptTest, AWrongFileIsRefusedBeforeAnyWrite)
{
    const struct {
        const char* change; // run on the dated copy
        QString message;    // the refusal, or its start
    } cases[] = {
        {"UPDATE 销货单 SET 原编码=NULL", U("接收的文件中数据表“销货单”有原编码为空的行，没有接收任何数据！")},
        {"UPDATE 收支明细表 SET 原编码=NULL WHERE 收=0", U("接收的文件中数据表“收支明细表”有原编码为空的行，没有接收任何数据！")},
        {"UPDATE 进货单 SET 原编码='abc'", U("接收的文件中数据表“进货单”第1行的数据有误：")},
        {"UPDATE 销货明细 SET 数量='很多' WHERE 数量=4", U("接收的文件中数据表“销货明细”第")},
        {"ALTER TABLE 收支明细表 ADD COLUMN 多余 DOUBLE", U("Qelvo2.mdb需要更新！")},
    };
    FillBranch();
    const QString path = UploadBranch();
    const QString before = DumpAllTables(Db());
    for (const auto& c : cases) {
        const QString copy = m_otherHome.File(U("改过.mdb"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        ChangeFile(copy, U(c.change));
        const CSaveOutcome out = ReceiveFile(copy);
        EXPECT_EQ(out.status, SaveStatus::Refused) << c.change;
        EXPECT_TRUE(out.message.startsWith(c.message)) << out.message.toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before) << c.change;
    }
    // no totals row: refused with the journal writer's text
    Db().Execute(U("DELETE FROM 收支明细表0"));
    const QString noTotals = DumpAllTables(Db());
    const CSaveOutcome out = ReceiveFile(path);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(out.message, CJournalWriter::MissingTotalsText());
    EXPECT_EQ(DumpAllTables(Db()), noTotals);
}

TEST_F(BranchReceiptTest, ADamagedFileNeitherReplacesNorReadsTheExchangeFile)
{
    FillBranch();
    const QString path = UploadBranch();
    ASSERT_TRUE(ReceiveFile(path).Saved());
    const QByteArray exchange = m_home.ReadBytes(Exchange::kFileName);
    const QString before = DumpAllTables(Db());
    m_otherHome.WriteBytes(U("坏.mdb"), QByteArray("SQLite format 3\0garbage", 23) + QByteArray(5000, 'x'));
    m_otherHome.WriteBytes(U("空.mdb"), {});
    for (const char* name : {"坏.mdb", "空.mdb", "没有.mdb"}) {
        m_messages.clear();
        AdminContext ctx = Context();
        ctx.chooseFile = [&](bool, const QString&) { return m_otherHome.File(U(name)); };
        AdminReceiveBranch(ctx);
        ASSERT_EQ(m_messages.size(), 1) << name;
        EXPECT_TRUE(m_messages[0].startsWith(U("无法打开接收的文件，没有接收任何数据："))) << m_messages[0].toStdString();
    }
    EXPECT_EQ(m_home.ReadBytes(Exchange::kFileName), exchange);
    EXPECT_EQ(DumpAllTables(Db()), before);
}

TEST_F(BranchReceiptTest, TextsLongerThanTheirColumnAreCutOnWholeCharacters)
{
    FillBranch();
    const QString path = UploadBranch();
    // 备注 of 销货单 holds 50 bytes: 30 Chinese characters are cut to 25
    ChangeFile(path, U("UPDATE 销货单 SET 备注='%1'").arg(QString(30, QChar(0x5E97))));
    ASSERT_TRUE(ReceiveFile(path).Saved());
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 销货单")).toString(), QString(25, QChar(0x5E97)));
}
