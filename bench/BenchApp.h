#pragma once
// What every benchmark program does around its measurements: the application object on a
// working copy of a cached account set, the raw SQLite read the measurements are set
// against, and the main() that runs the benchmarks and prints the ratios after them.
#include "BenchTimes.h"
#include "core/Rights.h"
#include "save/SaveOutcome.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

struct sqlite3_stmt;
struct pg_result;

namespace BenchData {
struct Spec;
}

// The questions of a save, every one answered Yes (the benches time the writes).
class CYesQuestions : public CSaveQuestions {
public:
    bool Confirm(const QString&) override { return true; }
};

namespace BenchApp {

// The two engines a benchmark runs on: the file (SQLite) and the server (PostgreSQL, the
// server of libpq's environment).
enum class Engine { File, Server };
// "file" or "server", as benchmark names end.
const char* EngineName(Engine engine);
// The file, and the server when one can be reached (else a line says why it is skipped).
std::vector<Engine> Engines();
// The server's durability settings ("fsync on, synchronous_commit on"): the server figures
// are meant from a cluster that writes through to disk (scripts/pg-test-cluster.sh start
// with VENDARON_PG_DURABLE=1 starts one).
std::string ServerDurability();
// Points the application at dir and opens its connection on a fresh working copy of the
// generator's set of spec on engine (the server: a database copied from the kept set).
// Closes an open connection first.
void OpenWorkingSet(Engine engine, const BenchData::Spec& spec, const QString& dir);
// Drops the server copy made by OpenWorkingSet (closing the connection first), if any.
void DropWorkingSet();
// The name of the server database OpenWorkingSet copied (empty on the file).
QString WorkingSetDatabase();

// Points the application at dir (program and data folder), copies the cached account set
// there as its database and opens the connection. Closes an open connection first, so a
// benchmark can start again from the untouched set. While RunOnEngines runs the server's
// turn, the same set is copied on the server instead.
void OpenWorkingCopy(const QString& cachedPath, const QString& dir);

// Steps st to its end, reading every column as the raw engine hands it out (text as UTF-16,
// else a number); returns the number of rows. The caller finalizes st.
int ReadAllRows(sqlite3_stmt* st);

// Prepares sql on the open connection's raw handle, after the connection's translation of
// the query dialect; the caller finalizes the statement.
sqlite3_stmt* Prepare(const QString& sql);
void BindText(sqlite3_stmt* st, int index, const QString& text);

// Every row of q (translated, its parameters bound as text) through the engine's own calls
// (raw SQLite on a file, raw libpq on the server).
int RawRows(const SqlText& q);

// A raw prepared statement on the open connection's own handle, without the layer: SQLite's
// own calls on a file, libpq's on the server. sql is translated by the connection's dialect
// once; values are bound as the engine takes them (numbers as numbers on SQLite, every value
// as text on the server, null for a null value).
class CRawStatement {
public:
    explicit CRawStatement(const QString& sql);
    ~CRawStatement();
    CRawStatement(const CRawStatement&) = delete;
    CRawStatement& operator=(const CRawStatement&) = delete;
    // Runs it and reads every column of every row; returns the rows.
    int Rows(const QVariantList& params = {});
    // Runs a write; returns the rows changed.
    int Exec(const QVariantList& params = {});
    // The first column of the first row (null when there is none), as a number or text.
    QVariant Value(const QVariantList& params = {});
    // Runs it and calls row for each row with its columns (numbers and texts).
    void Each(const QVariantList& params, const std::function<void(const QVariantList&)>& row);

private:
    void Bind(const QVariantList& params);
    pg_result* RunServer(const QVariantList& params);
    sqlite3_stmt* m_st = nullptr;
    QByteArray m_name; // the server's prepared statement
    int m_nParams = 0;
};
// A statement without parameters or rows (BEGIN, COMMIT) on the raw handle.
void RawExec(const char* sql);

// The set-up a benchmark program makes once per engine (its data written over the working
// copy): made at its first use, dropped by the cleanup after each engine's run, while the
// application still exists. Calling it gives the set-up, made when there is none.
template <class Env>
class CEnvOnce {
public:
    Env& operator()()
    {
        if (!m_pEnv)
            m_pEnv = new Env;
        return *m_pEnv;
    }
    // The set-up when one is made, else null.
    Env* Made() const { return m_pEnv; }
    void Drop()
    {
        delete m_pEnv;
        m_pEnv = nullptr;
    }

private:
    Env* m_pEnv = nullptr; // left to the cleanup: never deleted after the application is gone
};

// Runs the registered benchmarks under an offscreen QApplication (QT_QPA_PLATFORM is
// respected when set), then calls report with their times and cleanup before the
// application goes; returns main()'s result. registerBenchmarks, when given, registers
// more benchmarks once the application exists (those of each engine, say).
int Run(int argc, char** argv, const std::function<void(const CTimesReporter&)>& report,
        const std::function<void()>& cleanup = {}, const std::function<void()>& registerBenchmarks = {});
// The same for a program whose sets come from OpenWorkingCopy and whose raw side goes
// through RawRows or CRawStatement: its benchmarks run once on each engine (a line names
// the engine before its results), report and cleanup after each run.
int RunOnEngines(int argc, char** argv, const std::function<void(const CTimesReporter&)>& report,
                 const std::function<void()>& cleanup);
// The engine whose turn it is under RunOnEngines (the file otherwise).
Engine CurrentEngine();

// ---- The window's steps and the memory, measured in a fresh process ------------------------
// Runs the event loop of the window's thread until done() holds (or timeoutMs passes),
// timing each pass over the pending events; returns the longest pass in ms.
double LongestStep(const std::function<bool()>& done, int timeoutMs = 120000);
// The highest resident memory of this process so far (VmHWM of /proc/self/status), in MB.
double PeakMemoryMb();
// Runs this program again as a fresh process with args, on the engine of the current turn,
// and returns the numbers of the last line it printed (empty when it failed).
QList<double> RunFresh(const QStringList& args);
// The main() of such a fresh process: the application on the engine its parent runs, then
// job, whose numbers are printed on one line; cleanup before the application goes.
int RunChild(int argc, char** argv, const std::function<QList<double>()>& job, const std::function<void()>& cleanup = {});
// Runs the fresh processes "--fresh screen" and "--fresh raw" (each printing its longest
// window step and its peak memory) and prints the two lines of the screen against raw.
void ReportFreshScreen();

} // namespace BenchApp
