// Saving a goods receipt of 100 lines into an account set of 100,000 products and 1,000,000
// stock movements: the lines, the product updates (cost, prices, counts, unit numbers), the
// movement and per-warehouse rows, the header, the journal's totals row and its journal row,
// all in one unit of work; against the same writes with raw prepared statements (SQLite,
// libpq) in one transaction; on the file and on the server. Both sides save a few untimed
// bills first and then bills of their own products (the raw side never reuses the rows the
// save made, so that it adds its stock rows as the save does). Prints the time per bill and
// the ratio (goal: under 30 ms, within 2x), and on the server the round trips of a save. On
// the file the raw statements run on the engine's own connection, so they commit as the save
// does: through the write-ahead log, every commit synced (synchronous FULL), its pages taken
// into the file by the engine's checkpoint thread.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/PgEngine.h"
#include "purchasing/PurchaseBill.h"
#include "save/BillHeader.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kLines = 100;
constexpr int kWarmUp = 10; // a cold page cache reaches its steady state after some eight bills
constexpr int kRawRounds = 1000; // the raw side's first round: products the save never took

struct PurchaseEnv {
    QTemporaryDir dir;
    BenchData::Spec spec;
    PurchaseEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(spec), dir.path());
        theApp.LoadWarehouseTables();
        theApp.m_strUser = QStringLiteral("bench");
        g_nRights = RIGHTS_ADMIN;
        SetMessageBoxHook([](const QString&, unsigned) { return int(IDYES); });
    }
};

std::unique_ptr<PurchaseEnv> g_env;
double g_trips = 0; // the server's round trips per timed save

qint64 RoundTrips()
{
    const auto* server = dynamic_cast<const CPgEngine*>(theApp.m_pConnection->Engine());
    return server ? server->RoundTrips() : 0;
}

PurchaseEnv& Env()
{
    if (!g_env)
        g_env = std::make_unique<PurchaseEnv>();
    return *g_env;
}

// A cash receipt of kLines lines over products spread through the catalogue.
CPurchaseBill Receipt(int round)
{
    CPurchaseBill bill;
    bill.m_bCredit = false;
    bill.m_bCash = true;
    bill.m_bRound = false;
    bill.m_strDate = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd"));
    bill.m_strCode = TakeBillHeader(*theApp.m_pConnection, BillHeaderKind::Receipt(),
                                    {{QStringLiteral("进货日期"), bill.m_strDate}});
    bill.LoadLineFields(*theApp.m_pConnection);
    const PurchaseLayout lay = bill.Layout();
    for (int i = 0; i < kLines; ++i) {
        const int product = 1 + (round * 7919 + i * 997) % Env().spec.products;
        PurchaseLine& l = bill.AppendLine();
        l.SetCell(lay.link, bill.m_strCode);
        l.SetCell(lay.code, QString::number(product));
        l.SetCell(lay.name, QStringLiteral("产品%1").arg(product));
        l.SetCell(lay.date, bill.m_strDate);
        l.SetCell(lay.qty, QStringLiteral("3"));
        l.SetCell(lay.price, QStringLiteral("12.5"));
        l.SetCell(lay.store, g_strWarehouseName[i % std::max(1, g_nWarehouseCount)]);
        l.SetCell(lay.warehouse, BenchData::WarehouseCode(i % std::max(1, g_nWarehouseCount)));
        l.SetCell(lay.settle, QStringLiteral("现金"));
        l.SetCell(lay.supplier, QStringLiteral("供应商"));
        l.SetCell(lay.productNo, QStringLiteral("N%1").arg(i));
    }
    Purchase::RecalcAmounts(bill);
    return bill;
}

void SaveReceipt(benchmark::State& state)
{
    Env();
    int round = 0;
    CYesQuestions yes;
    qint64 trips = 0;
    for (int i = 0; i < kWarmUp; ++i) {
        CPurchaseBill bill = Receipt(round++);
        Purchase::SaveBill(theApp.SaveContext(), bill, yes);
    }
    for (auto _ : state) {
        state.PauseTiming();
        CPurchaseBill bill = Receipt(round++);
        const qint64 before = RoundTrips();
        state.ResumeTiming();
        if (!Purchase::SaveBill(theApp.SaveContext(), bill, yes))
            state.SkipWithError("save refused");
        trips += RoundTrips() - before;
    }
    g_trips = state.iterations() > 0 ? double(trips) / double(state.iterations()) : 0.0;
}

