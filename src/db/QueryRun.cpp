// A typed statement run beside the window on a connection of its own.
#include "db/QueryRun.h"

#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/DbOpen.h"
#include "db/FreshConnection.h"
#include "db/PgColumnTypes.h"
#include "db/PgEngine.h"
#include "db/PgQueryCheck.h"
#include "db/PgQueryRoles.h"
#include "db/QueryProcess.h"
#include "db/Recordset.h"
#include "db/SqliteEngine.h"
#include "db/TypedStatements.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Rows of the first slice handed to the window, and of the largest.
constexpr int kFirstChunkRows = 128;
constexpr int kMaxChunkRows = 16384;
// A slice is handed over at the latest after this long, so that a slow query shows its rows.
constexpr auto kChunkTime = std::chrono::milliseconds(50);
// The longest text or binary value a statement on a file may make or read (a chain of
// functions that makes a huge value, nested replace, ends here).
constexpr int kMaxValueBytes = 64 * 1024 * 1024;
// At 停止 or at the time limit the statement running is stopped, and again each while after
// it (the next one the engine sends for the same query) until the run has ended.
constexpr auto kStopAgain = std::chrono::milliseconds(100);
// A server computing in a step that does not take the stop (a cancel arriving between two of
// the run's statements, a function it does not interrupt): this long after the stop its
// session is ended from a second connection, and the connection cut from this side.
constexpr auto kStopGrace = std::chrono::milliseconds(500);
// A run whose thread has not ended this long after its time limit is given up: its outcome is
// the time limit's at once, and its thread is left to end by itself.
constexpr auto kGiveUpAfter = std::chrono::milliseconds(1000);
// The server's own limit of each statement of a run is a little beyond the run's, so that the
// run's limit (and its message) comes first; the server's ends the work of a run whose
// workstation is gone.
constexpr int kServerLimitExtraMs = 500;
// The deadline of a run whose time limit has not started yet (Job::deadline).
constexpr Clock::time_point kNotStarted = Clock::time_point::max();
// How often the server looks whether the workstation of a statement still running is there.
constexpr int kClientCheckMs = 1000;

int ServerLimitMs(int timeLimitMs)
{
    return timeLimitMs > 0 ? timeLimitMs + kServerLimitExtraMs : 0;
}

// The server's limits of a new session of the free query: its statements' time, and the check
// for a workstation gone (a server that has none, before version 14, goes without).
void LimitServerSession(CPgEngine& server, int timeLimitMs)
{
    if (timeLimitMs > 0)
        server.LimitStatementTime(ServerLimitMs(timeLimitMs));
    try {
        PQclear(server.Run(QStringLiteral("SET client_connection_check_interval = %1").arg(kClientCheckMs), {}));
    } catch (const CDbException&) {
    }
}

QString ValueLimitText()
{
    return QStringLiteral("查询中的值超过%1MB，已停止").arg(kMaxValueBytes / (1024 * 1024));
}

} // namespace

struct CQueryRun::Chunk {
    CCellStore cells;
    int rows = 0;
};

struct CQueryRun::Job {
    QString location, sql;
    QVariantList params;
    CQueryRunOptions options;
    // The end of the time limit: its clock starts at the press (Start), so that it holds for
    // the whole run, the check of the statement's text and the opening of its connection too;
    // kNotStarted while there is none.
    std::atomic<Clock::time_point> deadline{kNotStarted};
    int limitMs = 0; // options.timeLimitMs, for the window's thread
    // the stored order of the query's one table, as the caller's connection knows it (asked
    // there once, not on every new connection); unknown: asked on the run's connection
    bool orderKnown = false;
    QString storedOrder;
    // sql in the engine's dialect, as the caller's connection translated it (empty: translated
    // on the run's connection)
    QString translated;
    bool forServer = false; // the statement is for a server
    // the server's types of the readable tables' columns, for the check of an operator's query
    PgValueBound::ColumnTypes columnTypes;
    // A statement on a file runs in a process of its own (QueryProcess.h): its program (empty:
    // not found), and the process while it runs, under stopMutex.
    bool inProcess = false;
    QString program;
    std::mutex stopMutex;
    pid_t child = 0;
    // In that process: where the slices go instead of to the window, and the connection to
    // the file opened while it waited (if any).
    std::function<void(std::unique_ptr<Chunk>, const QVector<Column>&, bool last)> sink;
    std::unique_ptr<CDbConnection> opened;

    // what CReadsBeside asks of a job
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    std::exception_ptr failure; // unused: a failure is kept as text
    std::atomic<bool> stopAsked{false};
    CStatementStop stopper;
    // the end of the run's thread, told to Wait
    std::mutex doneMutex;
    std::condition_variable doneWake;

