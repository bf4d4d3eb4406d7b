// A 100-line stock bill (header, lines, product counts, stock rows, movements in one unit
// of work) saved on the server over the local connection, beside the same save on the file
// engine, on the generated account set of 100,000 products in 8 warehouses with 250,000
// stock rows and 1,000,000 movements: the shared generator's bill, and a bill through the
// stock bill screen's own save. Each save is timed on its own, after a few untimed ones that
// bring the freshly copied set's pages into the engine's cache as a running server or an
// open file has them; the median, the 95th percentile and the requests sent to the server
// per bill are printed with the goal. The
// server is the one of libpq's environment (PGHOST, PGPORT, PGUSER …); without one the
// server part is skipped.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchStockBill.h"
#include "BenchTimes.h"

#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/PgEngine.h"
#include "save/BillHeader.h"
#include "stock/StockBill.h"
#include "save/StockModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

const BenchData::Spec kSpec;
constexpr int kBills = 60;
constexpr int kWarmUp = 20; // untimed saves before the timed ones

struct Engines {
    QTemporaryDir dir;
    std::unique_ptr<CDbConnection> file = std::make_unique<CDbConnection>();
    std::unique_ptr<CDbConnection> server = std::make_unique<CDbConnection>();
    QString serverCopy;
};
std::unique_ptr<Engines> g_engines;
std::map<std::string, std::vector<double>> g_samples; // benchmark → ms per save
std::map<std::string, std::pair<qint64, int>> g_trips; // benchmark → server requests, saves

// Requests the server answered on this connection so far (0 on a file).
qint64 RoundTrips(CDbConnection& conn)
{
    const auto* pg = dynamic_cast<const CPgEngine*>(conn.Engine());
    return pg ? pg->RoundTrips() : 0;
}

void SaveBills(benchmark::State& state, CDbConnection& conn, const std::string& name)
{
    static int bill = 0;
    std::vector<double>& samples = g_samples[name];
    for (int i = 0; i < kWarmUp; ++i)
        BenchData::SaveStockBill(conn, kSpec, ++bill);
    for (auto _ : state) {
        const qint64 tripsBefore = RoundTrips(conn);
        QElapsedTimer t;
        t.start();
        BenchData::SaveStockBill(conn, kSpec, ++bill);
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        g_trips[name].first += RoundTrips(conn) - tripsBefore;
        ++g_trips[name].second;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000.0);
    }
}

// A stock-in bill of 100 lines on products spread over the catalogue, each line into one of
// the warehouses with a unit number, saved by the stock bill screen's save on conn (lent to
// the application object meanwhile).
void SaveScreenBills(benchmark::State& state, std::unique_ptr<CDbConnection>& conn, const std::string& name)
{
    static int bill = 0;
    theApp.m_pConnection.swap(conn);
    theApp.LoadWarehouseTables();
    theApp.m_strUser = QStringLiteral("张三");
    g_nRights = RIGHTS_ADMIN;
    SetMessageBoxHook([](const QString&, unsigned) { return int(IDYES); });
    CDbConnection& db = *theApp.m_pConnection;
    auto makeBill = [&db] {
        ++bill;
        return BenchData::MakeStockInBill(db, QStringLiteral("S") + QString::number(bill), 100, kSpec.warehouses,
                                          [](int i) { return (bill * 7919 + i * 997) % kSpec.products + 1; });
    };
    CYesQuestions yes;
    for (int i = 0; i < kWarmUp; ++i) {
        StockBillData b = makeBill();
        StockBill::Save(theApp.SaveContext(), b, yes);
    }
    std::vector<double>& samples = g_samples["screen " + name];
    for (auto _ : state) {
        StockBillData b = makeBill();
        const qint64 tripsBefore = RoundTrips(db);
        QElapsedTimer t;
        t.start();
        if (!StockBill::Save(theApp.SaveContext(), b, yes))
            state.SkipWithError("save failed");
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1000.0);
        g_trips["screen " + name].first += RoundTrips(db) - tripsBefore;
        ++g_trips["screen " + name].second;
    }
    SetMessageBoxHook({});
    theApp.m_pConnection.swap(conn);
}

// What a unit of work costs the engine alone: one row changed and committed.
void CommitOneRow(benchmark::State& state, CDbConnection& conn)
{
    for (auto _ : state) {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("UPDATE 仓库 SET 仓库名称=仓库名称 WHERE 仓库代号='001'"));
        work.Commit();
    }
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_engines = std::make_unique<Engines>();
    g_engines->file->Open(BenchData::WorkingCopy(BenchData::CachedAccountSet(kSpec, true), g_engines->dir.path()));
    QString why;
    const bool server = BenchData::ServerAvailable(&why);
    if (server) {
        g_engines->serverCopy = QStringLiteral("vendaron_bench_copy_%1").arg(::getpid());
        g_engines->server->Open(BenchData::ServerWorkingCopy(BenchData::CachedServerAccountSet(kSpec), g_engines->serverCopy));
    } else {
        std::printf("no database server (%s): the server part is skipped\n", qPrintable(why));
    }

    benchmark::RegisterBenchmark("SaveStockBill100/file",
                                 [](benchmark::State& s) { SaveBills(s, *g_engines->file, "file"); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kBills);
    benchmark::RegisterBenchmark("StockBillScreenSave100/file",
                                 [](benchmark::State& s) { SaveScreenBills(s, g_engines->file, "file"); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(kBills);
    benchmark::RegisterBenchmark("CommitOneRow/file", [](benchmark::State& s) { CommitOneRow(s, *g_engines->file); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);
    if (server) {
        benchmark::RegisterBenchmark("SaveStockBill100/server",
                                     [](benchmark::State& s) { SaveBills(s, *g_engines->server, "server"); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kBills);
        benchmark::RegisterBenchmark("StockBillScreenSave100/server",
                                     [](benchmark::State& s) { SaveScreenBills(s, g_engines->server, "server"); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(kBills);
        benchmark::RegisterBenchmark("CommitOneRow/server",
                                     [](benchmark::State& s) { CommitOneRow(s, *g_engines->server); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(50);
    }

    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n100-line stock bill, %d saves each after %d untimed (ms)   median      p95   commit of one row   "
                "requests/bill\n",
                kBills, kWarmUp);
    for (const char* engine : {"file", "server", "screen file", "screen server"}) {
        const auto it = g_samples.find(engine);
        if (it == g_samples.end() || it->second.empty())
            continue;
        const double p95 = Percentile(it->second, 0.95);
        const auto trips = g_trips[engine];
        std::printf("  %-38s %8.2f %8.2f %10.3f %15.1f%s\n", engine, Percentile(it->second, 0.5), p95,
                    reporter.TimeOf(std::string("CommitOneRow/") + (std::string(engine).find("file") != std::string::npos ? "file" : "server")),
                    trips.second > 0 ? double(trips.first) / trips.second : 0.0,
                    std::string(engine).find("server") != std::string::npos ? (p95 < 100.0 ? "   goal p95 < 100: ok" : "   goal p95 < 100: MISSED")
                                                    : "");
    }
    const double fileP95 = Percentile(g_samples["file"], 0.95);
    const double serverP95 = Percentile(g_samples["server"], 0.95);
    if (fileP95 > 0 && serverP95 > 0)
        std::printf("  server/file p95 ratio: %.2f\n", serverP95 / fileP95);
    benchmark::Shutdown();
    g_engines->file->Close();
    if (server) {
        g_engines->server->Close();
        BenchData::DropServerCopy(g_engines->serverCopy);
    }
    g_engines.reset();
    return 0;
}
