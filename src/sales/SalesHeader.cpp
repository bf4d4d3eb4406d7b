/*
 * Reserves the header row of a new sales document with its starting fields, and gives it back by
 * key when it is not needed.
 */
#include "sales/SalesHeader.h"

#include "core/Utf8.h"
#include "save/BillHeader.h"

namespace {

BillHeaderKind KindOf(const QString& mode)
{
    if (mode == T("销售单"))
        return BillHeaderKind::SalesBill();
    if (mode == T("配件单"))
        return BillHeaderKind::PartsOrder();
    return BillHeaderKind::ProductionOrder(); // 生产单 and 装修单
}

} // namespace

QString ReserveSalesHeader(CDbConnection& conn, const QString& mode, const QString& user,
                           const QString& warehouseCode)
{
    HeaderFields fields;
    if (mode == T("销售单")) {
        fields << qMakePair(T("销货日期"), QVariant(HeaderToday()));
    } else {
        // Orders of all kinds begin with the state 未下单 and use a differently named date field from
        // sales bills.
        fields << qMakePair(T("完成情况"), QVariant(T("未下单")));
        fields << qMakePair(T("日期"), QVariant(HeaderToday()));
    }
    fields << qMakePair(T("经手人"), QVariant(user));
    fields << qMakePair(T("仓库代号"), QVariant(warehouseCode));
    return TakeBillHeader(conn, KindOf(mode), fields);
}

void GiveBackSalesHeader(CDbConnection& conn, const QString& mode, const QString& key)
{
    // The mode must be the one used for reserving, since KindOf derives the header kind from it.
    GiveBackBillHeader(conn, KindOf(mode), key);
}
