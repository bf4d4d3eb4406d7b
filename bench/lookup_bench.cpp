// The lookups of the stock and bill screens, and the save of a 100-line stock bill, on a
// generated account set of 100,000 products in 8 warehouses with 250,000 stock rows and
// 1,000,000 movements: through the recordset layer with the template's indexes, the same
// statements on the same rows without the indexes, and the raw engine on the indexed file;
// and on the server (the same set, indexed) through the layer and through raw libpq.
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Both account sets, the lookup parameters and the saved bills are derived from this one
// description, so the keys asked for match the rows generated. It has static storage, which lets
// the capture-less lambdas below read it.
const BenchData::Spec kSpec;

// Member order matters at teardown. The destructor body closes the raw handle first, then the
// members go in reverse order: plain, indexed, and last the temporary directory, which deletes the
// files once the handles on them are gone.
struct Sets {
    QTemporaryDir dir;
    CDbConnection indexed;
    CDbConnection plain;
    // A second handle on the file that indexed has open, so the layer and the raw engine read the
    // same rows through the same indexes.
    sqlite3* raw = nullptr;
    ~Sets()
    {
        if (raw)
            sqlite3_close(raw);
    }
};
// Held by pointer so that main decides the lifetime: filled by OpenSets after the application
// object exists, and reset before that object goes.
std::unique_ptr<Sets> g_sets;

bool g_server = false; // the server's working copy is open as the application's connection

// Usable only between OpenSets and the reset at the end of main, because g_sets is dereferenced
// unchecked.
CDbConnection& Conn(bool indexed)
{
    return indexed ? g_sets->indexed : g_sets->plain;
}

// The server's working copy (the application's connection while it is open).
CDbConnection& Server()
{
    return *theApp.m_pConnection;
}

// One lookup: its statement (with '?' parameters) and the parameters of its n-th run.
struct Lookup {
    // The stem of the benchmark names. The report finds a time by this stem plus a suffix such as
    // "/indexed", so registration and report must use the same suffixes.
    const char* name;
    QString sql;
    // Depends on nothing but the run number, so the n-th run asks for the same rows in each
    // variant of a lookup.
    std::function<QVariantList(int)> params;
};

