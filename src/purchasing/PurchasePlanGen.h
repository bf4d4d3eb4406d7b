#pragma once
// The rules of the purchase plan generation screen without its window: who may open it,
// the order lists of the operator's warehouses with the status filter, the computation of
// the purchase list from the order lines shown, and its save as one purchase order.

#include "common/PlanExplosion.h"
#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class CDbConnection;
class CJobProgress;

// A query with its bound values.
struct PlanQuery {
    QString sql;
    QVariantList params;
};

namespace PlanGen {

// The rights to open the screen: 99 or 生产查询, and in the production edition a
// warehouse as well. The refusal the screen shows ("无此操作权限!"), empty when the operator
// may open it.
QString RightsRefusal(int rights, bool tradingEdition);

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
// them). Repairs stock marked by older runs first (at branch, the operator's 仓库名称, as the
// branch's own change); writes nothing else. A product's bill of
// materials is read once however many lines order it. job, when given, shows the stage and
// progress and may stop the run (CJobStopped) before any line is given back; notices, when
// given, collect the texts of the run's notices (an item whose product is gone), in order,
// for the screen to show once the run has ended, instead of a message box each.
QVector<QStringList> ComputePlan(CDbConnection& conn, const QString& branch, const QVector<QStringList>& orderLines,
                                 CJobProgress* job = nullptr, QStringList* notices = nullptr);

// 保存采购明细: one purchase order (a reserved header taken, or a new one, 经手人 the
// operator user) with all lines, in one transaction. Saved with the header's key in *key;
// Refused before anything is written for a cell that does not fit its field ("abc数字中有
// 非法字符！"); Failed with the database's message (nothing written); Stopped without a
// message when there are no lines.
CSaveOutcome SavePlan(CDbConnection& conn, const QString& user, QVector<QStringList>& lines, QString* key);

} // namespace PlanGen

// The monthly table's 生成采购计划: asks first, tells the rows without costing data (one
// notice), then replaces the lines of plan order 1 (the header made with key 1 when missing,
// 经手人 the operator user) by the explosion of every row and repairs the stock still marked
// by older runs (at branch, the operator's 仓库名称, as the branch's own change), in one
// transaction, the header dated today. Stopped when the operator
// declined, Failed with the database's message (nothing written).
CSaveOutcome GenerateMonthlyPurchasePlan(CDbConnection& conn, const QVector<MonthlyPlanRow>& rows,
                                         const QString& user, const QString& branch, CSaveQuestions& ask,
                                         const QDate& today = QDate::currentDate());
