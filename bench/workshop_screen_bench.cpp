// The workshop's screens on a shop of real size (100,000 products, 300,000 work records of
// which 8,960 are not accepted yet, 6,000 order lines, 300 processes, 200 employees), on the
// file and on the server:
//   - 验收 opening: the five lists and the job list of the open records, to the rows on
//     screen, against the raw engine reading the same five lists (goal < 300 ms);
//   - 验收 保存 after one click on the job list (and one cell typed): the rows written
//     (goal: the changed rows only) and the time;
//   - the cost screen's 查找 (a narrow and a broad text) and its root category (every
//     product): the time until the list is shown and the longest step of the window's event
//     loop meanwhile, against the raw engine reading the same rows (goal <= 2x raw, no step
//     over 100 ms);
//   - the wage screen's EXCEL导出 of 12,552 products by 30 processes: the longest step of the
//     window while the workbook is made beside it (goal: no step over 100 ms).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "common/JobWindow.h"
#include "core/FileProgram.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "workshop/CostProductList.h"
#include "workshop/CostProducts.h"
#include "workshop/ProcessWageDlg.h"
#include "workshop/ProductCostDlg.h"
#include "workshop/ProductSearch.h"
#include "workshop/WorkRecord.h"
#include "workshop/WorkshopDlg.h"
#include "workshop/WorkshopQueries.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kWageProducts = 12552, kWageProcesses = 30;
const char* const kNarrow = "沙发4711";
const char* const kBroad = "型号01";

BenchData::Spec Spec()
{
    BenchData::Spec s = BenchData::CatalogueOnly();
    s.workRecords = 300000;
    return s;
}

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

struct Env {
    QTemporaryDir dir;
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(Spec()), dir.path());
        theApp.LoadWarehouseTables();
        theApp.m_strUser = U("张三");
        g_nRights = RIGHTS_ADMIN;
        BenchApp::RawExec("BEGIN");
        BenchApp::CRawStatement process(U("INSERT INTO 工序 (工序编码, 工序类别, 名称, \"工资/工时\", 仓库代号, 排序号, 半成品工资, 车间号) "
                                          "VALUES (?, ?, ?, 0, '001', ?, 1, 0)"));
        for (int p = 1; p <= BenchData::kWorkProcesses; ++p)
            process.Exec({p, U("类%1").arg(p % 10), U("工序%1").arg(p), 1 + p % 31});
        BenchApp::CRawStatement worker(U("INSERT INTO 员工 (员工编码, 姓名, 工号, 仓库代号) VALUES (?, ?, ?, '001')"));
        for (int w = 1; w <= 200; ++w)
            worker.Exec({w, U("员工%1").arg(w), U("G%1").arg(w, 3, 10, QLatin1Char('0'))});
        BenchApp::CRawStatement line(U("INSERT INTO 生产明细 (序号, 生产单编码, 产品编码, 产品名称, 数量, 完成情况, 规格, 仓库代号) "
                                       "VALUES (?, ?, ?, ?, 2, ?, '三人', '001')"));
        for (int l = 1; l <= BenchData::kWorkLines; ++l)
            line.Exec({l, l / 3 + 1, l % 100000 + 1, U("沙发%1").arg(l % 100000 + 1),
                       l > BenchData::kWorkLines - 600 ? U("未完成") : U("已完成")});
        // piece rates of the wage export: every second pair of its products and processes
        BenchApp::CRawStatement rate(U("INSERT INTO 产品工序工资 (产品编码, 产品名称, 工序编码, 工序名称, 工时工资, 计件工资, 仓库代号) "
                                       "VALUES (?, ?, ?, ?, 0, ?, '001')"));
        for (int p = 1; p <= kWageProducts; ++p)
            for (int q = 1 + p % 2; q <= kWageProcesses; q += 2)
                rate.Exec({p, U("沙发%1").arg(p), q, U("工序%1").arg(q), 0.5 + q % 7});
        BenchApp::RawExec("COMMIT");
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// ---- 验收 ------------------------------------------------------------------------------------

int g_openRecords = 0;

