// The online copy of a database file (SQLite's backup interface) behind one function.
#include "core/Backup.h"

#include "db/SqliteEngine.h"

#include "db/Connection.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <sqlite3.h>

namespace {

Backup::StepHook& Hook()
{
    static Backup::StepHook hook;
    return hook;
}

QString EngineText(sqlite3* db, int rc)
{
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    if (msg && *msg && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
        return QString::fromUtf8(msg);
    return QString::fromUtf8(sqlite3_errstr(rc));
}

// The check of the finished copy: the engine's quick check must answer "ok".
bool CheckCopy(sqlite3* dest, QString* error)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(dest, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(dest));
        return false;
    }
    const int rc = sqlite3_step(stmt);
    QString answer;
    if (rc == SQLITE_ROW)
        answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    else
        *error = QString::fromUtf8(sqlite3_errmsg(dest));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        return false;
    if (answer != QLatin1String("ok")) {
        *error = QStringLiteral("副本检查未通过：") + answer;
        return false;
    }
    return true;
}

bool CopyTo(sqlite3* source, const QString& tmp, QString* error, const Backup::CopyOptions& options)
{
    sqlite3* dest = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(tmp).constData(), &dest,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        *error = EngineText(dest, rc);
        sqlite3_close(dest);
        return false;
    }
    sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
    if (!backup) {
        *error = QString::fromUtf8(sqlite3_errmsg(dest));
        sqlite3_close(dest);
        return false;
    }
    QDeadlineTimer deadline(options.maxWaitMs);
    int step = 0;
    for (;;) {
        rc = sqlite3_backup_step(backup, options.pagesPerStep);
        if (Hook())
            rc = Hook()(++step, rc);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_OK)
            continue;
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && !deadline.hasExpired()) {
            // another workstation is saving: wait a moment and take the next step
            QThread::msleep(static_cast<unsigned long>(options.retryPauseMs));
            continue;
        }
        break;
    }
    const int finish = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE && finish != SQLITE_OK)
        rc = finish;
    bool ok = rc == SQLITE_DONE;
    if (!ok)
        *error = (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) ? QStringLiteral("数据库正被其他工作站长时间占用")
                                                            : EngineText(dest, rc);
    else
        ok = CheckCopy(dest, error);
    if (sqlite3_close(dest) != SQLITE_OK && ok) {
        *error = QString::fromUtf8(sqlite3_errmsg(dest));
        ok = false;
    }
    return ok;
}

} // namespace

namespace Backup {

void SetStepHookForTests(StepHook hook)
{
    Hook() = std::move(hook);
}

bool CopyDatabase(CDbConnection& conn, const QString& target, QString* error, const CopyOptions& options)
{
    QString reason;
    const QString tmp = target + QStringLiteral(".part");
    QFile::remove(tmp);
    bool ok = false;
    auto* engine = conn.IsOpen() ? dynamic_cast<CSqliteEngine*>(conn.Engine()) : nullptr;
    if (!conn.IsOpen()) {
        reason = QStringLiteral("数据库未打开");
    } else if (!engine) {
        reason = QStringLiteral("服务器数据库不能这样复制");
    } else {
        QMutexLocker lock(&conn.Mutex());
        ok = CopyTo(engine->Handle(), tmp, &reason, options);
        if (ok) {
            QFile::remove(target);
            if (!QFile::rename(tmp, target)) {
                reason = QStringLiteral("无法写入“%1”").arg(target);
                ok = false;
            }
        }
    }
    if (!ok) {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
        if (error)
            *error = reason;
    }
    return ok;
}

} // namespace Backup
