#pragma once
// The HR modes of the monthly table screen without its window: the day entry and row total
// of attendance (员工考勤表) and overtime (员工加班表), the roster update 更新员工 of the three
// HR tables, and the payroll (员工工资表): 计算工资, the totals 保存 recomputes, and the
// insurance boxes kept in 保险.txt.
//
// Grid columns as the monthly table shows them (column = field + 1): attendance and
// overtime 2 工号, 3 员工类别, 4 姓名, 5..35 the days 1..31, 36 合计, 38 the rate; payroll
// 5 工资基数, 6 工龄工资, 7 绩效工资, 8 考勤工资, 9 加班费, 10 其它, 11 扣费, 12..16 the
// five insurances, 17 应发, 18 实发.

#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

class CDbConnection;
namespace MonthTable {
struct Table;
}

namespace HrRules {

constexpr int kFirstDayColumn = 5;
constexpr int kTotalColumn = 36;
constexpr int kRateColumn = 38;

// 合计 of an attendance or overtime row: the sum of the day cells, "%f" without
// ".000000"; with a rate other than 0, rate × sum as "%.2f" without ".00".
void RowTotal(QStringList& row);

// The day code of a row's day cell (an empty cell 0).
int DayCode(const QStringList& row, int day);
// "请填入一个在1和31之间的整数。" for a day outside 1..31, else empty.
QString DayRefusal(int day);
// A radio entry of value for the day: for everybody (every row, totals recomputed), or for
// the row curRow (from 1), whose total is recomputed. Returns the row that is current
// afterwards: the next row, or curRow on the last row (and when for everybody).
int Enter(QVector<QStringList>& rows, bool everybody, int curRow, int day, int value);

// 更新员工: asks "确实要更新员工吗？"; pairs every named employee with the table's row of the
// same 工号 (blanks at both ends removed) over the whole table: the row gets 姓名, 员工类别
// (when not empty) and in the payroll 工资基数 from 员工.工资; an employee without a row
// gets a new one; other rows stay. One unit of work.
CSaveOutcome UpdateEmployees(CDbConnection& conn, const QString& table, CSaveQuestions& ask);

// ---- payroll -------------------------------------------------------------------------------
enum Box { Pension, Medical, Unemployment, Injury, Housing, Seniority, BoxCount };
using Boxes = std::array<bool, BoxCount>;
// The rates of the five insurances on 工资基数.
double InsuranceRate(int box);
// 保险.txt: six lines "0" or "1" (养老, 医疗, 失业, 工伤, 住房, 工龄); a missing file or line
// leaves a box unticked; any line end reads.
Boxes ReadBoxes(const QString& path);
// Writes the six lines, each ended with CR CR LF. False when the file cannot be written.
bool WriteBoxes(const QString& path, const Boxes& boxes);

// 应发 = 工龄工资 + 绩效工资 + 考勤工资 + 加班费 + 其它; 实发 = 应发 − 扣费 − the five
// insurances as shown; both "%.2f" without ".00".
void PayTotals(QStringList& row);
// An insurance as shown: base × rate rounded to cents, "%.2f" without ".00".
QString InsuranceText(double base, int box);

// 计算工资: asks "确实要计算工资吗？"; fills in grid (the rows shown) 工龄工资 (员工.工龄 × 10
// when the box is ticked, "%.2f"), 绩效工资 (员工.当月业绩), 考勤工资 and 加班费 (合计 of the
// attendance and overtime rows of the same 工号), the ticked insurances and the totals; keeps
// 其它, 扣费 and 工资基数 as typed; then writes the rows as 保存 does. A row whose 工号 has
// no employee gets 工龄工资 0.00 and 绩效工资 0.
CSaveOutcome CalculatePay(CDbConnection& conn, const MonthTable::Table& loaded, QVector<QStringList>& grid,
                          const Boxes& boxes, CSaveQuestions& ask);

} // namespace HrRules
