// Stock bills on a shop's account set (100,000 products, 8 warehouses, 1,000,000 movement
// rows): saving a bill of 100 lines, against the same rows written with raw prepared
// SQLite statements in one transaction; and the background fill of the stock bill
// screen's product list (first page, whole list), against reading the same rows raw.
// Prints the times and the ratios (goals: a bill under 50 ms and within 3x of the raw
// writes; the first 100 rows within 200 ms; the whole fill within 3x of the raw read).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchStockBill.h"
#include "BenchTimes.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "save/BillHeader.h"
#include "stock/ProductFillWorker.h"
#include "stock/StockBill.h"
#include "stock/StockModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kLines = 100;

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

StockEnv& Env()
{
    static StockEnv env;
    return env;
}

StockBillData MakeBill(StockEnv& env)
{
    return BenchData::MakeStockInBill(*theApp.m_pConnection, QStringLiteral("B") + QString::number(env.bill), kLines, 8,
                                      [&env](int i) { return env.Product(i); }, QStringLiteral("12.5"));
}

void SaveBill(benchmark::State& state)
{
    StockEnv& env = Env();
    for (auto _ : state) {
        state.PauseTiming();
        StockBillData b = MakeBill(env);
        state.ResumeTiming();
        if (StockBill::Save(b) != 1)
            state.SkipWithError("save failed");
        ++env.bill;
    }
}

// The same rows through raw prepared statements: movement row, product counts and list,
// per-warehouse row (update, else insert), log row and header.
void SaveBillRaw(benchmark::State& state)
{
    StockEnv& env = Env();
    sqlite3* db = theApp.m_pConnection->Handle();
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    };
    sqlite3_stmt* move = prepare(
        "INSERT INTO 出入库明细 (出入库单编码, 日期, 产品编码, 产品名称, 数量, 单位, 理由, 产品编号, 出入库, 内部调整, "
        "仓库名称, 仓库代号, 单据编号, 单价) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* product = prepare("UPDATE 产品 SET 仓库数=COALESCE(仓库数,0)+?, 入库数=COALESCE(入库数,0)+?, "
                                    "库存数=COALESCE(仓库数,0)+?+COALESCE(门店数,0), 产品编号=?, 入库日期=?, 单位=? "
                                    "WHERE 产品编码=?");
    sqlite3_stmt* row = prepare("UPDATE 产品仓库分布 SET 产品数量=COALESCE(产品数量,0)+? WHERE 产品编码=? AND 仓库名称=?");
    sqlite3_stmt* addRow =
        prepare("INSERT INTO 产品仓库分布 (产品编码, 仓库名称, 产品数量) VALUES (?,?,?)");
    sqlite3_stmt* log = prepare("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?,?,?,?)");
    sqlite3_stmt* header = prepare("UPDATE 出入库单 SET 日期=?, 经手人=?, 单据编号=?, 出入库=?, 原编码=? WHERE 出入库单编码=?");
    auto text = [](sqlite3_stmt* st, int i, const QString& s) {
        sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    };
    auto run = [](sqlite3_stmt* st) {
        sqlite3_step(st);
        sqlite3_reset(st);
    };
    for (auto _ : state) {
        state.PauseTiming();
        StockBillData b = MakeBill(env);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const StockBillLine& l : std::as_const(b.lines)) {
            sqlite3_bind_int64(move, 1, b.billCode.toLongLong());
            text(move, 2, l[SL_DATE] + QStringLiteral(" 00:00:00"));
            sqlite3_bind_int64(move, 3, l[SL_CODE].toLongLong());
            for (int p : {SL_NAME}) text(move, 4, l[p]);
            sqlite3_bind_double(move, 5, l[SL_QTY].toDouble());
            text(move, 6, l[SL_UNIT]);
            text(move, 7, l[SL_REASON]);
            text(move, 8, l[SL_PRODUCT_NO]);
            text(move, 9, l[SL_DIRECTION]);
            text(move, 10, l[SL_INTERNAL]);
            text(move, 11, l[SL_WAREHOUSE]);
            text(move, 12, l[SL_WH_CODE]);
            text(move, 13, l[SL_DOC_NO]);
            sqlite3_bind_double(move, 14, l[SL_PRICE].toDouble());
            run(move);
            const double q = l[SL_QTY].toDouble();
            sqlite3_bind_double(product, 1, q);
            sqlite3_bind_double(product, 2, q);
            sqlite3_bind_double(product, 3, q);
            text(product, 4, l[SL_PRODUCT_NO]);
            text(product, 5, l[SL_DATE] + QStringLiteral(" 00:00:00"));
            text(product, 6, l[SL_UNIT]);
            sqlite3_bind_int64(product, 7, l[SL_CODE].toLongLong());
            run(product);
            sqlite3_bind_double(row, 1, q);
            sqlite3_bind_int64(row, 2, l[SL_CODE].toLongLong());
            text(row, 3, l[SL_WAREHOUSE]);
            sqlite3_step(row);
            const int changed = sqlite3_changes(db);
            sqlite3_reset(row);
            if (changed == 0) {
                sqlite3_bind_int64(addRow, 1, l[SL_CODE].toLongLong());
                text(addRow, 2, l[SL_WAREHOUSE]);
                sqlite3_bind_double(addRow, 3, q);
                run(addRow);
            }
        }
        text(log, 1, QStringLiteral("2011-06-01 10:00:00"));
        text(log, 2, theApp.m_strUser);
        text(log, 3, StockModel::kIn);
        text(log, 4, QStringLiteral("出入库单编码:") + b.billCode);
        run(log);
        text(header, 1, b.billDate + QStringLiteral(" 00:00:00"));
        text(header, 2, b.handler);
        text(header, 3, b.docNo);
        text(header, 4, StockModel::kIn);
        sqlite3_bind_int64(header, 5, b.billCode.toLongLong());
        sqlite3_bind_int64(header, 6, b.billCode.toLongLong());
        run(header);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        ++env.bill;
    }
    for (sqlite3_stmt* st : {move, product, row, addRow, log, header})
        sqlite3_finalize(st);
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

