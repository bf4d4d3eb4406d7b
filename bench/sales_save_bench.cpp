// A 100-line credit sales bill saved one after another on the generator's full account set
// (100,000 products in 8 warehouses, 250,000 stock rows, 1,000,000 movements, 20,000 sales
// bills), on the file and on the server: warehouse lines with the automatic stock-out, the
// monthly statistics, the salesperson's figures and the customer's credit, through the
// sales save as the bill screen calls it (its header reserved beforehand, every question
// answered Yes). Each save is timed on its own after a few untimed ones; the median and the
// 95th percentile are set against raw prepared statements doing the same writes (per line:
// the product read, the line, the salesperson, the statistics row, the movement, the stock
// row and the product's counts; then the header, the journal's totals row, the log and the
// customer, in one transaction) through the engine's own calls. Goal: p95 < 50 ms, <= 2x raw.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"

#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/PgEngine.h"
#include "sales/SalesContinue.h"
#include "sales/SalesSave.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const BenchData::Spec kSpec;
constexpr int kLines = 100;
constexpr int kBills = 100;
constexpr int kWarmUp = 5;
const QString kCustomer = QStringLiteral("客户1");
const QString kSeller = QStringLiteral("小王");

std::unique_ptr<QTemporaryDir> g_dir;
std::map<std::string, std::vector<double>> g_samples; // benchmark → ms per save
double g_trips = 0;                                     // the server's round trips per save
int g_rawTrips = 0;                                     // the raw side's, counted as it goes

qint64 RoundTrips()
{
    const auto* server = dynamic_cast<const CPgEngine*>(theApp.m_pConnection->Engine());
    return server ? server->RoundTrips() : 0;
}

void Open(BenchApp::Engine engine)
{
    if (!g_dir)
        g_dir = std::make_unique<QTemporaryDir>();
    BenchApp::OpenWorkingSet(engine, kSpec, g_dir->path());
    theApp.LoadWarehouseTables();
    theApp.m_strUser = QStringLiteral("管理员");
    theApp.m_strWarehouseCode.clear();
    theApp.m_strWarehouseName.clear();
    g_nRights = RIGHTS_ADMIN;
    CDbConnection& db = *theApp.m_pConnection;
    db.Execute(QStringLiteral("INSERT INTO 客户 (客户名, 积分) VALUES (?, 0)"), {kCustomer});
    db.Execute(QStringLiteral("INSERT INTO 员工 (姓名, 业务量, 当月业绩) VALUES (?, 0, 0)"), {kSeller});
    // the month's statistics so far: a row for one product in fifty (the saves add to those
    // and make the others), its planner figures up to date on both sides
    BenchApp::RawExec("INSERT INTO 产品类别月销售统计 (产品类别, 小计, 合计) "
                      "SELECT 产品名称 || '(' || 规格型号 || ')', 1, 1 FROM 产品 WHERE 产品编码 % 50 = 0");
    BenchApp::RawExec("ANALYZE 产品类别月销售统计");
    SetMessageBoxHook([](const QString&, unsigned type) { return (type & MB_YESNO) == MB_YESNO ? int(IDYES) : int(IDOK); });
}

int ProductOf(int bill, int line)
{
    return int((qint64(bill) * 7919 + qint64(line) * 997) % kSpec.products) + 1;
}

// The bill as the screen holds it after its lines were entered: header reserved, 100 lines
// of one unit each from the product's own warehouse, on credit to one customer.
SalesSaveDoc MakeBill(int bill)
{
    CDbConnection& db = *theApp.m_pConnection;
    SalesSaveDoc doc;
    doc.mode = QStringLiteral("销售单");
    doc.billCode = SalesContinue::PrepareNext(db, doc.mode, theApp.m_strUser, theApp.m_strWarehouseCode).billCode;
    doc.billDate = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd"));
    doc.customer = kCustomer;
    doc.docNo = QString::number(900000 + bill);
    doc.credit = true;
    doc.reduceStock = true;
    doc.autoStockOut = true;
    for (int i = 0; i < kLines; ++i) {
        const int p = ProductOf(bill, i);
        const int wh = p % kSpec.warehouses;
        SalesSaveLine line;
        line.SetCell(SalesField::Link, doc.billCode);
        line.SetCell(SalesField::Code, QString::number(p));
        line.SetCell(SalesField::Name, QStringLiteral("沙发%1").arg(p));
        line.SetCell(SalesField::Qty, QStringLiteral("1"));
        line.SetCell(SalesField::Unit, QStringLiteral("件"));
        line.SetCell(SalesField::Price, QStringLiteral("250"));
        line.SetCell(SalesField::Place, QStringLiteral("成品仓库%1").arg(wh + 1));
        line.SetCell(SalesField::Settle, QStringLiteral("赊帐"));
        line.SetCell(SalesField::Customer, kCustomer);
        line.SetCell(SalesField::Employee, kSeller);
        line.SetCell(SalesField::WarehouseCode, BenchData::WarehouseCode(wh));
        line.SetCell(SalesField::Amount, QStringLiteral("250.00"));
        line.credit = PartyCredit{true, kCustomer, 250, 10};
        doc.lines << line;
        doc.total += 250;
        doc.heldCategory = BenchData::Category(kSpec, p);
    }
    return doc;
}

