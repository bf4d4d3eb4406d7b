// Stock dispatch and stock receipt through the exchange file.
#include "admin/StockExchange.h"

#include "admin/ExchangeDatabase.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"

#include <QSet>

namespace StockExchange {

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

QString NoWarehouseText()
{
    return T("当前仓库为空，不能下发数据");
}

void FillExchange(CDbConnection& main, CDbConnection& exchange)
{
    const Exchange::Rows products = Exchange::ReadRows(main, T("SELECT * FROM 产品 ORDER BY 产品编码"));
    CRecordset target;
    target.Open(exchange, T("SELECT * FROM 产品 WHERE 1=0"));
    for (const Exchange::Row& row : products.rows) {
        // the head office's 产品编码 travels with the row: the receipt finds the product by it
        Exchange::CopyRowByPosition(row, target, int(products.fields.size()), true, 0);
        target.Update();
    }
}

CSaveOutcome SendStock(CDbConnection& main, const QString& appDir, const QString& warehouse, const QDate& today)
{
    if (warehouse.isEmpty())
        return CSaveOutcome::Refusal(NoWarehouseText());
    return Exchange::SendExchange(main, appDir, Exchange::kHeadOffice, Exchange::kStockTail, today,
                                  [&main](CDbConnection& exchange) { FillExchange(main, exchange); });
}

CSaveOutcome ReceiveStock(CDbConnection& main, CDbConnection& exchange, Counts* counts)
{
    const QString table = T("产品");
    QVector<CDbField> fields;
    QVector<Exchange::Row> rows;
    QList<qlonglong> codes;
    try {
        const QString layout = Exchange::CheckExchangeLayout(main, exchange);
        if (!layout.isEmpty())
            return CSaveOutcome::Refusal(layout);
        fields = main.Columns(table);
        rows = Exchange::ReadRows(exchange, T("SELECT * FROM 产品 ORDER BY 产品编码")).rows;
        for (int r = 0; r < rows.size(); ++r) {
            const QString refusal = Exchange::FitRow(rows[r], fields, table, r + 1);
            if (!refusal.isEmpty())
                return CSaveOutcome::Refusal(refusal);
            if (rows[r][0].isNull())
                return CSaveOutcome::Refusal(T("接收的文件中数据表“产品”第%1行没有产品编码，没有接收任何数据！").arg(r + 1));
            codes << rows[r][0].toLongLong();
        }
    } catch (const CDbException& e) {
        return CSaveOutcome::Refusal(T("接收的文件无法读取：") + e.Description());
    }

    Counts done;
    try {
        CUnitOfWork work(main);
        const QSet<qlonglong> existing = StockWriter::ExistingProducts(main, codes);
        CRecordset added;
        added.Open(main, T("SELECT * FROM 产品 WHERE 1=0"));
        for (const Exchange::Row& row : rows) {
            const qlonglong code = row[0].toLongLong();
            StockWriter::CountValues stock;
            QStringList columns;
            QVariantList values;
            const bool isNew = !existing.contains(code);
            if (isNew) {
                added.AddNew();
                added.SetValue(0, code);
            }
            for (int i = 1; i < row.size() && i < fields.size(); ++i) {
                if (row[i].isNull())
                    continue;
                if (StockWriter::IsCountField(fields[i].name)) {
                    stock.Set(fields[i].name, row[i].toDouble());
                } else if (isNew) {
                    added.SetValue(i, row[i]);
                } else {
                    columns << fields[i].name + T("=?");
                    values << row[i];
                }
            }
            if (isNew) {
                added.Update();
                ++done.added;
            } else {
                if (!columns.isEmpty()) {
                    values << code;
                    main.Execute(T("UPDATE 产品 SET %1 WHERE 产品编码=?").arg(columns.join(QLatin1Char(','))), values);
                }
                ++done.updated;
            }
            if (!stock.IsEmpty())
                StockWriter::SetProductCounts(main, code, stock);
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(T("库存数据没有接收，数据没有改变：") + e.Description());
    }
    if (counts)
        *counts = done;
    return CSaveOutcome::Done();
}

} // namespace StockExchange
