#pragma once
// The requirement list of the cost screen (计算): the composition tree exploded level by
// level for a batch, quantities in base units, the stock on hand allocated, the list of what
// the batch needs and what must be bought, the material cost of one piece and the cost price.
//
// Stock is allocated in memory for the run: a material met again sees the stock left by the
// line before it; a sub-assembly short of stock is made from its parts for the pieces the
// stock does not cover. Nothing of 产品 is written, except that the run ends with the repair
// of rows an interrupted run of an older program left marked "库存数变化" (at a branch as the
// branch's own change).
//
//   CRequirement run(conn, branch);
//   RequirementResult r = run.Compute(tree, batch, onlyMissing, labour, overhead, other);

#include "common/BomTree.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class CDbConnection;

namespace Need {
// The columns of a requirement row.
enum : int { RowNo = 0, Name = 1, Quantity = 2, Unit = 3, OnHand = 4, Buy = 5, BuyUnit = 6, Remark = 7, Count = 8 };
} // namespace Need

namespace RequirementTexts {
inline QString BatchRefusal() { return QStringLiteral("生产件数必须大于0！"); }
inline QString AssemblyNote() { return QStringLiteral("用子材料生产则采购数可减少"); }
inline QString StockMark() { return QStringLiteral("库存数变化"); }
inline QString PrintTitle() { return QStringLiteral("采购产品清单"); }
// The titles of the list's columns 0 … 7.
QStringList Titles();
} // namespace RequirementTexts

struct RequirementResult {
    QString refusal;            // the batch was refused; nothing computed
    QVector<QStringList> rows;  // Need::Count cells each
    double material = 0;        // 材料费用 of one piece, to the cent
    double costPrice = 0;       // 人工 + 制造 + 其它 + 材料
    QStringList notices;        // lines left out (code not in 产品, parent without a code)
    int repaired = 0;           // marked rows repaired
};

class CRequirement {
public:
    // branch: the operator's 仓库名称 (empty: the head office)
    CRequirement(CDbConnection& conn, const QString& branch) : m_conn(conn), m_branch(branch) {}

    // The list for batch pieces of the tree's product. onlyMissing: no row for a material
    // whose stock covers its need.
    RequirementResult Compute(const CBomTree& tree, int batch, bool onlyMissing, double labour, double overhead,
                              double other);

private:
    struct Product {
        QString name, unit, midUnit;
        double price = 0, stock = 0, coef1 = 0, coef2 = 0;
    };
    void Prefetch(const CBomTree& tree);
    void Explode(const CBomNode& node, double multiplier);

    CDbConnection& m_conn;
    QString m_branch;
    QHash<qlonglong, Product> m_products;
    QHash<qlonglong, double> m_stock;     // stock left in this run
    QHash<QString, int> m_rowOfName;      // row index by material name
    QVector<double> m_rowNeed;            // summed needs of each row, base units, whole batch
    QVector<double> m_rowOnHand;          // 现有数 of each row
    RequirementResult m_out;
    bool m_bOnlyMissing = false;
};

// The rows whose 拟采购数 is not empty, numbered 1, 2, … again.
QVector<QStringList> OnlyMissingRows(const QVector<QStringList>& rows);
