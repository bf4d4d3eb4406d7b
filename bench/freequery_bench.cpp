// The free query (我的查询) on 100,000 products, as an operator other than the administrator
// runs it (his tables checked, on a connection of its own, beside the window): "SELECT *
// FROM 产品" to its first rows and to its whole list, then 精确查询 on a category after it,
// then a word search (模糊查询, the query again and its rows kept by the words), each
// against the raw engine reading the same rows (SQLite's own calls on the file, libpq's on
// the server). Goals: first rows under 300 ms, the whole list within 2x the raw read. Each
// figure is the median of its rounds (a short read is timed as often as a long one, so that a
// moment's load on the machine does not make its figure).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "admin/FreeQuery.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const BenchData::Spec kSpec = BenchData::ProductsOnly(100000);
const QString kQuery = QStringLiteral("SELECT * FROM 产品");
const QString kWords = QStringLiteral("沙发,型号01");
constexpr int kOperator = 0; // a clerk: the product table is open to every operator
constexpr int kRounds = 11;  // rounds of each figure: its median is printed

// The median round of each benchmark, in ms, by its name; the benchmark running.
std::map<std::string, double> g_median;
std::string g_running;

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs the benchmark's rounds (round: one round's work, returning its time in ms), gives the
// benchmark those times and keeps their median under its name.
template <class RoundFn>
void Rounds(benchmark::State& state, RoundFn round)
{
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = round();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    g_median[g_running] = times[times.size() / 2];
}

BenchApp::CEnvOnce<QTemporaryDir> TheDir;
BenchApp::Engine g_opened = BenchApp::Engine::File;
bool g_open = false;

void Open(BenchApp::Engine engine)
{
    if (g_open && g_opened == engine)
        return;
    BenchApp::OpenWorkingSet(engine, kSpec, TheDir().path());
    g_opened = engine;
    g_open = true;
}

QueryConditions::Request CategoryRequest()
{
    QueryConditions::Request r;
    r.field1 = {QStringLiteral("产品类别"), adVarWChar};
    r.value1 = BenchData::Category(kSpec, 7);
    return r;
}

// The statement the screen runs for a query on the whole table: its rows in stored order.
QString AsRun(const QString& sql)
{
    return sql + QStringLiteral(" ORDER BY ") + theApp.m_pConnection->Eng().StoredOrder(QStringLiteral("产品"));
}

