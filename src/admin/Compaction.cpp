// Compaction: VACUUM INTO a checked copy beside the database, then one rename.
#include "admin/Compaction.h"

#include "admin/DataBackup.h"
#include "admin/DataBackupStop.h"
#include "admin/SqliteFileCheck.h"
#include "core/AtomicFile.h"
#include "core/Backup.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/SqliteEngine.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace Compaction {

namespace {

const QString kOthers = QStringLiteral("其他工作站正在使用帐套：请让它们先退出程序，再压缩数据。");

JobOutcome Run(const JobRunner& run, const JobWork& work)
{
    return run ? run(QStringLiteral("数据压缩"), work) : RunJobHere(work);
}

// The server vacuums each table of the set in turn; a stop between two loses nothing.
Result CompactServer(CDbConnection& conn, const JobRunner& run)
{
    Result result;
    const QStringList tables = conn.TableNames();
    const JobOutcome out = Run(run, [&](CJobProgress& job) {
        // a stop cancels the table's VACUUM: what the server did of it stays done, and loses nothing
        CJobStatementStop statementStop(conn, &job);
        for (int i = 0; i < tables.size(); ++i) {
            job.ThrowIfStopAsked();
            job.SetStage(QStringLiteral("正在压缩“%1”").arg(tables[i]), tables.size());
            job.SetProgress(i, tables.size());
            try {
                conn.Eng().ExecRaw(QStringLiteral("VACUUM ") + DbQuoteName(tables[i]));
            } catch (const CDbException&) {
                job.ThrowIfStopAsked();
                throw;
            }
        }
    });
    result.ok = out.Done();
    result.stopped = out.Stopped();
    if (out.Failed())
        result.error = QStringLiteral("压缩数据库失败：") + out.failure;
    return result;
}

} // namespace

QString TemporaryPath(const QString& dataDir, const QString& setPrefix)
{
    return dataDir + setPrefix + QStringLiteral("Qelvo_1.mdb");
}

Result CompactDatabase(CDbConnection& conn, const QString& temporary, const std::function<void()>& reopen,
                       const JobRunner& run)
{
    return CompactDatabase(
        conn, temporary, reopen, [](const QString& path, QString* why) { return Backup::HoldsAccountSet(path, why); },
        run);
}

Result CompactDatabase(CDbConnection& conn, const QString& temporary, const std::function<void()>& reopen,
                       const FileCheck& check, const JobRunner& run)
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
    if (conn.IsServer())
        return CompactServer(conn, run);
    auto reopenAfter = [&] {
        try {
            reopen();
        } catch (const CDbException& e) {
            result.ok = false;
            result.error = (result.error.isEmpty() ? QString() : result.error + QStringLiteral("\r\n"))
                + QStringLiteral("重新打开数据库失败：") + e.Description();
        }
    };
    const QString live = conn.Path();
    // what a compaction killed halfway left beside the temporary file
    Backup::RemoveLeftoverTemporaries(temporary);
    if (QFileInfo::exists(temporary) && !QFile::remove(temporary)) {
        result.error = QStringLiteral("无法删除上次留下的临时文件“%1”").arg(temporary);
        return result;
    }
    // the compacted file takes the database's name: refused at once while another
    // workstation has it open
    conn.Close();
    if (!CSqliteEngine::SettleFile(live)) {
        result.error = kOthers;
        reopenAfter();
        return result;
    }
    // a workstation that writes into the file meanwhile makes the rename refuse (its rows
    // would be lost with the old file)
    const SqliteFileStamp untouched = StampOf(live);
    // the copy, its check and its taking the database's name all run beside the window (making
    // the copy durable before the rename takes a while on a large set)
    bool othersMeanwhile = false;
    QString installError;
    const JobOutcome out = Run(run, [&](CJobProgress& job) {
        job.SetStage(QStringLiteral("正在压缩数据"));
        Backup::CopyOptions options;
        options.stop = [&job] { return job.StopAsked(); };
        options.progress = [&job](qint64 done, qint64 total) {
            if (done >= total)
                job.SetStage(QStringLiteral("正在检查压缩后的数据"));
            else
                job.SetProgress(done, total);
        };
        options.check = check;
        QString why;
        const bool ok = Backup::CopyDatabaseFile(live, temporary, &why, options);
        job.ThrowIfStopAsked();
        if (!ok)
            throw CDbException(why);
        // a workstation that opened the file meanwhile, or wrote into it, keeps it as it is
        if (!CSqliteEngine::SettleFile(live) || !(StampOf(live) == untouched)) {
            othersMeanwhile = true;
            QFile::remove(temporary);
        } else if (!AtomicFile::Install(temporary, live, &why)) {
            // the compacted copy on the disk (VACUUM INTO does not flush it) before it takes the
            // old file's place
            installError = why;
        }
    });
    if (!out.Done()) {
        QFile::remove(temporary);
        result.stopped = out.Stopped();
        if (out.Failed())
            result.error = QStringLiteral("压缩数据库失败：") + out.failure;
        reopenAfter();
        return result;
    }
    if (othersMeanwhile)
        result.error = kOthers;
    else if (!installError.isEmpty())
        result.error = installError;
    else
        result.ok = true;
    reopenAfter();
    return result;
}

} // namespace Compaction
