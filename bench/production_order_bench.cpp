// The production order query on 50,000 orders with 200,000 lines in 8 warehouses: the
// opening (the latest valid order's date, then the date query of one month: orders and
// lines read and their rows chosen), the content query over all orders and lines, and
// 保存明细 of a 30-line order; each against the raw engine reading (or writing) the same
// rows, on the file and on the server. Goals: each under 300 ms and within 2x.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/Rights.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "production/ProdOrderQuery.h"
#include "production/ProdOrderSave.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Keys run from 1 to kOrders, and the last order alone gets kBigOrderLines lines, so the data
// comes to 49,999 x 4 + 30 = 200,026 lines.
constexpr int kOrders = 50000;
constexpr int kLinesPerOrder = 4;
constexpr int kBigOrderLines = 30;

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Database and lookups shared by the benchmarks below. The constructor opens the working copy
// first, because the statements, the mode and the index lookups after it work on that open account
// set.
struct Env {
    QTemporaryDir dir;
    ProdOrderQuery::Mode mode;
    qlonglong bigOrder = 0;
    QStringList orderIndex, lineIndex; // the server's trigram indexes
    Env()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(BenchData::SmallShop()), dir.path());
        theApp.LoadWarehouseTables();
        g_nRights = RIGHTS_ADMIN;
        ProdOrderQuery::ModeOf(U("生产单"), &mode);
        BenchApp::CRawStatement order(U("INSERT INTO 生产单 (生产单编码, 日期, 交货日期, 仓库代号, 客户, 完成情况, 名称, 单据编号) "
                                        "VALUES (?, ?, ?, ?, ?, '未下单', '订单', ?)"));
        BenchApp::CRawStatement line(U("INSERT INTO 生产明细 (生产单编码, 产品名称, 数量, 单价, 仓库代号, 日期, 完成情况, 客户, 规格) "
                                       "VALUES (?, ?, ?, ?, ?, ?, '未下单', ?, ?)"));
        // One transaction around the roughly 250,000 inserts; without it each insert would be
        // committed by itself and the setup would take far longer.
        BenchApp::RawExec("BEGIN");
        for (int o = 1; o <= kOrders; ++o) {
            // dated over the 1,000 days up to today, 50 a day
            const QString date = BenchData::Today().addDays(-((kOrders - o) / 50)).toString(U("yyyy-MM-dd 10:00:00"));
            // Codes run from 001 to 008: order 7 gets 008 and order 8 starts again at 001.
            const QString warehouse = QString::asprintf("%03d", 1 + o % 8);
            const QString customer = U("顾客%1").arg(o % 3000);
            order.Exec({o, date, date, warehouse, customer, U("NO%1").arg(o)});
            // The last order is dated today, so its 30 lines also fall into the month read by the
            // opening benchmarks.
            const int lines = o == kOrders ? kBigOrderLines : kLinesPerOrder;
            for (int l = 0; l < lines; ++l)
                line.Exec({o, U("沙发%1").arg((o + l) % 500), 1 + l, 100.0 + l, warehouse, date, customer,
                           U("规格%1").arg(l)});
        }
        BenchApp::RawExec("COMMIT");
        // the statistics a working server keeps (its autovacuum would take them shortly)
        if (theApp.m_pConnection->IsServer())
            BenchApp::RawExec("ANALYZE");
        // Must name the order that received kBigOrderLines in the loop above, since both save
        // benchmarks find their lines through this key.
        bigOrder = kOrders;
        // looked up once, as the screen does when it opens
        orderIndex = ProdOrderQuery::TextIndexColumns(*theApp.m_pConnection, mode.orders);
        lineIndex = ProdOrderQuery::TextIndexColumns(*theApp.m_pConnection, mode.lines);
    }
};

BenchApp::CEnvOnce<Env> TheEnv;

// Builds the query set afresh on each call. The timed loops call it inside an iteration, so
// composing the SQL counts towards their time.
ProdOrderQuery::Queries Queries()
{
    return ProdOrderQuery::Queries(TheEnv().mode, ProdOrderQuery::WarehouseFilter(RIGHTS_ADMIN, QString()));
}

