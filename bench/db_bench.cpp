// The recordset layer against raw prepared SQLite statements on the same 100,000 rows:
// writing (AddNew/Update in one unit of work) and reading everything back as display text.
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kRows = 100000;
const char* kCreate =
    "CREATE TABLE 明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 日期 DATETIME, 产品编码 INTEGER, 产品名称 VARCHAR(50), "
    "单位 VARCHAR(6), 数量 DOUBLE, 单价 DOUBLE, 金额 DOUBLE, 备注 VARCHAR(50))";

QString Name(int i)
{
    return QStringLiteral("沙发%1").arg(i % 997);
}

void RecordsetWrite(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        CDbConnection conn;
        conn.Create(dir.filePath(QStringLiteral("b.db")));
        conn.Execute(QString::fromUtf8(kCreate));
        state.ResumeTiming();
        CUnitOfWork work(conn);
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 明细 where false"));
        for (int i = 0; i < kRows; ++i) {
            rs.AddNew();
            rs.SetValue(1, QStringLiteral("2011-03-05 10:00:00"));
            rs.SetValue(2, i);
            rs.SetValue(3, Name(i));
            rs.SetValue(4, QStringLiteral("件"));
            rs.SetValue(5, 2.0);
            rs.SetValue(6, 12.5);
            rs.SetValue(7, 25.0);
            rs.Update();
        }
        work.Commit();
    }
}

void RawWrite(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open(dir.filePath(QStringLiteral("b.db")).toUtf8().constData(), &db);
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO 明细 (日期,产品编码,产品名称,单位,数量,单价,金额) VALUES (?,?,?,?,?,?,?)", -1,
                           &st, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QString name = Name(i);
            sqlite3_bind_text(st, 1, "2011-03-05 10:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 2, i);
            sqlite3_bind_text16(st, 3, name.utf16(), int(name.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, "件", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 5, 2.0);
            sqlite3_bind_double(st, 6, 12.5);
            sqlite3_bind_double(st, 7, 25.0);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

struct ReadFixture {
    QTemporaryDir dir;
    QString path;
    ReadFixture()
    {
        path = dir.filePath(QStringLiteral("r.db"));
        CDbConnection conn;
        conn.Create(path);
        conn.Execute(QString::fromUtf8(kCreate));
        CUnitOfWork work(conn);
        for (int i = 0; i < kRows; ++i)
            conn.Execute(QStringLiteral("INSERT INTO 明细 (日期,产品编码,产品名称,单位,数量,单价,金额) VALUES (?,?,?,?,?,?,?)"),
                         {QStringLiteral("2011-03-05 10:00:00"), i, Name(i), QStringLiteral("件"), 2.0, 12.5, 25.0});
        work.Commit();
    }
};

ReadFixture& Fixture()
{
    static ReadFixture f;
    return f;
}

void RecordsetRead(benchmark::State& state)
{
    CDbConnection conn;
    conn.Open(Fixture().path);
    for (auto _ : state) {
        CRecordset rs;
        rs.Open(conn, QStringLiteral("SELECT * FROM 明细"), {}, adOpenStatic);
        qint64 chars = 0;
        const int n = rs.GetFieldCount();
        for (; !rs.IsEOF(); rs.MoveNext())
            for (int c = 0; c < n; ++c)
                chars += theApp.GetFieldText(rs, c).size();
        benchmark::DoNotOptimize(chars);
    }
}

void RawRead(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(Fixture().path.toUtf8().constData(), &db);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM 明细", -1, &st, nullptr);
        qint64 chars = 0;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                // the same text a screen needs: numbers formatted, texts decoded
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: chars += QString::number(sqlite3_column_int64(st, c)).size(); break;
                case SQLITE_FLOAT: chars += QString::number(sqlite3_column_double(st, c), 'f', 4).size(); break;
                case SQLITE_TEXT:
                    chars += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                               sqlite3_column_bytes(st, c)).size();
                    break;
                default: break;
                }
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(chars);
    }
    sqlite3_close(db);
}


} // namespace

BENCHMARK(RecordsetWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RecordsetRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("recordset/raw write ratio: %.2f (goal <= 2)\n", reporter.Ratio("RecordsetWrite", "RawWrite"));
    std::printf("recordset/raw read ratio:  %.2f (goal <= 3)\n", reporter.Ratio("RecordsetRead", "RawRead"));
    benchmark::Shutdown();
    return 0;
}