void FillProducts(benchmark::State& state)
{
    Env();
    const SqlText q = ListQuery();
    int rows = 0;
    for (auto _ : state) {
        CProductFillWorker worker(theApp.m_pConnection->Path(), q, 1);
        QElapsedTimer timer;
        bool first = true;
        QObject::connect(&worker, &CProductFillWorker::RowsReady, &worker,
                         [&](int, const QVector<QStringList>& batch) {
                             if (first) {
                                 g_firstRowsMs = timer.nsecsElapsed() / 1e6;
                                 first = false;
                             }
                             rows += int(batch.size());
                         },
                         Qt::DirectConnection);
        rows = 0;
        timer.start();
        worker.start();
        worker.wait();
    }
    state.counters["rows"] = rows;
    state.counters["first_page_ms"] = g_firstRowsMs;
}

void FillProductsRaw(benchmark::State& state)
{
    Env();
    sqlite3* db = theApp.m_pConnection->Handle();
    const QString sql = theApp.m_pConnection->Translate(ListQuery().sql);
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
        rows = BenchApp::ReadAllRows(st);
        sqlite3_finalize(st);
    }
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(SaveBill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveBillRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FillProducts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FillProductsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nStock bill of %d lines saved:      %.1f ms, %.2fx the raw writes (goal < 50 ms, 3x)\n", kLines,
                        reporter.Time("SaveBill"), reporter.Ratio("SaveBill", "SaveBillRaw"));
            std::printf("Product list, first page:          %.1f ms after the start (goal < 200 ms)\n", g_firstRowsMs);
            std::printf("Product list, whole fill:          %.1f ms, %.2fx the raw read (goal 3x)\n",
                        reporter.Time("FillProducts"), reporter.Ratio("FillProducts", "FillProductsRaw"));
        },
        [] {
            // the connection goes before the application object's libraries do
        });
}
