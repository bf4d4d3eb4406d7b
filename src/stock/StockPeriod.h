#pragma once
// The period boxes of the stock list (从 .. 到): a month back or on, and the check of the
// two dates. Window-free: a refusal comes back as its message, which the screen shows.

#include <QDate>
#include <QString>

namespace StockPeriod {

// The boxes one month back / on ("%d-%d-1" .. the month's last day); false (nothing
// changes) when from holds no "-" or no year and month.
bool PrevMonth(QString& from, QString& to);
bool NextMonth(QString& from, QString& to);
// The period's dates; the refusal "日期1格式不对！" or "日期2格式不对！" (dates unchanged), or
// an empty text when both are dates.
QString Parse(const QString& from, const QString& to, QDate& fromDate, QDate& toDate);
// The range of the movement query, each box a date as typed (ParseBoxDate): the refusal
// "日期1格式不对！" or "日期2格式不对！" ("日期格1式不对！"/"日期格2式不对！" for the content
// query), or an empty text when both are dates.
QString ParseRange(const QString& from, const QString& to, bool contentQuery, QDate& fromDate, QDate& toDate);

} // namespace StockPeriod
