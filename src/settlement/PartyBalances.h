#pragma once
// The balances of every supplier (算应付款) or customer (算应收款) from the bills still open
// (amount due above amount paid), stored into the party rows:
//   应付款/应收款         open on every open bill, whatever its date
//   期初应付款/应收款     open on the open bills dated before the period
//   期间进货款/销售款     amounts due of the open bills of the period
//   期间付款/收款         amounts paid on those bills
// The period runs from the first day 00:00:00 through the whole last day. The open bills
// are read once and summed per party in the program.

#include "save/PartyFigures.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

class CDbConnection;

namespace PartyBalances {

struct Balances {
    double open = 0, opening = 0, due = 0, paid = 0;
};

// The four field names of the kind, in the order open, opening, due, paid.
QStringList FieldNames(PartyFigures::Kind kind);
// The four values as "%.2f" texts in the same order.
QStringList Texts(const Balances& b);

// The balances of every party with open bills, by party name (no writing).
QHash<QString, Balances> Compute(CDbConnection& conn, PartyFigures::Kind kind, const QDate& from, const QDate& to);

// Computes and stores the balances of every row of the party table (a party without open
// bills gets 0.00 four times), in one unit of work. Returns the texts by the party's key
// (the table's first field). Database errors reach the caller and then nothing is stored.
QHash<qlonglong, QStringList> ComputeAndStore(CDbConnection& conn, PartyFigures::Kind kind, const QDate& from,
                                             const QDate& to);

} // namespace PartyBalances
