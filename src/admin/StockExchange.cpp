// Stock dispatch and stock receipt through the exchange file.
#include "admin/StockExchange.h"

#include "admin/ExchangeDatabase.h"
#include "core/LongJob.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"
#include "save/BoundWrites.h"
#include "save/ProductCountRule.h"
#include "save/StockWriter.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace StockExchange {

namespace {

// A product name as compared: without the blanks around it.
QString NameOf(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Whether the branch's stored value of field is the received one (made fit for the field).
bool SameValue(const CDbField& field, const QVariant& stored, const QVariant& received)
{
    if (stored.isNull())
        return false;
    try {
        return CRecordset::ConvertForField(field, stored) == received;
    } catch (const CDbException&) {
        return false;
    }
}

// The rule every site holds a product's row to, at the dispatch and at the receipt: each
// value made fit for its column of fields (in place), each count empty or a finite number
// (ProductCountRule::Holds; 库存数 may stand apart from 门店数 + 仓库数). Empty when the row
// holds to it, else the reason.
QString RowReason(Exchange::Row& row, const QVector<CDbField>& fields)
{
    const QString reason = Exchange::FitRowReason(row, fields);
    if (!reason.isEmpty())
        return reason;
    for (int i = 0; i < row.size() && i < fields.size(); ++i)
        if (StockWriter::IsCountField(fields[i].name) && !ProductCountRule::Holds(row[i]))
            return ProductCountRule::BrokenText(fields[i].name);
    return {};
}

// The product a row is, for a message: “name”(编码code).
QString ProductWords(const Exchange::Row& row, int nameAt)
{
    const QString code = row.isEmpty() || row[0].isNull() ? QString() : row[0].toString().trimmed();
    return T("产品“%1”(编码%2)").arg(NameOf(row.value(nameAt)), code);
}

int NameAt(const QVector<CDbField>& fields)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == T("产品名称"))
            return i;
    return -1;
}

} // namespace

QString NoWarehouseText()
{
    return T("当前仓库为空，不能下发数据");
}

void FillExchange(CDbConnection& main, CDbConnection& exchange, CJobProgress* job)
{
    const QString table = T("产品");
    if (job)
        job->SetStage(T("正在复制产品"), main.QueryValue(T("SELECT COUNT(*) FROM 产品")).toLongLong());
    // the head office's 产品编码 travels with the row: the receipt finds the product by it
    Exchange::CRowsByPosition products(exchange, table, 0);
    // a row that breaks the rule every branch holds its products to is not sent: every
    // branch would refuse the file
    const QVector<CDbField> fields = main.Columns(table);
    const int nameAt = NameAt(fields);
    qlonglong done = 0;
    Exchange::ForSlices(main, {table}, job, [&](const QVector<Exchange::Row>& slice, qlonglong) {
        for (const Exchange::Row& row : slice) {
            Exchange::Row fit = row;
            const QString reason = RowReason(fit, fields);
            if (!reason.isEmpty())
                throw CSaveOutcome::Refusal(T("%1的数据有误：%2，没有下发库存数据！").arg(ProductWords(row, nameAt), reason));
            products.Add(row);
        }
        products.Send();
        done += slice.size();
        if (job)
            job->SetProgress(done);
    });
}

CSaveOutcome SendStock(CDbConnection& main, const QString& appDir, const QString& warehouse, const QDate& today,
                       CJobProgress* job)
{
    if (warehouse.isEmpty())
        return CSaveOutcome::Refusal(NoWarehouseText());
    try {
        return Exchange::SendExchange(
            main, appDir, Exchange::kHeadOffice, Exchange::kStockTail, today,
            [&main, job](CDbConnection& exchange) { FillExchange(main, exchange, job); }, job);
    } catch (const CSaveOutcome& refusal) {
        return refusal; // nothing saved: the new file is removed, Qelvo2.mdb stays
    }
}

QString LeftAloneText(const QList<qlonglong>& codes)
{
    return CodeListText(T("以下产品编码在本店已是别的产品，这些产品没有接收："), codes);
}

QString CodeListText(const QString& lead, const QList<qlonglong>& codes)
{
    if (codes.isEmpty())
        return {};
    constexpr int kShown = 50;
    QStringList shown;
    for (qsizetype i = 0; i < codes.size() && i < kShown; ++i)
        shown << QString::number(codes[i]);
    QString text = lead + QLatin1Char('\n') + shown.join(T("、"));
    if (codes.size() > kShown)
        text += T(" 等%1个").arg(codes.size());
    return text;
}

