#include "stock/StockListWrite.h"

#include "core/OperationLog.h"
#include "core/RecordFields.h"
#include "core/SaveContext.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "save/BoundWrites.h"
#include "save/ListedRows.h"
#include "save/ProductCountRule.h"
#include "save/StockWriter.h"

#include <algorithm>

namespace StockListWrite {

QString ConvertCell(CRecordset& probe, const QString& field, const QString& text, QVariant& value, bool& skip)
{
    skip = false;
    const int index = probe.RequireField(field);
    const int type = probe.GetFieldType(index);
    if (type == adLongVarBinary || (type == adDate && text.trimmed().isEmpty())) {
        skip = true;
        return {};
    }
    // a stored number takes the empty text as 0
    if (type != adDate)
        probe.SetValue(index, DbIsNumericType(type) ? QVariant(0) : QVariant(QString()));
    const QString refusal = RecordFields::Set(probe, field, text);
    if (!refusal.isEmpty())
        return refusal;
    try {
        CheckTextLength(probe, field);
    } catch (const CDbException& e) {
        return e.Description();
    }
    value = probe.GetValue(index);
    // a count holds what every site holds a product's count to (a branch takes it as it is)
    if (StockWriter::IsCountField(field) && !ProductCountRule::Holds(value))
        return ProductCountRule::BrokenText(field);
    return {};
}

StockWriteResult WriteRows(CDbConnection& conn, const QString& branch, const QVector<StockPendingRow>& pending,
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
    StockWriter::ForCodes(conn, T("SELECT 产品编码, ") + readFields.join(T(", ")) + T(" FROM 产品 WHERE 产品编码"), codes,
                          [&](const CRecordset& rs) {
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
            const QString nowText = RecordFields::TextOf(was, def.type);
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
                storedTexts.insert(key, RecordFields::TextOf(value, def.type));
            else
                rereadAfter = true;
        }
        if (!changes.isEmpty())
            writes.append({p.code, changes});
        if (rereadAfter)
            readBack << p.code;
        ++result.rowsWritten;
    }
    // the counts and the other fields through the stock writer, in a few statements; at a
    // branch it writes the counts' changes as the branch's own
    if (progress)
        progress(0, int(writes.size()));
    constexpr int kProgressRows = 5000;
    for (qsizetype i = 0; i < writes.size(); i += kProgressRows) {
        StockWriter::Rewrite::SetProductRows(conn, writes.mid(i, kProgressRows), {branch, T("库存")});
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
                storedTexts.insert(StoredTextKey(p.code, p.fieldSlots[k]), RecordFields::Text(rs, p.fields[k]));
        });
    }
    return result;
}

QString NotSavedText(const QString& why)
{
    return DbNotSavedText(T("保存失败，数据没有改变："), why);
}

CSaveOutcome Save(const CSaveContext& context, const QVector<StockPendingRow>& rows,
                  const std::function<void(int done, int rows)>& progress, StockWriteResult& written)
{
    CDbConnection& conn = context.Connection();
    try {
        CUnitOfWork work(conn);
        written = WriteRows(conn, context.warehouseName, rows, progress);
        work.Commit();
    } catch (const CDbException& e) {
        written = {};
        return CSaveOutcome::Failure(NotSavedText(e.Description()));
    }
    return CSaveOutcome::Done();
}

CSaveOutcome LogSave(const CSaveContext& context)
{
    try {
        WriteOperationLog(context.Connection(), context.user, T("库存"), T("保存"));
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

QString BatchFailureText(int batchesCommitted, const QString& why)
{
    if (batchesCommitted == 0)
        return NotSavedText(why);
    return T("保存没有做完，已保存的产品保留，再次统计即可保存其余的：") + why;
}

} // namespace StockListWrite
