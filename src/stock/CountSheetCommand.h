#pragma once
// 盘点表 run from the stock list: the listed products' counts repaired (CountSheet's rules)
// and shown in the list, then the count sheet of the list as shown written as a workbook.

#include <QString>

class CStockList;

namespace CountSheet {

// Repairs the listed products in 产品 (values read afresh, one transaction) and shows the
// repaired counts in the list. Returns the products repaired; -1 when the database refused
// (message shown, nothing written).
int RepairListed(CStockList& list);

// 盘点表: repair, then the workbook at path. False with "Cannot   start   Excel." shown when
// it cannot be written (the repair stays).
bool Make(CStockList& list, const QString& path, const QString& user);

} // namespace CountSheet
