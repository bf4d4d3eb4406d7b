// A new connection opened beside the window ahead of the statement that will use it.
#include "db/FreshConnection.h"

#include "db/Connection.h"
#include "db/IdleConnections.h"
#include "db/RecordsetReader.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace {

// Whether path names the file at location (by its name, or as the same file on disk).
bool SameFile(const QString& location, const QString& path)
{
    if (location == path)
        return true;
    const QString a = QFileInfo(location).canonicalFilePath(), b = QFileInfo(path).canonicalFilePath();
    return !a.isEmpty() && a == b;
}

} // namespace

CFreshConnection::CFreshConnection(const QString& location, std::function<void(CDbConnection&)> ready,
                                   Opener open)
    : m_strLocation(location), m_ready(std::move(ready)), m_open(std::move(open))
{
}

std::shared_ptr<CFreshConnection> CFreshConnection::Open(const QString& location,
                                                         std::function<void(CDbConnection&)> ready, Opener open)
{
    std::shared_ptr<CFreshConnection> fresh(new CFreshConnection(location, std::move(ready), std::move(open)));
    // registered before the open starts, so that no release between the two is missed
    fresh->m_nReleaser = IdleConnections::AddReleaser(
        [weak = std::weak_ptr<CFreshConnection>(fresh)](const QString& path) {
            if (const std::shared_ptr<CFreshConnection> self = weak.lock())
                self->Released(path);
        });
    fresh->m_thread = std::thread([raw = fresh.get()] { raw->Run(); });
    return fresh;
}

CFreshConnection::~CFreshConnection()
{
    IdleConnections::RemoveReleaser(m_nReleaser);
    if (m_thread.joinable())
        m_thread.join();
}

void CFreshConnection::Run()
{
    auto conn = std::make_unique<CDbConnection>();
    try {
        if (m_open)
            m_open(*conn, m_strLocation);
        else
            conn->Open(m_strLocation);
        // a file's schema is read by the first statement of a connection: read here, ahead
        if (sqlite3* file = conn->Handle()) {
            sqlite3_exec(file, "SELECT 1 FROM sqlite_master LIMIT 0", nullptr, nullptr, nullptr);
            ReadyForLongScan(*conn); // its pages read through the mapped file, not copied
        }
        if (m_ready)
            m_ready(*conn);
    } catch (...) {
        conn.reset(); // whoever takes it opens one of its own and meets the failure there
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_bGone)
        m_conn = std::move(conn);
    m_bOpening = false;
    lock.unlock();
    m_opened.notify_all();
    // one released while it opened closes here
}

std::unique_ptr<CDbConnection> CFreshConnection::Take()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_opened.wait(lock, [this] { return !m_bOpening; });
    m_bGone = true;
    return std::move(m_conn);
}

bool CFreshConnection::IsReady() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_bOpening && m_conn;
}

void CFreshConnection::Wait() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_opened.wait(lock, [this] { return !m_bOpening; });
}

void CFreshConnection::Released(const QString& path)
{
    if (!SameFile(m_strLocation, path))
        return;
    std::unique_ptr<CDbConnection> closed;
    {
        // an open still going holds the file too: the release waits for it
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [this] { return !m_bOpening; });
        m_bGone = true;
        closed = std::move(m_conn);
    }
    // closed here, before the file is taken
}
