// The stock-out analysis of the cost screen on 100,000 products (5,000 of them finished) and
// 1,000,000 movements, 50,000 of the stock-outs issued for a finished product: the products
// read, the stock-outs read once and matched, one composition file written per finished
// product; against one raw scan of the same stock-out movements, on the file and on the
// server. Goal: within 2x of the raw scan and under 10 s.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "workshop/StockOutAnalysis.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kFinished = 5000;
constexpr int kIssuedEvery = 20; // every 20th movement (a stock-out) names a finished product

BenchData::Spec Spec()
{
    return BenchData::CatalogueOnly(1000000);
}

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

struct Env {
    QTemporaryDir dir;
    int issued = 0;
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(Spec()), dir.path());
        // the stock-outs issued against production orders carry the finished product's entry
        BenchApp::RawExec("BEGIN");
        BenchApp::CRawStatement reason(U("UPDATE 出入库明细 SET 理由=? WHERE 序号=? AND 出入库='出库'"));
        for (int key = 1; key <= Spec().movements; key += kIssuedEvery) {
            const int finished = 1 + (key / (kIssuedEvery * 10)) % kFinished; // ten materials each
            issued += reason.Exec({U("生产单%1 沙发%2[%2]").arg(key % 97).arg(finished), key});
        }
        BenchApp::RawExec("COMMIT");
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

void BM_Analysis(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        state.PauseTiming();
        QDir(theApp.m_strDataDir + U("成本核算")).removeRecursively();
        state.ResumeTiming();
        const StockOutAnalysis::Result r = StockOutAnalysis::Run(*theApp.m_pConnection, theApp.m_strDataDir, U("成本核算"));
        state.counters["created"] = r.created;
        state.counters["updated"] = r.updated;
        state.counters["issued"] = TheEnv().issued;
    }
}

void BM_RawScan(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        BenchApp::CRawStatement scan(
            U("SELECT 产品编码, 产品名称, 数量, 理由 FROM 出入库明细 WHERE 出入库=? ORDER BY 序号"));
        state.counters["rows"] = scan.Rows({U("出库")});
    }
}

BENCHMARK(BM_Analysis)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawScan)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            const double raw = reporter.TimeOf("BM_RawScan");
            const double analysis = reporter.TimeOf("BM_Analysis");
            std::printf("\nstock-out analysis (100,000 products, 1,000,000 movements) %.0f ms (goal < 10000), "
                        "ratio to one raw scan of the stock-outs %.2f (goal <= 2)\n",
                        analysis, raw == 0 ? 0.0 : analysis / raw);
        },
        [] { TheEnv.Drop(); });
}
