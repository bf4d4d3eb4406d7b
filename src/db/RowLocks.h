#pragma once
// Saves that run side by side on a server.
//
// A plain unit of work (CUnitOfWork) runs alone: on a server it takes one work lock that
// every other unit of work waits for. A save that locks every row it changes whose value it
// reads, or that other saves change too, runs as a CRowLockedWork instead: such units share
// the work lock, so saves of different products run at the same time, while a plain unit of
// work still runs apart from them all. The rows are locked in one fixed order, the same in
// every save, so that two saves never wait for each other:
//   1. the bill's products, all at once and by code (the product row stands for its counts,
//      its number list and its per-warehouse rows; see StockWriter::LockProducts);
//   2. the parties;
//   3. the journal's totals row, which every money posting shares, last, just before the
//      commit (CJournalWriter locks it when it reads it), together with any row of the
//      same kind that the postings share too (a sale's salespeople), in one round trip.
// A lock that meets a deadlock or a serialisation failure anyway is undone alone and asked
// once more, behind the other save; a second failure fails the save with the engine's
// message in Chinese, and nothing of it is written.
//
// On a file the writer holds the whole file until it commits: every lock here is then
// already held, and a CRowLockedWork is a plain unit of work.
#include "db/Connection.h"

#include <QList>
#include <QVector>
#include <QString>
#include <QStringList>

class CRowLockedWork {
public:
    // Commit: waits for the disk as every commit does. Reservation: for a unit of work whose
    // loss in a crash loses nothing (a bill header reserved for the save that follows, which
    // writes it again): its commit does not wait for the disk (on a file in the log's mode,
    // and on a server); the save's own commit, which waits, makes it durable too.
    enum Kind { Save, Reservation };
    // Joins the unit of work open on the connection, if any (which keeps its own kind).
    explicit CRowLockedWork(CDbConnection& conn, Kind kind = Save);
    void Commit() { m_work.Commit(); }

private:
    static CDbConnection& Marked(CDbConnection& conn, Kind kind);
    CUnitOfWork m_work;
};

// Locks the rows of table whose keyColumn is one of keys, by key, until the unit of work
// ends; rows this unit of work locked before are not asked again. Only inside a unit of work.
void DbLockRows(CDbConnection& conn, const QString& table, const QString& keyColumn, const QList<qlonglong>& keys);
// The same for the rows a condition selects, ordered by keyColumn. The condition is the
// program's own text, never outside input.
void DbLockRowsWhere(CDbConnection& conn, const QString& table, const QString& keyColumn, const QString& condition);

// Rows to lock with others in one round trip: the rows of keys, or (keys empty) those that
// condition (the program's own text) selects.
struct CRowLockRequest {
    QString table, keyColumn;
    QList<qlonglong> keys;
    QString condition;
};
// Locks the rows of every request, request after request in the order given, in one round
// trip to the server: rows every save shares are then held from one moment on, not from the
// first of them. A deadlock or a serialisation failure undoes them all and asks them once
// more. Only inside a unit of work; nothing on a file.
void DbLockRowsTogether(CDbConnection& conn, const QList<CRowLockRequest>& requests);
// Keeps the rows of every request there until the unit of work ends, in one round trip: no
// other workstation deletes them or changes their key meanwhile, while other saves still
// change their other values (and this one changes them when it writes them, late). Returns
// the keys of the rows found, request by request, each sorted. The rows are not held for
// DbHoldsRows. Only inside a unit of work; on a file (whose unit of work holds the whole
// file) the keys are read plainly.
QVector<QList<qlonglong>> DbKeepRows(CDbConnection& conn, const QList<CRowLockRequest>& requests);
// Waits for the answers of the writes sent ahead whose failure is a row they did not find
// (ExecuteAhead's noRowText), so that what is sent after them goes to the server with the
// commit in one round trip. Nothing on a file.
void DbSettleCheckedWrites(CDbConnection& conn);
// True when the last unit of work on the connection was undone by the server because its
// locks met another's in a circle (a deadlock or a serialisation failure): a save whose
// unit of work this ended does it again once, from its start. False on a file.
bool DbLostToConflict(CDbConnection& conn);
// True when the unit of work holds the row of every key of table, locked by key above (a
// key whose row was not there is not held). On a file: true inside a unit of work, which
// holds the whole file.
bool DbHoldsRows(CDbConnection& conn, const QString& table, const QList<qlonglong>& keys);

// Locks a name of a table (as the table compares it: letters of either case are one name)
// until the unit of work ends: the save that makes a table's first row of a name takes it,
// looks again and only then writes the row, so that two saves never make the row twice.
// The name is never written into a statement. Nothing outside a unit of work, nor on a file.
void DbLockName(CDbConnection& conn, const QString& table, const QString& name);
// The same for several names of a table in one round trip, in a fixed order (so that two
// saves that lock some of the same names never wait for each other in a circle).
void DbLockNames(CDbConnection& conn, const QString& table, const QStringList& names);
