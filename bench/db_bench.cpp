// The recordset layer against the raw engine API on the same 100,000 rows, on each engine:
// writing (AddNew/Update in one unit of work) and reading everything back as display text.
// The file engine's raw side is prepared SQLite statements; the server's is libpq with
// prepared statements over the local connection. The server is the one of libpq's
// environment (PGHOST, PGPORT, PGUSER …); without one the server part is skipped.
#include "BenchData.h"
#include "BenchTimes.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"
#include "db/Recordset.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Shared by the recordset and raw sides on both engines, so each ratio printed at the end compares
// the same number of rows. Changing it moves the times but keeps the comparison fair.
constexpr int kRows = 100000;
// Column 0 is the automatic key, so the field indexes 1 to 7 in WriteRows run from 日期 to 金额; the
// last column, 备注, is left null by the inserts here. RawWrite hands this text straight to SQLite,
// so it must stay valid SQLite. PostgreSQL has no AUTOINCREMENT, which is why the server's table
// is made through CDbConnection even for the raw benchmark.
const char* kCreate =
    "CREATE TABLE 明细 (序号 INTEGER PRIMARY KEY AUTOINCREMENT, 日期 DATETIME, 产品编码 INTEGER, 产品名称 VARCHAR(50), "
    "单位 VARCHAR(6), 数量 DOUBLE, 单价 DOUBLE, 金额 DOUBLE, 备注 VARCHAR(50))";

// Gives 997 different names that repeat: 996 gives 沙发996 and 997 gives 沙发0 again. The raw loops
// call it for each row too, so the cost of building the string falls on both sides.
QString Name(int i)
{
    return QStringLiteral("沙发%1").arg(i % 997);
}

// The timed part of both recordset write benchmarks; it also fills the server table for the read
// benchmarks. It expects the table to exist already and adds kRows rows to whatever is there.
void WriteRows(CDbConnection& conn)
{
    // One unit of work around all the rows answers to the single BEGIN and COMMIT of the raw side;
    // a transaction per row would measure commits instead of the recordset.
    CUnitOfWork work(conn);
    CRecordset rs;
    // The condition selects nothing, so the recordset learns the columns without reading rows, and
    // the cost doesn't grow with the table.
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

void RecordsetWrite(benchmark::State& state)
{
    // Each pass gets its own folder and database, made while the clock is paused, so every pass
    // inserts into an empty table.
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        CDbConnection conn;
        conn.Create(dir.filePath(QStringLiteral("b.db")));
        conn.Execute(QString::fromUtf8(kCreate));
        state.ResumeTiming();
        WriteRows(conn);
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
        // IMMEDIATE takes SQLite's write lock at once rather than at the first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        // Prepared once and run again for each row, so the SQL is parsed a single time per pass.
        sqlite3_prepare_v2(db,
                           "INSERT INTO 明细 (日期,产品编码,产品名称,单位,数量,单价,金额) VALUES (?,?,?,?,?,?,?)", -1,
                           &st, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QString name = Name(i);
            // SQLITE_STATIC lets SQLite keep the pointer without copying, which is allowed because
            // a literal outlives the statement.
            sqlite3_bind_text(st, 1, "2011-03-05 10:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 2, i);
            // The length is in bytes, two for each UTF-16 unit: 沙发12 has 4 units, so 8 bytes.
            // SQLITE_TRANSIENT makes SQLite copy the text, since name is gone at the end of this
            // pass of the loop.
            sqlite3_bind_text16(st, 3, name.utf16(), int(name.size() * 2), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, "件", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 5, 2.0);
            sqlite3_bind_double(st, 6, 12.5);
            sqlite3_bind_double(st, 7, 25.0);
            sqlite3_step(st);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(st);
        }
        // Finalized before the close below, because sqlite3_close refuses to close a connection
        // that still has open statements.
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// The file that both file-engine read benchmarks share. The temporary folder is a member, so the
// database exists as long as the fixture does and is removed with it.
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

// Built on the first call and kept until the program ends. Both readers call it before their
// timing loop, so the 100,000 inserts don't count as reading time.
ReadFixture& Fixture()
{
    static ReadFixture f;
    return f;
}

// Every cell of the table as the screens show it, through a recordset; the characters read.
qint64 ReadAllTexts(CDbConnection& conn)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 明细"), {}, adOpenStatic);
    qint64 chars = 0;
    const int n = rs.GetFieldCount();
    for (; !rs.IsEOF(); rs.MoveNext())
        for (int c = 0; c < n; ++c)
            chars += theApp.GetFieldText(rs, c).size();
    // The sum is returned so that the caller can hand it to DoNotOptimize; an unused result could
    // let the compiler drop work.
    return chars;
}

void RecordsetRead(benchmark::State& state)
{
    CDbConnection conn;
    conn.Open(Fixture().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAllTexts(conn));
}

void RawRead(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(Fixture().path.toUtf8().constData(), &db);
    for (auto _ : state) {
        // Prepared anew in each pass, as ReadAllTexts also opens its query anew each time.
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM 明细", -1, &st, nullptr);
        qint64 chars = 0;
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                // the same text a screen needs: numbers formatted, texts decoded
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: chars += QString::number(sqlite3_column_int64(st, c)).size(); break;
                // Four decimals, so 12.5 is counted as 12.5000, 7 characters.
                case SQLITE_FLOAT: chars += QString::number(sqlite3_column_double(st, c), 'f', 4).size(); break;
                case SQLITE_TEXT:
                    chars += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                               sqlite3_column_bytes(st, c)).size();
                    break;
                // A null, such as 备注 in each row here, adds no characters.
                default: break;
                }
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(chars);
    }
    sqlite3_close(db);
}


