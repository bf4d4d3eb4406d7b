/*
 * Keeps a few idle CDbConnection objects for reuse, so that Take can hand one back instead of
 * opening the file again. All callers share one Pool, whose mutex guards both the kept connections
 * and the registered releasers. A connection passes from Give into the pool and out through Take,
 * matched by its location and by the file behind it. Release empties the pool of one file and then
 * tells the releasers. Opening connections and running callbacks happen without the lock.
 */
#include "db/IdleConnections.h"

#include "db/Connection.h"

#include <QFile>

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <vector>

namespace IdleConnections {

namespace {

// Two invalid ids compare equal, so callers check valid before trusting a match.
struct FileId {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId& o) const { return valid == o.valid && dev == o.dev && ino == o.ino; }
};

// An empty location, a failed stat or anything but a regular file gives an invalid id, and Give
// never keeps a connection under one.
FileId IdOf(const QString& location)
{
    FileId id;
    struct stat st;
    if (!location.isEmpty() && ::stat(QFile::encodeName(location).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        id.valid = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}

struct Kept {
    QString location;
    FileId id;
    std::unique_ptr<CDbConnection> conn;
};

constexpr size_t kKept = 4;

struct Pool {
    std::mutex mutex;
    std::vector<Kept> kept;
    std::map<int, std::function<void(const QString&)>> releasers;
    int nextReleaser = 1;
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

} // namespace

std::unique_ptr<CDbConnection> Take(const QString& location)
{
    const FileId id = IdOf(location);
    if (id.valid) {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (auto it = pool.kept.begin(); it != pool.kept.end(); ++it)
            if (it->location == location && it->id == id) {
                // Moved out and erased under the lock, so no two callers can receive the same
                // connection.
                std::unique_ptr<CDbConnection> conn = std::move(it->conn);
                pool.kept.erase(it);
                return conn;
            }
    }
    auto conn = std::make_unique<CDbConnection>();
    conn->Open(location);
    return conn;
}

void Give(const QString& location, std::unique_ptr<CDbConnection> conn)
{
    const FileId id = IdOf(location);
    if (!conn || !id.valid || conn->IsServer())
        return; // closed here
    std::vector<Kept> dropped; // closed outside the lock
    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        for (auto it = pool.kept.begin(); it != pool.kept.end();)
            if (it->location == location && !(it->id == id)) {
                dropped.push_back(std::move(*it));
                it = pool.kept.erase(it);
            } else {
                ++it;
            }
        pool.kept.push_back({location, id, std::move(conn)});
        // New entries go to the back, so with four kept a fifth pushes out the front one, the
        // longest in the pool.
        if (pool.kept.size() > kKept) {
            dropped.push_back(std::move(pool.kept.front()));
            pool.kept.erase(pool.kept.begin());
        }
    }
}

void Release(const QString& path)
{
    const FileId id = IdOf(path);
    std::vector<Kept> dropped;
    std::vector<std::function<void(const QString&)>> releasers;
    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        // The path finds entries even when the file no longer exists; the id finds those kept
        // under another path to it.
        for (auto it = pool.kept.begin(); it != pool.kept.end();)
            if (it->location == path || (id.valid && it->id == id)) {
                dropped.push_back(std::move(*it));
                it = pool.kept.erase(it);
            } else {
                ++it;
            }
        // Copied so they run unlocked: a releaser may call back into this namespace, and the mutex
        // is not recursive.
        for (const auto& [n, releaser] : pool.releasers)
            releasers.push_back(releaser);
    }
    dropped.clear(); // the connections close here
    for (const auto& releaser : releasers)
        releaser(path);
}

int KeptCount()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return int(pool.kept.size());
}

int AddReleaser(std::function<void(const QString& path)> releaser)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    // Numbers only rise and are not reused, so an old id cannot remove a newer releaser.
    const int n = pool.nextReleaser++;
    pool.releasers[n] = std::move(releaser);
    return n;
}

void RemoveReleaser(int id)
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.releasers.erase(id);
}

} // namespace IdleConnections
