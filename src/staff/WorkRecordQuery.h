#pragma once
// The work records (工作记录) as the staff screens read them, without a window: a date range
// from its texts, the sums per employee and per process of the records of a range, the
// accepted quantities per day, and the record lists of the employee screen. Every value is
// bound. A range runs from the start day 00:00:00 to before the day after the end day.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <optional>

class CDbConnection;
class CJobProgress;

namespace WorkRecordQuery {

struct Range {
    QDateTime from; // the start day at 00:00:00
    QDateTime to;   // the day after the end day at 00:00:00 (not included)
};
// The range of two date texts "2026-3-1" (strictly read); nullopt when either is no date
// or the end lies before the start.
std::optional<Range> RangeOf(const QString& fromText, const QString& toText);

// The sums of a group of records.
struct Sums {
    double wage = 0;      // 工资
    double hours = 0;     // 工时
    double inspected = 0; // 产品总数
    double passed = 0;    // 合格数
};

// Per 工号 (blanks at both ends removed, letter case kept: "a01" is not "A01") the sums of
// the records accepted in the range, added in the records' order; records without 工号 left
// out.
// job, when given (the sums are read beside the window), hears the records added and may
// stop the read (CJobStopped).
QHash<QString, Sums> ByEmployee(CDbConnection& conn, const Range& range, CJobProgress* job = nullptr);
// Per 工序编码 the sums of the records accepted (byAcceptance) or dispatched in the range;
// records without 工序编码 left out.
QHash<qlonglong, Sums> ByProcess(CDbConnection& conn, const Range& range, bool byAcceptance,
                                 CJobProgress* job = nullptr);
// Per day after the start (0..30) the inspected and passed quantities of the records of the
// processes given, accepted (or dispatched) in the range, by the day of 验收时间; records
// without 验收时间 or outside the 31 days left out.
struct Day {
    int index = 0;
    QString label; // the date "yyyy-MM-dd"
    double inspected = 0, passed = 0;
};
QVector<Day> ByDay(CDbConnection& conn, const Range& range, bool byAcceptance, const QVector<qlonglong>& processes);

// A query with its bound values.
struct Query {
    QString sql;
    QVariantList params;
};
// " AND (仓库代号=? OR …)" of the warehouses given (empty: no condition).
Query WarehouseCondition(const QStringList& codes);
// The records of an employee (工号 compared without blanks at both ends) or of a process
// (工序编码), within the warehouses, accepted or dispatched in the range, only those with a
// failure reason when failedOnly; ordered by 验收时间.
Query EmployeeRecords(const QStringList& warehouses, const QString& number, const Range& range, bool byAcceptance,
                      bool failedOnly);
Query ProcessRecords(const QStringList& warehouses, qlonglong process, const Range& range, bool byAcceptance,
                     bool failedOnly);
// The statistics' list: every record accepted (or dispatched) in the range, of the process
// named (when not empty), with a failure reason (when failedOnly), ordered by order.
Query PeriodRecords(const Range& range, bool byAcceptance, const QString& processName, bool failedOnly,
                    const QString& order);

} // namespace WorkRecordQuery
