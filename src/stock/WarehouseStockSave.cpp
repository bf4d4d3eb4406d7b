/*
 * Saves edited stock rows in two passes. The first converts the cells through a probe recordset,
 * drops rows with a refused value and turns the others into Pending entries; the second writes
 * those entries in one unit of work. Pending.key decides the path: an existing record is compared
 * with what the list read and then updated, a missing one is inserted. Database errors end in the
 * catch block as a failed outcome, while the refusal count, checked rows and added keys gathered
 * so far stay in the result.
 */
#include "stock/WarehouseStockSave.h"

#include "core/RecordFields.h"
#include "core/SaveContext.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/ListedRows.h"
#include "save/StockWriter.h"
#include "stock/StockListWrite.h"

namespace WarehouseStockSave {

namespace {

// A row that passed the checks, with its converted values; fields and values run in parallel, one
// value per field name.
struct Pending {
    int row = 0;
    qlonglong key = 0; // 0: a new record
    QStringList fields;
    QVariantList values;
};

} // namespace

Result Save(const CSaveContext& context, const QList<Row>& rows, const CRecordset& listed,
            const QHash<qlonglong, QHash<QString, QString>>& stored, CSaveQuestions& ask)
{
    Result result;
    CDbConnection& conn = context.Connection();
    try {
        const QVector<CDbField> columns = conn.Columns(T("产品仓库分布"));
        // The table's first column is taken as the key, matching the grid's hidden first field.
        const QString keyField = columns.isEmpty() ? QString() : columns[0].name;
        // every cell checked before the first write
        QVector<Pending> pending;
        {
            CRecordset probe;
            probe.Open(conn, T("SELECT * FROM 产品仓库分布 where false"));
            // The query returns no rows; the new record only gives ConvertCell columns to work
            // with and is cancelled below, so nothing of it is stored.
            probe.AddNew();
            for (const Row& r : rows) {
                Pending p;
                p.row = r.row;
                bool hasKey = false;
                const qlonglong key = r.keyText.trimmed().toLongLong(&hasKey);
                // A key that isn't a number, or whose record no longer exists, leaves p.key at 0
                // and sends the row down the insert path.
                if (hasKey && conn.QueryValue(T("SELECT COUNT(*) FROM 产品仓库分布 WHERE ") + keyField + T("=?"), {key})
                                      .toInt() > 0)
                    p.key = key;
                QString refusal;
                for (const auto& [field, text] : r.cells) {
                    // a row without its record is added whole
                    if (p.key && !r.edited.contains(field))
                        continue;
                    QVariant value;
                    bool skip = false;
                    refusal = StockListWrite::ConvertCell(probe, field, text, value, skip);
                    if (!refusal.isEmpty())
                        break;
                    if (!skip) {
                        p.fields << field;
                        p.values << value;
                    }
                }
                // The loop stopped at the first refused cell, so a row gives one message even with
                // several bad values, and none of its cells is written.
                if (!refusal.isEmpty()) {
                    ask.Notify(refusal);
                    ++result.rowsRefused;
                    continue;
                }
                pending << p;
                result.checkedRows << p.row;
            }
            probe.CancelUpdate();
        }
        const CListedRows listedRows(listed, 0);
        QHash<qlonglong, QHash<QString, QString>> storedTexts;
        int written = 0;
        CUnitOfWork work(conn);
        for (const Pending& p : std::as_const(pending)) {
            if (p.key) {
                // All edited cells were skipped by the conversion: nothing to write, and the row
                // isn't counted as written.
                if (p.fields.isEmpty())
                    continue;
                // each edited field only while it holds what the list read
                CRecordset rs;
                rs.Open(conn, T("SELECT * FROM 产品仓库分布 WHERE ") + keyField + T("=?"), {p.key});
                // The record existed during the checks but is gone now; throwing abandons the rows
                // already written in this unit of work.
                if (rs.IsEOF())
                    throw CDbException(ListedRowChangedText());
                const QString key = QString::number(p.key);
                const QHash<QString, QString> own = stored.value(p.key);
                QVector<CListedField> read;
                for (const QString& f : p.fields) {
                    // A text stored by an earlier save wins over the list's recordset, which still
                    // holds the value from before that save.
                    const auto it = own.constFind(f);
                    const std::optional<QString> text = it != own.constEnd()
                                                            ? std::optional<QString>(*it)
                                                            : listedRows.ReadText(key, listed.FieldIndex(f));
                    if (text)
                        read.append({f, *text});
                }
                // Has to come before SetValue, while rs still holds the database's values;
                // afterwards the comparison would see the new ones.
                CheckListedFields(rs, read);
                for (int i = 0; i < p.fields.size(); ++i)
                    rs.SetValue(p.fields[i], p.values[i]);
                StockWriter::WriteWarehouseRowEdits(rs);
                // Taken from the record after the write rather than from the grid, so the next
                // comparison uses the text as the record gives it.
                for (const QString& f : p.fields)
                    storedTexts[p.key].insert(f, RecordFields::Text(rs, f));
            } else {
                StockWriter::FieldValues fields;
                for (int i = 0; i < p.fields.size(); ++i)
                    fields.append({p.fields[i], p.values[i]});
                // the row now has its record (a key that does not exist after a rollback
                // makes the next save add it again)
                result.addedKeys.insert(p.row, StockWriter::AddWarehouseRow(conn, fields));
            }
            ++written;
        }
        work.Commit();
        // Filled in only after the commit, so a failure reports no written rows and no stored
        // texts.
        result.rowsWritten = written;
        result.storedTexts = storedTexts;
    } catch (const CDbException& e) {
        result.outcome = CSaveOutcome::Failure(StockListWrite::NotSavedText(e.Description()));
        result.rowsWritten = 0;
        return result;
    }
    return result;
}

} // namespace WarehouseStockSave
