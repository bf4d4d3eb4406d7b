// The order query on 325,000 sales lines: 销售查询 read and filled into the grid (row
// colours; the texts stay in the recordset, read on demand) with its totals, the read
// alone, and a two-word keyword filter over the same lines, each against the raw engine
// reading the same rows; 算应收款 of this month for 5,000 customers over 100,000 open bills
// against one grouped raw query; 应收帐款 opened as the screen opens it (a quarter of the
// lines on credit, 5,000 customers in the party grid) until its whole list is there, against
// the raw engine reading the same rows; on the file and on the server (raw SQLite, raw libpq).
// 销售查询 opened as the operator opens it (销售结帐, 应收帐款, 进货查询, 应付帐款 and 外购查询
// run the same code): the time to its first rows (the opening step, the rows a shown window
// reads of them included), the time until its whole list is there (read and walked beside
// the window, taken in a step of the event loop) against the raw engine reading every line,
// and the longest step of the window's event loop meanwhile.
// Goals: the fill under 2 s, the balances under 1 s, each within 3x; 应收帐款 within 2x;
// 销售查询 opened: first rows < 300 ms, the whole list within 2x, no step over 100 ms.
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
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
    s.salesBills = 65000; // 325,000 lines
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
        // customers and their open bills, dated over the 700 days up to today
        BenchApp::CRawStatement customer(QStringLiteral("INSERT INTO 客户 (客户名) VALUES (?)"));
        BenchApp::CRawStatement bill(
            QStringLiteral("INSERT INTO 销货单 (销货日期, 应收金额, 已收金额, 客户名) VALUES (?, ?, ?, ?)"));
        BenchApp::RawExec("BEGIN");
        for (int c = 0; c < kCustomers; ++c)
            customer.Exec({QStringLiteral("顾客%1").arg(c)});
        for (int b = 0; b < kOpenBills; ++b)
            bill.Exec({BenchData::Today().addDays(-(b % 700)).toString(QStringLiteral("yyyy-MM-dd 10:00:00")),
                       double(100 + b % 50), double(b % 40), QStringLiteral("顾客%1").arg(b % kCustomers)});
        // a quarter of the sales lines on credit: the lines of 应收帐款
        BenchApp::CRawStatement(QStringLiteral("UPDATE 销货明细 SET 结帐情况='赊帐' WHERE 销货单编码%4=1")).Exec();
        BenchApp::RawExec("COMMIT");
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

// This month up to today: the period of 算应收款.
QDate MonthStart()
{
    return QDate(BenchData::Today().year(), BenchData::Today().month(), 1);
}

void BM_SalesQueryFill(benchmark::State& state)
{
    const OrderQuery::Queries q(TheEnv().info, RIGHTS_ADMIN);
    CRecordset shape;
    shape.OpenReadOnly(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 销货明细 WHERE 1=0"));
    const OrderQuery::Layout layout = OrderQuery::LineLayout(TheEnv().info, shape, true);
    TheEnv().grid.ResizeCols(layout.Fields() + 1);
    for (int c = 0; c <= layout.Fields(); ++c)
        TheEnv().grid.SetColPixels(c, layout.width[size_t(layout.fieldAt[size_t(c)])]);
    for (auto _ : state) {
        // as the screen refills: the rows shown (and their recordset) go before the query runs
        TheEnv().grid.ResizeRows(1);
        auto rs = std::make_shared<CRecordset>();
        QString error;
        OrderQuery::OpenLines(*rs, *theApp.m_pConnection, q.Ordered(), &error);
        const OrderQuery::Fill fill = COrderQueryDlg::FillGrid(TheEnv().grid, std::move(rs), TheEnv().info, layout, nullptr);
        benchmark::DoNotOptimize(fill.amount);
        state.counters["rows"] = double(fill.keys.size());
    }
}

// The recordset alone (the query read into memory), to tell the read from the fill.
void BM_SalesQueryRead(benchmark::State& state)
{
    const OrderQuery::Queries q(TheEnv().info, RIGHTS_ADMIN);
    for (auto _ : state) {
        CRecordset rs;
        QString error;
        OrderQuery::OpenLines(rs, *theApp.m_pConnection, q.Ordered(), &error);
        state.counters["rows"] = double(rs.GetRecordCount());
    }
}

void BM_KeywordFilter(benchmark::State& state)
{
    const OrderQuery::Queries q(TheEnv().info, RIGHTS_ADMIN);
    CRecordset shape;
    shape.OpenReadOnly(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 销货明细 WHERE 1=0"));
    const OrderQuery::Layout layout = OrderQuery::LineLayout(TheEnv().info, shape, true);
    const OrderQuery::Keywords words = OrderQuery::SplitKeywords(QStringLiteral("沙发1，客户5"));
    for (auto _ : state) {
        CRecordset rs;
        QString error;
        OrderQuery::OpenLines(rs, *theApp.m_pConnection, q.Ordered(), &error);
        const OrderQuery::Fill fill = OrderQuery::FilterLines(rs, TheEnv().info, layout, words);
        benchmark::DoNotOptimize(fill.amount);
        state.counters["rows"] = double(fill.keys.size());
    }
}

void BM_RawSalesLines(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        BenchApp::CRawStatement st(QStringLiteral("SELECT * FROM 销货明细 ORDER BY 日期"));
        state.counters["rows"] = st.Rows();
    }
}

void BM_Balances(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        const auto texts = PartyBalances::ComputeAndStore(*theApp.m_pConnection, PartyFigures::Kind::Receivables,
                                                          MonthStart(), BenchData::Today());
        benchmark::DoNotOptimize(texts.size());
    }
}

