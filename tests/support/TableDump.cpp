/*
 * Turns a database into one comparable string: a header line for each table, then its rows as
 * text. Tables and rows are both sorted, so two dumps of the same content match whatever order the
 * database returns them in.
 */
#include "support/TableDump.h"

#include "db/Connection.h"
#include "db/Recordset.h"

#include <QStringList>

#include <algorithm>

namespace {

QStringList Rows(CDbConnection& conn, const QString& table)
{
    CRecordset rs;
    rs.OpenReadOnly(conn, QStringLiteral("SELECT * FROM ") + table);
    QStringList rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList cells;
        for (int i = 0; i < rs.GetFieldCount(); ++i) {
            const QVariant v = rs.GetValue(i);
            // Null gets its own mark, so a cell changing between null and an empty string shows up
            // in the comparison; bytes become hex to stay printable.
            cells << (v.isNull() ? QStringLiteral("<null>")
                                 : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                       : v.toString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

QString DumpAllTables(CDbConnection& conn)
{
    QStringList tables = conn.TableNames();
    std::sort(tables.begin(), tables.end());
    QStringList out;
    for (const QString& table : std::as_const(tables)) {
        out << QStringLiteral("== ") + table;
        try {
            // Rows returns its list only when complete, so if it throws, no partial rows precede
            // the count.
            out << Rows(conn, table);
        } catch (const CDbException&) {
            // a table the layer cannot open as a recordset (no row identity on the server):
            // its number of rows
            out << conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toString();
        }
    }
    return out.join(QLatin1Char('\n'));
}
