#pragma once
// 补平 (reconcile) and 盘点(初始化) (stocktake) of one product, as the movement query lists
// it: the rules without the list. Reconcile brings the product's counts and its listed
// movements into agreement, either by storing the warehouse count the movements give or by
// adding one fill movement; stocktake replaces every movement of the product by one
// stock-in of its warehouse count. Questions go through CSaveQuestions before anything is
// written; what the operator is told comes back in the outcome.

#include "save/SaveOutcome.h"

#include <QDate>
#include <QString>
#include <QVector>

struct CSaveContext;

namespace ProductReconcile {

// A listed movement's 出入库单编码 with what its row says of the bill (the list's row number).
struct ListedBill {
    int row = 0;
    QString bill, direction, warehouseCode;
};

// The product and the figures of its list.
struct Product {
    qlonglong code = 0;
    QString category, name, unit, warehouseCode;
    double inQty = 0, outQty = 0;                 // the listed movements' totals
    double warehouseCount = 0, shopCount = 0;     // 仓库数 and 门店数
    bool inOnly = false, outOnly = false;         // the 入库 / 出库 switches
    QDate today;
    QVector<ListedBill> bills;
};

// What a reconcile did.
enum class Done {
    Nothing,       // nothing changed but perhaps the repaired bill headers
    NotNeeded,     // the figures agree already (the bill headers repaired)
    CountsStored,  // 仓库数 is now `warehouseCount`
    MovementAdded, // one fill movement added
};

struct Result {
    CSaveOutcome outcome;
    Done done = Done::Nothing;
    double warehouseCount = 0; // the stored 仓库数 when CountsStored
};

// 补平: every listed bill header is checked first (a missing header refuses, nothing
// written); a header without its warehouse is repaired with what its movement says,
// whatever follows. Figures that agree end with the notice "不需要补平"; a ticked 入库 or
// 出库 switch stops with "请去掉出库入库选择后再补平"; else the operator is asked to store
// the warehouse count, and when not, to add a fill movement. Database errors come back as
// Failed (rolled back).
Result Reconcile(const CSaveContext& context, const Product& product, CSaveQuestions& ask);

// 盘点(初始化): asked first; a ticked 入库 or 出库 switch then refuses; else every movement of
// the product (every warehouse, every date) is deleted and, for a positive warehouse count,
// one stock-in of it added.
CSaveOutcome Stocktake(const CSaveContext& context, const Product& product, CSaveQuestions& ask);

} // namespace ProductReconcile
