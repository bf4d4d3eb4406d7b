// The data administration on the shop's account set (100,000 products, 8 warehouses,
// 1,000,000 stock movements): the clearing of the business data (orders included, the
// totals reset) against the same statements through the engine's own calls in one
// transaction (goal: under 10 s and within 2x); backup, restore and compaction against the
// engine's own copy (a file's VACUUM INTO, the server's pg_dump and pg_restore) and its own
// check (SQLite's quick check, pg_restore's listing), the restore's goal within 2x one copy
// and one check, each with the part of it left on the window's thread (the rest runs beside
// the window). The free query has a bench of its own (freequery_bench).
#include "BenchApp.h"
#include "BenchData.h"
#include "BenchTimes.h"
#include "admin/ClearBusinessData.h"
#include "admin/Compaction.h"
#include "admin/DataBackup.h"
#include "core/Utf8.h"
#include "core/VendaronApp.h"
#include "db/ConnectionArchive.h"
#include "db/PgEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The shop's size; VENDARON_ADMIN_BENCH_DIVISOR=n divides its counts by n (a quick run on a
// loaded machine; the printed lines name the size).
BenchData::Spec SpecOfRun()
{
    // With n = 10 this gives 10,000 products, 25,000 stock rows, 100,000 movements, 2,000 bills of
    // either kind and 40 categories; the warehouses stay at 8 and a sales bill keeps its 5 lines.
    // Dividing the counts together keeps the rules of Spec: stock rows at most products *
    // warehouses, and ten movements for a stock bill.
    BenchData::Spec spec;
    // A variable that is unset or not a number reads as 0, and 0, 1 and negative values all leave
    // the full size.
    const int n = qEnvironmentVariableIntValue("VENDARON_ADMIN_BENCH_DIVISOR");
    if (n > 1) {
        spec.products /= n;
        spec.stockRows /= n;
        spec.movements /= n;
        spec.stockBills /= n;
        spec.salesBills /= n;
        // The integer division would reach 0 for n above 400, and the products need a category to
        // lie in.
        spec.categories = std::max(1, spec.categories / n);
    }
    return spec;
}

// Set before main runs, so the divisor has to be in the environment when the program starts.
const BenchData::Spec kSpec = SpecOfRun();

// QTemporaryDir deletes its folder when it is destroyed, so the backups and raw copies written
// there last no longer than this object.
BenchApp::CEnvOnce<QTemporaryDir> TheDir; // the working copies' folder

// The benchmarks call this with the timer paused. It leaves theApp.m_pConnection on the set to be
// measured, so a path or database name read from the connection has to be read after it.
void Reopen(BenchApp::Engine engine)
{
    BenchApp::OpenWorkingSet(engine, kSpec, TheDir().path());
}

// The clearing removes the rows it is timed on, so each iteration starts from a set opened anew
// outside the timing.
void ClearRun(benchmark::State& state, BenchApp::Engine engine)
{
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        CYesQuestions yes;
        const CSaveOutcome out = ClearBusinessData::Run(*theApp.m_pConnection, yes, true, BenchData::Today());
        if (!out.Saved())
            state.SkipWithError(out.message.toStdString().c_str());
    }
}