void BM_AcceptOpening(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        CWorkshopDlg dlg;
        dlg.m_nMode = 2;
        dlg.OnInitDialog();
        dlg.show();
        QApplication::processEvents(); // the first rows painted
        g_openRecords = dlg.m_jobs.DataRows();
        state.PauseTiming();
        dlg.hide();
        state.ResumeTiming();
    }
    state.counters["open"] = g_openRecords;
}

void BM_RawAcceptOpening(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        int rows = 0;
        for (const SqlText& q : {WorkshopQueries::OrderLinesSorted(2, RIGHTS_ADMIN), WorkshopQueries::Processes(RIGHTS_ADMIN),
                                 WorkshopQueries::WorkersSorted(RIGHTS_ADMIN),
                                 WorkshopQueries::JobsAtOpening(2, RIGHTS_ADMIN)})
            rows += BenchApp::RawRows(q);
        state.counters["rows"] = rows;
    }
}

int g_written = 0, g_round = 0;
double g_click = 0;

// One click on the job list (every row's wage worked out again), one cell typed, 保存.
void BM_AcceptSaveAfterClick(benchmark::State& state)
{
    TheEnv();
    for (auto _ : state) {
        state.PauseTiming();
        CWorkshopDlg dlg;
        dlg.m_nMode = 2;
        dlg.OnInitDialog();
        state.ResumeTiming();
        QElapsedTimer click;
        click.start();
        dlg.OnJobEnterCell(1);
        g_click = Ms(click);
        dlg.m_gridJobs->SetCellText(2, Job::RejectReason, U("开线%1").arg(++g_round)); // another text each round
        dlg.OnOK();
        g_written = dlg.m_lastSave.written;
    }
    state.counters["written"] = g_written;
}

// ---- the cost screen ------------------------------------------------------------------------

struct ListRun {
    double total = 0, longest = 0;
    int rows = 0;
};

// Starts a list on the cost screen and runs the window's event loop until it is shown.
ListRun RunList(CProductCostDlg& dlg, const std::function<void()>& start)
{
    ListRun r;
    QElapsedTimer all;
    all.start();
    QElapsedTimer first;
    first.start();
    start();
    r.longest = Ms(first);
    r.longest = std::max(r.longest, BenchApp::LongestStep([&] { return !dlg.m_list->IsReading(); }));
    QApplication::processEvents(); // the rows painted
    r.total = Ms(all);
    r.rows = dlg.m_products.DataRows();
    return r;
}

std::map<std::string, ListRun> g_lists;

CProductCostDlg* g_costScreen = nullptr; // made on the first use of an engine's run

CProductCostDlg& CostScreen()
{
    if (!g_costScreen) {
        g_costScreen = new CProductCostDlg;
        g_costScreen->m_strMode = U("成本核算");
        g_costScreen->OnInitDialog();
        g_costScreen->show();
    }
    return *g_costScreen;
}

void DropCostScreen()
{
    delete g_costScreen;
    g_costScreen = nullptr;
}

void BM_CostFind(benchmark::State& state, const char* text)
{
    TheEnv();
    CProductCostDlg& dlg = CostScreen();
    ListRun run;
    for (auto _ : state) {
        run = RunList(dlg, [&] { dlg.m_list->Find(U(text)); });
        state.SetIterationTime(run.total / 1000);
    }
    g_lists[std::string("find ") + text] = run;
    state.counters["rows"] = run.rows;
    state.counters["longest step ms"] = run.longest;
}

void BM_RawCostFind(benchmark::State& state, const char* text)
{
    TheEnv();
    const SqlText q = ProductSearch::Query(*theApp.m_pConnection, U(text));
    for (auto _ : state)
        state.counters["rows"] = BenchApp::RawRows(q);
}

void BM_CostRoot(benchmark::State& state)
{
    TheEnv();
    CProductCostDlg& dlg = CostScreen();
    ListRun run;
    for (auto _ : state) {
        run = RunList(dlg, [&] { dlg.OnCategorySelChanging(dlg.m_hCategoryRoot); });
        state.SetIterationTime(run.total / 1000);
    }
    g_lists["root"] = run;
    state.counters["rows"] = run.rows;
    state.counters["longest step ms"] = run.longest;
}