    // handed to the window, under mutex
    std::mutex mutex;
    std::vector<std::unique_ptr<Chunk>> ready;
    QVector<Column> columns;
    bool columnsKnown = false;
    QString table;
    End end = End::Running;
    QString failureText;
    int changed = 0;

    // the watch over the time limit (Watch)
    std::mutex watchMutex;
    std::condition_variable watchWake;
    bool finished = false;
    std::atomic<PGconn*> server{nullptr}; // the run's server connection (Limit)
    std::atomic<int> serverPid{0};        // its session on the server (Limit)

    bool TimeUp() const
    {
        const Clock::time_point end = deadline.load();
        return options.timeLimitMs > 0 && end != kNotStarted && Clock::now() >= end;
    }
    void StartClock() { deadline.store(Clock::now() + std::chrono::milliseconds(options.timeLimitMs)); }
    // The time limit is over by kGiveUpAfter and more (the run is given up).
    bool PastGiveUp() const
    {
        const Clock::time_point end = deadline.load();
        return limitMs > 0 && end != kNotStarted && Clock::now() >= end + kGiveUpAfter;
    }
    bool ShouldStop() const
    {
        return stopAsked.load(std::memory_order_relaxed) || abandoned.load(std::memory_order_relaxed) || TimeUp();
    }

