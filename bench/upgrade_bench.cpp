// The start-up upgrade on a shop-sized account set made by the first template (every
// table rebuilt once, rows moved by name; a file, as the first template's sets are), and on a
// current set (the everyday check) on the file and on the server.
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/SchemaUpgrade.h"
#include "db/Connection.h"

#include "../tests/core/OldTemplate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

const BenchData::Spec kSpec;

// The generated rows in a database of the first template, kept beside the other cached sets.
QString CachedOldSet()
{
    const QString current = BenchData::CachedAccountSet(kSpec, true);
    const QString path = QFileInfo(current).path() + QStringLiteral("/old-") + QFileInfo(current).fileName();
    if (QFileInfo::exists(path))
        return path;
    std::fprintf(stderr, "generating %s (kept for later runs) …\n", qPrintable(path));
    const QString tmp = path + QStringLiteral(".part");
    QFile::remove(tmp);
    {
        CDbConnection conn;
        conn.Create(tmp);
        {
            CUnitOfWork work(conn);
            conn.ExecuteScript(QString::fromUtf8(kOldTemplateSql));
            // as the program of that time left it after its first start
            conn.ExecuteScript(QStringLiteral("ALTER TABLE 产品 ADD COLUMN 入库金额 double"));
            conn.ExecuteScript(QStringLiteral(
                "CREATE TABLE 聊天记录 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 时间 DATETIME, 发方 CHAR(10), "
                "收方 CHAR(10), 方式 CHAR(10), 内容 CHAR(50), 备注 CHAR(20))"));
            work.Commit();
        }
        BenchData::Fill(conn, kSpec);
        // the first template had no indexes
        CUnitOfWork work(conn);
        for (const QString& index : SchemaUpgrade::Template().indexes)
            conn.ExecuteScript(QStringLiteral("DROP INDEX IF EXISTS \"%1\"").arg(index.section(QLatin1Char(' '), 5, 5)));
        work.Commit();
        conn.Close();
    }
    QFile::rename(tmp, path);
    return path;
}

void UpgradeOldSet(benchmark::State& state)
{
    const QString cached = CachedOldSet();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = BenchData::WorkingCopy(cached, dir.path());
        CDbConnection conn;
        conn.Open(path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(SchemaUpgrade::UpgradeSchema(conn));
        state.PauseTiming();
        conn.Close();
        state.ResumeTiming();
    }
}

void UpgradeCurrentSet(benchmark::State& state)
{
    QTemporaryDir dir;
    CDbConnection conn;
    conn.Open(BenchData::WorkingCopy(BenchData::CachedAccountSet(kSpec, true), dir.path()));
    for (auto _ : state)
        benchmark::DoNotOptimize(SchemaUpgrade::UpgradeSchema(conn));
}

// The everyday check on the server's copy of the current set.
void UpgradeCurrentServerSet(benchmark::State& state)
{
    const QString copy = QStringLiteral("vendaron_bench_upgrade_%1").arg(::getpid());
    CDbConnection conn;
    conn.Open(BenchData::ServerWorkingCopy(BenchData::CachedServerAccountSet(kSpec), copy));
    for (auto _ : state)
        benchmark::DoNotOptimize(SchemaUpgrade::UpgradeSchema(conn));
    conn.Close();
    BenchData::DropServerCopy(copy);
}

} // namespace

BENCHMARK(UpgradeOldSet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(UpgradeCurrentSet)->Unit(benchmark::kMillisecond)->Iterations(1000);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString why;
    const bool server = BenchData::ServerAvailable(&why);
    if (server)
        benchmark::RegisterBenchmark("UpgradeCurrentServerSet", UpgradeCurrentServerSet)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(100);
    else
        std::printf("no database server (%s): the server part is skipped\n", qPrintable(why));
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("first-template set upgraded in %.1f s; a current set's check costs %.3f ms (file), %.3f ms (server)\n",
                reporter.TimeOf("UpgradeOldSet") / 1000.0, reporter.TimeOf("UpgradeCurrentSet"),
                reporter.TimeOf("UpgradeCurrentServerSet"));
    benchmark::Shutdown();
    return 0;
}
