// The copy of a database file in one read transaction (SQLite's VACUUM INTO) behind one function.
#include "core/Backup.h"
#include "core/AtomicFile.h"
#include "core/TextFile.h"

#include "db/Connection.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"
#include "db/Recordset.h"
#include "db/SqliteEngine.h"
#include "db/TempName.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

// Tables every account set has had from its first version on (the upgrade adds the others).
const char* const kAccountSetTables[] = {"产品", "仓库"};

std::function<void(const QStringList&)>& ListedHook()
{
    static std::function<void(const QStringList&)> hook;
    return hook;
}

Backup::StepHook& Hook()
{
    static Backup::StepHook hook;
    return hook;
}

struct Running {
    QMutex mutex;
    QSet<sqlite3*> handles;
};

Running& Copies()
{
    static Running running;
    return running;
}

QString EngineText(sqlite3* db, int rc)
{
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return QStringLiteral("数据库正被其他工作站长时间占用");
    if (rc == SQLITE_INTERRUPT)
        return QStringLiteral("程序已结束，备份没有做完");
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    if (msg && *msg)
        return QString::fromUtf8(msg);
    return QString::fromUtf8(sqlite3_errstr(rc));
}

// The copy's write failed for want of room: a full disk, a quota or a file-size limit
// (err: the system's error right after the failed step).
bool CopyRefusedByTheDisk(int rc, int err)
{
    if ((rc & 0xff) == SQLITE_FULL)
        return true;
    return (rc & 0xff) == SQLITE_IOERR && (err == ENOSPC || err == EFBIG || err == EDQUOT);
}

