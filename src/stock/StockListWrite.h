#pragma once
// The writing half of the stock list's save, without a window: the value a cell text gives a
// field of 产品 (or the refusal to show), the writes of the checked rows, the save's one unit
// of work and the 操作记录 row it leaves. The list (CStockList) reads its cells, shows the
// refusals and keeps what was written; the statistics job writes the same rows in batches.

#include "save/SaveOutcome.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class CDbConnection;
class CRecordset;
struct CSaveContext;

// One product's checked edits, as a save writes them.
struct StockPendingRow {
    QString key; // the code as the list's edits know it
    qlonglong code = 0;
    QStringList fields;
    QList<int> fieldSlots;
    QVariantList values;
    // per field: the text the list read (or a save stored) that the product must still hold
    QList<std::optional<QString>> readTexts;
};

// What one unit of work of a save wrote.
struct StockWriteResult {
    int rowsWritten = 0;
    QHash<qlonglong, QString> storedTexts; // by StockListWrite::StoredTextKey
};

namespace StockListWrite {

// The key of a stored text: a product code and a field slot.
inline qlonglong StoredTextKey(qlonglong code, int slot) { return (code << 8) | slot; }

// The value a cell text gives field of the row probe (opened on a table, AddNew, never
// stored), checked as a field write checks it, and the column's length. Returns the refusal
// to show (empty when the text is accepted). skip: nothing to write (a picture, or an empty
// date, which leaves the stored date).
QString ConvertCell(CRecordset& probe, const QString& field, const QString& text, QVariant& value, bool& skip);

// Writes the rows inside the caller's unit of work on conn (any thread): each edited field
// only while the product still holds the text it was read with (else ListedRowChangedText()
// is thrown), only the values that change. At a branch (branch, the save's 仓库名称, not
// empty) what the save moves 门店数, 仓库数 and 库存数 of a product by (the value set less
// the value held) is written in the same unit of work as the branch's own change, which the
// head office moves its counts by. progress (when given) receives the rows written so far
// and the rows to write. Database errors throw CDbException.
StockWriteResult WriteRows(CDbConnection& conn, const QString& branch, const QVector<StockPendingRow>& rows,
                           const std::function<void(int done, int rows)>& progress = {});

// "保存失败，数据没有改变：" and the database's message.
QString NotSavedText(const QString& why);

// The save of checked rows in one unit of work on the context's connection, at the context's
// branch (its 仓库名称): Saved with what
// was written, or Failed with NotSavedText (nothing written).
CSaveOutcome Save(const CSaveContext& context, const QVector<StockPendingRow>& rows,
                  const std::function<void(int done, int rows)>& progress, StockWriteResult& written);

// The 操作记录 row of a save ("库存"/"保存") as the context's operator: Saved, or Failed with the
// database's message.
CSaveOutcome LogSave(const CSaveContext& context);

// The message of a save written in batches that stopped on why: before any write, nothing
// was written (NotSavedText); after batchesCommitted > 0 batches, those stay.
QString BatchFailureText(int batchesCommitted, const QString& why);

} // namespace StockListWrite
