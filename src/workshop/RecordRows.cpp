// Grid rows written back into their records.
#include "workshop/RecordRows.h"

#include "core/Gbk.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "workshop/Composition.h"

namespace RecordRows {

namespace {

// Grid columns count from 1 in field order: pos 1 gives cols[0], while pos 0 or one past the last
// field gives null, which callers must test. The pointer is only good as long as cols lives.
const CDbField* FieldAt(const QVector<CDbField>& cols, int pos)
{
    return pos >= 1 && pos <= cols.size() ? &cols[pos - 1] : nullptr;
}

void WriteCell(CRecordset& rs, const CDbField& f, const QString& text)
{
    // The limit counts GBK bytes, not characters: a size of 10 holds five Chinese characters.
    // Other types pass through uncut.
    const QString fitted = DbIsTextType(f.type) && f.definedSize > 0 ? Gbk::LeftBytes(text, f.definedSize) : text;
    RecordFields::Write(rs, f.name, fitted);
}

QString KeyField(CDbConnection& conn, const QString& table)
{
    // The first column of the table serves as its key; the fixed name is used only when no columns
    // are reported.
    const QVector<CDbField>& cols = conn.Columns(table);
    return cols.isEmpty() ? QStringLiteral("序号") : cols.first().name;
}

} // namespace

bool CellChanged(const QStringList& cells, const QStringList& filled, int col, const CDbField* field)
{
    // An empty filled list means there is nothing to compare with, so each cell counts as changed.
    if (filled.isEmpty())
        return true;
    const QString now = cells.value(col), was = filled.value(col);
    if (now == was)
        return false;
    if (!field || !DbIsNumericType(field->type))
        return true;
    // the same value written another way; a text that is no number is a change (refused later)
    const QVariant a = Values::ColumnValue(*field, now), b = Values::ColumnValue(*field, was);
    // A null value counts as read only if its text is blank. So "abc" in a numeric column stays a
    // change, and Check gets to see it.
    const bool aRead = !a.isNull() || now.trimmed().isEmpty(), bRead = !b.isNull() || was.trimmed().isEmpty();
    return !(aRead && bRead && a == b);
}

bool RowChanged(CDbConnection& conn, const QString& table, const QStringList& cells, const QStringList& filled,
                int first, int last)
{
    // Answered before the loop, so that even an empty range (first > last) reports a change here.
    if (filled.isEmpty())
        return true;
    const QVector<CDbField>& cols = conn.Columns(table);
    for (int col = first; col <= last; ++col)
        if (CellChanged(cells, filled, col, FieldAt(cols, col)))
            return true;
    return false;
}

Values::CValueRefusal Check(CDbConnection& conn, const QString& table, const QStringList& cells,
                            const QStringList& filled, int first, int last, int line)
{
    const QVector<CDbField>& cols = conn.Columns(table);
    for (int col = first; col <= last; ++col) {
        const CDbField* f = FieldAt(cols, col);
        // Unchanged cells are skipped, so a stored value that would be refused today does not
        // block saving the others.
        if (!CellChanged(cells, filled, col, f) || !f)
            continue;
        if (Values::CValueRefusal r = Values::CheckColumn(*f, cells.value(col), line))
            return r;
    }
    return {};
}

qlonglong AddTo(CRecordset& rs, const QStringList& cells, int first, int last)
{
    rs.AddNew();
    for (int col = first; col <= last && col <= rs.GetFieldCount(); ++col)
        WriteCell(rs, rs.GetField1(col), cells.value(col));
    rs.Update();
    return rs.GetValue(0).toLongLong();
}

qlonglong Add(CDbConnection& conn, const QString& table, const QStringList& cells, int first, int last)
{
    CRecordset rs;
    // The condition matches no row; the recordset is opened for its fields alone, ready for
    // AddNew.
    rs.Open(conn, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0"));
    return AddTo(rs, cells, first, last);
}

bool Update(CDbConnection& conn, const QString& table, qlonglong key, const QStringList& cells,
            const QStringList& filled, int first, int last)
{
    // Held by value, because f points into this list throughout the loop.
    const QVector<CDbField> cols = conn.Columns(table);
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + KeyField(conn, table)
                      + QStringLiteral("=?"),
            {key});
    if (rs.IsEOF())
        return false;
    for (int col = first; col <= last; ++col) {
        const CDbField* f = FieldAt(cols, col);
        if (!f || !CellChanged(cells, filled, col, f))
            continue;
        // The field must still read as it did when the grid was filled; otherwise the record has
        // changed since, and the function leaves before rs.Update().
        if (RecordFields::Text(rs, f->name) != filled.value(col))
            return false;
        WriteCell(rs, *f, cells.value(col));
    }
    rs.Update();
    return true;
}

std::optional<qlonglong> Key(const QString& cell)
{
    return ReadCode(cell);
}

} // namespace RecordRows