// The same rows written with prepared statements in one transaction.
void SaveReceiptRaw(benchmark::State& state)
{
    Env();
    using BenchApp::CRawStatement;
    CRawStatement line(QStringLiteral("INSERT INTO 进货明细 (进货单编码, 产品编码, 产品, 日期, 数量, 单价, 存放地, 结帐情况, "
                                      "供应商, 产品编号, 仓库代号, 金额) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    CRawStatement product(QStringLiteral("SELECT 成本价, 最后进价, 仓库数, 门店数, 产品编号, 单位 FROM 产品 WHERE 产品编码=?"));
    CRawStatement prices(QStringLiteral("UPDATE 产品 SET 成本价=?, 最后进价=?, 入库日期=?, 产品编号=? WHERE 产品编码=?"));
    CRawStatement counts(QStringLiteral("UPDATE 产品 SET 仓库数=COALESCE(仓库数,0)+?, 入库数=COALESCE(入库数,0)+?, "
                                        "库存数=COALESCE(仓库数,0)+?+COALESCE(门店数,0) WHERE 产品编码=?"));
    CRawStatement move(QStringLiteral("INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 单位, 理由, 出入库, "
                                      "内部调整, 仓库名称, 仓库代号, 单据编号, 单价) VALUES (0,?,?,?,?,?,?,?,?,?,?,?,?)"));
    CRawStatement stock(QStringLiteral("UPDATE 产品仓库分布 SET 产品数量=COALESCE(产品数量,0)+? WHERE 编号=(SELECT MIN(编号) "
                                       "FROM 产品仓库分布 WHERE 产品编码=? AND 仓库名称=?)"));
    CRawStatement stockAdd(QStringLiteral("INSERT INTO 产品仓库分布 (产品编码, 仓库名称, 产品数量) VALUES (?,?,?)"));
    CRawStatement header(QStringLiteral("UPDATE 进货单 SET 应付金额=?, 已付金额=?, 其他支出=?, 备注=?, 供应商=?, 原编码=?, "
                                        "仓库代号=? WHERE 进货单编码=?"));
    CRawStatement totals(QStringLiteral("UPDATE 收支明细表0 SET 现金=现金-?, 净资产=净资产-? WHERE 收支类别='合计项'"));
    CRawStatement journal(QStringLiteral("INSERT INTO 收支明细表 (日期, 收支类别, 收支名称, 收, 支, 支付方式, 现金, 净资产) "
                                         "VALUES (?,?,?,0,?,?,?,?)"));
    auto save = [&](const CPurchaseBill& bill) {
        const PurchaseLayout lay = bill.Layout();
        BenchApp::RawExec("BEGIN");
        double total = 0;
        for (const PurchaseLine& l : bill.m_lines) {
            const qlonglong code = l.Cell(lay.code).toLongLong();
            const double q = l.Cell(lay.qty).toDouble(), p = l.Cell(lay.price).toDouble();
            line.Exec({bill.m_strCode.toLongLong(), code, l.Cell(lay.name), l.Cell(lay.date), q, p, l.Cell(lay.store),
                       l.Cell(lay.settle), l.Cell(lay.supplier), l.Cell(lay.productNo), l.Cell(lay.warehouse), q * p});
            double c = 0, w = 0, m = 0;
            QString list;
            product.Each({code}, [&](const QVariantList& v) {
                c = v[0].toDouble();
                if (c == 0)
                    c = v[1].toDouble();
                w = v[2].toDouble();
                m = v[3].toDouble();
                list = v[4].toString();
            });
            c = (q * p + (w + m) * c) / (q + w + m);
            prices.Exec({c, p, bill.m_strDate, (list + QLatin1Char(',') + l.Cell(lay.productNo)).left(50), code});
            counts.Exec({q, q, q, code});
            move.Exec({bill.m_strDate, code, l.Cell(lay.name), q, QString(), QStringLiteral("进货增加"),
                       QStringLiteral("入库"), QStringLiteral("否"), l.Cell(lay.store), l.Cell(lay.warehouse),
                       bill.m_strCode, p});
            if (stock.Exec({q, code, l.Cell(lay.store)}) == 0)
                stockAdd.Exec({code, l.Cell(lay.store), q});
            total += q * p;
        }
        header.Exec({total, total, 0.0, QString(), bill.m_lines[0].Cell(lay.supplier), bill.m_strCode.toLongLong(),
                     bill.m_lines[0].Cell(lay.warehouse), bill.m_strCode.toLongLong()});
        totals.Exec({total, total});
        journal.Exec({bill.m_strDate + QStringLiteral(" 10:00:00"), QStringLiteral("进货"),
                      QStringLiteral("进货单[%1]现金支付").arg(bill.m_strCode), total, QStringLiteral("现金"), -total,
                      -total});
        BenchApp::RawExec("COMMIT");
    };
    int round = kRawRounds;
    for (int i = 0; i < kWarmUp; ++i)
        save(Receipt(round++));
    for (auto _ : state) {
        state.PauseTiming();
        const CPurchaseBill bill = Receipt(round++);
        state.ResumeTiming();
        save(bill);
    }
}

} // namespace

BENCHMARK(SaveReceipt)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(SaveReceiptRaw)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            const double ms = reporter.TimeOf("SaveReceipt"), raw = reporter.TimeOf("SaveReceiptRaw");
            const double ratio = raw > 0 ? ms / raw : 0.0;
            std::printf("\nGoods receipt of %d lines saved: %.1f ms per bill, %.2fx the raw prepared writes (%.1f ms) "
                        "(goal < 30 ms, 2x)%s\n",
                        kLines, ms, ratio, raw, ms > 0 && ms < 30 && raw > 0 && ratio <= 2 ? "" : "   MISSED");
            if (g_trips > 0)
                std::printf("  round trips a bill: %.0f\n", g_trips);
        },
        [] { g_env.reset(); });
}
