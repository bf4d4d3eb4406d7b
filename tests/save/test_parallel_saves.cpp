// Saves of the same products from several workstations at once, each its own process: every
// count ends equal to its movements, every cent of the cash sales is in the journal's totals,
// and no workstation is shown an error. This test program started again with
// VENDARON_PS_HOME set is one workstation (ParallelSaves.Workstation).
#include "support/AppFixture.h"
#include "support/TableQuestions.h"
#include "support/Workstations.h"

#include "core/Rights.h"
#include "db/Recordset.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"
#include "save/BillHeader.h"
#include "settlement/OperatorContexts.h"
#include "settlement/SlipReturn.h"
#include "save/JournalWriter.h"
#include "stock/StockBill.h"
#include "stock/StockModel.h"

#include <QFile>
#include <QThread>

#include <memory>
#include <vector>

using Workstations::Env;

namespace {

constexpr int kWorkstations = 4, kRounds = 3; // each round: one stock-in bill and one cash sale
constexpr double kIn = 3, kOut = 1, kPrice = 10.25;

StockBillData StockIn(const QList<qlonglong>& codes)
{
    StockBillData b;
    b.mode = 1;
    b.billCode = TakeBillHeader(*theApp.m_pConnection, BillHeaderKind::StockBill(),
                                StockBillHeaderFields(1, theApp.m_strUser, QString()));
    b.billDate = HeaderToday();
    b.handler = theApp.m_strUser;
    b.docNo = QStringLiteral("R") + b.billCode;
    for (const qlonglong code : codes) {
        StockBillLine l;
        l[SL_DATE] = b.billDate;
        l[SL_CODE] = QString::number(code);
        l[SL_NAME] = QStringLiteral("椅子");
        l[SL_QTY] = QString::number(kIn);
        l[SL_UNIT] = QStringLiteral("个");
        l[SL_REASON] = StockModel::kIn;
        l[SL_DIRECTION] = StockModel::kIn;
        l[SL_INTERNAL] = StockModel::kNo;
        l[SL_WAREHOUSE] = QStringLiteral("W1");
        l[SL_WH_CODE] = QStringLiteral("001");
        l[SL_DOC_NO] = b.docNo;
        b.lines << l;
    }
    return b;
}

SalesSaveDoc CashSale(const QList<qlonglong>& codes)
{
    SalesSaveDoc doc;
    doc.mode = QStringLiteral("销售单");
    doc.billCode = SalesContinue::PrepareNext(*theApp.m_pConnection, doc.mode, theApp.m_strUser, QString()).billCode;
    doc.billDate = HeaderToday();
    doc.customer = QStringLiteral("散客");
    doc.docNo = QStringLiteral("S") + doc.billCode;
    doc.credit = false;
    doc.reduceStock = true;
    doc.autoStockOut = true;
    for (const qlonglong code : codes) {
        SalesSaveLine line;
        line.SetCell(SalesField::Link, doc.billCode);
        line.SetCell(SalesField::Code, QString::number(code));
        line.SetCell(SalesField::Name, QStringLiteral("椅子"));
        line.SetCell(SalesField::Qty, QString::number(kOut));
        line.SetCell(SalesField::Unit, QStringLiteral("个"));
        line.SetCell(SalesField::Price, QString::number(kPrice, 'f', 2));
        line.SetCell(SalesField::Place, QStringLiteral("W1"));
        line.SetCell(SalesField::Settle, QStringLiteral("现金"));
        line.SetCell(SalesField::Customer, doc.customer);
        line.SetCell(SalesField::WarehouseCode, QStringLiteral("001"));
        line.SetCell(SalesField::Amount, QString::number(kOut * kPrice, 'f', 2));
        doc.lines << line;
        doc.total += kOut * kPrice;
    }
    return doc;
}

} // namespace

