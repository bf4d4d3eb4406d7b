#include "db/RecordsetReader.h"

#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/PgEngine.h"
#include "db/Recordset.h"
#include "db/SqliteEngine.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {
// Rows a server read takes at a time (see CPgEngine::ReadInSlices).
std::atomic<int> g_sliceRows{5000};

// At the program's end the threads left to end are given this long to end (they were asked
// to stop before they were left); the program then ends without them.
constexpr auto kEndGrace = std::chrono::milliseconds(1500);

// The threads left to end by themselves (LeaveToEnd): each joined here, on the keeper's own
// thread, once its work is over. The program's end waits a moment for the rest, and no longer:
// a thread still computing then (a step its engine does not interrupt) is let go with what it
// runs on, which the program never frees under it.
class CLeftThreads {
public:
    static CLeftThreads& Get()
    {
        static CLeftThreads keeper;
        return keeper;
    }
    ~CLeftThreads()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, kEndGrace, [this] { return Running() == 0; });
            m_bClosing = true;
        }
        m_wake.notify_all();
        if (m_reaper.joinable())
            m_reaper.join();
    }
    void Add(std::thread thread, std::shared_ptr<void> owner, std::function<bool()> ended)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_left.push_back({std::move(thread), std::move(owner), std::move(ended)});
        if (!m_reaper.joinable())
            m_reaper = std::thread([this] { Reap(); });
        m_wake.notify_all();
    }
    int CountRunning()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Running();
    }

private:
    struct Left {
        std::thread thread;
        std::shared_ptr<void> owner;
        std::function<bool()> ended;
    };
    // (under m_mutex)
    int Running() const
    {
        return int(std::count_if(m_left.begin(), m_left.end(), [](const Left& l) { return !l.ended(); }));
    }
    void Reap()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            std::vector<Left> over;
            for (auto it = m_left.begin(); it != m_left.end();) {
                if (it->ended()) {
                    over.push_back(std::move(*it));
                    it = m_left.erase(it);
                } else if (m_bClosing) {
                    // the program ends: the thread goes on without it, and what it runs on
                    // stays (never freed under it)
                    it->thread.detach();
                    [[maybe_unused]] auto* kept = new std::shared_ptr<void>(std::move(it->owner));
#if defined(__SANITIZE_ADDRESS__)
                    __lsan_ignore_object(kept); // kept on purpose: no leak to report
#endif
                    it = m_left.erase(it);
                } else {
                    ++it;
                }
            }
            if (!over.empty()) {
                lock.unlock();
                for (Left& l : over) {
                    if (l.thread.joinable())
                        l.thread.join(); // its work is over
                    l.owner.reset();
                }
                lock.lock();
                m_wake.notify_all();
                continue;
            }
            if (m_bClosing)
                return;
            m_wake.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Left> m_left;
    bool m_bClosing = false;
    std::thread m_reaper;
};

} // namespace

namespace {
struct ReadFaultState {
    std::mutex mutex;
    std::condition_variable letGo;
    bool active = false;
    bool held = false;
    QString why;
    std::chrono::steady_clock::time_point until;
    int met = 0;
};
ReadFaultState& ReadFault()
{
    static ReadFaultState state;
    return state;
}
} // namespace

CReadBesideFault::CReadBesideFault(const QString& why, int holdMs)
{
    ReadFaultState& f = ReadFault();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.active = true;
    f.held = true;
    f.why = why;
    f.met = 0;
    f.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs);
}

CReadBesideFault::~CReadBesideFault()
{
    ReadFaultState& f = ReadFault();
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.active = false;
        f.held = false;
    }
    f.letGo.notify_all();
}

void CReadBesideFault::LetGo()
{
    ReadFaultState& f = ReadFault();
    {
        std::lock_guard<std::mutex> lock(f.mutex);
        f.held = false;
    }
    f.letGo.notify_all();
}

int CReadBesideFault::Met() const
{
    ReadFaultState& f = ReadFault();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.met;
}

