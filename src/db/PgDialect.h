#pragma once
// The layer's SQL (the classic desktop dialect, see SqlDialect.h) in PostgreSQL's dialect,
// and the account-set schema's data definitions (written for SQLite) as PostgreSQL
// tables, so that one schema text serves both engines.
//
// What the translation makes explicit:
//   #date#, '?'            → the stored date text, $1 $2 …
//   DELETE * FROM, TOP n   → DELETE FROM, LIMIT n
//   where false / true     → false / true (0 / -1 where compared as a number)
//   LIKE                   → ILIKE (names and codes compare without regard to Latin case)
//   [name], "Name"         → "name" (Latin letters of names fold to lower case)
// Data definitions: INTEGER PRIMARY KEY AUTOINCREMENT and int IDENTITY(1,1) become identity
// columns, DATETIME and DATE the stored date text, COLLATE NOCASE columns citext, BLOB
// bytea; each column keeps its declared type as its comment (the layer reads field kinds
// from it), and a table without an autonumber gets a hidden row identity "_rid".
#include <QSet>
#include <QString>
#include <QStringList>

namespace PgDialect {

// The hidden row identity of tables without an autonumber.
inline constexpr const char* kRowIdColumn = "_rid";

// The key-sync trigger of a table with an autonumber, as a format() text of the server:
// trigger, table, key column, the key's sequence (resolved when the trigger is made), key
// column. A key inserted above the sequence's last value moves the sequence past it.
inline constexpr const char* kKeySyncTriggerFormat =
    "CREATE TRIGGER %I AFTER INSERT ON %I FOR EACH ROW WHEN (NEW.%I > COALESCE(pg_sequence_last_value(%L::regclass), 0)) "
    "EXECUTE FUNCTION vendaron_key_sync(%L)";

// dateColumns: see JetSql::Translate.
QString Translate(const QString& sql, const QSet<QString>& dateColumns = {});
// One statement of the layer (data definition or not) as PostgreSQL statements.
QStringList TranslateStatement(const QString& sql);
// Splits a script on ';' outside quotes and drops '--' and '/* */' comments.
QStringList SplitScript(const QString& script);
QStringList TranslateScript(const QString& script);
// Latin letters to lower case, as PostgreSQL folds unquoted names.
QString FoldName(const QString& name);
bool IsSchemaStatement(const QString& sql);

} // namespace PgDialect
