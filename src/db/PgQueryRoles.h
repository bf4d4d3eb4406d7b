#pragma once
// The server roles an operator's typed query (the free query, 我的查询) runs as. On a server
// every workstation connects as the program's one role, which owns every table; a statement
// limited to some tables (an operator who is not the administrator) runs instead on a
// connection that logs in as a role of its own, which may read exactly those tables of the
// account set's database and nothing else:
//   - one role per account set's database and set of tables ("vq_" and 32 hex digits of a hash
//     of both): operators whose rights open the same tables share it;
//   - LOGIN NOINHERIT, no other attribute, transactions read-only by default; SELECT on the
//     tables of its set in that database, CONNECT on that database, and nothing else (PUBLIC
//     loses CONNECT and TEMPORARY on the database and CREATE on its public schema);
//   - a member of the group role kGroup, which holds nothing: pg_hba.conf names the group;
//   - its password random, made by the server where it is kept (no statement's text or
//     parameter holds it, so a server that logs every statement never logs it), sent back to
//     the server only as its SCRAM verifier; kept in the table kSchema.query_roles of the same
//     database, which the program's role owns and grants to no one; a copy of the database
//     (pg_dump) leaves that schema out, and the role gets a new password on a restored set;
//   - whatever the role is made to store for its sessions, its session sets what the statement
//     relies on itself (CPgEngine), and the role's settings are put back when it is checked.
// The connection logs in as that role (never SET ROLE from the program's), so nothing the
// statement does leads back to the program's role. The program makes the role, its grants and
// its password itself, and brings them up to date when a login or the role's tables are not as
// they should be; that needs a program's role that may make roles (CREATEROLE), and without it
// such a statement is refused (CannotMakeRolesText), never run with the program's rights.
//
//   CDbConnection conn;
//   PgQueryRoles::OpenFor(conn, location, readable);   // a file, or readable empty: Open
//
// Any thread; each call opens connections of its own.

#include "db/DbLogin.h"

#include <QString>
#include <QStringList>

class CDbConnection;
class CPgEngine;

namespace PgQueryRoles {

inline constexpr const char* kSchema = "vendaron_logins";
inline constexpr const char* kGroup = "vendaron_query";
// The name every free-query session gives the server (application_name): such a session is
// part of a workstation that has its own session open, never a workstation of its own.
inline constexpr const char* kApplication = "vendaron-query";

// The role of a statement limited to readable on the database named database.
QString RoleName(const QString& database, const QStringList& readable);
// Whether user is the name of a query role.
bool IsQueryRole(const QString& user);

// Opens conn at location for a statement limited to readable: on a server, logged in as the
// query role of readable (made or brought up to date first, on a connection of the program's
// own role); on a file, or when readable is empty, as CDbConnection::Open does. Throws
// CDbException: CannotMakeRolesText when the role is needed and the program's role may not
// make it, or the failure to reach the server.
void OpenFor(CDbConnection& conn, const QString& location, const QStringList& readable);
// Whether conn (opened ahead of its statement) is logged in as OpenFor logs in for readable.
bool IsOpenFor(const CDbConnection& conn, const QStringList& readable);

// Makes the query role of readable on the database of program (a connection of the program's
// own role), or brings its attributes, grants and stored password up to date; newPassword:
// the stored one is replaced (a login with it was refused). Returns the login.
CDbLogin Prepare(CDbConnection& program, const QStringList& readable, bool newPassword);

QString CannotMakeRolesText();


} // namespace PgQueryRoles
