/*
 * Works out the period, cost share, profit and note texts of a cash-book view and stores its
 * figures in the matching row of a report table. Both report writers hand callbacks to
 * WriteReport, which walks the rows once, adds up the four amount columns after a row's possible
 * change and then fills the totals row, so the totals include what the same pass wrote. Rows are
 * matched by position, not by label: in first-column order the totals row comes first and the row
 * k places after it is day or month k.
 */
#include "finance/LedgerViews.h"

#include "core/Gbk.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "db/DbValues.h"

#include <cmath>

namespace {

// SetAmounts and the sums in WriteReport use this order, so index 3 is 利润; reordering the names
// would put figures into the wrong columns.
const char* const kAmounts[] = {"收入", "支出", "平均成本", "利润"};

QString EmptyReportText(const QString& table)
{
    return T("%1中没有记录，报表未写入！").arg(table);
}

// Walks the report rows after its totals row; writeRow(k, rs) may change row k and returns
// true when it did. Then writes the totals. One unit of work.
template <typename WriteRow, typename WriteTotals>
CSaveOutcome WriteReport(CDbConnection& conn, const QString& table, WriteRow writeRow, WriteTotals writeTotals)
{
    try {
        CUnitOfWork unit(conn);
        CRecordset rs;
        rs.Open(conn, T("SELECT * FROM ") + table + T(" ORDER BY 1"));
        if (rs.IsEOF())
            return CSaveOutcome::Refusal(EmptyReportText(table));
        double sums[4] = {0, 0, 0, 0};
        // Steps over the totals row, which would otherwise be added to itself; the row reached
        // here is k = 1.
        rs.MoveNext();
        for (int k = 1; !rs.IsEOF(); rs.MoveNext(), ++k) {
            // A changed row is stored before its amounts are read below, so it enters the sums
            // with its new figures.
            if (writeRow(k, rs))
                rs.Update();
            for (int i = 0; i < 4; ++i)
                sums[i] += rs.GetValue(T(kAmounts[i])).toDouble();
        }
        rs.MoveFirst();
        for (int i = 0; i < 4; ++i)
            rs.SetValue(T(kAmounts[i]), DbValues::RoundCents(sums[i]));
        // Runs while the totals row is current and before its Update, so a note set by the
        // callback is saved together with the sums. The sums passed on are not rounded.
        writeTotals(rs, sums);
        rs.Update();
        unit.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

void SetAmounts(CRecordset& rs, const LedgerViews::Figures& f)
{
    const double v[4] = {f.income, f.expense, f.cost, f.profit};
    for (int i = 0; i < 4; ++i)
        rs.SetValue(T(kAmounts[i]), DbValues::RoundCents(v[i]));
}

void Clear(CRecordset& rs)
{
    // The note becomes a single blank, which WriteMonthReport trims and so reads as no note.
    for (const char* a : kAmounts)
        rs.SetValue(T(a), 0.0);
    rs.SetValue(T("备注"), T(" "));
}

} // namespace

namespace LedgerViews {

int DaysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

LedgerPeriod DayPeriod(const QDate& day, bool todayStyle)
{
    LedgerPeriod p;
    p.start = QDateTime(day, QTime(0, 0, 0));
    p.end = QDateTime(day, QTime(23, 59, 59));
    p.day = day.day();
    p.monthNo = day.month();
    p.year = day.year();
    p.days = day.daysInMonth();
    p.boxFrom = p.boxTo = todayStyle ? QString::asprintf("%d-%d-%d", day.year(), day.month(), day.day())
                                     : day.toString(QStringLiteral("yyyy-MM-dd"));
    return p;
}

LedgerPeriod MonthPeriod(int year, int month)
{
    LedgerPeriod p;
    p.month = true;
    p.monthNo = month;
    p.year = year;
    // February 2024 gives 29 days, so the boxes read "2024-2-1" and "2024-2-29"; the field day
    // stays 0 for a month.
    p.days = DaysInMonth(year, month);
    p.start = QDateTime(QDate(year, month, 1), QTime(0, 0, 0));
    p.end = QDateTime(QDate(year, month, p.days), QTime(23, 59, 59));
    p.boxFrom = QString::asprintf("%d-%d-1", year, month);
    p.boxTo = QString::asprintf("%d-%d-%d", year, month, p.days);
    return p;
}

void StepMonth(int& year, int& month, int delta)
{
    month += delta;
    // The wrap sets 12 or 1 and drops any remainder, so delta has to be a single step: 2024-12
    // plus 1 becomes 2025-1.
    if (month < 1) {
        month = 12;
        --year;
    } else if (month > 12) {
        month = 1;
        ++year;
    }
}

std::optional<double> MonthCost(CDbConnection& conn, int month)
{
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 月支出 ORDER BY 1"));
    if (rs.IsEOF())
        return std::nullopt;
    const QString column = T("%1月").arg(month);
    // A missing column counts as a cost of 0, while an empty table gives nullopt; ApplyCost ends
    // at cost 0 for both. The row read is the one SimpleTable::Save fills with the sums of the
    // rows below it.
    return rs.HasField(column) ? rs.GetValue(column).toDouble() : 0.0;
}

void ApplyCost(Figures& f, std::optional<double> monthValue, const LedgerPeriod& period)
{
    const double v = monthValue.value_or(0.0);
    // balance must be filled in before this call. The day's share is rounded first and the profit
    // uses the rounded share: 1000 over 30 days costs 33.33, so a balance of 100 leaves 66.67.
    f.cost = period.month ? v : DbValues::RoundCents(v / period.days);
    f.profit = DbValues::RoundCents(f.balance - f.cost);
}

QString ExpenseNote(const QVector<std::pair<QString, double>>& rows)
{
    const QString head = T("支出:");
    QString note = head;
    for (const auto& [name, expense] : rows) {
        if (!(expense > 0))
            continue;
        QString n = name;
        // Drops the two characters of the prefix, so 支出房租 is listed as 房租.
        if (n.startsWith(T("支出")))
            n = n.mid(2);
        if (n.contains(QLatin1Char('[')))
            continue;
        // Keeps a name from being listed twice. A bare 支出 has become an empty text by now, which
        // is found in any string, so it is skipped as well.
        if (note.contains(n))
            continue;
        if (note != head)
            note += QLatin1Char(',');
        note += n;
    }
    return Gbk::LeftBytes(note, 200);
}

QString LoanNote(double borrowIn, double borrowOut, double profit)
{
    // Net borrowing is taken out of the profit: 500 borrowed in, 200 out and a profit of 1000 give
    // a difference of 300 and an actual profit of 700.
    const double diff = borrowIn - borrowOut;
    return T("借收:%1,借支:%2,差额:%3,实际利润:%4")
        .arg(DbValues::CentsText(borrowIn, 10), DbValues::CentsText(borrowOut, 10),
             DbValues::CentsText(diff, 12), DbValues::CentsText(profit - diff, 12));
}

std::pair<double, double> ReadLoanNote(const QString& note)
{
    // A missing label counts as 0, so a note in other words adds nothing. The whole rest of the
    // note is passed on, later labels included, which relies on Leading stopping where the number
    // ends.
    auto after = [&](const QString& label) {
        const int at = note.indexOf(label);
        return at < 0 ? 0.0 : ValueText::Leading(QStringView(note).mid(at + label.size()));
    };
    return {after(T("借收:")), after(T(",借支:"))};
}

CSaveOutcome WriteDayReport(CDbConnection& conn, int day, bool clearLater, const Figures& f,
                            const QString& expenseNote)
{
    return WriteReport(
        conn, T("月报表"),
        [&](int k, CRecordset& rs) {
            if (k == day) {
                SetAmounts(rs, f);
                // The bare head is what ExpenseNote returns when no name qualified; the note
                // already in the row then stays.
                if (expenseNote != T("支出:"))
                    rs.SetValue(T("备注"), expenseNote);
                // Comes after the note is set and so overrules it: a day without expense ends with
                // a blank note.
                if (f.expense == 0)
                    rs.SetValue(T("备注"), T(" "));
                return true;
            }
            if (k > day && clearLater) {
                Clear(rs);
                return true;
            }
            return false;
        },
        [](CRecordset&, const double*) {});
}

CSaveOutcome WriteMonthReport(CDbConnection& conn, int month, bool thisMonth, const Figures& f)
{
    // Starts with this month's own loans; the row callback adds those of the earlier months from
    // their stored notes. Both variables are captured by reference, so the totals callback, which
    // runs after the walk, sees the full year.
    double yearIn = f.borrowIn, yearOut = f.borrowOut;
    return WriteReport(
        conn, T("年报表"),
        [&](int k, CRecordset& rs) {
            if (k < month && thisMonth) {
                const QString note = rs.GetValue(T("备注")).toString().trimmed();
                if (!note.isEmpty()) {
                    const auto [in, out] = ReadLoanNote(note);
                    yearIn += in;
                    yearOut += out;
                }
                return false;
            }
            if (k == month) {
                SetAmounts(rs, f);
                if (f.borrowIn != 0 || f.borrowOut != 0)
                    rs.SetValue(T("备注"), LoanNote(f.borrowIn, f.borrowOut, f.profit));
                return true;
            }
            if (k > month && thisMonth) {
                Clear(rs);
                return true;
            }
            return false;
        },
        [&](CRecordset& rs, const double* sums) {
            // When the month is not the current one, earlier notes were not added up, so the
            // totals row keeps its old note.
            if (thisMonth && (yearIn != 0 || yearOut != 0))
                rs.SetValue(T("备注"), LoanNote(yearIn, yearOut, DbValues::RoundCents(sums[3])));
        });
}

} // namespace LedgerViews
