// The staff statistics on a large account set, on the file and on the server: the employee
// statistic (统计员工业绩) over 500,000 work records of 300 employees, 100,000 of them
// accepted in the current month, and the yearly recount (重新计算 with month 13) of the
// monthly sales statistics over 1,000,000 sales lines of the generator. Each is set
// against a raw GROUP BY of the same rows through the engine's own calls. Goal: each within
// 2x of its raw GROUP BY and under 2 s. The monthly sales statistics' screen on the rows of
// that recount: opening (the first screen, the whole list) against the raw query, the
// percentage view (< 300 ms), 保存 of every row against the same rows' raw UPDATEs, 保存 of
// every row added against their raw INSERTs, and 保存 with nothing changed (no writes).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "staff/EmployeeStats.h"
#include "staff/MonthTableRules.h"
#include "staff/SalesSheet.h"
#include "staff/WorkRecordQuery.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kWorkRecords = 500000;
constexpr int kEmployees = 300;
constexpr int kSalesLines = 1000000;

BenchData::Spec SalesSpec()
{
    BenchData::Spec spec;
    spec.products = 2000;
    spec.stockRows = 0;
    spec.movements = 0;
    spec.stockBills = 0;
    spec.salesBills = kSalesLines / 5;
    spec.linesPerSalesBill = 5;
    spec.categories = 50;
    return spec;
}

