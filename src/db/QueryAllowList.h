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
// The file engine asks its authorizer for every function while it prepares; the server's
// plan names every function the query calls (QueryAllowList::CalledNames).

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

// The refusals, naming what was refused.
QString TableRefusedText(const QString& table);
QString FunctionRefusedText(const QString& function);

} // namespace QueryAllowList
