#pragma once
// The day and month views of the cash book: the period of each button, the fixed-cost
// share from 月支出, the profit, and the period's row of the day report (月报表) or the
// month report (年报表) with the report's totals row, each report written in one unit of
// work.

#include "save/SaveOutcome.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>
#include <utility>

class CDbConnection;

struct LedgerPeriod {
    bool month = false;
    QDateTime start, end; // the journal rows of the period: start <= 日期 <= end
    int day = 0;          // day views: the day of the month
    int monthNo = 0, year = 0;
    int days = 0;         // days of the month
    QString boxFrom, boxTo; // the texts the date boxes take
};

namespace LedgerViews {

int DaysInMonth(int year, int month);
// A day view; todayStyle writes the boxes without leading zeros ("2024-3-1"), the day steps
// write them as "2024-03-01".
LedgerPeriod DayPeriod(const QDate& day, bool todayStyle);
LedgerPeriod MonthPeriod(int year, int month);
// Steps a month by delta (±1) across the year's end.
void StepMonth(int& year, int& month, int delta);

// The period's fixed costs: the first 月支出 row's column "%d月"; nullopt without a row.
std::optional<double> MonthCost(CDbConnection& conn, int month);

struct Figures {
    double income = 0, expense = 0, balance = 0;
    double cost = 0, profit = 0;
    double borrowIn = 0, borrowOut = 0;
};
// 成本 and 利润 of a period: a day takes its share of the month's value (to cents), a month
// the value itself; no 月支出 row gives 成本 0.
void ApplyCost(Figures& f, std::optional<double> monthValue, const LedgerPeriod& period);

// The expense note of a day from its rows (收支名称, 支) in grid order: "支出:" and the names
// joined by ",", at most 200 GBK bytes (whole characters).
QString ExpenseNote(const QVector<std::pair<QString, double>>& rows);
// "借收:%10.2f,借支:%10.2f,差额:%12.2f,实际利润:%12.2f".
QString LoanNote(double borrowIn, double borrowOut, double profit);
// The two loan amounts of a stored note, read after their labels "借收:" and ",借支:".
std::pair<double, double> ReadLoanNote(const QString& note);

// The day's row of 月报表 (clearLater: the rows after it get "0" and " "), then the totals
// row. A table without rows is refused with its message; nothing is written.
CSaveOutcome WriteDayReport(CDbConnection& conn, int day, bool clearLater, const Figures& f,
                            const QString& expenseNote);
// The month's row of 年报表; thisMonth (当月) clears the later rows and writes the year's
// loan note into the totals row.
CSaveOutcome WriteMonthReport(CDbConnection& conn, int month, bool thisMonth, const Figures& f);

} // namespace LedgerViews
