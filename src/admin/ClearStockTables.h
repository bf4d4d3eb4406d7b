#pragma once
// The stock part of the clearing of the business data: every write it makes to the stock
// tables (出入库明细, 产品仓库分布 and the counts of 产品) is in this one function.
//
// The movements are emptied; negative warehouse and shop counts become 0; each product
// keeps at most one per-warehouse row (its first), rewritten at its own warehouse with
// its warehouse count and the remark "初始化", or none when that count is not above 0;
// a product whose counts are not both 0 gets one opening movement "初始化" of its
// warehouse count; 库存数 becomes warehouse + shop count, 上期盘存 the warehouse count,
// 入库数 and 出库数 0. Rows of products that no longer exist are left alone.
//
// Runs inside the caller's unit of work; set-based statements, so that the time does not
// grow with a round trip per product.

#include <QDate>

class CDbConnection;

// today: the date of the opening movements.
void RestartStockFromCounts(CDbConnection& conn, const QDate& today);
