#pragma once
// 加入计划 of the movement query: a product's estimate for next month written into the
// production plan (生产计划表) and its month table (生产计划月表).

#include <QDate>
#include <QString>

class CDbConnection;

namespace PlanEntry {

// The product's row of each table (added when it has none) gets its code, the category, its
// name with (规格型号), its 序号 as 排序号 and the quantity in 月计划 (or in the column of
// next month, "1月" … "12月", after today's month), in one unit of work. Database errors
// throw CDbException (nothing written).
void Write(CDbConnection& conn, qlonglong code, const QString& category, int quantity, const QDate& today);

} // namespace PlanEntry
