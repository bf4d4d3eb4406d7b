// The operator's warehouses and the base query of the product lists.
#include "common/ProductListScope.h"

bool ProductListRights(int rights, WarehouseAllowed& allowed)
{
    // Filled before the check, so the caller's flags are overwritten even when the result is
    // false.
    allowed = WarehouseFlags(rights);
    return IsAdministrator(rights) || HasAnyWarehouseRight(rights);
}

SqlText ProductListBaseQuery(int rights, const WarehouseAllowed& allowed, const QString& where)
{
    const QString head = QStringLiteral("SELECT * FROM 产品 ");
    SqlText cond = WarehouseCondition(rights, allowed);
    // No bound values means a constant condition, placed after the caller's keyword; otherwise
    // "Where" is fixed and where is ignored.
    if (cond.params.isEmpty())
        cond.sql = head + where + QLatin1Char(' ') + cond.sql + QLatin1Char(' ');
    else
        cond.sql = head + QStringLiteral("Where ") + cond.sql;
    return cond;
}