    void Run()
    {
        if (inProcess) {
            RunInProcess();
            return;
        }
        {
            // the connection opened ahead for this statement, if it could be had
            std::unique_ptr<CDbConnection> ahead;
            if (options.connection && options.connection->Location() == location)
                ahead = options.connection->Take();
            else if (opened)
                ahead = std::move(opened);
            options.connection.reset();
            // (logged in as the statement's own role, see PgQueryRoles.h)
            if (ahead && !PgQueryRoles::IsOpenFor(*ahead, options.readable))
                ahead.reset();
            CDbConnection own;
            CDbConnection& conn = ahead ? *ahead : own;
            // 停止 and the time limit hold from the press: for the check of the statement's
            // text too, which asks for its stop between its steps
            // (in the query program no stop comes: the run's side kills it)
            std::thread watch;
            if (!sink)
                watch = std::thread([this] { Watch(); });
            try {
                // the check of the statement's text, before any connection is opened for it:
                // its refusal is told as it is
                const QString refused = CheckBounds([this] { return ShouldStop(); });
                if (!refused.isEmpty()) {
                    Refuse(refused);
                } else {
                    if (!ahead)
                        PgQueryRoles::OpenFor(conn, location, options.readable);
                    Limit(conn, !ahead);
                    stopper.Attach(conn);
                    if (ShouldStop())
                        throw CDbException(QStringLiteral("查询已停止"));
                    Execute(conn);
                }
            } catch (const PgValueBound::CheckStopped&) {
                Fail(QStringLiteral("查询已停止"));
            } catch (const CDbException& e) {
                if (!conn.IsServer() && conn.IsOpen()
                    && sqlite3_errcode(static_cast<CSqliteEngine&>(conn.Eng()).Handle()) == SQLITE_TOOBIG)
                    Fail(ValueLimitText());
                else
                    Fail(e.Description());
            } catch (const std::exception& e) {
                Fail(QString::fromLocal8Bit(e.what()));
            }
            // the administrator's statement may have changed a table: its columns' types are
            // read again
            if (forServer && options.readable.isEmpty())
                PgColumnTypes::Forget(location);
            {
                std::lock_guard<std::mutex> lock(watchMutex);
                finished = true;
            }
            watchWake.notify_all();
            if (watch.joinable())
                watch.join();
            stopper.Detach();
            // the connection closes before the end is told: nothing of the statement outlives it
            conn.Close();
        }
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            done.store(true, std::memory_order_release);
        }
        doneWake.notify_all();
    }
    // A query on a file, in a process of its own: the stop and the time limit kill it (StopNow),
    // whatever its engine computes in one step.
    void RunInProcess()
    {
        options.connection.reset(); // (the process opens the file itself)
        std::thread watch([this] { Watch(); });
        int socket = -1;
        try {
            Converse(&socket);
        } catch (const CDbException& e) {
            Fail(e.Description());
        }
        {
            std::lock_guard<std::mutex> lock(watchMutex);
            finished = true;
        }
        watchWake.notify_all();
        watch.join();
        if (socket >= 0)
            ::close(socket);
        pid_t pid = 0;
        {
            std::lock_guard<std::mutex> lock(stopMutex);
            std::swap(pid, child);
        }
        // it has told its end (or failed, or was stopped): nothing of it goes on
        QueryProcess::End(pid);
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            done.store(true, std::memory_order_release);
        }
        doneWake.notify_all();
    }
    // Starts the process, hands it the statement and turns its answer into the run's slices.
    void Converse(int* socket)
    {
        if (program.isEmpty())
            throw CDbException(QueryProcess::NotStartedText());
        // a query program of another build speaks another language: told as such, unstarted
        const QString otherVersion = QueryProcess::OtherVersionText(program);
        if (!otherVersion.isEmpty() && !QueryProcess::ProgramVersionOf(program).isEmpty())
            throw CDbException(otherVersion + QStringLiteral("。查询没有执行"));
        {
            std::lock_guard<std::mutex> lock(stopMutex);
            if (ShouldStop())
                throw CDbException(QStringLiteral("查询已停止"));
            const pid_t pid = QueryProcess::Take(program, location, socket);
            if (pid < 0)
                throw CDbException(QueryProcess::NotStartedText());
            child = pid;
        }
        QueryProcess::Request request;
        request.location = location;
        request.sql = sql;
        request.translated = translated;
        request.params = params;
        request.readable = options.readable;
        request.readOnly = options.readOnly;
        request.write = options.write;
        request.orderKnown = orderKnown;
        request.storedOrder = storedOrder;
        bool told = QueryProcess::WriteRequest(*socket, QueryProcess::Encode(request));
        QVector<Column> cols;
        QByteArray bytes;
        char kind = 0;
        while (told && QueryProcess::ReadFrame(*socket, &kind, &bytes)) {
            if (kind == 'A') {
                continue; // (it had the file open while it waited)
            } else if (kind == 'C') {
                QVector<QueryProcess::ColumnInfo> read;
                QString single;
                if (!QueryProcess::DecodeColumns(bytes, &read, &single))
                    break;
                cols.clear();
                for (const auto& c : std::as_const(read))
                    cols << Column{c.name, c.type, c.definedSize};
                std::lock_guard<std::mutex> lock(mutex);
                table = single;
            } else if (kind == 'R') {
                auto chunk = std::make_unique<Chunk>();
                if (!QueryProcess::DecodeCells(bytes, &chunk->cells, &chunk->rows))
                    break;
                Publish(std::move(chunk), cols, false);
            } else if (kind == 'E') {
                bool ok = false;
                QString failure;
                int n = 0;
                if (!QueryProcess::DecodeEnd(bytes, &ok, &failure, &n))
                    break;
                if (!ok)
                    throw CDbException(failure);
                if (options.write) {
                    std::lock_guard<std::mutex> lock(mutex);
                    changed = n;
                    end = End::Done;
                    return;
                }
                Publish(nullptr, cols, true);
                return;
            } else {
                break;
            }
        }
        if (ShouldStop())
            throw CDbException(QStringLiteral("查询已停止"));
        // a program of no version (an older build's) is told before the end it came to
        throw CDbException((otherVersion.isEmpty() ? QString() : otherVersion + QStringLiteral("。"))
                           + QStringLiteral("查询程序意外结束，查询没有完成"));
    }
    // Waits for the end of the run's thread, until until when bounded.
    void WaitDone(bool bounded, Clock::time_point until)
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        const auto ended = [this] { return done.load(std::memory_order_acquire); };
        if (bounded)
            doneWake.wait_until(lock, until, ended);
        else
            doneWake.wait(lock, ended);
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
    // Asks the run to stop (停止, or the run given up): the watch stops it at once, from its
    // own thread (a server's cancel is a request of its own to the server).
    void AskStop()
    {
        stopAsked.store(true, std::memory_order_relaxed);
        KillProcess();
        WakeWatch();
    }
    void Cancel()
    {
        abandoned.store(true, std::memory_order_relaxed);
        KillProcess();
        WakeWatch();
    }
    // The process of a query on a file ends at once (the watch kills it too, a moment later).
    void KillProcess()
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        if (child > 0)
            ::kill(child, SIGKILL);
    }
    void WakeWatch()
    {
        {
            std::lock_guard<std::mutex> lock(watchMutex);
        }
        watchWake.notify_all();
    }

    // Stops the statement running now: a server's is cancelled; a file's process is killed.
    void StopNow()
    {
        stopper.Stop();
        std::lock_guard<std::mutex> lock(stopMutex);
        if (child > 0)
            ::kill(child, SIGKILL);
    }

    // Ends the run's server session from a second connection, and cuts its connection from
    // this side: for a server that did not take the cancel.
    void EndSession()
    {
        PGconn* c = server.load();
        if (!c)
            return;
        if (const int pid = serverPid.load(); pid > 0) {
            try {
                CDbConnection other;
                other.Open(location);
                PQclear(static_cast<CPgEngine&>(other.Eng())
                            .Run(QStringLiteral("SELECT pg_terminate_backend($1)"), {QByteArray::number(pid)}));
                other.Close();
            } catch (const CDbException&) {
                // the server cannot be reached: the cut below ends this side all the same
            }
        }
        // the connection lives until the watch has ended (Run)
        const int socket = PQsocket(c);
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
    }

    // 停止 and the time limit hold for the whole run, however many statements the engine sends
    // for it (a server's check, its cursor, the query itself, each with the server's own
    // limit): the statement running is stopped, and so is each one started after it; a server
    // that has not let the run end a moment later loses its session.
    void Watch()
    {
        std::unique_lock<std::mutex> lock(watchMutex);
        const auto asked = [this] {
            return finished || stopAsked.load(std::memory_order_relaxed) || abandoned.load(std::memory_order_relaxed);
        };
        if (options.timeLimitMs > 0)
            watchWake.wait_until(lock, deadline.load(), asked);
        else
            watchWake.wait(lock, asked);
        if (finished)
            return;
        const Clock::time_point since = Clock::now();
        bool ended = false;
        while (!finished) {
            lock.unlock();
            StopNow();
            if (!ended && Clock::now() >= since + kStopGrace) {
                EndSession();
                ended = true;
            }
            lock.lock();
            watchWake.wait_for(lock, kStopAgain, [this] { return finished; });
        }
    }

    // The connection's limits: the time limit and the stop, on both engines. fresh: opened by
    // the run itself (one opened ahead has its server's limits already).
    void Limit(CDbConnection& conn, bool fresh)
    {
        if (conn.IsServer()) {
            auto& pg = static_cast<CPgEngine&>(conn.Eng());
            if (fresh)
                LimitServerSession(pg, options.timeLimitMs);
            else if (options.timeLimitMs > 0)
                pg.LimitStatementTime(ServerLimitMs(options.timeLimitMs)); // the limit in force now
            serverPid = PQbackendPID(pg.Handle());
            server.store(pg.Handle());
            pg.ReadInSlices(CRecordsetReader::SliceRows(), [this] { return ShouldStop(); }, true);
            return;
        }
        // (a file's statement runs in the query program, which the stop kills)
        sqlite3_limit(static_cast<CSqliteEngine&>(conn.Eng()).Handle(), SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    }

    // The statement's check refused it: told as it is, whether the run was stopped or its
    // time was up meanwhile (a refusal is never a time-out).
    void Refuse(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        end = End::Failed;
        failureText = text;
    }

    void Fail(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopAsked.load() || abandoned.load()) {
            end = End::Stopped;
        } else if (TimeUp() || text.contains(QLatin1String("statement timeout"))) {
            end = End::TimedOut;
            failureText = TimeLimitText(options.timeLimitMs);
        } else {
            end = End::Failed;
            failureText = text;
        }
    }

    void Publish(std::unique_ptr<Chunk> chunk, const QVector<Column>& cols, bool last)
    {
        if (sink) {
            sink(std::move(chunk), cols, last);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        columns = cols;
        columnsKnown = true;
        if (chunk && chunk->rows > 0)
            ready.push_back(std::move(chunk));
        if (last)
            end = End::Done;
    }

    // The check of a statement for a server, from its text: an operator's is read for the
    // tables and the work it may ask (the engine reads it once more as it is sent); the
    // administrator's, which may write and call anything, for what it surely asks beyond what a
    // server computes between two checks for a stop. Its refusal (empty: none); a statement
    // refused is not sent. stop is asked between its steps (PgValueBound::CheckStopped).
    QString CheckBounds(const std::function<bool()>& stop) const
    {
        if (!forServer || translated.isEmpty())
            return {};
        return options.readable.isEmpty() ? PgQueryCheck::ProvenRefusal(translated, stop)
                                          : PgQueryCheck::Refusal(translated, options.readable, stop, columnTypes);
    }

    void Execute(CDbConnection& conn)
    {
        // a person's statement: its mistakes are told in his words (set back after it, for a
        // connection that goes on)
        TypedStatements::Enter(conn);
        const auto typedEnds = qScopeGuard([&conn] { TypedStatements::Leave(conn); });
        if (options.write) {
            const int n = conn.Execute(sql, params);
            std::lock_guard<std::mutex> lock(mutex);
            changed = n;
            end = End::Done;
            return;
        }
        if (translated.isEmpty())
            translated = conn.Translate(sql);
        const QString single = CRecordset::SingleTableOf(translated);
        CDbEngine& engine = conn.Eng();
        QString run = translated;
        if (!single.isEmpty()) {
            // a whole table without an order of its own comes in the order its rows were stored
            // (a table without a row identity as it comes)
            // (not kept between runs: a run left to end by itself may outlive what the program keeps)
            const QRegularExpression ordered(QStringLiteral("\\b(ORDER\\s+BY|LIMIT)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
            QString order;
            try {
                if (!ordered.match(run).hasMatch())
                    order = orderKnown ? storedOrder : engine.StoredOrder(single);
            } catch (const CDbException&) {
            }
            if (!order.isEmpty()) {
                while (run.endsWith(QLatin1Char(';')) || run.endsWith(QLatin1Char(' ')))
                    run.chop(1);
                run += QStringLiteral(" ORDER BY ") + order;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            table = single;
        }
        CDbStatement* stmt = options.readOnly ? conn.PrepareReadOnly(run, options.readable) : conn.PrepareTranslated(run);
        QVector<Column> cols;
        std::vector<int> source, types;
        int untyped = 0;
        bool ran = false; // the query ran: its columns are known
        auto chunk = std::make_unique<Chunk>();
        try {
            conn.BindAll(stmt, params);
            bool row = conn.Step(stmt);
            const QString hidden = engine.HiddenColumn();
            for (int c = 0; c < stmt->ColumnCount(); ++c) {
                Column col;
                col.name = stmt->ColumnName(c);
                if (!hidden.isEmpty() && col.name == hidden)
                    continue;
                const QString declared = stmt->ColumnDeclType(c);
                if (!declared.isEmpty())
                    DbClassifyDeclaredType(declared, col.type, col.definedSize);
                else
                    col.type = adEmpty;
                untyped += col.type == adEmpty ? 1 : 0;
                cols << col;
                source.push_back(c);
                types.push_back(col.type);
            }
            ran = true;
            const int n = int(cols.size());
            int target = kFirstChunkRows;
            Clock::time_point handed = Clock::now();
            CDbRawValue raw;
            for (; row; row = conn.Step(stmt)) {
                if (untyped > 0) {
                    for (int c = 0; c < n; ++c) {
                        if (types[size_t(c)] != adEmpty)
                            continue;
                        // a computed column takes the kind of its first value
                        const int kind = stmt->ValueKind(source[size_t(c)]);
                        if (kind == adInteger || kind == adDouble || kind == adVarWChar) {
                            types[size_t(c)] = kind;
                            cols[c].type = kind;
                            --untyped;
                        }
                    }
                }
                for (int c = 0; c < n; ++c) {
                    stmt->RawValue(source[size_t(c)], types[size_t(c)], raw);
                    chunk->cells.Append(raw);
                }
                ++chunk->rows;
                if (chunk->rows >= target || ((chunk->rows & 63) == 0 && Clock::now() - handed >= kChunkTime)) {
                    Publish(std::move(chunk), cols, false);
                    chunk = std::make_unique<Chunk>();
                    target = std::min(target * 2, kMaxChunkRows);
                    handed = Clock::now();
                }
            }
        } catch (...) {
            // the rows read before the failure stay
            if (ran)
                Publish(std::move(chunk), cols, false);
            conn.ReleaseStatement(stmt);
            throw;
        }
        conn.ReleaseStatement(stmt);
        Publish(std::move(chunk), cols, true);
    }
};

CQueryRun::CQueryRun() = default;

CQueryRun::~CQueryRun()
{
    Stop();
    m_reads.LeaveAbandoned();
}

QString CQueryRun::TimeLimitText(int timeLimitMs)
{
    return QStringLiteral("查询超过%1秒没有结束，已停止").arg((timeLimitMs + 999) / 1000);
}

void CQueryRun::Start(CDbConnection& conn, const QString& sql, const QVariantList& params,
                      const CQueryRunOptions& options)
{
    Stop();
    m_reads.LeaveAbandoned();
    m_job.reset();
    m_columns.clear();
    m_bColumns = false;
    m_strTable.clear();
    m_chunks.clear();
    m_starts.clear();
    m_nLastChunk.store(0, std::memory_order_relaxed);
    m_nRows = 0;
    m_end = End::Running;
    m_strFailure.clear();
    m_nChanged = 0;

    auto job = std::make_shared<Job>();
    job->location = conn.Path();
    job->sql = sql;
    job->params = params;
    job->options = options;
    job->limitMs = options.timeLimitMs;
    job->forServer = conn.IsServer();
    m_job = job;
    // the time limit holds from the press
    if (options.timeLimitMs > 0 && CRecordsetReader::CanReadBeside(conn))
        job->StartClock();
    if (job->forServer && options.readable.isEmpty()) {
        try {
            job->translated = TypedStatements::Translate(conn, sql); // for its check
        } catch (const CDbException&) {
        }
    }
    if (CRecordsetReader::CanReadBeside(conn)) {
        // an operator's query on a server: its columns as long as their types let them be
        if (job->forServer && !options.readable.isEmpty())
            job->columnTypes = PgColumnTypes::Of(static_cast<CPgEngine&>(conn.Eng()), options.readable);
        if (!job->forServer) {
            job->inProcess = true;
            job->program = QueryProcess::Program();
        }
        if (!options.write) {
            try {
                if (job->translated.isEmpty())
                    job->translated = TypedStatements::Translate(conn, sql);
                const QString single = CRecordset::SingleTableOf(job->translated);
                if (!single.isEmpty()) {
                    job->storedOrder = conn.Eng().StoredOrder(single);
                    job->orderKnown = true;
                }
            } catch (const CDbException&) {
            }
        }
        m_reads.Start(job);
        return;
    }
    // no second connection sees what this one sees: the statement runs here and now, as
    // any statement of the caller's (never an operator's on a server: the caller's role
    // reads every table)
    job->options.timeLimitMs = 0;
    job->limitMs = 0;
    QString refused;
    if (conn.IsServer() && !options.readable.isEmpty())
        refused = QStringLiteral("数据库正在保存，查询没有执行：请稍后再查询");
    else
        refused = job->CheckBounds({});
    if (!refused.isEmpty()) {
        job->Refuse(refused);
        job->done.store(true, std::memory_order_release);
        return;
    }
    try {
        job->Execute(conn);
    } catch (const CDbException& e) {
        job->Fail(e.Description());
    }
    job->done.store(true, std::memory_order_release);
}

namespace {

// Runs sql (the engine's own dialect) as the statement would run it and drops its rows; a
// failure is left to the statement itself.
void RunAhead(CDbConnection& c, const QString& sql, const CQueryRunOptions& options, QStringList* columns)
{
    CDbStatement* stmt = options.readOnly ? c.PrepareReadOnly(sql, options.readable) : c.PrepareTranslated(sql);
    try {
        c.Step(stmt);
        const QString hidden = c.Eng().HiddenColumn();
        for (int col = 0; col < stmt->ColumnCount(); ++col) {
            stmt->ColumnDeclType(col);
            if (columns && stmt->ColumnName(col) != hidden)
                *columns << stmt->ColumnName(col);
        }
    } catch (const CDbException&) {
    }
    c.ReleaseStatement(stmt);
}

// Looks up, on a new server session, what the reads of table will need: its columns' kinds,
// and the plans of a search on each of its columns (a search after the query: the server
// then finds the table's indexes, statistics and operators known). The search is planned,
// not run (it asks for no row).
void LookUpPlans(CDbConnection& c, const QString& table, const CQueryRunOptions& options)
{
    QStringList columns;
    RunAhead(c, c.Translate(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(DbQuoteName(table))), options,
             &columns);
    if (columns.isEmpty())
        return;
    const QString from = DbQuoteName(c.Eng().FoldName(table));
    QStringList each;
    for (const QString& col : std::as_const(columns))
        each << QStringLiteral("%1 = (SELECT %1 FROM %2 LIMIT 1)").arg(DbQuoteName(col), from);
    QString order;
    try {
        order = QStringLiteral(" ORDER BY ") + c.Eng().StoredOrder(table);
    } catch (const CDbException&) {
    }
    RunAhead(c, QStringLiteral("SELECT * FROM %1 WHERE %2%3 LIMIT 0").arg(from, each.join(QStringLiteral(" OR ")), order),
             options, nullptr);
}

} // namespace

std::shared_ptr<CFreshConnection> CQueryRun::OpenAhead(const CDbConnection& conn, const QString& table,
                                                       const CQueryRunOptions& options)
{
    if (!conn.IsServer()) {
        QueryProcess::StartAhead(QueryProcess::Program(), conn.Path()); // (the next statement on a file runs there)
        return nullptr;
    }
    // a new server session knows nothing of the table yet: its columns' kinds and the plans of
    // its reads are looked up once, here, with the statement's own limit and restrictions
    std::function<void(CDbConnection&)> ready = [table, options](CDbConnection& c) {
        LimitServerSession(static_cast<CPgEngine&>(c.Eng()), options.timeLimitMs);
        if (!table.isEmpty())
            LookUpPlans(c, table, options);
    };
    const QStringList readable = options.readable;
    return CFreshConnection::Open(conn.Path(), std::move(ready), [readable](CDbConnection& c, const QString& at) {
        PgQueryRoles::OpenFor(c, at, readable);
    });
}

bool CQueryRun::IsReadyAhead(const CDbConnection& conn, const CFreshConnection* next)
{
    if (!conn.IsServer())
        return QueryProcess::HoldsAhead(conn.Path());
    return next && next->IsReady();
}

void CQueryRun::WaitAhead(const CDbConnection& conn, const CFreshConnection* next)
{
    if (conn.IsServer()) {
        if (next)
            next->Wait();
        return;
    }
    // the program started ahead tells when it has the file open (one that cannot start never
    // does; one of another version is not started)
    const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
    while (QueryProcess::StartsAhead(QueryProcess::Program()) && !QueryProcess::HoldsAhead(conn.Path())
           && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void CQueryRun::GiveUp(End end, const QString& failure)
{
    m_end = end;
    m_strFailure = failure;
    m_job.reset();
    m_reads.LeaveAbandoned(); // it ends by itself; its later rows go with it
}

int CQueryRun::Take()
{
    if (!m_job || m_end != End::Running)
        return 0;
    std::vector<std::unique_ptr<Chunk>> got;
    {
        Job& job = *m_job;
        std::lock_guard<std::mutex> lock(job.mutex);
        got.swap(job.ready);
        if (job.columnsKnown) {
            m_columns = job.columns;
            m_bColumns = true;
        }
        m_strTable = job.table;
        if (job.done.load(std::memory_order_acquire)) {
            m_end = job.end == End::Running ? End::Failed : job.end;
            m_strFailure = job.failureText;
            m_nChanged = job.changed;
        }
    }
    int added = 0;
    for (auto& chunk : got) {
        m_starts.push_back(m_nRows);
        m_nRows += chunk->rows;
        added += chunk->rows;
        m_chunks.push_back(std::move(chunk));
    }
    if (m_end == End::Running && m_job->PastGiveUp()) {
        // stopped at its limit and still not ended: a step its engine does not interrupt
        GiveUp(End::TimedOut, TimeLimitText(m_job->limitMs));
    }
    return added;
}

bool CQueryRun::IsEnded() const
{
    return m_end != End::Running;
}

void CQueryRun::Wait()
{
    if (!m_job || m_end != End::Running)
        return;
    if (m_job->limitMs > 0) {
        // (the clock of the time limit starts at the press)
        while (m_job->deadline.load() == kNotStarted && !m_job->done.load(std::memory_order_acquire))
            m_job->WaitDone(true, Clock::now() + kStopAgain);
        const Clock::time_point end = m_job->deadline.load();
        if (end != kNotStarted)
            m_job->WaitDone(true, end + kGiveUpAfter);
    } else {
        m_job->WaitDone(false, {});
    }
    Take();
}

void CQueryRun::Stop()
{
    if (!m_job || m_end != End::Running)
        return;
    m_job->AskStop();
    // the rows read so far stay; the run ends here and now, and its thread by itself
    Take();
    if (m_end == End::Running)
        GiveUp(End::Stopped, {});
}

const CQueryRun::Chunk& CQueryRun::ChunkOf(int row, int col, size_t* at) const
{
    if (row < 0 || row >= m_nRows || col < 0 || col >= m_columns.size())
        throw CDbException(QStringLiteral("第%1行第%2列超出查询结果").arg(row).arg(col));
    size_t k = m_nLastChunk.load(std::memory_order_relaxed);
    if (k >= m_chunks.size() || row < m_starts[k] || row >= m_starts[k] + m_chunks[k]->rows) {
        k = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), row) - m_starts.begin()) - 1;
        m_nLastChunk.store(k, std::memory_order_relaxed);
    }
    *at = size_t(row - m_starts[k]) * size_t(m_columns.size()) + size_t(col);
    return *m_chunks[k];
}

const CCell& CQueryRun::Cell(int row, int col) const
{
    size_t at = 0;
    const Chunk& chunk = ChunkOf(row, col, &at);
    return chunk.cells[at];
}

QVariant CQueryRun::Value(int row, int col) const
{
    size_t at = 0;
    const Chunk& chunk = ChunkOf(row, col, &at);
    return chunk.cells.Value(at);
}

void CQueryRun::SetValue(int row, int col, const QVariant& value)
{
    size_t at = 0;
    const Chunk& chunk = ChunkOf(row, col, &at);
    const_cast<Chunk&>(chunk).cells.Set(at, value);
}

int CQueryRun::ServeOneStatement(int in, int out)
{
    QByteArray bytes;
    char kind = 0;
    if (!QueryProcess::ReadFrame(in, &kind, &bytes))
        return 2;
    // the file opened while the request is awaited, as a connection opened ahead
    std::unique_ptr<CDbConnection> opened;
    QString openedAt;
    if (kind == 'O') {
        openedAt = QString::fromUtf8(bytes);
        if (!DbOpensServer(openedAt)) {
            try {
                auto conn = std::make_unique<CDbConnection>();
                PgQueryRoles::OpenFor(*conn, openedAt, {});
                // what every statement does first is done once while the request is awaited
                // (the file's tables read, the patterns compiled), as a statement that reads nothing
                Job warm;
                warm.orderKnown = true;
                warm.options.readable = QStringList{QStringLiteral("sqlite_master")}; // (the tables are looked up)
                warm.translated = QStringLiteral("SELECT * FROM sqlite_master WHERE 0");
                warm.sink = [](std::unique_ptr<Chunk>, const QVector<Column>&, bool) {};
                try {
                    warm.Execute(*conn);
                } catch (const CDbException&) {
                }
                opened = std::move(conn);
                if (!QueryProcess::WriteFrame(out, 'A', {}))
                    return 1;
            } catch (const CDbException&) {
            }
        }
        if (!QueryProcess::ReadFrame(in, &kind, &bytes))
            return 2;
    }
    QueryProcess::Request request;
    if (kind != 'Q' || !QueryProcess::Decode(bytes, &request) || DbOpensServer(request.location))
        return 2;
    Job job;
    if (opened && openedAt == request.location)
        job.opened = std::move(opened);
    opened.reset();
    job.location = request.location;
    job.sql = request.sql;
    job.params = request.params;
    job.options.readOnly = request.readOnly;
    job.options.write = request.write;
    job.options.readable = request.readable;
    job.options.timeLimitMs = 0; // the run's side keeps the limit: it kills this process
    job.translated = request.translated;
    job.orderKnown = request.orderKnown;
    job.storedOrder = request.storedOrder;
    // a slice is sent in parts of about this many bytes
    constexpr size_t kPartBytes = size_t(64) << 20;
    const auto tell = [out](char kind, const QByteArray& frame) {
        if (!QueryProcess::WriteFrame(out, kind, frame))
            ::_exit(1); // the run's side is gone: nothing waits for the rest
    };
    // The slices are written beside the statement, which reads on meanwhile.
    struct Told {
        QByteArray columns;          // a 'C' frame, or
        std::unique_ptr<Chunk> rows; // the slice of a 'R' frame (nullptr: the end)
        size_t width = 0;
    };
    std::mutex toldMutex;
    std::condition_variable toldWake;
    std::vector<Told> told;
    std::thread writer([&] {
        for (;;) {
            std::vector<Told> now;
            {
                std::unique_lock<std::mutex> lock(toldMutex);
                toldWake.wait(lock, [&] { return !told.empty(); });
                now.swap(told);
            }
            for (Told& t : now) {
                if (!t.columns.isEmpty()) {
                    tell('C', t.columns);
                    continue;
                }
                if (!t.rows)
                    return;
                const Chunk& chunk = *t.rows;
                const size_t n = t.width;
                for (int row = 0; row < chunk.rows;) {
                    int rows = 0;
                    size_t size = 0;
                    while (row + rows < chunk.rows && (rows == 0 || size < kPartBytes)) {
                        for (size_t c = 0; c < n; ++c)
                            size += 16 + chunk.cells[size_t(row + rows) * n + c].size;
                        ++rows;
                    }
                    tell('R', QueryProcess::EncodeCells(chunk.cells, size_t(row) * n, size_t(rows) * n, rows));
                    row += rows;
                }
            }
        }
    });
    const auto hand = [&](Told t) {
        {
            std::lock_guard<std::mutex> lock(toldMutex);
            told.push_back(std::move(t));
        }
        toldWake.notify_one();
    };
    QVector<Column> sent;
    bool columnsSent = false;
    bool toldEnd = false;
    job.sink = [&](std::unique_ptr<Chunk> chunk, const QVector<Column>& cols, bool last) {
        bool same = columnsSent && sent.size() == cols.size();
        for (qsizetype c = 0; same && c < cols.size(); ++c)
            same = sent[c].name == cols[c].name && sent[c].type == cols[c].type
                   && sent[c].definedSize == cols[c].definedSize;
        if (!same) {
            QVector<QueryProcess::ColumnInfo> infos;
            for (const Column& c : cols)
                infos << QueryProcess::ColumnInfo{c.name, c.type, c.definedSize};
            QString single;
            {
                std::lock_guard<std::mutex> lock(job.mutex);
                single = job.table;
            }
            hand(Told{QueryProcess::EncodeColumns(infos, single), nullptr, 0});
            sent = cols;
            columnsSent = true;
        }
        if (chunk && chunk->rows > 0)
            hand(Told{{}, std::move(chunk), size_t(cols.size())});
        if (last) {
            // every row is read: the end is told now (the connection's close is nobody's wait)
            hand(Told{});
            writer.join();
            tell('E', QueryProcess::EncodeEnd(true, QString()));
            toldEnd = true;
        }
    };
    job.Run();
    if (toldEnd)
        return 0;
    hand(Told{}); // (the end: the writer has written every slice when it returns)
    writer.join();
    const bool ok = job.end != End::Failed;
    tell('E', QueryProcess::EncodeEnd(ok, ok ? QString() : job.failureText, job.changed));
    return 0;
}