void BM_RawGroupedBalances(benchmark::State& state)
{
    TheEnv();
    const QString from = MonthStart().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    const QString to = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    for (auto _ : state) {
        BenchApp::CRawStatement st(QStringLiteral(
            "SELECT 客户名, SUM(应收金额-已收金额), "
            "SUM(CASE WHEN 销货日期<? THEN 应收金额-已收金额 ELSE 0 END), "
            "SUM(CASE WHEN 销货日期>=? AND 销货日期<=? THEN 应收金额 ELSE 0 END), "
            "SUM(CASE WHEN 销货日期>=? AND 销货日期<=? THEN 已收金额 ELSE 0 END) "
            "FROM 销货单 WHERE 应收金额>已收金额 GROUP BY 客户名"));
        state.counters["parties"] = st.Rows({from, from, to, from, to});
    }
}

// 应收帐款 opened: the credit lines into the grid with their totals and the customers into
// the party grid, as the screen does when it opens.
void BM_ReceivablesOpen(benchmark::State& state)
{
    TheEnv();
    size_t rows = 0;
    for (auto _ : state) {
        COrderQueryDlg dlg;
        dlg.m_strMode = QStringLiteral("应收帐款");
        if (!dlg.OnInitDialog())
            state.SkipWithError("应收帐款 did not open");
        dlg.FinishFill();
        rows = size_t(dlg.m_gridLines->GetRows());
        state.PauseTiming();
        dlg.m_gridLines->RemoveAll();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

void BM_RawReceivablesOpen(benchmark::State& state)
{
    TheEnv();
    OrderQuery::ModeInfo info;
    OrderQuery::ModeOf(QStringLiteral("应收帐款"), &info);
    const OrderQuery::Queries q(info, RIGHTS_ADMIN);
    for (auto _ : state) {
        state.counters["rows"] = BenchApp::RawRows(q.Ordered());
        BenchApp::RawRows(SqlText{QStringLiteral("SELECT * FROM 客户"), {}});
    }
}

// What a shown window reads of a grid: every cell of its first rows.
int ReadShownRows(const CGridCtrl& grid, int rows)
{
    int n = 0;
    for (int r = 1; r <= rows && r < grid.GetRows(); ++r)
        for (int c = 0; c < grid.GetCols(); ++c)
            n += int(grid.GetCellText(r, c).size()) + grid.GetCellBkColor(r, c).isValid();
    return n;
}

double g_firstRows = 0, g_longestStep = 0; // ms, of the last opening of 销售查询
int g_screenRows = 0;

// 销售查询 opened as the operator opens it, until its whole list is there.
void BM_SalesQueryScreen(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto dlg = std::make_unique<COrderQueryDlg>();
        dlg->m_strMode = QStringLiteral("销售查询");
        if (!dlg->OnInitDialog())
            state.SkipWithError("销售查询 did not open");
        dlg->show();
        benchmark::DoNotOptimize(ReadShownRows(*dlg->m_gridLines, 40));
        g_firstRows = double(clock.nsecsElapsed()) / 1e6; // the opening is a step too
        g_longestStep = std::max(g_firstRows, BenchApp::LongestStep([&] { return !dlg->IsFillPending(); }));
        g_screenRows = dlg->m_nLineRows - 1;
        state.PauseTiming(); // closing the screen is not part of its opening
        dlg.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = g_screenRows;
}

BENCHMARK(BM_SalesQueryScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesQueryFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalesQueryRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeywordFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSalesLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Balances)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawGroupedBalances)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReceivablesOpen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawReceivablesOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\n销售查询 opened (%d lines; 销售结帐, 应收帐款, 进货查询, 应付帐款, 外购查询 the same): first rows "
                        "%.1f ms (goal < 300); whole list %.0f ms, %.2fx the raw engine reading every line (%.0f ms; "
                        "goal <= 2); longest step of the window's event loop %.1f ms (goal < 100)\n",
                        g_screenRows, g_firstRows, reporter.Time("BM_SalesQueryScreen"),
                        reporter.Ratio("BM_SalesQueryScreen", "BM_RawSalesLines"), reporter.Time("BM_RawSalesLines"),
                        g_longestStep);
            std::printf("销售查询 fill %.0f ms (goal < 2000), ratio to raw %.2f (goal <= 3)\n",
                        reporter.Time("BM_SalesQueryFill"), reporter.Ratio("BM_SalesQueryFill", "BM_RawSalesLines"));
            std::printf("  the recordset read alone %.0f ms (ratio to raw %.2f)\n", reporter.Time("BM_SalesQueryRead"),
                        reporter.Ratio("BM_SalesQueryRead", "BM_RawSalesLines"));
            std::printf("keyword filter %.0f ms, ratio to raw %.2f\n", reporter.Time("BM_KeywordFilter"),
                        reporter.Ratio("BM_KeywordFilter", "BM_RawSalesLines"));
            std::printf("算应收款 (this month) %.0f ms (goal < 1000), ratio to one grouped raw query %.2f (goal <= 3)\n",
                        reporter.Time("BM_Balances"), reporter.Ratio("BM_Balances", "BM_RawGroupedBalances"));
            std::printf("应收帐款 opened %.0f ms, ratio to raw %.2f (goal <= 2)\n", reporter.Time("BM_ReceivablesOpen"),
                        reporter.Ratio("BM_ReceivablesOpen", "BM_RawReceivablesOpen"));
        },
        [] {
            if (Env* env = TheEnv.Made())
                env->grid.RemoveAll(); // lets go of the last fill's recordset
            TheEnv.Drop();
        });
}
