/*
 * Runs benchmark programs against a SQLite file or a PostgreSQL server, on a throwaway copy of a
 * cached account set. Run, RunOnEngines and RunChild are alternative main() bodies: each creates
 * the QApplication, does its work, then cleans up while the application still exists. g_engine
 * holds the engine of the current turn and steers OpenWorkingCopy and the child processes, whereas
 * the raw statements look at the connection that is open. A benchmark therefore opens its working
 * copy first and prepares raw statements after that. g_serverCopy remembers the one server
 * database to drop at the end.
 */
#include "BenchApp.h"

#include "BenchData.h"
#include "core/VendaronApp.h"
#include "db/PgEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace BenchApp {

namespace {

// Empty means there is nothing to drop. The name is stored before the copy is made, so
// DropWorkingSet also knows it when the copying throws.
QString g_serverCopy; // the server database OpenWorkingSet copied, to drop at the end
Engine g_engine = Engine::File; // the turn of RunOnEngines

// Null stands for both no connection and a connection on a file; callers take null as the SQLite
// case. RunServer uses the result unchecked, relying on the constructor having found a server.
CPgEngine* ServerEngine()
{
    return theApp.m_pConnection ? dynamic_cast<CPgEngine*>(theApp.m_pConnection->Engine()) : nullptr;
}

} // namespace

const char* EngineName(Engine engine)
{
    return engine == Engine::File ? "file" : "server";
}

std::vector<Engine> Engines()
{
    // The probe runs once per process, so the notice about a skipped server is printed once and
    // later calls return the same list.
    static const std::vector<Engine> engines = [] {
        std::vector<Engine> e{Engine::File};
        QString why;
        if (BenchData::ServerAvailable(&why))
            e.push_back(Engine::Server);
        else
            std::printf("no database server (%s): the server part is skipped\n", qPrintable(why));
        return e;
    }();
    return engines;
}

std::string ServerDurability()
{
    try {
        // A connection of its own, because RunOnEngines prints this before any benchmark of the
        // turn has opened the application's connection.
        CPgEngine probe(BenchData::ServerConninfo(QStringLiteral("postgres")));
        auto setting = [&probe](const char* name) {
            PGresult* r = PQexec(probe.Handle(), (std::string("SHOW ") + name).c_str());
            // The value points into the result, so it is copied into a string before PQclear frees
            // it.
            const std::string v = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
            PQclear(r);
            return v;
        };
        return "fsync " + setting("fsync") + ", synchronous_commit " + setting("synchronous_commit");
    } catch (const CDbException&) {
        return "no server";
    }
}

void OpenWorkingSet(Engine engine, const BenchData::Spec& spec, const QString& dir)
{
    if (engine == Engine::File) {
        // Going back to the file also drops a server copy left from an earlier call, so at most
        // one working set exists.
        DropWorkingSet();
        OpenWorkingCopy(BenchData::CachedAccountSet(spec), dir);
        return;
    }
    // The connection may still be on the previous copy, whose name is used again below, and
    // PostgreSQL refuses to drop a database that has sessions on it.
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close();
    theApp.m_strAppDir = theApp.m_strDataDir = dir + QLatin1Char('/');
    // The process id keeps a RunFresh child apart from its parent: process 4711 uses
    // vendaron_bench_copy_4711, and dropping it leaves the parent's copy alone. The name then
    // stays the same until DropWorkingSet.
    if (g_serverCopy.isEmpty())
        g_serverCopy = QStringLiteral("vendaron_bench_copy_%1").arg(::getpid());
    const QString location = BenchData::ServerWorkingCopy(BenchData::CachedServerAccountSet(spec), g_serverCopy);
    if (!theApp.m_pConnection)
        theApp.m_pConnection = std::make_unique<CDbConnection>();
    theApp.m_pConnection->Open(location);
}

void DropWorkingSet()
{
    // Without a server copy this returns with the connection still open, which is why the main()
    // bodies close it themselves afterwards.
    if (g_serverCopy.isEmpty())
        return;
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close();
    BenchData::DropServerCopy(g_serverCopy);
    g_serverCopy.clear();
}

QString WorkingSetDatabase()
{
    return g_serverCopy;
}

