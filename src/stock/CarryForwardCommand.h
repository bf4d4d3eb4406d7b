#pragma once
// 上年度盘点 run from the stock list: the checks and questions of CarryForward::Ask with
// message boxes, then CarryForward::Run beside the list's progress, and the carried
// quantities shown in the list's 上期盘存.

#include <QDate>

class CStockList;

namespace CarryForward {

// Administrator only, no category chosen, both questions, then Run; the listed rows show
// their carried quantity in 上期盘存. False when refused, answered No or failed (message
// shown).
bool RunOnList(CStockList& list, const QDate& today, int rights);

} // namespace CarryForward
