#pragma once
// The account-set schema: making a database from the built-in template and bringing an
// older database up to it.
//
// resources/schema/template.sql is the one description of the schema. A database made
// from it is stamped with SCHEMA_VERSION. UpgradeSchema runs on every database the
// program connects to (start-up, account-set switch, a set made from the template,
// a reopened data folder): when the stamp is older, or a table of the template or a column
// of one is missing whatever the stamp says, it compares every table of the
// template with the stored one and rebuilds each table that differs (field order, types,
// collations, defaults), keeping every row and moving values by column name; columns the
// template does not know stay at the end of their table. Then it drops the indexes an older
// version made that this one does not (RetiredIndexes), creates the template's indexes
// (CREATE INDEX IF NOT EXISTS), and the stamp moves on. All of it happens in one
// unit of work: an error leaves the database as it was.
//
// The comparison and the rebuild read the engine's own catalogue (sqlite_master,
// sqlite_sequence, PRAGMA user_version), so this module is the SQLite side of the upgrade.
// A server database keeps its tables: a column of the template a table lacks is added to
// it with the template's type and default (its rows then read the default), and a column
// whose kind of value the template has changed since the database was made (a whole number
// become a decimal one) takes the template's type in place, its values converted by the
// server.

#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Raise it whenever template.sql changes, so that existing account sets are upgraded.
constexpr int SCHEMA_VERSION = 15;

// Raise it whenever the server's own objects change (the shared files' table, the helper
// functions that typed queries call on a server, the trigram indexes of the order texts, the
// start indexes of the categories), so that server databases get them anew.
constexpr int SERVER_OBJECTS_VERSION = 5;

// The purchase order that holds the generated purchase plans.
constexpr int RESERVED_PURCHASE_ORDER_KEY = 1;

namespace SchemaUpgrade {

// One table of the template: its name, its definition from the opening parenthesis
// on, and its columns in order.
struct TemplateTable {
    QString name;
    QString body;
    QStringList columns;
    QStringList zeroDefaults; // columns declared DEFAULT 0
};

struct TemplateSchema {
    QVector<TemplateTable> tables;
    QStringList indexes; // CREATE INDEX statements
    QStringList rows;    // INSERT statements of an empty account set
};

// The built-in template script and its parsed form.
QString TemplateScript();
const TemplateSchema& Template();
TemplateSchema ParseScript(const QString& script);

// An index that an older version made and this one no longer does: a set or a copy that
// still holds it is this version's set all the same, and the upgrade drops it.
struct RetiredIndex {
    QString name;
    QString table;
};
const QVector<RetiredIndex>& RetiredIndexes();

// Brings the database to the current schema (see above); a current database that lacks one
// of the template's indexes (a job that set some aside and was stopped halfway) gets it
// back. Returns the number of changes made (tables created or rebuilt, columns added or
// changed, indexes added); 0 when the database was current, which costs four small queries
// (three on a server).
// Throws CDbException; nothing is changed then.
int UpgradeSchema(CDbConnection& conn);

// What a server database holds beyond the template's tables (the shared files' table, the
// helper functions of typed queries), made once per SERVER_OBJECTS_VERSION under the
// upgrade's lock; afterwards a call costs one lookup of the database's stamp. Returns the
// number of objects made; nothing on a file database. UpgradeSchema makes them as well.
int CreateServerObjects(CDbConnection& conn);

// The server's trigram indexes of the order texts (the server's pg_trgm extension, made
// with the server's own objects where the server offers it): one per order and order-line
// table, over the joined texts of its text columns. A search for a text anywhere in some of
// these columns finds its candidate rows through the index by testing the same joined text
// (TextSearchExpression) with the same LIKE pattern first.
struct TextSearchIndex {
    QString table;
    QString name;
    QStringList columns;
};
const QVector<TextSearchIndex>& TextSearchIndexes();
// The joined text an index covers: the columns' texts (NULL as empty) with a line break
// between two, so that a text held by one column is always held by the whole.
QString TextSearchExpression(const QStringList& columns);
// The columns of table's index when the database holds it; empty on a file, for a table
// without one, or when the server could not make it.
QStringList TextSearchColumns(CDbConnection& conn, const QString& table);

// The server's start indexes (made with the server's own objects): one per text column whose
// values are looked up by their start, letters of either case alike (the product categories),
// over the column's text in lower case, ordered byte by byte (text_pattern_ops), so that it
// serves a LIKE pattern's literal start under any collation of the set. A condition finds
// its rows through one by testing the same text (StartSearchExpression) with the server's
// case-exact LIKE (~~) against the pattern in lower case: the very rows the column's own
// LIKE, blind to case, finds, as the server's case-blind LIKE compares the two texts in
// lower case.
struct StartSearchIndex {
    QString table;
    QString name;
    QString column;
};
const QVector<StartSearchIndex>& StartSearchIndexes();
// The lower-case text of a column that its start index covers.
QString StartSearchExpression(const QString& column);

// The stored schema version (0 for a database made before versions were kept).
int StoredVersion(CDbConnection& conn);
// The version of a server database's own objects (0 on a file, and on a server database
// made before they were versioned).
int StoredServerObjectsVersion(CDbConnection& conn);

// Creates a new database file at path from the template (all tables, indexes and rows of
// an empty account set), stamped with the current version. Throws CDbException.
void CreateDatabase(const QString& path);

// Makes sure purchase order RESERVED_PURCHASE_ORDER_KEY exists and is not marked '无效'
// (so that the header reservation, which takes only rows marked '无效', never hands it
// out). Writes the row with that very key when it was deleted (clearing of business
// data, year-end carry-forward), leaving the counter of later keys as it was. Returns
// true when the row had to be written. Callers that fill the order (purchase plans) call
// this first and then open "select * from 采购单 where 采购单编码=1".
bool EnsureReservedPurchaseOrder(CDbConnection& conn);

// A whitespace-insensitive form of a table definition, for comparing two of them.
QString NormalizeDefinition(const QString& body);

} // namespace SchemaUpgrade
