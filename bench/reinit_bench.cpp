// Reinitialisation of 10,000 listed products in an account set of 100,000 products and
// 1,000,000 stock movements, on the file and on the server, against the same statements
// through the engine's own calls (raw SQLite, raw libpq), committed in the same batches of
// 500 products. Prints the times and the ratio (goal: under 10 s and within 2x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "stock/Reinitialise.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// The list is cut by product code, not by row count, so it reaches 10,000 rows only when every
// code from 1 to 10,000 exists; the "products" counter shows how many were really read.
constexpr int kListed = 10000;
// Used for the first opening and for every reopening, so the listed codes match the data that the
// statements run on.
const BenchData::Spec kSpec;

// Holds the list that both sides work through on each engine. It is read once and kept as text, so
// reading it is never part of a measured time.
struct ReinitEnv {
    QTemporaryDir dir;
    QList<ReinitRow> rows;
    QString date = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd"));
    // Opens the file engine just to read the list. No benchmark runs on this opening, since each
    // iteration calls Reopen first.
    ReinitEnv()
    {
        BenchApp::OpenWorkingSet(BenchApp::Engine::File, kSpec, dir.path());
        CRecordset rs;
        // The loop below reads the fields by position, so the column order here and the indexes 0
        // to 8 must change together. Sorting by code makes each batch a run of ascending codes.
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
    // Called with the clock stopped before each iteration, because a run deletes and rewrites rows
    // and the next must not start from its result. The warehouse tables are loaded after the
    // opening so that they belong to the set just opened.
    void Reopen(BenchApp::Engine engine)
    {
        BenchApp::OpenWorkingSet(engine, kSpec, dir.path());
        theApp.LoadWarehouseTables();
    }
};

BenchApp::CEnvOnce<ReinitEnv> Env;

// Passes the whole list in one call, so any division into batches inside Products counts in the
// measured time.
void Reinit(benchmark::State& state, BenchApp::Engine engine)
{
    ReinitEnv& env = Env();
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen(engine);
        state.ResumeTiming();
        Reinitialise::Products(theApp.SaveContext(), env.rows, env.date);
    }
    state.counters["products"] = env.rows.size();
}

