#pragma once
// Split definitions (产品拆分表): one unit of a product (大产品) gives given quantities of
// other products (小产品). The purchase screen edits the definition of one product in its
// 拆分 mode; these are its rules without the window. The bill's lines are the table's rows
// by field position (2 大产品编码, 3 the big product's text, 4 小产品编码, 5 小产品名称, 6 数量).

#include "purchasing/PurchaseBill.h"
#include "purchasing/PurchaseCatalog.h"

class CDbConnection;

namespace SplitDefs {

// The bill in 拆分 mode for one product, with its stored rows as lines.
void Load(CDbConnection& conn, CPurchaseBill& bill, const QString& splitCode);
// A product taken from the catalogue: a new last line with 数量 "1".
void AddComponent(CPurchaseBill& bill, const QString& splitCode, const QString& splitName, const CatalogProduct& p);
// Removes the stored row of a line's pair at once (the line itself is the caller's).
void DeleteStored(CDbConnection& conn, const PurchaseLine& line);
// The save: the cell checks and their questions, then one row per (大产品编码, 小产品编码),
// updated when it exists, all in one unit of work. Refused, Stopped or Failed with nothing
// written.
CSaveOutcome Save(CDbConnection& conn, CPurchaseBill& bill, CSaveQuestions& ask);

} // namespace SplitDefs