// One workstation: kRounds stock-in bills and cash sales of the products VENDARON_PS_CODES in
// the account set of VENDARON_PS_HOME, with VENDARON_PS_RETURNS set each sale's first line
// returned after it (kOut back, in cash); every message it would show fails it.
TEST(ParallelSaves, Workstation)
{
    const QString home = Env("VENDARON_PS_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "one workstation of the parallel-save test";
    Workstations::Open(home, true); // every question answered Yes
    QList<qlonglong> codes;
    for (const QString& c : Env("VENDARON_PS_CODES").split(QLatin1Char(',')))
        codes << c.toLongLong();
    for (int round = 0; round < kRounds; ++round) {
        StockBillData in = StockIn(codes);
        CTableQuestions ask;
        ASSERT_EQ(StockBill::Save(theApp.SaveContext(), in, ask), SaveStatus::Saved);
        SalesSaveDoc sale = CashSale(codes);
        ASSERT_EQ(SalesSave::Save(theApp.SaveContext(), sale, ask), SaveStatus::Saved);
        if (Env("VENDARON_PS_RETURNS") == QLatin1String("1")) {
            const qlonglong bill = sale.billCode.toLongLong();
            const qlonglong line = theApp.m_pConnection
                                       ->QueryValue(QStringLiteral("SELECT 序号 FROM 销货明细 WHERE 销货单编码=? AND 产品编码=?"),
                                                    {bill, codes.front()})
                                       .toLongLong();
            const SlipReturn::Context ctx = OperatorReturnContext(QStringLiteral("销售单查询"), false);
            const CSaveOutcome back = SlipReturn::ReturnPart(*theApp.m_pConnection, ctx, ask, {line, bill}, [](QString* t) {
                *t = QString::number(kOut);
                return true;
            });
            ASSERT_EQ(back.status, SaveStatus::Saved) << back.message.toStdString();
        }
    }
    theApp.m_pConnection->Close();
}

// One workstation of the new-name test: one cash sale of product VENDARON_PS_CODES by the
// salesperson 新员工 with a credit to the customer 新客户, neither of them stored yet, in the
// account set of VENDARON_PS_NEWNAME_HOME. The first workstation (VENDARON_PS_FIRST=1) stops
// once its sale has made their rows, until the second has begun its own sale (the file "go"),
// and a moment longer; the second begins once the first has stopped (the file "held").
TEST(ParallelSaves, NewNameWorkstation)
{
    const QString home = Env("VENDARON_PS_NEWNAME_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "one workstation of the new-name test";
    Workstations::Open(home, true); // every question answered Yes
    const auto WaitFor = [&](const char* name) {
        for (int i = 0; i < 1200 && !QFile::exists(home + QString::fromUtf8(name)); ++i)
            QThread::msleep(50);
    };
    const bool first = Env("VENDARON_PS_FIRST") == QLatin1String("1");
    bool held = false;
    if (first)
        SalesSave::SetWriteProbe([&] {
            if (held)
                return;
            CDbConnection& conn = *theApp.m_pConnection;
            if (conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM 员工 WHERE 姓名='新员工'")).toInt() == 0
                || conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM 客户 WHERE 客户名='新客户'")).toInt() == 0)
                return;
            held = true;
            QFile(home + QStringLiteral("held")).open(QIODevice::WriteOnly);
            WaitFor("go");
            QThread::msleep(1500);
        });
    else
        WaitFor("held");
    if (!first) // on a file the first holds it: the second's bill number waits for it too
        QFile(home + QStringLiteral("go")).open(QIODevice::WriteOnly);
    SalesSaveDoc sale = CashSale({Env("VENDARON_PS_CODES").toLongLong()});
    sale.lines[0].SetCell(SalesField::Employee, QStringLiteral("新员工"));
    sale.lines[0].credit = PartyCredit{true, QStringLiteral("新客户"), 10, 9};
    CTableQuestions ask;
    EXPECT_EQ(SalesSave::Save(theApp.SaveContext(), sale, ask), SaveStatus::Saved);
    SalesSave::SetWriteProbe({});
    theApp.m_pConnection->Close();
}

class ParallelSavesTest : public AppFixture {
protected:
    // Four workstations on the same four products, the first `returning` of them returning
    // a line of each of their sales; then every count, stock row and cent is checked.
    QString AddProduct(const QString& spec)
    {
        Db().Execute(QStringLiteral("INSERT INTO 产品 (产品名称, 产品类别, 规格型号, 单位, 仓库代号, 门店数, 仓库数, 库存数) "
                                    "VALUES (?, '家具', ?, '个', '001', 0, 100, 100)"),
                     {QStringLiteral("椅子"), spec});
        return Db().QueryValue(QStringLiteral("SELECT MAX(产品编码) FROM 产品")).toString();
    }
    void RunAndCheck(int returning)
    {
        Db().Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001','W1')"));
        CJournalWriter(Db()).ResetTotals();
        QStringList codes;
        for (int i = 0; i < 4; ++i)
            codes << AddProduct(QStringLiteral("A%1").arg(i));
        const qlonglong journalBefore = Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 收支明细表")).toLongLong();
        Db().Close(); // the workstations open it themselves

        QObject owner;
        std::vector<QProcess*> workstations;
        for (int w = 0; w < kWorkstations; ++w) {
            workstations.push_back(Workstations::Start(
                owner, "ParallelSaves.Workstation",
                {{"VENDARON_PS_HOME", m_home.Dir()},
                 {"VENDARON_PS_CODES", codes.join(QLatin1Char(','))},
                 {"VENDARON_PS_RETURNS", w < returning ? QStringLiteral("1") : QStringLiteral("0")}}));
        }
        Workstations::Await(workstations);

        theApp.OpenConnection();
        const double moved = kWorkstations * kRounds * (kIn - kOut);
        const double returned = returning * kRounds * kOut; // all on the first product
        for (const QString& code : codes) {
            const double back = code == codes.front() ? returned : 0;
            for (const char* field : {"仓库数", "库存数"})
                EXPECT_DOUBLE_EQ(Db().QueryValue(QStringLiteral("SELECT %1 FROM 产品 WHERE 产品编码=?").arg(QString::fromUtf8(field)),
                                                 {code.toLongLong()})
                                     .toDouble(),
                                 100 + moved + back)
                    << code.toStdString() << ' ' << field;
            EXPECT_DOUBLE_EQ(Db().QueryValue(QStringLiteral("SELECT SUM(产品数量) FROM 产品仓库分布 WHERE 产品编码=? AND 仓库名称='W1'"),
                                             {code.toLongLong()})
                                 .toDouble(),
                             moved)
                << code.toStdString();
            EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 产品仓库分布 WHERE 产品编码=?"), {code.toLongLong()})
                          .toInt(),
                      1)
                << code.toStdString();
        }
        const double cash = kWorkstations * kRounds * 4 * kOut * kPrice - returned * kPrice;
        EXPECT_NEAR(Db().QueryValue(QStringLiteral("SELECT 现金 FROM 收支明细表0 WHERE 收支类别='合计项'")).toDouble(), cash, 0.001);
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 收支明细表")).toLongLong() - journalBefore,
                  kWorkstations * kRounds + returning * kRounds);
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    }
};

TEST_F(ParallelSavesTest, SameProductsFromFourWorkstationsEndExact)
{
    RunAndCheck(0);
}

// Returns of sales lines beside the sales and stock bills of the same products.
TEST_F(ParallelSavesTest, ReturnsBesideSalesOfTheSameProductsEndExact)
{
    RunAndCheck(2);
}

// Different products from each workstation whose sales share one statistics row (the same
// name and model), and an operation log whose old rows every save writes over: every sale
// is counted in the row, every save logged once, and each product's counts are its own.
TEST_F(ParallelSavesTest, DifferentProductsSharingAStatisticsRowEndExact)
{
    Db().Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001','W1')"));
    CJournalWriter(Db()).ResetTotals();
    std::vector<QStringList> codes(kWorkstations);
    for (int w = 0; w < kWorkstations; ++w)
        for (int i = 0; i < 2; ++i)
            codes[size_t(w)] << AddProduct(QStringLiteral("B%1").arg(i));
    for (const char* spec : {"B0", "B1"})
        Db().Execute(QStringLiteral("INSERT INTO 产品类别月销售统计 (产品类别, 小计, 合计) VALUES (?, 0, 0)"),
                     {SalesSave::StatisticsKey(QStringLiteral("椅子"), QString::fromUtf8(spec))});
    // a log older than its retention: every save writes over its oldest row
    for (int i = 0; i < 3; ++i)
        Db().Execute(QStringLiteral("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?, '李四', '入库', '旧')"),
                     {QStringLiteral("2020-01-0%1 08:00:00").arg(i + 1)});
    Db().Close();

    QObject owner;
    std::vector<QProcess*> workstations;
    for (int w = 0; w < kWorkstations; ++w) {
        workstations.push_back(Workstations::Start(owner, "ParallelSaves.Workstation",
                                                {{"VENDARON_PS_HOME", m_home.Dir()},
                                                 {"VENDARON_PS_CODES", codes[size_t(w)].join(QLatin1Char(','))}}));
    }
    Workstations::Await(workstations);

    theApp.OpenConnection();
    for (const char* spec : {"B0", "B1"}) {
        const QString key = SalesSave::StatisticsKey(QStringLiteral("椅子"), QString::fromUtf8(spec));
        EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 产品类别月销售统计 WHERE 产品类别=?"), {key}).toInt(), 1)
            << spec;
        EXPECT_DOUBLE_EQ(Db().QueryValue(QStringLiteral("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别=?"), {key}).toDouble(),
                         kWorkstations * kRounds * kOut)
            << spec;
    }
    // one row for each save, none written over by another
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 操作记录 WHERE 日期>=?"), {QStringLiteral("2021-01-01")}).toInt(),
              kWorkstations * kRounds * 2);
    for (const QStringList& own : codes)
        for (const QString& code : own)
            EXPECT_DOUBLE_EQ(Db().QueryValue(QStringLiteral("SELECT 库存数 FROM 产品 WHERE 产品编码=?"), {code.toLongLong()}).toDouble(),
                             100 + kRounds * (kIn - kOut))
                << code.toStdString();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
}

