#pragma once
// Who may open the stock screens and delete a stock movement. Window-free: a refusal or a
// stop comes back as the outcome, which the screen shows.

#include "save/SaveOutcome.h"

namespace StockRights {

// The screen's right (RIGHT_STOCK_BILLS, RIGHT_STOCK_QUERY, …) and, outside the trading
// edition, at least one warehouse: else refused with "无此操作权限!".
CSaveOutcome CheckOpen(int right, int rights, bool tradingEdition);

// 删除 of a movement of the query list: the administrator only ("无此操作权限!"), a row
// chosen ("请选择要删除的行！"), then the question "删除数据后会导致统计不正确，确实要删除吗？"
// (No: stopped). Saved when the movement may go.
CSaveOutcome CheckMovementDelete(int rights, bool rowChosen, CSaveQuestions& ask);

} // namespace StockRights
