// The receipt of a branch's upload at the head office: rows added once, counts by the branch's
// own changes, totals by the journal rule, a second receipt that changes nothing, and files that
// are refused before anything is written.
#include "ExchangeSites.h"

#include "admin/AdminCommands.h"
#include "admin/BranchReceipt.h"
#include "admin/BranchUpload.h"
#include "common/JobWindow.h"
#include "core/LongJob.h"
#include "core/Rights.h"
#include "save/JournalWriter.h"
#include "support/TableDump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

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
        Db().Execute(U("UPDATE 收支明细表0 SET 现金=100, 活期=50, 信用卡=1, 定期=2, 银行1=0, 银行2=0, 债权=3, "
                       "债务=-4, 净资产=153 WHERE 收支类别='合计项'"));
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
        // cash in; paid from 活期; paid into 银行2; a loan in cash (债务 −6)
        Journal(c, branch, {"09:00:00", 10, 0, "现金", {}, 10});
        Journal(c, branch, {"10:00:00", 0, 3, "活期", {{"活期", -3}}, 10});
        Journal(c, branch, {"11:00:00", 4, 0, "银行2", {{"银行2", 4}}, 10});
        Journal(c, branch, {"12:00:00", 6, 0, "现金", {{"债务", -6}}, 16});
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
        m_counts = {};
        return ReceiveAt(Db(), m_home.Dir(), path, [this](CDbConnection& main, CDbConnection& exchange) {
            return BranchReceipt::Receive(main, exchange, &m_counts);
        });
    }
    // n automatic movements of products 1 to 4 out of 二仓 at the branch.
    void ManyMovements(int n)
    {
        CUnitOfWork work(m_other);
        for (int i = 0; i < n; ++i)
            Movement(m_other, {0, At("09:00:00"), 1 + i % 4, 1, i % 3 ? "出库" : "入库", "二仓", "否", "销售自动出库", "S1"});
        work.Commit();
    }
    // A copy of the file at path changed by the statement change, received: its outcome.
    CSaveOutcome ReceiveChanged(const QString& path, const char* change)
    {
        const QString copy = m_otherHome.File(U("改过.mdb"));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(path, copy));
        ChangeFile(copy, U(change));
        return ReceiveFile(copy);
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
    // The six fund accounts of the totals row together (what 净资产 must be).
    double FundsSum()
    {
        double sum = 0;
        for (const char* c : {"现金", "活期", "定期", "信用卡", "银行1", "银行2"})
            sum += Total(c);
        return sum;
    }
    QList<double> ColumnOf(const char* sql)
    {
        QList<double> out;
        CRecordset rs;
        rs.Open(Db(), U(sql));
        for (; !rs.IsEOF(); rs.MoveNext())
            out << rs.GetValue(0).toDouble();
        return out;
    }
    BranchReceipt::Counts m_counts;
};

} // namespace

