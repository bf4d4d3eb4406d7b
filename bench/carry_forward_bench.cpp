// The year-end carry-forward on the shop's account set (100,000 products, 1,000,000 stock
// movements over the three years up to today: the cut-off is 1 January of this year), on
// the file and on the server, against the same statements through the engine's own calls
// (raw SQLite, raw libpq) in the same batches of 2,000 products. Prints the times and the
// ratio (goal: under 10 s and within 2x).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "stock/CarryForward.h"

#include <QApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QVector>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Times two ways of doing the same year-end job and compares them for each engine. One benchmark
// calls the program's own CarryForward::Run, the other spells out its reads, deletes and updates
// by hand, and both start from Reopen because a run uses up the data it works on. main registers
// the pair for each engine under names built from the engine's name, and the report callback finds
// the times again by those same names. Both sides take the date from BenchData::Today(), so they
// cut at the same year start.
const BenchData::Spec kSpec;

BenchApp::CEnvOnce<QTemporaryDir> TheDir; // the working copies' folder

// Called with the timer paused at the start of each iteration, since the previous run has already
// deleted and rewritten the old rows and a second pass over them would have little left to do.
void Reopen(BenchApp::Engine engine)
{
    BenchApp::OpenWorkingSet(engine, kSpec, TheDir().path());
}

void CarryForwardRun(benchmark::State& state, BenchApp::Engine engine)
{
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        rows = CarryForward::Run(*theApp.m_pConnection, BenchData::Today(), true).openingRows;
    }
    state.counters["openings"] = rows;
}

