#pragma once
// Where an account set's database is, and the engine that reaches it:
//   a file path                  SQLite (the embedded default)
//   "pgsql:" + libpq conninfo    PostgreSQL (server mode), e.g. "pgsql:host=srv port=5432 dbname=…"
#include "db/DbEngine.h"
#include "db/DbLogin.h"

#include <functional>
#include <memory>

inline constexpr const char* kDbServerPrefix = "pgsql:";

bool DbIsServerLocation(const QString& location);
QString DbServerLocation(const QString& conninfo);
QString DbServerConninfo(const QString& location);

// Opens (create: makes a new, empty one) the database at location; throws CDbException. A
// login is for a server only: a file refuses it.
std::unique_ptr<CDbEngine> DbOpenEngine(const QString& location, bool create, const CDbLogin& login = {});
// Whether location opens a server's database (also through the tests' redirect).
bool DbOpensServer(const QString& location);

// Tests can send the databases of file paths to a server: the function returns the conninfo
// for a path (creating the database when create is set), or an empty text to open the file.
using DbRedirect = std::function<QString(const QString& path, bool create)>;
void DbSetRedirect(DbRedirect redirect);

// Quotes a value for a libpq conninfo ('…' with \ and ' escaped).
QString DbConninfoValue(const QString& value);

// The kind of filesystem a path lies on: "nfs", "cifs" (SMB/CIFS shares) or "local".
// SQLite's file locks are unreliable on the network kinds. Tests replace the probe.
QString DbFilesystemKind(const QString& path);
bool DbIsNetworkFilesystem(const QString& path);
using DbFilesystemProbe = std::function<QString(const QString& path)>;
void DbSetFilesystemProbe(DbFilesystemProbe probe); // empty: statfs

// A server text as "服务器IP.txt" holds it ("host", "host:port", "[v6addr]:port") as the
// host and port of a libpq conninfo; the port is empty for the default.
bool DbParseServerText(const QString& text, QString& host, QString& port);