void MeetReadBesideFault(const std::atomic<bool>& abandoned)
{
    ReadFaultState& f = ReadFault();
    std::unique_lock<std::mutex> lock(f.mutex);
    if (!f.active)
        return;
    ++f.met;
    const QString why = f.why;
    while (f.held && !abandoned.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < f.until)
        f.letGo.wait_for(lock, std::chrono::milliseconds(20));
    throw CDbException(why);
}

void LeaveToEnd(std::thread thread, std::shared_ptr<void> owner, std::function<bool()> ended)
{
    CLeftThreads::Get().Add(std::move(thread), std::move(owner), std::move(ended));
}

int ThreadsLeftRunning()
{
    return CLeftThreads::Get().CountRunning();
}

class CKeptConnection {
public:
    // The connection of a read that has ended (to the database at location), or none.
    std::unique_ptr<CDbConnection> Take(const QString& location)
    {
        std::unique_ptr<CDbConnection> other;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_conn && m_location == location)
            return std::move(m_conn);
        other = std::move(m_conn); // another database's: closed
        return nullptr;
    }
    void GiveBack(std::unique_ptr<CDbConnection> conn, const QString& location)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_conn)
            return; // another read's, given back first: this one closes
        m_conn = std::move(conn);
        m_location = location;
    }

private:
    std::mutex m_mutex;
    QString m_location;
    std::unique_ptr<CDbConnection> m_conn;
};

std::shared_ptr<CKeptConnection> NewKeptConnection()
{
    return std::make_shared<CKeptConnection>();
}

struct CRecordsetReader::Job {
    QString location, sql;
    QVariantList params;
    std::unique_ptr<CRecordset> rs;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    int sliceRows = 0;
    CReadBesideOptions options;
    std::thread thread;

    void Run()
    {
        try {
            MeetReadBesideFault(abandoned);
            std::unique_ptr<CDbConnection> own = options.kept ? options.kept->Take(location) : nullptr;
            if (!own) {
                Read(own);
            } else {
                try {
                    Read(own);
                } catch (const CDbException&) {
                    // a kept connection that fails (the server let it go meanwhile: restarted,
                    // ended it) is closed, and the read runs once more on a new one, which
                    // fails as any read fails when the fault is the read's own
                    if (abandoned.load(std::memory_order_relaxed))
                        throw;
                    own.reset();
                    Read(own);
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    }
    // Reads on own (opened here when empty); own is given back to the kept connection, or closed.
    void Read(std::unique_ptr<CDbConnection>& own)
    {
        if (!own) {
            own = std::make_unique<CDbConnection>();
            own->Open(location);
            ReadyForLongScan(*own); // a new connection's cache is cold: a file's pages are mapped
        }
        CDbConnection& conn = *own;
        // On a server the rows come a slice at a time, each copied into the recordset
        // and let go, so that they never exist twice; an abandoned read stops early.
        StopReadsWhen(conn, abandoned, sliceRows);
        auto read = std::make_unique<CRecordset>();
        if (options.readOnly)
            read->OpenReadOnly(conn, sql, params, options.readable);
        else
            read->Open(conn, sql, params, adOpenStatic, adLockReadOnly);
        if (options.then && !abandoned.load(std::memory_order_relaxed))
            options.then(*read);
        // the rows outlive the reading connection: Take hands them to the caller's
        rs = std::move(read);
        if (options.kept && conn.IsServer() && !abandoned.load(std::memory_order_relaxed)) {
            static_cast<CPgEngine&>(conn.Eng()).ReadInSlices(0, {}); // this read's stop goes with it
            options.kept->GiveBack(std::move(own), location);
        } else {
            conn.Close();
        }
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
    void Cancel() {} // a read stops by itself once abandoned
};

void StopReadsWhen(CDbConnection& conn, const std::atomic<bool>& stop, int sliceRows)
{
    if (conn.IsServer()) {
        if (sliceRows > 0)
            static_cast<CPgEngine&>(conn.Eng()).ReadInSlices(sliceRows,
                                                             [&stop] { return stop.load(std::memory_order_relaxed); });
        return;
    }
    sqlite3_progress_handler(
        static_cast<CSqliteEngine&>(conn.Eng()).Handle(), 4096,
        [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0; },
        const_cast<std::atomic<bool>*>(&stop));
}

void ReadyForLongScan(CDbConnection& conn)
{
    if (conn.IsServer())
        return;
    sqlite3_exec(static_cast<CSqliteEngine&>(conn.Eng()).Handle(), "PRAGMA mmap_size=1073741824", nullptr, nullptr,
                 nullptr);
}

CStatementStop::~CStatementStop()
{
    Detach();
}

void CStatementStop::Attach(CDbConnection& conn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancel)
        PQfreeCancel(m_cancel);
    m_cancel = nullptr;
    m_file = nullptr;
    if (conn.IsServer())
        m_cancel = PQgetCancel(static_cast<CPgEngine&>(conn.Eng()).Handle());
    else
        m_file = static_cast<CSqliteEngine&>(conn.Eng()).Handle();
}

void CStatementStop::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancel) {
        char error[256];
        PQcancel(m_cancel, error, int(sizeof error));
    }
    if (m_file)
        sqlite3_interrupt(m_file);
}

void CStatementStop::Detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_cancel)
        PQfreeCancel(m_cancel);
    m_cancel = nullptr;
    m_file = nullptr;
}

