#pragma once
// Reinitialisation of the stock records of listed products: each product's 仓库数 as listed
// becomes the quantity of its one per-warehouse row and, when positive, of its one
// movement row "重新初始化"; every other per-warehouse and movement row of the product goes.
// 产品 itself is not written. The listed products are done in batches, each batch one unit
// of work, so that a run stopped halfway leaves whole batches done and the rest untouched.
// A product whose rows are already as its reinitialisation leaves them is done: running the
// same list again leaves it alone and finishes the rest.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class CDbConnection;
struct CSaveContext;

struct ReinitRow {
    // the list row's cell texts
    QString code, category, name, spec, unit, order, warehouseCode, warehouseQty, costPrice;
};

namespace Reinitialise {

// The question asked before anything is done.
QString QuestionText();

// How the products are split into units of work.
struct Batches {
    int products = 500;                        // products per unit of work
    std::function<void(int batch)> afterBatch; // after each committed batch (1, 2, …); may throw to stop the run
};

// Reinitialises one product (one unit of work, or part of the caller's) on the context's
// connection; date is the end of the list's period.
void Product(const CSaveContext& context, const ReinitRow& row, const QString& date);
// The codes of those rows whose product is already as Product would leave it.
QSet<qlonglong> DoneProducts(CDbConnection& conn, const QList<ReinitRow>& rows, const QString& date);
// All rows in list order on the context's connection, in batches; progress (when given) receives 1..100 wrapping before
// each product and 0 at the end. Database errors reach the caller: the batches committed
// before stay, the rest is untouched.
void Products(const CSaveContext& context, const QList<ReinitRow>& rows, const QString& date,
              const std::function<void(int)>& progress = {}, const Batches& batches = {});

} // namespace Reinitialise
