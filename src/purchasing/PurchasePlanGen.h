#pragma once
// The rules of the purchase plan generation screen without its window: who may open it,
// the order lists of the operator's warehouses with the status filter, the computation of
// the purchase list from the order lines shown, and its save as one purchase order.

#include "common/PlanExplosion.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class CDbConnection;

// A query with its bound values.
struct PlanQuery {
    QString sql;
    QVariantList params;
};

namespace PlanGen {

// The rights to open the screen: 99 or 生产查询, and in the production edition a
// warehouse as well. False after "无此操作权限!".
bool CheckRights();

// "SELECT * FROM 生产单 WHERE (仓库代号=? OR …) " for the operator's warehouses (every
// order for the administrator or when no warehouse is loaded; none without a warehouse
// right). No ordering clause.
PlanQuery OrderQuery();
// The filter appended to the order query for status value 0 to 6 (radios 未下单 … 两者).
QString StatusFilter(int status);
// The order lines of every order in that status, within the operator's warehouses.
PlanQuery StatusLineQuery(int status, const PlanQuery& orderQuery);
// The lines of one order; an empty or non-numeric code lists none.
PlanQuery OrderLineQuery(const QString& orderCode);

// 计算采购单: the purchase lines (采购明细 cells by position, column 0 the row number)
// for the order lines given (生产明细 cells by position, as the order-lines grid shows
// them). Repairs stock marked by older runs first; writes nothing else.
QVector<QStringList> ComputePlan(CDbConnection& conn, const QVector<QStringList>& orderLines);

// 保存采购明细: one purchase order (a reserved header taken, or a new one) with all lines,
// in one transaction. Cells that do not fit their fields are refused with a message before
// anything is written. Returns the header's key, empty when nothing was written.
QString SavePlan(CDbConnection& conn, QVector<QStringList>& lines);

} // namespace PlanGen

// The monthly table's 生成采购计划: asks first, then replaces the lines of plan order 1
// (the header made with key 1 when missing) by the explosion of every row and repairs the
// stock still marked by older runs, in one transaction, the header dated today. False when
// refused or when the database failed (message shown).
bool GenerateMonthlyPurchasePlan(CDbConnection& conn, const QVector<MonthlyPlanRow>& rows,
                                 const QDate& today = QDate::currentDate());
