// Backup and restore of an account set's database: copies through the engine's own copy,
// checked, then put in place in one rename.
#include "admin/DataBackup.h"

#include "admin/DataBackupFile.h"
#include "admin/DataBackupServer.h"
#include "admin/SqliteFileCheck.h"
#include "core/AtomicFile.h"
#include "core/Backup.h"
#include "core/SqliteSchema.h"
#include "core/TextFile.h"
#include "core/WeekdayBackup.h"
#include "db/Connection.h"
#include "db/ConnectionArchive.h"
#include "db/DbEngine.h"
#include "db/DbErrors.h"
#include "db/SqliteEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

const QString kDatabaseName = QStringLiteral("Qelvo.mdb");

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

bool RenameOver(const QString& from, const QString& to)
{
    // rename(2): the new file takes the name in one step
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Keeps the file at path also as keep, a name that is not taken (a second name, or a copy
// where links are refused).
bool KeepCopy(const QString& path, const QString& keep)
{
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(keep).constData()) == 0)
        return true;
    return !QFileInfo::exists(keep) && AtomicFile::Copy(path, keep);
}

// "<database>.<yyyyMMdd-HHmmss>.bak" beside it, a name no file has yet.
QString KeptName(const QString& live)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString keep = QStringLiteral("%1.%2.bak").arg(live, stamp);
    for (int n = 2; QFileInfo::exists(keep); ++n)
        keep = QStringLiteral("%1.%2-%3.bak").arg(live, stamp).arg(n);
    return keep;
}

JobOutcome Run(const DataBackup::JobRunner& run, const QString& title, const JobWork& work)
{
    return run ? run(title, work) : RunJobHere(work);
}

void Stopped(const CJobProgress& job)
{
    if (job.StopAsked())
        throw CJobStopped{};
}

} // namespace