// Leaves exactly one side set up: m_st for SQLite, or m_name with m_st null for the server. The
// other methods choose their path by m_st alone.
CRawStatement::CRawStatement(const QString& sql)
{
    if (CPgEngine* pg = ServerEngine()) {
        static int counter = 0;
        // Prepared statement names are unique within a server session, so statements alive
        // together are numbered bench_raw_1, bench_raw_2 and so on.
        m_name = "bench_raw_" + QByteArray::number(++counter);
        const QString translated = theApp.m_pConnection->Translate(sql);
        m_nParams = int(sql.count(QLatin1Char('?')));
        PGresult* r = PQprepare(pg->Handle(), m_name.constData(), translated.toUtf8().constData(), 0, nullptr);
        // The destructor does not run when a constructor throws, so the result is freed here,
        // after its message has been copied out.
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            const QString error = QString::fromUtf8(PQresultErrorMessage(r));
            PQclear(r);
            throw CDbException(error);
        }
        PQclear(r);
        return;
    }
    m_st = Prepare(sql);
    if (!m_st)
        throw CDbException(QString::fromUtf8(sqlite3_errmsg(theApp.m_pConnection->Handle())));
}

// Must run before the connection it was prepared on is closed, since DEALLOCATE goes to whichever
// server connection is open at that moment.
CRawStatement::~CRawStatement()
{
    if (m_st)
        sqlite3_finalize(m_st);
    else if (CPgEngine* pg = ServerEngine())
        PQclear(PQexec(pg->Handle(), ("DEALLOCATE " + m_name).constData()));
}

void CRawStatement::Bind(const QVariantList& params)
{
    // SQLite refuses to bind to a statement that is still being stepped. A reset keeps the old
    // bindings, so pass every parameter each time: one left out keeps its value from the last run.
    sqlite3_reset(m_st);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            // SQLite counts parameters from 1, so params[0] goes to parameter 1.
            sqlite3_bind_int64(m_st, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(m_st, i + 1, v.toDouble());
            break;
        default:
            if (v.isNull())
                sqlite3_bind_null(m_st, i + 1);
            else
                BindText(m_st, i + 1, v.toString());
        }
    }
}

// Runs the prepared statement and hands the result to the caller, who must PQclear it. On an error
// the result is freed here and CDbException carries the server's message.
pg_result* CRawStatement::RunServer(const QVariantList& params)
{
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    texts.reserve(size_t(params.size()));
    for (const QVariant& v : params) {
        texts.push_back(v.isNull() ? QByteArray() : v.toString().toUtf8());
        // A null pointer is SQL NULL, while an empty string points to an empty text and stays
        // distinct from it. The pointers lead into texts, which has to live until the call below
        // returns.
        values.push_back(v.isNull() ? nullptr : texts.back().constData());
    }
    PGresult* r = PQexecPrepared(ServerEngine()->Handle(), m_name.constData(), int(values.size()), values.data(),
                                 nullptr, nullptr, 0);
    const auto status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const QString error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        throw CDbException(error);
    }
    return r;
}

int CRawStatement::Rows(const QVariantList& params)
{
    if (!m_st) {
        PGresult* r = RunServer(params);
        const int rows = PQntuples(r), cols = PQnfields(r);
        // Each value is turned into a QString, and DoNotOptimize keeps the compiler from dropping
        // work whose result nobody reads.
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < cols; ++c)
                benchmark::DoNotOptimize(QString::fromUtf8(PQgetvalue(r, i, c), PQgetlength(r, i, c)));
        PQclear(r);
        return rows;
    }
    Bind(params);
    return ReadAllRows(m_st);
}

int CRawStatement::Exec(const QVariantList& params)
{
    if (!m_st) {
        PGresult* r = RunServer(params);
        // PQcmdTuples gives an empty string for commands without a row count, which toInt turns
        // into 0.
        const int n = QByteArray(PQcmdTuples(r)).toInt();
        PQclear(r);
        return n;
    }
    Bind(params);
    // A write that hands back a row, such as one with RETURNING, stops at SQLITE_ROW and is
    // accepted. Only the first step is made; the statement stays as it is until the next Bind or
    // the destructor.
    if (sqlite3_step(m_st) != SQLITE_DONE && sqlite3_errcode(theApp.m_pConnection->Handle()) != SQLITE_ROW)
        throw CDbException(QString::fromUtf8(sqlite3_errmsg(theApp.m_pConnection->Handle())));
    // SQLite reports the last INSERT, UPDATE or DELETE of the connection, so the number means
    // something only when this statement is one of those.
    return sqlite3_changes(theApp.m_pConnection->Handle());
}

