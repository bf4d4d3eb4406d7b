// Stock dispatch at the head office and stock receipt at a branch: products matched by the
// head office's 产品编码, null values keeping the branch's, new products keeping the code.
#include "ExchangeSites.h"

#include "admin/AdminCommands.h"
#include "admin/StockExchange.h"
#include "common/JobWindow.h"
#include "core/Rights.h"
#include "save/BoundWrites.h"
#include "stock/StockListWrite.h"
#include "support/TableDump.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <limits>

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
        Product(m_other, 5, "总店甲", 30, 40, U("分店备注"));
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

    StockExchange::Counts counts;
    const CSaveOutcome out = ReceiveAt(m_other, m_otherHome.Dir(), path, [&](CDbConnection& main, CDbConnection& file) {
        return StockExchange::ReceiveStock(main, file, &counts);
    });
    ASSERT_TRUE(out.Saved()) << out.message.toStdString();
    EXPECT_EQ(out.message, QString());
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
    EXPECT_EQ(Db().QueryValue(U("SELECT 库存数 FROM 产品 WHERE 产品编码=5")).toDouble(), 70);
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
    const QString before = DumpAllTables(m_other);
    const CSaveOutcome out = ReceiveAt(m_other, m_otherHome.Dir(), path, [](CDbConnection& main, CDbConnection& file) {
        return StockExchange::ReceiveStock(main, file);
    });
    EXPECT_EQ(out.status, SaveStatus::Refused);
    EXPECT_TRUE(out.message.startsWith(U("接收的文件中产品“总店乙”(编码9)的数据有误："))) << out.message.toStdString();
    EXPECT_EQ(DumpAllTables(m_other), before);

    // an amount too large to be kept to cents
    {
        CDbConnection file;
        file.Open(path);
        file.Execute(U("UPDATE 产品 SET 零售价=1"));
        file.Execute(U("UPDATE 产品 SET 出库金额=1e308 WHERE 产品编码=5"));
    }
    const CSaveOutcome amount = ReceiveAt(m_other, m_otherHome.Dir(), path, [](CDbConnection& main, CDbConnection& file) {
        return StockExchange::ReceiveStock(main, file);
    });
    EXPECT_EQ(amount.status, SaveStatus::Refused);
    EXPECT_EQ(amount.message, U("接收的文件中产品“总店甲”(编码5)的数据有误：字段“出库金额”: 数值溢出，没有接收任何数据！"));
    EXPECT_EQ(DumpAllTables(m_other), before);
}

