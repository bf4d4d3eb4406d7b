// The stock movement query on the shop's account set (1,000,000 movements): opening all
// movements (totals and chart arrays from aggregate queries, the first 100 rows of the
// grid), against one raw SQLite aggregate over the same rows and the raw read of the first
// rows; and one product with 5,000 movements listed with its running balance, against
// reading its rows raw (closing the screen is left out of its time). The grid reads the
// texts of its rows on demand: each open also reads every cell of the rows a window
// shows. Goals: first rows
// within 300 ms, totals and chart within 3x of the raw aggregate, under 2 s in all; the
// product within 3x of its raw rows, under 100 ms. On a busy machine the CPU-time ratio
// printed beside it is the steadier figure.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "stock/StockQueryModel.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFirstRows = 100;
constexpr int kShownRows = 40; // the rows a window of the one-product list shows
constexpr int kProductMovements = 5000;
constexpr qlonglong kProduct = 1;

struct QueryEnv {
    QTemporaryDir dir;
    CChoiceGridCtrl grid;
    QueryEnv()
    {
        theApp.m_strAppDir = theApp.m_strDataDir = dir.path() + QLatin1Char('/');
        const QString copy = BenchData::WorkingCopy(BenchData::CachedAccountSet(BenchData::Spec()), dir.path());
        QFile::rename(copy, theApp.DatabasePath());
        theApp.OpenConnection();
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
        // one product with many movements of its own
        sqlite3* db = theApp.m_pConnection->Handle();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 单位, 出入库, 仓库代号, 单价) "
                           "VALUES (0, ?, ?, '样品', ?, '个', ?, '001', 3.5)",
                           -1, &st, nullptr);
        for (int i = 0; i < kProductMovements; ++i) {
            const QByteArray date = QDate(2011, 1, 1).addDays(i % 700).toString("yyyy-MM-dd 00:00:00").toUtf8();
            sqlite3_bind_text(st, 1, date.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, kProduct);
            sqlite3_bind_double(st, 3, 1 + i % 7);
            sqlite3_bind_text(st, 4, i % 3 ? "入库" : "出库", -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

std::unique_ptr<QueryEnv> g_env;

QueryEnv& Env()
{
    if (!g_env)
        g_env = std::make_unique<QueryEnv>();
    return *g_env;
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

// Every row of a query through raw SQLite, each column read as the engine gives it.
int RawRows(const QString& sqlIn, const QVariantList& params = {})
{
    sqlite3* db = theApp.m_pConnection->Handle();
    const QString sql = theApp.m_pConnection->Translate(sqlIn);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    for (int i = 0; i < params.size(); ++i)
        sqlite3_bind_int64(st, i + 1, params[i].toLongLong());
    const int n = BenchApp::ReadAllRows(st);
    sqlite3_finalize(st);
    return n;
}

// The all-movements screen as it opens: aggregates, then the first screen of rows.
void OpenAll(benchmark::State& state)
{
    QueryEnv& env = Env();
    for (auto _ : state) {
        CStockQueryModel model;
        model.SetGrid(&env.grid);
        model.m_nFirstScreen = kFirstRows;
        model.m_pfnProgress = [](int) {};
        model.Open();
        benchmark::DoNotOptimize(ReadShownRows(env.grid, kFirstRows));
        state.counters["rows"] = model.m_nRowCount - 1;
    }
}

void TotalsAndChart(benchmark::State& state)
{
    QueryEnv& env = Env();
    CStockQueryModel model;
    model.SetGrid(&env.grid);
    model.m_today = QDate::currentDate();
    model.BuildBaseQuery();
    for (auto _ : state)
        model.ComputeTotals();
}

void AggregateRaw(benchmark::State& state)
{
    Env();
    for (auto _ : state)
        RawRows(QStringLiteral("SELECT 出入库, SUM(数量), SUM(数量*单价) FROM 出入库明细 where 1=1 GROUP BY 出入库"));
}

void FirstRows(benchmark::State& state)
{
    QueryEnv& env = Env();
    CStockQueryModel model;
    model.SetGrid(&env.grid);
    model.m_pfnProgress = [](int) {};
    model.m_nFirstScreen = kFirstRows;
    model.m_today = QDate::currentDate();
    model.BuildBaseQuery();
    model.LoadFields();
    model.SetUpGrid();
    for (auto _ : state) {
        model.OpenList({}, {}, QStringLiteral(" Order by 日期,产品编码,序号"), true);
        model.ListRows();
        benchmark::DoNotOptimize(ReadShownRows(env.grid, kFirstRows));
    }
    state.counters["rows"] = model.m_nRowCount - 1;
}

void FirstRowsRaw(benchmark::State& state)
{
    Env();
    int rows = 0;
    for (auto _ : state)
        rows = RawRows(QStringLiteral("SELECT TOP %1 * FROM 出入库明细 where 1=1  Order by 日期,产品编码,序号").arg(kFirstRows));
    state.counters["rows"] = rows;
}

void OneProduct(benchmark::State& state)
{
    QueryEnv& env = Env();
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

void OneProductRaw(benchmark::State& state)
{
    Env();
    int rows = 0;
    for (auto _ : state)
        rows = RawRows(QStringLiteral("SELECT * FROM 出入库明细 where 产品编码=?  Order by 日期,产品编码,序号"), {kProduct});
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(OpenAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TotalsAndChart)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(AggregateRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FirstRowsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OneProduct)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(OneProductRaw)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nAll movements, opening in all:     %.1f ms (goal < 2000 ms)\n", reporter.Time("OpenAll"));
    std::printf("First %d rows:                     %.1f ms, %.2fx the raw query of the same rows (goal < 300 ms)\n",
                kFirstRows, reporter.Time("FirstRows"), reporter.Ratio("FirstRows", "FirstRowsRaw"));
    std::printf("Totals and chart arrays:           %.1f ms, %.2fx one raw aggregate over the rows (goal 3x)\n",
                reporter.Time("TotalsAndChart"), reporter.Ratio("TotalsAndChart", "AggregateRaw"));
    const double product = reporter.TimeOf("OneProduct"), productRaw = reporter.TimeOf("OneProductRaw");
    const double productCpu = reporter.CpuTimeOf("OneProduct"), productRawCpu = reporter.CpuTimeOf("OneProductRaw");
    std::printf("One product, %d movements:       %.1f ms, %.2fx reading its rows raw (goal < 100 ms, 3x)\n",
                kProductMovements, product, productRaw > 0 ? product / productRaw : 0.0);
    std::printf("  the same in CPU time:            %.1f ms, %.2fx\n", productCpu,
                productRawCpu > 0 ? productCpu / productRawCpu : 0.0);
    g_env.reset();
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close();
    benchmark::Shutdown();
    return 0;
}