QString Stamp(const QDate& d, int second)
{
    return QDateTime(d, QTime(8, 0).addSecs(second % 36000)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

struct StaffEnv {
    QTemporaryDir dir;
    WorkRecordQuery::Range month;
    StaffEnv()
    {
        BenchApp::OpenWorkingCopy(BenchData::CachedAccountSet(SalesSpec()), dir.path());
        CDbConnection& conn = *theApp.m_pConnection;
        const QDate today = BenchData::Today();
        const QDate first(today.year(), today.month(), 1);
        month = {first.startOfDay(), first.addMonths(1).startOfDay()};
        CUnitOfWork work(conn);
        for (int e = 0; e < kEmployees; ++e)
            conn.ExecuteAhead(T("INSERT INTO 员工 (姓名, 工号, 仓库代号, 工资) VALUES (?, ?, ?, ?)"),
                              {T("员工%1").arg(e), QString::asprintf("%04d", e), BenchData::WarehouseCode(e % 8), 3000.0});
        for (int i = 0; i < kWorkRecords; ++i) {
            // every fifth record accepted this month, the others in the eleven months before
            const QDate accepted = i % 5 == 0 ? first.addDays((i / 5) % today.day())
                                              : first.addMonths(-(1 + i % 11)).addDays(i % 28);
            // the month's records spread over all employees
            const int e = i % 5 == 0 ? (i / 5) % kEmployees : i % kEmployees;
            conn.ExecuteAhead(T("INSERT INTO 工作记录 (工号, 姓名, 工序编码, 工序名称, 工时, 工资, 派工时间, 验收时间, "
                                "产品总数, 合格数, 仓库代号) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {QString::asprintf("%04d", e), T("员工%1").arg(e), 1 + i % 20,
                               T("工序%1").arg(i % 20), 1.5, 12.5, Stamp(accepted.addDays(-1), i), Stamp(accepted, i),
                               10.0, double(9 + i % 2), BenchData::WarehouseCode(i % 8)});
        }
        work.Commit();
    }
};

BenchApp::CEnvOnce<StaffEnv> Env;

void EmployeeStatistic(benchmark::State& state)
{
    StaffEnv& env = Env();
    CYesQuestions yes;
    for (auto _ : state)
        if (!EmployeeStats::EmployeeStatistics(*theApp.m_pConnection, {}, env.month, yes).Saved())
            state.SkipWithError("statistic failed");
}

void EmployeeRaw(benchmark::State& state)
{
    StaffEnv& env = Env();
    BenchApp::CRawStatement q(T("SELECT 工号, SUM(工资), SUM(工时), SUM(产品总数), SUM(合格数) FROM 工作记录 "
                                "WHERE 验收时间>=? AND 验收时间<? AND 工号 IS NOT NULL GROUP BY 工号"));
    const QString from = env.month.from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString to = env.month.to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    int rows = 0;
    for (auto _ : state)
        rows = q.Rows({from, to});
    state.counters["employees"] = rows;
}

void SalesRecountYear(benchmark::State& state)
{
    Env();
    int rows = 0;
    for (auto _ : state) {
        SalesStat::CSalesSheet sheet;
        sheet.Recount(*theApp.m_pConnection, BenchData::Today().year(), 13);
        rows = sheet.Rows();
    }
    state.counters["products"] = rows;
}

void SalesRaw(benchmark::State& state)
{
    Env();
    BenchApp::CRawStatement q(SalesStat::CSalesSheet::RecountSql(theApp.m_pConnection->IsServer()));
    const int year = BenchData::Today().year();
    const QString from = QString::asprintf("%d-01-01 00:00:00", year);
    const QString to = QString::asprintf("%d-01-01 00:00:00", year + 1);
    for (auto _ : state)
        q.Rows({from, to});
}

const QString kSalesTable = QStringLiteral("产品类别月销售统计");

// The yearly recount stored once per engine's working copy, so that the table holds a row
// per product as sold; then every day figure emptied, so that a recount and 保存 write
// every row again.
int StoredSalesRows()
{
    static QString stored; // the working copy it was stored in
    static int rows = 0;
    if (stored != theApp.m_pConnection->Path()) {
        SalesStat::CSalesSheet sheet;
        sheet.Load(*theApp.m_pConnection);
        sheet.Recount(*theApp.m_pConnection, BenchData::Today().year(), 13);
        if (!sheet.Save(*theApp.m_pConnection, theApp.m_pConnection->Columns(kSalesTable)).Saved())
            return 0;
        rows = sheet.Rows();
        stored = theApp.m_pConnection->Path();
    }
    return rows;
}

void EmptySalesFigures()
{
    QStringList sets;
    for (int d = 1; d <= 31; ++d)
        sets << QStringLiteral("\"%1日\"=0").arg(d);
    theApp.m_pConnection->Execute(T("UPDATE 产品类别月销售统计 SET 小计=0, ") + sets.join(QLatin1Char(',')));
}

void SalesOpenFirstRows(benchmark::State& state)
{
    Env();
    StoredSalesRows();
    const MonthTable::Query q = MonthTable::RowsQuery(kSalesTable, {});
    for (auto _ : state) {
        SalesStat::CSalesSheet sheet;
        CRecordset first;
        first.Open(*theApp.m_pConnection, T("SELECT TOP 200 ") + q.sql.mid(7), q.params);
        sheet.Take(first);
        for (int r = 0; r < 40 && r < sheet.Rows(); ++r)
            for (int c = 0; c < 36; ++c)
                benchmark::DoNotOptimize(sheet.Text(r, c));
    }
}

void SalesOpenWhole(benchmark::State& state)
{
    Env();
    int rows = 0;
    StoredSalesRows();
    for (auto _ : state) {
        SalesStat::CSalesSheet sheet;
        sheet.Load(*theApp.m_pConnection);
        rows = sheet.Rows();
    }
    state.counters["rows"] = rows;
}

void SalesOpenRaw(benchmark::State& state)
{
    Env();
    StoredSalesRows();
    BenchApp::CRawStatement q(MonthTable::RowsQuery(kSalesTable, {}).sql);
    for (auto _ : state)
        q.Rows();
}

void SalesPercent(benchmark::State& state)
{
    Env();
    StoredSalesRows();
    SalesStat::CSalesSheet loaded;
    loaded.Load(*theApp.m_pConnection);
    for (auto _ : state) {
        state.PauseTiming();
        SalesStat::CSalesSheet sheet = loaded; // its column sums not yet made
        state.ResumeTiming();
        // the first screen of the percentage view: the sums of every column once
        for (int r = 0; r < 40 && r < sheet.Rows(); ++r)
            for (int c = 0; c < 36; ++c)
                benchmark::DoNotOptimize(sheet.Text(r, c, true));
    }
}

void SalesSaveAll(benchmark::State& state)
{
    Env();
    const int stored = StoredSalesRows();
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptySalesFigures();
        SalesStat::CSalesSheet sheet;
        sheet.Load(*theApp.m_pConnection);
        sheet.Recount(*theApp.m_pConnection, BenchData::Today().year(), 13);
        const QVector<CDbField> fields = theApp.m_pConnection->Columns(kSalesTable);
        state.ResumeTiming();
        if (!sheet.Save(*theApp.m_pConnection, fields).Saved())
            state.SkipWithError("save failed");
        written = sheet.RowsWritten();
    }
    state.counters["rows"] = stored;
    state.counters["written"] = written;
}

void SalesSaveUnchanged(benchmark::State& state)
{
    Env();
    StoredSalesRows();
    SalesStat::CSalesSheet sheet;
    sheet.Load(*theApp.m_pConnection);
    const QVector<CDbField> fields = theApp.m_pConnection->Columns(kSalesTable);
    int written = 0;
    for (auto _ : state) {
        if (!sheet.Save(*theApp.m_pConnection, fields).Saved())
            state.SkipWithError("save failed");
        written = sheet.RowsWritten();
    }
    state.counters["written"] = written;
}

// The same rows written by hand: one UPDATE of the name and the 32 figures per row, in one
// transaction.
void SalesSaveRaw(benchmark::State& state)
{
    Env();
    StoredSalesRows();
    QStringList sets;
    for (int d = 1; d <= 31; ++d)
        sets << QStringLiteral("\"%1日\"=?").arg(d);
    std::vector<QVariantList> rows;
    BenchApp::CRawStatement read(T("SELECT * FROM 产品类别月销售统计"));
    read.Each({}, [&](const QVariantList& r) {
        QVariantList p;
        p << r.value(1);
        for (int f = 2; f < 34; ++f)
            p << r.value(f).toDouble() + 1;
        p << r.value(0);
        rows.push_back(p);
    });
    BenchApp::CRawStatement write(T("UPDATE 产品类别月销售统计 SET 产品类别=?, ") + sets.join(QLatin1Char(',')) +
                                  T(", 小计=? WHERE 编号=?"));
    for (auto _ : state) {
        BenchApp::RawExec("BEGIN");
        for (const QVariantList& p : rows)
            write.Exec(p);
        BenchApp::RawExec("COMMIT");
    }
}

// 保存 of the yearly recount into an emptied table: every row added, its key read back.
void SalesSaveAdded(benchmark::State& state)
{
    Env();
    StoredSalesRows();
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        theApp.m_pConnection->Execute(T("DELETE FROM 产品类别月销售统计"));
        SalesStat::CSalesSheet sheet;
        sheet.Load(*theApp.m_pConnection);
        sheet.Recount(*theApp.m_pConnection, BenchData::Today().year(), 13);
        const QVector<CDbField> fields = theApp.m_pConnection->Columns(kSalesTable);
        state.ResumeTiming();
        if (!sheet.Save(*theApp.m_pConnection, fields).Saved())
            state.SkipWithError("save failed");
        written = sheet.RowsWritten();
    }
    state.counters["written"] = written;
}