namespace DataBackup {

QString DefaultBackupName(const QString& setPrefix, const QDate& today)
{
    return setPrefix + QStringLiteral("Qelvo备份(") + today.toString(QStringLiteral("yyyy年MM月dd日"))
        + QStringLiteral(").mdb");
}

QString DefaultServerBackupName(const QString& setPrefix, const QDate& today)
{
    return setPrefix + QStringLiteral("Qelvo服务器备份(") + today.toString(QStringLiteral("yyyy年MM月dd日"))
        + QStringLiteral(").dump");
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

Result BackupDatabase(CDbConnection& conn, const Folders& folders, const QString& target, bool replaceConfirmed,
                      const JobRunner& run)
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
    const bool server = conn.IsServer();
    const QString path = conn.Path();
    const int tables = server ? int(conn.TableNames().size()) : 0;
    // what an earlier copy to this file, killed halfway, left beside it
    Backup::RemoveLeftoverTemporaries(target);
    // the copy reads through a connection of its own: the program's stays as it is
    const JobOutcome out = Run(run, QStringLiteral("数据备份"), [&](CJobProgress& job) {
        QString why;
        bool ok = false;
        if (server) {
            job.SetStage(QStringLiteral("正在复制数据"), tables);
            int done = 0;
            ok = conn.DumpServerDatabase(target, &why, [&](const QString& table) {
                if (!table.isEmpty()) {
                    job.SetStage(QStringLiteral("正在复制数据“%1”").arg(table), tables);
                    job.SetProgress(done++, tables);
                }
                return !job.StopAsked();
            });
        } else {
            job.SetStage(QStringLiteral("正在复制数据"));
            Backup::CopyOptions options;
            options.stop = [&job] { return job.StopAsked(); };
            options.progress = [&job](qint64 done, qint64 total) {
                if (done >= total)
                    job.SetStage(QStringLiteral("正在检查备份文件"));
                else
                    job.SetProgress(done, total);
            };
            ok = Backup::CopyDatabaseFile(path, target, &why, options);
        }
        Stopped(job);
        if (!ok)
            throw CDbException(why);
        job.SetStoppable(false); // the copy is in place
        job.SetStage(QStringLiteral("正在复制设置文件"));
        for (const auto& [from, to] : SettingsCopies(folders, target)) {
            if (!TextFile::Exists(from))
                continue; // a file the account set does not have yet
            if (!TextFile::CopyFile(from, to))
                result.settingsFailed << to;
        }
    });
    result.ok = out.Done();
    result.stopped = out.Stopped();
    result.error = out.failure;
    return result;
}

bool CheckDatabaseFile(const QString& path, QString* why)
{
    try {
        DataBackupFile::CheckCopy(path, nullptr);
        return true;
    } catch (const CDbException& e) {
        if (why)
            *why = e.Description();
        return false;
    }
}

bool CheckRestoreSource(const CDbConnection& conn, const QString& source, QString* why)
{
    if (!QFileInfo(source).isFile()) {
        if (why)
            *why = QStringLiteral("文件“%1”不存在").arg(source);
        return false;
    }
    if (!conn.IsServer())
        return CheckDatabaseFile(source, why);
    try {
        DataBackupServer::CheckArchive(source);
        return true;
    } catch (const CDbException& e) {
        if (why)
            *why = e.Description();
        return false;
    }
}

QString OthersUsingText(int others)
{
    if (others >= 0)
        return DataBackupServer::OthersText(others);
    return QStringLiteral("其他工作站正在使用帐套：请让它们先退出程序，再恢复数据。");
}

namespace {

// The live file at rest as one file, which it is only when no other workstation has it
// open: false with the refusal otherwise.
bool SettleLive(const QString& live, QString* why)
{
    QString reason;
    if (CSqliteEngine::SettleFile(live, &reason))
        return true;
    const bool busy = reason == QStringLiteral("数据库“%1”正被其他连接使用").arg(live);
    *why = busy ? OthersUsingText(-1) : QStringLiteral("不能恢复数据：") + reason;
    return false;
}

// The program's connection opened again after a refusal, a failure or a stop; its failure is
// added to the result's.
void ReopenAfter(const std::function<void()>& reopen, Result* result)
{
    try {
        reopen();
    } catch (const CDbException& e) {
        result->error = (result->error.isEmpty() ? QString() : result->error + QStringLiteral("\r\n"))
            + QStringLiteral("重新打开数据库失败：") + e.Description();
        result->ok = false;
    }
}

// The program's own copy of the day, started with the program, holds the set open for a
// while: the restore waits for it beside the window and never takes it for another
// workstation. False after a stop (or a server that cannot be asked).
bool WaitForOwnCopy(CDbConnection& conn, const JobRunner& run, Result* result)
{
    if (!WeekdayBackup::OwnCopyRunning())
        return true;
    QString maintenance, database;
    if (conn.IsServer()) {
        try {
            const QString conninfo = PgArchive::ConninfoOf(conn);
            maintenance = PgArchive::ConninfoFor(conninfo, QStringLiteral("postgres"));
            database = PgArchive::DatabaseOf(conninfo);
        } catch (const CDbException& e) {
            result->error = e.Description();
            return false;
        }
    }
    const JobOutcome out = Run(run, QStringLiteral("数据恢复"), [&](CJobProgress& job) {
        job.SetStage(QStringLiteral("正在等待今天的数据备份完成"));
        if (!WeekdayBackup::WaitForOwnCopy([&job] { return job.StopAsked(); }))
            throw CJobStopped{};
        // the copy's sessions on the server end a moment after it (this connection is one)
        for (int i = 0; !database.isEmpty() && i < 100 && PgArchive::SessionsOn(maintenance, database) > 1; ++i) {
            job.ThrowIfStopAsked();
            QThread::msleep(50);
        }
    });
    result->stopped = out.Stopped();
    if (out.Failed())
        result->error = out.failure;
    return out.Done();
}

} // namespace

QString OthersUsingNow(CDbConnection& conn, const std::function<void()>& reopen)
{
    if (WeekdayBackup::OwnCopyRunning() || !conn.IsOpen())
        return {};
    if (conn.IsServer()) {
        try {
            const int others = PgArchive::OtherSessions(conn);
            return others > 0 ? OthersUsingText(others) : QString();
        } catch (const CDbException&) {
            return {}; // the restore's own check reports what is wrong with the server
        }
    }
    const QString live = conn.Path();
    conn.Close();
    QString why;
    const bool alone = SettleLive(live, &why);
    Result reopened;
    ReopenAfter(reopen, &reopened);
    if (alone)
        return reopened.error;
    return why;
}

namespace {

// The restore of a file database.
Result RestoreFile(CDbConnection& conn, const QString& source, const std::function<void()>& reopen,
                   const JobRunner& run)
{
    Result result;
    auto reopenAfter = [&] { ReopenAfter(reopen, &result); };
    const QString live = conn.Path();
    if (SameFile(live, source)) {
        result.error = QStringLiteral("“%1”就是正在使用的数据库").arg(source);
        return result;
    }
    // another workstation with the set open is refused before anything is copied: the file
    // is at rest as one file only when no one else has it open
    conn.Close();
    if (!SettleLive(live, &result.error)) {
        reopenAfter();
        return result;
    }
    // a workstation that writes into the set meanwhile makes the swap refuse (its rows would
    // be in the kept file only)
    const SqliteFileStamp untouched = StampOf(live);
    // what a restore killed halfway left beside the set
    Backup::RemoveLeftoverTemporaries(live);
    const QString stage = Backup::TemporaryNameBeside(live);
    const JobOutcome out = Run(run, QStringLiteral("数据恢复"), [&](CJobProgress& job) {
        const SqliteSchema::Objects checked = DataBackupFile::CheckCopy(source, &job);
        DataBackupFile::BuildFresh(source, checked, stage, &job);
    });
    if (!out.Done()) {
        QFile::remove(stage);
        result.stopped = out.Stopped();
        result.error = out.Stopped() ? QString() : QStringLiteral("备份文件不能使用：") + out.failure;
        reopenAfter();
        return result;
    }
    // a workstation that opened the set meanwhile, or wrote into it, is refused as well
    if (!SettleLive(live, &result.error) || !(StampOf(live) == untouched)) {
        if (result.error.isEmpty())
            result.error = OthersUsingText(-1);
        QFile::remove(stage);
        reopenAfter();
        return result;
    }
    const QString keep = KeptName(live);
    if (!KeepCopy(live, keep)) {
        QFile::remove(stage);
        result.error = QStringLiteral("无法保留原数据库“%1”").arg(keep);
        reopenAfter();
        return result;
    }
    if (!RenameOver(stage, live)) {
        QFile::remove(stage);
        QFile::remove(keep);
        result.error = QStringLiteral("无法写入“%1”").arg(live);
        reopenAfter();
        return result;
    }
    result.ok = true;
    result.kept = keep;
    try {
        reopen();
    } catch (const CDbException& e) {
        // the old database goes back into place
        RenameOver(keep, live);
        result.ok = false;
        result.kept.clear();
        result.error = QStringLiteral("恢复的数据库不能打开：") + e.Description();
        reopenAfter();
    }
    return result;
}

// The restore of a server database.
Result RestoreServer(CDbConnection& conn, const QString& source, const std::function<void()>& reopen,
                     const JobRunner& run)
{
    Result result;
    auto reopenAfter = [&] { ReopenAfter(reopen, &result); };
    QString conninfo;
    try {
        conninfo = PgArchive::ConninfoOf(conn);
        // refused at once while other workstations are connected: no wait for their locks
        if (const int others = PgArchive::OtherSessions(conn); others > 0) {
            result.error = OthersUsingText(others);
            return result;
        }
    } catch (const CDbException& e) {
        result.error = e.Description();
        return result;
    }
    QString fresh;
    JobOutcome out;
    {
        // while the new set is made, no workstation writes into the set (its rows would be in
        // the kept database only): a writer waits for the end of this unit of work, and is then
        // connected, which refuses the swap
        std::unique_ptr<CUnitOfWork> hold;
        try {
            hold = std::make_unique<CUnitOfWork>(conn);
            QStringList tables;
            for (const QString& t : conn.TableNames())
                tables << DbQuoteName(t);
            conn.Engine()->ExecRaw(QStringLiteral("LOCK TABLE %1 IN SHARE MODE").arg(tables.join(QStringLiteral(", "))));
        } catch (const CDbException& e) {
            result.error = e.Description();
            return result;
        }
        out = Run(run, QStringLiteral("数据恢复"), [&](CJobProgress& job) {
            fresh = DataBackupServer::BuildFresh(conninfo, source, &job);
        });
    }
    if (!out.Done()) {
        result.stopped = out.Stopped();
        result.error = out.Stopped() ? QString() : QStringLiteral("备份文件不能使用：") + out.failure;
        return result;
    }
    conn.Close();
    try {
        result.kept = DataBackupServer::PutInPlace(conninfo, fresh);
    } catch (const CDbException& e) {
        DataBackupServer::DropFresh(conninfo, fresh);
        result.error = e.Description();
        reopenAfter();
        return result;
    }
    result.ok = true;
    try {
        reopen();
    } catch (const CDbException& e) {
        // the replaced database goes back into place
        try {
            const QString failed = DataBackupServer::PutInPlace(conninfo, result.kept);
            DataBackupServer::DropFresh(conninfo, failed);
        } catch (const CDbException&) {
        }
        result.ok = false;
        result.kept.clear();
        result.error = QStringLiteral("恢复的数据库不能打开：") + e.Description();
        reopenAfter();
    }
    return result;
}

} // namespace

Result RestoreDatabase(CDbConnection& conn, const QString& source, const std::function<void()>& reopen,
                       const JobRunner& run)
{
    Result result;
    if (!conn.IsOpen()) {
        result.error = QStringLiteral("数据库未打开");
        return result;
    }
    if (conn.InWork()) {
        result.error = QStringLiteral("事务未结束，不能恢复数据");
        return result;
    }
    if (!QFileInfo(source).isFile()) {
        result.error = QStringLiteral("文件“%1”不存在").arg(source);
        return result;
    }
    if (!WaitForOwnCopy(conn, run, &result))
        return result;
    return conn.IsServer() ? RestoreServer(conn, source, reopen, run) : RestoreFile(conn, source, reopen, run);
}

} // namespace DataBackup
