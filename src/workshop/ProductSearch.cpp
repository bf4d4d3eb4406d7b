// The product search: the engine's narrowing, then the shown texts.
#include "workshop/ProductSearch.h"

#include "common/LikePattern.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"

namespace ProductSearch {

SqlText Query(CDbConnection& conn, const QString& text)
{
    QVector<SearchColumn> columns;
    for (const CDbField& f : conn.Columns(QStringLiteral("产品")))
        columns.push_back({f.name, f.type});
    SqlText q;
    q.sql = QStringLiteral("SELECT * FROM 产品 WHERE ") + AnyColumnLike(columns, text, q.params)
            + QStringLiteral(" ORDER BY 产品编码");
    return q;
}

QVector<int> Matches(const CRecordset& rs, const QString& text)
{
    // the fields whose shown text can hold the text: numbers and dates only when it could
    // stand in one, never a picture
    const bool numeric = CouldBeInNumberText(text);
    QVector<int> fields, types;
    for (int c = 0; c < rs.GetFieldCount(); ++c) {
        const int type = rs.GetField(c).type;
        if (type == adLongVarBinary || ((DbIsNumericType(type) || type == adDate) && !numeric))
            continue;
        fields << c;
        types << type;
    }
    QVector<int> rows;
    const int n = rs.GetRecordCount();
    for (int r = 0; r < n; ++r)
        for (int i = 0; i < fields.size(); ++i)
            if (RecordFields::TextOf(rs.GetValueAt(r, fields[i]), types[i]).contains(text)) {
                rows << r;
                break;
            }
    return rows;
}

} // namespace ProductSearch
