#pragma once
// Payables of suppliers, receivables of customers and the sales performance of employees
// over a period, computed from the bills and stored into the parties' own rows.
//
// The period runs from the first day 00:00:00 to the last day 23:59:59 in every figure,
// so a bill dated on the last day counts wherever the period counts. Bills count by their
// current amounts: a bill settled today counts in no figure.
//   应付款/应收款       open today on the bills dated up to the end of the period
//   期初应付款/应收款   open today on the bills dated before the period
//   期间进货款/销售款   amounts of the open bills of the period
//   期间付款/收款       paid (received) on those bills
//   当月业绩, 业务量    sales lines of the employee in the period (quantities cut to whole units)

#include "db/Connection.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

namespace PartyFigures {

enum class Kind { None, Payables, Receivables, Performance };

// The computation the button's caption chooses ("算应付款", "算应收款", "算业绩").
Kind KindForCaption(const QString& caption);

// A date typed into a period edit: year, "-" or "/", month, "-" or "/", day, nothing else,
// and a day that exists. Invalid QDate otherwise.
QDate ParsePeriodDate(const QString& text);
// The check of the two edits: empty string when both are dates, else the message
// ("请输入截止日期！" for an empty one, "请输入正确格式的截止日期！" for a malformed one).
QString CheckPeriod(const QString& from, const QString& to);

struct Party {
    QString key;  // the row's key (the first field of the party table)
    QString name; // 供应商, 客户名 or 姓名
};

// Figures of one party: field name → text as stored.
using Figures = QMap<QString, QString>;

// Computes the figures of one party (no writing).
Figures Compute(CDbConnection& conn, Kind kind, const QString& name, const QDate& from, const QDate& to);

// Computes and stores the figures of every party, all in one unit of work; parties without
// a key are skipped. Returns the figures per party, in the order given. Database errors
// reach the caller, and then nothing is stored.
QVector<Figures> ComputeAndStore(CDbConnection& conn, Kind kind, const QDate& from, const QDate& to,
                                 const QVector<Party>& parties,
                                 const std::function<void(int)>& progress = {});

// "%.2f" with every ".00" removed (1234.00 → 1234, 1234.50 stays).
QString PerformanceText(double amount);

} // namespace PartyFigures