// The server side: one database of this run, dropped at the end.
struct Server {
    QString name;
    QString conninfo;
};
// Stays null when no server answers. The four server benchmarks use it without a check, so they
// are registered only after main has set it.
std::unique_ptr<Server> g_server;

// Brings the one server table back to empty between passes, where the file side simply makes a new
// database. The schema is forgotten after the drop, so that the connection doesn't go on with what
// it knew of the old table.
void FreshServerTable(CDbConnection& conn)
{
    conn.Execute(QStringLiteral("DROP TABLE IF EXISTS 明细"));
    conn.ForgetSchema();
    conn.Execute(QString::fromUtf8(kCreate));
}

void RecordsetWriteServer(benchmark::State& state)
{
    CDbConnection conn;
    conn.Open(DbServerLocation(g_server->conninfo));
    for (auto _ : state) {
        state.PauseTiming();
        FreshServerTable(conn);
        state.ResumeTiming();
        WriteRows(conn);
    }
}

void RawWriteServer(benchmark::State& state)
{
    CDbConnection conn;
    conn.Open(DbServerLocation(g_server->conninfo));
    // A second session beside conn: conn makes the table through the dialect layer, while the
    // timed inserts go through libpq alone.
    PGconn* pg = PQconnectdb(g_server->conninfo.toUtf8().constData());
    for (auto _ : state) {
        state.PauseTiming();
        FreshServerTable(conn);
        state.ResumeTiming();
        // PQexec returns a result that the caller owns even when nobody reads it, so each one is
        // passed to PQclear.
        PQclear(PQexec(pg, "BEGIN"));
        PQclear(PQprepare(pg, "ins",
                          "INSERT INTO 明细 (日期,产品编码,产品名称,单位,数量,单价,金额) VALUES ($1,$2,$3,$4,$5,$6,$7)", 7,
                          nullptr));
        for (int i = 0; i < kRows; ++i) {
            const QByteArray code = QByteArray::number(i);
            const QByteArray name = Name(i).toUtf8();
            // The values travel as text and the server converts them to the column types. The
            // pointers lead into code and name, which therefore have to live until PQexecPrepared
            // returns.
            const char* values[7] = {"2011-03-05 10:00:00", code.constData(), name.constData(), "件", "2", "12.5", "25"};
            PGresult* r = PQexecPrepared(pg, "ins", 7, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                state.SkipWithError(PQerrorMessage(pg));
            PQclear(r);
        }
        // A prepared statement belongs to the session, not to the transaction. Without this the
        // next pass would fail to prepare the name ins a second time.
        PQclear(PQexec(pg, "DEALLOCATE ins"));
        PQclear(PQexec(pg, "COMMIT"));
    }
    PQfinish(pg);
}

void FillServerTable()
{
    // Set only at the end, so a fill that throws is tried again by the next caller. The table is
    // made fresh first, because the write benchmarks leave their rows in it.
    static bool filled = false;
    if (filled)
        return;
    CDbConnection conn;
    conn.Open(DbServerLocation(g_server->conninfo));
    FreshServerTable(conn);
    WriteRows(conn);
    // Gives the server's planner current statistics for the rows just written, before either
    // reader is timed.
    conn.Engine()->ExecRaw(QStringLiteral("ANALYZE"));
    filled = true;
}

void RecordsetReadServer(benchmark::State& state)
{
    FillServerTable();
    CDbConnection conn;
    conn.Open(DbServerLocation(g_server->conninfo));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAllTexts(conn));
}

