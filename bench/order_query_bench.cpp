// The order query on 200,000 sales lines: 销售查询 read and filled into the grid (row
// colours; the texts stay in the recordset, read on demand) with its totals, the read
// alone, and a two-word keyword filter over the same lines, each against raw SQLite
// reading the same rows; 算应收款 for 5,000 customers over 100,000 open bills against one
// grouped raw query. Goals: the fill under 2 s, the balances under 1 s, each within 3x.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "settlement/OrderQuery.h"
#include "settlement/OrderQueryDlg.h"
#include "settlement/PartyBalances.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kCustomers = 5000;
constexpr int kOpenBills = 100000;

BenchData::Spec SalesSpec()
{
    BenchData::Spec s;
    s.products = 2000;
    s.stockRows = 2000;
    s.movements = 0;
    s.stockBills = 0;
    s.salesBills = 40000; // 200,000 lines
    s.linesPerSalesBill = 5;
    s.categories = 40;
    return s;
}

struct Env {
    QTemporaryDir dir;
    CChoiceGridCtrl grid;
    OrderQuery::ModeInfo info;
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(SalesSpec()), dir.path());
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
        OrderQuery::ModeOf(QStringLiteral("销售查询"), &info);
        // customers and their open bills
        sqlite3* db = theApp.m_pConnection->Handle();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO 客户 (客户名) VALUES (?)", -1, &st, nullptr);
        for (int c = 0; c < kCustomers; ++c) {
            const QByteArray name = QStringLiteral("顾客%1").arg(c).toUtf8();
            sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "INSERT INTO 销货单 (销货日期, 应收金额, 已收金额, 客户名) VALUES (?, ?, ?, ?)", -1, &st,
                           nullptr);
        for (int b = 0; b < kOpenBills; ++b) {
            const QByteArray date = QDate(2023, 1, 1).addDays(b % 700).toString("yyyy-MM-dd 10:00:00").toUtf8();
            const QByteArray name = QStringLiteral("顾客%1").arg(b % kCustomers).toUtf8();
            sqlite3_bind_text(st, 1, date.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 2, 100 + b % 50);
            sqlite3_bind_double(st, 3, b % 40);
            sqlite3_bind_text(st, 4, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

Env* g_env = nullptr;

void BM_SalesQueryFill(benchmark::State& state)
{
    const OrderQuery::Queries q(g_env->info, RIGHTS_ADMIN);
    CRecordset shape;
    shape.OpenReadOnly(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 销货明细 WHERE 1=0"));
    const OrderQuery::Layout layout = OrderQuery::LineLayout(g_env->info, shape, true);
    g_env->grid.ResizeCols(layout.Fields() + 1);
    for (int c = 0; c <= layout.Fields(); ++c)
        g_env->grid.SetColPixels(c, layout.width[size_t(layout.fieldAt[size_t(c)])]);
    for (auto _ : state) {
        auto rs = std::make_shared<CRecordset>();
        QString error;
        OrderQuery::OpenLines(*rs, *theApp.m_pConnection, q.Ordered(), &error);
        const OrderQuery::Fill fill = COrderQueryDlg::FillGrid(g_env->grid, std::move(rs), g_env->info, layout, nullptr);
        benchmark::DoNotOptimize(fill.amount);
        state.counters["rows"] = double(fill.keys.size());
    }
}

// The recordset alone (the query read into memory), to tell the read from the fill.
void BM_SalesQueryRead(benchmark::State& state)
{
    const OrderQuery::Queries q(g_env->info, RIGHTS_ADMIN);
    for (auto _ : state) {
        CRecordset rs;
        QString error;
        OrderQuery::OpenLines(rs, *theApp.m_pConnection, q.Ordered(), &error);
        state.counters["rows"] = double(rs.GetRecordCount());
    }
}

void BM_KeywordFilter(benchmark::State& state)
{
    const OrderQuery::Queries q(g_env->info, RIGHTS_ADMIN);
    CRecordset shape;
    shape.OpenReadOnly(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 销货明细 WHERE 1=0"));
    const OrderQuery::Layout layout = OrderQuery::LineLayout(g_env->info, shape, true);
    const OrderQuery::Keywords words = OrderQuery::SplitKeywords(QStringLiteral("沙发1，客户5"));
    for (auto _ : state) {
        CRecordset rs;
        QString error;
        OrderQuery::OpenLines(rs, *theApp.m_pConnection, q.Ordered(), &error);
        const OrderQuery::Fill fill = OrderQuery::FilterLines(rs, g_env->info, layout, words);
        benchmark::DoNotOptimize(fill.amount);
        state.counters["rows"] = double(fill.keys.size());
    }
}

void BM_RawSalesLines(benchmark::State& state)
{
    sqlite3* db = theApp.m_pConnection->Handle();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM 销货明细 ORDER BY 日期", -1, &st, nullptr);
        double sum = 0;
        int n = 0;
        const int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            sum += sqlite3_column_double(st, 6) * sqlite3_column_double(st, 8);
            ++n;
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
        state.counters["rows"] = n;
    }
}

void BM_Balances(benchmark::State& state)
{
    for (auto _ : state) {
        const auto texts = PartyBalances::ComputeAndStore(*theApp.m_pConnection, PartyFigures::Kind::Receivables,
                                                          QDate(2023, 6, 1), QDate(2023, 6, 30));
        benchmark::DoNotOptimize(texts.size());
    }
}

void BM_RawGroupedBalances(benchmark::State& state)
{
    sqlite3* db = theApp.m_pConnection->Handle();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT 客户名, SUM(应收金额-已收金额), "
                           "SUM(CASE WHEN 销货日期<'2023-06-01' THEN 应收金额-已收金额 ELSE 0 END), "
                           "SUM(CASE WHEN 销货日期>='2023-06-01' AND 销货日期<='2023-06-30 23:59:59' THEN 应收金额 ELSE 0 END), "
                           "SUM(CASE WHEN 销货日期>='2023-06-01' AND 销货日期<='2023-06-30 23:59:59' THEN 已收金额 ELSE 0 END) "
                           "FROM 销货单 WHERE 应收金额>已收金额 GROUP BY 客户名",
                           -1, &st, nullptr);
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(st);
        state.counters["parties"] = n;
    }
}

BENCHMARK(BM_SalesQueryFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesQueryRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeywordFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSalesLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Balances)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawGroupedBalances)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Env env;
    g_env = &env;
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n销售查询 fill %.0f ms (goal < 2000), ratio to raw SQLite %.2f (goal <= 3)\n",
                reporter.Time("BM_SalesQueryFill"), reporter.Ratio("BM_SalesQueryFill", "BM_RawSalesLines"));
    std::printf("  the recordset read alone %.0f ms (ratio to raw SQLite %.2f)\n", reporter.Time("BM_SalesQueryRead"),
                reporter.Ratio("BM_SalesQueryRead", "BM_RawSalesLines"));
    std::printf("keyword filter %.0f ms, ratio to raw SQLite %.2f\n", reporter.Time("BM_KeywordFilter"),
                reporter.Ratio("BM_KeywordFilter", "BM_RawSalesLines"));
    std::printf("算应收款 %.0f ms (goal < 1000), ratio to one grouped raw query %.2f (goal <= 3)\n",
                reporter.Time("BM_Balances"), reporter.Ratio("BM_Balances", "BM_RawGroupedBalances"));
    g_env = nullptr;
    env.grid.RemoveAll(); // lets go of the last fill's recordset
    theApp.m_pConnection.reset();
    return 0;
}
