#pragma once
// The rolling backup copies of the database, one per weekday, in the data folder:
// "Qelvo备份(星期一).mdb" and so on. The first start of a day makes that day's copy; later
// starts of the same day keep it; every start removes tomorrow's copy, so that
// tomorrow's first start makes a fresh one. A copy left from an earlier week (no start
// on the day before) is replaced as well, not kept for another week. A copy is written
// under a temporary name of its own (two programs starting at once never share one),
// checked to hold an account set, made private (0600) and renamed over the old one only
// then, so a failed or empty copy leaves the previous one as it was. A file found at
// today's path is kept only when it passes the same check.

#include <QDateTime>
#include <QString>

#include <functional>

namespace WeekdayBackup {

// 星期天 … 星期六 for 0 … 6 (0 = Sunday).
QString WeekdayName(int weekday);
// D + "Qelvo备份(" + weekday name + ").mdb"
QString CopyPath(const QString& dataDir, int weekday);
// The weekday of a time (0 = Sunday).
int WeekdayOf(const QDateTime& time);

// Writes a complete copy to target, replacing it only on success; false with the reason.
using CopyFunction = std::function<bool(const QString& target, QString* error)>;
// True when the file at path is a whole copy of an account set; false with the reason.
using CheckFunction = std::function<bool(const QString& path, QString* why)>;

enum class Result { Made, Kept, Failed };

// Today's copy (by now): made when missing, empty, failing the check or last written
// before today's date; otherwise kept. The copy made is stamped with now. A failure
// (the copy, or its check) returns Failed with the reason in error and leaves the
// existing copy untouched. Then tomorrow's copy is removed. An empty check accepts every
// file that is not empty.
Result Rotate(const QString& dataDir, const QDateTime& now, const CopyFunction& copy, QString* error = nullptr,
              const CheckFunction& check = {});

// The program's own copy running beside the window (the start-up's): it holds the set open,
// so a command that needs the set alone (the restore) waits for it rather than taking it
// for another workstation. The start-up marks the copy before its thread starts and ends the
// mark when the thread is done.
void MarkOwnCopy(bool running);
bool OwnCopyRunning();
// Waits until no own copy runs; stop is asked now and then: false when it said stop.
bool WaitForOwnCopy(const std::function<bool()>& stop);

} // namespace WeekdayBackup