// The same rows added by hand: one INSERT of the name and the 33 figures per row, in one
// transaction.
void SalesAddRaw(benchmark::State& state)
{
    Env();
    StoredSalesRows();
    QStringList columns{T("产品类别")}, marks{T("?")};
    for (int d = 1; d <= 31; ++d)
        columns << QStringLiteral("\"%1日\"").arg(d);
    columns << T("小计") << T("合计");
    for (int f = 0; f < SalesStat::kFigures; ++f)
        marks << T("?");
    std::vector<QVariantList> rows;
    BenchApp::CRawStatement read(T("SELECT * FROM 产品类别月销售统计"));
    read.Each({}, [&](const QVariantList& r) {
        QVariantList p;
        p << r.value(1);
        for (int f = 2; f < 2 + SalesStat::kFigures; ++f)
            p << r.value(f).toDouble();
        rows.push_back(p);
    });
    BenchApp::CRawStatement write(T("INSERT INTO 产品类别月销售统计 (") + columns.join(QLatin1Char(',')) + T(") VALUES (") +
                                  marks.join(QLatin1Char(',')) + T(")"));
    for (auto _ : state) {
        state.PauseTiming();
        theApp.m_pConnection->Execute(T("DELETE FROM 产品类别月销售统计"));
        state.ResumeTiming();
        BenchApp::RawExec("BEGIN");
        for (const QVariantList& p : rows)
            write.Exec(p);
        BenchApp::RawExec("COMMIT");
    }
}

} // namespace

BENCHMARK(SalesOpenFirstRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesOpenWhole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesOpenRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesPercent)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesSaveAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SalesSaveUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesSaveRaw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SalesSaveAdded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesAddRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EmployeeStatistic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EmployeeRaw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesRecountYear)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SalesRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return BenchApp::RunOnEngines(
        argc, argv,
        [](const CTimesReporter& r) {
            const double emp = r.Time("EmployeeStatistic"), empRaw = r.Time("EmployeeRaw");
            const double sales = r.Time("SalesRecountYear"), salesRaw = r.Time("SalesRaw");
            std::printf("\nEmployee statistic over %d work records (%d employees): %.0f ms, %.2fx the raw GROUP BY "
                        "(goal 2x, < 2 s)\n",
                        kWorkRecords, kEmployees, emp, empRaw == 0 ? 0.0 : emp / empRaw);
            std::printf("Yearly sales recount over %d sales lines: %.0f ms, %.2fx the raw GROUP BY (goal 2x, < 2 s)\n",
                        kSalesLines, sales, salesRaw == 0 ? 0.0 : sales / salesRaw);
            auto ratio = [](double a, double b) { return b == 0 ? 0.0 : a / b; };
            const double first = r.Time("SalesOpenFirstRows"), whole = r.Time("SalesOpenWhole"),
                         openRaw = r.Time("SalesOpenRaw");
            std::printf("销售月查询 opening: first rows %.0f ms (goal < 300 ms); whole list %.0f ms, %.2fx the raw "
                        "query (goal 2x)\n",
                        first, whole, ratio(whole, openRaw));
            std::printf("销售月查询 重新计算 (month 13): %.0f ms, %.2fx the raw query (goal 2x)\n", sales,
                        ratio(sales, salesRaw));
            std::printf("销售月查询 百分比: %.0f ms (goal < 300 ms)\n", r.Time("SalesPercent"));
            const double save = r.TimeOf("SalesSaveAll"), saveRaw = r.TimeOf("SalesSaveRaw");
            std::printf("销售月查询 保存 of every row: %.0f ms, %.2fx the raw writes (goal 2x); with nothing changed "
                        "%.1f ms, no writes, no refill\n",
                        save, ratio(save, saveRaw), r.Time("SalesSaveUnchanged"));
            const double added = r.TimeOf("SalesSaveAdded"), addRaw = r.TimeOf("SalesAddRaw");
            std::printf("销售月查询 保存 of every row added: %.0f ms, %.2fx the raw inserts (goal 2x)\n", added,
                        ratio(added, addRaw));
        },
        [] { Env.Drop(); });
}
