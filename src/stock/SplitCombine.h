#pragma once
// Split and combine of products by their split definitions (产品拆分表): a split takes one
// unit of the product out of stock and puts its parts in, a combine the other way round.
// Both change 仓库数 (and 库存数 = 仓库数 + 门店数) of every product involved and write one
// movement row per product, marked as an internal adjustment. The stock list runs them.

#include <QList>
#include <QString>

class CDbConnection;
struct CSaveContext;

namespace SplitCombine {

enum class Direction { Split, Combine };

struct Part {
    qlonglong code = 0;
    QString name;    // 小产品名称
    double qty = 0;  // 数量
    QString qtyText; // 数量 as a field text ("2", "1.5")
};

// The definition rows of a product, in stored order.
QList<Part> ReadDefinition(CDbConnection& conn, qlonglong productCode);

// The confirmation: "确实要把1个沙发(A)拆成：2个腿,1个座吗?" or
// "确实要把:2个腿,1个座,组合成1个沙发(A)吗?" (name and spec as the list row shows them).
QString Question(Direction dir, const QString& name, const QString& spec, const QList<Part>& parts);

// The refusal when a part is missing from 产品: "产品库中无" + code + "产品!".
QString MissingProductText(qlonglong code);

// Checks that the product and every part exist, then writes the counts and the movement
// rows (dated date, "%Y-%m-%d") in one transaction on the context's connection. Returns the
// refusal (nothing written) or an empty text. Database errors throw CDbException (nothing
// written).
QString Apply(const CSaveContext& context, Direction dir, qlonglong productCode, const QList<Part>& parts,
              const QString& date);

} // namespace SplitCombine
