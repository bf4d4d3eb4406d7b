#pragma once
// The locks of a save that runs beside others (CRowLockedWork, see db/RowLocks.h), taken in
// one fixed order: the bill's products by code first, the parties next, the journal's
// totals row last (CJournalWriter locks it when it reads it).
#include "db/RowLocks.h"

namespace SaveLocks {

// Locks the product rows of codes (those that exist; codes not above 0 are left out) until
// the unit of work ends, in the order of their codes. The product row stands for its counts,
// its number list and its per-warehouse rows: two saves of the same products follow one
// another, saves of different products do not wait. StockWriter::CBillStock locks the
// products it reads.
void LockProducts(CDbConnection& conn, const QList<qlonglong>& codes);
// Locks the rows of a party table (客户, 供应商, 员工 …) whose nameColumn is one of names (as
// typed: bound, never written into the statement), by their key keyColumn, after the
// products. A name without a row locks nothing.
void LockParties(CDbConnection& conn, const QString& table, const QString& keyColumn, const QString& nameColumn,
                 const QStringList& names);

} // namespace SaveLocks
