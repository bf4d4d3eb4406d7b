#pragma once
// The engine the tests run on: VENDARON_TEST_ENGINE=sqlite (default) or pg. ctest runs
// every program that touches a database once per engine. On pg every database a test makes
// is its own server database (made from a template database prepared once), and the file
// the test names holds only a marker with the database's name; the temporary home drops
// those databases when it goes away. The server comes from libpq's environment (PGHOST,
// PGPORT, PGUSER: scripts/pg-test-cluster.sh prints them).
#include <QString>
#include <QStringList>

class CDbConnection;

namespace TestEngine {

bool IsPg();
QString Name(); // "sqlite" or "pg"

// Called once by the test main: sends the tests' database files to the server on pg.
void Install();

// Makes a database from the account-set schema at path (on pg: a copy of a template
// database holding the schema).
void CreateSchemaDatabase(const QString& path);

// The server databases behind the marker files of a folder (pg), and dropping them.
QStringList DatabasesUnder(const QString& dir);
void DropDatabasesUnder(const QString& dir);
// Drops every database this process made (at the end of the test program).
void DropAll();

// libpq conninfo of the maintenance database, and of a named database.
QString AdminConninfo();
QString Conninfo(const QString& database);
// The same as the server's superuser (VENDARON_PG_ADMIN_USER, which scripts/pg-test-cluster.sh
// prints), for the few test helpers that need what only a superuser may do: the tests log in
// as the program's role, which is none. Throws CDbException when the environment names none.
QString SuperuserConninfo(const QString& database);
// Lets role set a parameter only a superuser may set (the server's own statistics of each
// statement, which a helper reads to end a session at a given moment); once per process.
void LetSetParameter(const QString& role, const QString& parameter);
// The database name a marker file names, or empty.
QString MarkerDatabase(const QString& path);

// Makes writes to a table fail with message, on both engines: event is "INSERT" or
// "UPDATE"; condition (on NEW, may be empty) chooses the rows refused.
void RefuseWrites(CDbConnection& conn, const QString& table, const QString& event, const QString& condition,
                  const QString& message);

} // namespace TestEngine
