#pragma once
// Account sets on a database server (network mode): one PostgreSQL database per set.
//
// The server text of "服务器IP.txt" ("host", "host:port", "[v6addr]:port") gives the host and
// port; everything else follows libpq's own conventions: the user and the password come from
// the environment, ~/.pgpass or a service file (PGSERVICE) and are never stored by the
// program. TLS and the check of the server are libpq's too: the connection text sets no
// sslmode, so PGSSLMODE, PGCHANNELBINDING or the service file decide (libpq's default
// otherwise).
//
// Databases: the default set is "qelvo", a set S is "qelvo_" + S (a name longer than the
// server takes is replaced by a digest of it). "qelvo_template" plays the part of the empty
// template file: new sets are made from it with CREATE DATABASE … TEMPLATE. The program makes
// the template (and the default set) itself on first use, under a server-wide lock, so the
// administrator only creates the role (see the README).

#include <QString>

class CDbConnection;

namespace ServerSets {

QString DatabaseName(const QString& setName);
QString TemplateDatabaseName();
// The leading part of the names ("qelvo"); tests give each run its own.
void SetDatabasePrefix(const QString& prefix);

// libpq conninfo for a set's database; throws CDbException for a server text that names no
// host.
QString Conninfo(const QString& serverText, const QString& database);
// The data layer's location of a set's database ("pgsql:" + conninfo).
QString Location(const QString& serverText, const QString& setName);
// A short description for messages: the server text and the database, no credential.
QString Describe(const QString& serverText, const QString& setName);

// Makes in conn, a new empty server database, what the template database holds: the
// template's tables, indexes and rows, the version stamp and the server's own objects.
// Throws CDbException.
void FillFromTemplate(CDbConnection& conn);

// True when the set's database exists on the server; throws when the server cannot be reached.
bool Exists(const QString& serverText, const QString& setName);
// Makes the set's database from the template (making the template first when the server has
// none). Throws CDbException; an existing database is left as it is.
void Create(const QString& serverText, const QString& setName);

} // namespace ServerSets
