#pragma once
// The operator's rights word: 99 (RIGHTS_ADMIN) is the administrator and grants
// everything; any other value is a set of bits, one per box of the rights screen, plus
// one bit per warehouse for the first eight warehouses in the row order of 仓库.
//
// Every protected screen tests the word with HasRight (or CheckRight, which also shows
// the refusal); list screens narrow their rows with AppendWarehouseFilter.

#include "core/VendaronApp.h"

#include <QString>
#include <QVariantList>

#include <array>

// ---- Bits -----------------------------------------------------------------------------
constexpr int RIGHT_RECEIPT = 0x1;            // 进货: goods receipts
constexpr int RIGHT_RECEIPT_QUERY = 0x2;      // 进货查询
constexpr int RIGHT_SALES = 0x4;              // 销售: sales entry
constexpr int RIGHT_SALES_QUERY = 0x8;        // 销售查询
constexpr int RIGHT_STOCK_BILLS = 0x10;       // 出入库: stock-in and stock-out bills
constexpr int RIGHT_STOCK_QUERY = 0x20;       // 出入库查询: stock movement queries
constexpr int RIGHT_PRODUCTION = 0x40;        // 生产: production orders and plans
constexpr int RIGHT_PRODUCTION_QUERY = 0x80;  // 生产查询
constexpr int RIGHT_STOCK = 0x100;            // 库存: stock list
constexpr int RIGHT_NOT_ADMIN = 0x200;        // no box; set only so that a word never reads 99 by accident
constexpr int RIGHT_PURCHASE = 0x400;         // 采购: purchase orders and plans
constexpr int RIGHT_DISPATCH = 0x800;         // 派工: workshop dispatch and process wages
constexpr int RIGHT_FINANCE = 0x1000;         // 财务
constexpr int RIGHT_WAREHOUSE = 0x2000;       // 仓库: warehouse list
constexpr int RIGHT_WAREHOUSE_FIRST = 0x4000; // warehouse i: RIGHT_WAREHOUSE_FIRST << i, i = 0..7
constexpr int RIGHT_COSTING = 0x1000000;      // 成本核算
constexpr int RIGHTS_WAREHOUSE_SLOTS = 8;     // warehouses that carry a bit

// ---- Refusal texts ----------------------------------------------------------------------
inline QString NoRightText() { return QStringLiteral("无此操作权限!"); }
inline QString NoPurchaseRightText() { return QStringLiteral("无此操作权限(有采购权才行)!"); }
inline QString NoDispatchRightText() { return QStringLiteral("无此操作权限(有派工权才行)!"); }
inline QString NoSettingRightText() { return QStringLiteral("无设置权限!"); }
inline QString NoOperationRightText() { return QStringLiteral("无操作权限！"); }

// ---- The test -------------------------------------------------------------------------
inline bool IsAdministrator(int rights = g_nRights) { return rights == RIGHTS_ADMIN; }
// True when the word is the administrator's or holds any of the bits given.
inline bool HasRight(int bits, int rights = g_nRights)
{
    return rights == RIGHTS_ADMIN || (rights & bits) != 0;
}
// HasRight, and when it fails shows the refusal (caption "提示", information icon).
bool CheckRight(int bits, const QString& refusal = NoRightText(), int rights = g_nRights);
inline int WarehouseBit(int slot) { return RIGHT_WAREHOUSE_FIRST << slot; }
// Warehouse slot i (0..7) allowed; the administrator is allowed every slot.
bool HasWarehouseRight(int slot, int rights = g_nRights);
// The eight warehouse flags of a word (all set for the administrator).
std::array<bool, RIGHTS_WAREHOUSE_SLOTS> WarehouseFlags(int rights = g_nRights);
bool HasAnyWarehouseRight(int rights = g_nRights);

// The number at the start of a stored 权限 text ("99", " 1234abc" → 1234; no number → 0).
int ParseRights(const QString& text);
inline QString RightsText(int rights) { return QString::number(rights); }

// ---- The boxes of the rights screen ---------------------------------------------------------
enum RightsBox {
    BoxReceipt, BoxReceiptQuery, BoxSales, BoxSalesQuery, BoxStockBills, BoxStockQuery,
    BoxProduction, BoxProductionQuery, BoxStock, BoxPurchase, BoxDispatch, BoxFinance,
    BoxWarehouseList,
    BoxWarehouse1, BoxWarehouse2, BoxWarehouse3, BoxWarehouse4,
    BoxWarehouse5, BoxWarehouse6, BoxWarehouse7, BoxWarehouse8,
    BoxCosting, BoxAdmin,
    RIGHTS_BOX_COUNT
};
using RightsBoxes = std::array<bool, RIGHTS_BOX_COUNT>;

struct RightsBoxInfo {
    int bit;          // 0 for the administrator box (it stands for the value 99)
    int controlId;    // the box's control id on the rights screen
    const char* caption;
    bool production;  // hidden in the trading edition
};
const RightsBoxInfo& RightsBoxAt(int box);

// The word for the ticked boxes: 99 when 管理员 is ticked, else the sum of the bits. A sum
// that happens to equal 99 (进货 + 进货查询 + 出入库查询 + 生产) also gets RIGHT_NOT_ADMIN,
// which shows no box, so that such an operator does not become administrator.
int EncodeRights(const RightsBoxes& boxes);
// The boxes of a word. A warehouse box is ticked only when that warehouse exists.
RightsBoxes DecodeRights(int rights, int warehouseCount = g_nWarehouseCount);
// Every box ticked except the boxes of warehouses that do not exist.
RightsBoxes AllRights(int warehouseCount = g_nWarehouseCount);

// ---- Warehouse filter ---------------------------------------------------------------------
// A query text with its bound values.
struct SqlText {
    QString sql;
    QVariantList params;
};

// The start of the list query of a table whose rows carry 仓库代号:
//   administrator, or no warehouses:      "SELECT * FROM <table> where 1=1"
//   some allowed:  "SELECT * FROM <table> Where (仓库代号=? OR 仓库代号=? ) " with the codes bound
//   none allowed:  "SELECT * FROM <table> where 1=0" (no row passes)
// The caller appends its own conditions (" AND …") and order, and its own values to params.
SqlText AppendWarehouseFilter(const QString& table, int rights = g_nRights);
// The same with the caller's own eight flags (for screens that narrow the warehouses
// further); the administrator still gets every row.
SqlText AppendWarehouseFilter(const QString& table, int rights,
                              const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed);
// Only the condition: "1=1", "1=0" or "(仓库代号=? OR … ) ", for queries built otherwise.
SqlText WarehouseCondition(int rights, const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed,
                           const QString& column = QStringLiteral("仓库代号"));
