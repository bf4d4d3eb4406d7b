// Reinitialisation of 10,000 listed products in an account set of 100,000 products and
// 1,000,000 stock movements, against the same statements in raw SQLite (one transaction
// per product in both). Prints the times and the ratio (goal: under 10 s and within 3x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "stock/Reinitialise.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kListed = 10000;
const QString kDate = QStringLiteral("2011-12-31");

struct ReinitEnv {
    QTemporaryDir dir;
    QString cached;
    QList<ReinitRow> rows;
    ReinitEnv()
    {
        cached = BenchData::CachedAccountSet(BenchData::Spec{});
        Reopen();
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
    void Reopen() { BenchApp::OpenWorkingCopy(cached, dir.path()); }
    sqlite3* Db() const { return theApp.m_pConnection->Handle(); }
};

ReinitEnv* g_env = nullptr;

ReinitEnv& Env()
{
    if (!g_env)
        g_env = new ReinitEnv;
    return *g_env;
}

void Reinit(benchmark::State& state)
{
    ReinitEnv& env = Env();
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen();
        state.ResumeTiming();
        Reinitialise::Products(*theApp.m_pConnection, env.rows, kDate);
    }
    state.counters["products"] = env.rows.size();
}

struct Raw {
    sqlite3* db;
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    }
};

qlonglong StepKey(sqlite3_stmt* st)
{
    const qlonglong key = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_reset(st);
    return key;
}

void Run(sqlite3_stmt* st)
{
    sqlite3_step(st);
    sqlite3_reset(st);
}

// The same work through prepared statements: the product check, the first per-warehouse
// row updated and the others deleted, the first movement row updated and the others deleted.
void ReinitRaw(benchmark::State& state)
{
    ReinitEnv& env = Env();
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen();
        state.ResumeTiming();
        Raw raw{env.Db()};
        sqlite3_stmt* product = raw.Prepare("SELECT 产品编码 FROM 产品 WHERE 产品编码=?");
        sqlite3_stmt* firstStock = raw.Prepare("SELECT 编号 FROM 产品仓库分布 WHERE 产品编码=? ORDER BY 编号 LIMIT 1");
        sqlite3_stmt* setStock = raw.Prepare("UPDATE 产品仓库分布 SET 产品数量=?, 备注='重新初始化' WHERE 编号=?");
        sqlite3_stmt* dropStock = raw.Prepare("DELETE FROM 产品仓库分布 WHERE 产品编码=? AND 编号<>?");
        sqlite3_stmt* firstMove = raw.Prepare("SELECT 序号 FROM 出入库明细 WHERE 产品编码=? ORDER BY 序号 LIMIT 1");
        sqlite3_stmt* setMove = raw.Prepare(
            "UPDATE 出入库明细 SET 数量=?, 库存余数=?, 日期=?, 理由='重新初始化', 备注='', 单据编号='', 出入库单编码=0, "
            "单价=?, 出入库='入库' WHERE 序号=?");
        sqlite3_stmt* dropMoves = raw.Prepare("DELETE FROM 出入库明细 WHERE 产品编码=? AND 序号<>?");
        const QByteArray date = kDate.toUtf8();
        for (const ReinitRow& r : env.rows) {
            const qlonglong code = r.code.toLongLong();
            const double qty = r.warehouseQty.toDouble();
            sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_int64(product, 1, code);
            if (StepKey(product)) {
                sqlite3_bind_int64(firstStock, 1, code);
                const qlonglong keep = StepKey(firstStock);
                sqlite3_bind_double(setStock, 1, qty);
                sqlite3_bind_int64(setStock, 2, keep);
                Run(setStock);
                sqlite3_bind_int64(dropStock, 1, code);
                sqlite3_bind_int64(dropStock, 2, keep);
                Run(dropStock);
            }
            sqlite3_bind_int64(firstMove, 1, code);
            const qlonglong keep = qty > 0 ? StepKey(firstMove) : 0;
            if (keep) {
                sqlite3_bind_double(setMove, 1, qty);
                sqlite3_bind_double(setMove, 2, qty);
                sqlite3_bind_text(setMove, 3, date.constData(), int(date.size()), SQLITE_STATIC);
                sqlite3_bind_double(setMove, 4, r.costPrice.toDouble());
                sqlite3_bind_int64(setMove, 5, keep);
                Run(setMove);
            }
            sqlite3_bind_int64(dropMoves, 1, code);
            sqlite3_bind_int64(dropMoves, 2, keep);
            Run(dropMoves);
            sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
        }
        for (sqlite3_stmt* st : {product, firstStock, setStock, dropStock, firstMove, setMove, dropMoves})
            sqlite3_finalize(st);
    }
    state.counters["products"] = env.rows.size();
}

} // namespace

BENCHMARK(Reinit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ReinitRaw)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nReinitialising %d listed products: %.1f ms, %.2fx the same statements in raw SQLite "
                        "(goal < 10 s, 3x)\n",
                        kListed, reporter.TimeOf("Reinit"),
                        reporter.TimeOf("ReinitRaw") > 0 ? reporter.TimeOf("Reinit") / reporter.TimeOf("ReinitRaw") : 0.0);
        },
        [] {
            delete g_env;
            g_env = nullptr;
        });
}
