// Reinitialisation of 10,000 listed products in an account set of 100,000 products and
// 1,000,000 stock movements, on the file and on the server, against the same statements
// through the engine's own calls (raw SQLite, raw libpq), committed in the same batches of
// 500 products. Prints the times and the ratio (goal: under 10 s and within 3x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "stock/Reinitialise.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kListed = 10000;
const BenchData::Spec kSpec;

struct ReinitEnv {
    QTemporaryDir dir;
    QList<ReinitRow> rows;
    QString date = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd"));
    ReinitEnv()
    {
        BenchApp::OpenWorkingSet(BenchApp::Engine::File, kSpec, dir.path());
        CRecordset rs;
        rs.Open(*theApp.m_pConnection,
                QStringLiteral("SELECT 产品编码, 产品类别, 产品名称, 规格型号, 单位, 序号, 仓库代号, 仓库数, 成本价 FROM 产品 "
                               "WHERE 产品编码<=? ORDER BY 产品编码"),
                {kListed}, adOpenStatic);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            ReinitRow r;
            r.code = theApp.GetFieldText(rs, 0);
            r.category = theApp.GetFieldText(rs, 1);
            r.name = theApp.GetFieldText(rs, 2);
            r.spec = theApp.GetFieldText(rs, 3);
            r.unit = theApp.GetFieldText(rs, 4);
            r.order = theApp.GetFieldText(rs, 5);
            r.warehouseCode = theApp.GetFieldText(rs, 6);
            r.warehouseQty = theApp.GetFieldText(rs, 7);
            r.costPrice = theApp.GetFieldText(rs, 8);
            rows << r;
        }
    }
    void Reopen(BenchApp::Engine engine)
    {
        BenchApp::OpenWorkingSet(engine, kSpec, dir.path());
        theApp.LoadWarehouseTables();
    }
};

ReinitEnv* g_env = nullptr;

ReinitEnv& Env()
{
    if (!g_env)
        g_env = new ReinitEnv;
    return *g_env;
}

void Reinit(benchmark::State& state, BenchApp::Engine engine)
{
    ReinitEnv& env = Env();
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen(engine);
        state.ResumeTiming();
        Reinitialise::Products(*theApp.m_pConnection, env.rows, env.date);
    }
    state.counters["products"] = env.rows.size();
}

// The same work through prepared statements: the product check, the first per-warehouse
// row updated and the others deleted, the first movement row updated and the others
// deleted, 500 products to a transaction.
void ReinitRaw(benchmark::State& state, BenchApp::Engine engine)
{
    ReinitEnv& env = Env();
    const Reinitialise::Batches batches;
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen(engine);
        state.ResumeTiming();
        using BenchApp::CRawStatement;
        CRawStatement product(QStringLiteral("SELECT 产品编码 FROM 产品 WHERE 产品编码=?"));
        CRawStatement firstStock(QStringLiteral("SELECT TOP 1 编号 FROM 产品仓库分布 WHERE 产品编码=? ORDER BY 编号"));
        CRawStatement setStock(QStringLiteral("UPDATE 产品仓库分布 SET 产品数量=?, 备注='重新初始化' WHERE 编号=?"));
        CRawStatement dropStock(QStringLiteral("DELETE FROM 产品仓库分布 WHERE 产品编码=? AND 编号<>?"));
        CRawStatement firstMove(QStringLiteral("SELECT TOP 1 序号 FROM 出入库明细 WHERE 产品编码=? ORDER BY 序号"));
        CRawStatement setMove(QStringLiteral(
            "UPDATE 出入库明细 SET 数量=?, 库存余数=?, 日期=?, 理由='重新初始化', 备注='', 单据编号='', 出入库单编码=0, "
            "单价=?, 出入库='入库' WHERE 序号=?"));
        CRawStatement dropMoves(QStringLiteral("DELETE FROM 出入库明细 WHERE 产品编码=? AND 序号<>?"));
        const QString date = env.date + QStringLiteral(" 00:00:00");
        int inBatch = 0;
        BenchApp::RawExec("BEGIN");
        for (const ReinitRow& r : env.rows) {
            const qlonglong code = r.code.toLongLong();
            const double qty = r.warehouseQty.toDouble();
            if (!product.Value({code}).isNull()) {
                const qlonglong keep = firstStock.Value({code}).toLongLong();
                setStock.Exec({qty, keep});
                dropStock.Exec({code, keep});
            }
            const qlonglong keep = qty > 0 ? firstMove.Value({code}).toLongLong() : 0;
            if (keep)
                setMove.Exec({qty, qty, date, r.costPrice.toDouble(), keep});
            dropMoves.Exec({code, keep});
            if (++inBatch == batches.products) {
                BenchApp::RawExec("COMMIT");
                BenchApp::RawExec("BEGIN");
                inBatch = 0;
            }
        }
        BenchApp::RawExec("COMMIT");
    }
    state.counters["products"] = env.rows.size();
}

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nReinitialising %d listed products (server: %s):\n", kListed,
                        BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                const double t = reporter.TimeOf("Reinit/" + n), raw = reporter.TimeOf("ReinitRaw/" + n);
                std::printf("  %-6s %9.1f ms, %.2fx the same statements raw (goal < 10 s, 3x)%s\n", n.c_str(), t,
                            raw > 0 ? t / raw : 0.0, t > 0 && t < 10000 ? "" : "   MISSED");
            }
        },
        [] {
            delete g_env;
            g_env = nullptr;
        },
        [] {
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                benchmark::RegisterBenchmark(("Reinit/" + n).c_str(), [e](benchmark::State& s) { Reinit(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(("ReinitRaw/" + n).c_str(), [e](benchmark::State& s) { ReinitRaw(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        });
}
