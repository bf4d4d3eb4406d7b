#pragma once
// A stock-in bill as the stock bill screen hands it to its save: a header taken from the
// bill numbers, then one line per product, warehouses in turn.
#include "BenchData.h"
#include "core/VendaronApp.h"
#include "save/BillHeader.h"
#include "stock/StockBill.h"
#include "save/StockModel.h"

#include <functional>

namespace BenchData {

// product(i) is the code of line i's product; price is left out of the lines when empty.
inline StockBillData MakeStockInBill(CDbConnection& conn, const QString& docNo, int lines, int warehouses,
                                     const std::function<int(int)>& product, const QString& price = QString())
{
    StockBillData b;
    b.mode = 1;
    b.billCode = TakeBillHeader(conn, BillHeaderKind::StockBill(), StockBillHeaderFields(1, theApp.m_strUser, QString()));
    b.billDate = BenchData::Today().toString(QStringLiteral("yyyy-MM-dd"));
    b.docNo = docNo;
    for (int i = 0; i < lines; ++i) {
        StockBillLine l;
        l[SL_DATE] = b.billDate;
        l[SL_CODE] = QString::number(product(i));
        l[SL_NAME] = QStringLiteral("产品");
        l[SL_QTY] = QStringLiteral("3");
        l[SL_UNIT] = QStringLiteral("个");
        l[SL_REASON] = StockModel::kIn;
        l[SL_PRODUCT_NO] = QStringLiteral("N") + QString::number(i);
        l[SL_DIRECTION] = StockModel::kIn;
        l[SL_INTERNAL] = StockModel::kNo;
        l[SL_WAREHOUSE] = g_strWarehouseName[i % warehouses];
        l[SL_WH_CODE] = g_strWarehouseCode[i % warehouses];
        l[SL_DOC_NO] = b.docNo;
        if (!price.isEmpty())
            l[SL_PRICE] = price;
        b.lines << l;
    }
    return b;
}

} // namespace BenchData
