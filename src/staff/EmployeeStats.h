#pragma once
// The employee statistics screen without its window: who may open it, the employees and
// processes of the operator's warehouses, 存盘 of the upper grid, the purge of old work
// records, and the two statistics that add up the work records of a range into 员工
// (当月业绩, 工资, 业务量, 送检, 合格, 不合格, 合格率) and 工序 (送检, 合格, 不合格, 合格率).
// Every write asks first and runs as one unit of work.

#include "core/LongJob.h"
#include "save/SaveOutcome.h"
#include "staff/MonthTableRules.h"
#include "staff/WorkRecordQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CDbConnection;
class CRecordset;

namespace EmployeeStats {

// "无此操作权限!" unless 99, 派工 or 财务; a non-administrator without any warehouse bit is
// refused too, in either edition. Empty when allowed.
QString RightsRefusal(int rights);
// The codes of the operator's warehouses (of the loaded warehouse table); empty for the
// administrator or when no warehouse is loaded (no condition).
QStringList WarehouseCodes(int rights);

using Query = WorkRecordQuery::Query;
// The employees of the warehouses, in table order.
Query EmployeeQuery(const QStringList& warehouses);
// The processes of the warehouses, only the one named when a name is given.
Query ProcessQuery(const QStringList& warehouses, const QString& processName);

// The rows of a query on one table (员工, 工序 or 工作记录) as the screen's grids show them:
// column 0 the row number, column i field i − 1 of the table; default widths 10 × the
// larger of size and name length, at most 15 (a date counts 255); a date cut before its
// time when cutTimes; ordered by order (none when empty: the query orders). Throws
// CDbException.
MonthTable::Table LoadRows(CDbConnection& conn, const QString& table, const Query& q, bool cutTimes = false,
                           const QString& order = QStringLiteral("1"));
// The same in two parts, for a list read beside the window: the table's columns (no rows),
// then the rows of a recordset of the table's query added to them.
MonthTable::Table TableHead(CDbConnection& conn, const QString& table);
void AddRows(MonthTable::Table& t, CRecordset& rs, bool cutTimes);

// 存盘 of the upper grid's rows that came from the table (the day rows left out): asks
// "确实要存盘吗？", then writes as the monthly table's 保存 (changed rows only, new rows
// added, a row changed meanwhile by another workstation refused).
CSaveOutcome SaveRows(CDbConnection& conn, const MonthTable::Table& loaded, QVector<QStringList>& grid,
                      CSaveQuestions& ask);

// The first day whose work records stay: the 1st of the month two months back, 1 January
// in January and February.
QDate PurgeBoundary(const QDate& today);
// "删除3个月前数据": asks "确实要删除" + boundary + "之前的数据吗？", deletes the records
// dispatched before the boundary.
CSaveOutcome Purge(CDbConnection& conn, const QDate& today, CSaveQuestions& ask);

// 合格 × 100 / 送检 to two decimals (0 when nothing was inspected).
double PassRate(double passed, double inspected);

// 统计员工业绩: asks "确实要统计员工业绩吗？"; resets the figures of the employees of the
// warehouses, then gives each the sums of his records accepted in the range (工号 compared
// without blanks at both ends; the first employee of a 工号 takes them); 工资 := 当月业绩.
// The records are read and the figures written as jobs run by run (the screen: beside the
// window, with 停止; none given: here): 停止 while they are read asks nothing and writes
// nothing; while they are written, it undoes the unit of work (nothing written).
using JobRun = std::function<JobOutcome(const JobWork& work)>;
CSaveOutcome EmployeeStatistics(CDbConnection& conn, const QStringList& warehouses, const WorkRecordQuery::Range& range,
                                CSaveQuestions& ask, const JobRun& run = {});
// 统计工序合格率: asks "确实要统计工序合格率吗？"; resets the figures of the processes of the
// warehouses (only the one named when given), then gives each the sums of its records
// accepted (or dispatched) in the range. With a process named, *days gets its day rows.
// Its records are read and its figures written as one job run by run, after the question.
CSaveOutcome ProcessStatistics(CDbConnection& conn, const QStringList& warehouses, const QString& processName,
                               const WorkRecordQuery::Range& range, bool byAcceptance, CSaveQuestions& ask,
                               QVector<WorkRecordQuery::Day>* days = nullptr, const JobRun& run = {});
// A day row of the upper grid in the process view (columns of 工序): the label in column 2,
// in 17..20 送检, 合格, 不合格 and the rate, each a whole number.
QStringList DayRow(const WorkRecordQuery::Day& day, int columns);

} // namespace EmployeeStats
