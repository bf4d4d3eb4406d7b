#include "save/SaveLocks.h"

namespace SaveLocks {

void LockProducts(CDbConnection& conn, const QList<qlonglong>& codes)
{
    QList<qlonglong> keys;
    for (const qlonglong c : codes)
        if (c > 0)
            keys << c;
    DbLockRows(conn, QStringLiteral("产品"), QStringLiteral("产品编码"), keys);
}

} // namespace SaveLocks
