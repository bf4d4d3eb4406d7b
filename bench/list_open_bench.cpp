// Long lists opened and searched as the operator has them, on the generator's full-size
// catalogue (100,000 products, 250,000 stock rows in 8 warehouses; no movements or bills,
// which these screens do not read), on the file and on the server:
// - 当前仓库 (the stock rows per warehouse) and 修改采购计划 (the products) opened: the time to
//   their first rows (the opening step, the rows a shown window reads of them included),
//   the time until the whole list is there (read beside the window, taken in a step of the
//   event loop) against the raw engine reading every row, and the longest step of the
//   window's event loop meanwhile;
// - 查找 of one text in 入库, in 库存 (查询) and in the sales entry's catalogue: its first
//   screen's matches at once, every product searched beside the window, until the search is
//   done, against the raw engine reading every product and looking for the text in its
//   columns, with the longest step on the window's thread.
// Goals: first rows < 300 ms; the finds within 2x the raw engine, no step over 100 ms.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "common/ChoiceGridCtrl.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "masterdata/BasicDataDlg.h"
#include "masterdata/BaseDataRules.h"
#include "purchasing/PurchasePlanDlg.h"
#include "purchasing/PurchasePlanEdit.h"
#include "sales/SalesCatalogue.h"
#include "stock/StockInOutDlg.h"
#include "stock/StockList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kShownRows = 40;
const QString kFind = QStringLiteral("沙发1234");

BenchData::Spec ListSpec()
{
    BenchData::Spec s;
    s.movements = 0;
    s.stockBills = 0;
    s.salesBills = 0;
    return s;
}

struct Env {
    QTemporaryDir dir;
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(ListSpec()), dir.path());
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

struct Figures {
    double firstRows = 0, longest = 0; // ms
    int rows = 0;
};
std::map<std::string, Figures> g_figures; // by benchmark name

// What a shown window reads of a grid: every cell of its first rows.
int ReadShownRows(const CGridCtrl& grid, int rows = kShownRows)
{
    int n = 0;
    for (int r = 1; r <= rows && r < grid.GetRows(); ++r)
        for (int c = 0; c < grid.GetCols(); ++c)
            n += int(grid.GetCellText(r, c).size());
    return n;
}

// Runs open (the opening step, timed as the first rows) and then the window's event loop
// until done; the figures of the last run go under name.
template <class Dlg>
void OnScreen(benchmark::State& state, const char* name, const std::function<std::unique_ptr<Dlg>()>& open,
              const std::function<const CGridCtrl&(Dlg&)>& grid, const std::function<bool(Dlg&)>& pending)
{
    TheEnv();
    Figures f;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<Dlg> dlg = open();
        dlg->show();
        benchmark::DoNotOptimize(ReadShownRows(grid(*dlg)));
        f.firstRows = double(clock.nsecsElapsed()) / 1e6; // the opening is a step too
        f.longest = std::max(f.firstRows, BenchApp::LongestStep([&] { return !pending(*dlg); }));
        f.rows = grid(*dlg).GetRows() - 1;
        state.PauseTiming(); // closing the screen is not part of its opening
        dlg.reset();
        state.ResumeTiming();
    }
    g_figures[name] = f;
    state.counters["rows"] = f.rows;
}

void StockRowsScreen(benchmark::State& state)
{
    OnScreen<CBasicDataDlg>(
        state, "StockRowsScreen",
        [] {
            auto dlg = std::make_unique<CBasicDataDlg>();
            dlg->m_strTable = QStringLiteral("产品仓库分布");
            dlg->OnInitDialog();
            return dlg;
        },
        [](CBasicDataDlg& d) -> const CGridCtrl& { return *d.m_grid; },
        [](CBasicDataDlg& d) { return d.IsListPending(); });
}

void StockRowsRaw(benchmark::State& state)
{
    TheEnv();
    SqlText q = BaseData::BaseQuery(QStringLiteral("产品仓库分布"), RIGHTS_ADMIN, {}, {});
    q.sql += BaseData::ListOrder(QStringLiteral("产品仓库分布"));
    int rows = 0;
    for (auto _ : state)
        rows = BenchApp::RawRows(q);
    state.counters["rows"] = rows;
}

void PlanScreen(benchmark::State& state)
{
    OnScreen<CPurchasePlanDlg>(
        state, "PlanScreen",
        [] {
            auto dlg = std::make_unique<CPurchasePlanDlg>();
            dlg->OnInitDialog();
            return dlg;
        },
        [](CPurchasePlanDlg& d) -> const CGridCtrl& { return *d.m_wndProducts; },
        [](CPurchasePlanDlg& d) { return d.IsProductFillPending(); });
}

void PlanRaw(benchmark::State& state)
{
    TheEnv();
    const PlanQuery w = PlanEdit::WarehouseQuery(QStringLiteral("产品"));
    const SqlText q{w.sql + QStringLiteral(" Order by 序号"), w.params};
    int rows = 0;
    for (auto _ : state)
        rows = BenchApp::RawRows(q);
    state.counters["rows"] = rows;
}

// Every row of q through the engine's own calls, the rows in which a column holds text
// counted.
int RawFind(const SqlText& q, const QString& text)
{
    QVariantList params;
    for (const QVariant& v : q.params)
        params << v.toString();
    BenchApp::CRawStatement st(q.sql);
    int n = 0;
    st.Each(params, [&](const QVariantList& values) {
        for (const QVariant& v : values)
            if (!v.isNull() && v.toString().contains(text)) {
                ++n;
                return;
            }
    });
    return n;
}