void RawReadServer(benchmark::State& state)
{
    FillServerTable();
    PGconn* pg = PQconnectdb(g_server->conninfo.toUtf8().constData());
    for (auto _ : state) {
        // PQexec returns only when the whole result is in client memory, so the loop below
        // measures decoding and no longer the transfer.
        PGresult* r = PQexec(pg, "SELECT * FROM 明细");
        qint64 chars = 0;
        const int rows = PQntuples(r), cols = PQnfields(r);
        // the server sends every value as text: decoding it is what a screen needs
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < cols; ++c)
                if (!PQgetisnull(r, row, c))
                    chars += QString::fromUtf8(PQgetvalue(r, row, c), PQgetlength(r, row, c)).size();
        PQclear(r);
        benchmark::DoNotOptimize(chars);
    }
    PQfinish(pg);
}

} // namespace

// The function names become the benchmark names, and main asks the reporter for them as strings; a
// renamed function needs the same change there.
BENCHMARK(RecordsetWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RecordsetRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString why;
    if (BenchData::ServerAvailable(&why)) {
        g_server = std::make_unique<Server>();
        // The process id keeps two runs at the same time from using one database. The drop below
        // removes one left by an earlier run that had the same id.
        g_server->name = QStringLiteral("vendaron_dbbench_%1").arg(::getpid());
        g_server->conninfo = BenchData::ServerConninfo(g_server->name);
        const QString admin = BenchData::ServerConninfo(QStringLiteral("postgres"));
        CPgEngine::DropDatabase(admin, g_server->name);
        CPgEngine::CreateDatabase(admin, g_server->name, QStringLiteral("template0"));
        // Registered at run time because only now is it known that a server exists; it has to
        // happen before RunSpecifiedBenchmarks. The strings are the ones the ratios below look up.
        for (auto [name, fn] : {std::pair{"RecordsetWriteServer", &RecordsetWriteServer},
                                std::pair{"RawWriteServer", &RawWriteServer},
                                std::pair{"RecordsetReadServer", &RecordsetReadServer},
                                std::pair{"RawReadServer", &RawReadServer}})
            benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(3);
    } else {
        std::printf("no database server (%s): the server part is skipped\n", qPrintable(why));
    }
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("file engine:   recordset/raw write ratio: %.2f (goal <= 2)\n", reporter.Ratio("RecordsetWrite", "RawWrite"));
    std::printf("file engine:   recordset/raw read ratio:  %.2f (goal <= 3)\n", reporter.Ratio("RecordsetRead", "RawRead"));
    if (g_server) {
        std::printf("server engine: recordset/raw write ratio: %.2f (goal <= 2)\n",
                    reporter.Ratio("RecordsetWriteServer", "RawWriteServer"));
        std::printf("server engine: recordset/raw read ratio:  %.2f (goal <= 3)\n",
                    reporter.Ratio("RecordsetReadServer", "RawReadServer"));
        // PostgreSQL won't normally drop a database that has sessions, so this comes after all
        // benchmarks, whose connections are local to their functions.
        CPgEngine::DropDatabase(BenchData::ServerConninfo(QStringLiteral("postgres")), g_server->name);
    }
    benchmark::Shutdown();
    return 0;
}
