#pragma once
// The receipt of a branch's upload at the head office (分店数据接收), without a window: every
// bill with its lines, automatic stock movement and journal row of the exchange file that
// the main database does not hold yet is added once; the product counts follow the branch's
// own changes (分店变动), the journal totals the added journal rows.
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
// Counts: the head office's 门店数, 仓库数 and 库存数 move by the branch's own changes alone
// (分店变动, see save/BranchChanges.h: every count its saves moved), each row added once,
// found again by its branch and 原编码 and kept in the head office's own 分店变动, in whatever
// order the files come (through the stock writer's counts-only form; 产品仓库分布, 入库数 and
// 出库数 stay). Bills, lines and movements are added as the bills and history they are and
// move no count. A row (分店变动) whose 库存数 is null (written by a branch before the column
// was there) moves 库存数 by its 门店数 + 仓库数. A row for a product the head office lacks is
// kept for later (分店变动待计入) and the notice names those products (code and name): a later
// receipt moves the product by it once the head office has a product of that code named as
// the row names it. A row that does not name the head office's product of its code as a
// screen names it (ProductLineName::Names: the branch's own product under a code the head
// office gives to another) changes nothing: the receipt's notice lists those codes.
// Journal rows go through the journal writer: each moves the totals' accounts by its amounts
// (CJournalWriter::BranchRowMoves), 净资产 by what it moved in cash and the bank accounts; a
// change row's 净资产 (a save's own decision on 净资产) is added to the totals' 净资产.
// 加货 at a branch travels as the branch's own change of its sales bill (save/BranchAddedGoods.h):
// the rows of 分店加货单 (what a save moved the bill's amounts by, and the 备注 it gave it) and
// of 分店加货明细 (each line it added, as written), each taken once by its branch and 原编码 and
// kept in the head office's own tables of those names, in whatever order the files come. Onto
// a bill the head office held before the receipt, each row is added: 应收金额, 已收金额, 利润
// and 服务费 move by the row's amounts, 退货情况 gains the 加货 mark as the save puts it, 备注 is
// that of the newest change taken, and each line is added to the bill's lines. What the head
// office did to the bill meanwhile (a settlement) stays. A bill the receipt adds is the
// branch's after every change its file carries (the upload sends every change of each bill it
// sends), so those rows are kept and add nothing. A row whose bill neither the head office
// nor the file holds is left out, for a later file, and the notice says how many. The head
// office never works the change out from the bill itself: returns at the branch stay there.
// A bill header, journal or change row repeating the branch and 原编码 of an earlier row of the
// file is left out, and the notice says how many of each table: of the rows the receipt takes,
// and of the headers of the sales bills whose 加货 changes it takes.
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
    int addedGoods = 0; // rows of 分店加货单 and 分店加货明细 (the lines they add are in lines)
};

// Merges the exchange file open on exchange into main: check, then one unit of work.
// Saved (counts filled when given; its notice what was left out, see above), Refused with
// the check's message (nothing written) or Failed with the database's message (everything
// rolled back). job, when given, is told the progress and may stop the receipt before it
// commits (CJobStopped; nothing written).
CSaveOutcome Receive(CDbConnection& main, CDbConnection& exchange, Counts* counts = nullptr,
                     CJobProgress* job = nullptr);

} // namespace BranchReceipt