// One rule for what a product's counts may hold, kept alike by the stock list's save, the
// dispatch and the receipt: each count empty or a finite number, 库存数 apart from 门店数 +
// 仓库数 included (the list allows it). What the list takes the dispatch sends and every
// branch receives as it is; what breaks the rule is refused by each, the product named.
TEST_F(StockExchangeTest, TheListTheDispatchAndTheReceiptHoldOneRuleForTheCounts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        const char* field;
        const char* typed; // into the stock list
        QVariant value;    // held by product 9 (总店乙) at the head office
        const char* reason; // the refusal's reason (none: taken everywhere)
    } cases[] = {
        {"库存数 apart from 门店数 + 仓库数", "库存数", "140", 140.0, nullptr},
        {"a count below 0", "门店数", "-3.5", -3.5, nullptr},
        {"an endless 库存数", "库存数", "inf", inf, "字段“库存数”: 数值溢出"},
        {"an endless 仓库数", "仓库数", "-inf", -inf, "字段“仓库数”: 数值溢出"},
    };
    const QString path = m_home.Dir() + Exchange::DatedName(U("总店"), Day(), Exchange::kStockTail);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // the stock list's save
        {
            CRecordset probe;
            probe.Open(Db(), U("SELECT * FROM 产品 where false"));
            probe.AddNew();
            QVariant value;
            bool skip = false;
            const QString refused = StockListWrite::ConvertCell(probe, U(c.field), U(c.typed), value, skip);
            probe.CancelUpdate();
            EXPECT_EQ(refused.isEmpty(), c.reason == nullptr) << refused.toStdString();
        }
        // the dispatch of the head office holding it
        Db().Execute(U("UPDATE 产品 SET 门店数=50, 仓库数=80, 库存数=130 WHERE 产品编码=9"));
        Db().Execute(U("UPDATE 产品 SET %1=? WHERE 产品编码=9").arg(U(c.field)), {c.value});
        QFile::remove(path);
        const QByteArray exchange = m_home.ReadBytes(Exchange::kFileName);
        const CSaveOutcome sent = StockExchange::SendStock(Db(), m_home.Dir(), U("总仓"), Day());
        if (c.reason) {
            EXPECT_EQ(sent.status, SaveStatus::Refused);
            EXPECT_EQ(sent.message, U("产品“总店乙”(编码9)的数据有误：%1，没有下发库存数据！").arg(U(c.reason)));
            EXPECT_FALSE(QFileInfo::exists(path)) << "nothing saved";
            EXPECT_EQ(m_home.ReadBytes(Exchange::kFileName), exchange);
        } else {
            ASSERT_TRUE(sent.Saved()) << sent.message.toStdString();
            const CSaveOutcome got = ReceiveAt(m_other, m_otherHome.Dir(), path, [](CDbConnection& main, CDbConnection& file) {
                return StockExchange::ReceiveStock(main, file);
            });
            ASSERT_TRUE(got.Saved()) << got.message.toStdString();
            for (const char* field : {"门店数", "仓库数", "库存数"})
                EXPECT_EQ(Num(m_other, U("SELECT %1 FROM 产品 WHERE 产品编码=9").arg(U(field))),
                          Num(Db(), U("SELECT %1 FROM 产品 WHERE 产品编码=9").arg(U(field))))
                    << field << ": the branch holds the head office's counts";
        }
        Db().Execute(U("UPDATE 产品 SET 门店数=1, 仓库数=1, 库存数=2 WHERE 产品编码=9"));
        // the receipt of a file holding it
        if (!c.reason)
            continue;
        QFile::remove(path);
        ASSERT_TRUE(StockExchange::SendStock(Db(), m_home.Dir(), U("总仓"), Day()).Saved());
        {
            CDbConnection file;
            file.Open(path);
            file.Execute(U("UPDATE 产品 SET %1=? WHERE 产品编码=9").arg(U(c.field)), {c.value});
        }
        const QString before = DumpAllTables(m_other);
        const CSaveOutcome got = ReceiveAt(m_other, m_otherHome.Dir(), path, [](CDbConnection& main, CDbConnection& file) {
            return StockExchange::ReceiveStock(main, file);
        });
        EXPECT_EQ(got.status, SaveStatus::Refused);
        EXPECT_EQ(got.message, U("接收的文件中产品“总店乙”(编码9)的数据有误：%1，没有接收任何数据！").arg(U(c.reason)));
        EXPECT_EQ(DumpAllTables(m_other), before);
    }
}

// A product the branch made itself under a code that the head office gives to another product
// is the branch's: the receipt leaves it and its counts alone and names its code. Here the
// second site sends and the program's own site receives.
TEST_F(StockExchangeTest, ABranchProductOfTheSameCodeIsLeftAloneAndListed)
{
    Product(m_other, 100001, "总店新桌子", 1, 2);
    Product(m_other, 9, " 总店乙 ", 8, 8); // the same product as the branch's 9
    Product(Db(), 100001, "分店自建椅子", 5, 6, U("自建"));
    ASSERT_TRUE(StockExchange::SendStock(m_other, m_otherHome.Dir(), U("总仓"), Day()).Saved());
    const QString path = m_otherHome.Dir() + Exchange::DatedName(U("总店"), Day(), Exchange::kStockTail);
    auto rowsOf = [this](const char* name) { return DumpAllTables(Db()).split(U("\n")).filter(U(name)); };
    const QStringList own = rowsOf("分店自建椅子");
    AdminContext ctx = Context();
    ctx.chooseFile = [&](bool, const QString&) { return path; };
    AdminReceiveStock(ctx);
    EXPECT_EQ(m_messages, QStringList{U("以下产品编码在本店已是别的产品，这些产品没有接收：\n100001")});
    EXPECT_EQ(rowsOf("分店自建椅子"), own);
    const auto value = [this](const char* column, int code) {
        return Db().QueryValue(U("SELECT %1 FROM 产品 WHERE 产品编码=?").arg(U(column)), {code}).toString();
    };
    EXPECT_EQ(value("库存数", 9), U("16")); // the same product takes the head office's figures
    EXPECT_EQ(value("产品名称", 6), U("分店丙")); // new here, with its code
    EXPECT_EQ(value("库存数", 5), U("70"));
    EXPECT_EQ(Count(Db(), U("产品")), 4);
}

