#include "support/TableDump.h"

#include "db/Connection.h"
#include "db/Recordset.h"

#include <QStringList>

#include <algorithm>

QString DumpAllTables(CDbConnection& conn)
{
    QStringList tables = conn.TableNames();
    std::sort(tables.begin(), tables.end());
    QStringList out;
    for (const QString& table : std::as_const(tables)) {
        CRecordset rs;
        try {
            rs.OpenReadOnly(conn, QStringLiteral("SELECT * FROM ") + table);
        } catch (const CDbException&) {
            // a table the layer cannot open as a recordset (no row identity on the server):
            // its number of rows
            out << QStringLiteral("== ") + table
                       + conn.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toString();
            continue;
        }
        QStringList rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.GetFieldCount(); ++i) {
                const QVariant v = rs.GetValue(i);
                cells << (v.isNull() ? QStringLiteral("<null>")
                                     : v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                           : v.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        std::sort(rows.begin(), rows.end());
        out << QStringLiteral("== ") + table << rows;
    }
    return out.join(QLatin1Char('\n'));
}