// The list given to row is refilled for the next row, so a callback that keeps it must copy it. On
// SQLite the callback must not run this same statement again, because Bind would reset it in the
// middle of the loop.
void CRawStatement::Each(const QVariantList& params, const std::function<void(const QVariantList&)>& row)
{
    QVariantList values;
    if (!m_st) {
        PGresult* r = RunServer(params);
        const int rows = PQntuples(r), cols = PQnfields(r);
        for (int i = 0; i < rows; ++i) {
            values.clear();
            for (int c = 0; c < cols; ++c)
                values << (PQgetisnull(r, i, c) ? QVariant() : QVariant(QString::fromUtf8(PQgetvalue(r, i, c))));
            row(values);
        }
        PQclear(r);
        return;
    }
    Bind(params);
    while (sqlite3_step(m_st) == SQLITE_ROW) {
        values.clear();
        const int cols = sqlite3_column_count(m_st);
        for (int c = 0; c < cols; ++c) {
            switch (sqlite3_column_type(m_st, c)) {
            case SQLITE_INTEGER: values << QVariant(qlonglong(sqlite3_column_int64(m_st, c))); break;
            case SQLITE_FLOAT: values << QVariant(sqlite3_column_double(m_st, c)); break;
            case SQLITE_NULL: values << QVariant(); break;
            default:
                values << QVariant(QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(m_st, c))));
            }
        }
        row(values);
    }
}

QVariant CRawStatement::Value(const QVariantList& params)
{
    QVariant first;
    bool got = false;
    // Each has no way to stop early, so every row is still read after the first. A query for one
    // value should limit itself to one row.
    Each(params, [&](const QVariantList& v) {
        if (!got && !v.isEmpty())
            first = v[0];
        got = true;
    });
    return first;
}

// The outcome is not looked at on either engine, so a failing statement goes unreported.
void RawExec(const char* sql)
{
    if (CPgEngine* pg = ServerEngine()) {
        PQclear(PQexec(pg->Handle(), sql));
        return;
    }
    sqlite3_exec(theApp.m_pConnection->Handle(), sql, nullptr, nullptr, nullptr);
}

Engine CurrentEngine()
{
    return g_engine;
}

// The timeout is checked between passes only, so one long pass can run beyond it, and its full
// length still counts.
double LongestStep(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer total;
    total.start();
    double longest = 0;
    while (!done() && total.elapsed() < timeoutMs) {
        QElapsedTimer step;
        step.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Nanoseconds to milliseconds: 25,000,000 becomes 25.0. With nothing pending,
        // processEvents returns at once, so idle passes stay near zero.
        const double ms = double(step.nsecsElapsed()) / 1e6;
        if (ms > 20 && qEnvironmentVariableIsSet("VENDARON_BENCH_STEPS"))
            std::fprintf(stderr, "step at %lld ms: %.1f ms\n", qlonglong(total.elapsed()), ms);
        longest = std::max(longest, ms);
        QThread::usleep(200); // waiting for the next event is no step
    }
    return longest;
}

double PeakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void ReportFreshScreen()
{
    // Each side needs its own process because the memory peak never falls again: whichever ran
    // second in a shared process would inherit the peak of the first. Both must return the step
    // and then the memory.
    const QList<double> screen = RunFresh({QStringLiteral("--fresh"), QStringLiteral("screen")});
    const QList<double> raw = RunFresh({QStringLiteral("--fresh"), QStringLiteral("raw")});
    if (screen.size() < 2 || raw.size() < 2) {
        std::printf("The screen in a fresh process: failed\n");
        return;
    }
    std::printf("Screen opened, longest window step: %.1f ms, %.2fx the raw query of the whole list (%.1f ms) (goal < 100 ms)\n",
                screen[0], screen[0] / raw[0], raw[0]);
    std::printf("Screen opened, peak memory:         %.1f MB, %.2fx a process reading it raw (%.1f MB) (goal < 150 MB)\n",
                screen[1], screen[1] / raw[1], raw[1]);
}

QList<double> RunFresh(const QStringList& args)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // RunChild reads this variable to take the same engine as the parent's current turn.
    env.insert(QStringLiteral("VENDARON_BENCH_ENGINE"), QString::fromLatin1(EngineName(g_engine)));
    child.setProcessEnvironment(env);
    // The child's error output passes straight through, which keeps it out of the standard output
    // parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    QList<double> numbers;
    // For a last line "41.50 132.25" this returns 41.5 and 132.25; a word that is no number would
    // become 0.
    for (const QByteArray& word : lines.value(lines.size() - 1).simplified().split(' '))
        numbers << word.toDouble();
    return numbers;
}

namespace {

// The program an operator's query on a file runs in, for a benchmark that is not beside it.
void FindQueryProgram()
{
#ifdef VENDARON_QUERY_PROGRAM
    // A value already in the environment wins over the path built in. Processes started by
    // RunFresh inherit the result.
    if (qEnvironmentVariableIsEmpty("VENDARON_QUERY_PROGRAM"))
        qputenv("VENDARON_QUERY_PROGRAM", VENDARON_QUERY_PROGRAM);
#endif
}

} // namespace

