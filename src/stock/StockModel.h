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
// Every function here writes with single statements that add to the stored value
// (库存数 = 仓库数 + 门店数 computed by the database), so two workstations never overwrite
// each other's counts. They do not open a unit of work themselves: a save that calls
// several of them wraps them in one CUnitOfWork.

#include <QString>
#include <QVariant>

class CDbConnection;

namespace StockModel {

// ---- Texts of the model --------------------------------------------------------------------
inline const QString kShop = QStringLiteral("门店");          // the shop, code "000"
inline const QString kPassThrough = QStringLiteral("现进现出"); // bought and sold at once
inline const QString kShopCode = QStringLiteral("000");
inline const QString kIn = QStringLiteral("入库");             // 出入库 of a movement
inline const QString kOut = QStringLiteral("出库");
inline const QString kTransfer = QStringLiteral("调库");       // 理由 of a transfer line
inline const QString kYes = QStringLiteral("是");              // 内部调整
inline const QString kNo = QStringLiteral("否");
inline const QString kInvalid = QStringLiteral("无效");        // 备注 of a free bill header

// Reasons (理由) of the automatic movements.
namespace Reason {
inline const QString PurchaseIn = QStringLiteral("进货增加");
inline const QString OutsourcedIn = QStringLiteral("外购进货增加");
inline const QString PassThroughIn = QStringLiteral("现进现出增加");
inline const QString PassThroughOut = QStringLiteral("现进现出减少");
inline const QString OutsourcedPassThroughIn = QStringLiteral("外购现进现出增加");
inline const QString OutsourcedPassThroughOut = QStringLiteral("外购现进现出减少");
inline const QString PurchaseReturn = QStringLiteral("退货");
inline const QString PurchaseReturnRemark = QStringLiteral("退货自动减少");
inline const QString SalesOut = QStringLiteral("销售自动出库");
inline const QString SalesPassThroughIn = QStringLiteral("销售现进现出入库");
inline const QString SalesReturn = QStringLiteral("销售退货");
inline const QString SalesPartialReturn = QStringLiteral("销售退部分货");
inline const QString ReceiptReturn = QStringLiteral("进货退货");
inline const QString ReceiptPartialReturn = QStringLiteral("进货退部分货");
inline const QString SplitOut = QStringLiteral("拆分出库");
inline const QString SplitIn = QStringLiteral("拆分入库");
inline const QString CombineOut = QStringLiteral("组合出库");
inline const QString CombineIn = QStringLiteral("组合入库");
inline const QString YearOpening = QStringLiteral("上年度盘点");
inline const QString Reinitialised = QStringLiteral("重新初始化");
inline const QString Initialised = QStringLiteral("初始化");
inline const QString ReconcileFill = QStringLiteral("盘点补齐");
inline const QString Stocktake = QStringLiteral("盘点");
inline const QString DispatchOut = QStringLiteral("派工出库");
inline const QString AcceptIn = QStringLiteral("验收入库");
inline const QString ProductionUseOut = QStringLiteral("生产调用出库");
} // namespace Reason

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
// The 仓库代号 of a trade movement row: the code of the name (CVendaronApp::GetWarehouseCode);
// when that is "000" and the workstation's current warehouse has a code, that code.
QString MovementWarehouseCode(const QString& warehouseName);

// ---- Product counts (rules 1 to 3) -----------------------------------------------------------
// Signed changes of the product's count fields.
struct CountChange {
    double store = 0;     // 门店数
    double warehouse = 0; // 仓库数
    double stockIn = 0;   // 入库数
    double stockOut = 0;  // 出库数
};
// How 库存数 follows the change.
enum class TotalRule {
    Identity, // 库存数 = 仓库数 + 门店数 after the change (stock bills, purchase, sales)
    AddSigned // 库存数 += the change of 门店数 and 仓库数 (returns, workshop, branch receipt)
};
// The trade rule of a warehouse kind: the shop moves 门店数, the pass-through store no
// count, a warehouse 仓库数 (with 入库数 for signedQty > 0 or 出库数 for signedQty < 0 when
// cumulative is set).
CountChange TradeCountChange(const QString& warehouseName, double signedQty, bool cumulative);
// Applies the change to product code's row in one statement. False when no such product.
bool ChangeProductCounts(CDbConnection& conn, qlonglong code, const CountChange& change,
                         TotalRule rule = TotalRule::Identity);
// The same for a save that does not ask whether the product exists: inside a unit of work
// the statement is sent ahead of its answer (CDbConnection::ExecuteAhead).
void SendProductCounts(CDbConnection& conn, qlonglong code, const CountChange& change,
                       TotalRule rule = TotalRule::Identity);

// ---- Per-warehouse rows (rule 5) -----------------------------------------------------------
// Moves signedQty into (negative: out of) the row of (product code, warehouse name): adds
// it to 产品数量 (empty as 0), or adds the row with the product's 产品类别, 序号 (as 排序号),
// 产品名称, 规格型号 (as 产品规格) and its own 仓库代号. Quantities may become negative.
void AddToWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty);
// The same for a save that read in its unit of work which pairs have a row, both sent ahead
// of their answers (CDbConnection::ExecuteAhead): SendToWarehouseRow moves the pair's
// first row (a row gone meanwhile fails the save with "数据已被其他用户修改，请刷新后再试");
// SendNewWarehouseRow adds the row, productFields being the product's 产品类别, 序号,
// 产品名称, 规格型号 and 仓库代号.
void SendToWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty);
void SendNewWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty,
                         const QVariantList& productFields);
