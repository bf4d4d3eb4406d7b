// Stock bills on a shop's account set (100,000 products, 8 warehouses, 1,000,000 movement
// rows), on the file and on the server: saving a bill of 100 lines, against the same rows
// written with raw prepared statements (SQLite, libpq) in one transaction (each side saves
// some untimed bills first, then the bills it times); and the background fill of the stock bill
// screen's product list (first page, whole list), against reading the same rows raw, and
// the longest step the window takes for it. Prints the times and the ratios (goals: a bill
// under 50 ms and within 3x of the raw writes; the first 100 rows within 200 ms; the whole
// fill within 2x of the raw read; no window step of 100 ms or more).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchStockBill.h"
#include "BenchTimes.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "save/BillHeader.h"
#include "db/Recordset.h"
#include "common/GridCtrl.h"
#include "stock/ProductFillWorker.h"
#include "stock/StockBillModel.h"
#include "stock/StockBill.h"
#include "save/StockModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kLines = 100;
constexpr int kWarmUp = 10; // a cold page cache reaches its steady state after some eight bills

struct StockEnv {
    QTemporaryDir dir;
    BenchData::Spec spec;
    int bill = 0;
    StockEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(spec), dir.path());
        theApp.LoadWarehouseTables();
        theApp.m_strUser = QStringLiteral("张三");
        g_nRights = RIGHTS_ADMIN;
        SetMessageBoxHook([](const QString&, unsigned) { return int(IDYES); });
    }
    // The products of the next bill, spread over the catalogue.
    int Product(int line) const { return (bill * 7919 + line * 997) % spec.products + 1; }
};

BenchApp::CEnvOnce<StockEnv> Env;

StockBillData MakeBill(StockEnv& env)
{
    return BenchData::MakeStockInBill(*theApp.m_pConnection, QStringLiteral("B") + QString::number(env.bill), kLines, 8,
                                      [&env](int i) { return env.Product(i); }, QStringLiteral("12.5"));
}

void SaveBill(benchmark::State& state)
{
    StockEnv& env = Env();
    CYesQuestions yes;
    for (int i = 0; i < kWarmUp; ++i, ++env.bill) {
        StockBillData b = MakeBill(env);
        StockBill::Save(theApp.SaveContext(), b, yes);
    }
    for (auto _ : state) {
        state.PauseTiming();
        StockBillData b = MakeBill(env);
        state.ResumeTiming();
        if (!StockBill::Save(theApp.SaveContext(), b, yes))
            state.SkipWithError("save failed");
        ++env.bill;
    }
}

// The same rows through raw prepared statements: movement row, product counts and list,
// per-warehouse row (update, else insert), log row and header.
void SaveBillRaw(benchmark::State& state)
{
    StockEnv& env = Env();
    using BenchApp::CRawStatement;
    CRawStatement move(QStringLiteral(
        "INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 单位, 理由, 产品编号, 出入库, 内部调整, "
        "仓库名称, 仓库代号, 单据编号, 单价) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    CRawStatement product(QStringLiteral("UPDATE 产品 SET 仓库数=COALESCE(仓库数,0)+?, 入库数=COALESCE(入库数,0)+?, "
                                         "库存数=COALESCE(仓库数,0)+?+COALESCE(门店数,0), 产品编号=?, 入库日期=?, 单位=? "
                                         "WHERE 产品编码=?"));
    CRawStatement row(
        QStringLiteral("UPDATE 产品仓库分布 SET 产品数量=COALESCE(产品数量,0)+? WHERE 产品编码=? AND 仓库名称=?"));
    CRawStatement addRow(QStringLiteral("INSERT INTO 产品仓库分布 (产品编码, 仓库名称, 产品数量) VALUES (?,?,?)"));
    CRawStatement log(QStringLiteral("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?,?,?,?)"));
    CRawStatement header(
        QStringLiteral("UPDATE 出入库单 SET 日期=?, 经手人=?, 单据编号=?, 出入库=?, 原编码=? WHERE 出入库单编码=?"));
    auto save = [&](const StockBillData& b) {
        BenchApp::RawExec("BEGIN");
        for (const StockBillLine& l : std::as_const(b.lines)) {
            const qlonglong code = l[SL_CODE].toLongLong();
            const double q = l[SL_QTY].toDouble();
            const QString date = l[SL_DATE] + QStringLiteral(" 00:00:00");
            move.Exec({b.billCode.toLongLong(), date, code, l[SL_NAME], q, l[SL_UNIT], l[SL_REASON], l[SL_PRODUCT_NO],
                       l[SL_DIRECTION], l[SL_INTERNAL], l[SL_WAREHOUSE], l[SL_WH_CODE], l[SL_DOC_NO],
                       l[SL_PRICE].toDouble()});
            product.Exec({q, q, q, l[SL_PRODUCT_NO], date, l[SL_UNIT], code});
            if (row.Exec({q, code, l[SL_WAREHOUSE]}) == 0)
                addRow.Exec({code, l[SL_WAREHOUSE], q});
        }
        log.Exec({BenchData::Today().toString(QStringLiteral("yyyy-MM-dd 10:00:00")), theApp.m_strUser, StockModel::kIn,
                  QStringLiteral("出入库单编码:") + b.billCode});
        header.Exec({b.billDate + QStringLiteral(" 00:00:00"), b.handler, b.docNo, StockModel::kIn,
                     b.billCode.toLongLong(), b.billCode.toLongLong()});
        BenchApp::RawExec("COMMIT");
    };
    for (int i = 0; i < kWarmUp; ++i, ++env.bill)
        save(MakeBill(env));
    for (auto _ : state) {
        state.PauseTiming();
        const StockBillData b = MakeBill(env);
        state.ResumeTiming();
        save(b);
        ++env.bill;
    }
}