// The dispatch writes a new file of the program's own making: what the exchange file held
// before (a trigger placed in it, a received file) is neither run nor sent on.
TEST_F(StockExchangeTest, TheDispatchFileIsMadeAfreshWhateverTheExchangeFileHeld)
{
    ASSERT_TRUE(StockExchange::SendStock(Db(), m_home.Dir(), U("总仓"), Day()).Saved());
    {
        CDbConnection file;
        file.Open(Exchange::ExchangePath(m_home.Dir()));
        file.Execute(U("CREATE TRIGGER t_价 AFTER INSERT ON 产品 BEGIN UPDATE 产品 SET 零售价=0.01; END"));
        file.Execute(U("CREATE TABLE 多余 (x INTEGER)"));
    }
    ASSERT_TRUE(StockExchange::SendStock(Db(), m_home.Dir(), U("总仓"), Day()).Saved());
    const QString path = m_home.Dir() + Exchange::DatedName(U("总店"), Day(), Exchange::kStockTail);
    for (const QString& file : {path, Exchange::ExchangePath(m_home.Dir())}) {
        QString why;
        EXPECT_TRUE(Exchange::CheckExchangeFile(file, &why)) << why.toStdString();
        CDbConnection c;
        c.Open(file);
        EXPECT_EQ(c.QueryValue(U("SELECT 零售价 FROM 产品 WHERE 产品编码=5")).toDouble(), 12.5);
        EXPECT_EQ(Count(c, U("产品")), 2);
    }
}

// 库存数据下发 and 库存数据接收 run beside the window with their stages and progress; 停止 during
// the receipt writes nothing and leaves the exchange file as it was.
TEST_F(StockExchangeTest, TheStockCommandsRunBesideTheWindowAndAStopWritesNothing)
{
    constexpr int kProducts = 20000;
    for (CDbConnection* site : {&Db(), &m_other}) {
        QList<QVariantList> rows;
        for (int code = 100; code < 100 + kProducts; ++code)
            rows << QVariantList{code, U("品%1").arg(code), code % 7, code % 5, code % 7 + code % 5};
        CUnitOfWork work(*site);
        BoundWrites::AddRows(*site, U("产品"), {U("产品编码"), U("产品名称"), U("门店数"), U("仓库数"), U("库存数")}, rows,
                             BoundWrites::Answer::Ahead);
        work.Commit();
    }
    m_other.Execute(U("UPDATE 产品 SET 仓库数=仓库数+1, 库存数=库存数+1"));
    theApp.m_strWarehouseName = U("总仓");
    QStringList stages;
    bool stop = false;
    const CJobDlg::TickHook previous = CJobDlg::SetTickHook([&](CJobDlg& dlg) {
        const QString stage = dlg.StageLabel()->text();
        if (!stages.contains(stage))
            stages << stage;
        if (stop && stage == U("正在接收产品") && dlg.StopButton()->isEnabled())
            dlg.StopButton()->click();
    });
    // the dispatch at the program's own site
    AdminSendStock(Context());
    const QString sent = m_home.Dir() + Exchange::DatedName(U("总店"), QDate::currentDate(), Exchange::kStockTail);
    EXPECT_EQ(m_messages, QStringList{U("今日数据已经保存到") + sent + U("中!")});
    EXPECT_TRUE(stages.contains(U("正在复制产品"))) << stages.join(U("|")).toStdString();

    // the receipt of the other site's file, stopped
    ASSERT_TRUE(StockExchange::SendStock(m_other, m_otherHome.Dir(), U("总仓"), Day()).Saved());
    const QString path = m_otherHome.Dir() + Exchange::DatedName(U("总店"), Day(), Exchange::kStockTail);
    const QByteArray exchange = m_home.ReadBytes(Exchange::kFileName);
    const QString before = DumpAllTables(Db());
    AdminContext ctx = Context();
    ctx.chooseFile = [&](bool, const QString&) { return path; };
    m_messages.clear();
    stages.clear();
    stop = true;
    AdminReceiveStock(ctx);
    CJobDlg::SetTickHook(previous);
    EXPECT_TRUE(stages.contains(U("正在接收产品"))) << stages.join(U("|")).toStdString();
    EXPECT_EQ(m_messages, QStringList{});
    EXPECT_EQ(DumpAllTables(Db()), before);
    EXPECT_EQ(m_home.ReadBytes(Exchange::kFileName), exchange);

    // received whole
    AdminReceiveStock(ctx);
    EXPECT_EQ(m_messages, QStringList{});
    EXPECT_EQ(Num(Db(), U("SELECT SUM(仓库数) FROM 产品 WHERE 产品编码>=100")),
              Num(m_other, U("SELECT SUM(仓库数) FROM 产品 WHERE 产品编码>=100")));
}