// The first statement reads the orders, the second their lines. Counting both ends the window
// covers 31 dates, on which 31 x 50 = 1,550 of the generated orders lie.
std::pair<SqlText, SqlText> MonthQuery()
{
    return Queries().Dates(BenchData::Today().addDays(-30), BenchData::Today(), QString(), false);
}

// The rows of q read raw, its dates bound in their stored form as the layer binds them.
int RawRows(SqlText q)
{
    // q is a copy, so turning its dates into text leaves the caller's parameters as they were.
    // Parameters of other types are bound unchanged.
    for (QVariant& v : q.params)
        if (v.typeId() == QMetaType::QDateTime)
            v = v.toDateTime().toString(U("yyyy-MM-dd HH:mm:ss"));
    return BenchApp::RawRows(q);
}

void BM_Opening(benchmark::State& state)
{
    // Called ahead of the loop so that filling the database stays out of the measured time,
    // whichever benchmark happens to run first.
    TheEnv();
    const auto layout = ProdOrderQuery::OrderLayout(TheEnv().mode, theApp.m_pConnection->Columns(U("生产单")));
    for (auto _ : state) {
        const ProdOrderQuery::Queries q = Queries();
        // The date found is not used for the month below, which is fixed by MonthQuery.
        // DoNotOptimize keeps the result alive so that the lookup is still measured.
        benchmark::DoNotOptimize(ProdOrderQuery::OpeningFromDate(*theApp.m_pConnection, q, BenchData::Today()));
        const auto month = MonthQuery();
        // Held by shared pointer because RowTexts is handed the recordset itself along with the
        // chosen rows. It has to be open before ValidOrders goes through it.
        auto orders = std::make_shared<CRecordset>();
        orders->Open(*theApp.m_pConnection, month.first.sql, month.first.params);
        ProdOrderQuery::RowTexts shown(orders, layout, ProdOrderQuery::ValidOrders(*orders));
        auto lines = std::make_shared<CRecordset>();
        lines->Open(*theApp.m_pConnection, month.second.sql, month.second.params);
        // Counts the rows left after ValidOrders, while BM_RawOpening counts the rows its
        // statement returns, so the two counters need not agree.
        state.counters["orders"] = shown.Rows();
        state.counters["lines"] = lines->GetRecordCount();
    }
}

void BM_RawOpening(benchmark::State& state)
{
    TheEnv();
    // Reads the month's two statements only. The lookup of the latest order's date has no
    // counterpart here, so its cost shows up in the ratio of BM_Opening.
    for (auto _ : state) {
        const auto month = MonthQuery();
        state.counters["orders"] = RawRows(month.first);
        state.counters["lines"] = RawRows(month.second);
    }
}

// Begins 111 of the 3,000 generated customer names: 17 itself, 170 to 179 and 1700 to 1799. Each
// of them has 17 orders, which makes 1,887 orders with 7,548 lines.
const QString kSearched = QStringLiteral("顾客17");

ProdOrderQuery::Layout OrderLayout()
{
    return ProdOrderQuery::OrderLayout(TheEnv().mode, theApp.m_pConnection->Columns(U("生产单")));
}

ProdOrderQuery::Layout LineLayout()
{
    return ProdOrderQuery::LineLayout(TheEnv().mode, theApp.m_pConnection->Columns(U("生产明细")), RIGHTS_ADMIN,
                                      QString());
}

// The content query over all orders: the engine finds the rows that may hold the text.
std::pair<SqlText, SqlText> AllQuery(const ProdOrderQuery::Layout& orders, const ProdOrderQuery::Layout& lines)
{
    // 2,000 days back reaches well past the 1,000 days of generated orders, so the dates exclude
    // none of them and the text alone narrows the result. The layouts are passed by address and
    // must stay alive during the call; the callers keep them in locals outside their loops.
    return Queries().Content(BenchData::Today().addDays(-2000), BenchData::Today(), false,
                             {kSearched, &orders, &lines, {}, theApp.m_pConnection->IsServer(), TheEnv().orderIndex,
                              TheEnv().lineIndex});
}

