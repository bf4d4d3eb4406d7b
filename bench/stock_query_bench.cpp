// The stock movement query on the shop's account set (1,000,000 movements over the three
// years up to today), on the file and on the server: opening all movements shows the first
// 100 rows at once (reading every cell of them, as a shown window does) and hands the
// totals and this year's chart by day to a thread of their own; that reading is timed on a
// connection of its own against the same two aggregates through the engine's own calls
// (raw SQLite, raw libpq).
//
// "All" is the list read as it is looked at: the screen opened until the whole list is
// usable, that is its first screen shown and the count and order of every row known (the
// keys of the list read beside the window, taken in a step), timed with the longest step
// on the window's thread, against reading the same keys raw. Then, as the window shows
// them, a screen of rows at the end and one in the middle (a jump: the rows read by their
// keys when shown), and twenty screens scrolled one after another in the middle, each
// with its longest step; and the memory the screen holds with the list usable and shown
// (the memory allocated before opening and after). As the screen does, the totals
// and chart are read once the keys are in, so that the two reads do not share the cores. The keys read on the window's
// thread instead are timed beside it. One product with 5,000 movements of this year is
// listed with its running balance, against reading its rows raw (closing the screen is
// left out of its time). Goals: first rows within 300 ms, the figures within 2x of the raw
// aggregates, the whole list usable within 1 s with no step over 100 ms; the product
// within 3x of its raw rows, under 100 ms. The server's movements are vacuumed once after
// the set is made (as its own autovacuum does), so that the keys come from the index, and
// the keys are read raw once before timing on both engines (a warm cache, as in a shop).
// 内容查询 of one product's name over all movements of the three years: its first screen's
// matches at once, then the whole list walked and searched beside the window, the matches
// read by their keys when shown, until the search is done (with the longest step on the
// window's thread), against the raw engine reading every movement of the range. Goal:
// within 2x, no step over 100 ms.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "stock/MovementFigures.h"
#include "stock/StockQueryModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kFirstRows = 100;
constexpr int kShownRows = 40; // the rows a window of the one-product list shows
constexpr int kProductMovements = 5000;
constexpr qlonglong kProduct = 1;
const BenchData::Spec kSpec;
constexpr const char* kAllKeys = "SELECT 序号, 日期 FROM 出入库明细 where 1=1  Order by 日期,产品编码,序号";

struct QueryEnv {
    QTemporaryDir dir;
    CChoiceGridCtrl grid;
    BenchApp::Engine engine = BenchApp::Engine::File;
    bool open = false;
    void Use(BenchApp::Engine e)
    {
        if (open && e == engine)
            return;
        engine = e;
        open = true;
        BenchApp::OpenWorkingSet(e, kSpec, dir.path());
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
        // one product with many movements of its own, this year
        const QDate today = BenchData::Today();
        const int days = today.dayOfYear();
        BenchApp::CRawStatement insert(QStringLiteral(
            "INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 单位, 出入库, 仓库代号, 单价) "
            "VALUES (0, ?, ?, '样品', ?, '个', ?, '001', 3.5)"));
        BenchApp::RawExec("BEGIN");
        for (int i = 0; i < kProductMovements; ++i)
            insert.Exec({QDate(today.year(), 1, 1).addDays(i % days).toString(QStringLiteral("yyyy-MM-dd 09:00:00")),
                         kProduct, double(1 + i % 7), i % 3 ? QStringLiteral("入库") : QStringLiteral("出库")});
        BenchApp::RawExec("COMMIT");
        if (e == BenchApp::Engine::Server)
            BenchApp::RawExec("VACUUM ANALYZE 出入库明细");
        // the index of the list's order read once, as a shop's database keeps it in its cache
        BenchApp::CRawStatement(QString::fromUtf8(kAllKeys)).Rows();
    }
};

std::unique_ptr<QueryEnv> g_env;

