// The stock list on 100,000 products and 1,000,000 stock movements: the list fill (first
// screen of rows, then the whole list), 出入库统计 over every product (figures from grouped
// movement queries, then the save of the recomputed cells) and the year-end carry-forward,
// each against raw SQLite doing the same work. Prints the times and the ratios (goals: first
// rows within 200 ms, whole fill within 3x of the raw query; statistics under 10 s and
// within 3x of one raw grouped query giving the same sums; carry-forward under 10 s and
// within 3x of the same statements in raw SQLite).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "core/VendaronApp.h"
#include "stock/CarryForward.h"
#include "stock/StockList.h"
#include "stock/StockStat.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QVector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kFirstScreen = 80;
const QString kFrom = QStringLiteral("2011-3-1"), kTo = QStringLiteral("2011-3-31");
const QDate kCarryDay(2011, 6, 1); // cut-off 2011-01-01: the first of the two generated years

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
    sqlite3* Db() const { return theApp.m_pConnection->Handle(); }
};

// Made on first use, gone before the application object (its grid is a widget).
StockEnv* g_env = nullptr;

StockEnv& Env()
{
    if (!g_env)
        g_env = new StockEnv;
    return *g_env;
}

using BenchApp::BindText;
using BenchApp::Prepare;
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


// The same sums in one grouped query of raw SQLite.
void StatisticsRaw(benchmark::State& state)
{
    int products = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = Prepare(QStringLiteral(
            "SELECT 产品编码, SUM(CASE WHEN 日期>=?1 AND 出入库='入库' THEN 数量 END), "
            "SUM(CASE WHEN 日期>=?1 AND 出入库='入库' THEN 数量*单价 END), "
            "SUM(CASE WHEN 日期>=?1 AND 出入库='出库' THEN 数量 END), "
            "SUM(CASE WHEN 日期>=?1 AND 出入库='出库' THEN 数量*单价 END), "
            "SUM(CASE WHEN 日期<?1 AND 出入库='入库' THEN 数量 WHEN 日期<?1 AND 出入库='出库' THEN -数量 END) "
            "FROM 出入库明细 WHERE 日期<?2 GROUP BY 产品编码"));
        BindText(st, 1, QStringLiteral("2011-03-01 00:00:00"));
        BindText(st, 2, QStringLiteral("2011-04-01 00:00:00"));
        products = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 1; c <= 5; ++c)
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
            ++products;
        }
        sqlite3_finalize(st);
    }
    state.counters["products"] = products;
}

void CarryForwardRun(benchmark::State& state)
{
    StockEnv& env = Env();
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen();
        state.ResumeTiming();
        rows = CarryForward::Run(*theApp.m_pConnection, kCarryDay, true).openingRows;
    }
    state.counters["openings"] = rows;
}

