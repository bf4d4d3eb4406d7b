// The bill query on an account set of 100,000 sales bills with 1,000,000 lines in eight
// warehouses: filling the list of every bill, a month's date query with its lines (each as
// the screen does it: the query, the rows and sums, and the grid; this month), and 结全部帐 of 1,000 open
// bills with 5,000 lines; each against the raw engine (SQLite, libpq) reading the same rows
// or doing the same updates in one transaction, on the file and on the server; and 只看赊帐
// ticked on every date with one bill in ten open (the open bills' list and the first one's
// lines) against the raw engine reading the same rows.
// The screen as the operator has it (the main window's progress bar listening to its fills):
// 日期查询 of this month clicked, and 内容查询 of one bill's code over every bill and line,
// each until its two lists are there (read and walked beside the window, taken in steps of
// the event loop), with the longest step of the window's event loop, against the raw engine
// reading the same rows (the month's bills and lines; every bill and line).
// Goals: the list under 1 s, settle-all under 500 ms, each within 3x; 只看赊帐 within 2x;
// 日期查询 on the screen within 2x; 内容查询 by a bill's code within 2x, no step over 100 ms.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "settlement/OperatorContexts.h"
#include "settlement/Settlement.h"
#include "settlement/SlipQueryDlg.h"
#include "settlement/SlipQuery.h"
#include "core/Progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kSettleBills = 1000;

BenchData::Spec QuerySpec()
{
    BenchData::Spec s;
    s.salesBills = 100000;
    s.linesPerSalesBill = 10;
    s.movements = 0;
    s.stockBills = 0;
    s.stockRows = 0;
    return s;
}

struct QueryEnv {
    QTemporaryDir dir;
    SlipQuery::ModeInfo info;
    SlipQuery::LineLayout layout;
    std::unique_ptr<SlipQuery::Queries> queries;
    SlipQuery::Range month;
    // the two grids of the screen and the recordsets behind them
    CGridCtrl listGrid, linesGrid;
    std::unique_ptr<CRecordset> listRs, linesRs;
    QueryEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(QuerySpec()), dir.path());
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = QStringLiteral("管理员");
        SetMessageBoxHook([](const QString&, unsigned) { return int(IDYES); });
        SlipQuery::ModeOf(QStringLiteral("销售单查询"), &info);
        queries = std::make_unique<SlipQuery::Queries>(info, QString());
        CRecordset rs;
        rs.OpenReadOnly(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 销货明细 WHERE 1=0"));
        layout = SlipQuery::MakeLineLayout(info, rs, true);
        CRecordset head;
        head.OpenReadOnly(*theApp.m_pConnection, QStringLiteral("SELECT * FROM 销货单 WHERE 1=0"));
        listGrid.ResizeCols(head.GetFieldCount() + 1);
        listGrid.SetHeaderRows(1);
        listGrid.SetHeaderCols(1);
        linesGrid.ResizeCols(int(layout.fieldAt.size()));
        linesGrid.SetHeaderRows(1);
        linesGrid.SetHeaderCols(1);
        month.on = true;
        // this month up to today
        month.from = QDate(BenchData::Today().year(), BenchData::Today().month(), 1);
        month.to = BenchData::Today();
        // the bills settled below keep five lines each
        theApp.m_pConnection->Execute(
            QStringLiteral("DELETE FROM 销货明细 WHERE 销货单编码<=? AND (序号-1)%10>=5"), {kSettleBills});
    }
    void OpenBills()
    {
        theApp.m_pConnection->Execute(QStringLiteral("UPDATE 销货单 SET 已收金额=0 WHERE 销货单编码<=?"), {kSettleBills});
        theApp.m_pConnection->Execute(QStringLiteral("UPDATE 销货明细 SET 结帐情况='赊帐' WHERE 销货单编码<=?"),
                                      {kSettleBills});
    }
};

BenchApp::CEnvOnce<QueryEnv> Env;

int RawRows(const QString& sql, const QVariantList& params = {})
{
    return BenchApp::CRawStatement(sql).Rows(params);
}