void BM_RawCostRoot(benchmark::State& state)
{
    TheEnv();
    const SqlText q = CostProducts::CategoryQuery(QString());
    for (auto _ : state)
        state.counters["rows"] = BenchApp::RawRows(q);
}

// ---- the wage export ----------------------------------------------------------------------------

double g_exportLongest = 0, g_exportTotal = 0, g_beforeJob = 0;

void BM_WageExport(benchmark::State& state)
{
    TheEnv();
    CProcessWageDlg dlg;
    dlg.m_strProductCode = U("1");
    dlg.OnInitDialog();
    CDbConnection& conn = *theApp.m_pConnection;
    dlg.m_products.Open(conn, {U("SELECT * FROM 产品 WHERE 产品编码<=? ORDER BY 序号"), {kWageProducts}});
    dlg.m_products.Fill();
    dlg.m_processes.Open(conn, {U("SELECT * FROM 工序 WHERE 工序编码<=? ORDER BY 工序编码"), {kWageProcesses}});
    dlg.m_processes.Fill();
    dlg.show();
    const QString path = TheEnv().dir.filePath(U("工资.xlsx"));
    CProcessWageDlg::s_pfnChooseFile = [path](bool, const QString&) { return path; };
    const CFileProgram before = SetFileProgram({[](const QString&) { return false; }, {}});
    for (auto _ : state) {
        QElapsedTimer all, gap;
        all.start();
        double longest = 0;
        bool first = true;
        CJobDlg::SetTickHook([&](CJobDlg&) {
            if (first) {
                g_beforeJob = Ms(all); // the lists read, the job started, its window up
                first = false;
            } else {
                longest = std::max(longest, Ms(gap) - 50); // the refresh timer's own wait left out
            }
            gap.start();
        });
        dlg.OnExcelExport();
        g_exportTotal = Ms(all);
        g_exportLongest = std::max(longest, 0.0);
        CJobDlg::SetTickHook({});
        state.SetIterationTime(g_exportTotal / 1000);
    }
    CProcessWageDlg::s_pfnChooseFile = {};
    SetFileProgram(before);
}

BENCHMARK(BM_AcceptOpening)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawAcceptOpening)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AcceptSaveAfterClick)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_CostFind, narrow, kNarrow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RawCostFind, narrow, kNarrow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_CostFind, broad, kBroad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_RawCostFind, broad, kBroad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CostRoot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawCostRoot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WageExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\n验收 opening (%d open of 300,000 work records): %.0f ms (goal < 300), ratio to raw %.2f\n",
                        g_openRecords, reporter.TimeOf("BM_AcceptOpening"),
                        reporter.RatioOf("BM_AcceptOpening", "BM_RawAcceptOpening"));
            std::printf("验收 保存 after one click and one cell typed: %d rows written (goal: the changed rows only), "
                        "%.0f ms with the click (the click %.0f ms)\n",
                        g_written, reporter.TimeOf("BM_AcceptSaveAfterClick"), g_click);
            auto list = [&](const char* title, const std::string& key, const char* bench, const char* raw) {
                const ListRun& r = g_lists[key];
                std::printf("cost screen %s (100,000 products, %d rows): %.0f ms, ratio to raw %.2f (goal <= 2), "
                            "longest step %.0f ms (goal <= 100)\n",
                            title, r.rows, r.total, reporter.RatioOf(bench, raw), r.longest);
            };
            list("查找 narrow", std::string("find ") + kNarrow, "BM_CostFind/narrow", "BM_RawCostFind/narrow");
            list("查找 broad", std::string("find ") + kBroad, "BM_CostFind/broad", "BM_RawCostFind/broad");
            list("root category", "root", "BM_CostRoot", "BM_RawCostRoot");
            std::printf("wage screen EXCEL导出 (%d x %d): %.0f ms beside the window, longest step %.0f ms "
                        "(goal <= 100), %.0f ms before the job's window\n",
                        kWageProducts, kWageProcesses, g_exportTotal, g_exportLongest, g_beforeJob);
        },
        [] {
            DropCostScreen();
            TheEnv.Drop();
        });
}