sqlite3* OpenReadOnly(const QString& path, QString* error)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = EngineText(db, rc);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The first column of the first row of a query (empty when there is none); rc receives
// the step's result.
QString QueryText(sqlite3* db, const char* sql, const QString& param, int* rc)
{
    sqlite3_stmt* stmt = nullptr;
    *rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (*rc != SQLITE_OK)
        return {};
    if (!param.isNull()) {
        const QByteArray utf8 = param.toUtf8();
        sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    *rc = sqlite3_step(stmt);
    QString text;
    if (*rc == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return text;
}

// The copy's progress (the size of the file written) and its stop, asked by the engine now
// and then while the copy runs.
struct Watch {
    const Backup::CopyOptions* options;
    QString target;
    qint64 total;
    bool stopped = false;
    QElapsedTimer last;

    static int Tick(void* self)
    {
        auto* w = static_cast<Watch*>(self);
        if (w->options->stop && w->options->stop()) {
            w->stopped = true;
            return 1;
        }
        if (w->options->progress && (!w->last.isValid() || w->last.elapsed() >= 200)) {
            w->last.start();
            w->options->progress(QFileInfo(w->target).size(), w->total);
        }
        return 0;
    }
};

// The copy itself: one VACUUM INTO on a read-only connection of its own.
bool CopyTo(const QString& source, const QString& tmp, QString* error, const Backup::CopyOptions& options)
{
    const QFileInfo info(source);
    if (!info.isFile()) {
        *error = QStringLiteral("数据库文件“%1”不存在").arg(source);
        return false;
    }
    if (info.size() == 0) {
        *error = QStringLiteral("数据库文件“%1”是空的(0字节)").arg(source);
        return false;
    }
    sqlite3* src = OpenReadOnly(source, error);
    if (!src)
        return false;
    sqlite3_busy_timeout(src, options.maxWaitMs);
    {
        QMutexLocker lock(&Copies().mutex);
        Copies().handles.insert(src);
    }
    // the pages in use: what the copy writes, about
    int qrc = SQLITE_OK;
    const qint64 pages = QueryText(src, "PRAGMA page_count", QString(), &qrc).toLongLong()
                         - QueryText(src, "PRAGMA freelist_count", QString(), &qrc).toLongLong();
    Watch watch{&options, tmp, pages * QueryText(src, "PRAGMA page_size", QString(), &qrc).toLongLong(), false, {}};
    if (options.stop || options.progress)
        sqlite3_progress_handler(src, 20000, &Watch::Tick, &watch);
    sqlite3_stmt* stmt = nullptr;
    int failedCall = 0; // the system's error of a failed write (SQLite keeps none)
    int rc = sqlite3_prepare_v2(src, "VACUUM INTO ?", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray target = QFile::encodeName(tmp);
        sqlite3_bind_text(stmt, 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
        failedCall = errno;
    }
    if (Hook())
        rc = Hook()(1, rc);
    if (rc == SQLITE_INTERRUPT && watch.stopped)
        *error = QStringLiteral("已停止");
    else if (rc != SQLITE_DONE)
        *error = CopyRefusedByTheDisk(rc, failedCall) ? DbDiskFullCopyText() : EngineText(src, rc);
    sqlite3_progress_handler(src, 0, nullptr, nullptr);
    sqlite3_finalize(stmt);
    {
        QMutexLocker lock(&Copies().mutex);
        Copies().handles.remove(src);
    }
    sqlite3_close(src);
    return rc == SQLITE_DONE;
}

bool ReplaceFile(const QString& from, const QString& to)
{
    // the copy on the disk (VACUUM INTO does not flush it), then in place in one step, over
    // the old one; the owner's only
    return AtomicFile::Install(from, to, nullptr, 0600);
}

const QString kRestorePrefix = QStringLiteral("vendaron_restore:");

} // namespace

namespace Backup {

void SetStepHookForTests(StepHook hook)
{
    Hook() = std::move(hook);
}

void SetLeftoverRestoresHookForTests(std::function<void(const QStringList& listed)> hook)
{
    ListedHook() = std::move(hook);
}

void CancelRunningCopies()
{
    QMutexLocker lock(&Copies().mutex);
    for (sqlite3* db : std::as_const(Copies().handles))
        sqlite3_interrupt(db);
}

QString TemporaryNameBeside(const QString& path)
{
    return DbTemporaryNameBeside(path);
}

void RemoveLeftoverTemporaries(const QString& path)
{
    const QFileInfo fi(path);
    const QDir dir = fi.absoluteDir();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const auto [of, pid] = AtomicFile::WriterOf(name);
        // the names of the copies and those of the files written whole (AtomicFile: hidden)
        if ((of == fi.fileName() || of == QLatin1Char('.') + fi.fileName()) && AtomicFile::WriterGone(pid))
            QFile::remove(dir.filePath(name));
    }
}

void RemoveLeftoverTemporariesIn(const QString& folder)
{
    // its subfolders too (产品构成/, the network mirror 网络数据/…), where files are written
    // whole through temporaries of the same form; links are not followed
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file = it.nextFileInfo();
        if (!file.isSymLink() && AtomicFile::WriterGone(AtomicFile::WriterOf(file.fileName()).second)) {
            // the files of a set a killed writer left halfway go in (or back) first
            TextFile::FinishWritesTogether(file.absolutePath());
            QFile::remove(file.filePath());
        }
    }
}

QString RestoreDatabaseName()
{
    return QStringLiteral("%1%2:%3")
        .arg(kRestorePrefix)
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

void RemoveLeftoverRestores(const QString& maintenanceConninfo)
{
    QStringList names;
    try {
        CDbConnection conn;
        conn.Open(DbServerLocation(maintenanceConninfo));
        // a database a session uses is a restore running on some workstation
        CRecordset rs;
        rs.OpenReadOnly(conn, QStringLiteral("SELECT d.datname FROM pg_database d WHERE NOT EXISTS "
                                             "(SELECT 1 FROM pg_stat_activity a WHERE a.datname=d.datname)"));
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.GetValue(0).toString().startsWith(kRestorePrefix))
                names << rs.GetValue(0).toString();
        rs.Close();
        conn.Close();
    } catch (const CDbException&) {
        return;
    }
    if (ListedHook())
        ListedHook()(names);
    static const QRegularExpression form(QStringLiteral("^%1(\\d+):[0-9a-f]+$").arg(kRestorePrefix));
    for (const QString& name : names) {
        const QRegularExpressionMatch m = form.match(name);
        if (!m.hasMatch() || !AtomicFile::WriterGone(m.captured(1).toLongLong()))
            continue;
        try {
            // never forced: a restore that has come into it since it was listed keeps it
            CPgEngine::DropDatabase(maintenanceConninfo, name, false);
        } catch (const CDbException&) {
            // in use, or tried again at the next start
        }
    }
}

bool MakePrivate(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool HoldsAccountSet(const QString& path, QString* why)
{
    QString reason;
    const QFileInfo info(path);
    bool ok = false;
    if (!info.isFile()) {
        reason = QStringLiteral("文件不存在");
    } else if (info.size() == 0) {
        reason = QStringLiteral("文件是空的(0字节)");
    } else if (sqlite3* db = OpenReadOnly(path, &reason)) {
        int rc = SQLITE_OK;
        const QString check = QueryText(db, "PRAGMA quick_check", QString(), &rc);
        if (rc != SQLITE_ROW) {
            reason = EngineText(db, rc);
        } else if (check != QLatin1String("ok")) {
            reason = QStringLiteral("检查未通过：") + check;
        } else {
            ok = true;
            for (const char* table : kAccountSetTables) {
                QueryText(db, "SELECT name FROM sqlite_master WHERE type='table' AND name=?", QString::fromUtf8(table),
                          &rc);
                if (rc != SQLITE_ROW) {
                    reason = QStringLiteral("没有帐套的数据表“%1”").arg(QString::fromUtf8(table));
                    ok = false;
                    break;
                }
            }
        }
        sqlite3_close(db);
    }
    if (!ok && why)
        *why = reason;
    return ok;
}

bool CopyDatabaseFile(const QString& source, const QString& target, QString* error, const CopyOptions& options)
{
    QString reason;
    const QString tmp = TemporaryNameBeside(target);
    bool ok = CopyTo(source, tmp, &reason, options);
    if (ok && !(options.check ? options.check(tmp, &reason) : HoldsAccountSet(tmp, &reason))) {
        reason = QStringLiteral("副本不是完整的帐套：") + reason;
        ok = false;
    }
    if (ok && !MakePrivate(tmp)) {
        reason = QStringLiteral("无法设置“%1”的权限").arg(tmp);
        ok = false;
    }
    if (ok && !ReplaceFile(tmp, target)) {
        reason = QStringLiteral("无法写入“%1”").arg(target);
        ok = false;
    }
    if (!ok) {
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
        if (error)
            *error = reason;
    }
    return ok;
}

bool CopyDatabase(CDbConnection& conn, const QString& target, QString* error, const CopyOptions& options)
{
    QString reason;
    if (!conn.IsOpen())
        reason = QStringLiteral("数据库未打开");
    else if (!dynamic_cast<CSqliteEngine*>(conn.Engine()))
        reason = QStringLiteral("服务器数据库不能这样复制");
    else
        return CopyDatabaseFile(conn.Path(), target, error, options);
    if (error)
        *error = reason;
    return false;
}

} // namespace Backup