void FillAll(benchmark::State& state)
{
    QueryEnv& env = Env();
    size_t rows = 0;
    for (auto _ : state) {
        const SqlText q = env.queries->OpeningList();
        env.listRs = std::make_unique<CRecordset>();
        env.listRs->OpenReadOnly(*theApp.m_pConnection, q.sql, q.params);
        const SlipQuery::ListFill fill = SlipQuery::FillList(*env.listRs, env.info);
        CSlipQueryDlg::ShowListRows(env.listGrid, fill);
        rows = size_t(fill.Count());
    }
    state.counters["rows"] = double(rows);
}

void FillAllRaw(benchmark::State& state)
{
    Env();
    int rows = 0;
    for (auto _ : state)
        rows = RawRows(QStringLiteral("SELECT * FROM 销货单 WHERE 1=1 ORDER BY 销货单编码"));
    state.counters["rows"] = rows;
}

void MonthQuery(benchmark::State& state)
{
    QueryEnv& env = Env();
    size_t bills = 0, lines = 0;
    for (auto _ : state) {
        const SqlText ql = env.queries->DateList(env.month, false);
        env.listRs = std::make_unique<CRecordset>();
        env.listRs->OpenReadOnly(*theApp.m_pConnection, ql.sql, ql.params);
        const SlipQuery::ListFill list = SlipQuery::FillList(*env.listRs, env.info);
        CSlipQueryDlg::ShowListRows(env.listGrid, list);
        bills = size_t(list.Count());
        const SqlText qd = env.queries->DateLines(env.month, false);
        env.linesRs = std::make_unique<CRecordset>();
        env.linesRs->OpenReadOnly(*theApp.m_pConnection, qd.sql, qd.params);
        const SlipQuery::LineFill fill = SlipQuery::FillLines(*env.linesRs, env.info, env.layout);
        CSlipQueryDlg::ShowLineRows(env.linesGrid, fill, true);
        lines = size_t(fill.Count());
    }
    state.counters["bills"] = double(bills);
    state.counters["lines"] = double(lines);
}

void MonthQueryRaw(benchmark::State& state)
{
    Env();
    for (auto _ : state) {
        const QString from = BenchData::Today().toString(QStringLiteral("yyyy-MM-01 00:00:00"));
        const QString to = BenchData::Today().addDays(1).toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
        RawRows(QStringLiteral("SELECT * FROM 销货单 WHERE 销货日期>=? AND 销货日期<? ORDER BY 销货日期, 销货单编码"), {from, to});
        RawRows(QStringLiteral("SELECT * FROM 销货明细 WHERE 日期>=? AND 日期<?"), {from, to});
    }
}

void SettleAll(benchmark::State& state)
{
    QueryEnv& env = Env();
    QStringList codes;
    for (int b = 1; b <= kSettleBills; ++b)
        codes << QString::number(b);
    const Settlement::Context ctx = OperatorSettleContext(QStringLiteral("销售单查询"), false);
    for (auto _ : state) {
        state.PauseTiming();
        env.OpenBills();
        state.ResumeTiming();
        CYesQuestions yes;
        if (!Settlement::SettleAll(*theApp.m_pConnection, ctx, yes, codes,
                                   BenchData::Today().toString(QStringLiteral("yyyy-MM-dd")), 0)
                 .Saved())
            state.SkipWithError("settlement failed");
    }
}

