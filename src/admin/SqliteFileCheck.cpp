// Whether a file is a sound SQLite database holding certain tables.
#include "admin/SqliteFileCheck.h"

#include "core/SqliteSchema.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <sys/stat.h>

// Examines SQLite files without writing to them and reports failures as text for the user.
// CheckSqliteFile goes from cheap tests to costly ones and stops at the first failure;
// QuickCheckSqliteFile runs one long check that CSqliteStopWhen can interrupt. StampOf stands
// apart and reads only the file's metadata.
bool CheckSqliteFile(const QString& path, const QStringList& tables, const SqliteFileKind& kind, QString* why)
{
    QString unused;
    if (!why)
        why = &unused;
    const QFileInfo info(path);
    if (!info.isFile()) {
        *why = QStringLiteral("文件“%1”不存在").arg(path);
        return false;
    }
    if (info.size() == 0) {
        *why = QStringLiteral("文件“%1”是空的(0字节)").arg(path);
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *why = kind.notDatabase.arg(path);
        // SQLite usually hands out a connection even when opening fails, and it must be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return false;
    }
    bool ok = true;
    sqlite3_stmt* stmt = nullptr;
    // The check passes only if its first row reads "ok"; a failed prepare or step counts as damage
    // too.
    if (kind.check
        && (sqlite3_prepare_v2(db, kind.check, -1, &stmt, nullptr) != SQLITE_OK || sqlite3_step(stmt) != SQLITE_ROW
            || qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") != 0)) {
        *why = kind.damaged.arg(path);
        ok = false;
    }
    sqlite3_finalize(stmt);
    for (const QString& table : tables) {
        if (!ok)
            break;
        stmt = nullptr;
        const QByteArray name = table.toUtf8();
        // If this fails, stmt stays null, the step returns no row and the table is reported
        // missing.
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &stmt, nullptr);
        // SQLITE_STATIC makes no copy, so name must live until the finalize below.
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        if (sqlite3_step(stmt) != SQLITE_ROW) {
            *why = kind.missingTable.arg(path, table);
            ok = false;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return ok;
}

CSqliteStopWhen::CSqliteStopWhen(sqlite3* db, std::function<bool()> stop) : m_db(db), m_stop(std::move(stop))
{
    // The engine keeps this pointer, and a connection has just one progress handler: a second
    // watch on the same db would replace the first.
    if (m_db && m_stop)
        sqlite3_progress_handler(m_db, 4096, &CSqliteStopWhen::Tick, this);
}

CSqliteStopWhen::~CSqliteStopWhen()
{
    if (m_db && m_stop)
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

int CSqliteStopWhen::Tick(void* self)
{
    // Any nonzero result makes the running statement end with SQLITE_INTERRUPT.
    return static_cast<CSqliteStopWhen*>(self)->m_stop() ? 1 : 0;
}

bool QuickCheckSqliteFile(const QString& path, const std::function<bool()>& stop, QString* why, bool* stopped)
{
    QString unused;
    if (!why)
        why = &unused;
    if (stopped)
        *stopped = false;
    sqlite3* db = SqliteSchema::OpenUntrusted(path, why);
    if (!db)
        return false;
    bool ok = false;
    {
        // The inner block ends the watch before sqlite3_close, as its destructor still uses db.
        CSqliteStopWhen watch(db, stop);
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(stmt);
        // An interruption counts as a stop only if the caller passed stopped; otherwise it is
        // reported as an engine error.
        if (rc == SQLITE_ROW) {
            const QString first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            ok = first == QLatin1String("ok");
            if (!ok)
                *why = QStringLiteral("“%1”不是完好的数据库文件(检查未通过：%2)").arg(path, first.left(200));
        } else if (rc == SQLITE_INTERRUPT && stopped) {
            *stopped = true;
            *why = QStringLiteral("已停止");
        } else {
            *why = QStringLiteral("“%1”不是完好的数据库文件：%2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return ok;
}

SqliteFileStamp StampOf(const QString& path)
{
    SqliteFileStamp stamp;
    struct stat st {};
    // A file that cannot be read keeps -1 in all fields, so two such stamps compare equal.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.inode = qint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    stamp.changedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}
