#pragma once
// 读采购单 and 读供应商 of a goods receipt: the lines of a stored purchase order (all of
// them, or one supplier's) copied onto the receipt as new last lines. Each copied line
// remembers its 采购明细 row; the receipt's save marks that row with the receipt's code.

#include "purchasing/PurchaseBill.h"

#include <functional>

class CDbConnection;

struct OrderReadResult {
    bool ok = false;      // lines were added
    QString message;      // the refusal to show (empty when ok)
    bool clearFind = false; // the quick-find edit is emptied
    QString find;         // the quick-find text afterwards (读供应商 keeps the supplier)
};

namespace Purchase {

// The name of a warehouse code as a copied line's 存放地点 shows it (the screen passes the
// login's warehouse tables).
using WarehouseNameOf = std::function<QString(const QString& code)>;

// All lines of the order named by key (an order code, or with a leading "0" a document
// number); adds 数量 × 单价 of each line to the bill's total.
OrderReadResult ReadPurchaseOrder(CDbConnection& conn, CPurchaseBill& bill, const QString& key,
                                  const WarehouseNameOf& warehouseName);
// The lines of one supplier in one order: key is "order code,supplier"; 单价 "0", the total
// unchanged.
OrderReadResult ReadSupplierLines(CDbConnection& conn, CPurchaseBill& bill, const QString& key,
                                  const WarehouseNameOf& warehouseName);

} // namespace Purchase
