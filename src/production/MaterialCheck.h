#pragma once
// Whether the materials of an order line or a plan row are in stock, from the product's
// composition file (common/BomFile.h): the quantities of every material needed are worked
// out down the composition tree and compared with each material's stock.
//
// A line is checked for its own quantity plus the quantities of the lines of the same
// product above it in the status that counts (order lines "未下单", plan rows "已下单"):
// feed the rows in grid order through CheckRow. One check serves one fill: every
// composition file and every product row is read once.
//
//   CMaterialCheck check(conn, dataDir, QStringLiteral("已下单"));
//   for (each row) colour = check.CheckRow(name, code, qty, status);
//   … show check.Messages() …

#include "common/BomTree.h"
#include "common/PlanExplosion.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class CDbConnection;

namespace MaterialCheck {
enum Result : int {
    Short = 1,         // some material is short: red
    NoComposition = 2, // no composition file: no colour
    Enough = 3,        // everything in stock: green
};
// The background of a row by its result; invalid for no colour.
QColor ColourOf(int result);
} // namespace MaterialCheck

class CMaterialCheck {
public:
    // countedStatus: the status of the rows above whose quantities are added.
    CMaterialCheck(CDbConnection& conn, const QString& dataDir, const QString& countedStatus);

    // The next row of the grid, in order: the product's name and code, the row's quantity
    // and status. The row is tested for its quantity plus the whole quantities of the rows
    // of the same code above it in the counted status.
    int CheckRow(const QString& name, const QString& code, const QString& quantity, const QString& status);
    // One product for a quantity, on its own.
    int CheckLine(const QString& name, const QString& code, double quantity);

    // The quantity the last row was tested for.
    double LastQuantity() const { return m_dQty; }
    // "<parent> 中缺少[编码]" for every item tested under a parent without a code, in order.
    const QStringList& Messages() const { return m_messages; }

private:
    const CBomTree* Tree(const QString& name, const QString& code);
    void CheckItem(const CBomNode& item, double qty);
    std::optional<PlanProduct> Product(const QString& codeText);

    QString m_strDataDir;
    QString m_strCounted;
    CPlanProducts m_products;
    QHash<QString, std::shared_ptr<CBomTree>> m_trees; // by file path; null: no file
    QHash<QString, qlonglong> m_above;                 // counted whole quantities by product code
    QStringList m_messages;
    bool m_bEnough = true;
    double m_dQty = 0;
};

namespace MaterialCheck {
// 用料计算's hand-over: writes name + "[" + code + "]" without a line end into the program
// folder's 成本核算名称.txt, unless the text would be "[]". True when written.
bool WriteCostHandOver(const QString& appDir, const QString& name, const QString& code);
} // namespace MaterialCheck
