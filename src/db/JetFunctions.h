#pragma once
// Operator-typed queries (the free query screen, condition boxes) are written in the classic
// desktop-database dialect with its own operators and functions:
//   a & b, Nz, IIf, Left, Right, Mid, Len, Trim, Val, CStr, Year, Month, Day, Now, Date,
//   DateAdd, DateDiff, IsNull, Format, #3/5/2011# literals, DISTINCTROW, TOP n in subqueries.
// This module reads such a statement token by token (quoted texts, [names], "texts" and
// comments are never rewritten inside) and writes it in the engine's SQL. What cannot be
// translated faithfully (TRANSFORM … PIVOT, Switch, Choose, DLookup …) is refused with a
// message that names it, so that no query answers silently with a wrong result.
//
// The SQLite forms call a few functions of our own (jet_concat, jet_format …) that
// RegisterSqliteFunctions adds to every connection. The PostgreSQL forms use the server's
// own functions where they match; the rest call jet_* functions of the same names and
// results that the server database holds (PgFunctions.h).

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;

// The database engines behind the data layer.
enum class SqlEngine { SQLite, PostgreSQL };

namespace JetSql {

// Translates one statement to the engine's SQL; throws CDbException for what it refuses
// and for malformed date literals. dateColumns (names in lower case), for a statement a person
// typed: the names of the account set's date columns, whose "+" and "-" follow the values'
// types as those of a date literal do (a date and days give a date, two dates the days
// between them) on every engine, where the engine would read the stored text's leading digits
// (a file) or have no such operator for a text (a server).
QString Translate(const QString& sql, SqlEngine engine, const QSet<QString>& dateColumns = {});

// Adds the jet_* functions to a SQLite connection. Returns false when the engine refused.
bool RegisterSqliteFunctions(sqlite3* db);

// The jet_* helper functions the translated SQL may call on an engine.
QStringList HelperFunctionNames();

// The stored form of a #…# literal's contents ("2011-3-5", "3/5/2011 10:20 PM"); empty when
// the text is not a date.
QString DateLiteralToStored(const QString& literal);

// Jet's text form of a value (numbers without a trailing ".0", stored dates as the screens
// show them); the argument of Format, CStr and the & operator.
QString ValueText(const QVariant& v);

// Format(value, pattern) for dates ("yyyy-mm-dd", "yyyy年m月d日", "hh:nn:ss" …) and numbers
// ("0.00", "#,##0.00", "0%" …); a null value gives a null result.
QVariant Format(const QVariant& value, const QString& pattern);

} // namespace JetSql
