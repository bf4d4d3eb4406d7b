// Today's accounts: the year figures (receipts, payments and profit by day of the year)
// over 100,000 purchase bills and 300,000 sales bills dated over the three years up to
// today, as the screen reads them when it opens, against raw queries summing the same
// amounts per day through the engine's own calls (raw SQLite, raw libpq). Goal: within 2x
// of the raw sums and under 1 s, on the file and on the server.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "finance/TodayAccounts.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

BenchData::Spec YearSpec()
{
    BenchData::Spec s;
    s.products = 1000;
    s.warehouses = 2;
    s.stockRows = 1000;
    s.movements = 1000;
    s.stockBills = 10;
    s.salesBills = 300000;
    s.linesPerSalesBill = 1;
    s.categories = 10;
    s.purchaseBills = 100000;
    return s;
}

struct Env {
    QTemporaryDir dir;
    BenchApp::Engine engine = BenchApp::Engine::File;
    bool open = false;
    void Use(BenchApp::Engine e)
    {
        if (open && e == engine)
            return;
        engine = e;
        open = true;
        BenchApp::OpenWorkingSet(e, YearSpec(), dir.path());
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

std::map<std::string, double> g_total; // engine → the year's receipts, to show both read the same bills

void YearFigures(benchmark::State& state, BenchApp::Engine e)
{
    TheEnv().Use(e);
    TodayAccounts::CYearFigures f;
    for (auto _ : state)
        f = TodayAccounts::ReadYearFigures(*theApp.m_pConnection);
    g_total[BenchApp::EngineName(e)] = f.totalReceipt;
}

void YearFiguresRaw(benchmark::State& state, BenchApp::Engine e)
{
    TheEnv().Use(e);
    const bool server = e == BenchApp::Engine::Server;
    auto day = [server](const char* column) {
        return server ? QStringLiteral("substr(CAST(%1 AS TEXT), 1, 10)").arg(QString::fromUtf8(column))
                      : QStringLiteral("substr(%1, 1, 10)").arg(QString::fromUtf8(column));
    };
    BenchApp::CRawStatement purchases(QStringLiteral("SELECT %1, SUM(应付金额), SUM(其他支出) FROM 进货单 GROUP BY %1")
                                          .arg(day("进货日期")));
    BenchApp::CRawStatement sales(
        QStringLiteral("SELECT %1, SUM(应收金额), SUM(利润) FROM 销货单 GROUP BY %1").arg(day("销货日期")));
    int rows = 0;
    for (auto _ : state)
        rows = purchases.Rows() + sales.Rows();
    state.counters["days"] = rows;
}

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& r) {
            const BenchData::Spec spec = YearSpec();
            std::printf("\n今日明细: year figures over %d purchase and %d sales bills (server: %s)\n", spec.purchaseBills,
                        spec.salesBills, BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                const double t = r.TimeOf("YearFigures/" + n), raw = r.TimeOf("YearFiguresRaw/" + n);
                std::printf("  %s: %.1f ms, %.2fx the raw sums per day (%.1f ms; goal 2x, < 1000 ms); receipts %.2f\n",
                            n.c_str(), t, raw > 0 ? t / raw : 0.0, raw, g_total[n]);
            }
        },
        [] { TheEnv.Drop(); },
        [] {
            using Fn = void (*)(benchmark::State&, BenchApp::Engine);
            const std::pair<const char*, Fn> benches[] = {{"YearFigures", YearFigures}, {"YearFiguresRaw", YearFiguresRaw}};
            for (BenchApp::Engine e : BenchApp::Engines())
                for (const auto& [name, fn] : benches)
                    benchmark::RegisterBenchmark((std::string(name) + "/" + BenchApp::EngineName(e)).c_str(),
                                                 [e, fn = fn](benchmark::State& s) { fn(s, e); })
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(5);
        });
}
