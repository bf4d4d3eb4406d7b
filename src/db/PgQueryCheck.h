#pragma once
// The check of an operator's query on a server (CPgEngine::PrepareReadOnly with tables
// given), made on the text the server will receive, before any of it is sent: the text is
// read by PostgreSQL's own parser (libpg_query, the parser of the server's major version),
// and its parse tree is walked, refusing by default. It passes only as one SELECT (with its
// named subqueries, subqueries, set operations, joins, VALUES rows, LIMIT/OFFSET/FETCH,
// window definitions and frames) built of the node kinds the walk knows; every function it
// calls, every operator it names, every type it casts to (CAST, "::", a type before a quoted
// text) and every table it reads is on the allow-lists (QueryAllowList.h) and among the
// operator's readable tables; it locks no row and makes no table. A qualified column name
// ("s.f", which the server reads as f(s) when s has no column f) ends in a name that no
// function has.
//
// It is also refused when a value it makes or the work of one of its rows may pass a bound
// (PgValueBound.h): the server does not stop inside one function over one value.
//
// The refusal depends on the text and the types of the tables' columns alone: nothing else is
// asked of the server, so no data can change which refusal comes back.
//
// The check takes steps in proportion to the statement's size, at most
// PgValueBound::kMaxCheckSteps (more is refused, CheckTooLongText); stop, when given, is
// asked between them, and a check it stops throws PgValueBound::CheckStopped. steps, when
// given, is set to the steps taken.

#include "db/PgValueBound.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace PgQueryCheck {

// The refusal of sql for an operator who may read the tables readable (any letter case),
// empty when it may be sent. A text the parser cannot read is refused with its place.
// types: the server's types of the readable tables' columns (a column not there is a text).
QString Refusal(const QString& sql, const QStringList& readable, const std::function<bool()>& stop = {},
                const PgValueBound::ColumnTypes& types = {}, unsigned long long* steps = nullptr);

// The refusal of sql (the administrator's statement, which may write and call anything) when
// its known parts alone surely pass a bound of PgValueBound (PgValueBound::ProvenRefusal);
// empty when they do not, and when it cannot be read here (too deep, or not read by this
// parser: a server of another version may read it) — the server then decides.
QString ProvenRefusal(const QString& sql, const std::function<bool()>& stop = {}, unsigned long long* steps = nullptr);

} // namespace PgQueryCheck