// 产品数量 of the pair (0 when there is no row).
double WarehouseRowQuantity(CDbConnection& conn, qlonglong code, const QString& warehouseName);

// ---- Unit-number list 产品编号 (rule 6) -----------------------------------------------------
constexpr int kUnitListBytes = 50;
// Stock-in line of a stock bill: the list, stripped of leading and trailing commas, gets
// "," (when not empty) and number unless it already contains number as a substring; cut to
// 50 GBK bytes without splitting a character. An empty number leaves the list as stripped.
QString AppendUnitNumber(const QString& list, const QString& number);
// Stock-out line of a stock bill: each comma-separated entry of numbers removed once from
// the list; the result has no ",,", no leading or trailing commas, no trailing blanks, and
// is cut to 50 bytes.
QString RemoveUnitNumbers(const QString& list, const QString& numbers);
// Goods receipt: the number appended after a comma without the substring test, ",," made
// ",", leading and trailing commas stripped, cut to 50 bytes.
QString AppendUnitNumberReceipt(const QString& list, const QString& number);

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
struct MovementRow {
    qlonglong billKey = 0;  // 出入库单编码 (0: no stock bill)
    QString date;           // 日期 (a date text; empty: today)
    qlonglong productCode = 0;
    QString category;       // 产品类别
    QString name;           // 产品名称
    double qty = 0;         // 数量, without sign
    QString unit;           // 单位
    QString reason;         // 理由
    QString productNo;      // 产品编号
    QString direction;      // 出入库: kIn or kOut
    QString internal = kNo; // 内部调整: kYes or kNo
    QString remark;         // 备注
    QVariant balance;       // 库存余数 (null: left empty)
    QString warehouse;      // 仓库名称
    QString warehouseCode;  // 仓库代号
    QString docNo;          // 单据编号
    QVariant price;         // 单价 (null: left empty)
    QString otherWarehouse; // 对方仓库
};
// Adds the row; returns its 序号.
qlonglong WriteMovementRow(CDbConnection& conn, const MovementRow& row);
// Today as the movement rows' date text "%Y-%m-%d".
QString Today();

// ---- Return of a stock-bill line ---------------------------------------------------------------
// The full return of one line of a stock bill (its 出入库明细 row by 序号): the row is
// deleted; "退" + quantity + unit + product name is appended to the bill header's 备注
// (after "," when it is not empty; cut to 50 bytes); when line 1 of the stock bill
// screen's settings file of the bill's direction (appDir + "入库配置.txt" / "出库配置.txt")
// is not 0, or the file is missing, the counts are reversed: a stock-in line lowers
// 仓库数, 库存数 and 入库数, a stock-out line raises 仓库数 and 库存数 and lowers 出库数.
// 门店数 and the per-warehouse rows stay. All or nothing; false when the row is gone.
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