QueryEnv& Env(BenchApp::Engine e)
{
    if (!g_env)
        g_env = std::make_unique<QueryEnv>();
    g_env->Use(e);
    return *g_env;
}

std::map<std::string, int> g_points; // engine → days of this year with movements
std::map<std::string, double> g_longestStep; // engine → the longest step until the list is usable (ms)
std::map<std::string, double> g_figuresAt;   // engine → when the figures were in (ms after opening)
std::map<std::string, int> g_steps;          // engine → steps until the list is usable
std::map<std::string, int> g_rawRows;        // engine → the keys read raw
std::map<std::string, double> g_endAt, g_middleAt; // engine → a screen at the end / in the middle (ms)
std::map<std::string, double> g_scrollLongest;     // engine → the longest of twenty screens scrolled (ms)
std::map<std::string, double> g_heldMb;            // engine → resident size the open screen adds (MB)
std::map<std::string, double> g_searchLongest;     // engine → the longest step of 内容查询 (ms)
std::map<std::string, int> g_searchRows;           // engine → the movements it found


// The memory the process has allocated and not given back, in MB.
double AllocatedMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The rows [first, first + count) as a shown window reads them; the time it took (ms).
double ShowRows(const CGridCtrl& grid, int first, int count)
{
    QElapsedTimer clock;
    clock.start();
    int n = 0;
    for (int r = first; r < first + count && r < grid.GetRows(); ++r)
        for (int c = 0; c < grid.GetCols(); ++c) {
            n += int(grid.GetCellText(r, c).size());
            n += grid.GetCellBkColor(r, c).isValid();
        }
    benchmark::DoNotOptimize(n);
    return double(clock.nsecsElapsed()) / 1e6;
}

// What a shown window reads of the grid: every cell of its first rows (the grid reads the
// texts of a long list on demand).
int ReadShownRows(const CGridCtrl& grid, int rows)
{
    int n = 0;
    for (int r = 1; r <= rows && r < grid.GetRows(); ++r)
        for (int c = 0; c < grid.GetCols(); ++c)
            n += int(grid.GetCellText(r, c).size());
    return n;
}

// The all-movements screen as it opens: the first screen of rows, the figures handed on.
void FirstRows(benchmark::State& state, BenchApp::Engine e)
{
    QueryEnv& env = Env(e);
    for (auto _ : state) {
        CStockQueryModel model;
        model.SetGrid(&env.grid);
        model.m_nFirstScreen = kFirstRows;
        model.m_pfnProgress = [](int) {};
        model.m_pfnFiguresLater = [](const CStockQueryModel::FiguresRequest&) {};
        model.Open();
        benchmark::DoNotOptimize(ReadShownRows(env.grid, kFirstRows));
        state.counters["rows"] = model.m_nRowCount - 1;
    }
}

void FirstRowsRaw(benchmark::State& state, BenchApp::Engine e)
{
    Env(e);
    int rows = 0;
    BenchApp::CRawStatement st(
        QStringLiteral("SELECT TOP %1 * FROM 出入库明细 where 1=1  Order by 日期,产品编码,序号").arg(kFirstRows));
    for (auto _ : state)
        rows = st.Rows();
    state.counters["rows"] = rows;
}

// The totals and this year's chart as the screen's thread reads them: on a connection of
// its own.
void Figures(benchmark::State& state, BenchApp::Engine e)
{
    QueryEnv& env = Env(e);
    CStockQueryModel model;
    model.SetGrid(&env.grid);
    model.m_nFirstScreen = kFirstRows;
    model.m_pfnProgress = [](int) {};
    CStockQueryModel::FiguresRequest request;
    model.m_pfnFiguresLater = [&request](const CStockQueryModel::FiguresRequest& r) { request = r; };
    model.Open();
    CDbConnection conn;
    conn.Open(request.location);
    MovementFigures f;
    for (auto _ : state)
        f = ReadMovementFigures(conn, request.from, request.condition, request.params, request.today);
    conn.Close();
    g_points[BenchApp::EngineName(e)] = f.points;
    state.counters["days"] = f.points;
}

