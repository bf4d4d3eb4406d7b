/*
 * Turns the text cells of one document line into typed values. A table map pairs each field with
 * its position in the stored column order, and the read walks that map from a starting position,
 * checks each cell before converting it, and stops at the first refusal.
 */
#include "save/Document.h"

#include "db/Connection.h"
#include "save/LineCells.h"
#include "save/Values.h"

CTableMap::CTableMap(const QVector<CDbField>& fields) : m_fields(fields)
{
    for (int i = 0; i < m_fields.size(); ++i)
        m_positions.insert(m_fields[i].name, i + 1);
}

CTableMap CTableMap::Of(CDbConnection& conn, const QString& table)
{
    return CTableMap(conn.Columns(table));
}

namespace Document {

CSaveOutcome ReadRow(const CTableMap& map, const QStringList& cells, int line, const QSet<QString>& required,
                     CDocRow* row, int first)
{
    for (int k = first; k <= map.Count(); ++k) {
        const CDbField& f = map.Field(k);
        const QString cell = k < cells.size() ? cells[k] : QString();
        if (CSaveOutcome o = LineCells::CheckValue(f, cell, line); !o)
            return o;
        const bool numeric = LineCells::IsNumericKind(f.type);
        if (required.contains(f.name) && numeric
            && !Values::Number(cell, Values::LimitOf(f.name), true))
            return CSaveOutcome::Refusal(Values::CellNumberMessage(cell), line, f.name);
        // Without a row the call only checks; after a refusal the row keeps the fields set before
        // it.
        if (row)
            row->Set(f.name, numeric || f.type == adDate ? Values::ColumnValue(f, cell) : QVariant(cell));
    }
    return CSaveOutcome::Done();
}

} // namespace Document