int RunChild(int argc, char** argv, const std::function<QList<double>()>& job, const std::function<void()>& cleanup)
{
    // Qt picks its platform plugin when the QApplication is constructed, so this has to be set
    // before.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FindQueryProgram();
    QApplication app(argc, argv);
    // Compares the text, not the pointers. An unset or unknown name means the file.
    g_engine = qgetenv("VENDARON_BENCH_ENGINE") == EngineName(Engine::Server) ? Engine::Server : Engine::File;
    const QList<double> numbers = job();
    QStringList words;
    for (double n : numbers)
        words << QString::number(n, 'f', 2);
    // The leading line break puts the numbers on a line of their own even if job left one
    // unfinished. RunFresh reads the last line, so cleanup must not print to standard output.
    std::printf("\n%s\n", words.join(QLatin1Char(' ')).toUtf8().constData());
    std::fflush(stdout);
    if (cleanup)
        cleanup();
    DropWorkingSet();
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close();
    return 0;
}

void OpenWorkingCopy(const QString& cachedPath, const QString& dir)
{
    BenchData::Spec spec;
    // A path that SpecOf does not recognise is opened as a file, even in the server's turn.
    if (g_engine == Engine::Server && BenchData::SpecOf(cachedPath, &spec)) {
        OpenWorkingSet(Engine::Server, spec, dir);
        return;
    }
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close();
    theApp.m_strAppDir = theApp.m_strDataDir = dir + QLatin1Char('/');
    // QFile::rename does not overwrite, so the database of the previous round has to be gone
    // before the new copy can take its name.
    QFile::remove(theApp.DatabasePath());
    const QString copy = BenchData::WorkingCopy(cachedPath, dir);
    QFile::rename(copy, theApp.DatabasePath());
    theApp.OpenConnection();
}

int ReadAllRows(sqlite3_stmt* st)
{
    int n = 0;
    // Any result other than a row ends the loop, so an error in mid-read looks like the end and
    // gives a smaller count.
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                benchmark::DoNotOptimize(sqlite3_column_text16(st, c));
            else
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
        }
        ++n;
    }
    return n;
}

// Returns null when SQLite cannot prepare the text; the reason is then in sqlite3_errmsg of the
// connection.
sqlite3_stmt* Prepare(const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(theApp.m_pConnection->Handle(), theApp.m_pConnection->Translate(sql).toUtf8().constData(), -1,
                       &st, nullptr);
    return st;
}

void BindText(sqlite3_stmt* st, int index, const QString& text)
{
    // The length is in bytes, two per UTF-16 unit, so "abc" is 6. SQLITE_TRANSIENT makes SQLite
    // copy the text, which Bind needs because it passes a temporary string.
    sqlite3_bind_text16(st, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

int RawRows(const SqlText& q)
{
    QVariantList texts;
    // Text values take the default branch of Bind, so a number 5 is bound as "5" on SQLite too.
    // The statement is prepared anew for each call, and that time is part of what is measured.
    for (const QVariant& v : q.params)
        texts << (v.isNull() ? QVariant() : QVariant(v.toString()));
    return CRawStatement(q.sql).Rows(texts);
}

int Run(int argc, char** argv, const std::function<void(const CTimesReporter&)>& report,
        const std::function<void()>& cleanup, const std::function<void()>& registerBenchmarks)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FindQueryProgram();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Has to come before RunSpecifiedBenchmarks, which runs what is registered by then.
    if (registerBenchmarks)
        registerBenchmarks();
    CTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (report)
        report(reporter);
    std::fflush(stdout);
    benchmark::Shutdown();
    if (cleanup)
        cleanup();
    DropWorkingSet();
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close(); // while the database driver is still there
    return 0;
}

int RunOnEngines(int argc, char** argv, const std::function<void(const CTimesReporter&)>& report,
                 const std::function<void()>& cleanup)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FindQueryProgram();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (Engine engine : Engines()) {
        // Set before the benchmarks run, since OpenWorkingCopy reads it to decide where the set is
        // copied.
        g_engine = engine;
        std::printf("\n=== %s%s ===\n", EngineName(engine),
                    engine == Engine::Server ? (" (" + ServerDurability() + ")").c_str() : "");
        std::fflush(stdout);
        // A new reporter for each engine keeps the times of one turn out of the other's ratios.
        CTimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        if (report) {
            std::printf("[%s]", EngineName(engine));
            report(reporter);
        }
        std::fflush(stdout);
        // A set-up made on this engine's working copy goes before the copy itself, so the next
        // engine builds its own.
        if (cleanup)
            cleanup();
        DropWorkingSet();
    }
    g_engine = Engine::File;
    benchmark::Shutdown();
    if (theApp.m_pConnection)
        theApp.m_pConnection->Close();
    return 0;
}

} // namespace BenchApp
