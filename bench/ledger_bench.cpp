// The cash book on a journal of 150,000 rows, on the file and on the server: the whole
// journal read into the ledger's view and shown through the grid's row source (sums, loan
// sums and consistency marks included), the word filter "工行，利息" over it, and today's
// view with its 月报表 write; against the raw engine reading the same rows as text.
// The screen's 查询 of the whole journal: the cash book open and shown, 查询 clicked with an
// empty query box, timed until the journal is in the grid, with the longest step of the
// window's event loop meanwhile (the rows are read beside the window).
// Goals: fill, filter and the screen's 查询 within 2x, under 2 s; the 查询's longest step
// under 100 ms; the day view under 30 ms.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "common/DlgItem.h"
#include "finance/FinanceLedgerDlg.h"
#include "finance/LedgerModel.h"
#include "finance/LedgerQuery.h"
#include "finance/LedgerViews.h"
#include "save/Values.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 150000;

BenchData::Spec LedgerSpec()
{
    BenchData::Spec s;
    s.products = 100;
    s.stockRows = 0;
    s.movements = 0;
    s.stockBills = 0;
    s.salesBills = 0;
    s.journalRows = kRows;
    return s;
}

struct LedgerEnv {
    QTemporaryDir dir;
    CGridCtrl grid;
    std::unique_ptr<CLedgerView> view;
    std::unique_ptr<CFinanceLedgerDlg> screen;
    LedgerEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(LedgerSpec()), dir.path());
        g_nRights = RIGHTS_ADMIN;
        SetMessageBoxHook([](const QString&, unsigned) { return int(IDYES); });
        grid.ResizeCols(CLedgerColumns::Learn(*theApp.m_pConnection).Fields() + 1);
        grid.SetHeaderRows(1);
        grid.SetHeaderCols(1);
        // one read before the measurements, so that no benchmark pays for a cold cache
        BenchApp::CRawStatement(LedgerQuery::All().sql).Rows();
    }
    void Fill(const LedgerSql& q)
    {
        view = std::make_unique<CLedgerView>();
        view->Open(*theApp.m_pConnection, q);
        view->FillOriginKeys(*theApp.m_pConnection);
        Show();
    }
    // The cash book opened on today's view and shown, as the operator sees it.
    CFinanceLedgerDlg& Screen()
    {
        if (!screen) {
            screen = std::make_unique<CFinanceLedgerDlg>();
            screen->OnInitDialog();
            screen->show();
            QCoreApplication::processEvents();
        }
        return *screen;
    }
    void Show()
    {
        grid.ResizeRows(1);
        CLedgerView* v = view.get();
        grid.SetRowSource(1, v->Rows(), [v](int src, int col) { return v->SourceText(src, col); });
        const int cash = v->Columns().ColOf(QStringLiteral("现金"));
        for (int r = 1; r <= v->Rows(); ++r)
            if (v->Marked(r))
                grid.SetCellBkColor(r, cash, Qt::red);
    }
};

BenchApp::CEnvOnce<LedgerEnv> Env;

void Fill(benchmark::State& state)
{
    LedgerEnv& env = Env();
    for (auto _ : state)
        env.Fill(LedgerQuery::All());
    state.counters["rows"] = env.view->Rows();
}

void FillRaw(benchmark::State& state)
{
    Env();
    int rows = 0;
    for (auto _ : state)
        rows = BenchApp::CRawStatement(LedgerQuery::All().sql).Rows();
    state.counters["rows"] = rows;
}

void OpenOnly(benchmark::State& state)
{
    Env();
    int rows = 0;
    for (auto _ : state) {
        CRecordset rs;
        rs.OpenReadOnly(*theApp.m_pConnection, LedgerQuery::All().sql);
        rows = rs.GetRecordCount();
    }
    state.counters["rows"] = rows;
}

void Filter(benchmark::State& state)
{
    LedgerEnv& env = Env();
    env.Fill(LedgerQuery::All());
    const LedgerQuery::Terms terms = LedgerQuery::SplitTerms(QStringLiteral("工行，利息"));
    for (auto _ : state) {
        env.view->Filter(terms);
        env.Show();
    }
    state.counters["rows"] = env.view->Rows();
}

