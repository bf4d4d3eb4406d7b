#pragma once
// Typed documents: a bill's lines read once from the texts the screen holds, each field by
// name with its column's type, through one mapping per table taken from the stored field
// order. The rules of a save read the typed values by name and never a text cell again.

#include "db/DbTypes.h"
#include "save/SaveOutcome.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class CDbConnection;

// The stored fields of one table in their order: positions count from 1, as the line grids
// and the cells of a document do.
class CTableMap {
public:
    CTableMap() = default;
    explicit CTableMap(const QVector<CDbField>& fields);
    // The map of a table on a connection (its column list).
    static CTableMap Of(CDbConnection& conn, const QString& table);

    int Count() const { return int(m_fields.size()); }
    // The position of a field by name; 0 when the table has none.
    int Position(const QString& name) const { return m_positions.value(name, 0); }
    const CDbField& Field(int position) const { return m_fields[position - 1]; }
    const QVector<CDbField>& Fields() const { return m_fields; }

private:
    QVector<CDbField> m_fields;
    QHash<QString, int> m_positions;
};

// One typed row of a table: every field's value by name, of its column's type (a double for
// a number, a whole number for an integer column, the date text for a date, the text for
// the others); a null value for an empty number or date.
class CDocRow {
public:
    QVariant Value(const QString& name) const { return m_values.value(name); }
    bool IsNull(const QString& name) const { return m_values.value(name).isNull(); }
    // A number field; 0 when empty.
    double Number(const QString& name) const { return m_values.value(name).toDouble(); }
    // A whole-number field; 0 when empty.
    qlonglong Whole(const QString& name) const { return m_values.value(name).toLongLong(); }
    // A text field as it was typed (a number or a date as written).
    QString Text(const QString& name) const { return m_values.value(name).toString(); }
    void Set(const QString& name, const QVariant& value) { m_values.insert(name, value); }

private:
    QHash<QString, QVariant> m_values;
};

namespace Document {

// Reads the cells of line `line` (0-based; cells[pos] by position, index 0 unused) into a
// typed row: numbers and dates through the one reader, the fields named in required refused
// when empty. The first refusal with the cell's message, the line and the field; from
// position `first` on (the fields before it are the row's keys).
CSaveOutcome ReadRow(const CTableMap& map, const QStringList& cells, int line, const QSet<QString>& required,
                     CDocRow* row, int first = 2);

} // namespace Document
