/*
 * Adds the credits of bill lines to the 积分 of a customer or supplier row and overwrites its 打折.
 * One function writes a single credit. The other groups a list by side and party, so that each row
 * is opened and updated once. Both search by name, take a lock on the name when nothing is found,
 * search again, and add a row only if the second search is empty too. Neither starts or commits a
 * unit of work.
 */
#include "save/PartyCredit.h"

#include "core/RecordFields.h"
#include "db/Recordset.h"
#include "db/RowLocks.h"
#include "db/ValueText.h"

namespace LineItem {

void ApplyPartyCredit(CDbConnection& conn, const PartyCredit& credit)
{
    if (credit.IsEmpty())
        return;
    const QString table = credit.sales ? QString::fromUtf8("客户") : QString::fromUtf8("供应商");
    const QString name = credit.sales ? QString::fromUtf8("客户名") : QString::fromUtf8("供应商");
    const QString points = QString::fromUtf8("积分");
    CRecordset rs;
    const QString find = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + name + QStringLiteral("=?");
    rs.Open(conn, find, {credit.party}, adOpenStatic);
    if (rs.IsEOF()) { // a new name: locked, then looked for again, so that no two saves make it twice
        DbLockName(conn, table, credit.party);
        rs.Open(conn, find, {credit.party}, adOpenStatic);
    }
    if (rs.IsEOF()) {
        rs.AddNew();
        rs.SetValue(name, credit.party);
        rs.SetValue(points, credit.amount);
    } else {
        // A stored 积分 that is missing or unreadable counts as 0; a stored 120 and an amount of 30
        // give 150.
        rs.SetValue(points, ValueText::ReadStored(RecordFields::Text(rs, points)).value_or(0.0) + credit.amount);
    }
    rs.SetValue(QString::fromUtf8("打折"), credit.discount);
    rs.Update();
}

void ApplyPartyCredits(CDbConnection& conn, const QList<PartyCredit>& credits)
{
    const QString points = QString::fromUtf8("积分");
    // Indexes already written with an earlier credit of the same party. With A 10, B 5, A 20, the
    // pass for index 0 writes 0 and 2, index 1 writes B, and index 2 is skipped.
    QList<int> done;
    for (int i = 0; i < credits.size(); ++i) {
        const PartyCredit& first = credits[i];
        if (first.IsEmpty() || done.contains(i))
            continue;
        const QString table = first.sales ? QString::fromUtf8("客户") : QString::fromUtf8("供应商");
        const QString name = first.sales ? QString::fromUtf8("客户名") : QString::fromUtf8("供应商");
        CRecordset rs;
        const QString find =
            QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + name + QStringLiteral("=?");
        rs.Open(conn, find, {first.party}, adOpenStatic);
        if (rs.IsEOF()) { // a new name: locked, then looked for again, so that no two saves make it twice
            DbLockName(conn, table, first.party);
            rs.Open(conn, find, {first.party}, adOpenStatic);
        }
        bool added = false;
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.SetValue(name, first.party);
            added = true;
        }
        for (int j = i; j < credits.size(); ++j) {
            const PartyCredit& c = credits[j];
            // The side is compared as well as the name, because a customer and a supplier of the
            // same name are rows of different tables.
            if (c.sales != first.sales || c.party != first.party)
                continue;
            done << j;
            // Only the first credit of a fresh row sets 积分 outright. Later ones add to the value
            // just set in the recordset, which is not yet updated: 10 and then 20 leave 30.
            if (added) {
                rs.SetValue(points, c.amount);
                added = false;
            } else {
                rs.SetValue(points, ValueText::ReadStored(RecordFields::Text(rs, points)).value_or(0.0) + c.amount);
            }
            rs.SetValue(QString::fromUtf8("打折"), c.discount);
        }
        rs.Update();
    }
}

} // namespace LineItem