CRecordsetReader::CRecordsetReader() = default;

CRecordsetReader::~CRecordsetReader()
{
    m_reads.LeaveAbandoned(); // a screen that closes waits for no read (each uses only its job)
}

bool CRecordsetReader::CanReadBeside(const CDbConnection& conn)
{
    if (!conn.IsOpen() || conn.InWork())
        return false;
    if (conn.IsServer())
        return true;
    const QString& path = conn.Path();
    return !path.isEmpty() && !path.startsWith(QLatin1Char(':')) && !path.startsWith(QStringLiteral("file:"))
           && QFileInfo(path).isFile();
}

QString FirstRowsSql(const QString& sql, int rows)
{
    static const QString select = QStringLiteral("SELECT ");
    if (!sql.startsWith(select, Qt::CaseInsensitive))
        return sql;
    return QStringLiteral("SELECT TOP %1 ").arg(std::max(1, rows)) + sql.mid(select.size());
}

void CRecordsetReader::Start(const CDbConnection& conn, const QString& sql, const QVariantList& params,
                             CReadBesideOptions options)
{
    auto job = std::make_shared<Job>();
    job->location = conn.Path();
    job->sql = sql;
    job->params = params;
    job->options = std::move(options);
    job->sliceRows = g_sliceRows.load();
    m_reads.Start(std::move(job));
}

bool CRecordsetReader::IsReady() const
{
    return m_reads.IsReady();
}

std::unique_ptr<CRecordset> CRecordsetReader::Take(CDbConnection& conn)
{
    std::shared_ptr<Job> job = m_reads.Take();
    job->rs->MoveTo(conn);
    return std::move(job->rs);
}

bool CRecordsetReader::Step(CDbConnection& conn, const QString& sql, const QVariantList& params, bool wait,
                            std::unique_ptr<CRecordset>& list, const std::function<void()>& onFailure)
{
    if (IsStarted()) {
        if (!wait && !IsReady())
            return true; // still reading beside the window
        try {
            list = Take(conn);
        } catch (...) {
            onFailure();
            throw;
        }
        return false;
    }
    if (!wait && CanReadBeside(conn)) {
        Start(conn, sql, params);
        return true;
    }
    return false;
}

void CRecordsetReader::Abandon()
{
    m_reads.Abandon();
}

void CRecordsetReader::SetSliceRows(int rows)
{
    g_sliceRows.store(std::max(1, rows));
}

int CRecordsetReader::SliceRows()
{
    return g_sliceRows.load();
}
