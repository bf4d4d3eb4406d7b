/*
 * Saves edited cells of 出入库明细 and deletes single movements, turning database exceptions into
 * failure outcomes. Both saves first run every text through Check and only then open one unit of
 * work, so a refused text costs no rollback. They differ in how they reach a row: one moves the
 * caller's recordset through a callback, the other reads the rows again in chunks. Either way the
 * row is written by WriteCells.
 */
#include "stock/MovementEdits.h"

#include "core/RecordFields.h"
#include "core/SaveContext.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"

#include <QHash>

#include <algorithm>

namespace MovementEdits {

namespace {

// Expects rs to stand on the movement already; both callers position it first. All cells are set
// before the one StockWriter call, so the movement is handed over once with its texts together.
void WriteCells(CRecordset& rs, const Edit& edit)
{
    for (const auto& [field, text] : edit.cells)
        RecordFields::Write(rs, field, text);
    StockWriter::WriteMovementEdits(rs);
}

} // namespace

CSaveOutcome Check(CDbConnection& conn, const QList<Edit>& edits)
{
    try {
        const QVector<CDbField>& columns = conn.Columns(T("出入库明细"));
        for (const Edit& e : edits)
            for (const auto& [field, text] : e.cells) {
                const auto f = std::find_if(columns.cbegin(), columns.cend(),
                                            [&](const CDbField& c) { return c.name == field; });
                if (f == columns.cend())
                    continue; // the write names the missing field
                // Receives the converted value, which goes unused here: only the refusal text
                // decides, and an empty one means the field accepts the text.
                QVariant toWrite;
                const QString refusal = RecordFields::Check(*f, text, &toWrite);
                if (!refusal.isEmpty())
                    return CSaveOutcome::Refusal(refusal, -1, field);
            }
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

CSaveOutcome SaveListed(const CSaveContext& context, CRecordset& rs, const QList<Edit>& edits,
                        const std::function<bool(const QString& key)>& find)
{
    CDbConnection& conn = context.Connection();
    const CSaveOutcome checked = Check(conn, edits);
    if (!checked)
        return checked;
    try {
        CUnitOfWork work(conn);
        if (!rs.IsEmpty())
            rs.MoveFirst();
        for (const Edit& e : edits)
            if (find(e.key))
                WriteCells(rs, e);
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

CSaveOutcome SaveByKeys(const CSaveContext& context, const QList<Edit>& edits)
{
    CDbConnection& conn = context.Connection();
    const CSaveOutcome checked = Check(conn, edits);
    if (!checked)
        return checked;
    // Each key is one bound parameter, so the chunk bounds the parameters of a statement: 1200
    // edits are read as 500, 500 and 200.
    constexpr qsizetype kChunk = 500;
    try {
        // Spans all chunks, so a failure in the third also undoes the rows written in the first
        // two.
        CUnitOfWork work(conn);
        for (qsizetype from = 0; from < edits.size(); from += kChunk) {
            const qsizetype to = std::min(edits.size(), from + kChunk);
            QString sql = T("SELECT * FROM 出入库明细 WHERE 序号 IN (");
            QVariantList params;
            for (qsizetype i = from; i < to; ++i) {
                sql += i > from ? T(",?") : T("?");
                params << edits[i].keyValue;
            }
            CRecordset rs;
            rs.Open(conn, sql + QLatin1Char(')'), params);
            const int keyIndex = rs.RequireField(T("序号"));
            // The query has no ORDER BY and may return fewer rows than keys, so rows are matched
            // by key text, not by position.
            QHash<QString, int> rowOfKey;
            for (int i = 0; i < rs.GetRecordCount(); ++i)
                rowOfKey.insert(TextFile::TrimTrailingBlanks(
                                    RecordFields::TextOf(rs.GetValueAt(i, keyIndex), rs.GetField(keyIndex).type)),
                                i);
            for (qsizetype i = from; i < to; ++i) {
                const int at = rowOfKey.value(edits[i].key, -1);
                if (at < 0)
                    continue; // gone since the list was read
                // Row indexes count from 0 and positions from 1: the row at index 0 is position 1.
                rs.SetAbsolutePosition(at + 1);
                WriteCells(rs, edits[i]);
            }
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

CSaveOutcome Delete(const CSaveContext& context, const QVariant& key)
{
    try {
        CRecordset rs;
        rs.Open(context.Connection(), T("SELECT * FROM 出入库明细 WHERE 序号=?"), {key});
        if (rs.IsEmpty())
            return CSaveOutcome::Stop();
        StockWriter::DeleteMovementAt(rs);
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace MovementEdits
