// Compaction: VACUUM INTO a checked copy beside the database, then one rename.
#include "admin/Compaction.h"

#include "admin/DataBackup.h"
#include "core/AtomicFile.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/SqliteEngine.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>

namespace Compaction {

QString TemporaryPath(const QString& dataDir, const QString& setPrefix)
{
    return dataDir + setPrefix + QStringLiteral("Qelvo_1.mdb");
}

Result CompactDatabase(CDbConnection& conn, const QString& temporary, const std::function<void()>& reopen)
{
    return CompactDatabase(conn, temporary, reopen, &DataBackup::CheckDatabaseFile);
}

Result CompactDatabase(CDbConnection& conn, const QString& temporary, const std::function<void()>& reopen,
                       const FileCheck& check)
{
    Result result;
    if (!conn.IsOpen()) {
        result.error = QStringLiteral("数据库未打开");
        return result;
    }
    if (conn.InWork()) {
        result.error = QStringLiteral("事务未结束，不能压缩数据库");
        return result;
    }
    if (conn.IsServer()) {
        try {
            conn.Eng().ExecRaw(QStringLiteral("VACUUM"));
            result.ok = true;
        } catch (const CDbException& e) {
            result.error = QStringLiteral("压缩数据库失败：") + e.Description();
        }
        return result;
    }
    const QString live = conn.Path();
    if (QFileInfo::exists(temporary) && !QFile::remove(temporary)) {
        result.error = QStringLiteral("无法删除上次留下的临时文件“%1”").arg(temporary);
        return result;
    }
    // the copy is written by the open connection in one read transaction
    sqlite3* db = conn.Handle();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray target = QFile::encodeName(temporary);
        sqlite3_bind_text(stmt, 1, target.constData(), int(target.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
    }
    const QString engineText = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    QString why;
    if (rc != SQLITE_DONE) {
        result.error = QStringLiteral("压缩数据库失败：") + engineText;
    } else if (!check(temporary, &why)) {
        result.error = QStringLiteral("压缩后的数据库检查未通过：") + why;
    }
    if (!result.error.isEmpty()) {
        if (QFileInfo(temporary).isFile())
            QFile::remove(temporary);
        return result;
    }
    QFile::setPermissions(temporary, QFile::permissions(live));
    conn.Close();
    // nothing of the old file may stay in a log beside it for the compacted one to take in
    if (!CSqliteEngine::SettleFile(live, &why)) {
        QFile::remove(temporary);
        result.error = QStringLiteral("压缩数据库失败：") + why;
    } else if (!AtomicFile::Install(temporary, live, &why)) {
        // the compacted copy on the disk (VACUUM INTO does not flush it) before it takes the
        // old file's place
        result.error = why;
    } else {
        result.ok = true;
    }
    try {
        reopen();
    } catch (const CDbException& e) {
        result.ok = false;
        result.error = (result.error.isEmpty() ? QString() : result.error + QStringLiteral("\r\n"))
            + QStringLiteral("重新打开数据库失败：") + e.Description();
    }
    return result;
}

} // namespace Compaction
