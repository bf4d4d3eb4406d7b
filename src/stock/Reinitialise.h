#pragma once
// Reinitialisation of the stock records of listed products: each product's 仓库数 as listed
// becomes the quantity of its one per-warehouse row and, when positive, of its one
// movement row "重新初始化"; every other per-warehouse and movement row of the product goes.
// 产品 itself is not written. Each product is done in its own transaction.

#include <QList>
#include <QString>

#include <functional>

class CDbConnection;

struct ReinitRow {
    // the list row's cell texts
    QString code, category, name, spec, unit, order, warehouseCode, warehouseQty, costPrice;
};

namespace Reinitialise {

// The question asked before anything is done.
QString QuestionText();

// Reinitialises one product; date is the end of the list's period.
void Product(CDbConnection& conn, const ReinitRow& row, const QString& date);
// All rows in list order; progress (when given) receives 1..100 wrapping before each product.
void Products(CDbConnection& conn, const QList<ReinitRow>& rows, const QString& date,
              const std::function<void(int)>& progress = {});

} // namespace Reinitialise
