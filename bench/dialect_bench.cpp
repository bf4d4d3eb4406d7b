// Cost of the dialect translation beside preparing the same statement on the engine:
// a statement without classic forms, a screen's statement with date literals, and a typed
// query full of classic functions; for the file's dialect against SQLite's prepare and for
// the server's against the server's prepare (on a throw-away database with the tables; the
// server part is skipped without a server). (The connection keeps translations in a cache
// as well.)
#include "BenchData.h"
#include "BenchTimes.h"

#include "db/PgEngine.h"
#include "db/PgFunctions.h"
#include "db/SqlDialect.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Both SQLite and the translator take this as it stands, so it shows what the translator costs
// when there is nothing to rewrite.
const QString kPlain = QStringLiteral("SELECT * FROM 产品 WHERE 产品类别 LIKE '成品%' AND 产品编码=? ORDER BY 序号");
// SQLite has no date literal between # signs, so this text can be prepared only after translation.
const QString kDates = QStringLiteral(
    "SELECT * FROM 销货明细 WHERE (日期>=#2011-3-5 0:0:0#) AND (日期<=#2011-3-5 23:59:59#) AND 仓库代号='01'");
// In SQLite & is a bitwise operator and Format, Nz and DateDiff with these arguments aren't built
// in, so the translation has to replace them. A classic function added here may need its helper in
// the list inside Prepare as well.
const QString kTyped = QStringLiteral(
    "SELECT 名称 & '-' & Format(日期, 'yyyy年m月d日') AS 说明, IIf(Nz(数量, 0) > 1, '多', '少'), "
    "DateDiff('d', 日期, Date()) FROM 销货明细 WHERE Year(日期) = 2011 AND Left(名称, 2) = '沙发'");

// One iteration is 1000 translations, so the reported milliseconds read as microseconds for one:
// 12 ms means 12 µs each. It calls SqlDialect directly, so no translation comes from the
// connection's cache.
void Translate(benchmark::State& state, const QString& sql)
{
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(SqlDialect::Translate(sql));
}

// Preparing the translated statement on an empty in-memory database with the tables it names.
void Prepare(benchmark::State& state, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // SQLite resolves tables and columns while preparing, so every name used in the three
    // statements has to exist here. No rows are needed, as nothing is run.
    sqlite3_exec(db,
                 "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY, 产品类别 TEXT, 序号 INTEGER);"
                 "CREATE TABLE 销货明细 (名称 TEXT, 日期 TEXT, 数量 DOUBLE, 仓库代号 TEXT);",
                 nullptr, nullptr, nullptr);
    // the helper functions stand in as plain functions: only the preparing is timed
    for (const char* fn : {"jet_concat", "jet_format", "jet_datediff", "jet_datepart", "jet_left"})
        sqlite3_create_function_v2(db, fn, -1, SQLITE_UTF8, nullptr,
                                   [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_null(c); },
                                   nullptr, nullptr, nullptr);
    // Translated once before the loop, so that only SQLite's own work is timed.
    const QByteArray utf8 = SqlDialect::Translate(sql).toUtf8();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
            // Each statement is released within the timed loop; otherwise a thousand would pile up
            // in each iteration and the close at the end would be refused.
            sqlite3_finalize(stmt);
        }
    sqlite3_close(db);
}

void TranslateServer(benchmark::State& state, const QString& sql)
{
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(SqlDialect::Translate(sql, SqlEngine::PostgreSQL));
}

// The server's prepare (and release) of the translated statement, on a throw-away database
// with the tables it names and the helper functions.
std::unique_ptr<CPgEngine> g_server;
// Kept apart from g_server because main still needs the name for the drop, after the engine object
// has been destroyed.
QString g_serverDb;

void PrepareServer(benchmark::State& state, const QString& sql)
{
    const QByteArray utf8 = SqlDialect::Translate(sql, SqlEngine::PostgreSQL).toUtf8();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) {
            // With no parameter types given, the server infers them itself, for instance the type
            // of the product code in kPlain.
            PQclear(PQprepare(g_server->Handle(), "bench", utf8.constData(), 0, nullptr));
            // The name bench is used again on the next turn, and the server rejects a second
            // prepare under a name still in use. Each turn is thus two round trips, 2000 in an
            // iteration.
            PQclear(PQexec(g_server->Handle(), "DEALLOCATE bench"));
        }
}