// The view read beside: started and waited for (no window), against the fill on the
// window's thread.
void ReadBeside(benchmark::State& state)
{
    Env();
    int rows = 0;
    for (auto _ : state) {
        CLedgerViewReader reader;
        reader.Start(*theApp.m_pConnection, LedgerQuery::All());
        CLedgerView v = reader.Take(*theApp.m_pConnection);
        rows = v.Rows();
    }
    state.counters["rows"] = rows;
}

double g_queryLongestMs = 0;

// 查询 with an empty box on the shown screen: from the click until the whole journal is in
// the grid, the window's event loop run meanwhile and its longest step noted (the click's
// own handler included).
void ScreenQuery(benchmark::State& state)
{
    LedgerEnv& env = Env();
    CFinanceLedgerDlg& dlg = env.Screen();
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dlg.OnToday();
        qobject_cast<QLineEdit*>(FindDlgItem(&dlg, 1098))->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer click;
        click.start();
        dlg.OnQuery();
        longest = std::max(longest, click.nsecsElapsed() / 1e6);
        longest = std::max(longest, BenchApp::LongestStep([&dlg] { return !dlg.IsQuerying(); }));
        QCoreApplication::processEvents(); // the grid painted with the journal
    }
    g_queryLongestMs = longest;
    state.counters["rows"] = dlg.m_nRows - 1;
    state.counters["longest_step_ms"] = longest;
}

void DayView(benchmark::State& state)
{
    LedgerEnv& env = Env();
    const LedgerPeriod p = LedgerViews::DayPeriod(BenchData::Today(), true);
    int rows = 0;
    for (auto _ : state) {
        env.Fill(LedgerQuery::Range(p.start, p.end));
        LedgerViews::Figures f{env.view->m_dIncome, env.view->m_dExpense, env.view->m_dBalance, 0, 0,
                               env.view->m_dBorrowIn, env.view->m_dBorrowOut};
        LedgerViews::ApplyCost(f, LedgerViews::MonthCost(*theApp.m_pConnection, p.monthNo), p);
        QVector<std::pair<QString, double>> names;
        const int name = env.view->Columns().ColOf(QStringLiteral("收支名称"));
        const int out = env.view->Columns().ColOf(QStringLiteral("支"));
        for (int r = 1; r <= env.view->Rows(); ++r)
            names.push_back({env.grid.GetCellText(r, name), Values::Lenient(env.grid.GetCellText(r, out))});
        if (!LedgerViews::WriteDayReport(*theApp.m_pConnection, p.day, true, f, LedgerViews::ExpenseNote(names)))
            state.SkipWithError("the day report was not written");
        rows = env.view->Rows();
    }
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(Fill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FillRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Filter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadBeside)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScreenQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(DayView)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& r) {
            std::printf("\nLedger of %d journal rows (%s):\n", kRows, BenchApp::EngineName(BenchApp::CurrentEngine()));
            std::printf("  whole-journal fill: %.1f ms, %.2fx the raw read (goal < 2 s, 2x)\n", r.Time("Fill"),
                        r.Ratio("Fill", "FillRaw"));
            std::printf("  filter \"工行，利息\": %.1f ms, %.2fx the raw read (goal < 2 s, 2x)\n", r.Time("Filter"),
                        r.Ratio("Filter", "FillRaw"));
            std::printf("  screen 查询 of the whole journal: %.1f ms, %.2fx the raw read, longest window step %.1f ms "
                        "(goal 2x, step < 100 ms)\n",
                        r.Time("ScreenQuery"), r.Ratio("ScreenQuery", "FillRaw"), g_queryLongestMs);
            std::printf("  day view with its 月报表 write: %.1f ms (goal < 30 ms)\n", r.Time("DayView"));
        },
        [] {
            if (LedgerEnv* env = Env.Made())
                env->screen.reset();
            Env.Drop();
        });
}
