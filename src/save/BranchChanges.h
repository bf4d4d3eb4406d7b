#pragma once
// The rows of 分店变动: the branch's own changes. Every change a branch's save makes to a
// product's counts (门店数, 仓库数, 库存数) is written here, in the save's unit of work, by the
// save's branch and the row's own key there (编号, which travels as 原编码); so are the
// changes of 净资产 that the save's journal rows do not tell. The upload sends them and the
// receipt of branch data moves the head office's counts by these rows alone, each once, in
// whatever order the files come: the bills, lines and movements travel as the bills and
// history they are and move no count at the head office.
//
// A save without a branch (the head office's own) writes none.

#include <QString>
#include <QVariant>

class CDbConnection;

struct CBranchChange {
    QString branch;   // 分店名称: the save's branch; nothing is written without one
    QVariant date;    // the day of the rows it goes with (their date or date text)
    QString bill;     // 单据: a bill changed after it travelled (加货), its table
    qlonglong billKey = 0; // 单据编码: that bill's key
    qlonglong code = 0;    // 产品编码 (0: a change of net assets only)
    QString name;          // 产品名称, as the product's row names it
    double store = 0, warehouse = 0, total = 0, net = 0; // 门店数, 仓库数, 库存数, 净资产
    QString reason; // 理由: the save's words, for reading
    bool IsZero() const { return store == 0 && warehouse == 0 && total == 0 && net == 0 && bill.isEmpty(); }
};

namespace BranchChanges {

inline const QString kTable = QStringLiteral("分店变动");
// 理由 of the row that marks a bill 加货 changed, so that the bill travels again.
inline const QString kAddedLines = QStringLiteral("加货");

// Adds the row, sent ahead of its answer inside the caller's unit of work; nothing for a
// change without a branch or without an amount.
void Write(CDbConnection& conn, const CBranchChange& change);

// A count's change read off the product's row as it stands when the statement runs: an
// expression of the program's own over the columns of 产品 (never outside input), its
// values bound in params, in their order.
struct ChangeOfRow {
    QString expression;
    QVariantList params;
    // a change known before: the value bound
    static ChangeOfRow By(double amount);
};

// The change of product code's counts by a save of branch, read off the product's row as it
// stands when the statement runs: 门店数 by store, 仓库数 by warehouse, 库存数 by total, named
// by the product's own 产品名称. One statement sent ahead: the caller sends it just before
// the statement that moves the counts. Nothing without a branch, for a product that does not
// exist, or when all three are 0.
void WriteCountsOfRow(CDbConnection& conn, const QString& branch, qlonglong code, const ChangeOfRow& store,
                      const ChangeOfRow& warehouse, const ChangeOfRow& total, const QString& reason);
// The same with 门店数 and 仓库数 moved by amounts known before.
void WriteCountsOfRow(CDbConnection& conn, const QString& branch, qlonglong code, double store, double warehouse,
                      const QString& totalOfRow, const QVariantList& totalParams, const QString& reason);

} // namespace BranchChanges
