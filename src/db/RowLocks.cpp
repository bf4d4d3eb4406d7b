#include "db/RowLocks.h"

#include "db/PgEngine.h"

#include <algorithm>

namespace {

CPgEngine* ServerOf(CDbConnection& conn)
{
    return dynamic_cast<CPgEngine*>(conn.Engine());
}

void RefuseOutsideWork(CDbConnection& conn)
{
    if (!conn.InWork())
        throw CDbException(QStringLiteral("只能在一个事务中锁定数据行"));
}

} // namespace

CDbConnection& CRowLockedWork::Marked(CDbConnection& conn, Kind kind)
{
    if (!conn.InWork())
        if (CPgEngine* server = ServerOf(conn)) {
            server->MarkNextWorkRowLocked();
            if (kind == Reservation)
                server->MarkNextWorkNoDiskWait();
        }
    return conn;
}

CRowLockedWork::CRowLockedWork(CDbConnection& conn, Kind kind) : m_work(Marked(conn, kind)) {}

void DbLockRows(CDbConnection& conn, const QString& table, const QString& keyColumn, const QList<qlonglong>& keys)
{
    RefuseOutsideWork(conn);
    CPgEngine* server = ServerOf(conn);
    if (!server)
        return;
    QSet<qlonglong>& held = server->LockedKeys(table);
    QList<qlonglong> wanted;
    for (const qlonglong k : keys)
        if (!held.contains(k))
            wanted << k;
    if (wanted.isEmpty())
        return;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // numbers written here: the statement stays the program's own text
    QStringList list;
    list.reserve(wanted.size());
    for (const qlonglong k : std::as_const(wanted))
        list << QString::number(k);
    DbLockRowsWhere(conn, table, keyColumn,
                    keyColumn + QStringLiteral(" IN (") + list.join(QLatin1Char(',')) + QLatin1Char(')'));
    for (const qlonglong k : std::as_const(wanted))
        held.insert(k);
}

void DbLockRowsWhere(CDbConnection& conn, const QString& table, const QString& keyColumn, const QString& condition)
{
    RefuseOutsideWork(conn);
    CPgEngine* server = ServerOf(conn);
    if (!server)
        return;
    server->LockRows(conn.Translate(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1").arg(keyColumn, table, condition))
                     + QStringLiteral(" FOR UPDATE"));
}
