// The stock list's save: the edited cells of the listed products, checked first and
// written in one transaction.
#include "stock/StockList.h"
#include "core/Utf8.h"
#include "save/BoundWrites.h"
#include "save/StockWriter.h"

#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "core/TextFile.h"
#include "save/ListedRows.h"

#include <algorithm>

// The value a cell text gives a field, checked as SetFieldValue checks it (its message
// shown on a refusal) on a row that is never stored. skip: nothing to write (an empty
// date leaves the stored date alone).
bool StockConvertCell(CRecordset& probe, const QString& field, const QString& text, QVariant& value, bool& skip)
{
    skip = false;
    const int index = probe.RequireField(field);
    const int type = probe.GetFieldType(index);
    if (type == adLongVarBinary || (type == adDate && text.trimmed().isEmpty())) {
        skip = true;
        return true;
    }
    // a stored number takes the empty text as 0
    if (type != adDate)
        probe.SetValue(index, DbIsNumericType(type) ? QVariant(0) : QVariant(QString()));
    const QString refusal = theApp.SetFieldValue(probe, field, text);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal);
        return false;
    }
    try {
        CheckTextLength(probe, field);
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description());
        return false;
    }
    value = probe.GetValue(index);
    return true;
}

void CStockList::MarkEdited(int row, int col)
{
    m_bCellsWritten = true; // the grid holds the edited text
    if (col < 1 || col > m_nFields)
        return;
    MarkFieldEdited(row, m_nColField[col]);
}

void CStockList::MarkFieldEdited(int row, int field)
{
    if (field > SF_CODE && field <= m_nFields)
        MarkFieldsEdited(row, quint64(1) << field);
}

void CStockList::MarkFieldsEdited(int row, quint64 fields)
{
    if (row < 1 || row >= m_nRows)
        return;
    // not the code, not a picture, nothing beyond the table
    fields &= ~quint64(3);
    for (int k = SF_CODE + 1; k < 64; ++k)
        if ((fields & (quint64(1) << k)) && (k > m_nFields || m_nFieldType[k] == adLongVarBinary))
            fields &= ~(quint64(1) << k);
    const QString code = CellText(row, SF_CODE);
    if (fields && !code.isEmpty())
        m_edited[code] |= fields;
}

StockSaveCheck::StockSaveCheck() = default;
StockSaveCheck::~StockSaveCheck() = default;

void CStockList::BeginSaveCheck(StockSaveCheck& check)
{
    check.probe = std::make_unique<CRecordset>();
    check.probe->Open(*theApp.m_pConnection, T("SELECT * FROM 产品 where false"));
    check.probe->AddNew();
    check.codeIndex = m_pRecordset->FieldIndex(m_strFieldName[SF_CODE]);
    check.seen.reserve(m_edited.size());
    check.pending.reserve(m_edited.size());
}

std::optional<QString> CStockList::ListedText(StockSaveCheck& check, int row, const QString& code, int fieldIndex)
{
    // the row's own record when it holds the code (the list reads 产品, whose rows each have
    // a code of their own), else the record the list read for that code
    const CRecordset& rs = *m_pRecordset;
    const int src = SourceRow(row);
    if (src >= 0 && src < rs.GetRecordCount() && check.codeIndex >= 0 && fieldIndex >= 0
        && fieldIndex < rs.GetFieldCount()
        && TextFile::TrimTrailingBlanks(theApp.FieldValueText(rs.GetValueAt(src, check.codeIndex),
                                                              rs.GetField(check.codeIndex).type))
               == code)
        return theApp.FieldValueText(rs.GetValueAt(src, fieldIndex), rs.GetField(fieldIndex).type);
    if (!check.listed)
        check.listed = std::make_unique<CListedRows>(rs, check.codeIndex);
    return check.listed->ReadText(code, fieldIndex);
}

