#pragma once
// The receipt of a branch's upload at the head office (分店数据接收), without a window: every
// bill with its lines, automatic stock movement and journal row of the exchange file that
// the main database does not hold yet is added once; the product counts follow the added
// sales lines and movements, the journal totals the added journal rows.
//
// Recognition: a bill or journal row by its branch column and 原编码 (进货分店, 销货分店,
// 仓库名称, 分店名称); an automatic movement (出入库单编码 0) by 单据编号, 日期, 产品编码,
// 仓库名称 and 仓库代号. A bill that is held already is skipped with its lines; every line of
// a bill that is added is added, tied to the bill's new key. So a file may be received again
// and adds nothing the second time.
//
// Counts (through the stock writer's counts-only form; 产品仓库分布, 入库数 and 出库数 stay):
//   - a sales line whose 存放地 is "门店" lowers 门店数 and 库存数 by its 数量;
//   - a stock-bill line or automatic movement whose 内部调整 is not "是" moves 门店数 (仓库名称
//     "门店") or else 仓库数, and 库存数, by its 数量: up for "入库", down for anything else;
//   - a product the head office lacks changes nothing.
// Journal rows go through the journal writer's merge of received rows.
//
// The file is outside input: it is checked whole before anything is written (layout, every
// value converted to its column, texts cut on whole GBK characters, keys as integers, a bill
// or journal row without 原编码, the totals row), and the merge is one unit of work.

#include "save/SaveOutcome.h"

#include <QString>

class CDbConnection;

namespace BranchReceipt {

// What a receipt added.
struct Counts {
    int bills = 0, lines = 0, movements = 0, journalRows = 0;
};

// Merges the exchange file open on exchange into main: check, then one unit of work.
// Saved (counts filled when given), Refused with the check's message (nothing written) or
// Failed with the database's message (everything rolled back).
CSaveOutcome Receive(CDbConnection& main, CDbConnection& exchange, Counts* counts = nullptr);

} // namespace BranchReceipt