void SaveBills(benchmark::State& state, BenchApp::Engine engine)
{
    Open(engine);
    static int bill = 0;
    const std::string name = std::string("save/") + BenchApp::EngineName(engine);
    CYesQuestions yes;
    for (int i = 0; i < kWarmUp; ++i) {
        SalesSaveDoc doc = MakeBill(++bill);
        SalesSave::Save(theApp.SaveContext(), doc, yes);
    }
    qint64 trips = 0;
    for (auto _ : state) {
        SalesSaveDoc doc = MakeBill(++bill);
        const qint64 before = RoundTrips();
        QElapsedTimer t;
        t.start();
        if (!SalesSave::Save(theApp.SaveContext(), doc, yes))
            state.SkipWithError("save refused or failed");
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        trips += RoundTrips() - before;
        state.SetIterationTime(seconds);
        g_samples[name].push_back(seconds * 1000.0);
    }
    if (engine == BenchApp::Engine::Server)
        g_trips = double(trips) / kBills;
}

void SaveRaw(benchmark::State& state, BenchApp::Engine engine)
{
    Open(engine);
    using BenchApp::CRawStatement;
    static int bill = 0;
    const std::string name = std::string("raw/") + BenchApp::EngineName(engine);
    // the save's own writes, one statement each: per line the line, the movement, the stock
    // row, the product's counts, the statistics row of the product's key (its first row: the
    // bill's products are new to the statistics, as the save's are) and the retail price when
    // the sale is dearer; per bill the header, the salesperson, the customer, the journal's
    // totals row and the log. The reads a program without the save's batching needs: the
    // product and its statistics row, per line.
    const QString day = QLatin1Char('"') + QString::number(QDate::currentDate().day()) + QStringLiteral("日\"");
    CRawStatement product(QStringLiteral("SELECT 产品名称, 规格型号, 零售价, * FROM 产品 WHERE 产品编码=?"));
    CRawStatement line(QStringLiteral(
        "INSERT INTO 销货明细 (销货单编码, 产品编码, 产品, 数量, 单位, 单价, 存放地, 结帐情况, 客户名, 员工, 仓库代号, 金额) "
        "VALUES (?, ?, ?, 1, '件', 250, ?, '赊帐', ?, ?, ?, 250)"));
    CRawStatement statRead(QStringLiteral("SELECT * FROM 产品类别月销售统计 WHERE 产品类别=?"));
    CRawStatement statAdd(
        QStringLiteral("INSERT INTO 产品类别月销售统计 (产品类别, %1, 小计, 合计) VALUES (?, 1, 1, 1)").arg(day));
    CRawStatement statSet(QStringLiteral("UPDATE 产品类别月销售统计 SET %1=COALESCE(%1,0)+1, 小计=小计+1, 合计=合计+1 WHERE 产品类别=?").arg(day));
    CRawStatement retail(QStringLiteral("UPDATE 产品 SET 零售价=250 WHERE 产品编码=?"));
    CRawStatement move(QStringLiteral(
        "INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品类别, 产品名称, 数量, 单位, 理由, 产品编号, 出入库, 内部调整, "
        "仓库名称, 仓库代号, 单据编号, 单价) VALUES (0, ?, ?, ?, ?, 1, '件', '销售自动出库', ?, '出库', '否', ?, ?, ?, 250)"));
    CRawStatement stockRow(
        QStringLiteral("UPDATE 产品仓库分布 SET 产品数量=产品数量-1 WHERE 产品编码=? AND 仓库代号=?"));
    CRawStatement counts(QStringLiteral("UPDATE 产品 SET 仓库数=仓库数-1, 库存数=库存数-1, 出库数=出库数+1 WHERE 产品编码=?"));
    CRawStatement head(QStringLiteral(
        "UPDATE 销货单 SET 应收金额=?, 已收金额=0, 客户名=?, 单据编号=?, 销货日期=?, 利润=? WHERE 销货单编码=?"));
    CRawStatement seller(QStringLiteral("UPDATE 员工 SET 业务量=业务量+100, 当月业绩=当月业绩+25000 WHERE 姓名=?"));
    CRawStatement totals(QStringLiteral("UPDATE 收支明细表0 SET 债权=债权+? WHERE 收支类别='合计项'"));
    CRawStatement log(QStringLiteral("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?, '管理员', '销售单', ?)"));
    CRawStatement customer(QStringLiteral("UPDATE 客户 SET 积分=积分+?, 打折=10 WHERE 客户名=?"));
    qint64 statements = 0;
    auto saveRaw = [&](int b) {
        const QString key = SalesContinue::PrepareNext(*theApp.m_pConnection, QStringLiteral("销售单"), theApp.m_strUser,
                                                       theApp.m_strWarehouseCode)
                                .billCode;
        const QString stamp = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd"));
        QElapsedTimer t;
        t.start();
        BenchApp::RawExec("BEGIN");
        statements += 2 + 6 * kLines + 5;
        for (int i = 0; i < kLines; ++i) {
            const int p = ProductOf(1000000 + b, i);
            const int wh = p % kSpec.warehouses;
            const QString whName = QStringLiteral("成品仓库%1").arg(wh + 1);
            const QString category = BenchData::Category(kSpec, p);
            QString statKey;
            double retailPrice = 0;
            product.Each({p}, [&](const QVariantList& row) {
                statKey = SalesSave::StatisticsKey(row.value(0).toString(), row.value(1).toString());
                retailPrice = row.value(2).toDouble();
            });
            line.Exec({key.toLongLong(), p, QStringLiteral("沙发%1").arg(p), whName, kCustomer, kSeller,
                       BenchData::WarehouseCode(wh)});
            move.Exec({stamp, p, category, QStringLiteral("沙发%1").arg(p), kCustomer, whName, BenchData::WarehouseCode(wh), key});
            stockRow.Exec({p, BenchData::WarehouseCode(wh)});
            counts.Exec({p});
            if (retailPrice < 250) {
                retail.Exec({p});
                ++statements;
            }
            if (statRead.Rows({statKey}) == 0)
                statAdd.Exec({statKey});
            else
                statSet.Exec({statKey});
        }
        head.Exec({25000.0, kCustomer, QString::number(900000 + b), stamp, 0.0, key.toLongLong()});
        seller.Exec({kSeller});
        customer.Exec({25000.0, kCustomer});
        totals.Exec({25000.0});
        log.Exec({stamp, QStringLiteral("销售单编码:") + key});
        BenchApp::RawExec("COMMIT");
        return double(t.nsecsElapsed()) / 1e9;
    };
    for (int i = 0; i < kWarmUp; ++i)
        saveRaw(++bill);
    statements = 0;
    for (auto _ : state) {
        const double seconds = saveRaw(++bill);
        state.SetIterationTime(seconds);
        g_samples[name].push_back(seconds * 1000.0);
    }
    if (engine == BenchApp::Engine::Server)
        g_rawTrips = int(statements / kBills);
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter&) {
            std::printf("\n100-line credit sales bill, %d saves after %d untimed (ms; server: %s)\n", kBills, kWarmUp,
                        BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                const auto& save = g_samples["save/" + n];
                const auto& raw = g_samples["raw/" + n];
                const double p50 = Percentile(save, 0.5), p95 = Percentile(save, 0.95);
                const double r50 = Percentile(raw, 0.5), r95 = Percentile(raw, 0.95);
                std::printf("  %-6s save p50 %7.2f p95 %7.2f | raw p50 %7.2f p95 %7.2f | ratio p50 %.2fx p95 %.2fx "
                            "(goal p95 < 50 ms, <= 2x)%s\n",
                            n.c_str(), p50, p95, r50, r95, r50 > 0 ? p50 / r50 : 0.0, r95 > 0 ? p95 / r95 : 0.0,
                            p95 > 0 && p95 < 50 && r95 > 0 && p95 / r95 <= 2 ? "" : "   MISSED");
                if (e == BenchApp::Engine::Server)
                    std::printf("         round trips a bill: save %.0f, raw %d (a statement each, BEGIN and COMMIT)\n", g_trips,
                                g_rawTrips);
            }
        },
        [] {
            SetMessageBoxHook({});
            g_dir.reset();
        },
        [] {
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                benchmark::RegisterBenchmark(("SalesSave100/" + n).c_str(), [e](benchmark::State& s) { SaveBills(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(kBills);
                benchmark::RegisterBenchmark(("SalesSaveRaw100/" + n).c_str(), [e](benchmark::State& s) { SaveRaw(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(kBills);
            }
        });
}
