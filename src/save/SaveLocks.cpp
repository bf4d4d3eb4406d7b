/*
 * Turns a save's product codes and party names into lists of numeric row keys for DbLockRows:
 * codes go in directly, names after one query that finds the keys of their rows.
 */
#include "save/SaveLocks.h"

#include "db/Recordset.h"

namespace SaveLocks {

void LockProducts(CDbConnection& conn, const QList<qlonglong>& codes)
{
    QList<qlonglong> keys;
    for (const qlonglong c : codes)
        if (c > 0)
            keys << c;
    DbLockRows(conn, QStringLiteral("产品"), QStringLiteral("产品编码"), keys);
}

void LockParties(CDbConnection& conn, const QString& table, const QString& keyColumn, const QString& nameColumn,
                 const QStringList& names)
{
    if (!conn.IsServer() || names.isEmpty())
        return; // a file's writer holds the whole file already
    QStringList distinct = names;
    distinct.removeDuplicates();
    QVariantList params;
    for (const QString& n : std::as_const(distinct))
        params << n;
    // Three distinct names give "?,?,?", one mark for each bound name; the isEmpty test above
    // keeps an empty "IN ()" from being built.
    const QString marks = QStringList(distinct.size(), QStringLiteral("?")).join(QLatin1Char(','));
    QList<qlonglong> keys;
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)").arg(keyColumn, table, nameColumn, marks), params,
            adOpenStatic, adLockReadOnly);
    for (; !rs.IsEOF(); rs.MoveNext())
        keys << rs.GetValue(0).toLongLong();
    DbLockRows(conn, table, keyColumn, keys);
}

} // namespace SaveLocks