void CStockList::CheckRows(StockSaveCheck& check, int first, int end)
{
    end = std::min(end, m_nRows);
    for (int row = std::max(1, first); row < end; ++row) {
        const QString code = CellText(row, SF_CODE).trimmed();
        const auto it = m_edited.constFind(code);
        if (code.isEmpty() || it == m_edited.constEnd() || check.seen.contains(code))
            continue;
        check.seen.insert(code);
        bool numeric = false;
        StockPendingRow p;
        p.key = code;
        p.code = code.toLongLong(&numeric);
        if (!numeric)
            continue;
        bool ok = true;
        for (int k = 1; k <= m_nFields; ++k) {
            if (!(*it & (quint64(1) << k)))
                continue;
            QVariant value;
            bool skip = false;
            if (!StockConvertCell(*check.probe, m_strFieldName[k], CellText(row, k), value, skip)) {
                ok = false;
                break;
            }
            if (skip)
                continue;
            p.fields << m_strFieldName[k];
            p.fieldSlots << k;
            p.values << value;
            // the product must still hold what this save stored, or else what the list read
            const auto stored = m_storedTexts.constFind(StoredTextKey(p.code, k));
            p.readTexts << (stored != m_storedTexts.constEnd()
                                ? std::optional<QString>(*stored)
                                : ListedText(check, row, QString::number(p.code), m_pRecordset->FieldIndex(m_strFieldName[k])));
        }
        if (!ok) {
            ++check.rowsRefused;
            check.refused.insert(code);
            continue;
        }
        if (!p.fields.isEmpty())
            check.pending << p;
    }
}

void CStockList::EndSaveCheck(StockSaveCheck& check)
{
    if (check.probe && check.probe->IsOpen())
        check.probe->CancelUpdate();
    check.probe.reset();
    check.listed.reset();
}

StockWriteResult CStockList::WriteRows(CDbConnection& conn, const QVector<StockPendingRow>& pending,
                                       const std::function<void(int done, int rows)>& progress)
{
    StockWriteResult result;
    QHash<qlonglong, QString>& storedTexts = result.storedTexts;
    // what the products hold now, the edited fields of them all in a few queries
    QStringList readFields;
    for (const StockPendingRow& p : pending)
        for (const QString& f : p.fields)
            if (!readFields.contains(f))
                readFields << f;
    QList<qlonglong> codes;
    codes.reserve(pending.size());
    for (const StockPendingRow& p : pending)
        codes << p.code;
    QHash<qlonglong, QVariantList> stored;
    stored.reserve(pending.size());
    storedTexts.reserve(pending.size() * readFields.size());
    const QVector<CDbField> defs = BoundWrites::FieldsOf(conn, T("产品"), readFields);
    StockWriter::ForCodes(conn, T("SELECT 产品编码, ") + readFields.join(T(", ")) + T(" FROM 产品 WHERE 产品编码"),
                          codes, [&](const CRecordset& rs) {
                              QVariantList& values = stored[rs.GetValue(0).toLongLong()];
                              values.reserve(readFields.size());
                              for (int i = 1; i <= readFields.size(); ++i)
                                  values << rs.GetValue(i);
                          });
    // each edited field only while the product holds what the list read; only the
    // values that change are written
    StockWriter::Rewrite::ProductRows writes;
    writes.reserve(pending.size());
    QList<qlonglong> readBack;
    for (const StockPendingRow& p : pending) {
        const auto now = stored.constFind(p.code);
        if (now == stored.constEnd())
            continue; // the product is gone: nothing to write
        StockWriter::FieldValues changes;
        bool rereadAfter = false;
        for (int k = 0; k < p.fields.size(); ++k) {
            const QString& f = p.fields[k];
            const int at = int(readFields.indexOf(f));
            const CDbField& def = defs[at];
            const QVariant& was = (*now)[at];
            const QString nowText = theApp.FieldValueText(was, def.type);
            const qlonglong key = StoredTextKey(p.code, p.fieldSlots[k]);
            const std::optional<QString>& text = p.readTexts[k];
            if (text && TextFile::TrimTrailingBlanks(nowText) != TextFile::TrimTrailingBlanks(*text))
                throw CDbException(ListedRowChangedText());
            const QVariant value = CRecordset::ConvertForField(def, p.values[k]);
            if (was.isNull() == value.isNull() && was.typeId() == value.typeId() && was == value) {
                // unchanged: the next save checks against the text it was checked against now
                if (!text)
                    storedTexts.insert(key, nowText);
                continue;
            }
            changes.append({f, value});
            // a number or a text reads back as written; any other kind is read again
            if (def.type == adSmallInt || def.type == adInteger || def.type == adBigInt || def.type == adDouble
                || DbIsTextType(def.type))
                storedTexts.insert(key, theApp.FieldValueText(value, def.type));
            else
                rereadAfter = true;
        }
        if (!changes.isEmpty())
            writes.append({p.code, changes});
        if (rereadAfter)
            readBack << p.code;
        ++result.rowsWritten;
    }
    // the counts and the other fields through the stock writer, in a few statements
    if (progress)
        progress(0, int(writes.size()));
    constexpr int kProgressRows = 5000;
    for (qsizetype i = 0; i < writes.size(); i += kProgressRows) {
        StockWriter::Rewrite::SetProductRows(conn, writes.mid(i, kProgressRows));
        if (progress)
            progress(int(std::min(writes.size(), i + kProgressRows)), int(writes.size()));
    }
    if (!readBack.isEmpty()) {
        QHash<qlonglong, int> pendingAt;
        pendingAt.reserve(pending.size());
        for (int i = 0; i < pending.size(); ++i)
            if (!pendingAt.contains(pending[i].code)) // the first row of a code
                pendingAt.insert(pending[i].code, i);
        StockWriter::ForCodes(conn, T("SELECT * FROM 产品 WHERE 产品编码"), readBack, [&](const CRecordset& rs) {
            const StockPendingRow& p = pending[pendingAt.value(rs.GetValue(T("产品编码")).toLongLong())];
            for (int k = 0; k < p.fields.size(); ++k)
                storedTexts.insert(StoredTextKey(p.code, p.fieldSlots[k]), theApp.GetFieldText(rs, p.fields[k]));
        });
    }
    return result;
}

