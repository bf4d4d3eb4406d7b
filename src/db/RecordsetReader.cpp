#include "db/RecordsetReader.h"

#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/PgEngine.h"
#include "db/Recordset.h"
#include "db/SqliteEngine.h"

#include <sqlite3.h>

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {
// Rows a server read takes at a time (see CPgEngine::ReadInSlices).
std::atomic<int> g_sliceRows{5000};
} // namespace

struct CRecordsetReader::Job {
    QString location, sql;
    QVariantList params;
    std::unique_ptr<CRecordset> rs;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    int sliceRows = 0;
    std::thread thread;

    void Run()
    {
        try {
            CDbConnection conn;
            conn.Open(location);
            // On a server the rows come a slice at a time, each copied into the recordset
            // and let go, so that they never exist twice; an abandoned read stops early.
            if (conn.IsServer())
                static_cast<CPgEngine&>(conn.Eng()).ReadInSlices(
                    sliceRows, [this] { return abandoned.load(std::memory_order_relaxed); });
            else // a file's read stops within some thousand steps of its engine once abandoned
                sqlite3_progress_handler(
                    static_cast<CSqliteEngine&>(conn.Eng()).Handle(), 4096,
                    [](void* job) { return static_cast<Job*>(job)->abandoned.load(std::memory_order_relaxed) ? 1 : 0; },
                    this);
            auto read = std::make_unique<CRecordset>();
            read->Open(conn, sql, params, adOpenStatic, adLockReadOnly);
            // the rows outlive the reading connection: Take hands them to the caller's
            rs = std::move(read);
            conn.Close();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
};

CRecordsetReader::CRecordsetReader() = default;

CRecordsetReader::~CRecordsetReader()
{
    Abandon();
    for (auto& job : m_abandoned)
        job->Join();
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

void CRecordsetReader::Start(const CDbConnection& conn, const QString& sql, const QVariantList& params)
{
    Abandon();
    auto job = std::make_shared<Job>();
    job->location = conn.Path();
    job->sql = sql;
    job->params = params;
    job->sliceRows = g_sliceRows.load();
    job->thread = std::thread([raw = job.get()] { raw->Run(); });
    m_job = std::move(job);
}

bool CRecordsetReader::IsReady() const
{
    return m_job && m_job->done.load(std::memory_order_acquire);
}

std::unique_ptr<CRecordset> CRecordsetReader::Take(CDbConnection& conn)
{
    if (!m_job)
        throw CDbException(QStringLiteral("没有正在读取的列表"));
    std::shared_ptr<Job> job = std::move(m_job);
    job->Join();
    Prune();
    if (job->failure)
        std::rethrow_exception(job->failure);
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
    if (m_job) {
        m_job->abandoned.store(true, std::memory_order_relaxed);
        m_abandoned.push_back(std::move(m_job));
    }
    Prune();
}

void CRecordsetReader::SetSliceRows(int rows)
{
    g_sliceRows.store(std::max(1, rows));
}

int CRecordsetReader::SliceRows()
{
    return g_sliceRows.load();
}

void CRecordsetReader::Prune()
{
    JoinEndedReads(m_abandoned);
}
