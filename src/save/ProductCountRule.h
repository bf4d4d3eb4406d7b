#pragma once
// What a count of a product (门店数, 仓库数, 库存数, 入库数, 出库数) may hold: the one rule of the
// stock list's save, the stock dispatch (库存数据下发) and the stock receipt (库存数据接收).
// A count is nothing (null) or a finite number. 库存数 may stand apart from 门店数 + 仓库数:
// the stock list allows it and marks the product red, 出入库统计 makes it the sum again, and a
// branch takes the head office's counts as they are.

#include <QString>
#include <QVariant>

namespace ProductCountRule {

// Whether value is what a count may hold.
bool Holds(const QVariant& value);
// The reason for a count of field that does not: "字段“field”不是有效的数值".
QString BrokenText(const QString& field);

} // namespace ProductCountRule
