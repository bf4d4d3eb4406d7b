// The upload of a branch's day into the exchange file.
#include "admin/BranchUpload.h"

#include "admin/ExchangeDatabase.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QDateTime>

#include <functional>

namespace BranchUpload {

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

// A bill table with its lines.
struct BillKind {
    const char* header;
    const char* key;    // the header's key, the lines' link column
    const char* date;   // the header's date column
    const char* branch; // the branch column
    const char* lines;
};

const BillKind kBills[] = {
    {"进货单", "进货单编码", "进货日期", "进货分店", "进货明细"},
    {"销货单", "销货单编码", "销货日期", "销货分店", "销货明细"},
    {"出入库单", "出入库单编码", "日期", "仓库名称", "出入库明细"},
};

// Copies the rows of a query into table of exchange (every position but the key); set names
// the fields written by name afterwards, from the source row.
void CopyRows(CDbConnection& main, CDbConnection& exchange, const QString& table, const QString& sql,
              const QVariantList& params, const std::function<void(const Exchange::Row&, CRecordset&)>& set = {})
{
    const Exchange::Rows rows = Exchange::ReadRows(main, sql, params);
    if (rows.rows.isEmpty())
        return;
    CRecordset target;
    target.Open(exchange, T("SELECT * FROM %1 WHERE 1=0").arg(table));
    for (const Exchange::Row& row : rows.rows) {
        Exchange::CopyRowByPosition(row, target, int(rows.fields.size()), true);
        if (set)
            set(row, target);
        target.Update();
    }
}

} // namespace

QString NoWarehouseText()
{
    return T("当前仓库为空，不能上报数据");
}

void FillExchange(CDbConnection& main, CDbConnection& exchange, const QString& warehouse, const QDate& today)
{
    const QVariant dayStart = QDateTime(today, QTime(0, 0));
    const QVariant dayEnd = QDateTime(today.addDays(1), QTime(0, 0));

    for (const BillKind& kind : kBills) {
        const QString header = T(kind.header), key = T(kind.key), branch = T(kind.branch);
        const Exchange::Rows bills = Exchange::ReadRows(
            main, T("SELECT * FROM %1 WHERE %2>=? AND %2<? AND %3=? ORDER BY %4")
                      .arg(header, T(kind.date), branch, key),
            {dayStart, dayEnd, warehouse});
        if (bills.rows.isEmpty())
            continue;
        CRecordset target;
        target.Open(exchange, T("SELECT * FROM %1 WHERE 1=0").arg(header));
        const int keyIndex = 0;
        for (const Exchange::Row& bill : bills.rows) {
            Exchange::CopyRowByPosition(bill, target, int(bills.fields.size()), true);
            target.SetValue(branch, warehouse);
            target.SetValue(T("原编码"), bill[keyIndex]);
            target.Update();
            CopyRows(main, exchange, T(kind.lines),
                     T("SELECT * FROM %1 WHERE %2=? ORDER BY 序号").arg(T(kind.lines), key), {bill[keyIndex]});
        }
    }

    // today's automatic movements of every warehouse, never the opening rows
    CopyRows(main, exchange, T("出入库明细"),
             T("SELECT * FROM 出入库明细 WHERE 日期>=? AND 日期<? AND (出入库单编码=0 OR 出入库单编码 IS NULL) "
               "AND (理由 IS NULL OR 理由<>?) ORDER BY 序号"),
             {dayStart, dayEnd, T("初始化")});

    // the warehouse's journal rows of the month, in date order
    const QDate first(today.year(), today.month(), 1);
    CopyRows(main, exchange, T("收支明细表"),
             T("SELECT * FROM 收支明细表 WHERE (收支类别 IS NULL OR 收支类别<>?) AND 分店名称=? AND 日期>=? AND 日期<? "
               "ORDER BY 日期, 收支编码"),
             {T("合计项"), warehouse, QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0))},
             [&warehouse](const Exchange::Row& row, CRecordset& target) {
                 target.SetValue(T("分店名称"), warehouse);
                 target.SetValue(T("原编码"), row[0]);
             });
}

CSaveOutcome Upload(CDbConnection& main, const QString& appDir, const QString& warehouse, const QDate& today)
{
    if (warehouse.isEmpty())
        return CSaveOutcome::Refusal(NoWarehouseText());
    const QString badName = Exchange::CheckNamePart(warehouse);
    if (!badName.isEmpty())
        return CSaveOutcome::Refusal(badName);
    return Exchange::SendExchange(main, appDir, warehouse, Exchange::kUploadTail, today,
                                  [&](CDbConnection& exchange) { FillExchange(main, exchange, warehouse, today); });
}

} // namespace BranchUpload