TEST_F(BranchReceiptTest, AddsEachRowOnceAndMovesCountsAndTotals)
{
    FillBranch();
    const QString path = UploadBranch();
    const QByteArray sent = m_otherHome.ReadBytes(QFileInfo(path).fileName());
    const CSaveOutcome out = ReceiveFile(path);
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(m_counts.bills, 3);
    EXPECT_EQ(m_counts.lines, 6);
    EXPECT_EQ(m_counts.movements, 3);
    EXPECT_EQ(m_counts.journalRows, 4);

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
        {3, 10 - 9 + 7, 20 + 9, 30 + 7}, // a transfer out of the shop; the shop's automatic stock-in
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

    // each row moves its own account, as at the branch; each row shows the head office's cash
    const struct {
        const char* column;
        double total;
    } totals[] = {{"现金", 100 + 10 + 6}, {"活期", 50 - 3}, {"银行2", 4},     {"债务", -4 - 6},
                  {"信用卡", 1},          {"定期", 2},       {"债权", 3},     {"银行1", 0},
                  {"净资产", 153 + 10 - 3 + 4 + 6}};
    for (const auto& t : totals)
        EXPECT_EQ(Total(t.column), t.total) << t.column;
    EXPECT_EQ(Total("净资产"), FundsSum());
    EXPECT_EQ(Count(Db(), U("收支明细表"), U("分店名称='分店A'")), 4);
    EXPECT_EQ(ColumnOf("SELECT 现金 FROM 收支明细表 ORDER BY 收支编码"), (QList<double>{110, 110, 110, 116}));

    // the same file again changes nothing
    const QString before = DumpAllTables(Db());
    ASSERT_TRUE(ReceiveFile(path).Saved());
    EXPECT_EQ(m_counts.bills + m_counts.lines + m_counts.movements + m_counts.journalRows, 0);
    EXPECT_EQ(DumpAllTables(Db()), before);
    // the chosen file was only read: its bytes are as sent, and nothing was made beside it
    EXPECT_EQ(m_otherHome.ReadBytes(QFileInfo(path).fileName()), sent);
    EXPECT_EQ(QDir(m_otherHome.Dir()).entryList({QFileInfo(path).fileName() + U("*")}, QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(path).fileName()});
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
    EXPECT_EQ(Count(Db(), U("收支明细表"), U("分店名称=?"), {U("A'店")}), 4);
    AdminReceiveBranch(ctx);
    EXPECT_EQ(Count(Db(), U("销货单")), 1);
    EXPECT_EQ(Count(Db(), U("收支明细表")), 4);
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
        // an amount too large to be kept to cents
        {"UPDATE 销货明细 SET 金额=1e308 WHERE 数量=4", U("接收的文件中数据表“销货明细”第3行的数据有误：字段“金额”: 数值溢出")},
        {"UPDATE 出入库明细原编码 SET 分店名称=NULL WHERE 原编码=(SELECT MAX(原编码) FROM 出入库明细原编码)",
         U("接收的文件中数据表“出入库明细”第")},
        {"DELETE FROM 出入库明细原编码", U("接收的文件中数据表“出入库明细”第")},
        {"UPDATE 出入库明细原编码 SET 原编码=(SELECT MIN(原编码) FROM 出入库明细原编码)",
         U("接收的文件中数据表“出入库明细原编码”的原编码")},
    };
    FillBranch();
    const QString path = UploadBranch();
    const QString before = DumpAllTables(Db());
    for (const auto& c : cases) {
        const CSaveOutcome out = ReceiveChanged(path, c.change);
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

// A file whose schema is sound but one of whose pages of rows is not is refused as damaged
// by the engine's check of the whole file, however far its rows were read meanwhile, and
// changes nothing.
TEST_F(BranchReceiptTest, AFileDamagedPastItsSchemaIsRefusedAsDamaged)
{
    FillBranch();
    ASSERT_TRUE(ReceiveFile(UploadBranch()).Saved());
    const QByteArray exchange = m_home.ReadBytes(Exchange::kFileName);
    const QString before = DumpAllTables(Db());
    ManyMovements(12000);
    const QString path = UploadBranch();
    qsizetype root = 0; // the first page of the movements' rows
    {
        CDbConnection upload;
        upload.Open(path);
        root = upload.QueryValue(U("SELECT rootpage FROM sqlite_master WHERE name='出入库明细'")).toLongLong();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    ASSERT_GT(root, 1);
    ASSERT_LT(root * pageSize, bytes.size());
    bytes.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, char(0xA5)));
    m_otherHome.WriteBytes(U("坏页.mdb"), bytes);

    const CSaveOutcome out = ReceiveFile(m_otherHome.File(U("坏页.mdb")));
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(out.message, U("“%1”不是完好的交换数据文件(完整性检查未通过)").arg(m_otherHome.File(U("坏页.mdb"))));
    EXPECT_EQ(DumpAllTables(Db()), before);
    EXPECT_EQ(m_home.ReadBytes(Exchange::kFileName), exchange);
    EXPECT_EQ(QDir(m_home.Dir()).entryList({U("*.tmp")}, QDir::Files | QDir::Hidden), QStringList{});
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

// Two lines of one product from one warehouse on one sale make two movements alike in their
// bill number, date, product and warehouse: both are taken, once, whatever their times, and a
// later upload of the same day adds only what is new.
TEST_F(BranchReceiptTest, EachAutomaticMovementIsTakenOnceByItsBranchAndKey)
{
    CDbConnection& c = m_other;
    Movement(c, {0, At("09:00:01"), 1, 2, "出库", "二仓", "否", "销售自动出库", "S9"});
    Movement(c, {0, At("09:00:01"), 1, 2, "出库", "二仓", "否", "销售自动出库", "S9"});
    Movement(c, {0, At("17:30:45"), 2, 1, "出库", "门店", "否", "销售自动出库", "S9"});
    const QString path = UploadBranch();
    ASSERT_TRUE(ReceiveFile(path).Saved());
    EXPECT_EQ(m_counts.movements, 3);
    EXPECT_EQ(Stock("仓库数", 1), 20 - 4);
    EXPECT_EQ(Stock("库存数", 1), 30 - 4);
    EXPECT_EQ(Stock("门店数", 2), 10 - 1);
    EXPECT_EQ(Count(Db(), U("出入库明细原编码"), U("分店名称='分店A'")), 3);

    // the same file again, and a later upload of the day with one movement more
    const QString before = DumpAllTables(Db());
    ASSERT_TRUE(ReceiveFile(path).Saved());
    EXPECT_EQ(m_counts.movements, 0);
    EXPECT_EQ(DumpAllTables(Db()), before);
    Movement(c, {0, At("18:00:00"), 1, 5, "入库", "二仓", "否", "进货增加", "P2"});
    ASSERT_TRUE(ReceiveFile(UploadBranch()).Saved());
    EXPECT_EQ(m_counts.movements, 1);
    EXPECT_EQ(Stock("仓库数", 1), 20 - 4 + 5);
    // no field of a received movement was changed to tell it apart
    EXPECT_EQ(Count(Db(), U("出入库明细"), U("单据编号='S9' AND 产品编码=1 AND 日期=?"), {At("09:00:01")}), 2);
}

// The branch's own product under a code the head office gives to another product moves no
// count here, whether on a sales line or a movement (a name the line's column cut is the same
// name); a bill header or journal row repeating the branch and key of one before it in the
// file is left out. The notice says both.
TEST_F(BranchReceiptTest, OtherProductsAndRepeatedKeysAreLeftOutAndNamed)
{
    const QString longName = QString(30, QChar(0x6905)); // 30 characters, 60 bytes: cut to 50 in a movement
    Db().Execute(U("UPDATE 产品 SET 产品名称=? WHERE 产品编码=4"), {longName});
    CDbConnection& c = m_other;
    const qlonglong sale = Bill(c, "销货单", U("分店A"), At());
    SalesLine(c, sale, 1, 2, "门店", "分店自建椅子");
    SalesLine(c, sale, 2, 4, "门店");
    Movement(c, {0, {}, 3, 7, "入库", "二仓", "否", "进货增加", "P1", "别的"});
    c.Execute(U("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 数量, 出入库, 仓库名称, 仓库代号, 内部调整, 理由, "
                "单据编号, 产品名称) VALUES (0, ?, 4, 5, '入库', '二仓', '02', '否', '进货增加', 'P2', ?)"),
              {At(), longName});
    Change(c, 4, 0, 5); // its save's change, named by the product's row
    Journal(c, U("分店A"), {"09:00:00", 10, 0, "现金", {}, 10});
    const QString path = UploadBranch();
    ChangeFile(path, U("INSERT INTO 销货单 (销货日期, 销货分店, 原编码, 备注) SELECT 销货日期, 销货分店, 原编码, '又一张' "
                       "FROM 销货单"));
    ChangeFile(path, U("INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 现金, 分店名称, 原编码) "
                       "SELECT 日期, 收支类别, 收支名称, 99, 支, 现金, 分店名称, 原编码 FROM 收支明细表"));
    const CSaveOutcome out = ReceiveFile(path);
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(out.message, U("接收的文件中数据表“收支明细表”有1行的分店和原编码与前面的行相同，这些行没有接收。\n"
                             "接收的文件中数据表“销货单”有1行的分店和原编码与前面的行相同，这些行没有接收。\n"
                             "以下产品编码在总店是别的产品，分店这些产品的进出没有改变库存数：\n1、3"));
    EXPECT_EQ(m_counts.bills, 1);
    EXPECT_EQ(m_counts.journalRows, 1);
    EXPECT_EQ(Count(Db(), U("销货单"), U("备注='又一张'")), 0);
    EXPECT_EQ(Total("现金"), 100 + 10);
    // the lines and movements are added all the same
    EXPECT_EQ(Count(Db(), U("销货明细")), 2);
    EXPECT_EQ(m_counts.movements, 2);
    const struct {
        int code;
        double store, warehouse;
    } expected[] = {{1, 10, 20}, {2, 10 - 4, 20}, {3, 10, 20}, {4, 10, 20 + 5}};
    for (const auto& e : expected) {
        EXPECT_EQ(Stock("门店数", e.code), e.store) << e.code;
        EXPECT_EQ(Stock("仓库数", e.code), e.warehouse) << e.code;
        EXPECT_EQ(Stock("库存数", e.code), e.store + e.warehouse) << e.code;
    }
    // the same file again: everything is held already, nothing is added or named
    const QString before = DumpAllTables(Db());
    EXPECT_EQ(ReceiveFile(path).message, QString());
    EXPECT_EQ(DumpAllTables(Db()), before);
}

// Change rows a branch wrote before 分店变动 had its column 库存数 (the branch moved to this
// version during the day) hold it empty: such a row moves 库存数 by its 门店数 + 仓库数, a row
// that holds it by what it holds.
TEST_F(BranchReceiptTest, AChangeRowWithoutItsTotalMovesItByItsTwoCounts)
{
    const struct {
        int code;
        double store, warehouse;
        QVariant total; // as the file holds it
        double moved;   // 库存数 at the head office moves by
    } cases[] = {
        {1, -2, 0, QVariant(), -2},
        {2, 0, 5, QVariant(), 5},
        {3, 4, -1, QVariant(), 3},
        {4, 4, -1, 7.0, 7}, // set apart from the sum at the branch
    };
    for (const auto& c : cases) {
        Change(m_other, c.code, c.store, c.warehouse, "品");
        m_other.Execute(U("UPDATE 分店变动 SET 库存数=? WHERE 产品编码=?"), {c.total, c.code});
    }
    ASSERT_TRUE(ReceiveFile(UploadBranch()).Saved());
    for (const auto& c : cases) {
        EXPECT_EQ(Stock("门店数", c.code), 10 + c.store) << c.code;
        EXPECT_EQ(Stock("仓库数", c.code), 20 + c.warehouse) << c.code;
        EXPECT_EQ(Stock("库存数", c.code), 30 + c.moved) << c.code;
    }
}

// A branch's changes of a product the head office lacks (one the branch made itself) are named
// and kept: a later receipt moves the product by them, once, when the head office has a
// product of that code and name; a product of that code under another name is named and
// not moved.
TEST_F(BranchReceiptTest, ChangesOfAProductTheHeadOfficeLacksWaitForIt)
{
    Change(m_other, 99, 3, 4, "分店新品");
    Change(m_other, 98, 0, 2, "分店新桌");
    Change(m_other, 1, -1, 0, "品");
    const CSaveOutcome first = ReceiveFile(UploadBranch());
    ASSERT_TRUE(first.Saved()) << first.message.toStdString();
    EXPECT_EQ(first.message, U("以下产品总店还没有，分店这些产品的库存变动暂不计入；总店有了编码和名称相同的产品后，"
                               "以后的分店数据接收会计入：\n98 分店新桌、99 分店新品"));
    EXPECT_EQ(Stock("门店数", 1), 9);
    // the same file again changes nothing and names nothing
    QString before = DumpAllTables(Db());
    EXPECT_EQ(ReceiveFile(UploadBranch()).message, QString());
    EXPECT_EQ(DumpAllTables(Db()), before);

    // the head office has 99 now, and a product of its own under 98
    Product(Db(), 99, "分店新品", 0, 0);
    Product(Db(), 98, "总店的桌子", 0, 0);
    Change(m_other, 1, -1, 0, "品");
    const CSaveOutcome later = ReceiveFile(UploadBranch());
    ASSERT_TRUE(later.Saved()) << later.message.toStdString();
    EXPECT_EQ(later.message, U("以下产品编码在总店是别的产品，分店这些产品的进出没有改变库存数：\n98"));
    const struct {
        int code;
        double store, warehouse;
    } expected[] = {{99, 3, 4}, {98, 0, 0}, {1, 8, 20}};
    for (const auto& e : expected) {
        EXPECT_EQ(Stock("门店数", e.code), e.store) << e.code;
        EXPECT_EQ(Stock("仓库数", e.code), e.warehouse) << e.code;
        EXPECT_EQ(Stock("库存数", e.code), e.store + e.warehouse) << e.code;
    }
    EXPECT_EQ(Count(Db(), U("分店变动待计入")), 0);
    // taken once: the file again changes nothing
    before = DumpAllTables(Db());
    EXPECT_EQ(ReceiveFile(UploadBranch()).message, QString());
    EXPECT_EQ(DumpAllTables(Db()), before);
}

// Postings of every kind the branch makes: each moves at the head office the account it
// moved at the branch, so that every balance of the totals row is what it was plus the sum of
// the rows received, and the last row shows the cash balance.
TEST_F(BranchReceiptTest, EachJournalRowMovesItsOwnAccount)
{
    const Posting rows[] = {
        {"08:00:00", 20, 0, "现金", {}, 20},
        {"08:10:00", 0, 7, "活期", {{"活期", -7}}, 20},
        {"08:20:00", 9, 0, "定期", {{"定期", 9}}, 20},
        {"08:30:00", 0, 2, "信用卡", {{"信用卡", -2}}, 20},
        {"08:40:00", 11, 0, "银行1", {{"银行1", 11}}, 20},
        {"08:50:00", 0, 5, "银行2", {{"银行2", -5}}, 20},
        {"09:00:00", 0, 0, "活期", {{"活期", 8}}, 12}, // a transfer from cash into 活期
        {"09:10:00", 30, 0, "赊帐", {}, 12},           // on credit: no money moves
        {"09:20:00", 0, 4, "现金", {{"债权", 4}}, 8},  // a loan out of cash
    };
    for (const Posting& r : rows)
        Journal(m_other, U("分店A"), r);
    const struct {
        const char* account;
        double moved; // at the branch, by the rows above
    } accounts[] = {{"现金", 20 - 8 - 4}, {"活期", -7 + 8}, {"定期", 9}, {"信用卡", -2},
                    {"银行1", 11},        {"银行2", -5},    {"债权", 4}, {"债务", 0}};
    QHash<QString, double> before;
    for (const auto& a : accounts)
        before[U(a.account)] = Total(a.account);
    ASSERT_TRUE(ReceiveFile(UploadBranch()).Saved());
    for (const auto& a : accounts)
        EXPECT_EQ(Total(a.account), before[U(a.account)] + a.moved) << a.account;
    // the bank, claim and debt totals are the sums of the rows; the cash shows in the last row
    for (const auto& a : accounts) {
        if (U(a.account) != U("现金")) {
            EXPECT_EQ(Total(a.account) - before[U(a.account)],
                      Num(Db(), U("SELECT SUM(%1) FROM 收支明细表").arg(U(a.account))))
                << a.account;
        }
    }
    EXPECT_EQ(ColumnOf("SELECT 现金 FROM 收支明细表 ORDER BY 收支编码").constLast(), Total("现金"));
    // net assets moved by the six fund accounts' moves (claims and debts are not part of it)
    EXPECT_EQ(Total("净资产"), 153 + 8 + 1 + 9 - 2 + 11 - 5);
    EXPECT_EQ(Total("净资产"), FundsSum());
}

// Numbers that a count, a balance or a party's receivables cannot take refuse the whole file,
// named by its row; nothing is written and the exchange file stays as it was.
TEST_F(BranchReceiptTest, NumbersThatBreakTheCountsRefuseTheWholeFile)
{
    const struct {
        const char* name;
        std::function<void(CDbConnection&)> fill;
        QString message;
    } cases[] = {
        {"movements",
         [](CDbConnection& c) {
             Movement(c, {0, At("09:00:00"), 3, 1e308, "入库", "二仓", "否", "进货增加", "P1"});
             Movement(c, {0, At("09:00:01"), 3, 1e308, "入库", "二仓", "否", "进货增加", "P2"});
         },
         U("接收的文件中数据表“分店变动”第2行使产品3的仓库数超出数值范围，没有接收任何数据！")},
        {"shop sales",
         [](CDbConnection& c) {
             const qlonglong sale = Bill(c, "销货单", U("分店A"), At());
             SalesLine(c, sale, 4, 1e308, "门店");
             SalesLine(c, sale, 4, 1e308, "门店");
         },
         U("接收的文件中数据表“分店变动”第2行使产品4的门店数超出数值范围，没有接收任何数据！")},
        {"journal",
         [](CDbConnection& c) {
             // amounts are kept to cents: 1e306 is near the largest the columns take
             Journal(c, U("分店A"), {"09:00:00", 0, 0, "银行1", {{"银行1", 1e306}}, 0});
             Journal(c, U("分店A"), {"09:10:00", 1e306, 0, "现金", {}, 0});
             Journal(c, U("分店A"), {"09:20:00", 1e306, 0, "银行1", {{"银行1", 1e306}}, 0});
         },
         U("接收的文件中数据表“收支明细表”第3行使收支明细表0的“银行1”超出数值范围，没有接收任何数据！")},
        {"receivables",
         [](CDbConnection& c) {
             for (int i = 0; i < 2; ++i)
                 c.Execute(U("INSERT INTO 销货单 (销货日期, 销货分店, 客户名, 应收金额) VALUES (?, '分店A', '张三', 1e306)"),
                           {At()});
         },
         U("接收的文件中数据表“销货单”第2行使客户“张三”的应收款超出数值范围，没有接收任何数据！")},
    };
    ASSERT_TRUE(ReceiveFile(UploadBranch()).Saved()); // an exchange file of a receipt before
    const QByteArray exchange = m_home.ReadBytes(Exchange::kFileName);
    const QString before = DumpAllTables(Db());
    for (const auto& c : cases) {
        for (const char* table : {"销货单", "销货明细", "出入库明细", "收支明细表", "分店变动"})
            m_other.Execute(U("DELETE FROM %1").arg(U(table)));
        c.fill(m_other);
        const CSaveOutcome out = ReceiveFile(UploadBranch());
        EXPECT_EQ(out.status, SaveStatus::Refused) << c.name;
        EXPECT_EQ(out.message, c.message) << c.name;
        EXPECT_EQ(DumpAllTables(Db()), before) << c.name;
        EXPECT_EQ(m_home.ReadBytes(Exchange::kFileName), exchange) << c.name;
    }
}

// A received file holding anything but this version's exchange tables, columns and indexes is
// refused with what it holds named, before it replaces the exchange file or anything is read.
TEST_F(BranchReceiptTest, AFileWithObjectsOfItsOwnIsRefusedBeforeAnythingChanges)
{
    FillBranch();
    const QString path = UploadBranch();
    ASSERT_TRUE(ReceiveFile(path).Saved());
    Db().Execute(U("DELETE FROM 销货单"));
    const QByteArray exchange = m_home.ReadBytes(Exchange::kFileName);
    const QString before = DumpAllTables(Db());
    const struct {
        const char* change;
        const char* named;
    } cases[] = {
        {"CREATE TRIGGER t_价 AFTER INSERT ON 产品 BEGIN UPDATE 产品 SET 零售价=0.01; END", "触发器“t_价”"},
        {"CREATE VIEW v_单 AS SELECT * FROM 销货单", "视图“v_单”"},
        {"CREATE TABLE 多余 (x INTEGER)", "数据表“多余”"},
        {"ALTER TABLE 收支明细表 ADD COLUMN 多余 DOUBLE", "列“多余”"},
        {"ALTER TABLE 出入库明细 ADD COLUMN 多余 DOUBLE GENERATED ALWAYS AS (数量*2) VIRTUAL", "列“多余”"},
        {"CREATE INDEX ix_多余 ON 销货单 (备注)", "索引“ix_多余”"},
        {"ALTER TABLE 产品 DROP COLUMN 零售价", "缺少列“零售价”"},
        {"DROP TABLE 出入库明细原编码", "出入库明细原编码"},
        // a file of the version before every count change travelled as the branch's own
        {"ALTER TABLE 分店变动 DROP COLUMN 库存数", "缺少列“库存数”"},
    };
    for (const auto& c : cases) {
        const CSaveOutcome out = ReceiveChanged(path, c.change);
        EXPECT_EQ(out.status, SaveStatus::Refused) << c.change;
        EXPECT_TRUE(out.message.startsWith(U("“%1”不是").arg(m_otherHome.File(U("改过.mdb")))))
            << out.message.toStdString();
        EXPECT_TRUE(out.message.contains(U(c.named))) << out.message.toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before) << c.change;
        EXPECT_EQ(m_home.ReadBytes(Exchange::kFileName), exchange) << c.change;
    }
    EXPECT_EQ(QDir(m_home.Dir()).entryList({U("*.tmp")}, QDir::Files | QDir::Hidden), QStringList{});
}