// The product list query of the screen (the administrator's, every product).
SqlText ListQuery()
{
    CDbConnection& conn = *theApp.m_pConnection;
    QStringList cols;
    for (const CDbField& f : conn.Columns(QStringLiteral("产品")))
        cols << (f.name == QStringLiteral("图片") ? QStringLiteral("NULL AS 图片") : f.name);
    return {QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" FROM 产品 WHERE 1=1 order by 序号, 产品编码"),
            {}};
}

double g_firstRowsMs = 0;

// The screen's fill: the rows read beside the window, then the texts of one screen of
// them (the grid makes a row's texts when it shows the row).
constexpr int kScreenRows = 40;

void FillProducts(benchmark::State& state)
{
    Env();
    const SqlText q = ListQuery();
    int rows = 0;
    for (auto _ : state) {
        CProductFillWorker worker(theApp.m_pConnection->Path(), q, 1);
        QElapsedTimer timer;
        bool first = true;
        std::vector<std::shared_ptr<CRecordset>> parts;
        QObject::connect(&worker, &CProductFillWorker::RowsReady, &worker,
                         [&](int, std::shared_ptr<CRecordset> part) {
                             if (first) {
                                 for (int r = 0; r < std::min(kScreenRows, part->GetRecordCount()); ++r)
                                     for (int i = 0; i < part->GetFieldCount(); ++i)
                                         benchmark::DoNotOptimize(CProductFillWorker::Text(*part, r, i));
                                 g_firstRowsMs = timer.nsecsElapsed() / 1e6;
                                 first = false;
                             }
                             rows += part->GetRecordCount();
                             parts.push_back(std::move(part));
                         },
                         Qt::DirectConnection);
        rows = 0;
        timer.start();
        worker.start();
        worker.wait();
        parts.clear(); // as a refill of the screen lets them go
    }
    state.counters["rows"] = rows;
    state.counters["first_page_ms"] = g_firstRowsMs;
}

double g_longestStepMs = 0;

// The window's side of a fill: each part taken into the product grid (as the screen does
// when it arrives), one screen of its texts read, and the list let go again for a refill.
// Records the longest of these steps.
void FillProductsWindow(benchmark::State& state)
{
    Env();
    const SqlText q = ListQuery();
    CGridCtrl grid;
    CStockBillModel model;
    model.m_pProductGrid = &grid;
    model.SetUpProductGrid(*theApp.m_pConnection);
    double longest = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        std::vector<std::shared_ptr<CRecordset>> parts;
        CProductFillWorker worker(theApp.m_pConnection->Path(), q, 1);
        QObject::connect(&worker, &CProductFillWorker::RowsReady, &worker,
                         [&](int, std::shared_ptr<CRecordset> part) { parts.push_back(std::move(part)); },
                         Qt::DirectConnection);
        worker.start();
        worker.wait();
        for (std::shared_ptr<CRecordset>& part : parts) {
            timer.start();
            model.AppendProductPart(std::move(part), *theApp.m_pConnection);
            for (int r = 1; r <= std::min(kScreenRows, grid.GetRows() - 1); ++r)
                for (int c = 0; c < grid.GetCols(); ++c)
                    benchmark::DoNotOptimize(grid.GetCellText(r, c));
            longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        }
        // a refill lets the list go (the grid held the last of it)
        timer.start();
        model.ClearProductGrid();
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
    }
    g_longestStepMs = longest;
    state.counters["longest_step_ms"] = longest;
}

void FillProductsRaw(benchmark::State& state)
{
    Env();
    BenchApp::CRawStatement st(ListQuery().sql);
    int rows = 0;
    for (auto _ : state)
        rows = st.Rows();
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(SaveBill)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(SaveBillRaw)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(FillProducts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FillProductsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FillProductsWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nStock bill of %d lines saved:      %.1f ms, %.2fx the raw writes (goal < 50 ms, 3x)\n", kLines,
                        reporter.TimeOf("SaveBill"), reporter.RatioOf("SaveBill", "SaveBillRaw"));
            std::printf("Product list, first page:          %.1f ms after the start (goal < 200 ms)\n", g_firstRowsMs);
            std::printf("Product list, whole fill:          %.1f ms, %.2fx the raw read (goal <= 2x)\n",
                        reporter.Time("FillProducts"), reporter.Ratio("FillProducts", "FillProductsRaw"));
            std::printf("Product list, longest window step: %.1f ms (goal < 100 ms)\n", g_longestStepMs);
        },
        [] { Env.Drop(); });
}
