#pragma once
// 盘点表 of the stock list: the repair of negative and inconsistent counts of the listed
// products, then the count sheet workbook of the list with its totals row.

#include <QString>
#include <QStringList>
#include <QVector>

class CStockList;

namespace CountSheet {

// The operator whose sheets show the colour before the product name.
inline QString ColourFirstOperator() { return QStringLiteral("Quomby"); }
// The message when the workbook cannot be written.
inline QString CannotStartExcelText() { return QStringLiteral("Cannot   start   Excel."); }

// One product's counts repaired: a negative 门店数 goes into 仓库数, then a negative 仓库数
// into 门店数 (neither left below 0), and 库存数 = 仓库数 + 门店数. True when any changed.
bool RepairCounts(double& store, double& warehouse, double& stock);

// Repairs the listed products in 产品 (values read afresh, one transaction) and shows the
// repaired counts in the list. Returns the products repaired; -1 when the database refused
// (message shown, nothing written).
int RepairListed(CStockList& list);

// The sheet of the list as shown: the thirteen titles, one row per listed product and the
// totals row.
QVector<QStringList> SheetRows(const CStockList& list, const QString& user);

// Writes the rows as a workbook (numbers as number cells). False with the reason.
bool WriteWorkbook(const QString& path, const QVector<QStringList>& rows, QString* error = nullptr);

// 盘点表: repair, then the workbook at path. False with "Cannot   start   Excel." shown when
// it cannot be written (the repair stays).
bool Make(CStockList& list, const QString& path, const QString& user);

} // namespace CountSheet
