// Backup and restore of an account set's database: copies through the engine's own copy,
// checked, then put in place in one rename.
#include "admin/DataBackup.h"

#include "admin/SqliteFileCheck.h"
#include "core/AtomicFile.h"
#include "core/Backup.h"
#include "core/TextFile.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/SqliteEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kDatabaseName = QStringLiteral("Qelvo.mdb");

// Tables every account set has had: a file without them is no account set's database.
QString Canonical(const QString& path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

bool SameFile(const QString& a, const QString& b)
{
    return Canonical(a) == Canonical(b);
}

// An account set's live database in the data folder: "<prefix>Qelvo.mdb" there.
bool IsAccountSetDatabase(const QString& dataDir, const QString& path)
{
    const QFileInfo fi(path);
    return fi.fileName().endsWith(kDatabaseName) && SameFile(fi.absolutePath(), dataDir);
}

} // namespace

bool DataBackup::CheckDatabaseFile(const QString& path, QString* why)
{
    static const SqliteFileKind kind{QStringLiteral("“%1”不是数据库文件"),
                                     QStringLiteral("“%1”不是完好的数据库文件(完整性检查未通过)"),
                                     QStringLiteral("“%1”不是帐套的数据库：没有数据表“%2”"), "PRAGMA integrity_check"};
    static const QStringList tables{QStringLiteral("产品"), QStringLiteral("仓库"), QStringLiteral("用户密码"),
                                    QStringLiteral("收支明细表0")};
    return CheckSqliteFile(path, tables, kind, why);
}

namespace {

bool IsServerDump(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

bool RenameOver(const QString& from, const QString& to)
{
    // rename(2): the new file takes the name in one step
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Keeps the file at path also as keep (a second name, or a copy where links are refused).
bool KeepCopy(const QString& path, const QString& keep)
{
    QFile::remove(keep);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(keep).constData()) == 0)
        return true;
    return AtomicFile::Copy(path, keep);
}

} // namespace