// The same statements raw: the old rows read in the table's order and summed per product,
// on the file the indexes that lead with 日期 dropped in the first transaction, per batch of
// products their old rows deleted but the kept rows of those with stock left (one statement)
// and each kept row rewritten (on the server one statement, the keys and figures bound as
// arrays), a transaction a batch, then the old bills and the rest deleted and the indexes
// made again in one more.
void CarryForwardRaw(benchmark::State& state, BenchApp::Engine engine)
{
    using BenchApp::CRawStatement;
    int rows = 0;
    const int year = BenchData::Today().year();
    const QString cutoff = QStringLiteral("%1-01-01 00:00:00").arg(year);
    // With today in 2024 the cut-off is 2024-01-01, the opening date 2023-12-31 and the remark
    // 2023年度盘存. The opening date lies before the cut-off, so a later delete by date alone would
    // also take the new opening rows.
    const QString opening = QStringLiteral("%1-12-31 00:00:00").arg(year - 1);
    const QString remark = QStringLiteral("%1年度盘存").arg(year - 1);
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        QHash<qlonglong, double> costs;
        CRawStatement(QStringLiteral("SELECT 产品编码, 成本价 FROM 产品")).Each({}, [&](const QVariantList& v) {
            costs.insert(v[0].toLongLong(), v[1].toDouble());
        });
        struct Kept {
            qlonglong code, row;
            double balance;
        };
        QVector<Kept> kept;
        // A row number of 0 means that no row has been picked yet.
        struct Sum {
            double in = 0, out = 0;
            qlonglong inRow = 0, outRow = 0;
        };
        QHash<qlonglong, Sum> sums;
        const QString inText = QStringLiteral("入库");
        CRawStatement(QStringLiteral("SELECT 序号, 产品编码, 出入库, 数量 FROM 出入库明细 WHERE 日期<? AND 产品编码 IS NOT "
                                     "NULL AND (出入库='入库' OR 出入库='出库') ORDER BY 序号"))
            .Each({cutoff}, [&](const QVariantList& v) {
                Sum& p = sums[v[1].toLongLong()];
                const qlonglong id = v[0].toLongLong();
                const double qty = v[3].toDouble();
                if (v[2].toString() == inText) {
                    p.in += qty;
                    // Picks the first incoming row at which the running total is above zero.
                    // Quantities 0 in row 5 and 4 in row 9 pick row 9. The query's ORDER BY 序号
                    // makes this the lowest such row.
                    if (!p.inRow && p.in > 0)
                        p.inRow = id;
                } else {
                    p.out += qty;
                    if (!p.outRow)
                        p.outRow = id;
                }
            });
        // In 10 and out 4 leaves 6; in 3 and out 5 is held at 0, which later means no opening row.
        // The outgoing row is the fallback when incoming never rose above zero: in 0 and out -3
        // gives a balance of 3 kept in an outgoing row.
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            kept.push_back({it.key(), it->inRow ? it->inRow : it->outRow, std::max(0.0, it->in - it->out)});
        // QHash iterates in no fixed order, so sorting gives repeatable batches of neighbouring
        // product codes.
        std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.code < b.code; });
        const bool file = BenchApp::CurrentEngine() == BenchApp::Engine::File;
        // Sets 出入库 to 入库 as well, because the kept row may have been an outgoing one.
        CRawStatement upd(QStringLiteral("UPDATE 出入库明细 SET 数量=?, 日期=?, 理由='上年度盘点', 备注=?, 单据编号='', "
                                         "出入库单编码=0, 单价=?, 出入库='入库' WHERE 序号=?"));
        // Stay null on the file, where only the other branch of the batch loop runs.
        std::unique_ptr<CRawStatement> delArrays, updArrays;
        if (!file) {
            // <>ALL over an empty array is true, so a batch with no stock left loses all its old
            // rows without a special case.
            delArrays = std::make_unique<CRawStatement>(
                QStringLiteral("DELETE FROM 出入库明细 WHERE 日期<? AND (出入库='入库' OR 出入库='出库') AND "
                               "产品编码=ANY(CAST(? AS bigint ARRAY)) AND 序号<>ALL(CAST(? AS bigint ARRAY))"));
            // unnest pairs its three arrays by position, so they must be built from the same list
            // in the same order.
            updArrays = std::make_unique<CRawStatement>(
                QStringLiteral("UPDATE 出入库明细 SET 数量=v.q, 日期=?, 理由='上年度盘点', 备注=?, 单据编号='', 出入库单编码=0, "
                               "出入库='入库', 单价=v.c FROM unnest(CAST(? AS bigint ARRAY), CAST(? AS float8 ARRAY), "
                               "CAST(? AS float8 ARRAY)) AS v(k, q, c) WHERE 序号=v.k"));
        }
        rows = 0;
        const CarryForward::Batches batches;
        for (qsizetype first = 0; first < kept.size(); first += batches.products) {
            BenchApp::RawExec("BEGIN");
            // Done inside the first batch's transaction, so the deletes and date changes that
            // follow need not maintain this index.
            if (file && first == 0)
                BenchApp::RawExec("DROP INDEX IF EXISTS ix_出入库明细_日期_产品编码_序号");
            // The last batch may be short: 4,500 products in batches of 2,000 end at 2,000, 4,000
            // and 4,500.
            const qsizetype end = std::min<qsizetype>(kept.size(), first + batches.products);
            // the kept rows of the products with stock left stay; every other old row goes
            QList<qsizetype> openings;
            // Collects positions in kept, not product codes or row numbers.
            for (qsizetype i = first; i < end; ++i)
                if (kept[i].balance > 0)
                    openings << i;
            const QString codeText = QStringLiteral(" AND 产品编码 IN (")
                                     + QStringList(int(end - first), QStringLiteral("?")).join(QLatin1Char(','))
                                     + QLatin1Char(')');
            if (file) {
                // The values must follow the order of the placeholders: cut-off, product codes,
                // then kept rows.
                QVariantList params{cutoff}, keep;
                for (qsizetype i = first; i < end; ++i)
                    params << kept[i].code;
                for (qsizetype i : openings)
                    keep << kept[i].row;
                // With nothing to keep, the NOT IN part is left out and every old movement of
                // these products goes.
                CRawStatement(QStringLiteral("DELETE FROM 出入库明细 WHERE 日期<? AND (出入库='入库' OR 出入库='出库')") + codeText
                              + (keep.isEmpty() ? QString()
                                                : QStringLiteral(" AND 序号 NOT IN (")
                                                      + QStringList(int(keep.size()), QStringLiteral("?")).join(QLatin1Char(','))
                                                      + QLatin1Char(')')))
                    .Exec(params + keep);
                for (qsizetype i : openings) {
                    // A product missing from costs gets a unit price of 0, the default of
                    // QHash::value.
                    upd.Exec({kept[i].balance, opening, remark, costs.value(kept[i].code), kept[i].row});
                    ++rows;
                }
            } else {
                // on the server one statement each, the keys and figures bound as arrays
                auto array = [](const QList<qsizetype>& at, const std::function<QByteArray(qsizetype)>& item) {
                    // Builds a PostgreSQL array literal: items 5, 7 and 9 give {5,7,9}, an empty
                    // list gives {}. A size above 1 means an item already follows the brace, so a
                    // comma is due.
                    QByteArray out("{");
                    for (qsizetype i : at)
                        out += (out.size() > 1 ? "," : "") + item(i);
                    return QString::fromLatin1(out + '}');
                };
                QList<qsizetype> all;
                for (qsizetype i = first; i < end; ++i)
                    all << i;
                const QString keys = array(openings, [&](qsizetype i) { return QByteArray::number(kept[i].row); });
                delArrays->Exec({cutoff, array(all, [&](qsizetype i) { return QByteArray::number(kept[i].code); }), keys});
                // 17 significant digits let a double survive the trip through text unchanged.
                if (!openings.isEmpty())
                    rows += updArrays->Exec(
                        {opening, remark, keys,
                         array(openings, [&](qsizetype i) { return QByteArray::number(kept[i].balance, 'g', 17); }),
                         array(openings, [&](qsizetype i) { return QByteArray::number(costs.value(kept[i].code), 'g', 17); })});
            }
            BenchApp::RawExec("COMMIT");
        }
        BenchApp::RawExec("BEGIN");
        // Each statement has one placeholder, the cut-off. Detail rows must go before their bills,
        // because the subquery finds them through bills that still exist. A bill of 100 with 60
        // paid stays, one with 100 paid goes. The test on 理由 spares the opening rows just written,
        // and IS NULL is needed because a comparison with NULL is never true.
        for (const char* sql :
             {"DELETE FROM 出入库单 WHERE 日期<?", "DELETE FROM 出入库明细 WHERE 日期<? AND (理由 IS NULL OR 理由<>'上年度盘点')",
              "DELETE FROM 进货明细 WHERE 进货单编码 IN (SELECT 进货单编码 FROM 进货单 WHERE 进货日期<? AND 应付金额<=已付金额)",
              "DELETE FROM 进货单 WHERE 进货日期<? AND 应付金额<=已付金额", "DELETE FROM 进货明细 WHERE 日期<? AND 结帐情况='现金'",
              "DELETE FROM 外购明细 WHERE 外购单编码 IN (SELECT 外购单编码 FROM 外购单 WHERE 进货日期<? AND 应付金额<=已付金额)",
              "DELETE FROM 外购单 WHERE 进货日期<? AND 应付金额<=已付金额", "DELETE FROM 外购明细 WHERE 日期<? AND 结帐情况='现金'",
              "DELETE FROM 销货明细 WHERE 销货单编码 IN (SELECT 销货单编码 FROM 销货单 WHERE 销货日期<? AND 应收金额<=已收金额)",
              "DELETE FROM 销货单 WHERE 销货日期<? AND 应收金额<=已收金额", "DELETE FROM 销货明细 WHERE 日期<? AND 结帐情况='现金'",
              "DELETE FROM 采购单 WHERE 日期<?", "DELETE FROM 采购明细 WHERE 日期<?",
              "DELETE FROM 收支明细表 WHERE 收支类别<>'合计项' AND 日期<?"})
            CRawStatement(QString::fromUtf8(sql)).Exec({cutoff});
        // Rebuilt within the timed part, so the raw time carries the cost of the index too.
        if (file)
            BenchApp::RawExec("CREATE INDEX IF NOT EXISTS ix_出入库明细_日期_产品编码_序号 ON 出入库明细 (日期, 产品编码, 序号, "
                              "出入库, 仓库代号)");
        BenchApp::RawExec("COMMIT");
    }
    state.counters["openings"] = rows;
}

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nYear-end carry-forward on %d movements (server: %s):\n", kSpec.movements,
                        BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                const double t = reporter.TimeOf("CarryForward/" + n), raw = reporter.TimeOf("CarryForwardRaw/" + n);
                // 6,000 ms against 4,000 raw prints 1.50x and passes; 9,000 against 4,000 is 2.25x
                // and prints MISSED. A time of zero on either side also counts as missed, and the
                // raw check avoids dividing by zero.
                std::printf("  %-6s %9.1f ms, %.2fx the same statements raw (goal < 10 s, 2x)%s\n", n.c_str(), t,
                            raw > 0 ? t / raw : 0.0, t > 0 && t < 10000 && raw > 0 && t <= 2 * raw ? "" : "   MISSED");
            }
        },
        [] { TheDir.Drop(); },
        [] {
            // The lambdas capture the engine by value because they run after this loop has ended.
            // The names must match those the report looks up.
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                benchmark::RegisterBenchmark(("CarryForward/" + n).c_str(),
                                             [e](benchmark::State& s) { CarryForwardRun(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(("CarryForwardRaw/" + n).c_str(),
                                             [e](benchmark::State& s) { CarryForwardRaw(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
            }
        });
}