void CStockList::KeepWritten(const StockWriteResult& written, const QStringList& keys)
{
    // what the save stored is what the next one checks against, until the list is read again
    if (m_storedTexts.isEmpty() && m_storedTexts.capacity() < written.storedTexts.size()) {
        m_storedTexts = written.storedTexts;
    } else {
        for (auto it = written.storedTexts.cbegin(); it != written.storedTexts.cend(); ++it)
            m_storedTexts.insert(it.key(), it.value());
    }
    for (const QString& key : keys)
        m_edited.remove(key);
}

void CStockList::EndSave(const QSet<QString>& refused)
{
    // the refused rows keep their edits for a second try
    if (refused.isEmpty())
        m_edited.clear();
    for (auto it = m_edited.begin(); it != m_edited.end();)
        it = refused.contains(it.key()) ? std::next(it) : m_edited.erase(it);
    try {
        theApp.WriteOperationLog(theApp.m_strUser, T("库存"), T("保存"));
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

StockSaveResult CStockList::Save()
{
    StockSaveResult result;
    FinishFill();
    CDbConnection& conn = *theApp.m_pConnection;
    // every value is checked before the first write
    StockSaveCheck check;
    try {
        BeginSaveCheck(check);
        CheckRows(check, 1, m_nRows);
        EndSaveCheck(check);
    } catch (const CDbException& e) {
        AfxMessageBox(T("保存失败，数据没有改变：") + e.Description(), MB_OK | MB_ICONWARNING);
        result.ok = false;
        return result;
    }
    result.rowsRefused = check.rowsRefused;
    StockWriteResult written;
    try {
        CUnitOfWork work(conn);
        written = WriteRows(conn, check.pending, m_pfnSaveProgress);
        work.Commit();
    } catch (const CDbException& e) {
        AfxMessageBox(T("保存失败，数据没有改变：") + e.Description(), MB_OK | MB_ICONWARNING);
        result.ok = false;
        result.rowsWritten = 0;
        return result;
    }
    result.rowsWritten = written.rowsWritten;
    KeepWritten(written, {});
    EndSave(check.refused);
    return result;
}
