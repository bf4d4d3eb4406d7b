/*
 * Locks database rows, or bare names, for the unit of work open on a connection. On a server,
 * requests become SELECT statements with a locking clause, joined by semicolons and sent in one
 * LockRows call. The keys that come back from requests by key go into the engine's LockedKeys set,
 * which later requests consult to skip rows already held and DbHoldsRows reads to answer. On a
 * file no row lock is taken: being inside a unit of work counts as holding the rows. Row requests
 * therefore need the unit of work begun first.
 */
#include "db/RowLocks.h"

#include "db/PgEngine.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

CPgEngine* ServerOf(CDbConnection& conn)
{
    // Null when the engine is not a server's, or when there is none; callers take null as the sign
    // to do without server locks.
    return dynamic_cast<CPgEngine*>(conn.Engine());
}

void RefuseOutsideWork(CDbConnection& conn)
{
    if (!conn.InWork())
        throw CDbException(QStringLiteral("只能在一个事务中锁定数据行"));
}

} // namespace

// Runs as the argument of m_work's initializer, so the marks are set before that unit of work is
// constructed. Inside a unit of work already open nothing is marked, since the marks apply to the
// next one to begin.
CDbConnection& CRowLockedWork::Marked(CDbConnection& conn, Kind kind)
{
    if (!conn.InWork()) {
        if (CPgEngine* server = ServerOf(conn))
            server->MarkNextWorkRowLocked();
        if (kind == Reservation && conn.Engine())
            conn.Engine()->MarkNextWorkNoDiskWait();
    }
    return conn;
}

CRowLockedWork::CRowLockedWork(CDbConnection& conn, Kind kind) : m_work(Marked(conn, kind)) {}

namespace {

QString SelectingQuery(CDbConnection& conn, const QString& table, const QString& keyColumn, const QString& condition)
{
    // Ordering by key makes works that want overlapping rows lock them in the same ascending
    // order, so that one waits for the other instead of both deadlocking.
    return conn.Translate(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1").arg(keyColumn, table, condition));
}

QString LockingQuery(CDbConnection& conn, const QString& table, const QString& keyColumn, const QString& condition)
{
    // the key stays as it is: rows kept (DbKeepRows) are still locked here, and wait for nothing
    return SelectingQuery(conn, table, keyColumn, condition) + QStringLiteral(" FOR NO KEY UPDATE");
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
    // unique drops only neighbouring repeats, hence the sort first: keys 7, 3, 7, 5 with 5 held
    // become 3, 7.
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    return wanted;
}

// Keys 3 and 7 on column id give "id IN (3,7)". The list must not be empty, as "IN ()" is not
// valid on a server; both callers check first.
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
        // Through quint8, because char may be signed: a byte above 127 would otherwise spread ones
        // into the upper bits and give another hash on such platforms.
        h ^= quint8(c);
        h *= 16777619u;
    }
    // The advisory lock takes signed 32-bit numbers, so the same bits are read as signed:
    // 4294967295 becomes -1.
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
    QStringList tables; // the table of each query whose rows are asked by key, else empty
    for (const CRowLockRequest& r : requests) {
        // Keys win over a condition when a request has both; with neither, it is skipped and locks
        // nothing.
        if (r.keys.isEmpty()) {
            if (!r.condition.isEmpty()) {
                queries << LockingQuery(conn, r.table, r.keyColumn, r.condition);
                // Keeps tables in step with queries, index for index. The empty name also means
                // that rows locked by a condition are not recorded as held, so DbHoldsRows does
                // not report them.
                tables << QString();
            }
            continue;
        }
        const QList<qlonglong> wanted = NotHeld(*server, r);
        if (wanted.isEmpty())
            continue;
        queries << LockingQuery(conn, r.table, r.keyColumn, KeysCondition(r.keyColumn, wanted));
        tables << r.table;
    }
    if (queries.isEmpty())
        return;
    // the rows the server locked (a key without a row is not held)
    const QVector<QVector<qlonglong>> locked = server->LockRows(queries.join(QStringLiteral("; ")));
    for (qsizetype i = 0; i < tables.size() && i < locked.size(); ++i) {
        if (tables[i].isEmpty())
            continue;
        QSet<qlonglong>& held = server->LockedKeys(tables[i]);
        for (const qlonglong k : locked[i])
            held.insert(k);
    }
}

