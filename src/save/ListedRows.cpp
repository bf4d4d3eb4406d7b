/*
 * Protects edits of a listed table from overwriting what others stored. CListedRows indexes the
 * list by key text and gives back what was read for a cell; CheckListedFields compares such texts
 * with the record as it stands now and throws at the first difference. The check must therefore
 * come before the new values are set on that record.
 */
#include "save/ListedRows.h"

#include "core/TextFile.h"
#include "core/RecordFields.h"

bool OpenProductByCode(CDbConnection& conn, CRecordset& rs, const QString& code)
{
    bool ok = false;
    const qlonglong id = code.trimmed().toLongLong(&ok);
    // A code that is no number leaves rs unopened, so the caller must not read it after false.
    if (!ok)
        return false;
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品编码=?"), {id});
    return !rs.IsEOF();
}

void CheckTextLength(const CRecordset& rs, const QString& field)
{
    const int index = rs.RequireField(field);
    const CDbField& f = rs.GetField(index);
    if (f.type != adVarWChar && f.type != adWChar)
        return;
    const QVariant v = rs.GetValue(index);
    if (v.typeId() == QMetaType::QString && f.definedSize > 0 && v.toString().size() > f.definedSize)
        throw CDbException(QStringLiteral("字段“%1”的内容超过%2个字符").arg(field).arg(f.definedSize));
}

QString ListedRowChangedText()
{
    return RowChangedByOthersText();
}

void CheckListedFields(const CRecordset& rs, const QVector<CListedField>& fields)
{
    for (const CListedField& f : fields) {
        // Blanks at the end are dropped on both sides, so padding alone does not count as a
        // change.
        const QString now = TextFile::TrimTrailingBlanks(RecordFields::Text(rs, f.field));
        if (now != TextFile::TrimTrailingBlanks(f.readText))
            throw CDbException(ListedRowChangedText());
    }
}

// Keeps a reference to rs and row positions in it, so rs must outlive this object and keep its
// rows unchanged. A closed recordset or a bad key index leaves the index empty, and ReadText then
// finds nothing. Of rows with the same key text, the last one wins.
CListedRows::CListedRows(const CRecordset& rs, int keyIndex) : m_rs(rs)
{
    if (!rs.IsOpen() || keyIndex < 0 || keyIndex >= rs.GetFieldCount())
        return;
    const int type = rs.GetField(keyIndex).type;
    const int n = rs.GetRecordCount();
    m_rows.reserve(n);
    for (int r = 0; r < n; ++r)
        m_rows.insert(TextFile::TrimTrailingBlanks(RecordFields::TextOf(rs.GetValueAt(r, keyIndex), type)), r);
}

std::optional<QString> CListedRows::ReadText(const QString& key, int fieldIndex) const
{
    const auto it = m_rows.constFind(TextFile::TrimTrailingBlanks(key));
    if (it == m_rows.constEnd() || fieldIndex < 0 || fieldIndex >= m_rs.GetFieldCount())
        return std::nullopt;
    return RecordFields::TextOf(m_rs.GetValueAt(*it, fieldIndex), m_rs.GetField(fieldIndex).type);
}
