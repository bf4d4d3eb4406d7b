#pragma once
// The queries of the workshop screen's five lists, values bound: the open order lines, the
// processes, the employees, the work records of the mode's kind and the products, each of
// the warehouses the operator's rights admit (core/Rights.h), and who may open the screen.

#include "core/Rights.h"

#include <QString>

namespace WorkshopQueries {

// The refusal of the screen for a rights word ("" when it may open): the administrator and
// holders of the dispatch right; an operator without any warehouse bit is refused too.
QString Refusal(int rights);

// Each without order: the caller appends its own " AND …" and order.
SqlText OrderLines(int mode, int rights);   // open lines (not 已完成, 已取消, 已发货)
SqlText Processes(int rights);
SqlText Workers(int rights);
SqlText Jobs(int mode, int rights);         // 备注 beginning with the kind word
SqlText Products(int rights);

// The lists as the screen opens them.
SqlText OrderLinesSorted(int mode, int rights);  // + " order by 生产单编码/配件单编码"
SqlText WorkersSorted(int rights);               // + " order by 工号 "
SqlText JobsAtOpening(int mode, int rights);     // modes 2, 4: + unaccepted only

// The work records of one order line (modes 2, 4: unaccepted only).
SqlText JobsOfLine(int mode, int rights, qlonglong lineKey);
// Acceptance modes with a process selected: the process's open work without an order when
// noOrderAccept (of the mode's kind, or without a kind mark, as work without an order is
// dispatched), else the line's work on the process.
SqlText JobsOfProcess(int mode, int rights, qlonglong processCode, bool noOrderAccept, qlonglong lineKey);
// The records of a process dispatched on an order line of the mode's kind (生产明细 and
// 配件明细 number their lines apart): the duplicate check of a dispatch.
SqlText Dispatched(int mode, qlonglong lineKey, qlonglong processCode);
// One product of the allowed warehouses (the semi-finished product of a process).
SqlText Product(int rights, qlonglong productCode);

// Appends " AND <column> LIKE ? ESCAPE '!'" with the text's own %, _ and ! taken literally
// and the pattern text + "%".
void AppendStartsWith(SqlText& q, const QString& column, const QString& text);

} // namespace WorkshopQueries