void BM_ContentQuery(benchmark::State& state)
{
    TheEnv();
    const auto orderLayout = OrderLayout();
    const auto lineLayout = LineLayout();
    for (auto _ : state) {
        const auto all = AllQuery(orderLayout, lineLayout);
        CRecordset orders;
        orders.Open(*theApp.m_pConnection, all.first.sql, all.first.params);
        // The statement returns candidates only, so ContentRecords goes through them again with
        // the layout and the text. The counter shows what it kept.
        state.counters["orders"] = double(ProdOrderQuery::ContentRecords(orders, orderLayout, kSearched).size());
        CRecordset lines;
        lines.Open(*theApp.m_pConnection, all.second.sql, all.second.params);
        state.counters["lines"] = double(ProdOrderQuery::ContentRecords(lines, lineLayout, kSearched).size());
    }
}

// The two reads alone, to tell the read from the search.
void BM_ContentRead(benchmark::State& state)
{
    TheEnv();
    const auto orderLayout = OrderLayout();
    const auto lineLayout = LineLayout();
    for (auto _ : state) {
        const auto all = AllQuery(orderLayout, lineLayout);
        CRecordset orders;
        orders.Open(*theApp.m_pConnection, all.first.sql, all.first.params);
        CRecordset lines;
        lines.Open(*theApp.m_pConnection, all.second.sql, all.second.params);
        // Without the ContentRecords step, the gap between this time and that of BM_ContentQuery
        // is the cost of searching the returned rows.
        state.counters["lines"] = lines.GetRecordCount();
    }
}

// The same statements, their rows read by the engine's own calls.
void BM_RawContentQuery(benchmark::State& state)
{
    TheEnv();
    const auto orderLayout = OrderLayout();
    const auto lineLayout = LineLayout();
    // The SQL is composed inside the loop here too, so both sides of the ratio carry that cost.
    // The counters give the candidates, before ContentRecords has narrowed them.
    for (auto _ : state) {
        const auto all = AllQuery(orderLayout, lineLayout);
        state.counters["orders"] = RawRows(all.first);
        state.counters["lines"] = RawRows(all.second);
    }
}

// Keys of the big order's lines in ascending order. BM_RawSaveLines uses them for its IN list and
// for its updates.
std::vector<qlonglong> BigOrderLines()
{
    std::vector<qlonglong> keys;
    CRecordset rs;
    rs.Open(*theApp.m_pConnection, U("SELECT 序号 FROM 生产明细 WHERE 生产单编码=? ORDER BY 序号"), {TheEnv().bigOrder});
    for (; !rs.IsEOF(); rs.MoveNext())
        keys.push_back(rs.GetValue(0).toLongLong());
    return keys;
}

void BM_SaveLines(benchmark::State& state)
{
    TheEnv();
    const std::vector<qlonglong> keys = BigOrderLines();
    int round = 0;
    for (auto _ : state) {
        // Reading the present values and building the edits is preparation, so the clock stands
        // still until just before SaveLines.
        state.PauseTiming();
        ProdOrderSave::TableEdits lines{U("生产明细"), U("序号"), U("未找到序号"), {}};
        CRecordset rs;
        // Read again in each round because the save before it changed these rows, and each edit
        // carries the stored text next to the new one.
        rs.Open(*theApp.m_pConnection, U("SELECT * FROM 生产明细 WHERE 生产单编码=?"), {TheEnv().bigOrder});
        int row = 1;
        for (; !rs.IsEOF(); rs.MoveNext(), ++row)
            lines.rows.push_back({theApp.GetFieldText(rs, U("序号")), row,
                                  {{U("备注"), theApp.GetFieldText(rs, U("备注")), U("改%1").arg(round)},
                                   {U("数量"), theApp.GetFieldText(rs, U("数量")), QString::number(row + round)}}});
        // The round goes into the new values so that successive saves differ: row 1 gets the
        // quantity 1 in round 0 and 2 in round 1. Otherwise later rounds would write what is
        // already stored.
        ++round;
        state.ResumeTiming();
        const auto report = ProdOrderSave::SaveLines(*theApp.m_pConnection, TheEnv().mode, lines, {}, U("测试"));
        // A refused save would pass for a very fast one, so it marks the benchmark as failed with
        // the message of the outcome.
        if (!report.outcome.Saved())
            state.SkipWithError(report.outcome.message.toStdString().c_str());
        state.counters["lines"] = report.written;
    }
}

