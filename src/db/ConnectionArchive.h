#pragma once
// A server database's copy in pg_dump's custom format (the 数据备份 of a server set), read as
// data only. Nothing of the archive runs on a server: its table of contents and its tables'
// column lists are read as text (pg_restore writing to a pipe, never to a database), and its
// rows go into tables the program made, through COPY statements the program writes, with the
// rows' text as their data. An archive is hostile input: its object names, column names and
// sequence names are compared with what the program made before any of them is used.
//
//   QVector<PgArchive::Entry> toc;
//   if (!PgArchive::List(file, &toc, &why)) refuse(why);
//   … compare the entries with the set's objects …
//   PgArchive::LoadRows(target, file, dataEntries, columnsOfEachTable, progress);
//
// The tools run with argument lists (no shell), the archive's path as one argument.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CDbConnection;

namespace PgArchive {

// One line of the table of contents (pg_restore --list).
struct Entry {
    int id = 0;      // the entry's number, as --use-list takes it back
    QString kind;    // "TABLE", "TABLE DATA", "INDEX", "SEQUENCE SET", "TRIGGER", "VIEW", …
    QString schema;  // "public"; "-" for objects of no schema (extensions)
    QString rest;    // the object's name and its owner as the listing gives them ("产品 vendaron",
                     // for a trigger or constraint its table first: "产品 产品_keysync vendaron")
};

// The table of contents. False with the reason when the file is no archive of pg_dump.
bool List(const QString& file, QVector<Entry>* entries, QString* why);

// The kinds an archive's listing may hold, longest first ("TABLE DATA" before "TABLE"); an
// entry of another kind is read with the kind "?" and its whole text in rest.
const QStringList& Kinds();

// The name an entry's rest begins with, when it is one of names (the longest that fits, a
// blank or the end after it); empty when none is.
QString NameIn(const QString& rest, const QStringList& names);

// The columns of each table of the archive's TABLE entries (the table's CREATE statement read
// as text): table name -> column names in their order. False with the reason.
bool TableColumns(const QString& file, const QVector<Entry>& tables, QHash<QString, QStringList>* columns,
                  QString* why);

// What LoadRows reports and asks while it runs.
struct LoadCallbacks {
    std::function<void(const QString& table, int tableIndex, qint64 rows)> progress; // now and then
    std::function<void()> check; // called now and then: what it throws ends the load (a stop)
};

// Puts the rows of the archive's TABLE DATA entries (the ids in dataEntries, with the
// SEQUENCE SET entries given there) into the tables of target, a server database made by the
// program: each entry's rows through COPY into the table of its name with its columns, which
// must be exactly columns[table]; a sequence's position through setval of the sequence of that
// name, which target must hold. Anything else in the data (a statement, another table, another
// column) ends the load with a CDbException naming it. target's own transaction state is left
// alone (the caller decides); a failure throws CDbException.
void LoadRows(CDbConnection& target, const QString& file, const QVector<Entry>& dataEntries,
              const QHash<QString, QStringList>& columns, const LoadCallbacks& callbacks);

// A new server database about to take an archive's rows (made by the program from its
// template): every table emptied (the template's own rows go), the indexes that back no key
// set aside and the program's triggers switched off, so that the rows go in at the speed of
// the server's own restore. FinishTarget makes the indexes again (progress: done, total),
// switches the triggers on, moves every autonumber past the keys its rows hold and gathers
// the tables' statistics. Both throw CDbException.
struct SetAside {
    QStringList indexes;         // their definitions, as the server gives them
    QStringList triggeredTables; // tables whose triggers were switched off, quoted
};
SetAside PrepareTarget(CDbConnection& target);
void FinishTarget(CDbConnection& target, const SetAside& setAside,
                  const std::function<void(int done, int total)>& progress = {});
// The columns of each table of target's public schema: table -> column names in their order.
QHash<QString, QStringList> TargetColumns(CDbConnection& target);

// The conninfo conn's server database was opened with.
QString ConninfoOf(CDbConnection& conn);
// The conninfo of the same server and credentials for the database named database.
QString ConninfoFor(const QString& conninfo, const QString& database);
// The database a conninfo names.
QString DatabaseOf(const QString& conninfo);

// The other sessions of client programs on conn's server database (this one not counted), as
// workstations: the sessions of a free query (db/PgQueryRoles.h), which are part of a
// workstation that has its own session open, are not counted.
int OtherSessions(CDbConnection& conn);
// The sessions of client programs on the database named database, seen from a maintenance
// connection (conninfo of another database), counted the same way.
int SessionsOn(const QString& maintenanceConninfo, const QString& database);

// Renames database live to kept and database fresh to live in one transaction, from a
// maintenance connection, after ending the free query's sessions on live that the
// maintenance connection's role may end; refused by the server (nothing renamed) while a
// session is on live or fresh. Throws CDbException.
void SwapDatabases(const QString& maintenanceConninfo, const QString& live, const QString& fresh, const QString& kept);

} // namespace PgArchive