// The same statements through the engine's own calls, in one transaction.
void ClearRaw(benchmark::State& state, BenchApp::Engine engine)
{
    using BenchApp::CRawStatement;
    const bool server = engine == BenchApp::Engine::Server;
    // SQLite has no TRUNCATE statement, so the file takes a DELETE without a condition.
    auto empty = [server](const QString& table) {
        CRawStatement((server ? T("TRUNCATE TABLE ") : T("DELETE FROM ")) + table).Exec();
    };
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        // deleted pages are not zeroed on a file, as in the clearing
        if (!server)
            BenchApp::RawExec("PRAGMA secure_delete=FAST");
        BenchApp::RawExec("BEGIN");
        // whole tables emptied as the clearing empties them: on the server the tables are
        // locked and those holding rows emptied by one TRUNCATE
        const QString journal = T("收支明细表"), movements = T("出入库明细");
        // The journal and the movements are left out because they have statements of their own
        // further down: a DELETE on both engines for the journal, and the engine's own way of
        // emptying for the movements.
        QStringList tables;
        for (const QString& t : ClearBusinessData::OrderTables() + ClearBusinessData::BusinessTables())
            if (t != journal && t != movements)
                tables << t;
        // The lock comes before the probes, so that no other session can add a row to a table
        // between finding it empty and the TRUNCATE. It holds until the COMMIT.
        if (server) {
            CRawStatement(T("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(tables.join(T(", ")))).Exec();
            QStringList probes;
            // A probe returns the table's position in the list when the table holds a row, and
            // nothing when it is empty. With rows in the first and third of three tables the union
            // yields 0 and 2, which are looked up in tables again. EXISTS needs one row, so large
            // tables are not counted.
            for (int i = 0; i < tables.size(); ++i)
                probes << T("SELECT %1 AS n WHERE EXISTS (SELECT 1 FROM %2)").arg(i).arg(tables[i]);
            QStringList holding;
            CRawStatement(probes.join(T(" UNION ALL "))).Each({}, [&](const QVariantList& row) {
                holding << tables.value(row.value(0).toInt());
            });
            // With nothing to empty the statement would end after TRUNCATE TABLE, which is a
            // syntax error and would spoil the transaction.
            if (!holding.isEmpty())
                CRawStatement(T("TRUNCATE TABLE ") + holding.join(T(", "))).Exec();
        } else {
            for (const QString& t : tables)
                CRawStatement(T("DELETE FROM ") + t).Exec();
        }
        CRawStatement(T("DELETE FROM ") + journal).Exec();
        CRawStatement(T("INSERT INTO 采购单 (采购单编码) VALUES (1)")).Exec();
        empty(movements);
        // Grouping by code gives one name per warehouse code, so a code entered twice in 仓库 does
        // not double the product's rows. The LEFT JOIN keeps products whose code has no warehouse;
        // their name becomes '' through COALESCE.
        const QString names = T("LEFT JOIN (SELECT 仓库代号, MIN(仓库名称) AS 名称 FROM 仓库 GROUP BY 仓库代号) w "
                                "ON w.仓库代号=p.仓库代号");
        // The UNION ALL below matches columns by position, so its second SELECT has to supply its
        // ten values in this order. The list also serves the insert back from the temporary table.
        const QString columns = T("编号, 产品类别, 产品名称, 产品规格, 仓库名称, 产品编码, 排序号, 仓库代号, 产品数量, 备注");
        // Negative counts go to 0 first, as the later totals add them up: -3 in the warehouse and
        // 5 in the shop then make 5, not 2. The temporary table takes the stock rows whose product
        // is gone as they are, and one row for each product with warehouse stock that had rows. A
        // product with rows 7 and 12 and a 仓库数 of 9 keeps number 7 with quantity 9.
        for (const QString& sql :
             {T("UPDATE 产品 SET 仓库数=0 WHERE 仓库数<0"), T("UPDATE 产品 SET 门店数=0 WHERE 门店数<0"),
              T("CREATE TEMP TABLE 清零仓库分布 AS SELECT %1 FROM 产品仓库分布 d "
                "WHERE NOT EXISTS (SELECT 1 FROM 产品 p WHERE p.产品编码=d.产品编码) "
                "UNION ALL SELECT f.编号, p.产品类别, p.产品名称, p.规格型号, COALESCE(w.名称, ''), p.产品编码, p.序号, "
                "p.仓库代号, p.仓库数, '初始化' FROM 产品 p "
                "JOIN (SELECT 产品编码, MIN(编号) AS 编号 FROM 产品仓库分布 GROUP BY 产品编码) f ON f.产品编码=p.产品编码 "
                "%2 WHERE p.仓库数>0")
                  .arg(columns, names)}) {
            CRawStatement(sql).Exec();
        }
        // Emptied only now, because the temporary table was read from it.
        empty(T("产品仓库分布"));
        // The order matters: the kept rows go back first, so that the last insert's NOT EXISTS
        // finds them and adds a row only for products with stock that had none. The temporary
        // table is dropped because it would outlive the transaction and block the same CREATE on
        // this connection.
        for (const QString& sql :
             {T("INSERT INTO 产品仓库分布 (%1) SELECT %1 FROM 清零仓库分布 ORDER BY 编号").arg(columns),
              T("DROP TABLE 清零仓库分布"),
              T("INSERT INTO 产品仓库分布 (产品编码, 产品类别, 排序号, 产品名称, 产品规格, 仓库代号, 仓库名称, 产品数量, 备注) "
                "SELECT p.产品编码, p.产品类别, p.序号, p.产品名称, p.规格型号, p.仓库代号, COALESCE(w.名称, ''), "
                "p.仓库数, '初始化' FROM 产品 p %1 WHERE p.仓库数>0 AND NOT EXISTS "
                "(SELECT 1 FROM 产品仓库分布 d WHERE d.产品编码=p.产品编码) ORDER BY p.产品编码")
                  .arg(names)})
            CRawStatement(sql).Exec();
        // One opening movement for each product with stock in the warehouse or the shop. Its
        // quantity is the warehouse count alone, so a product with 0 in the warehouse and 4 in the
        // shop gets a movement of 0. The server gets a CAST because a bare parameter in a SELECT
        // list has no timestamp type there.
        CRawStatement(T("INSERT INTO 出入库明细 (产品编码, 产品类别, 产品名称, 单位, 仓库代号, 仓库名称, 数量, 库存余数, 理由, 出入库, "
                        "内部调整, 日期) SELECT p.产品编码, p.产品类别, p.产品名称, p.单位, p.仓库代号, COALESCE(w.名称, ''), "
                        "COALESCE(p.仓库数, 0), COALESCE(p.仓库数, 0), '初始化', '入库', '是', %2 FROM 产品 p %1 "
                        "WHERE COALESCE(p.仓库数, 0)+COALESCE(p.门店数, 0)<>0 ORDER BY p.产品编码")
                          .arg(names, server ? T("CAST(? AS timestamp)") : T("?")))
            .Exec({BenchData::Today().toString(T("yyyy-MM-dd 00:00:00"))});
        // A product with 5 in the warehouse and 2 in the shop ends with 库存数 7 and 上期盘存 5. The sums
        // rely on the negative counts having been set to 0 above.
        CRawStatement(T("UPDATE 产品 SET 库存数=COALESCE(仓库数, 0)+COALESCE(门店数, 0), 上期盘存=COALESCE(仓库数, 0), "
                        "入库数=0, 出库数=0"))
            .Exec();
        CRawStatement(T("UPDATE 收支明细表0 SET 收支名称='初始化', 收=0, 支=0, 支付方式='现金', 现金=0, 信用卡=0, 活期=0, "
                        "定期=0, 债权=0, 债务=0, 净资产=0, 备注=' ', 银行1=0, 银行2=0 WHERE 收支类别='合计项'"))
            .Exec();
        BenchApp::RawExec("COMMIT");
        if (!server)
            BenchApp::RawExec("PRAGMA secure_delete=1");
    }
}

// ---- Backup, restore and compaction -----------------------------------------------------

std::map<std::string, double> g_windowMs; // per benchmark: the part on the window's thread

// Runs a job on the calling thread, as the window's runner would beside it, and counts the
// time outside it as the window's.
struct CTimedRunner {
    // Nanoseconds summed over the jobs of one run. The benchmarks make a new runner in each
    // iteration, so the sum starts at 0.
    qint64 jobNs = 0;
    // The returned function holds a pointer to this object, which therefore has to outlive the
    // call it is passed to.
    DataBackup::JobRunner Runner()
    {
        return [this](const QString&, const JobWork& work) {
            QElapsedTimer t;
            t.start();
            const JobOutcome out = RunJobHere(work);
            jobNs += t.nsecsElapsed();
            return out;
        };
    }
};

// Both engines share one folder, so the names differ; MakeBackup goes by the file's existence and
// would otherwise take one engine's backup for the other's.
QString BackupPath(BenchApp::Engine engine)
{
    return TheDir().path() + (engine == BenchApp::Engine::Server ? T("/备份.dump") : T("/备份.mdb"));
}

DataBackup::Folders Folders()
{
    return {theApp.m_strAppDir, theApp.m_strDataDir, QString()};
}

// The backup restored by the benchmarks, made once per engine.
void MakeBackup(BenchApp::Engine engine)
{
    // Whichever restore benchmark comes first makes the backup, and the other finds it here, so
    // both sides restore the same file.
    if (QFileInfo::exists(BackupPath(engine)))
        return;
    // This changes the open connection, but only when the backup is made. A caller that needs a
    // fresh set has to call Reopen afterwards.
    Reopen(engine);
    const DataBackup::Result r = DataBackup::BackupDatabase(*theApp.m_pConnection, Folders(), BackupPath(engine), true);
    if (!r.ok)
        throw CDbException(r.error);
}

std::function<void()> ReopenFor(BenchApp::Engine engine)
{
    // The function is called in the middle of a restore or compaction. For the server the location
    // is read now and captured by value, so that it does not depend on the connection's state at
    // that moment.
    if (engine == BenchApp::Engine::File)
        return [] { theApp.OpenConnection(); };
    const QString location = theApp.m_pConnection->Path();
    return [location] { theApp.m_pConnection->Open(location); };
}

// A tool of the server's, as the raw side runs it.
void Tool(const QString& program, const QStringList& args)
{
    // The wait has no time limit, since a dump or restore of the full set can outlast QProcess's
    // default of 30 seconds. A program that cannot be started makes the wait return false and ends
    // in the same exception as a failing exit code.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw CDbException(program + T(": ") + QString::fromLocal8Bit(p.readAllStandardError()));
}

// SQLite's own copy of a file (VACUUM INTO on a read-only handle) and, when asked, its quick
// check of the copy.
void RawFileCopy(const QString& source, const QString& target, bool check)
{
    // VACUUM INTO refuses a target that already holds data, such as the copy of an earlier
    // iteration.
    QFile::remove(target);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(source).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql = "VACUUM INTO '" + QFile::encodeName(target) + "'";
    // The result is kept until the handle is closed, so that the exception does not leave the
    // handle open.
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw CDbException(T("VACUUM INTO failed"));
    // The backup is compared with the copy alone; restore and compaction are compared with the
    // copy and the check.
    if (!check)
        return;
    sqlite3_open_v2(QFile::encodeName(target).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Needs a connection that is open on the server, since the name is taken from its conninfo.
QString ServerDatabase()
{
    return PgArchive::DatabaseOf(PgArchive::ConninfoOf(*theApp.m_pConnection));
}

void BackupRun(benchmark::State& state, BenchApp::Engine engine)
{
    // Not the file of BackupPath, so the timed backup does not overwrite the one the restores
    // read.
    const QString target = TheDir().path() + T("/计时备份.mdb");
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        CTimedRunner runner;
        QElapsedTimer all;
        all.start();
        state.ResumeTiming();
        const DataBackup::Result r =
            DataBackup::BackupDatabase(*theApp.m_pConnection, Folders(), target, true, runner.Runner());
        state.PauseTiming();
        // The time outside the jobs, from nanoseconds to milliseconds: 5,200 ms in all with 5,000
        // ms in jobs leaves 200 ms for the window. A later iteration would replace the value, not
        // add to it.
        g_windowMs[std::string("Backup/") + BenchApp::EngineName(engine)] = double(all.nsecsElapsed() - runner.jobNs) / 1e6;
        if (!r.ok)
            state.SkipWithError(r.error.toStdString().c_str());
        state.ResumeTiming();
    }
}

void BackupRaw(benchmark::State& state, BenchApp::Engine engine)
{
    const QString target = TheDir().path() + T("/计时备份.raw");
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        // A file path on one engine and a database name on the other, so it fits only the matching
        // branch below.
        const QString source = engine == BenchApp::Engine::File ? theApp.m_pConnection->Path() : ServerDatabase();
        state.ResumeTiming();
        // The server's dump is in the custom format (-Fc), which pg_restore can read; a plain SQL
        // dump it could not.
        if (engine == BenchApp::Engine::File)
            RawFileCopy(source, target, false);
        else
            Tool(T("pg_dump"), {T("-Fc"), T("-f"), target, T("--dbname=") + BenchData::ServerConninfo(source)});
    }
}

void RestoreRun(benchmark::State& state, BenchApp::Engine engine)
{
    for (auto _ : state) {
        state.PauseTiming();
        // MakeBackup comes first because it may open a set of its own; Reopen then provides the
        // set to be restored over, and ReopenFor has to follow since it takes the location from
        // that connection.
        MakeBackup(engine);
        Reopen(engine);
        CTimedRunner runner;
        const auto reopen = ReopenFor(engine);
        QElapsedTimer all;
        all.start();
        state.ResumeTiming();
        const DataBackup::Result r =
            DataBackup::RestoreDatabase(*theApp.m_pConnection, BackupPath(engine), reopen, runner.Runner());
        state.PauseTiming();
        g_windowMs[std::string("Restore/") + BenchApp::EngineName(engine)] = double(all.nsecsElapsed() - runner.jobNs) / 1e6;
        // On success r.kept names a database on the server or a file on disk, which is removed
        // outside the timing so that full-size sets do not pile up. The drop goes through the
        // postgres database, as a database cannot be dropped over a connection to itself.
        if (!r.ok)
            state.SkipWithError(r.error.toStdString().c_str());
        else if (engine == BenchApp::Engine::Server)
            CPgEngine::DropDatabase(BenchData::ServerConninfo(T("postgres")), r.kept);
        else
            QFile::remove(r.kept);
        state.ResumeTiming();
    }
}

// One copy and one check of the same backup by the engine's own tools.
void RestoreRaw(benchmark::State& state, BenchApp::Engine engine)
{
    const QString admin = BenchData::ServerConninfo(T("postgres"));
    const QString scratch = T("vendaron_bench_raw_restore");
    for (auto _ : state) {
        state.PauseTiming();
        MakeBackup(engine);
        // A run that broke off may have left the scratch database behind, and creating it again
        // would then fail.
        if (engine == BenchApp::Engine::Server)
            CPgEngine::DropDatabase(admin, scratch);
        state.ResumeTiming();
        if (engine == BenchApp::Engine::File) {
            RawFileCopy(BackupPath(engine), TheDir().path() + T("/恢复.raw"), true);
        } else {
            // Listing reads the archive's table of contents and restores nothing; it stands for
            // the check, as the quick check does on a file.
            Tool(T("pg_restore"), {T("--list"), BackupPath(engine)});
            // template0 holds no local additions, so the objects of the backup cannot clash with
            // ones copied from template1.
            CPgEngine::CreateDatabase(admin, scratch, T("template0"));
            Tool(T("pg_restore"), {T("--single-transaction"), T("--no-owner"),
                                   T("--dbname=") + BenchData::ServerConninfo(scratch), BackupPath(engine)});
        }
        state.PauseTiming();
        if (engine == BenchApp::Engine::Server)
            CPgEngine::DropDatabase(admin, scratch);
        state.ResumeTiming();
    }
}

void CompactRun(benchmark::State& state, BenchApp::Engine engine)
{
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        CTimedRunner runner;
        // Taken after Reopen, because on the server it remembers the location of the set just
        // opened.
        const auto reopen = ReopenFor(engine);
        QElapsedTimer all;
        all.start();
        state.ResumeTiming();
        const Compaction::Result r = Compaction::CompactDatabase(
            *theApp.m_pConnection, Compaction::TemporaryPath(theApp.m_strDataDir, QString()), reopen, runner.Runner());
        state.PauseTiming();
        g_windowMs[std::string("Compact/") + BenchApp::EngineName(engine)] = double(all.nsecsElapsed() - runner.jobNs) / 1e6;
        if (!r.ok)
            state.SkipWithError(r.error.toStdString().c_str());
        state.ResumeTiming();
    }
}