void FiguresRaw(benchmark::State& state, BenchApp::Engine e)
{
    Env(e);
    const bool server = e == BenchApp::Engine::Server;
    const QString day = server ? QStringLiteral("substr(CAST(日期 AS TEXT), 1, 10)") : QStringLiteral("substr(日期, 1, 10)");
    BenchApp::CRawStatement totals(
        QStringLiteral("SELECT 出入库, SUM(数量), SUM(数量*单价) FROM 出入库明细 where 1=1 GROUP BY 出入库"));
    BenchApp::CRawStatement days(QStringLiteral("SELECT 出入库, ") + day + QStringLiteral(", SUM(数量) FROM 出入库明细 where "
                                                                                         "1=1 AND 日期>=? GROUP BY ")
                                 + day + QStringLiteral(", 出入库"));
    const QString yearStart = QStringLiteral("%1-01-01 00:00:00").arg(BenchData::Today().year());
    for (auto _ : state) {
        totals.Rows();
        days.Rows({yearStart});
    }
}

// The keys of the whole list read on the window's thread (after the first screen).
void KeysAtOnce(benchmark::State& state, BenchApp::Engine e)
{
    QueryEnv& env = Env(e);
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<CStockQueryModel>();
        model->SetGrid(&env.grid);
        model->m_nFirstScreen = kFirstRows;
        model->m_pfnProgress = [](int) {};
        model->m_pfnFiguresLater = [](const CStockQueryModel::FiguresRequest&) {};
        model->Open();
        state.ResumeTiming();
        model->FinishFill();
        state.counters["rows"] = model->m_nRowCount - 1;
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

// The screen opened on all movements until the whole list is usable, as the window sees
// it: the first rows, the keys read beside the window (looked for every millisecond) and
// taken in a step; the figures are then read on a thread of their own. Then, untimed by the
// benchmark but each timed itself: a screen at the end, one in the middle, twenty screens
// scrolled, and the memory held.
void WholeList(benchmark::State& state, BenchApp::Engine e)
{
    Env(e);
    const std::string n = BenchApp::EngineName(e);
    double longest = 0, figuresAt = 0, endAt = 0, middleAt = 0, scroll = 0, held = 0;
    int steps = 0, rows = 0;
    for (auto _ : state) {
        const double before = AllocatedMb();
        auto grid = std::make_unique<CChoiceGridCtrl>(); // the screen's own grid
        auto model = std::make_unique<CStockQueryModel>();
        model->SetGrid(grid.get());
        model->m_nFirstScreen = kFirstRows;
        model->m_pfnProgress = [](int) {};
        QElapsedTimer clock;
        std::thread figures;
        CStockQueryModel::FiguresRequest request;
        // as the screen does: the figures are read on their thread once the keys are in
        model->m_pfnFiguresLater = [&](const CStockQueryModel::FiguresRequest& r) { request = r; };
        clock.start();
        model->Open();
        benchmark::DoNotOptimize(ReadShownRows(*grid, kFirstRows));
        longest = double(clock.nsecsElapsed()) / 1e6; // the opening is a step too
        steps = 1;
        for (bool more = true; more;) {
            QElapsedTimer step;
            step.start();
            more = model->FillStep();
            longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
            ++steps;
            if (more && model->IsReadingList())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        rows = model->m_nRowCount - 1;
        figures = std::thread([r = request, &clock, &figuresAt] {
            CDbConnection conn;
            conn.Open(r.location);
            benchmark::DoNotOptimize(ReadMovementFigures(conn, r.from, r.condition, r.params, r.today));
            conn.Close();
            figuresAt = double(clock.nsecsElapsed()) / 1e6;
        });
        state.PauseTiming(); // the list is usable: what follows is timed step by step
        endAt = ShowRows(*grid, std::max(1, rows + 1 - kShownRows), kShownRows);
        middleAt = ShowRows(*grid, rows / 3, kShownRows);
        scroll = 0;
        for (int i = 0; i < 20; ++i)
            scroll = std::max(scroll, ShowRows(*grid, rows / 2 + i * kShownRows, kShownRows));
        figures.join();
        held = AllocatedMb() - before;
        model.reset();
        grid.reset();
        state.ResumeTiming();
    }
    g_longestStep[n] = longest;
    g_figuresAt[n] = figuresAt;
    g_steps[n] = steps;
    g_endAt[n] = endAt;
    g_middleAt[n] = middleAt;
    g_scrollLongest[n] = scroll;
    g_heldMb[n] = held;
    state.counters["rows"] = rows;
}

// The same keys through the engine's own calls.
void KeysRaw(benchmark::State& state, BenchApp::Engine e)
{
    Env(e);
    int rows = 0;
    BenchApp::CRawStatement st(QString::fromUtf8(kAllKeys));
    for (auto _ : state)
        rows = st.Rows();
    g_rawRows[BenchApp::EngineName(e)] = rows;
    state.counters["rows"] = rows;
}

constexpr const char* kSearchedName = "沙发12345";

// 内容查询 of one product's name, as the screen runs it: the first screen at once, then the
// steps of the window's thread until the search is done.
void ContentSearch(benchmark::State& state, BenchApp::Engine e)
{
    QueryEnv& env = Env(e);
    const std::string n = BenchApp::EngineName(e);
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<CStockQueryModel>();
        model->SetGrid(&env.grid);
        model->m_nFirstScreen = kFirstRows;
        model->m_pfnProgress = [](int) {};
        model->m_pfnFiguresLater = [](const CStockQueryModel::FiguresRequest&) {};
        model->Open();
        model->FinishFill();
        model->ComputeTotals(); // the figures of the opening came in on their thread meanwhile
        model->m_strQuery = QString::fromUtf8(kSearchedName);
        model->m_strFrom = BenchData::FirstDay().toString(QStringLiteral("yyyy-MM-dd"));
        model->m_strTo = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd"));
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        model->ContentQuery();
        benchmark::DoNotOptimize(ReadShownRows(env.grid, kShownRows));
        double longest = double(clock.nsecsElapsed()) / 1e6; // the click is a step too
        for (bool more = true; more;) {
            QElapsedTimer step;
            step.start();
            more = model->FillStep();
            longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
            if (more && model->IsReadingList())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        benchmark::DoNotOptimize(ReadShownRows(env.grid, kShownRows));
        g_searchLongest[n] = longest;
        g_searchRows[n] = model->m_nRowCount - 1;
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = g_searchRows[n];
}

// Every movement of the range through the engine's own calls.
void ContentSearchRaw(benchmark::State& state, BenchApp::Engine e)
{
    Env(e);
    BenchApp::CRawStatement st(
        QStringLiteral("SELECT * FROM 出入库明细 where 1=1  AND (日期>=?) AND (日期<?) Order by 日期"));
    const QString from = BenchData::FirstDay().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    const QString to = BenchData::Today().addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    int rows = 0;
    for (auto _ : state)
        rows = st.Rows({from, to});
    state.counters["rows"] = rows;
}

void OneProduct(benchmark::State& state, BenchApp::Engine e)
{
    QueryEnv& env = Env(e);
    int rows = 0;
    for (auto _ : state) {
        auto model = std::make_unique<CStockQueryModel>();
        model->SetGrid(&env.grid);
        model->m_pfnProgress = [](int) {};
        model->m_strProductCode = QString::number(kProduct);
        model->Open(); // its rows, totals, chart and running balance
        benchmark::DoNotOptimize(ReadShownRows(env.grid, kShownRows));
        rows = model->m_nRowCount - 1;
        state.PauseTiming(); // closing the screen is not part of its filling
        model.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void OneProductRaw(benchmark::State& state, BenchApp::Engine e)
{
    Env(e);
    int rows = 0;
    BenchApp::CRawStatement st(QStringLiteral("SELECT * FROM 出入库明细 where 产品编码=?  Order by 日期,产品编码,序号"));
    for (auto _ : state)
        rows = st.Rows({kProduct});
    state.counters["rows"] = rows;
}

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& r) {
            std::printf("\n出入库查询 on all movements (server: %s)\n", BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                auto t = [&](const char* name) { return r.TimeOf(std::string(name) + "/" + n); };
                auto ratio = [&](const char* a, const char* b) { return t(b) > 0 ? t(a) / t(b) : 0.0; };
                std::printf("  %s: first %d rows %.1f ms (%.2fx raw; goal < 300 ms); totals and this year's chart "
                            "(%d days) %.1f ms beside the window (%.2fx the raw aggregates)\n",
                            n.c_str(), kFirstRows, t("FirstRows"), ratio("FirstRows", "FirstRowsRaw"), g_points[n],
                            t("Figures"), ratio("Figures", "FiguresRaw"));
                std::printf("  %s: all (the whole list usable: first screen shown, count and order of its %s rows "
                            "known, rows read when shown) %.1f ms (%.2fx reading the same keys raw, %.1f ms; goal < "
                            "1000 ms); longest step on the window's thread %.1f ms of %d (goal < 100 ms); figures in "
                            "after %.1f ms; the keys read on the window's thread instead %.1f ms\n",
                            n.c_str(), std::to_string(g_rawRows[n]).c_str(), t("WholeList"),
                            ratio("WholeList", "KeysRaw"), t("KeysRaw"), g_longestStep[n], g_steps[n], g_figuresAt[n],
                            t("KeysAtOnce"));
                std::printf("  %s: a screen of %d rows at the end %.1f ms, in the middle %.1f ms (jumps); longest of "
                            "20 screens scrolled %.1f ms (goal < 100 ms a step); the open screen holds %.0f MB\n",
                            n.c_str(), kShownRows, g_endAt[n], g_middleAt[n], g_scrollLongest[n], g_heldMb[n]);
                std::printf("  %s: one product, %d movements %.1f ms, %.2fx reading its rows raw (goal < 100 ms, 3x)\n",
                            n.c_str(), kProductMovements, t("OneProduct"), ratio("OneProduct", "OneProductRaw"));
                std::printf("  %s: 内容查询 of the product name %s over every movement (%d found) %.1f ms, %.2fx the raw "
                            "engine reading every movement (%.1f ms; goal <= 2); longest step on the window's thread "
                            "%.1f ms (goal < 100 ms)\n",
                            n.c_str(), kSearchedName, g_searchRows[n], t("ContentSearch"),
                            ratio("ContentSearch", "ContentSearchRaw"), t("ContentSearchRaw"), g_searchLongest[n]);
            }
        },
        [] { g_env.reset(); },
        [] {
            using Fn = void (*)(benchmark::State&, BenchApp::Engine);
            const std::pair<const char*, Fn> benches[] = {
                {"FirstRows", FirstRows},   {"FirstRowsRaw", FirstRowsRaw},   {"Figures", Figures},
                {"FiguresRaw", FiguresRaw}, {"WholeList", WholeList},         {"KeysRaw", KeysRaw},
                {"KeysAtOnce", KeysAtOnce}, {"OneProduct", OneProduct},       {"OneProductRaw", OneProductRaw},
                {"ContentSearch", ContentSearch}, {"ContentSearchRaw", ContentSearchRaw}};
            for (BenchApp::Engine e : BenchApp::Engines())
                for (const auto& [name, fn] : benches)
                    benchmark::RegisterBenchmark((std::string(name) + "/" + BenchApp::EngineName(e)).c_str(),
                                                 [e, fn = fn](benchmark::State& s) { fn(s, e); })
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(std::string(name).rfind("OneProduct", 0) == 0 ? 20 : 3);
        });
}
