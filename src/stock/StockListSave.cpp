// The stock list's save: the edited cells of the listed products, checked first (the
// refusals shown) and written in one transaction by StockListWrite.
#include "stock/StockList.h"
#include "core/Utf8.h"

#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "core/TextFile.h"
#include "save/ListedRows.h"

#include <algorithm>

// The cell's value, its refusal shown on the list.
bool StockConvertCell(CRecordset& probe, const QString& field, const QString& text, QVariant& value, bool& skip)
{
    const QString refusal = StockListWrite::ConvertCell(probe, field, text, value, skip);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal);
        return false;
    }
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
    const CSaveOutcome logged = StockListWrite::LogSave(theApp.SaveContext());
    if (!logged)
        AfxMessageBox(logged.message, MB_OK | MB_ICONWARNING);
}

StockSaveResult CStockList::Save()
{
    StockSaveResult result;
    FinishFill();
    // every value is checked before the first write
    StockSaveCheck check;
    try {
        BeginSaveCheck(check);
        CheckRows(check, 1, m_nRows);
        EndSaveCheck(check);
    } catch (const CDbException& e) {
        AfxMessageBox(StockListWrite::NotSavedText(e.Description()), MB_OK | MB_ICONWARNING);
        result.ok = false;
        return result;
    }
    result.rowsRefused = check.rowsRefused;
    StockWriteResult written;
    const CSaveOutcome saved = StockListWrite::Save(theApp.SaveContext(), check.pending, m_pfnSaveProgress, written);
    if (!saved) {
        AfxMessageBox(saved.message, MB_OK | MB_ICONWARNING);
        result.ok = false;
        result.rowsWritten = 0;
        return result;
    }
    result.rowsWritten = written.rowsWritten;
    KeepWritten(written, {});
    EndSave(check.refused);
    return result;
}
