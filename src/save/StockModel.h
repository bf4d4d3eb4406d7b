#pragma once
// The stock model: the rules every writer of stock follows (stock bills, goods receipts,
// sales, returns, the workshop, the stock list's operations).
//
// Quantities on the product row (产品) and in the per-warehouse rows (产品仓库分布) are in
// the product's base unit (单位). The product row carries 门店数 (the shop), 仓库数 (all
// warehouses together), 库存数 (their sum), 入库数 and 出库数 (cumulative quantities of the
// period) and 产品编号 (the list of unit numbers in stock). Each movement is one row of
// 出入库明细 with a reason text (理由).
//
// The rules live here; every write of counts, per-warehouse rows and movement rows goes
// through the stock writer (save/StockWriter.h), whose names this namespace also offers.

#include "save/StockWriter.h"

#include <QString>
#include <QVariant>

class CDbConnection;

namespace StockModel {

// ---- Texts of the model (the stock writer's) ------------------------------------------------
using StockWriter::kShop;
using StockWriter::kPassThrough;
using StockWriter::kShopCode;
using StockWriter::kIn;
using StockWriter::kOut;
using StockWriter::kYes;
using StockWriter::kNo;
inline const QString kTransfer = QStringLiteral("调库");       // 理由 of a transfer line
inline const QString kInvalid = QStringLiteral("无效");        // 备注 of a free bill header
namespace Reason = StockWriter::Reason;

// ---- Numbers -------------------------------------------------------------------------------
// A stored number; NULL or empty counts as 0.
double NumberOf(const QVariant& value);
// The leading decimal number of a text (ValueText::Leading: "12.5kg" → 12.5, "", "abc" → 0),
// the same under every locale. Settings lines and display rules are read this way; a value
// that is saved is read through save/Values.
double Atof(const QString& text);
// "%f" with trailing zeros and a trailing point removed: 3 → "3", 2.5 → "2.5".
QString TrimNumber(double value);
// "%f" with the text ".000000" removed: 3 → "3", 9.5 → "9.500000" (the quantity texts
// that the line editor and the stock bill lines show).
QString FormatQuantity(double value);

// ---- Warehouses (rule 2) -----------------------------------------------------------------
enum class WarehouseKind { Shop, PassThrough, Warehouse };
WarehouseKind KindOf(const QString& warehouseName);
// The 仓库代号 of a trade movement row: the code of the name (WarehouseCodeOf, with the
// operator's warehouse code for a name not in the tables); when that is "000" and the
// operator's warehouse has a code, that code.
QString MovementWarehouseCode(const QString& warehouseName, const QString& operatorWarehouseCode);

// ---- Product counts (rules 1 to 3) -----------------------------------------------------------
using StockWriter::CountChange;
using StockWriter::TotalRule;
// The trade rule of a warehouse kind: the shop moves 门店数, the pass-through store no
// count, a warehouse 仓库数 (with 入库数 for signedQty > 0 or 出库数 for signedQty < 0 when
// cumulative is set).
CountChange TradeCountChange(const QString& warehouseName, double signedQty, bool cumulative);
// A stock-bill line by what it does to the counts: an ordinary line (内部调整 "否": the bill's
// box 库存数增加/减少 was ticked when the line was added, or the line editor made it an
// ordinary line) or a transfer (内部调整 "是"). Each line is counted by its own mark, never by
// the box's state at the save or by another line.
// (Neither moves no count: a line whose 出入库 is neither 入库 nor 出库 is counted so.)
enum class StockBillLineKind { Ordinary, Transfer, Neither };
StockBillLineKind KindOfStockBillLine(bool internal);
// The counts a stock-bill line moves on its product's row (a line whose 出入库 is neither
// 入库 nor 出库 moves none): an ordinary line moves 仓库数 by its quantity, up for 入库 with
// 入库数, down for 出库 with 出库数, and a stock-out line adds its 库存余数 (balance) back to
// 门店数; a transfer moves 门店数 and 仓库数 against each other when one side is the shop (the
// line's warehouse receives on 入库 and gives on 出库, the other warehouse the reverse), and
// no count between two warehouses. The stock bill's save counts by it.
CountChange StockBillLineCounts(StockBillLineKind kind, const QString& direction, const QString& warehouse,
                                const QString& otherWarehouse, double qty, double balance);
// The writes themselves are the stock writer's (save/StockWriter.h).
using StockWriter::ChangeProductCounts;
using StockWriter::SendProductCounts;
using StockWriter::AddToWarehouseRow;
using StockWriter::SendToWarehouseRow;
using StockWriter::SendNewWarehouseRow;
// 产品数量 of the pair (0 when there is no row).
double WarehouseRowQuantity(CDbConnection& conn, qlonglong code, const QString& warehouseName);

// ---- Unit-number list 产品编号 (rule 6) -----------------------------------------------------
using StockWriter::kUnitListBytes;
using StockWriter::AppendUnitNumber;
using StockWriter::RemoveUnitNumbers;
using StockWriter::AppendUnitNumberReceipt;

// ---- Units (rule 8) ------------------------------------------------------------------------
// 1 最大单位 = 系数1 中间单位 = 系数2 单位 (the base unit).
struct UnitSystem {
    QString base, mid, max;
    double factor1 = 0; // 系数1
    double factor2 = 0; // 系数2
};
// Base units per one unit of the line: 系数2/系数1 for 中间单位, 系数2 for 最大单位, 1 for the
// base unit, an empty or unknown unit, and whenever a factor needed is 0 (no conversion).
double UnitRatio(const QString& unit, const UnitSystem& units);
inline double ToBaseUnits(double qty, const QString& unit, const UnitSystem& units)
{
    return qty * UnitRatio(unit, units);
}
inline double PriceInBaseUnit(double price, const QString& unit, const UnitSystem& units)
{
    return price / UnitRatio(unit, units);
}
// The unit system of a product row (false when there is none).
bool ReadUnitSystem(CDbConnection& conn, qlonglong code, UnitSystem& units);

// ---- Movement rows 出入库明细 (rule 4 and the reasons) ---------------------------------------
using StockWriter::MovementRow;
using StockWriter::WriteMovementRow;
using StockWriter::Today;

// ---- Return of a stock-bill line ---------------------------------------------------------------
// The full return of one line of a stock bill (its 出入库明细 row by 序号): the row is
// deleted; "退" + quantity + unit + product name is appended to the bill header's 备注
// (after "," when it is not empty; cut to 50 bytes); when line 1 of the stock bill
// screen's settings file of the bill's direction (appDir + "入库配置.txt" / "出库配置.txt")
// is not 0, or the file is missing, the counts are reversed: a stock-in line lowers
// 仓库数, 库存数 and 入库数, a stock-out line raises 仓库数 and 库存数 and lowers 出库数.
// 门店数 and the per-warehouse rows stay. All or nothing; false when the row is gone.
// The writing is StockWriter::ReturnStockBillLine's; this reads the settings file.
bool ReturnStockBillLine(CDbConnection& conn, qlonglong movementKey, const QString& appDir);

// ---- Piece breakdown 件数明细 ---------------------------------------------------------------
// "3+2.5+4": pieces separated by "+".
struct Pieces {
    bool ok = true;
    QString badToken; // the refused piece when !ok ("+4" in "3++4")
    int count = 0;
    double total = 0;
    QString QtyText() const { return FormatQuantity(total); }
    // "%d件：%s" with the count and the text parsed
    QString remark;
};
Pieces ParsePieces(const QString& text);
// The refusal for a piece that is no number: the piece followed by "有非法数字！".
QString BadPieceText(const QString& token);

} // namespace StockModel
