#pragma once
// What a read-only query limited to some tables may call (an operator's typed query, see
// CDbConnection::PrepareReadOnly): the functions the query language offers (Left, Format,
// Sum, Count …, JetFunctions.h) as the engines run them, that is the helpers of our own
// (jet_*) and the engines' plain text, number, date and aggregate functions they translate
// to. Anything else is refused by name before the query runs: functions that run a query
// given as text (ts_stat, query_to_xml), read the server's files or settings
// (pg_read_file, pg_settings), act on other sessions (pg_terminate_backend,
// pg_advisory_lock) or reach other databases (dblink).
//
// The statement's own text is checked before it reaches an engine in any form
// (TextRefusal): a server plans a statement before it runs, and planning already calls the
// functions whose arguments are constants, so the plan itself must not be asked for a
// statement that calls another function or casts to a type that reads the catalogue
// ('用户密码'::regclass). The file engine then asks its authorizer for every function while
// it prepares; the server's plan names every table and function the query reaches
// (QueryAllowList::CalledNames).

#include <QString>
#include <QStringList>

namespace QueryAllowList {

// The engine functions such a query may call, by name (any letter case): on a file (SQLite)
// and on a server (PostgreSQL).
bool IsFileFunction(const QString& name);
bool IsServerFunction(const QString& name);

// The functions an expression of the server's plan calls (EXPLAIN VERBOSE's text of
// outputs, filters and keys), in order: a name, bare or in double quotes, followed by "(".
// Quoted texts and quoted names are skipped, so are the type names of casts ("::numeric(10,2)").
// A qualified name keeps its qualifier ("pg_catalog.pg_sleep").
QStringList CalledNames(const QString& expression);

// The refusal of a statement's own text (the engine's dialect; server: PostgreSQL's, else
// SQLite's), empty when it may go to the engine: every name written before a parenthesis is
// a function of the allow-list or a word of the language (JOIN, VALUES, OVER, FILTER …), or
// the column list of a named subquery or of an alias; every type named in a cast
// ("::type", "CAST(… AS type)", a type before a quoted text: "date '2024-01-01'") is a
// plain number, text, date and time or yes/no type. Comments, quoted texts (also E'…' and
// $$…$$ on a server) and quoted names are read as the engine reads them.
QString TextRefusal(const QString& sql, bool server);

// The refusals, naming what was refused.
QString TableRefusedText(const QString& table);
QString FunctionRefusedText(const QString& function);
QString TypeRefusedText(const QString& type);
// A statement the server could not check (its plan could not be made): the server's own
// text may quote what the statement computed, so it is not shown.
QString CheckFailedText();

} // namespace QueryAllowList
