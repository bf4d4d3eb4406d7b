/*
 * Turns the cell texts of a bill into new table rows along one of two paths. On a server each line
 * becomes a list of column names and values that is held and sent after the loop; otherwise an
 * empty recordset takes the lines one by one. Both paths skip autonumber columns and empty texts,
 * and let a line's own link text override the bill key.
 */
#include "save/LineRows.h"

#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "save/BoundWrites.h"

namespace LineRows {

void Store(CDbConnection& conn, const QString& table, const QVector<CDbField>& fields, int linkField,
           const QVariant& key, int lines, const std::function<QString(int, int)>& cell,
           const std::function<void(int)>& beforeLine)
{
    // The table name is joined into the SQL text, where no parameter can stand, so it is checked
    // before any use.
    BoundWrites::CheckName(table);
    if (linkField < 1 || linkField > fields.size())
        throw CDbException(table + QStringLiteral("没有连接字段"));
    if (conn.IsServer()) {
        BoundWrites::CHeldRows rows(conn, table);
        for (int i = 0; i < lines; ++i) {
            // Runs before the first cell of the line is read, so what it changes is seen by cell.
            if (beforeLine)
                beforeLine(i);
            QStringList names{fields[linkField - 1].name};
            QVariantList values{key};
            for (int k = 1; k <= fields.size(); ++k) {
                const CDbField& f = fields[k - 1];
                if (f.autoNumber)
                    continue;
                const QString s = cell(i, k);
                if (s.isEmpty())
                    continue;
                QVariant value;
                if (const QString refusal = RecordFields::Check(f, s, &value); !refusal.isEmpty())
                    throw CDbException(refusal);
                if (k == linkField) {
                    // The link column already stands first in names, so only its value is
                    // replaced; adding it again would name the column twice.
                    values[0] = value; // the line's own text of the key, as the recordset writes it
                    continue;
                }
                names << f.name;
                values << value;
            }
            rows.Hold(names, std::move(values));
        }
        rows.Send();
        return;
    }
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" where false"), {}, adOpenStatic);
    for (int i = 0; i < lines; ++i) {
        if (beforeLine)
            beforeLine(i);
        rs.AddNew();
        // The key goes in first so that a link text written in the loop below replaces it.
        rs.SetValue1(linkField, key);
        for (int k = 1; k <= fields.size(); ++k) {
            const CDbField& f = fields[k - 1];
            if (f.autoNumber)
                continue;
            const QString s = cell(i, k);
            if (!s.isEmpty())
                RecordFields::Write(rs, f.name, s);
        }
        rs.Update();
    }
}

} // namespace LineRows
