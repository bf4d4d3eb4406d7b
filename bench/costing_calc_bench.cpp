// 计算 of the cost screen on 100,000 products: a three-level composition of 300 lines (100
// materials, each a sub-assembly of one part holding one more), exploded for a batch with the
// stock allocated in memory; against the raw engine looking the same 300 products up one by
// one, on the file and on the server. Goal: under 200 ms.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "workshop/CostComposition.h"
#include "workshop/Requirement.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kTop = 100; // top-level lines; each holds a part, which holds one more
constexpr int kBatch = 50;

BenchData::Spec Spec()
{
    return BenchData::CatalogueOnly();
}

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

int CodeOf(int top, int level)
{
    return 1 + (top * 997 + level * 31337) % 100000;
}

struct Env {
    QTemporaryDir dir;
    QString text;
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(Spec()), dir.path());
        g_nRights = RIGHTS_ADMIN;
        text = U("沙发[1]\r\n面料\r\n");
        for (int t = 0; t < kTop; ++t)
            text += U(" 件%1[%2]:2\r\n  部%1[%3]:3\r\n   料%1[%4]:1.5\r\n")
                        .arg(t)
                        .arg(CodeOf(t, 0))
                        .arg(CodeOf(t, 1))
                        .arg(CodeOf(t, 2));
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

void BM_Compute(benchmark::State& state)
{
    Env& env = TheEnv();
    for (auto _ : state) {
        const CBomTree tree = CostComposition::TreeFromText(env.text, env.text);
        CRequirement run(*theApp.m_pConnection, QString());
        const RequirementResult r = run.Compute(tree, kBatch, false, 1, 2, 3);
        state.counters["rows"] = double(r.rows.size());
        state.counters["lines"] = double(tree.Items().size());
    }
}

void BM_RawLookups(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        BenchApp::CRawStatement product(
            U("SELECT 产品编码, 产品名称, 零售价, 库存数, 单位, 中间单位, 系数1, 系数2 FROM 产品 WHERE 产品编码=?"));
        int rows = 0;
        for (int t = 0; t < kTop; ++t)
            for (int level = 0; level < 3; ++level)
                rows += product.Rows({CodeOf(t, level)});
        BenchApp::RawRows({U("SELECT 产品编码, 备注 FROM 产品 WHERE substr(备注, 1, 5) = ?"), {U("库存数变化")}});
        state.counters["rows"] = rows;
    }
}

BENCHMARK(BM_Compute)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RawLookups)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            const double raw = reporter.TimeOf("BM_RawLookups");
            std::printf("\n计算 of a three-level composition of %d lines, batch %d: %.1f ms (goal < 200), "
                        "ratio to the raw lookups %.2f\n",
                        kTop * 3, kBatch, reporter.TimeOf("BM_Compute"),
                        raw == 0 ? 0.0 : reporter.TimeOf("BM_Compute") / raw);
        },
        [] { TheEnv.Drop(); });
}
