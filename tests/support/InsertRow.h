#pragma once
// The fixtures' row insert: one row of a table from column names and values, every value
// bound.
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

class CDbConnection;

using RowValues = std::initializer_list<std::pair<const char*, QVariant>>;

// INSERT INTO table (the names) VALUES (?, …); quoteNames puts the column names in double
// quotes (names that start with a digit, such as the month tables' 1日).
void InsertRow(CDbConnection& conn, const QString& table, RowValues values, bool quoteNames = false);
// InsertRow, then the greatest key of the table: the key the new row got. An empty key is the
// table's first column.
QVariant InsertRowKey(CDbConnection& conn, const QString& table, const QString& key, RowValues values,
                      bool quoteNames = false);
