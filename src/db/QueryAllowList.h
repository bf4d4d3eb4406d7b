#pragma once
// What a read-only query limited to some tables may call (an operator's typed query, see
// CDbConnection::PrepareReadOnly): the functions the query language offers (Left, Format,
// Sum, Count …, JetFunctions.h) as the engines run them, that is the helpers of our own
// (jet_*) and the engines' plain text, number, date, window and aggregate functions they
// translate to. Anything else is refused by name before the query runs: functions that run a
// query given as text (ts_stat, query_to_xml), read the server's files or settings
// (pg_read_file, current_setting), act on other sessions (pg_terminate_backend,
// pg_advisory_lock) or reach other databases (dblink).
//
// Who asks: on a server the check of the statement's parse tree (PgQueryCheck.h), before
// anything of it is sent; on a file the engine's authorizer, which SQLite asks for every
// table and function while it prepares the statement.

#include <QString>
#include <QStringList>

namespace QueryAllowList {

// The engine functions such a query may call, by name (any letter case): on a file (SQLite)
// and on a server (PostgreSQL, without a schema or in pg_catalog).
bool IsFileFunction(const QString& name);
bool IsServerFunction(const QString& name);
// A type a server's query may cast to (CAST, "::", a type before a quoted text), by its last
// name as the parser writes it (int4, float8, text, varchar, timestamptz …): a plain number,
// text, date and time or yes/no type, never one that reads the catalogue (regclass).
bool IsPlainType(const QString& name);

// The refusals, naming what was refused.
QString TableRefusedText(const QString& table);
QString FunctionRefusedText(const QString& function);
QString TypeRefusedText(const QString& type);
QString OperatorRefusedText(const QString& op);
// A form of the language such a query may not use (FOR UPDATE, SIMILAR TO …).
QString FormRefusedText(const QString& form);
// Not one SELECT (several statements, or one that is no query).
QString OnlyOneQueryText();
QString EmptyQueryText();

} // namespace QueryAllowList
