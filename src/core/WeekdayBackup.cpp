/*
 * Makes today's copy of the database through functions the caller supplies and clears tomorrow's.
 * Rotate derives both paths from the one time it is given, and MakeToday decides whether to keep
 * or replace. Separately, a process-wide counter behind a mutex records the program's own running
 * copies, so that one thread can wait for a copy made on another.
 */
#include "core/WeekdayBackup.h"

#include "core/AtomicFile.h"
#include "core/Backup.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace WeekdayBackup {

QString WeekdayName(int weekday)
{
    static const char* const names[7] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    // The double remainder keeps the index in 0 to 6 for negative input too: -1 gives -1 + 7 = 6,
    // Saturday.
    return QString::fromUtf8(names[((weekday % 7) + 7) % 7]);
}

QString CopyPath(const QString& dataDir, int weekday)
{
    return dataDir + QStringLiteral("Qelvo备份(") + WeekdayName(weekday) + QStringLiteral(").mdb");
}

int WeekdayOf(const QDateTime& time)
{
    // Qt numbers Monday 1 to Sunday 7, so the remainder changes only Sunday, from 7 to 0.
    return time.date().dayOfWeek() % 7;
}

namespace {

bool Whole(const CheckFunction& check, const QString& path, QString* why)
{
    // A missing file also has size 0, so a copy function that reports success without writing
    // anything is caught here.
    if (QFileInfo(path).size() <= 0) {
        *why = QStringLiteral("副本是空的");
        return false;
    }
    return !check || check(path, why);
}

Result MakeToday(const QString& today, const QDateTime& now, const CopyFunction& copy, const CheckFunction& check,
                 QString* error)
{
    const QFileInfo existing(today);
    QString reason;
    // a whole copy of this weekday made today stays; one from an earlier week, an empty
    // file or anything else that is no account set is replaced
    if (existing.isFile() && existing.lastModified().date() >= now.date() && Whole(check, today, &reason))
        return Result::Kept;
    Backup::RemoveLeftoverTemporaries(today);
    const QString tmp = Backup::TemporaryNameBeside(today);
    bool ok = copy(tmp, &reason);
    if (ok && !Whole(check, tmp, &reason))
        ok = false;
    if (ok && !Backup::MakePrivate(tmp)) {
        reason = QStringLiteral("无法设置“%1”的权限").arg(tmp);
        ok = false;
    }
    // the copy on the disk (VACUUM INTO does not flush it) before it takes the old copy's place
    if (ok && !AtomicFile::Install(tmp, today, &reason, 0600))
        ok = false;
    if (!ok) {
        QFile::remove(tmp);
        if (error)
            *error = reason;
        return Result::Failed;
    }
    // The next call compares this modification time with its own now, so the stamp must come from
    // the caller's clock.
    QFile stamped(today);
    if (stamped.open(QIODevice::ReadWrite))
        stamped.setFileTime(now, QFileDevice::FileModificationTime);
    return Result::Made;
}

} // namespace

Result Rotate(const QString& dataDir, const QDateTime& now, const CopyFunction& copy, QString* error,
              const CheckFunction& check)
{
    const int n = WeekdayOf(now);
    const Result result = MakeToday(CopyPath(dataDir, n), now, copy, check, error);
    // Saturday wraps round: (6 + 1) % 7 = 0, Sunday.
    const QString tomorrow = CopyPath(dataDir, (n + 1) % 7);
    if (QFileInfo::exists(tomorrow))
        QFile::remove(tomorrow);
    return result;
}

namespace {

struct OwnCopies {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

OwnCopies& Own()
{
    static OwnCopies own;
    return own;
}

} // namespace

void MarkOwnCopy(bool running)
{
    OwnCopies& own = Own();
    {
        const std::lock_guard<std::mutex> lock(own.mutex);
        // A count, not a flag: when one of two overlapping copies ends, 2 becomes 1 and waiters
        // keep waiting.
        own.running = running ? own.running + 1 : qMax(0, own.running - 1);
    }
    own.ended.notify_all();
}

bool OwnCopyRunning()
{
    OwnCopies& own = Own();
    const std::lock_guard<std::mutex> lock(own.mutex);
    return own.running > 0;
}

bool WaitForOwnCopy(const std::function<bool()>& stop)
{
    OwnCopies& own = Own();
    std::unique_lock<std::mutex> lock(own.mutex);
    while (own.running > 0) {
        // stop runs with the mutex held, so it must not call MarkOwnCopy or OwnCopyRunning. The
        // timed wait below lets it be asked again even when no copy ends.
        if (stop && stop())
            return false;
        own.ended.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace WeekdayBackup
