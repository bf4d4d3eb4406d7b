// The catalogue pane of the sales entry on 100,000 products in 8 warehouses, a fifth of
// them with a middle unit: opening the pane (first rows), a category filter and a two-term
// find, on the file and on the server, each against the raw read of the same rows (raw
// SQLite, raw libpq; for the find: the raw read of the whole list plus a plain substring
// scan). Prints the times and the ratios (goals: first rows under 200 ms and within 3x;
// find under 300 ms and within 3x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "core/VendaronApp.h"
#include "sales/SalesCatalogue.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kProducts = 100000;
constexpr int kFirstRows = 80;
const QString kFind = QStringLiteral("沙发123，x9"); // both terms (AND)

BenchData::Spec PaneSpec()
{
    return BenchData::ProductsOnly(kProducts);
}

QString Category()
{
    return BenchData::CategoryPrefix(PaneSpec(), 0).section(QLatin1Char('/'), 0, 0);
}

struct PaneEnv {
    QTemporaryDir dir;
    CChoiceGridCtrl grid;
    CSalesCatalogue pane;
    PaneEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(PaneSpec()), dir.path());
        theApp.LoadWarehouseTables();
        // a fifth of the products are counted in boxes of ten
        theApp.m_pConnection->Execute(
            QStringLiteral("UPDATE 产品 SET 中间单位='箱', 系数2=10 WHERE 产品编码 % 5 = 0"));
        g_nRights = RIGHTS_ADMIN;
        std::array<bool, 8> all;
        all.fill(true);
        pane.SetGrid(&grid);
        pane.BuildCatalogueSql(g_nRights, all, true);
        pane.SetUpColumns(true);
        // the first fill writes the notes once; later fills find them in place
        pane.Fill(pane.OpeningQuery(false, {}));
    }
};

BenchApp::CEnvOnce<PaneEnv> Env;

// Every row of a query through the engine's own calls, each column read; with terms, the
// rows in which every term occurs in some column are counted.
void RawQuery(const SqlText& q, int* rows, const QStringList& terms = {})
{
    QVariantList params;
    for (const QVariant& v : q.params)
        params << v.toString();
    BenchApp::CRawStatement st(q.sql);
    if (terms.isEmpty()) {
        *rows = st.Rows(params);
        return;
    }
    int n = 0;
    st.Each(params, [&](const QVariantList& values) {
        std::vector<bool> found(size_t(terms.size()), false);
        for (const QVariant& v : values) {
            if (v.isNull())
                continue;
            const QString s = v.toString();
            for (int t = 0; t < terms.size(); ++t)
                if (!found[size_t(t)] && s.contains(terms[t]))
                    found[size_t(t)] = true;
        }
        if (std::all_of(found.begin(), found.end(), [](bool b) { return b; }))
            ++n;
    });
    *rows = n;
}

SqlText FirstRows(SqlText q)
{
    q.sql = QStringLiteral("SELECT TOP %1 ").arg(kFirstRows) + q.sql.mid(7);
    return q;
}

void OpenFirstRows(benchmark::State& state)
{
    PaneEnv& env = Env();
    for (auto _ : state) {
        state.PauseTiming();
        env.grid.ResizeRows(1); // the pane opens on an empty grid and no list
        env.pane.m_pRecordset.reset();
        state.ResumeTiming();
        env.pane.StartFill(env.pane.OpeningQuery(false, {}), kFirstRows);
    }
    while (env.pane.FillMore(5000)) {
    }
    state.counters["rows"] = env.pane.m_nRows - 1;
}

void OpenRaw(benchmark::State& state)
{
    PaneEnv& env = Env();
    int rows = 0;
    for (auto _ : state)
        RawQuery(FirstRows(env.pane.OpeningQuery(false, {})), &rows);
    state.counters["rows"] = rows;
}

void WholeFill(benchmark::State& state)
{
    PaneEnv& env = Env();
    for (auto _ : state)
        env.pane.Fill(env.pane.OpeningQuery(false, {}));
    state.counters["rows"] = env.pane.m_nRows - 1;
}

void WholeRaw(benchmark::State& state)
{
    PaneEnv& env = Env();
    int rows = 0;
    for (auto _ : state)
        RawQuery(env.pane.OpeningQuery(false, {}), &rows);
    state.counters["rows"] = rows;
}

void CategoryFirstRows(benchmark::State& state)
{
    PaneEnv& env = Env();
    for (auto _ : state) {
        // after the whole list, as when the operator picks a category once the pane is filled
        state.PauseTiming();
        env.pane.Fill(env.pane.OpeningQuery(false, {}));
        state.ResumeTiming();
        env.pane.StartFill(env.pane.CategoryQuery(Category(), false, true), kFirstRows);
    }
    while (env.pane.FillMore(5000)) {
    }
    state.counters["rows"] = env.pane.m_nRows - 1;
}

void CategoryRaw(benchmark::State& state)
{
    PaneEnv& env = Env();
    int rows = 0;
    for (auto _ : state)
        RawQuery(FirstRows(env.pane.CategoryQuery(Category(), false, true)), &rows);
    state.counters["rows"] = rows;
}

void Find(benchmark::State& state)
{
    PaneEnv& env = Env();
    int rows = 0;
    for (auto _ : state)
        rows = env.pane.Search(kFind);
    state.counters["rows"] = rows;
}

void FindRaw(benchmark::State& state)
{
    PaneEnv& env = Env();
    const CatalogSearchTerms t = CCatalogList::SplitQuery(kFind);
    int rows = 0;
    for (auto _ : state)
        RawQuery({env.pane.m_strBaseSql, env.pane.m_baseParams}, &rows, {t.f, t.g});
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(OpenFirstRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CategoryFirstRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CategoryRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Find)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FindRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nOpen, first %d rows:              %.1f ms, %.2fx the raw query of the same rows (goal < 200 ms, 3x)\n",
                        kFirstRows, reporter.Time("OpenFirstRows"), reporter.Ratio("OpenFirstRows", "OpenRaw"));
            std::printf("Category filter after the whole list, first rows (the grid drops the %d rows shown first):\n"
                        "                                  %.1f ms, %.2fx the raw query (goal 3x)\n",
                        kProducts,
                        reporter.Time("CategoryFirstRows"), reporter.Ratio("CategoryFirstRows", "CategoryRaw"));
            std::printf("Two-term find, whole result:      %.1f ms, %.2fx the raw read and scan (goal < 300 ms, 3x)\n",
                        reporter.Time("Find"), reporter.Ratio("Find", "FindRaw"));
            std::printf("Whole list of %d rows and notes: %.1f ms, %.2fx the raw query (filled in steps after the first rows)\n",
                        kProducts, reporter.Time("WholeFill"), reporter.Ratio("WholeFill", "WholeRaw"));
        },
        [] { Env.Drop(); });
}
