#pragma once
// The after-sales statistics (统计 of the after-sales register): the records of 售后登计表
// received in a month or a range of months of the current year are counted into the totals
// of the register's boxes, and 责任部门 is rebuilt: every department record is reset, then
// each department with records in the period gets its counts within and outside the
// warranty and the collected remarks (the latest counted first, at most 250 bytes). A
// department without a record in 责任部门 gets one. The reset and the counts are written
// in one unit of work: a failure leaves 责任部门 as it was.

#include "save/SaveOutcome.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <optional>

class CDbConnection;

namespace AfterSalesStats {

// A period of whole days: from its first day's 00:00:00 to before the day after its last.
struct Period {
    QDateTime from, before;
};

// The period of a 月份 text of that year: "3" (March), "3-5" (March to May; the "-" after
// the first character). nullopt, with the refusal in *refusal, when a month is not 1 to 12.
std::optional<Period> PeriodOf(const QString& monthText, int year, QString* refusal = nullptr);
// The refusal of a 月份 text that names no month.
QString MonthRefusal();

// The register's records of the period, in key order: the condition after the table name
// and its values, for the editor that shows them afterwards.
QString PeriodCondition();
QVariantList PeriodParams(const Period& period);

// The totals shown in the register's boxes.
struct Totals {
    qlonglong total = 0, done = 0, open = 0; // 总数, 已处理, 未处理 (sums of 数量)
    double repairCost = 0, charge = 0;       // 维修成本, 收费金额
};

// Counts the period's records and rebuilds 责任部门 (see above). Saved with the totals in
// *totals, or Failed with the database's message (nothing changed).
CSaveOutcome Count(CDbConnection& conn, const Period& period, Totals* totals);

// 统计 as the register's button runs it: the period of the 月份 text in that year (a text
// naming no month is Refused with MonthRefusal(), field 月份, and nothing is written), then
// Count. The editor then shows the totals and the period's records (PeriodCondition).
struct CStatistics {
    CSaveOutcome outcome;
    Totals totals;
    std::optional<Period> period;
};
CStatistics RunStatistics(CDbConnection& conn, const QString& monthText, int year);

} // namespace AfterSalesStats