namespace DataBackup {

QString DefaultBackupName(const QString& setPrefix, const QDate& today)
{
    return setPrefix + QStringLiteral("Qelvo备份(") + today.toString(QStringLiteral("yyyy年MM月dd日"))
        + QStringLiteral(").mdb");
}

QString DefaultRestoreName(const QString& setPrefix, int year)
{
    return setPrefix + QStringLiteral("Qelvo备份(%1).mdb").arg(year);
}

QVector<std::pair<QString, QString>> SettingsCopies(const Folders& folders, const QString& chosen)
{
    QVector<std::pair<QString, QString>> copies;
    const int at = chosen.indexOf(kDatabaseName, 1, Qt::CaseSensitive);
    if (at <= 0)
        return copies;
    const QString prefix = chosen.left(at);
    for (const char* name : {"Config.txt", "字体.dat", "字体2.dat"})
        copies.push_back({folders.appDir + QString::fromUtf8(name), prefix + QString::fromUtf8(name)});
    for (const char* name : {"产品类别.txt", "消费类别.txt", "客户类别.txt", "供应商类别.txt", "员工类别.txt",
                             "银行名称.txt", "Info.txt"})
        copies.push_back(
            {folders.dataDir + folders.setPrefix + QString::fromUtf8(name), prefix + QString::fromUtf8(name)});
    return copies;
}

Result BackupDatabase(CDbConnection& conn, const Folders& folders, const QString& target, bool replaceConfirmed)
{
    Result result;
    if (target.trimmed().isEmpty()) {
        result.error = QStringLiteral("没有选择备份文件");
        return result;
    }
    if (!conn.IsOpen()) {
        result.error = QStringLiteral("数据库未打开");
        return result;
    }
    if ((!conn.IsServer() && SameFile(conn.Path(), target)) || IsAccountSetDatabase(folders.dataDir, target)) {
        result.error = QStringLiteral("“%1”是帐套的数据库文件，不能用作备份文件").arg(target);
        return result;
    }
    if (QFileInfo::exists(target) && !replaceConfirmed) {
        result.error = QStringLiteral("文件“%1”已经存在").arg(target);
        return result;
    }
    if (QFileInfo(target).isDir()) {
        result.error = QStringLiteral("“%1”是文件夹").arg(target);
        return result;
    }
    result.ok = conn.IsServer() ? conn.DumpServerDatabase(target, &result.error)
                                : Backup::CopyDatabase(conn, target, &result.error);
    if (!result.ok)
        return result;
    for (const auto& [from, to] : SettingsCopies(folders, target)) {
        if (!TextFile::Exists(from))
            continue; // a file the account set does not have yet
        if (!TextFile::CopyFile(from, to))
            result.settingsFailed << to;
    }
    return result;
}

bool CheckRestoreSource(const CDbConnection& conn, const QString& source, QString* why)
{
    QString reason;
    bool ok = false;
    if (!QFileInfo(source).isFile())
        reason = QStringLiteral("文件“%1”不存在").arg(source);
    else if (conn.IsServer())
        ok = IsServerDump(source);
    else
        ok = CheckDatabaseFile(source, &reason);
    if (!ok && reason.isEmpty())
        reason = QStringLiteral("“%1”不是服务器数据库的备份").arg(source);
    if (!ok && why)
        *why = reason;
    return ok;
}

Result RestoreDatabase(CDbConnection& conn, const QString& source, const std::function<void()>& reopen)
{
    Result result;
    auto reopenAfter = [&](const QString& failure) {
        try {
            reopen();
        } catch (const CDbException& e) {
            result.error = (failure.isEmpty() ? QString() : failure + QStringLiteral("\r\n"))
                + QStringLiteral("重新打开数据库失败：") + e.Description();
            result.ok = false;
        }
    };
    if (!conn.IsOpen()) {
        result.error = QStringLiteral("数据库未打开");
        return result;
    }
    if (conn.InWork()) {
        result.error = QStringLiteral("事务未结束，不能恢复数据");
        return result;
    }
    if (!CheckRestoreSource(conn, source, &result.error))
        return result;
    if (conn.IsServer()) {
        // pg_restore in one transaction: a failure leaves the database as it was
        result.ok = conn.RestoreServerDatabase(source, &result.error);
        reopenAfter(result.ok ? QString() : result.error);
        return result;
    }
    const QString live = conn.Path();
    if (SameFile(live, source)) {
        result.error = QStringLiteral("“%1”就是正在使用的数据库").arg(source);
        return result;
    }
    // the copy beside the database, checked before anything of the live file changes
    const QString stage = Backup::TemporaryNameBeside(live);
    QString why;
    if (!Backup::CopyDatabaseFile(source, stage, &why) || !CheckDatabaseFile(stage, &why)) {
        QFile::remove(stage);
        result.error = QStringLiteral("备份文件不能使用：") + why;
        return result;
    }
    conn.Close();
    // the live file at rest as one file first: nothing of it stays in a log beside it that
    // the kept copy would lack or the restored file would take in
    if (!CSqliteEngine::SettleFile(live, &why)) {
        QFile::remove(stage);
        result.error = QStringLiteral("不能恢复数据：") + why;
        reopenAfter(result.error);
        return result;
    }
    const QString keep = live + QStringLiteral(".bak");
    if (!KeepCopy(live, keep)) {
        QFile::remove(stage);
        result.error = QStringLiteral("无法保留原数据库“%1”").arg(keep);
        reopenAfter(result.error);
        return result;
    }
    if (!RenameOver(stage, live)) {
        QFile::remove(stage);
        result.error = QStringLiteral("无法写入“%1”").arg(live);
        reopenAfter(result.error);
        return result;
    }
    result.ok = true;
    try {
        reopen();
    } catch (const CDbException& e) {
        // the old database goes back into place
        RenameOver(keep, live);
        KeepCopy(live, keep);
        result.ok = false;
        result.error = QStringLiteral("恢复的数据库不能打开：") + e.Description();
        reopenAfter(result.error);
    }
    return result;
}

} // namespace DataBackup
