#pragma once
// The receipt of a branch's upload at the head office (分店数据接收), without a window: every
// bill with its lines, automatic stock movement and journal row of the exchange file that
// the main database does not hold yet is added once; the product counts follow the added
// sales lines and movements, the journal totals the added journal rows.
//
// Recognition, inside the file and against earlier receipts:
//   - a bill or journal row by its branch column and 原编码 (进货分店, 销货分店, 仓库名称,
//     分店名称); a bill that is held already is skipped with its lines; every line of a bill
//     that is added is added, tied to the bill's new key (the lines name their bill by its
//     key at the branch alone, so a file in which two branches' bills share a 原编码 is
//     refused whole);
//   - an automatic movement (出入库单编码 0) by its branch and its 序号 there, which the file's
//     出入库明细原编码 names for it and the head office keeps in its own 出入库明细原编码 (no
//     field of 出入库明细 changes for it). Two movements alike in every other field are two
//     movements.
// So a file may be received again and adds nothing the second time.
//
// Counts (through the stock writer's counts-only form; 产品仓库分布, 入库数 and 出库数 stay): each
// added row moves the head office's counts as the branch's own save of that row moved the
// branch's:
//   - a purchase line whose 存放地 is "门店" raises 门店数 and 库存数 by its 数量, a sales line
//     from "门店" lowers them (StockModel::ShopLineCounts); a line from a warehouse moves
//     nothing by itself (the automatic movement its save wrote beside it carries the
//     warehouse's count);
//   - a stock-bill line moves them by the stock bill's rule (StockModel::StockBillLineCounts):
//     an ordinary line 仓库数 by its 数量, a stock-out line's 库存余数 back into 门店数, a
//     transfer (内部调整 "是") 门店数 and 仓库数 against each other when one side is "门店";
//   - an automatic movement (出入库单编码 0) whose 内部调整 is not "是" moves 门店数 (仓库名称
//     "门店") or else 仓库数, and 库存数, by its 数量: up for "入库", down for anything else;
//   - a product the head office lacks changes nothing, and neither does a line or movement
//     that does not name the head office's product of its code as a screen names it
//     (ProductLineName::Names: the branch's own product under a code the head office gives
//     to another): the receipt's notice lists those codes.
// Journal rows go through the journal writer: each moves the totals' accounts by its amounts
// (CJournalWriter::BranchRowMoves), 净资产 by what it moved in cash and the bank accounts.
// What a branch's save changed beyond what its rows say (分店变动, see save/BranchChanges.h:
// a save's own decision on 净资产, a return's counts, a purchase's switches and units) is
// added once per row, found again by its branch and 原编码 and kept in the head office's own
// 分店变动; a row marking the part of a line its bill no longer holds (单据, 单据编码) is added
// only when the head office had not received that bill before the file.
// A bill header or journal row repeating the branch and 原编码 of an earlier row of the file
// is left out, and the notice says how many of each table.
//
// The file is outside input. Before the merge: its layout, a bill or journal row without
// 原编码, an automatic movement without its branch and key, the totals row. During the merge,
// which is one unit of work, each row read is made fit for its columns (values converted,
// texts cut on whole GBK characters) and every count and amount it leads to (a product's
// counts, the journal's balances, a party's receivables or payables) must stay a finite
// number: the first row that breaks one refuses the whole file, named with its table and its
// number in the file, and nothing is written. The file is read a slice at a time, so the
// memory does not grow with its size; the movements' slices are read and made fit in a thread
// of their own a slice or two ahead of their writes, their refusals still met in the file's
// order. The counts the merge moved are written at its end by the stock writer's form for
// many products (StockWriter::SendProductCountsInBulk).

#include "save/SaveOutcome.h"

#include <QString>

class CDbConnection;
class CJobProgress;

namespace BranchReceipt {

// What a receipt added.
struct Counts {
    int bills = 0, lines = 0, movements = 0, journalRows = 0;
    int changes = 0; // rows of 分店变动
};

// Merges the exchange file open on exchange into main: check, then one unit of work.
// Saved (counts filled when given; its notice what was left out, see above), Refused with
// the check's message (nothing written) or Failed with the database's message (everything
// rolled back). job, when given, is told the progress and may stop the receipt before it
// commits (CJobStopped; nothing written).
CSaveOutcome Receive(CDbConnection& main, CDbConnection& exchange, Counts* counts = nullptr,
                     CJobProgress* job = nullptr);

} // namespace BranchReceipt