CSaveOutcome ReceiveStock(CDbConnection& main, CDbConnection& exchange, Counts* counts, CJobProgress* job)
{
    const QString table = T("产品");
    QVector<CDbField> fields;
    int nameAt = -1;
    qlonglong total = 0;
    try {
        const QString layout = Exchange::CheckExchangeLayout(main, exchange);
        if (!layout.isEmpty())
            return CSaveOutcome::Refusal(layout);
        fields = main.Columns(table);
        nameAt = NameAt(fields);
        if (nameAt < 1)
            return CSaveOutcome::Refusal(Exchange::NeedsUpdateText());
        total = exchange.QueryValue(T("SELECT COUNT(*) FROM 产品")).toLongLong();
    } catch (const CDbException& e) {
        return CSaveOutcome::Refusal(T("接收的文件无法读取：") + e.Description());
    }
    // a new product's row without its counts, which the stock writer sets
    QStringList newNames;
    QList<int> newAt;
    for (int i = 0; i < fields.size(); ++i)
        if (!StockWriter::IsCountField(fields[i].name)) {
            newNames << fields[i].name;
            newAt << i;
        }
    const Exchange::CRowsByPosition defaults(main, table, 0);

    Counts done;
    try {
        if (job)
            job->SetStage(T("正在接收产品"), total);
        CUnitOfWork work(main);
        qlonglong read = 0;
        Exchange::ForSlices(exchange, {table}, job, [&](const QVector<Exchange::Row>& slice, qlonglong) {
            QVector<Exchange::Row> rows;
            QList<qlonglong> codes;
            for (int r = 0; r < slice.size(); ++r) {
                Exchange::Row row = slice[r];
                const QString reason = RowReason(row, fields);
                if (!reason.isEmpty())
                    throw CSaveOutcome::Refusal(
                        T("接收的文件中%1的数据有误：%2，没有接收任何数据！").arg(ProductWords(slice[r], nameAt), reason));
                codes << row[0].toLongLong();
                rows.append(std::move(row));
            }
            QHash<qlonglong, Exchange::Row> held; // the branch's products by code
            StockWriter::ForCodes(main, T("SELECT * FROM 产品 WHERE 产品编码"), codes, [&](const CRecordset& rs) {
                Exchange::Row row(rs.GetFieldCount());
                for (int i = 0; i < row.size(); ++i)
                    row[i] = rs.GetValue(i);
                held.insert(row[0].toLongLong(), std::move(row));
            });
            QList<QVariantList> added;
            StockWriter::Rewrite::ProductRows set;
            for (const Exchange::Row& row : std::as_const(rows)) {
                const qlonglong code = row[0].toLongLong();
                const auto it = held.constFind(code);
                const bool isNew = it == held.constEnd();
                const bool other = !isNew && NameOf(it->value(nameAt)) != NameOf(row[nameAt]);
                if (other) {
                    done.leftAlone << code;
                    continue;
                }
                // the values that change (a null one keeps the branch's)
                StockWriter::FieldValues values;
                for (int i = 1; i < row.size() && i < fields.size(); ++i) {
                    if (row[i].isNull() || (isNew && !StockWriter::IsCountField(fields[i].name)))
                        continue;
                    if (!isNew && SameValue(fields[i], it->value(i), row[i]))
                        continue;
                    values.append({fields[i].name, row[i]});
                }
                if (isNew) {
                    const QVariantList all = defaults.Values(row);
                    QVariantList v;
                    for (int i : std::as_const(newAt))
                        v << all[i];
                    added << v;
                    ++done.added;
                } else {
                    ++done.updated;
                }
                if (!values.isEmpty())
                    set.append({code, values});
            }
            if (!added.isEmpty())
                BoundWrites::AddRows(main, table, newNames, added, BoundWrites::Answer::Ahead);
            StockWriter::Rewrite::SetProductRows(main, set);
            read += slice.size();
            if (job)
                job->SetProgress(read, total);
        });
        // later products of the branch get codes after the received ones
        if (done.added > 0)
            main.AfterExplicitKey(table, T("产品编码"));
        if (job) {
            job->ThrowIfStopAsked();
            job->SetStoppable(false);
        }
        work.Commit();
    } catch (const CSaveOutcome& refusal) {
        return refusal;
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(DbNotSavedText(T("库存数据没有接收，数据没有改变："), e.Description()));
    }
    if (counts)
        *counts = done;
    return CSaveOutcome::Done(LeftAloneText(done.leftAlone));
}

} // namespace StockExchange
