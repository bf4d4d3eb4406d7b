#pragma once
// A condition the operator types into a query screen (精确查询), checked word by word before
// it runs. It may hold only the names of the screen's own columns (bare or in [ ]), literals
// ('text', "text", numbers, #date#, True, False, Null), comparison and arithmetic operators,
// AND, OR, NOT, LIKE, BETWEEN, IS [NOT] NULL, IN with a list of literals, balanced
// parentheses and calls of a short list of the classic functions (Left, Mid, Len, Year …).
// Anything else — another table or a qualified name, SELECT, UNION, a function of the
// server, a comment, ";" — is refused.

#include <QString>
#include <QStringList>

namespace TypedCondition {

// True when condition is such a condition over the given columns (names compared without
// regard to case), its brackets nested no deeper than a statement's may be (QueryDepth.h).
bool IsAllowed(const QString& condition, const QStringList& columns);

// The functions a condition may call.
const QStringList& AllowedFunctions();

// The condition as it goes into a statement: each text in double quotes ("桌", a doubled
// quote inside standing for one) written in single quotes, so that both engines read it as
// a text and never as a name; everything else as typed.
QString ToSql(const QString& condition);

} // namespace TypedCondition
