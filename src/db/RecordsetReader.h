#pragma once
// A long list read beside the window: the query runs in a thread of its own, on a
// connection of its own to the same database, and its rows are then handed to the
// caller's connection as an ordinary recordset (updatable as if it had been opened there).
// The window thread stays free while the rows are read; it asks IsReady() from its event
// loop and takes the rows when they are there (Take waits when they are not yet).
//
//   CRecordsetReader reader;
//   if (CRecordsetReader::CanReadBeside(conn)) reader.Start(conn, sql, params);
//   … later, from the window's event loop …
//   if (reader.IsReady()) std::unique_ptr<CRecordset> rs = reader.Take(conn);
//
// A read started while another runs abandons the other: its rows are dropped when it ends.
// The destructor waits for no read: those still running are given up and end by themselves.

#include "db/DbTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <functional>
#include <vector>

class CDbConnection;
class CRecordset;
struct pg_cancel;
struct sqlite3;

// Reads on conn (a connection of a thread of its own) stop early once stop is set, the
// statement then failing: a file's within some thousand steps of its engine; a server's at
// its next slice of sliceRows rows (its answers then come a slice at a time, see
// CPgEngine::ReadInSlices) unless sliceRows is 0, when a server's connection is left as it is.
void StopReadsWhen(CDbConnection& conn, const std::atomic<bool>& stop, int sliceRows);

// Readies conn, a connection of a thread of its own that only reads, for one long scan of a
// large table or index: a file's pages are mapped into memory (up to 1 GiB of them) rather
// than read one by one into a cold cache; a server's connection is left as it is.
void ReadyForLongScan(CDbConnection& conn);

// Stops, from another thread, the statement running on a connection of a thread of its own
// (a read given up on). Attach it on that thread once the connection is open, and Detach it
// (or let it go) before the connection closes. Stop may be called from any thread, at any
// time and as often as wanted: it stops the statement running at that moment (a server's
// is cancelled by the server, a file's interrupted by its engine), which then fails with a
// CDbException; a statement started after it runs as usual, so the caller asks its own flag
// before starting one. Before Attach and after Detach, Stop does nothing.
class CStatementStop {
public:
    CStatementStop() = default;
    ~CStatementStop();
    CStatementStop(const CStatementStop&) = delete;
    CStatementStop& operator=(const CStatementStop&) = delete;

    void Attach(CDbConnection& conn);
    void Stop();
    void Detach();

private:
    std::mutex m_mutex;
    pg_cancel* m_cancel = nullptr; // a server's cancel request
    sqlite3* m_file = nullptr;     // a file's engine
};

// Keeps a thread given up on, and what it runs on (owner), until the thread has ended, then
// joins it on a thread of its own: the caller waits for nothing. ended tells, from any
// thread, whether the thread's work is over. The program's end waits a moment for those still
// running (they were asked to stop before they were left), and then ends without them.
void LeaveToEnd(std::thread thread, std::shared_ptr<void> owner, std::function<bool()> ended);
// The threads left to end whose work is not over yet.
int ThreadsLeftRunning();

// A fault of the reads beside the window, for the tests of what a screen does when its list
// cannot be read (the connection dropped, the server restarted, a text it refuses): while one
// lives, every list read beside the window started meanwhile is held (pending, as a long read
// is) until LetGo, the fault's end or holdMs, whichever comes first, and then fails with a
// CDbException of why. A read given up on meanwhile ends at once.
class CReadBesideFault {
public:
    explicit CReadBesideFault(const QString& why, int holdMs = 2000);
    ~CReadBesideFault();
    CReadBesideFault(const CReadBesideFault&) = delete;
    CReadBesideFault& operator=(const CReadBesideFault&) = delete;
    // The reads held fail now, and those started later fail at once.
    void LetGo();
    // The reads that met the fault so far.
    int Met() const;
};
// Where a list read beside the window meets a fault (in its own thread, before it reads):
// returns at once when there is none, else throws the fault's failure when it lets go.
void MeetReadBesideFault(const std::atomic<bool>& abandoned);

// The reads a reader runs in threads of their own: the one started last, and those given up
// on, each joined once its thread has ended, never waited for (the destructor waits for
// those still running, unless they were left to end by themselves: LeaveAbandoned). Job has
// `std::thread thread`, `std::atomic<bool> done` and `abandoned`, `std::exception_ptr
// failure`, `void Run()`, `void Join()` and `void Cancel()` (asked to stop at once when
// given up on; may do nothing).
template <class Job>
class CReadsBeside {
public:
    CReadsBeside() = default;
    ~CReadsBeside()
    {
        Abandon();
        for (auto& job : m_abandoned)
            job->Join();
    }
    CReadsBeside(const CReadsBeside&) = delete;
    CReadsBeside& operator=(const CReadsBeside&) = delete;