// A file of several slices is taken whole; a stop asked before the commit writes nothing.
TEST_F(BranchReceiptTest, ALargeFileIsReadInSlicesAndMayBeStopped)
{
    constexpr int kMovements = 12000;
    ManyMovements(kMovements);
    // a text that the server's bulk form has to escape
    m_other.Execute(U("UPDATE 出入库明细 SET 单据编号=? WHERE 序号=(SELECT MAX(序号) FROM 出入库明细)"), {U("S\t1\\2\n3")});
    const QString path = UploadBranch();
    const QString before = DumpAllTables(Db());
    const qlonglong lastHeld = Num(Db(), U("SELECT COALESCE(MAX(序号), 0) FROM 出入库明细"));
    const QByteArray exchange = QFileInfo::exists(m_home.File(Exchange::kFileName)) ? m_home.ReadBytes(Exchange::kFileName)
                                                                                   : QByteArray();
    CJobProgress stop;
    stop.AskStop();
    const JobOutcome stopped = RunJobHere(
        [&](CJobProgress& job) {
            Exchange::Loaded loaded = Exchange::LoadExchangeFile(m_home.Dir(), path);
            ASSERT_TRUE(loaded.file);
            BranchReceipt::Receive(Db(), loaded.file->Conn(), nullptr, &job);
        },
        &stop);
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_EQ(DumpAllTables(Db()), before);
    EXPECT_EQ(QFileInfo::exists(m_home.File(Exchange::kFileName)) ? m_home.ReadBytes(Exchange::kFileName) : QByteArray(),
              exchange);

    CJobProgress progress;
    const JobOutcome done = RunJobHere(
        [&](CJobProgress& job) {
            Exchange::Loaded loaded = Exchange::LoadExchangeFile(m_home.Dir(), path, &job);
            ASSERT_TRUE(loaded.file);
            EXPECT_TRUE(BranchReceipt::Receive(Db(), loaded.file->Conn(), &m_counts, &job).Saved());
        },
        &progress);
    ASSERT_TRUE(done.Done()) << done.failure.toStdString();
    EXPECT_EQ(m_counts.movements, kMovements);
    EXPECT_EQ(progress.Read().done, progress.Read().total);
    EXPECT_FALSE(progress.Read().stoppable);
    // each movement as the branch holds it, in its order
    const auto movements = [](CDbConnection& conn, qlonglong after) {
        QStringList out;
        CRecordset rs;
        rs.Open(conn, U("SELECT 日期, 产品编码, 数量, 出入库, 仓库名称, 内部调整, 理由, 单据编号 FROM 出入库明细 WHERE 序号>? "
                        "ORDER BY 序号"),
                {after}, adOpenForwardOnly, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            out << QStringList{rs.GetValue(0).toString(), QString::number(rs.GetValue(1).toLongLong()),
                               QString::number(rs.GetValue(2).toDouble()), rs.GetValue(3).toString(),
                               rs.GetValue(4).toString(), rs.GetValue(5).toString(), rs.GetValue(6).toString(),
                               rs.GetValue(7).toString()}
                       .join(QLatin1Char('|'));
        return out;
    };
    {
        const QStringList sent = movements(m_other, 0);
        ASSERT_EQ(sent.size(), kMovements);
        EXPECT_EQ(movements(Db(), lastHeld), sent);
        EXPECT_TRUE(sent.last().endsWith(U("|S\t1\\2\n3")));
    }
    for (int code = 1; code <= 4; ++code) {
        int in = 0, out = 0;
        for (int i = code - 1; i < kMovements; i += 4)
            (i % 3 ? out : in) += 1;
        EXPECT_EQ(Stock("仓库数", code), 20 + in - out) << code;
    }
    // received again: every movement is known by its branch and key, nothing is added
    const QString received = DumpAllTables(Db());
    ASSERT_TRUE(ReceiveFile(path).Saved());
    EXPECT_EQ(m_counts.movements, 0);
    EXPECT_EQ(DumpAllTables(Db()), received);
}

// The movements of a large file are read ahead of their merge: the refusal is still the first
// fault in the file's order, a row that cannot be read before another after it, and nothing
// is written either way.
TEST_F(BranchReceiptTest, TheFirstFaultOfALargeFileInItsOrderRefusesIt)
{
    ManyMovements(12000);
    const QString path = UploadBranch();
    const QString before = DumpAllTables(Db());
    // the n-th movement of the file (1-based), in the order it is read
    const auto nth = [](int n) { return U("(SELECT 序号 FROM 出入库明细 ORDER BY 序号 LIMIT 1 OFFSET %1)").arg(n - 1); };
    const QString unreadable = U("UPDATE 出入库明细 SET 数量='很多' WHERE 序号=") + nth(11000);
    const QString earlier = U("UPDATE 出入库明细 SET 数量='更多' WHERE 序号=") + nth(7000);
    const struct {
        QStringList changes;
        QString message; // the refusal, or its start
    } cases[] = {
        {{unreadable, earlier}, U("接收的文件中数据表“出入库明细”第7000行的数据有误：")},
        {{unreadable}, U("接收的文件中数据表“出入库明细”第11000行的数据有误：")},
    };
    for (const auto& c : cases) {
        const QString copy = m_otherHome.File(U("改过.mdb"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(path, copy));
        for (const QString& change : c.changes)
            ChangeFile(copy, change);
        const CSaveOutcome out = ReceiveFile(copy);
        EXPECT_EQ(out.status, SaveStatus::Refused) << c.message.toStdString();
        EXPECT_TRUE(out.message.startsWith(c.message)) << out.message.toStdString();
        EXPECT_EQ(DumpAllTables(Db()), before) << c.message.toStdString();
    }
    ASSERT_TRUE(ReceiveFile(path).Saved());
    EXPECT_EQ(m_counts.movements, 12000);
}

// The command runs beside the window with its stage; 停止 during the merge writes nothing and
// leaves the exchange file as it was, without a message.
TEST_F(BranchReceiptTest, TheCommandShowsItsStageAndStopsWithNothingWritten)
{
    ManyMovements(12000);
    const QString path = UploadBranch();
    const QString before = DumpAllTables(Db());
    QStringList stages;
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([&](CJobDlg& dlg) {
        const QString stage = dlg.StageLabel()->text();
        if (!stages.contains(stage))
            stages << stage;
        if (stage == U("正在接收分店数据") && dlg.StopButton()->isEnabled())
            dlg.StopButton()->click();
    });
    AdminContext ctx = Context();
    ctx.chooseFile = [&](bool, const QString&) { return path; };
    AdminReceiveBranch(ctx);
    CJobDlg::SetTickHook(previous);
    EXPECT_TRUE(stages.contains(U("正在接收分店数据"))) << stages.join(U("|")).toStdString();
    EXPECT_EQ(m_messages, QStringList{});
    EXPECT_EQ(DumpAllTables(Db()), before);
    EXPECT_FALSE(QFileInfo::exists(m_home.File(Exchange::kFileName)));
}

// The lines of a file name their bill by its key at the branch alone: a file in which bills of
// two branches share a 原编码 would join the lines of both to one bill, and is refused whole.
TEST_F(BranchReceiptTest, BillsOfTwoBranchesUnderOneKeyRefuseTheFile)
{
    FillBranch();
    const QString path = UploadBranch();
    ChangeFile(path, U("INSERT INTO 销货单 (销货日期, 销货分店, 原编码) SELECT 销货日期, '分店B', 原编码 FROM 销货单"));
    const QString before = DumpAllTables(Db());
    const CSaveOutcome out = ReceiveFile(path);
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_EQ(out.message, U("接收的文件中数据表“销货单”的原编码%1属于不同的分店，没有接收任何数据！")
                               .arg(Last(m_other, U("销货单"), U("销货单编码"))));
    EXPECT_EQ(DumpAllTables(Db()), before);
}