// The same reads and writes by raw prepared statements in one transaction: the log row
// (its look for a row old enough to take over, then the new row), the 30 lines read by
// one statement, then each line's two edited fields.
void BM_RawSaveLines(benchmark::State& state)
{
    TheEnv();
    const std::vector<qlonglong> keys = BigOrderLines();
    int round = 0;
    QStringList marks;
    QVariantList keyParams;
    // One placeholder and one parameter per key, built together so that their numbers match: 30
    // keys give 30 question marks in the IN list.
    for (qlonglong key : keys) {
        marks << U("?");
        keyParams << key;
    }
    for (auto _ : state) {
        // The four statements are created inside the loop, so their preparation is part of each
        // round's time.
        BenchApp::CRawStatement oldLog(U("SELECT * FROM 操作记录 WHERE 日期<? ORDER BY 日期"));
        BenchApp::CRawStatement log(U("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?, ?, ?, ?)"));
        BenchApp::CRawStatement read(U("SELECT * FROM 生产明细 WHERE 序号 IN (") + marks.join(U(",")) + U(")"));
        BenchApp::CRawStatement update(U("UPDATE 生产明细 SET 备注=?, 数量=? WHERE 序号=?"));
        BenchApp::RawExec("BEGIN");
        const QDateTime now = QDateTime::currentDateTime();
        // The cutoff is moved back to the start of its day. The rows found are only read, and a
        // new log row is inserted whatever the result.
        oldLog.Rows({now.addSecs(-OPLOG_RETENTION_SECONDS).toString(U("yyyy-MM-dd 00:00:00"))});
        log.Exec({now.toString(U("yyyy-MM-dd HH:mm:ss")), U("测试"), U("订单"), U("保存明细")});
        read.Rows(keyParams);
        int row = 1;
        // The quantity follows the same row plus round rule as in BM_SaveLines, and the values are
        // bound in the order of the placeholders, with the key last.
        for (qlonglong key : keys)
            update.Exec({U("原%1").arg(round), row++ + round, key});
        BenchApp::RawExec("COMMIT");
        ++round;
        state.counters["lines"] = double(keys.size());
    }
}

BENCHMARK(BM_Opening)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawOpening)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ContentQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ContentRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawContentQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
// Benchmarks run in the order they are registered, so the reading ones come before the two that
// change the big order's lines. The fixed count gives both the same ten rounds.
BENCHMARK(BM_SaveLines)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RawSaveLines)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The first callback prints the summary from the collected times, the second drops the shared
    // environment.
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nopening (one month) %.0f ms (goal < 300), ratio to raw %.2f (goal <= 2)\n",
                        reporter.TimeOf("BM_Opening"), reporter.RatioOf("BM_Opening", "BM_RawOpening"));
            std::printf("content query (all orders and lines) %.0f ms (goal < 300), ratio to raw %.2f (goal <= 2)\n",
                        reporter.TimeOf("BM_ContentQuery"), reporter.RatioOf("BM_ContentQuery", "BM_RawContentQuery"));
            // Measured against the same raw benchmark as the content query, so the difference
            // between the two ratios is the share of the search.
            std::printf("  the two reads alone %.0f ms, ratio to raw %.2f\n", reporter.TimeOf("BM_ContentRead"),
                        reporter.RatioOf("BM_ContentRead", "BM_RawContentQuery"));
            std::printf("保存明细 of 30 lines %.1f ms (goal < 300), ratio to raw %.2f (goal <= 2)\n",
                        reporter.TimeOf("BM_SaveLines"), reporter.RatioOf("BM_SaveLines", "BM_RawSaveLines"));
        },
        [] { TheEnv.Drop(); });
}