// The same statements in raw SQLite: the old rows read in product order, the kept rows
// rewritten, the others and the old bills deleted, in one transaction.
void CarryForwardRaw(benchmark::State& state)
{
    StockEnv& env = Env();
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        env.Reopen();
        state.ResumeTiming();
        const QString cutoff = QStringLiteral("2011-01-01 00:00:00");
        sqlite3_exec(env.Db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        QHash<qlonglong, double> costs;
        sqlite3_stmt* st = Prepare(QStringLiteral("SELECT 产品编码, 成本价 FROM 产品"));
        while (sqlite3_step(st) == SQLITE_ROW)
            costs.insert(sqlite3_column_int64(st, 0), sqlite3_column_double(st, 1));
        sqlite3_finalize(st);
        struct Kept {
            qlonglong code, row;
            double balance;
        };
        QVector<Kept> kept;
        st = Prepare(QStringLiteral("SELECT 序号, 产品编码, 出入库, 数量 FROM 出入库明细 WHERE 日期<? AND 产品编码 IS NOT "
                                    "NULL AND (出入库='入库' OR 出入库='出库') ORDER BY 产品编码, 序号"));
        BindText(st, 1, cutoff);
        qlonglong current = -1, inRow = 0, outRow = 0;
        double in = 0, out = 0;
        const QString inText = QStringLiteral("入库");
        auto finish = [&] {
            if (current >= 0)
                kept.push_back({current, inRow ? inRow : outRow, std::max(0.0, in - out)});
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            const qlonglong code = sqlite3_column_int64(st, 1);
            if (code != current) {
                finish();
                current = code;
                in = out = 0;
                inRow = outRow = 0;
            }
            const qlonglong id = sqlite3_column_int64(st, 0);
            const double qty = sqlite3_column_double(st, 3);
            const QString dir = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(st, 2)));
            if (dir == inText) {
                in += qty;
                if (!inRow && in > 0)
                    inRow = id;
            } else {
                out += qty;
                if (!outRow)
                    outRow = id;
            }
        }
        finish();
        sqlite3_finalize(st);
        sqlite3_stmt* upd = Prepare(QStringLiteral(
            "UPDATE 出入库明细 SET 数量=?, 日期='2010-12-31 00:00:00', 理由='上年度盘点', 备注='2010年度盘存', 单据编号='', "
            "出入库单编码=0, 单价=?, 出入库='入库' WHERE 序号=?"));
        sqlite3_stmt* del = Prepare(QStringLiteral("DELETE FROM 出入库明细 WHERE 序号=?"));
        rows = 0;
        for (const Kept& k : std::as_const(kept)) {
            sqlite3_stmt* s = k.balance > 0 ? upd : del;
            if (k.balance > 0) {
                sqlite3_bind_double(s, 1, k.balance);
                sqlite3_bind_double(s, 2, costs.value(k.code));
                sqlite3_bind_int64(s, 3, k.row);
                ++rows;
            } else {
                sqlite3_bind_int64(s, 1, k.row);
            }
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(upd);
        sqlite3_finalize(del);
        for (const char* sql :
             {"DELETE FROM 出入库单 WHERE 日期<?1",
              "DELETE FROM 出入库明细 WHERE 日期<?1 AND (理由 IS NULL OR 理由<>'上年度盘点')",
              "DELETE FROM 进货明细 WHERE 进货单编码 IN (SELECT 进货单编码 FROM 进货单 WHERE 进货日期<?1 AND 应付金额<=已付金额)",
              "DELETE FROM 进货单 WHERE 进货日期<?1 AND 应付金额<=已付金额",
              "DELETE FROM 进货明细 WHERE 日期<?1 AND 结帐情况='现金'",
              "DELETE FROM 外购明细 WHERE 外购单编码 IN (SELECT 外购单编码 FROM 外购单 WHERE 进货日期<?1 AND 应付金额<=已付金额)",
              "DELETE FROM 外购单 WHERE 进货日期<?1 AND 应付金额<=已付金额",
              "DELETE FROM 外购明细 WHERE 日期<?1 AND 结帐情况='现金'",
              "DELETE FROM 销货明细 WHERE 销货单编码 IN (SELECT 销货单编码 FROM 销货单 WHERE 销货日期<?1 AND 应收金额<=已收金额)",
              "DELETE FROM 销货单 WHERE 销货日期<?1 AND 应收金额<=已收金额",
              "DELETE FROM 销货明细 WHERE 日期<?1 AND 结帐情况='现金'",
              "DELETE FROM 采购单 WHERE 日期<?1",
              "DELETE FROM 采购明细 WHERE 日期<?1",
              "DELETE FROM 收支明细表 WHERE 收支类别<>'合计项' AND 日期<?1"}) {
            sqlite3_stmt* s = Prepare(QString::fromUtf8(sql));
            BindText(s, 1, cutoff);
            sqlite3_step(s);
            sqlite3_finalize(s);
        }
        sqlite3_exec(env.Db(), "COMMIT", nullptr, nullptr, nullptr);
    }
    state.counters["openings"] = rows;
}

} // namespace

BENCHMARK(FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstScreenRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeFillRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ListRecordset)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Statistics)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StatisticsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CarryForwardRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CarryForwardRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nFirst screen of %d rows:        %.1f ms, %.2fx the raw query of the same rows (goal < 200 ms)\n",
                        kFirstScreen, reporter.Time("FirstScreen"), reporter.Ratio("FirstScreen", "FirstScreenRaw"));
            std::printf("Whole list in the grid:          %.1f ms, %.2fx the raw query (goal 3x)\n", reporter.Time("WholeFill"),
                        reporter.Ratio("WholeFill", "WholeFillRaw"));
            std::printf("  of which the list's recordset: %.1f ms, %.2fx the raw query\n", reporter.Time("ListRecordset"),
                        reporter.Ratio("ListRecordset", "WholeFillRaw"));
            std::printf("出入库统计 over every product:    %.1f ms, %.2fx one raw grouped query (goal < 10 s, 3x)\n",
                        reporter.Time("Statistics"), reporter.Ratio("Statistics", "StatisticsRaw"));
            std::printf("Year-end carry-forward:          %.1f ms, %.2fx the same statements in raw SQLite (goal < 10 s, 3x)\n",
                        reporter.Time("CarryForwardRun"), reporter.Ratio("CarryForwardRun", "CarryForwardRaw"));
        },
        [] {
            delete g_env;
            g_env = nullptr;
        });
}
