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

namespace {

QString LockingQuery(CDbConnection& conn, const QString& table, const QString& keyColumn, const QString& condition)
{
    return conn.Translate(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1").arg(keyColumn, table, condition))
           + QStringLiteral(" FOR UPDATE");
}

// The keys of a request not yet held, sorted, each once.
QList<qlonglong> NotHeld(CPgEngine& server, const CRowLockRequest& r)
{
    const QSet<qlonglong>& held = server.LockedKeys(r.table);
    QList<qlonglong> wanted;
    for (const qlonglong k : r.keys)
        if (!held.contains(k))
            wanted << k;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    return wanted;
}

QString KeysCondition(const QString& keyColumn, const QList<qlonglong>& keys)
{
    // numbers written here: the statement stays the program's own text
    QStringList list;
    list.reserve(keys.size());
    for (const qlonglong k : keys)
        list << QString::number(k);
    return keyColumn + QStringLiteral(" IN (") + list.join(QLatin1Char(',')) + QLatin1Char(')');
}

// FNV-1a of the text's UTF-8: the same number in every process and on every machine.
qint32 StableHash(const QString& text)
{
    quint32 h = 2166136261u;
    for (const char c : text.toUtf8()) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    return qint32(h);
}

} // namespace

void DbLockRows(CDbConnection& conn, const QString& table, const QString& keyColumn, const QList<qlonglong>& keys)
{
    DbLockRowsTogether(conn, {CRowLockRequest{table, keyColumn, keys, QString()}});
}

void DbLockRowsWhere(CDbConnection& conn, const QString& table, const QString& keyColumn, const QString& condition)
{
    DbLockRowsTogether(conn, {CRowLockRequest{table, keyColumn, {}, condition}});
}

void DbLockRowsTogether(CDbConnection& conn, const QList<CRowLockRequest>& requests)
{
    RefuseOutsideWork(conn);
    CPgEngine* server = ServerOf(conn);
    if (!server)
        return;
    QStringList queries;
    QList<std::pair<QString, QList<qlonglong>>> taken;
    for (const CRowLockRequest& r : requests) {
        if (r.keys.isEmpty()) {
            if (!r.condition.isEmpty())
                queries << LockingQuery(conn, r.table, r.keyColumn, r.condition);
            continue;
        }
        const QList<qlonglong> wanted = NotHeld(*server, r);
        if (wanted.isEmpty())
            continue;
        queries << LockingQuery(conn, r.table, r.keyColumn, KeysCondition(r.keyColumn, wanted));
        taken.push_back({r.table, wanted});
    }
    if (queries.isEmpty())
        return;
    server->LockRows(queries.join(QStringLiteral("; ")));
    for (const auto& [table, keys] : std::as_const(taken)) {
        QSet<qlonglong>& held = server->LockedKeys(table);
        for (const qlonglong k : keys)
            held.insert(k);
    }
}

void DbLockName(CDbConnection& conn, const QString& table, const QString& name)
{
    DbLockNames(conn, table, {name});
}

void DbLockNames(CDbConnection& conn, const QString& table, const QStringList& names)
{
    CPgEngine* server = ServerOf(conn);
    if (!server || !conn.InWork() || names.isEmpty())
        return;
    // a lock of the session's transaction on two numbers made from the names: two names
    // that make the same numbers only wait for each other
    const qint32 tableHash = StableHash(table.toLower());
    QList<qint32> hashes;
    hashes.reserve(names.size());
    for (const QString& name : names)
        hashes << StableHash(name.toLower());
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    QStringList locks;
    locks.reserve(hashes.size());
    for (const qint32 h : std::as_const(hashes))
        locks << QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)").arg(tableHash).arg(h);
    server->LockRows(locks.join(QStringLiteral("; ")));
}
