#pragma once
// The production plan modes of the monthly table screen without its window: the day plan
// (生产计划表: 5 月计划, 6..36 the days 1..31) and the month plan (生产计划月表: 5 年计划,
// 6..17 the months 1..12), their shading and marks, 自动分配, the carrying of the month
// over to the other plan table when either is saved, and 生成采购计划 (grid columns as the
// screen shows them: column = field + 1; 2 产品编码, 4 产品名称).

#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class CDbConnection;
namespace MonthTable {
struct Table;
}

namespace PlanRules {

// Whether day column col (6..36: day col − 5 of the month, a day beyond the month's length
// the next month's) is shaded: weeks run Sunday to Saturday from 1 January, the week of
// 1 January and every second week after it shaded.
bool DayShaded(int year, int month, int col);
// Whether the plan (column 5) differs from the sum of the day or month cells.
bool PlanDiffers(const QStringList& row, bool dayPlan);

// 自动分配: each row with a plan in column 5 gets it spread over the 31 day cells: above 31,
// the whole part of plan / 31 each and one more on the first days; 1..31, ones every
// 31 / plan days from a start day that moves one day on per such row (day 1 to 7, then 1
// again); 0 or less, the days emptied. Zeros show as empty cells.
void AutoSpread(QVector<QStringList>& rows);

// After 保存 of either plan table, inside its unit of work: every row shown (the filter of
// loaded) carries the month's figure over to the other table by 产品编码 (a missing product
// added with 产品编码, 产品类别, 产品名称 and 排序号): the month plan's field "%d月" into
// 月计划, or 月计划 into "%d月". Rows without a whole 产品编码 are skipped. Throws
// CDbException.
void Synchronise(CDbConnection& conn, const MonthTable::Table& loaded, int month);

// 生成采购计划 of the day plan rows (products and plans as the grid shows them): asks
// "此操作将删除采购明细中编码为1的记录，确定吗？"; explodes every planned product through its
// bill-of-materials file (成本核算/name[code].txt; the name up to its "(") with stock netted
// in memory; then, in one unit of work, makes the plan order with key 1 when missing, dated
// today, replaces its lines and repairs the stock marked by older runs (at branch, the
// operator's 仓库名称, as the branch's own change). Saved with the
// notice name + ":无成本核算数据！" of the first product without a file (empty when none). user
// is the plan order's operator.
CSaveOutcome GeneratePurchasePlan(CDbConnection& conn, const QVector<QStringList>& rows, CSaveQuestions& ask,
                                  const QString& user, const QString& branch,
                                  const QDate& today = QDate::currentDate());

} // namespace PlanRules
