#pragma once
// The line commands of the bill query without a window: 退货 (a whole line back), 退部分货
// (part of a line back), 改单价 and 审核 of credit sales lines, and 删除/保存 of purchase
// orders.
//
// Each command finds the line by its 序号 and the bill by the line's own bill code (both
// kept beside the grid rows at the fill), asks all its questions first (through the
// screen's CSaveQuestions, quantities and prices through the prompts the caller passes), and
// then writes the line, the bill header, the journal's totals row and its row, the product counts,
// the stock-movement row and the operation log in one unit of work: all or nothing.
// Paying through a bank uses the bank last chosen (the context's bankName/bankColumn).
// Each returns its CSaveOutcome (see Settlement.h); a return that leaves more paid than due
// is Saved with the notice the operator is to read. No command shows a message box.

#include "settlement/Settlement.h"

#include <QString>

#include <functional>
#include <vector>

class CDbConnection;

namespace SlipReturn {

using Outcome = CSaveOutcome;

struct Context {
    QString mode;        // the screen's mode
    bool bank = false;   // money through the bank last chosen
    QDateTime now;       // the run's timestamp; empty: the current time
    QString appDir;      // where the settings files lie; empty: save.appDir
    CSaveContext save;   // the operator: his name (the log, 审核) and warehouse name
    QString bankName, bankColumn; // the bank last chosen and its journal column
};

// The line and its bill.
struct LineRef {
    qlonglong line = 0;  // 序号
    qlonglong bill = 0;  // the line's bill code
};

// ---- Rules shared by the returns --------------------------------------------------------
// "退" + quantity ("%f" without trailing zeros and point) + unit + product: 退2张餐桌.
QString ReturnText(double qty, const QString& unit, const QString& product);
// price × quantity kept to two decimals.
double LineAmount(double price, double qty);
// The old remark, "," when it was not empty, and the text, cut to 50 bytes on a whole
// GBK character.
QString AppendRemark(const QString& remark, const QString& text);

struct StockFlags {
    bool counts = true;   // change the product's counts
    bool movement = true; // add a stock-movement row
};
// 销售配置.txt / 进货配置.txt: lines 3 and 4; a missing file means both on, a missing line off.
StockFlags ReadTradeFlags(const QString& path);

// ---- Commands ----------------------------------------------------------------------------
// 退货 of one line: sales, goods receipt, stock bill; 采购单查询 deletes the order line
// (asking "确实要删除吗？"; an order left without lines is marked "无效", except order 1).
// 外购单查询 only shows its notice.
Outcome ReturnLine(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const LineRef& ref);

// The quantity prompt (CAmountDlg in its quantity form): true on OK with the text.
using QuantityPrompt = std::function<bool(QString* text)>;
// What the line grid shows after a partial return: 数量 and 金额 texts.
struct PartCells {
    QString quantity, amount;
};
// 退部分货 of a sales or goods-receipt line.
Outcome ReturnPart(CDbConnection& conn, const Context& ctx, CSaveQuestions& ask, const LineRef& ref,
                   const QuantityPrompt& prompt, PartCells* cells = nullptr);

// The price prompt (CAmountDlg in its price-change form): the old price shown, true on OK
// with the new price.
using PricePrompt = std::function<bool(const QString& oldPrice, QString* newPrice)>;
struct PriceCells {
    QString price, amount, auditor; // the line's new 单价, 金额 ("%f") and 审核
    QString due;                    // the bill's new 应收金额 ("%f"); empty when unchanged
};
// 改单价 of a credit sales line (销售单查询 only; rights 99 or the finance right).
Outcome ChangePrice(CDbConnection& conn, const Context& ctx, const LineRef& ref, const PricePrompt& prompt,
                    PriceCells* cells = nullptr);
// 审核: the operator signs the lines (by 序号) of a sales bill (销售单查询 only; rights 99 or
// the finance right).
Outcome Audit(CDbConnection& conn, const Context& ctx, const std::vector<qlonglong>& lines);

// 保存 of the purchase-order grids: the cells edited since the fill, each written into its
// record (the header by 采购单编码, the line by 序号) through SetFieldValue. A record with
// a refused cell is not written; the others are. Every cell is checked before the unit of
// work opens, so a refusal's message is shown outside it.
struct CellEdit {
    bool header = false; // 采购单 (else 采购明细)
    qlonglong key = 0;   // 采购单编码 or 序号
    QString field;
    QString text;
};
Outcome SaveOrders(CDbConnection& conn, const Context& ctx, const std::vector<CellEdit>& edits);

} // namespace SlipReturn
