/*
 * Builds an INSERT from name/value pairs and reads back the key. Values are bound; table and
 * column names go into the SQL text as given.
 */
#include "support/InsertRow.h"

#include "db/Connection.h"

#include <QStringList>

void InsertRow(CDbConnection& conn, const QString& table, RowValues values, bool quoteNames)
{
    QStringList names, marks;
    QVariantList params;
    for (const auto& [name, value] : values) {
        const QString column = QString::fromUtf8(name);
        names << (quoteNames ? QLatin1Char('"') + column + QLatin1Char('"') : column);
        marks << QStringLiteral("?");
        params << value;
    }
    // Two pairs a and b give (a,b) VALUES (?,?). One arg call fills all three places, so a %1
    // inside a name isn't replaced again.
    conn.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')),
                 params);
}

QVariant InsertRowKey(CDbConnection& conn, const QString& table, const QString& key, RowValues values,
                      bool quoteNames)
{
    InsertRow(conn, table, values, quoteNames);
    const QString column = key.isEmpty() ? conn.Columns(table).first().name : key;
    return conn.QueryValue(QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table));
}