// Two workstations whose sales at the same moment each make the first row of the same new
// salesperson, customer and statistics key (two products of one name and model): one row of
// each is made, and it holds both sales.
TEST_F(ParallelSavesTest, TwoSalesMakingTheSameNewNamesMakeOneRowOfEach)
{
    Db().Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001','W1')"));
    CJournalWriter(Db()).ResetTotals();
    const QStringList codes{AddProduct(QStringLiteral("C0")), AddProduct(QStringLiteral("C0"))};
    Db().Close();

    QObject owner;
    std::vector<QProcess*> workstations;
    for (int w = 0; w < 2; ++w) {
        workstations.push_back(Workstations::Start(owner, "ParallelSaves.NewNameWorkstation",
                                                {{"VENDARON_PS_NEWNAME_HOME", m_home.Dir()},
                                                 {"VENDARON_PS_CODES", codes[w]},
                                                 {"VENDARON_PS_FIRST", w == 0 ? QStringLiteral("1") : QStringLiteral("0")}}));
    }
    Workstations::Await(workstations);

    theApp.OpenConnection();
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 员工 WHERE 姓名='新员工'")).toInt(), 1);
    EXPECT_DOUBLE_EQ(Db().QueryValue(QStringLiteral("SELECT 业务量 FROM 员工 WHERE 姓名='新员工'")).toDouble(), 2 * kOut);
    EXPECT_NEAR(Db().QueryValue(QStringLiteral("SELECT 当月业绩 FROM 员工 WHERE 姓名='新员工'")).toDouble(), 2 * kOut * kPrice,
                0.001);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 客户 WHERE 客户名='新客户'")).toInt(), 1);
    EXPECT_DOUBLE_EQ(Db().QueryValue(QStringLiteral("SELECT 积分 FROM 客户 WHERE 客户名='新客户'")).toDouble(), 20);
    const QString key = SalesSave::StatisticsKey(QStringLiteral("椅子"), QStringLiteral("C0"));
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT COUNT(*) FROM 产品类别月销售统计 WHERE 产品类别=?"), {key}).toInt(), 1);
    EXPECT_DOUBLE_EQ(Db().QueryValue(QStringLiteral("SELECT 合计 FROM 产品类别月销售统计 WHERE 产品类别=?"), {key}).toDouble(),
                     2 * kOut);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
}