void SettleAllRaw(benchmark::State& state)
{
    QueryEnv& env = Env();
    using BenchApp::CRawStatement;
    const QString day = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    for (auto _ : state) {
        state.PauseTiming();
        env.OpenBills();
        state.ResumeTiming();
        BenchApp::RawExec("BEGIN");
        CRawStatement read(QStringLiteral("SELECT * FROM 销货单 WHERE 销货单编码=?"));
        CRawStatement head(QStringLiteral("UPDATE 销货单 SET 已收金额=应收金额, 退货情况=? WHERE 销货单编码=?"));
        CRawStatement lines(QStringLiteral("UPDATE 销货明细 SET 结帐情况='现金' WHERE 销货单编码=?"));
        for (int b = 1; b <= kSettleBills; ++b)
            read.Rows({b});
        for (int b = 1; b <= kSettleBills; ++b)
            head.Exec({day, b});
        for (int b = 1; b <= kSettleBills; ++b)
            lines.Exec({b});
        CRawStatement(QStringLiteral("UPDATE 收支明细表0 SET 现金=现金+1, 债权=债权-1 WHERE 收支类别='合计项'")).Exec();
        CRawStatement(QStringLiteral("INSERT INTO 收支明细表 (日期, 收, 收支类别, 收支名称, 支付方式) VALUES (?, 1, '销货', "
                                     "'全部销售单(结帐收款)', '现金')"))
            .Exec({day});
        CRawStatement(QStringLiteral("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?, '管理员', '销售单查询', "
                                     "'全部结帐')"))
            .Exec({day});
        BenchApp::RawExec("COMMIT");
    }
}

} // namespace

// One bill in ten left open, as the credit list shows them.
void OpenEveryTenthBill()
{
    theApp.m_pConnection->Execute(QStringLiteral("UPDATE 销货单 SET 已收金额=0 WHERE 销货单编码%10=3"));
    theApp.m_pConnection->Execute(QStringLiteral("UPDATE 销货明细 SET 结帐情况='赊帐' WHERE 销货单编码%10=3"));
}

void OnlyCredit(benchmark::State& state)
{
    QueryEnv& env = Env();
    OpenEveryTenthBill();
    const SlipQuery::Range all; // no date range ticked
    size_t bills = 0;
    for (auto _ : state) {
        const SqlText ql = env.queries->CreditList(all, true);
        env.listRs = std::make_unique<CRecordset>();
        env.listRs->OpenReadOnly(*theApp.m_pConnection, ql.sql, ql.params);
        const SlipQuery::ListFill list = SlipQuery::FillList(*env.listRs, env.info);
        CSlipQueryDlg::ShowListRows(env.listGrid, list);
        bills = size_t(list.Count());
        const SqlText qd = env.queries->BillLinesAll(list.Count() == 0 ? QStringLiteral("-1") : list.Code(0));
        env.linesRs = std::make_unique<CRecordset>();
        env.linesRs->OpenReadOnly(*theApp.m_pConnection, qd.sql, qd.params);
        const SlipQuery::LineFill fill = SlipQuery::FillLines(*env.linesRs, env.info, env.layout);
        CSlipQueryDlg::ShowLineRows(env.linesGrid, fill, true);
    }
    state.counters["bills"] = double(bills);
}

void OnlyCreditRaw(benchmark::State& state)
{
    QueryEnv& env = Env();
    OpenEveryTenthBill();
    const SlipQuery::Range all;
    for (auto _ : state) {
        const SqlText ql = env.queries->CreditList(all, true);
        BenchApp::RawRows(ql);
        BenchApp::RawRows(env.queries->BillLinesAll(QStringLiteral("3")));
    }
}

