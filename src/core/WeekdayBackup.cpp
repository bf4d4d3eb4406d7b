#include "core/WeekdayBackup.h"

#include <QFile>
#include <QFileInfo>

namespace WeekdayBackup {

QString WeekdayName(int weekday)
{
    static const char* const names[7] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    return QString::fromUtf8(names[((weekday % 7) + 7) % 7]);
}

QString CopyPath(const QString& dataDir, int weekday)
{
    return dataDir + QStringLiteral("Qelvo备份(") + WeekdayName(weekday) + QStringLiteral(").mdb");
}

int WeekdayOf(const QDateTime& time)
{
    return time.date().dayOfWeek() % 7;
}

namespace {

Result MakeToday(const QString& today, const QDateTime& now, const CopyFunction& copy, QString* error)
{
    const QFileInfo existing(today);
    // a copy of this weekday made today stays; one from an earlier week (or an empty
    // file left by a broken copy) is replaced
    if (existing.isFile() && existing.size() > 0 && existing.lastModified().date() >= now.date())
        return Result::Kept;
    QString reason;
    if (!copy(today, &reason)) {
        if (error)
            *error = reason;
        return Result::Failed;
    }
    QFile stamped(today);
    if (stamped.open(QIODevice::ReadWrite))
        stamped.setFileTime(now, QFileDevice::FileModificationTime);
    return Result::Made;
}

} // namespace

Result Rotate(const QString& dataDir, const QDateTime& now, const CopyFunction& copy, QString* error)
{
    const int n = WeekdayOf(now);
    const Result result = MakeToday(CopyPath(dataDir, n), now, copy, error);
    const QString tomorrow = CopyPath(dataDir, (n + 1) % 7);
    if (QFileInfo::exists(tomorrow))
        QFile::remove(tomorrow);
    return result;
}

} // namespace WeekdayBackup