// BENCHMARK takes a function with the state as its only argument, so these wrappers bind the
// statement. Their names are also the keys that main passes to Ratio.
void TranslatePlain(benchmark::State& s) { Translate(s, kPlain); }
void PreparePlain(benchmark::State& s) { Prepare(s, kPlain); }
void TranslateDates(benchmark::State& s) { Translate(s, kDates); }
void PrepareDates(benchmark::State& s) { Prepare(s, kDates); }
void TranslateTyped(benchmark::State& s) { Translate(s, kTyped); }
void PrepareTyped(benchmark::State& s) { Prepare(s, kTyped); }

} // namespace

BENCHMARK(TranslatePlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PreparePlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TranslateDates)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PrepareDates)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TranslateTyped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PrepareTyped)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString why;
    if (BenchData::ServerAvailable(&why)) {
        const QString admin = BenchData::ServerConninfo(QStringLiteral("postgres"));
        g_serverDb = QStringLiteral("vendaron_bench_dialect_%1").arg(::getpid());
        CPgEngine::DropDatabase(admin, g_serverDb);
        CPgEngine::CreateDatabase(admin, g_serverDb, QStringLiteral("template0"));
        // This session stays open through all server benchmarks, which reach it through g_server.
        g_server = std::make_unique<CPgEngine>(BenchData::ServerConninfo(g_serverDb));
        // The same columns as in Prepare, in the server's types. The server also checks names and
        // types while preparing, so both sets of tables must follow the statements.
        g_server->ExecRaw(QStringLiteral("CREATE TABLE 产品 (产品编码 BIGINT PRIMARY KEY, 产品类别 TEXT, 序号 BIGINT)"));
        g_server->ExecRaw(
            QStringLiteral("CREATE TABLE 销货明细 (名称 TEXT, 日期 TIMESTAMP(0), 数量 DOUBLE PRECISION, 仓库代号 TEXT)"));
        // Must come before any PrepareServer run, since PostgreSQL looks functions up when it
        // prepares a statement.
        PgFunctions::Install(*g_server);
        const std::pair<const char*, const QString*> kinds[] = {{"Plain", &kPlain}, {"Dates", &kDates}, {"Typed", &kTyped}};
        for (const auto& [name, sql] : kinds) {
            // A copy for the lambdas to capture by value: they run later, inside
            // RunSpecifiedBenchmarks, when this loop is over.
            const QString text = *sql;
            // The name is put together from two parts, TranslateServer and Plain giving
            // TranslateServerPlain, and has to match the strings in the Ratio calls below.
            benchmark::RegisterBenchmark((std::string("TranslateServer") + name).c_str(),
                                         [text](benchmark::State& s) { TranslateServer(s, text); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
            benchmark::RegisterBenchmark((std::string("PrepareServer") + name).c_str(),
                                         [text](benchmark::State& s) { PrepareServer(s, text); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    } else {
        std::printf("no database server (%s): the server part is skipped\n", qPrintable(why));
    }
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("translate/prepare ratio, plain statement:  file %.2f, server %.2f\n",
                reporter.Ratio("TranslatePlain", "PreparePlain"), reporter.Ratio("TranslateServerPlain", "PrepareServerPlain"));
    std::printf("translate/prepare ratio, date literals:    file %.2f, server %.2f\n",
                reporter.Ratio("TranslateDates", "PrepareDates"), reporter.Ratio("TranslateServerDates", "PrepareServerDates"));
    std::printf("translate/prepare ratio, typed query:      file %.2f, server %.2f\n",
                reporter.Ratio("TranslateTyped", "PrepareTyped"), reporter.Ratio("TranslateServerTyped", "PrepareServerTyped"));
    benchmark::Shutdown();
    if (g_server) {
        // The engine goes first to end its session, because PostgreSQL won't normally drop a
        // database that is in use.
        g_server.reset();
        CPgEngine::DropDatabase(BenchData::ServerConninfo(QStringLiteral("postgres")), g_serverDb);
    }
    return 0;
}
