#pragma once
// What an SQLite file that comes from outside may hold (a received exchange file, a backup
// copy to restore, the template a new account set is made from): the tables, columns and
// indexes this version of the program makes, and nothing else. Such a file is data only: a
// trigger, a view or a virtual table in it would run or read when the program writes or
// reads the file, so a file that holds one is refused before anything is copied from it or
// replaces anything.
//
//   const SqliteSchema::Objects ref = SqliteSchema::OfTemplate(tables);
//   const QString why = SqliteSchema::Difference(path, ref, rules);
//   if (!why.isEmpty()) refuse(why);
//
// The file is opened read-only and nothing of it runs: only its catalogue (sqlite_master)
// and its tables' column lists are read.

#include <QString>
#include <QStringList>
#include <QVector>

struct sqlite3;

namespace SqliteSchema {

struct Table {
    QString name;
    QStringList columns; // in their order
};

struct Index {
    QString name;
    QString table;
};

// The schema objects of a database, SQLite's own (sqlite_*) left out.
struct Objects {
    QVector<Table> tables;
    QVector<Index> indexes; // declared by the schema (not a key's own index)
    QStringList triggers; // names
    QStringList views;    // names
    QStringList virtualTables; // names (also listed in tables when their columns could be read)
};

struct Rules {
    bool everyTable = true;    // every table of the reference must be in the file …
    bool everyColumn = true;   // … with every column of the reference
    bool otherTables = false;  // a table the reference does not have is allowed
    bool otherColumns = false; // a column the reference does not have is allowed
    bool sameOrder = false;    // the columns stand in the reference's order
    // Indexes: one the reference does not have is refused (unless it belongs to another
    // table and those are allowed); one the reference has and the file lacks is allowed
    // (the program makes it again). Triggers, views and virtual tables
    // are always refused.
};

// The account-set template's tables (those named in tables, or all when tables is empty)
// with their columns and indexes (and the indexes an older version made, RetiredIndexes).
Objects OfTemplate(const QStringList& tables = {});

// The file at path opened read-only, with none of its triggers or views able to run (a file
// from outside). Null with the reason ("“<path>”不是数据库文件") when it does not open; the
// caller closes it with sqlite3_close.
sqlite3* OpenUntrusted(const QString& path, QString* why);

// The objects of the file at path, opened read-only. False with the reason when it cannot
// be read as a database.
bool Read(const QString& path, Objects* objects, QString* why);

// Empty when the file's objects keep to the rules against reference; else the first
// difference in the operator's words, naming the object ("触发器“t_产品”", "数据表“产品”缺少列“零售价”").
QString Difference(const Objects& file, const Objects& reference, const Rules& rules = {});
// The same for the file at path (its reading failure is the difference).
QString Difference(const QString& path, const Objects& reference, const Rules& rules = {});

} // namespace SqliteSchema
