// The stock list's period boxes.
#include "stock/StockPeriod.h"

#include "core/Utf8.h"
#include "db/SqlDialect.h"
#include "db/ValueText.h"
#include "common/BoxDate.h"

#include <QDateTime>

#include <algorithm>

namespace {

// The year is the first four characters, the month what stands from index 5 to the next dash or
// the end. "2024-3-15" has its second dash at index 6, so the month text is "3"; "2024-12" has
// none, so "12" is read.
bool MonthOf(const QString& from, int& year, int& month)
{
    if (!from.contains(QLatin1Char('-')))
        return false;
    year = int(ValueText::LeadingInteger(from.left(4)));
    const int dash = from.indexOf(QLatin1Char('-'), 5);
    // Clamped as a qlonglong before the cast: a long run of digits becomes 100 and is refused
    // below, where a bare cast to int could wrap to a valid month.
    month = int(std::clamp<qlonglong>(ValueText::LeadingInteger(dash < 0 ? from.mid(5) : from.mid(5, dash - 5)), -1, 100));
    return month >= 1 && month <= 12 && year >= 1;
}

// Month and day are written unpadded: 2024 and 2 give "2024-2-1" and "2024-2-29", the leap day
// coming from daysInMonth.
void SetMonth(QString& from, QString& to, int year, int month)
{
    from = QString::asprintf("%d-%d-1", year, month);
    to = QString::asprintf("%d-%d-%d", year, month, QDate(year, month, 1).daysInMonth());
}

} // namespace

namespace StockPeriod {

bool PrevMonth(QString& from, QString& to)
{
    int year = 0, month = 0;
    if (!MonthOf(from, year, month))
        return false;
    if (month == 1)
        SetMonth(from, to, year - 1, 12);
    else
        SetMonth(from, to, year, month - 1);
    return true;
}

bool NextMonth(QString& from, QString& to)
{
    int year = 0, month = 0;
    if (!MonthOf(from, year, month))
        return false;
    if (month == 12)
        SetMonth(from, to, year + 1, 1);
    else
        SetMonth(from, to, year, month + 1);
    return true;
}

QString Parse(const QString& from, const QString& to, QDate& fromDate, QDate& toDate)
{
    const QDateTime f = SqlDialect::ParseDateText(from.trimmed());
    if (!f.isValid())
        return T("日期1格式不对！");
    const QDateTime t = SqlDialect::ParseDateText(to.trimmed());
    if (!t.isValid())
        return T("日期2格式不对！");
    // Set only once both texts have parsed, so a refused second date leaves no new first one
    // behind; a time of day is dropped here.
    fromDate = f.date();
    toDate = t.date();
    return {};
}

QString ParseRange(const QString& from, const QString& to, bool contentQuery, QDate& fromDate, QDate& toDate)
{
    const QDate f = ParseBoxDate(from);
    if (!f.isValid())
        return contentQuery ? T("日期格1式不对！") : T("日期1格式不对！");
    const QDate t = ParseBoxDate(to);
    if (!t.isValid())
        return contentQuery ? T("日期格2式不对！") : T("日期2格式不对！");
    fromDate = f;
    toDate = t;
    return {};
}

} // namespace StockPeriod