// Starts a run and times it to its first shown rows (or to its end); prepare runs first,
// untimed (the query opened before a search).
template <class PrepareFn, class StartFn>
void Timed(benchmark::State& state, PrepareFn prepare, StartFn start, bool firstRowsOnly)
{
    Rounds(state, [&] {
        CFreeQuery q(*theApp.m_pConnection, kOperator);
        q.OpenConnectionsAhead(true); // as the screen has it
        prepare(q);
        QElapsedTimer t;
        t.start();
        start(q);
        if (firstRowsOnly) {
            // the first rows of this run (the rows of the query opened before stay shown
            // until the run replaces them)
            bool replaced = false;
            while (q.IsRunning() && !(replaced && !q.ShownRows().empty())) {
                replaced = q.Poll().newResult || replaced;
                if (!(replaced && !q.ShownRows().empty()))
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            const double first = Ms(t);
            q.Stop();
            q.Finish();
            return first;
        }
        const QString message = q.Finish();
        const double whole = Ms(t);
        if (!message.isEmpty())
            state.SkipWithError(message.toStdString().c_str());
        state.counters["rows"] = double(q.ShownRows().size());
        return whole;
    });
}

void OpenFirst(benchmark::State& state, BenchApp::Engine e)
{
    Open(e);
    Timed(state, [](CFreeQuery&) {}, [](CFreeQuery& q) { q.Start(kQuery); }, true);
}

void OpenWhole(benchmark::State& state, BenchApp::Engine e)
{
    Open(e);
    Timed(state, [](CFreeQuery&) {}, [](CFreeQuery& q) { q.Start(kQuery); }, false);
}

void OpenRaw(benchmark::State& state, BenchApp::Engine e)
{
    Open(e);
    Rounds(state, [&] {
        QElapsedTimer t;
        t.start();
        state.counters["rows"] = BenchApp::RawRows({AsRun(kQuery), {}});
        return Ms(t);
    });
}

// 精确查询 after the query: the query opened first (not timed), then the field search. The
// clerk looks at the query's rows before he searches: the search's own connection, opened
// beside the window once the query had ended, is open by then.
void ExactRun(benchmark::State& state, BenchApp::Engine e, bool firstRowsOnly)
{
    Open(e);
    Timed(
        state,
        [](CFreeQuery& q) {
            q.Open(kQuery);
            q.WaitForNextConnection();
        },
        [](CFreeQuery& q) { q.StartFieldSearch(CategoryRequest()); }, firstRowsOnly);
}

void ExactRaw(benchmark::State& state, BenchApp::Engine e)
{
    Open(e);
    const QueryConditions::Outcome o = QueryConditions::Build(kQuery, CategoryRequest());
    Rounds(state, [&] {
        QElapsedTimer t;
        t.start();
        state.counters["rows"] = BenchApp::RawRows({AsRun(o.sql), o.params});
        return Ms(t);
    });
}

void WordSearch(benchmark::State& state, BenchApp::Engine e)
{
    Open(e);
    Timed(
        state, [](CFreeQuery& q) { q.Open(kQuery); }, [](CFreeQuery& q) { q.StartWordSearch(kWords); }, false);
}

// The median round of a benchmark (0 when it did not run).
double Median(const std::string& name)
{
    const auto it = g_median.find(name);
    return it == g_median.end() ? 0.0 : it->second;
}

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter&) {
            std::printf("\nThe free query on %d products, an operator's query (server: %s):\n", kSpec.products,
                        BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                const double first = Median("OpenFirst/" + n), whole = Median("OpenWhole/" + n),
                             raw = Median("OpenRaw/" + n);
                std::printf("  %-6s SELECT * FROM 产品: first rows %7.1f ms (goal < 300 ms)%s; whole list %7.1f ms, "
                            "%.2fx the raw read (goal 2x)%s\n",
                            n.c_str(), first, first > 0 && first < 300 ? "" : "   MISSED", whole,
                            raw > 0 ? whole / raw : 0.0, whole > 0 && whole <= 2 * raw ? "" : "   MISSED");
                const double efirst = Median("ExactFirst/" + n), ewhole = Median("ExactWhole/" + n),
                             eraw = Median("ExactRaw/" + n);
                std::printf("  %-6s 精确查询 after it: first rows %7.1f ms (goal < 300 ms)%s; whole list %7.1f ms, "
                            "%.2fx the raw read (goal 2x)%s\n",
                            n.c_str(), efirst, efirst > 0 && efirst < 300 ? "" : "   MISSED", ewhole,
                            eraw > 0 ? ewhole / eraw : 0.0, ewhole > 0 && ewhole <= 2 * eraw ? "" : "   MISSED");
                const double words = Median("WordSearch/" + n);
                std::printf("  %-6s 模糊查询 \"%s\": %7.1f ms, %.2fx the raw read of the query (goal 2x)%s\n", n.c_str(),
                            qPrintable(kWords), words, raw > 0 ? words / raw : 0.0,
                            words <= 2 * raw ? "" : "   MISSED");
            }
        },
        [] {
            g_open = false;
            TheDir.Drop();
        },
        [] {
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                auto reg = [](const std::string& name, std::function<void(benchmark::State&)> fn) {
                    benchmark::RegisterBenchmark(name.c_str(), [fn, name](benchmark::State& s) {
                        g_running = name;
                        fn(s);
                    })
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(kRounds);
                };
                reg("OpenFirst/" + n, [e](benchmark::State& s) { OpenFirst(s, e); });
                reg("OpenWhole/" + n, [e](benchmark::State& s) { OpenWhole(s, e); });
                reg("OpenRaw/" + n, [e](benchmark::State& s) { OpenRaw(s, e); });
                reg("ExactFirst/" + n, [e](benchmark::State& s) { ExactRun(s, e, true); });
                reg("ExactWhole/" + n, [e](benchmark::State& s) { ExactRun(s, e, false); });
                reg("ExactRaw/" + n, [e](benchmark::State& s) { ExactRaw(s, e); });
                reg("WordSearch/" + n, [e](benchmark::State& s) { WordSearch(s, e); });
            }
        });
}