namespace {

// The main window's progress bar, listening to the screens' fills as the main window does.
struct ProgressFrame {
    QProgressBar bar;
    ProgressFrame()
    {
        bar.setRange(0, 100);
        bar.resize(300, 20);
        bar.show();
        QObject::connect(&CProgressNotifier::Instance(), &CProgressNotifier::Progress, &bar, [this](int n) {
            bar.setVisible(n != 0);
            bar.setValue(n);
        });
    }
};

struct ScreenFigures {
    double longest = 0; // ms
    int bills = 0, lines = 0;
};
ScreenFigures g_dateScreen, g_contentScreen;
constexpr const char* kBillCode = "54321";

// The sales bill screen opened (its opening list read to its end, untimed), then the command
// run as a click runs it, until both lists are there; the longest step meanwhile.
void OnScreen(benchmark::State& state, ScreenFigures& figures, const std::function<void(CSlipQueryDlg&)>& command)
{
    Env();
    ProgressFrame frame;
    for (auto _ : state) {
        state.PauseTiming();
        auto dlg = std::make_unique<CSlipQueryDlg>();
        dlg->m_strMode = QStringLiteral("销售单查询");
        dlg->m_strHeadTable = QStringLiteral("销货单");
        dlg->OnInitDialog();
        dlg->show();
        BenchApp::LongestStep([&] { return !dlg->IsFillPending(); });
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        command(*dlg); // the click is a step of its own
        figures.longest = double(clock.nsecsElapsed()) / 1e6;
        figures.longest = std::max(figures.longest, BenchApp::LongestStep([&] { return !dlg->IsFillPending(); }));
        figures.bills = dlg->m_gridList->GetRows() - 1;
        figures.lines = dlg->m_gridLines->GetRows() - 1;
        state.PauseTiming(); // closing the screen is not part of the command
        dlg.reset();
        state.ResumeTiming();
    }
    state.counters["bills"] = figures.bills;
    state.counters["lines"] = figures.lines;
}

void DateQueryOnScreen(benchmark::State& state)
{
    OnScreen(state, g_dateScreen, [](CSlipQueryDlg& dlg) { dlg.OnDateQuery(); });
}

void ContentQueryOnScreen(benchmark::State& state)
{
    OnScreen(state, g_contentScreen, [](CSlipQueryDlg& dlg) {
        qobject_cast<QLineEdit*>(dlg.GetDlgItem(1098))->setText(QString::fromLatin1(kBillCode));
        dlg.OnOK();
    });
}

// Every bill and every line, as 内容查询 reads them, through the engine's own calls.
void ContentQueryRaw(benchmark::State& state)
{
    QueryEnv& env = Env();
    const SlipQuery::Range all;
    for (auto _ : state) {
        BenchApp::RawRows(env.queries->ContentList(all, false));
        BenchApp::RawRows(env.queries->ContentLines(all, false));
    }
}

} // namespace

BENCHMARK(DateQueryOnScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ContentQueryOnScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ContentQueryRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FillAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FillAllRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MonthQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MonthQueryRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SettleAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SettleAllRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OnlyCredit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OnlyCreditRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nList of 100,000 bills:            %.1f ms, %.2fx the raw engine reading the rows (goal < 1000 ms, 3x)\n",
                        reporter.Time("FillAll"), reporter.Ratio("FillAll", "FillAllRaw"));
            std::printf("A month's bills with their lines: %.1f ms, %.2fx the raw engine reading the rows (goal 3x)\n",
                        reporter.Time("MonthQuery"), reporter.Ratio("MonthQuery", "MonthQueryRaw"));
            std::printf("结全部帐 of %d bills, 5,000 lines: %.1f ms, %.2fx the raw engine doing the updates (goal < 500 ms, 3x)\n",
                        kSettleBills, reporter.Time("SettleAll"), reporter.Ratio("SettleAll", "SettleAllRaw"));
            std::printf("只看赊帐, 10,000 open bills:       %.1f ms, %.2fx the raw engine reading the rows (goal 2x)\n",
                        reporter.Time("OnlyCredit"), reporter.Ratio("OnlyCredit", "OnlyCreditRaw"));
            std::printf("日期查询 on the screen (this month: %d bills, %d lines): %.1f ms, %.2fx the raw engine reading "
                        "the rows (%.1f ms; goal 2x); longest step of the window's event loop %.1f ms\n",
                        g_dateScreen.bills, g_dateScreen.lines, reporter.Time("DateQueryOnScreen"),
                        reporter.Ratio("DateQueryOnScreen", "MonthQueryRaw"), reporter.Time("MonthQueryRaw"),
                        g_dateScreen.longest);
            std::printf("内容查询 of bill code %s on the screen (%d bills, %d lines found): %.1f ms, %.2fx the raw engine "
                        "reading every bill and line (%.1f ms; goal 2x); longest step of the window's event loop %.1f ms "
                        "(goal < 100 ms)\n",
                        kBillCode, g_contentScreen.bills, g_contentScreen.lines, reporter.Time("ContentQueryOnScreen"),
                        reporter.Ratio("ContentQueryOnScreen", "ContentQueryRaw"), reporter.Time("ContentQueryRaw"),
                        g_contentScreen.longest);
        },
        [] { Env.Drop(); });
}