// A find run as the screen runs it: the click (a step), then steps of the window's thread
// until done says the search is over; the longest step.
double StepsUntilDone(const std::function<void()>& click, const std::function<bool()>& step,
                      const std::function<bool()>& reading)
{
    QElapsedTimer clock;
    clock.start();
    click();
    double longest = double(clock.nsecsElapsed()) / 1e6;
    for (bool more = true; more;) {
        QElapsedTimer one;
        one.start();
        more = step();
        longest = std::max(longest, double(one.nsecsElapsed()) / 1e6);
        if (more && reading())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

void StockInFind(benchmark::State& state)
{
    TheEnv();
    Figures f;
    auto dlg = std::make_unique<CStockInOutDlg>();
    dlg->m_nMode = 1;
    dlg->OnInitDialog();
    dlg->show();
    dlg->FinishFill();
    for (auto _ : state) {
        dlg->Edit(1098)->setText(kFind);
        f.longest = StepsUntilDone([&] { dlg->OnFind(); }, [&] {
            QCoreApplication::processEvents();
            return dlg->IsFindPending();
        }, [] { return true; });
        f.rows = dlg->m_ProductGrid->GetRows() - 1;
    }
    dlg.reset();
    g_figures["StockInFind"] = f;
    state.counters["rows"] = f.rows;
}

void StockInFindRaw(benchmark::State& state)
{
    TheEnv();
    CStockInOutDlg dlg;
    dlg.m_nMode = 1;
    dlg.OnInitDialog();
    dlg.FinishFill();
    const SqlText q = dlg.ProductQuery({}, false);
    int rows = 0;
    for (auto _ : state)
        rows = RawFind(q, kFind);
    state.counters["rows"] = rows;
}

struct StockListEnv {
    CChoiceGridCtrl grid;
    CStockList list;
    StockListEnv()
    {
        TheEnv();
        list.SetGrid(&grid);
        list.InitRights(g_nRights);
        list.BuildBaseQuery(g_nRights);
        list.LoadFields();
        list.SetUpGrid();
        list.OpenList(list.OpeningQuery({}));
        list.FillGrid();
    }
};
BenchApp::CEnvOnce<StockListEnv> TheStockList;

void StockListFind(benchmark::State& state)
{
    StockListEnv& env = TheStockList();
    Figures f;
    for (auto _ : state) {
        f.longest = StepsUntilDone([&] { env.list.Search(kFind, 80); }, [&] { return env.list.FillStep(4096); },
                                   [&] { return env.list.IsReadingList(); });
        f.rows = env.list.m_nRows - 1;
    }
    g_figures["StockListFind"] = f;
    state.counters["rows"] = f.rows;
}

void StockListFindRaw(benchmark::State& state)
{
    StockListEnv& env = TheStockList();
    int rows = 0;
    for (auto _ : state)
        rows = RawFind({env.list.m_strBaseSql, env.list.m_baseParams}, kFind);
    state.counters["rows"] = rows;
}

struct PaneEnv {
    CChoiceGridCtrl grid;
    CSalesCatalogue pane;
    PaneEnv()
    {
        TheEnv();
        std::array<bool, 8> all;
        all.fill(true);
        pane.SetGrid(&grid);
        pane.BuildCatalogueSql(g_nRights, all, true);
        pane.SetUpColumns(true);
        pane.Fill(pane.OpeningQuery(false, {}));
    }
};
BenchApp::CEnvOnce<PaneEnv> ThePane;

void SalesFind(benchmark::State& state)
{
    PaneEnv& env = ThePane();
    Figures f;
    for (auto _ : state) {
        f.longest = StepsUntilDone([&] { env.pane.Search(kFind, 80); }, [&] { return env.pane.FillMore(4096); },
                                   [] { return true; });
        f.rows = env.pane.m_nRows - 1;
    }
    g_figures["SalesFind"] = f;
    state.counters["rows"] = f.rows;
}

void SalesFindRaw(benchmark::State& state)
{
    PaneEnv& env = ThePane();
    int rows = 0;
    for (auto _ : state)
        rows = RawFind(env.pane.SearchQuery(CCatalogList::SplitQuery(kFind)), kFind);
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(StockRowsScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StockRowsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlanScreen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlanRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StockInFind)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StockInFindRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StockListFind)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StockListFindRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesFind)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesFindRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& r) {
            auto opened = [&](const char* what, const char* name, const char* raw) {
                const Figures& f = g_figures[name];
                std::printf("%s opened (%d rows): first rows %.1f ms (goal < 300); whole list %.0f ms, %.2fx the raw "
                            "engine reading every row (%.0f ms); longest step of the window's event loop %.1f ms\n",
                            what, f.rows, f.firstRows, r.Time(name), r.Ratio(name, raw), r.Time(raw), f.longest);
            };
            auto found = [&](const char* what, const char* name, const char* raw) {
                const Figures& f = g_figures[name];
                std::printf("%s 查找 %s (%d found): %.1f ms, %.2fx the raw engine reading every product and looking "
                            "for the text (%.1f ms; goal <= 2); longest step on the window's thread %.1f ms (goal < 100)\n",
                            what, qPrintable(kFind), f.rows, r.Time(name), r.Ratio(name, raw), r.Time(raw), f.longest);
            };
            std::printf("\n");
            opened("当前仓库", "StockRowsScreen", "StockRowsRaw");
            opened("修改采购计划", "PlanScreen", "PlanRaw");
            found("入库", "StockInFind", "StockInFindRaw");
            found("库存 查询", "StockListFind", "StockListFindRaw");
            found("销售", "SalesFind", "SalesFindRaw");
        },
        [] {
            ThePane.Drop();
            TheStockList.Drop();
            TheEnv.Drop();
        });
}
