// The stock list on 100,000 products and 1,000,000 stock movements: the list fill (first
// screen of rows, then the whole list), 出入库统计 over every product (figures from grouped
// movement queries of this month, then the save of the recomputed cells), each against the
// raw engine doing the same work (SQLite, libpq), on the file and on the server. Prints the times and the ratios (goals: first rows within
// 200 ms, whole fill within 3x of the raw query; statistics under 10 s and within 3x of one
// raw grouped query giving the same sums). The year-end carry-forward has a bench of its own.
// Then, each in a fresh process: the screen opened on the whole list (its longest step on
// the window's thread while the list fills, goal under 100 ms, and the process's peak
// memory, goal under 150 MB) against the raw query of the whole list (its time, as one
// step would take it, and the peak memory of a process that reads it).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "core/VendaronApp.h"
#include "stock/StockDlg.h"
#include "stock/StockList.h"
#include "stock/StockStat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QVector>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kFirstScreen = 80;
// this month up to today
const QString kFrom = BenchData::Today().toString(QStringLiteral("yyyy-M-1"));
const QString kTo = BenchData::Today().toString(QStringLiteral("yyyy-M-d"));

struct StockEnv {
    QTemporaryDir dir;
    QString cached;
    CChoiceGridCtrl grid;
    CStockList list;
    StockEnv()
    {
        cached = BenchData::CachedAccountSet(BenchData::Spec{});
        Reopen();
        g_nRights = RIGHTS_ADMIN;
        list.SetGrid(&grid);
        list.InitRights(g_nRights);
        list.BuildBaseQuery(g_nRights);
        list.LoadFields();
        list.ReadWidthFile(theApp.m_strAppDir + QStringLiteral("库存产品列表宽.txt"), false, true);
        list.SetUpGrid();
    }
    // A fresh copy of the generated account set (the statistics and the carry-forward write).
    void Reopen() { BenchApp::OpenWorkingCopy(cached, dir.path()); }
};

// Made on first use, gone before the application object (its grid is a widget).
StockEnv* g_env = nullptr;

StockEnv& Env()
{
    if (!g_env)
        g_env = new StockEnv;
    return *g_env;
}

using BenchApp::RawRows;

void FirstScreen(benchmark::State& state)
{
    StockEnv& env = Env();
    for (auto _ : state)
        env.list.BeginListFill(env.list.OpeningQuery({}), kFirstScreen);
    env.list.FinishFill();
    state.counters["rows"] = env.list.m_nRowCount - 1;
}

void FirstScreenRaw(benchmark::State& state)
{
    SqlText q = Env().list.OpeningQuery({});
    q.sql = QStringLiteral("SELECT TOP %1 ").arg(kFirstScreen) + q.sql.mid(7);
    int rows = 0;
    for (auto _ : state)
        rows = RawRows(q);
    state.counters["rows"] = rows;
}

void WholeFill(benchmark::State& state)
{
    StockEnv& env = Env();
    for (auto _ : state) {
        env.list.OpenList(env.list.OpeningQuery({}));
        env.list.FillGrid();
    }
    state.counters["rows"] = env.list.m_nRowCount - 1;
}

// The list's recordset alone (the data layer's share of the whole fill).
void ListRecordset(benchmark::State& state)
{
    StockEnv& env = Env();
    for (auto _ : state)
        env.list.OpenList(env.list.OpeningQuery({}));
}

void WholeFillRaw(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state)
        rows = RawRows(Env().list.OpeningQuery({}));
    state.counters["rows"] = rows;
}

// 出入库统计 on the whole list: the figures, the marks and the save of the recomputed cells.
void Statistics(benchmark::State& state)
{
    StockEnv& env = Env();
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen();
        env.list.OpenList(env.list.OpeningQuery({}));
        env.list.FillGrid();
        state.ResumeTiming();
        StockStat::Recompute(env.list, kFrom, kTo);
        written = env.list.Save().rowsWritten;
    }
    state.counters["rows"] = written;
}