void CompactRaw(benchmark::State& state, BenchApp::Engine engine)
{
    for (auto _ : state) {
        state.PauseTiming();
        Reopen(engine);
        state.ResumeTiming();
        // The file is compacted into a new copy beside the set, while the server's VACUUM works in
        // place and must not run inside a transaction.
        if (engine == BenchApp::Engine::File)
            RawFileCopy(theApp.m_pConnection->Path(), TheDir().path() + T("/压缩.raw"), true);
        else
            BenchApp::RawExec("VACUUM");
    }
}

double WindowMs(const std::string& prefix)
{
    // The keys are a kind and an engine name, so the slash in the prefix is what keeps "Backup/"
    // apart from longer names such as "BackupRaw/". The result is 0 when the benchmark did not
    // run.
    for (const auto& [name, ms] : g_windowMs)
        if (name.rfind(prefix, 0) == 0)
            return ms;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The first function prints from the collected times, the second drops the folder, and the
    // third registers the benchmarks at run time, since the engines come from a call. The printing
    // reads a file's size in the folder, so it has to come before the drop.
    return BenchApp::Run(
        argc, argv,
        [](const CTimesReporter& reporter) {
            std::printf("\nClearing of the business data on %d products, %d movements (server: %s):\n", kSpec.products,
                        kSpec.movements, BenchApp::ServerDurability().c_str());
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                // TimeOf and not Time, which looks for three iterations: these names end in
                // "/iterations:1".
                const double t = reporter.TimeOf("Clear/" + n), raw = reporter.TimeOf("ClearRaw/" + n);
                // 6,000 ms against 3,500 ms raw prints 1.71x and passes. A side that did not run
                // has time 0 and is marked MISSED.
                std::printf("  %-6s %9.1f ms, %.2fx the same statements raw (goal < 10 s, 2x)%s\n", n.c_str(), t,
                            raw > 0 ? t / raw : 0.0, t > 0 && t < 10000 && t <= 2 * raw ? "" : "   MISSED");
            }
            std::printf("Backup, restore and compaction on the same set (file: %.0f MB):\n",
                        double(QFileInfo(BackupPath(BenchApp::Engine::File)).size()) / 1e6);
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                const struct {
                    const char* what;
                    std::string ours, raw;
                    const char* against;
                    // With 0 the row is marked MISSED only when its benchmark has no time.
                    double goal; // within this ratio; 0: none
                } rows[] = {
                    {"数据备份", "Backup/" + n, "BackupRaw/" + n, "the engine's own copy", 0},
                    {"数据恢复", "Restore/" + n, "RestoreRaw/" + n, "one copy and one check", 2},
                    {"数据压缩", "Compact/" + n, "CompactRaw/" + n, "the engine's own", 0},
                };
                for (const auto& r : rows) {
                    const double t = reporter.TimeOf(r.ours), raw = reporter.TimeOf(r.raw);
                    const double ratio = raw > 0 ? t / raw : 0.0;
                    // The "2x" is fixed text, so a changed goal in the table has to be changed
                    // here too.
                    std::printf("  %s %-6s %9.1f ms, %.2fx %s%s; on the window's thread %.1f ms, the rest beside it%s\n",
                                r.what, n.c_str(), t, ratio, r.against,
                                r.goal > 0 ? " (goal 2x)" : "", WindowMs(r.ours),
                                t > 0 && (r.goal == 0 || ratio <= r.goal) ? "" : "   MISSED");
                }
            }
        },
        [] { TheDir.Drop(); },
        [] {
            for (BenchApp::Engine e : BenchApp::Engines()) {
                const std::string n = BenchApp::EngineName(e);
                // The engine is captured by value, because the benchmark runs after this loop has
                // ended.
                benchmark::RegisterBenchmark(("Clear/" + n).c_str(), [e](benchmark::State& s) { ClearRun(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                benchmark::RegisterBenchmark(("ClearRaw/" + n).c_str(), [e](benchmark::State& s) { ClearRaw(s, e); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
                // One iteration each, as g_windowMs holds a single value per name. The capture run
                // = run copies the pointer, since a structured binding cannot be captured by its
                // name before C++20.
                for (const auto& [name, run] :
                     std::vector<std::pair<std::string, void (*)(benchmark::State&, BenchApp::Engine)>>{
                         {"Backup/", &BackupRun},   {"BackupRaw/", &BackupRaw},   {"Restore/", &RestoreRun},
                         {"RestoreRaw/", &RestoreRaw}, {"Compact/", &CompactRun}, {"CompactRaw/", &CompactRaw}})
                    benchmark::RegisterBenchmark((name + n).c_str(), [e, run = run](benchmark::State& s) { run(s, e); })
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(1);
            }
        });
}