// The same work through prepared statements, as the reinitialisation does it per batch of
// 500 products in one transaction: the products, their per-warehouse rows and their
// movement rows read by lists of codes; the other rows deleted by lists of keys; the first
// row of each kind rewritten by its key.
void ReinitRaw(benchmark::State& state, BenchApp::Engine engine)
{
    ReinitEnv& env = Env();
    // The batch size comes from the reinitialisation's own settings, so the raw transactions
    // follow it if it is changed there.
    const Reinitialise::Batches batches;
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen(engine);
        state.ResumeTiming();
        using BenchApp::CRawStatement;
        // Prepared statements kept by kind and number of placeholders, since a shorter last list
        // needs its own text. The map lives inside the iteration: its statements are prepared
        // after Reopen and gone before the next one.
        std::map<std::pair<int, qsizetype>, std::unique_ptr<CRawStatement>> lists;
        auto list = [&lists](int which, qsizetype n) -> CRawStatement& {
            // The position is the number passed to list(): 0 to 2 read, 3 and 4 delete. Both row
            // reads return the product code first and the row's key second, which the callbacks
            // rely on.
            static const char* const kSql[] = {
                "SELECT 产品编码 FROM 产品 WHERE 产品编码 IN (",
                "SELECT 产品编码, 编号, 产品数量, 备注 FROM 产品仓库分布 WHERE 产品编码 IN (",
                "SELECT 产品编码, 序号, 数量, 库存余数, 日期, 理由, 备注, 单据编号, 出入库单编码, 单价, 出入库 "
                "FROM 出入库明细 WHERE 产品编码 IN (",
                "DELETE FROM 产品仓库分布 WHERE 编号 IN (",
                "DELETE FROM 出入库明细 WHERE 序号 IN ("};
            std::unique_ptr<CRawStatement>& st = lists[{which, n}];
            if (!st)
                st = std::make_unique<CRawStatement>(QString::fromUtf8(kSql[which])
                                                     + QStringList(n, QStringLiteral("?")).join(QLatin1Char(','))
                                                     + QLatin1Char(')'));
            return *st;
        };
        // Takes the keys by value because it sorts them. 1,100 keys go out as 500, 500 and 100, so
        // at most two statement texts are prepared for each kind; an empty list runs nothing.
        auto dropAll = [&list](int which, QList<qlonglong> keys) {
            std::sort(keys.begin(), keys.end());
            for (qsizetype i = 0; i < keys.size(); i += 500) {
                QVariantList chunk;
                for (qsizetype j = i; j < keys.size() && j < i + 500; ++j)
                    chunk << keys[j];
                list(which, chunk.size()).Exec(chunk);
            }
        };
        CRawStatement setStock(QStringLiteral("UPDATE 产品仓库分布 SET 产品数量=?, 备注='重新初始化' WHERE 编号=?"));
        CRawStatement setMove(QStringLiteral(
            "UPDATE 出入库明细 SET 数量=?, 库存余数=?, 日期=?, 理由='重新初始化', 备注='', 单据编号='', 出入库单编码=0, "
            "单价=?, 出入库='入库' WHERE 序号=?"));
        const QString date = env.date + QStringLiteral(" 00:00:00");
        // With batches of 500, 10,000 rows make 20 transactions; mid() returns a shorter part when
        // fewer rows remain.
        for (qsizetype first = 0; first < env.rows.size(); first += batches.products) {
            const QList<ReinitRow> part = env.rows.mid(first, batches.products);
            QVariantList codes;
            for (const ReinitRow& r : part)
                codes << r.code.toLongLong();
            BenchApp::RawExec("BEGIN");
            // The codes that still exist in the product table. A listed row without its product
            // keeps its stock rows untouched below, while its movement rows are still deleted.
            QSet<qlonglong> listed;
            QHash<qlonglong, QList<qlonglong>> stock, moves;
            list(0, codes.size()).Each(codes, [&](const QVariantList& v) { listed.insert(v[0].toLongLong()); });
            list(1, codes.size()).Each(codes, [&](const QVariantList& v) { stock[v[0].toLongLong()] << v[1].toLongLong(); });
            list(2, codes.size()).Each(codes, [&](const QVariantList& v) { moves[v[0].toLongLong()] << v[1].toLongLong(); });
            QList<qlonglong> dropStock, dropMoves;
            QList<std::pair<qlonglong, const ReinitRow*>> keptStock, keptMoves;
            for (const ReinitRow& r : part) {
                const qlonglong code = r.code.toLongLong();
                // value() gives an empty list for a code without rows, so such products pass
                // through. Sorting makes the lowest key the first: of 7, 3 and 9, row 3 is kept
                // and 7 and 9 are deleted.
                QList<qlonglong> s = stock.value(code), m = moves.value(code);
                std::sort(s.begin(), s.end());
                std::sort(m.begin(), m.end());
                if (listed.contains(code) && !s.isEmpty()) {
                    // The kept key must leave the list before the rest is added to the deletions.
                    // The stored pointer refers to a row of part, which lives until the batch
                    // ends.
                    keptStock.append({s.takeFirst(), &r});
                    dropStock << s;
                }
                // With a quantity of zero or less no movement row is kept, so all of the product's
                // movements go to the deletion list.
                if (r.warehouseQty.toDouble() > 0 && !m.isEmpty())
                    keptMoves.append({m.takeFirst(), &r});
                dropMoves << m;
            }
            dropAll(3, dropStock);
            for (const auto& [key, r] : keptStock)
                setStock.Exec({r->warehouseQty.toDouble(), key});
            dropAll(4, dropMoves);
            for (const auto& [key, r] : keptMoves) {
                const double qty = r->warehouseQty.toDouble();
                // The kept row becomes the opening entry, so quantity and balance are equal: a
                // stock of 12 writes 12 to both.
                setMove.Exec({qty, qty, date, r->costPrice.toDouble(), key});
            }
            BenchApp::RawExec("COMMIT");
        }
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
                // These names must equal the ones registered below, or the times are not found.
                const double t = reporter.TimeOf("Reinit/" + n), raw = reporter.TimeOf("ReinitRaw/" + n);
                // A missing time on either side prints MISSED. For example, 9,000 ms against 5,000
                // ms raw gives 1.80x and passes.
                std::printf("  %-6s %9.1f ms, %.2fx the same statements raw (goal < 10 s, 2x)%s\n", n.c_str(), t,
                            raw > 0 ? t / raw : 0.0, t > 0 && t < 10000 && raw > 0 && t / raw <= 2 ? "" : "   MISSED");
            }
        },
        [] { Env.Drop(); },
        [] {
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                // The engine is captured by value because the benchmark runs after this loop has
                // ended. One iteration is enough work, as each needs a freshly opened set.
                benchmark::RegisterBenchmark(("Reinit/" + n).c_str(), [e](benchmark::State& s) { Reinit(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(("ReinitRaw/" + n).c_str(), [e](benchmark::State& s) { ReinitRaw(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        });
}