// The same sums in one grouped raw query.
void StatisticsRaw(benchmark::State& state)
{
    Env();
    const QString from = BenchData::Today().toString(QStringLiteral("yyyy-MM-01 00:00:00"));
    const QString to = BenchData::Today().addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    BenchApp::CRawStatement st(QStringLiteral(
        "SELECT 产品编码, SUM(CASE WHEN 日期>=? AND 出入库='入库' THEN 数量 END), "
        "SUM(CASE WHEN 日期>=? AND 出入库='入库' THEN 数量*单价 END), "
        "SUM(CASE WHEN 日期>=? AND 出入库='出库' THEN 数量 END), "
        "SUM(CASE WHEN 日期>=? AND 出入库='出库' THEN 数量*单价 END), "
        "SUM(CASE WHEN 日期<? AND 出入库='入库' THEN 数量 WHEN 日期<? AND 出入库='出库' THEN -数量 END) "
        "FROM 出入库明细 WHERE 日期<? GROUP BY 产品编码"));
    int products = 0;
    for (auto _ : state)
        products = st.Rows({from, from, from, from, from, from, to});
    state.counters["products"] = products;
}

// A fresh process: the screen opened as the operator opens it, its list filled from the
// event loop; prints the longest step (ms) and the peak memory (MB).
QList<double> ScreenInFreshProcess()
{
    QTemporaryDir dir;
    BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(BenchData::Spec{}), dir.path());
    g_nRights = RIGHTS_ADMIN;
    CStockDlg dlg;
    dlg.OnInitDialog();
    dlg.show();
    bool started = false;
    const double longest = BenchApp::LongestStep([&] {
        started = started || dlg.IsFilling();
        return started && !dlg.IsFilling();
    });
    if (dlg.m_nRowCount != BenchData::Spec{}.products + 1)
        return {};
    return {longest, BenchApp::PeakMemoryMb()};
}

// A fresh process that reads the same list through the raw engine: its time and peak memory.
QList<double> RawInFreshProcess()
{
    QTemporaryDir dir;
    BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(BenchData::Spec{}), dir.path());
    g_nRights = RIGHTS_ADMIN;
    CStockList list;
    list.InitRights(g_nRights);
    list.BuildBaseQuery(g_nRights);
    QElapsedTimer clock;
    clock.start();
    const int rows = RawRows(list.OpeningQuery({}));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (rows != BenchData::Spec{}.products)
        return {};
    return {ms, BenchApp::PeakMemoryMb()};
}

} // namespace

BENCHMARK(FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstScreenRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeFillRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ListRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Statistics)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StatisticsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--fresh")
        return BenchApp::RunChild(argc, argv, std::string(argv[2]) == "screen" ? ScreenInFreshProcess : RawInFreshProcess);
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nFirst screen of %d rows:        %.1f ms, %.2fx the raw query of the same rows (goal < 200 ms)\n",
                        kFirstScreen, reporter.Time("FirstScreen"), reporter.Ratio("FirstScreen", "FirstScreenRaw"));
            std::printf("Whole list in the grid:          %.1f ms, %.2fx the raw query (goal <= 2x)\n", reporter.Time("WholeFill"),
                        reporter.Ratio("WholeFill", "WholeFillRaw"));
            std::printf("  of which the list's recordset: %.1f ms, %.2fx the raw query\n", reporter.Time("ListRecordset"),
                        reporter.Ratio("ListRecordset", "WholeFillRaw"));
            std::printf("出入库统计 over every product:    %.1f ms, %.2fx one raw grouped query (goal < 10 s, 3x)\n",
                        reporter.Time("Statistics"), reporter.Ratio("Statistics", "StatisticsRaw"));
            BenchApp::ReportFreshScreen();
        },
        [] {
            delete g_env;
            g_env = nullptr;
        });
}
