// The product catalogue on 100,000 products, on the file and on the server: opening the
// list (first screen of rows), a category filter and a word search, each against the raw
// query of the same rows read column by column (raw SQLite, raw libpq). Prints the times
// and the ratios (goals: first screen under 200 ms, search under 100 ms, both within 3x
// of the raw query). Then, each in a fresh process: the screen opened on the whole list
// (its longest step on the window's thread while the list fills, goal under 100 ms, and
// the process's peak memory, goal under 150 MB) against the raw query of the whole list
// (its time, as one step would take it, and the peak memory of a process that reads it).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "core/VendaronApp.h"
#include "masterdata/CatalogModel.h"
#include "masterdata/ProductCatalogDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kProducts = 100000;
constexpr int kFirstScreen = 80;
const QString kWord = QStringLiteral("沙发123");

// The catalogue part of a shop's account set: the products, few other rows.
BenchData::Spec CatalogSpec()
{
    return BenchData::ProductsOnly(kProducts);
}

// A top category: a quarter of the products.
QString Category()
{
    return BenchData::CategoryPrefix(CatalogSpec(), 0).section(QLatin1Char('/'), 0, 0);
}

struct CatalogEnv {
    QTemporaryDir dir;
    CChoiceGridCtrl grid;
    CCatalogModel model;
    CatalogEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(CatalogSpec()), dir.path());
        g_nRights = RIGHTS_ADMIN;
        model.SetGrid(&grid);
        model.InitRights(g_nRights);
        model.BuildBaseQuery(g_nRights);
        model.LoadFields();
        model.ReadWidthFile(theApp.m_strAppDir + QStringLiteral("产品列表宽.txt"));
        model.SetUpGrid();
    }
};

// Made on first use, destroyed before the application object (the grid is a widget).
BenchApp::CEnvOnce<CatalogEnv> Env;

// Every row of a query through raw SQLite, each column read as the engine gives it.
void RawQuery(const SqlText& q, int* rows)
{
    *rows = BenchApp::RawRows(q);
}

void OpenFirstScreen(benchmark::State& state)
{
    CatalogEnv& env = Env();
    for (auto _ : state) {
        env.model.BeginListFill(env.model.OpeningQuery({}), kFirstScreen);
        // the rest of the list fills in steps after the first screen is shown
        state.PauseTiming();
        env.model.FinishFill();
        state.ResumeTiming();
    }
    state.counters["rows"] = env.model.m_nRows - 1;
}

// The query of the first screen's rows.
SqlText FirstRows(SqlText q)
{
    q.sql = QStringLiteral("SELECT TOP %1 ").arg(kFirstScreen) + q.sql.mid(7);
    return q;
}

void OpenRaw(benchmark::State& state)
{
    CatalogEnv& env = Env();
    int rows = 0;
    for (auto _ : state)
        RawQuery(FirstRows(env.model.OpeningQuery({})), &rows);
    state.counters["rows"] = rows;
}

void WholeListRaw(benchmark::State& state)
{
    CatalogEnv& env = Env();
    int rows = 0;
    for (auto _ : state)
        RawQuery(env.model.OpeningQuery({}), &rows);
    state.counters["rows"] = rows;
}

void OpenWholeList(benchmark::State& state)
{
    CatalogEnv& env = Env();
    for (auto _ : state) {
        env.model.OpenList(env.model.OpeningQuery({}));
        env.model.FillGrid();
    }
}

void CategoryFirstScreen(benchmark::State& state)
{
    CatalogEnv& env = Env();
    for (auto _ : state) {
        env.model.BeginListFill(env.model.CategoryQuery(Category(), false, true), kFirstScreen);
        state.PauseTiming();
        env.model.FinishFill();
        state.ResumeTiming();
    }
    state.counters["rows"] = env.model.m_nRows - 1;
}

void CategoryRaw(benchmark::State& state)
{
    CatalogEnv& env = Env();
    int rows = 0;
    for (auto _ : state)
        RawQuery(FirstRows(env.model.CategoryQuery(Category(), false, true)), &rows);
    state.counters["rows"] = rows;
}

void Search(benchmark::State& state)
{
    CatalogEnv& env = Env();
    int rows = 0;
    for (auto _ : state)
        rows = env.model.Search(kWord);
    state.counters["rows"] = rows;
}

void SearchRaw(benchmark::State& state)
{
    CatalogEnv& env = Env();
    int rows = 0;
    const SqlText q = env.model.SearchQuery(CCatalogModel::SplitQuery(kWord));
    for (auto _ : state)
        RawQuery(q, &rows);
    state.counters["rows"] = rows;
}

// A fresh process: the screen opened as the operator opens it, its list filled from the
// event loop; prints the longest step (ms) and the peak memory (MB).
QList<double> ScreenInFreshProcess()
{
    QTemporaryDir dir;
    BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(CatalogSpec()), dir.path());
    g_nRights = RIGHTS_ADMIN;
    CProductCatalogDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    bool started = false;
    const double longest = BenchApp::LongestStep([&] {
        started = started || dlg.IsFilling();
        return started && !dlg.IsFilling();
    });
    if (dlg.m_nRows != kProducts + 1)
        return {};
    return {longest, BenchApp::PeakMemoryMb()};
}

// A fresh process that reads the same list through the raw engine: its time and peak memory.
QList<double> RawInFreshProcess()
{
    QTemporaryDir dir;
    BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(CatalogSpec()), dir.path());
    g_nRights = RIGHTS_ADMIN;
    CCatalogModel model;
    model.InitRights(g_nRights);
    model.BuildBaseQuery(g_nRights);
    QElapsedTimer clock;
    clock.start();
    const int rows = BenchApp::RawRows(model.OpeningQuery({}));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (rows != kProducts)
        return {};
    return {ms, BenchApp::PeakMemoryMb()};
}

} // namespace

BENCHMARK(OpenFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeListRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenWholeList)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CategoryFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CategoryRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Search)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SearchRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--fresh")
        return BenchApp::RunChild(argc, argv, std::string(argv[2]) == "screen" ? ScreenInFreshProcess : RawInFreshProcess);
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nOpen, first screen of %d rows:    %.1f ms, %.2fx the raw query of the same rows (goal < 200 ms, 3x)\n",
                        kFirstScreen, reporter.Time("OpenFirstScreen"), reporter.Ratio("OpenFirstScreen", "OpenRaw"));
            std::printf("Category filter, first screen:     %.1f ms, %.2fx the raw query (goal 3x)\n",
                        reporter.Time("CategoryFirstScreen"), reporter.Ratio("CategoryFirstScreen", "CategoryRaw"));
            std::printf("Word search, whole result:         %.1f ms, %.2fx the raw query (goal < 100 ms, 3x)\n",
                        reporter.Time("Search"), reporter.Ratio("Search", "SearchRaw"));
            std::printf("Whole list of %d rows in the grid: %.1f ms, %.2fx the raw query (filled in steps after the first screen)\n",
                        kProducts, reporter.Time("OpenWholeList"), reporter.Ratio("OpenWholeList", "WholeListRaw"));
            BenchApp::ReportFreshScreen();
        },
        [] { Env.Drop(); });
}
