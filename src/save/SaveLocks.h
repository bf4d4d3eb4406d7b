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

} // namespace SaveLocks
