#pragma once
// The rows of one warehouse in 产品仓库分布 (the warehouse stock screen's list).

#include <QString>

class CDbConnection;

namespace WarehouseRows {

// 补齐产品: a row of quantity 0 in the warehouse for every product of the warehouse (its own
// 仓库代号) that has no row anywhere, in one unit of work. Returns the rows added; database
// errors throw CDbException (nothing added).
int AddMissing(CDbConnection& conn, const QString& warehouseCode, const QString& warehouseName);

} // namespace WarehouseRows
