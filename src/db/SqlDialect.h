#pragma once
// The one place where the SQL that screens compose is brought to the engine's dialect.
//
// Screens write statements in the classic desktop-database dialect:
//   #2011-3-5#, #2011-03-05 23:59:59#   date literals
//   DELETE * FROM t                     bulk delete
//   where false / where true            empty or full sets
//   SELECT TOP 5 * FROM t ...           first rows
//   ALTER TABLE t ADD COLUMN c double   (also int IDENTITY(1,1), char(n), date)
// and, in queries that operators type, the classic operators and functions (a & b, IIf,
// Format, DateAdd …; see JetFunctions.h).
// Everything else (LIKE with %, <>, is null, order by, quoted texts) passes unchanged.
// Texts in quotes are never touched. Values from outside go in as '?' placeholders.

#include "db/JetFunctions.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace SqlDialect {

// Translates one statement; throws CDbException on a malformed date literal and on what
// cannot be translated faithfully (the message names it).
QString Translate(const QString& sql);
QString Translate(const QString& sql, SqlEngine engine);
// The same for a statement a person typed (JetSql::Translate's date columns).
QString Translate(const QString& sql, SqlEngine engine, const QSet<QString>& dateColumns);

// Parses the date forms the system accepts ("2011-3-5", "2011/03/05 8:5:0", "2011.3.5")
// into a date and time. Returns an invalid QDateTime when the text is not such a date,
// or when month, day or time are out of range.
QDateTime ParseDateText(const QString& text);

// The stored form of a date value: "YYYY-MM-DD HH:MM:SS", zero-padded, so that texts
// compare and sort like the dates they hold. Empty when the text is not a valid date.
QString NormalizeDateText(const QString& text);
QString FormatStoredDate(const QDateTime& dt);

} // namespace SqlDialect