QVector<QList<qlonglong>> DbKeepRows(CDbConnection& conn, const QList<CRowLockRequest>& requests)
{
    RefuseOutsideWork(conn);
    QStringList queries;
    for (const CRowLockRequest& r : requests) {
        QList<qlonglong> keys = r.keys;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        // a request of no key selects no row
        const QString condition = !keys.isEmpty() ? KeysCondition(r.keyColumn, keys)
                                  : !r.condition.isEmpty() ? r.condition
                                                           : QStringLiteral("1=0");
        // Every request adds one query, even one that selects nothing ("1=0"), so that found[i]
        // answers requests[i].
        queries << SelectingQuery(conn, r.table, r.keyColumn, condition);
    }
    QVector<QList<qlonglong>> found(requests.size());
    if (queries.isEmpty())
        return found;
    if (CPgEngine* server = ServerOf(conn)) {
        // KEY SHARE does not conflict with the NO KEY UPDATE of LockingQuery, but it holds off
        // deletes and key changes by others. These keys are not added to LockedKeys.
        for (QString& q : queries)
            q += QStringLiteral(" FOR KEY SHARE");
        const QVector<QVector<qlonglong>> kept = server->LockRows(queries.join(QStringLiteral("; ")));
        for (qsizetype i = 0; i < found.size() && i < kept.size(); ++i)
            found[i] = QList<qlonglong>(kept[i].begin(), kept[i].end());
        return found;
    }
    // Held over the whole loop, from preparing each statement to its release.
    QMutexLocker lock(&conn.Mutex());
    for (qsizetype i = 0; i < queries.size(); ++i) {
        CDbStatement* stmt = conn.PrepareTranslated(queries[i]);
        try {
            while (conn.Step(stmt))
                found[i] << stmt->Value(0, adBigInt).toLongLong();
        } catch (...) {
            // The statement is given back on failure too, before the exception goes on.
            conn.ReleaseStatement(stmt);
            throw;
        }
        conn.ReleaseStatement(stmt);
    }
    return found;
}

void DbSettleCheckedWrites(CDbConnection& conn)
{
    if (CPgEngine* server = ServerOf(conn))
        server->FlushCheckedWrites();
}

bool DbLostToConflict(CDbConnection& conn)
{
    CPgEngine* server = ServerOf(conn);
    return server && server->WorkLostToConflict();
}

bool DbHoldsRows(CDbConnection& conn, const QString& table, const QList<qlonglong>& keys)
{
    CPgEngine* server = ServerOf(conn);
    if (!server)
        return conn.InWork();
    // On a server an empty key list counts as held. A key asked for but without a row was never
    // recorded, so it makes the answer false.
    const QSet<qlonglong>& held = server->LockedKeys(table);
    for (const qlonglong k : keys)
        if (!held.contains(k))
            return false;
    return true;
}

void DbLockName(CDbConnection& conn, const QString& table, const QString& name)
{
    DbLockNames(conn, table, {name});
}

void DbLockNames(CDbConnection& conn, const QString& table, const QStringList& names)
{
    CPgEngine* server = ServerOf(conn);
    // Outside a unit of work this returns quietly, where the row locks throw.
    if (!server || !conn.InWork() || names.isEmpty())
        return;
    // a lock of the session's transaction on two numbers made from the names: two names
    // that make the same numbers only wait for each other
    const qint32 tableHash = StableHash(table.toLower());
    QList<qint32> hashes;
    hashes.reserve(names.size());
    for (const QString& name : names)
        hashes << StableHash(name.toLower());
    // Sorted by hash, so callers giving the same names in different orders take the locks in one
    // order and do not deadlock. Names differing only in case have already become one hash, and
    // are locked once.
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    QStringList locks;
    locks.reserve(hashes.size());
    for (const qint32 h : std::as_const(hashes))
        locks << QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)").arg(tableHash).arg(h);
    // No unlock is needed: the server releases these locks when the transaction commits or rolls
    // back.
    server->LockRows(locks.join(QStringLiteral("; ")));
}