std::vector<Lookup> Lookups()
{
    // The lambdas copy n, since they are called long after this function has returned.
    const int n = kSpec.products;
    return {
        {"StockRowsOfProduct", QStringLiteral("SELECT * FROM 产品仓库分布 where 产品编码=?"),
         [n](int i) { return QVariantList{(i * 7919) % n + 1}; }},
        {"StockRowOfProductInWarehouse", QStringLiteral("SELECT * FROM 产品仓库分布 where 产品编码=? and 仓库代号=?"),
         [n](int i) {
             // Spreads the runs over the products, keeping the number within 1 to n. With n =
             // 100,000, run 0 gives 1, run 1 gives 7920, and run 13 gives 102,947 % 100,000 + 1 =
             // 2948.
             const int p = (i * 7919) % n + 1;
             // The remainder keeps the warehouse index below the number of warehouses: product
             // 2948 with 8 warehouses gives index 4.
             return QVariantList{p, BenchData::WarehouseCode(p % kSpec.warehouses)};
         }},
        {"MovementsOfProductInMonth",
         QStringLiteral("SELECT * FROM 出入库明细 where 产品编码=? and (日期>=?) and (日期<=?) order by 日期"),
         [](int i) {
             // the month of one of the product's movements, so that the month is not empty
             const int m = (i * 7919) % kSpec.movements;
             const QDate d = QDate::fromString(BenchData::MovementDate(kSpec, m).left(10), QStringLiteral("yyyy-MM-dd"));
             // The range runs from the first day at 00:00:00 to the last day at 23:59:59. The last
             // day is found by going one month on and one day back, so 2024-02-01 goes to
             // 2024-03-01 and then 2024-02-29, whatever the month's length.
             const QDate first(d.year(), d.month(), 1);
             return QVariantList{BenchData::ProductOfMovement(kSpec, m), first.toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                                 first.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy-MM-dd 23:59:59"))};
         }},
        {"LinesOfSalesBill", QStringLiteral("SELECT * FROM 销货明细 where 销货单编码=?"),
         [](int i) { return QVariantList{(i * 7919) % kSpec.salesBills + 1}; }},
        {"LinesOfStockBill", QStringLiteral("SELECT * FROM 出入库明细 where 出入库单编码=?"),
         [](int i) { return QVariantList{(i * 7919) % kSpec.stockBills + 1}; }},
        {"ProductsOfCategory", QStringLiteral("SELECT * FROM 产品 WHERE 产品类别 LIKE ?"),
         [](int i) { return QVariantList{BenchData::CategoryPrefix(kSpec, (i * 37) % kSpec.categories) + QLatin1Char('%')}; }},
    };
}

// The recordset is made inside the timed loop, so opening it, walking its rows and destroying it
// all count towards a run.
void RunLookupOn(benchmark::State& state, const Lookup& l, CDbConnection& conn)
{
    int i = 0;
    long rows = 0;
    for (auto _ : state) {
        CRecordset rs;
        rs.Open(conn, l.sql, l.params(i++), adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            benchmark::DoNotOptimize(rs.GetValue(1));
            ++rows;
        }
    }
    // An average per run, because the variants have different run counts: 750 rows in 300 runs
    // show as 2.5.
    state.counters["rows"] = double(rows) / double(i);
}

void RunLookup(benchmark::State& state, const Lookup& l, bool indexed)
{
    RunLookupOn(state, l, Conn(indexed));
}

// The same lookup through raw libpq on the server's copy.
void RunServerRawLookup(benchmark::State& state, const Lookup& l)
{
    // Constructed before the timed loop, so its construction is not part of any run.
    BenchApp::CRawStatement st(l.sql);
    int i = 0;
    for (auto _ : state)
        st.Rows(l.params(i++));
}

// The statement is prepared once before the loop; a timed run covers building the parameters,
// binding, stepping through all rows and the reset.
void RunRawLookup(benchmark::State& state, const Lookup& l)
{
    sqlite3_stmt* stmt = nullptr;
    // The indexed connection's own translation is used, so that SQLite gets the wording for this
    // engine. The text must be UTF-8 for sqlite3_prepare_v2.
    const QByteArray sql = g_sets->indexed.Translate(l.sql).toUtf8();
    sqlite3_prepare_v2(g_sets->raw, sql.constData(), -1, &stmt, nullptr);
    int i = 0;
    for (auto _ : state) {
        const QVariantList params = l.params(i++);
        for (int k = 0; k < params.size(); ++k) {
            // Lookups yields only ints and strings, so everything that is not an int is bound as
            // text. SQLite numbers parameters from 1, hence k + 1.
            if (params[k].typeId() == QMetaType::Int) {
                sqlite3_bind_int(stmt, k + 1, params[k].toInt());
            } else {
                const QString s = params[k].toString();
                // The length is in bytes, two per UTF-16 unit: a 19-character date and time is 38.
                // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because s is gone
                // before the statement is stepped.
                sqlite3_bind_text16(stmt, k + 1, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            }
        }
        const int cols = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        // Without the reset, SQLite refuses the next run's bindings with SQLITE_MISUSE.
        sqlite3_reset(stmt);
    }
    // Must happen before ~Sets, since sqlite3_close refuses to close a handle that still has
    // statements.
    sqlite3_finalize(stmt);
}

// A stock-in bill of 100 lines as the stock bill screen saves it: the header, then per line
// the product's counts, its stock row in the warehouse (added when missing) and the
// movement, all in one unit of work.
void SaveStockBillOn(benchmark::State& state, CDbConnection& conn)
{
    // Shared by all save benchmarks, so a number is never reused within the process. When all of
    // them run in registration order, the indexed saves take 1 to 20, those without indexes 21 and
    // 22, and the server's 23 to 42.
    static int bill = 0;
    for (auto _ : state) {
        ++bill;
        BenchData::SaveStockBill(conn, kSpec, bill);
    }
}

void SaveStockBill(benchmark::State& state, bool indexed)
{
    SaveStockBillOn(state, Conn(indexed));
}

// What the disk alone costs a unit of work: one row changed and committed. The save's time
// above this is the program's own.
void CommitOneRowOn(benchmark::State& state, CDbConnection& conn)
{
    for (auto _ : state) {
        // Scoped to the iteration, so each run has a commit of its own.
        CUnitOfWork work(conn);
        // Sets the name to itself, so the row's content stays as it was.
        conn.Execute(QStringLiteral("UPDATE 仓库 SET 仓库名称=仓库名称 WHERE 仓库代号='001'"));
        work.Commit();
    }
}

void CommitOneRow(benchmark::State& state)
{
    CommitOneRowOn(state, Conn(true));
}

void OpenSets()
{
    g_sets = std::make_unique<Sets>();
    const QString indexed = BenchData::WorkingCopy(BenchData::CachedAccountSet(kSpec, true), g_sets->dir.path());
    const QString plain = BenchData::WorkingCopy(BenchData::CachedAccountSet(kSpec, false), g_sets->dir.path());
    g_sets->indexed.Open(indexed);
    g_sets->plain.Open(plain);
    // Read-only, as this handle serves lookups alone. SQLite expects the file name in UTF-8.
    sqlite3_open_v2(indexed.toUtf8().constData(), &g_sets->raw, SQLITE_OPEN_READONLY, nullptr);
    const std::vector<BenchApp::Engine> engines = BenchApp::Engines();
    // More than one engine means the server takes part. Its copy becomes the connection that
    // Server() returns, which is why main creates the application's connection before calling this
    // function.
    if (engines.size() > 1) {
        BenchApp::OpenWorkingSet(BenchApp::Engine::Server, kSpec, g_sets->dir.path());
        g_server = true;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    theApp.m_pConnection = std::make_unique<CDbConnection>();
    benchmark::Initialize(&argc, argv);
    // Must precede registration, because g_server decides whether the server's benchmarks are
    // registered.
    OpenSets();
    // The registered lambdas keep references to these elements, so the vector must stay alive and
    // unchanged until the benchmarks have run.
    const std::vector<Lookup> lookups = Lookups();
    for (const Lookup& l : lookups) {
        const std::string name = l.name;
        benchmark::RegisterBenchmark((name + "/indexed").c_str(), [&l](benchmark::State& s) { RunLookup(s, l, true); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(300);
        benchmark::RegisterBenchmark((name + "/raw").c_str(), [&l](benchmark::State& s) { RunRawLookup(s, l); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(300);
        // Three runs use parameters 0 to 2, the same ones the indexed variant starts with.
        benchmark::RegisterBenchmark((name + "/noindex").c_str(), [&l](benchmark::State& s) { RunLookup(s, l, false); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    // Registered after the lookups, so that in registration order these are measured before the
    // saves add rows to the sets.
    benchmark::RegisterBenchmark("SaveStockBill100/indexed", [](benchmark::State& s) { SaveStockBill(s, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("SaveStockBill100/noindex", [](benchmark::State& s) { SaveStockBill(s, false); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);

    benchmark::RegisterBenchmark("CommitOneRow", CommitOneRow)->Unit(benchmark::kMillisecond)->Iterations(20);
    if (g_server) {
        for (const Lookup& l : lookups) {
            const std::string name = l.name;
            benchmark::RegisterBenchmark((name + "/server").c_str(),
                                         [&l](benchmark::State& s) { RunLookupOn(s, l, Server()); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(300);
            benchmark::RegisterBenchmark((name + "/server-raw").c_str(),
                                         [&l](benchmark::State& s) { RunServerRawLookup(s, l); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(300);
        }
        benchmark::RegisterBenchmark("SaveStockBill100/server", [](benchmark::State& s) { SaveStockBillOn(s, Server()); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark("CommitOneRow/server", [](benchmark::State& s) { CommitOneRowOn(s, Server()); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    }

    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-30s %11s %11s %12s %9s %9s %10s  %s\n", "statement (times in ms)", "indexed", "indexed cpu",
                "no index", "speed-up", "raw", "layer/raw", "goal");
    // Prints one row of the table from the times stored by name. For example, 2 ms indexed, 50 ms
    // without indexes and 1 ms raw give a speed-up of 25.0x and a layer/raw of 2.00, which is "ok"
    // for a goal of 5. A time of 0 yields a ratio of 0 instead of a division, and counts as MISSED
    // when it is the indexed one.
    auto line = [&](const std::string& name, double goal, bool raw) {
        const double a = reporter.TimeOf(name + "/indexed");
        const double cpu = reporter.CpuTimeOf(name + "/indexed");
        const double b = reporter.TimeOf(name + "/noindex");
        const double r = raw ? reporter.TimeOf(name + "/raw") : 0.0;
        std::printf("%-30s %11.3f %11.3f %12.3f %8.1fx %9.3f %10.2f  < %.0f %s\n", name.c_str(), a, cpu, b,
                    a > 0 ? b / a : 0.0, r, r > 0 ? a / r : 0.0, goal, a > 0 && a < goal ? "ok" : "MISSED");
    };
    for (const Lookup& l : lookups)
        line(l.name, 5, true);
    // No raw variant of the save is registered, so false leaves the raw time and its ratio at 0.
    line("SaveStockBill100", 50, false);
    std::printf("%-30s %11.3f %11.3f   (the disk's share of every save)\n", "CommitOneRow", reporter.TimeOf("CommitOneRow"),
                reporter.CpuTimeOf("CommitOneRow"));
    if (g_server) {
        std::printf("\nserver (%s)                    layer   raw libpq  layer/raw\n", BenchApp::ServerDurability().c_str());
        for (const Lookup& l : lookups) {
            const double a = reporter.TimeOf(std::string(l.name) + "/server");
            const double r = reporter.TimeOf(std::string(l.name) + "/server-raw");
            std::printf("%-30s %9.3f %11.3f %10.2f  < 5 %s\n", l.name, a, r, r > 0 ? a / r : 0.0,
                        a > 0 && a < 5 ? "ok" : "MISSED");
        }
        std::printf("%-30s %9.3f  < 50\n", "SaveStockBill100", reporter.TimeOf("SaveStockBill100/server"));
        std::printf("%-30s %9.3f   (the server's share of every save)\n", "CommitOneRow",
                    reporter.TimeOf("CommitOneRow/server"));
    }
    benchmark::Shutdown();
    // Comes before the reset of g_sets, because the server's working set was opened with that
    // object's directory.
    BenchApp::DropWorkingSet();
    g_sets.reset();
    return 0;
}