    // Gives up the read running, and starts job's in a thread of its own.
    void Start(std::shared_ptr<Job> job)
    {
        Abandon();
        job->thread = std::thread([raw = job.get()] { raw->Run(); });
        m_job = std::move(job);
    }
    bool IsStarted() const { return bool(m_job); }
    bool IsReady() const { return m_job && m_job->done.load(std::memory_order_acquire); }
    // Waits for the started read and hands over its job; rethrows its failure, and throws
    // a CDbException when no read was started.
    std::shared_ptr<Job> Take()
    {
        if (!m_job)
            throw CDbException(QStringLiteral("没有正在读取的列表"));
        std::shared_ptr<Job> job = std::move(m_job);
        job->Join();
        JoinEnded();
        if (job->failure)
            std::rethrow_exception(job->failure);
        return job;
    }
    void Abandon()
    {
        if (m_job) {
            m_job->abandoned.store(true, std::memory_order_relaxed);
            m_job->Cancel();
            m_abandoned.push_back(std::move(m_job));
        }
        JoinEnded();
    }
    // Gives up the read running, and leaves it and every read given up before to end by
    // itself (LeaveToEnd): nothing waits for them, here or in the destructor. Only for a Job
    // whose thread uses nothing but the job itself.
    void LeaveAbandoned()
    {
        Abandon();
        for (auto& job : m_abandoned) {
            Job* raw = job.get(); // alive while the keeper holds the job, which asks
            std::thread thread = std::move(job->thread);
            LeaveToEnd(std::move(thread), std::move(job), [raw] { return raw->done.load(std::memory_order_acquire); });
        }
        m_abandoned.clear();
    }

private:
    void JoinEnded()
    {
        std::erase_if(m_abandoned, [](const std::shared_ptr<Job>& job) {
            if (!job->done.load(std::memory_order_acquire))
                return false;
            job->Join();
            return true;
        });
    }
    std::shared_ptr<Job> m_job;
    std::vector<std::shared_ptr<Job>> m_abandoned;
};

// A server connection that the reads of one list keep between them (the list of a screen read
// again and again): the first read opens it; each later one takes it while it runs, and gives
// it back once it has read its rows, so that a read does not wait for a new connection. A read
// that fails or is given up closes it (the next one opens another), and so does the last
// holder. A file's reads open their own connection each time, as before (cheap on a file).
class CKeptConnection;
std::shared_ptr<CKeptConnection> NewKeptConnection();

// What a read beside the window does besides reading its rows.
struct CReadBesideOptions {
    // The connection kept between the reads of one list, when set.
    std::shared_ptr<CKeptConnection> kept;
    // The query runs as CRecordset::OpenReadOnly runs it (a typed query: one statement that
    // only reads, and only the tables readable names when it names any).
    bool readOnly = false;
    QStringList readable;
    // Runs in the reading thread on the rows read, before they are handed over: the walk of
    // a long list that would hold up the window (which rows show, their sums and marks). It
    // may move through the rows and read them; its results go where it puts them (a failure
    // it throws comes back from Take as the read's). An abandoned read skips it.
    std::function<void(CRecordset&)> then;
};

// The query of the first screen of a list (the classic dialect): its first `rows` rows
// ("SELECT TOP rows …"); sql itself when it does not begin with SELECT.
QString FirstRowsSql(const QString& sql, int rows);

class CRecordsetReader {
public:
    CRecordsetReader();
    ~CRecordsetReader();
    CRecordsetReader(const CRecordsetReader&) = delete;
    CRecordsetReader& operator=(const CRecordsetReader&) = delete;

    // Whether another connection sees what conn sees now: an open database that a second
    // connection can reach (a file or a server, not a memory database) and no unit of work
    // open on conn (its writes are not committed yet).
    static bool CanReadBeside(const CDbConnection& conn);

    // Starts reading sql (the classic dialect, '?' placeholders) with params on a
    // connection of its own to conn's database.
    void Start(const CDbConnection& conn, const QString& sql, const QVariantList& params = {},
               CReadBesideOptions options = {});
    // A read was started and its rows not taken yet.
    bool IsStarted() const { return m_reads.IsStarted(); }
    // The started read has ended (rows or failure).
    bool IsReady() const;
    // Waits for the started read and returns its rows, handed to conn. Throws the read's
    // CDbException when it failed, and when no read was started.
    std::unique_ptr<CRecordset> Take(CDbConnection& conn);
    // One step of a list read beside the window. True while the read goes on: it is started
    // now (unless wait, or conn cannot be read beside) or has not ended yet. Otherwise list
    // holds the rows read beside, handed to conn, or stays empty when none was started (the
    // caller reads the list itself). onFailure runs before a failed read's exception leaves.
    bool Step(CDbConnection& conn, const QString& sql, const QVariantList& params, bool wait,
              std::unique_ptr<CRecordset>& list, const std::function<void()>& onFailure);
    // Drops the started read (it ends in its thread; its rows are released there). A read
    // on a server stops at its next slice, one on a file within a moment.
    void Abandon();

    // Rows a read on a server takes at a time (5,000 unless set): only one slice of the
    // server's answer is held beside the recordset being filled.
    static void SetSliceRows(int rows);
    static int SliceRows();

private:
    struct Job;
    CReadsBeside<Job> m_reads;
};
