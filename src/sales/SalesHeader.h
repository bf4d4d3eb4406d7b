#pragma once
// The header of a sales bill or order: taken when the entry screen opens on a new document
// (a free "无效" row of the kind's header table reused, else a row added) with the kind's
// first fields, and given back ("无效" again) when the document is closed without lines.

#include <QString>

class CDbConnection;

// Takes a header for the kind (销售单, 生产单, 装修单, 配件单) and writes its first fields:
// 销货日期 (sales bill) or 完成情况 "未下单" and 日期 (orders), 经手人, 仓库代号. Returns the key
// as text. Database errors reach the caller.
QString ReserveSalesHeader(CDbConnection& conn, const QString& mode, const QString& user,
                           const QString& warehouseCode);
// Marks the header free again.
void GiveBackSalesHeader(CDbConnection& conn, const QString& mode, const QString& key);
