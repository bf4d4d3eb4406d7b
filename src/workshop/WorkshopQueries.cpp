// The workshop's list queries.
#include "workshop/WorkshopQueries.h"

#include "common/DetailListRules.h"
#include "workshop/WorkRecord.h"

namespace WorkshopQueries {

QString Refusal(int rights)
{
    // The administrator is let through before the other tests, so neither the dispatch bit nor a
    // warehouse bit is asked of him.
    if (IsAdministrator(rights))
        return {};
    if (!HasRight(RIGHT_DISPATCH, rights) || !HasAnyWarehouseRight(rights))
        return NoRightText();
    return {};
}

// The column name goes into the SQL as it stands, since only values can be bound, so callers pass
// fixed names. The leading AND needs a statement that already has a WHERE condition.
void AppendStartsWith(SqlText& q, const QString& column, const QString& text)
{
    q.sql += QStringLiteral(" AND ") + column + QStringLiteral(" LIKE ? ESCAPE '!' ");
    // Escaping comes before the wildcard is added, so only the last % matches freely: "a_b" is
    // bound as "a!_b%". An empty text leaves "%", which still drops rows where the column is NULL.
    q.params << CDetailListRules::EscapeLike(text) + u'%';
}

SqlText OrderLines(int mode, int rights)
{
    SqlText q = AppendWarehouseFilter(WorkRecord::LineTable(mode), rights);
    q.sql += QStringLiteral(" AND (完成情况<>'已完成' AND 完成情况<>'已取消' AND 完成情况<>'已发货')");
    return q;
}

SqlText Processes(int rights)
{
    return AppendWarehouseFilter(QStringLiteral("工序"), rights);
}

SqlText Workers(int rights)
{
    return AppendWarehouseFilter(QStringLiteral("员工"), rights);
}

SqlText Jobs(int mode, int rights)
{
    SqlText q = AppendWarehouseFilter(WorkRecord::Table(), rights);
    // LIKE is not true for NULL, so records without a 备注 drop out here; JobsOfProcess has its own
    // filter to admit them.
    AppendStartsWith(q, QStringLiteral("备注"), WorkRecord::KindWord(mode));
    return q;
}

SqlText Products(int rights)
{
    return AppendWarehouseFilter(QStringLiteral("产品"), rights);
}

SqlText OrderLinesSorted(int mode, int rights)
{
    SqlText q = OrderLines(mode, rights);
    // 序号 settles the order among lines that share an order code.
    q.sql += QStringLiteral(" order by ") + WorkRecord::LineOrderKey(mode) + QStringLiteral(", 序号");
    return q;
}

SqlText WorkersSorted(int rights)
{
    SqlText q = Workers(rights);
    q.sql += QStringLiteral(" order by 工号, 员工编码");
    return q;
}

SqlText JobsAtOpening(int mode, int rights)
{
    SqlText q = Jobs(mode, rights);
    if (WorkRecord::IsDispatchMode(mode))
        q.sql += QStringLiteral(" AND 1=0"); // the columns alone until a line is chosen
    else
        q.sql += QStringLiteral(" and (验收时间 is null) ");
    q.sql += QStringLiteral(" order by 序号");
    return q;
}

SqlText JobsOfLine(int mode, int rights, qlonglong lineKey)
{
    SqlText q = Jobs(mode, rights);
    q.sql += QStringLiteral(" AND 生产单序号=? ");
    // Values bind by position, so this key must follow the ones Jobs has already added.
    q.params << lineKey;
    if (!WorkRecord::IsDispatchMode(mode))
        q.sql += QStringLiteral(" AND (验收时间 is null) ");
    q.sql += QStringLiteral(" order by 序号");
    return q;
}

SqlText JobsOfProcess(int mode, int rights, qlonglong processCode, bool noOrderAccept, qlonglong lineKey)
{
    SqlText q;
    if (noOrderAccept) {
        // work without an order is dispatched without a kind mark
        q = AppendWarehouseFilter(WorkRecord::Table(), rights);
        // The parentheses keep the OR from loosening the warehouse filter before it.
        q.sql += QStringLiteral(" AND (备注 LIKE ? ESCAPE '!' OR 备注 IS NULL OR 备注='')");
        q.params << CDetailListRules::EscapeLike(WorkRecord::KindWord(mode)) + u'%';
        q.sql += QStringLiteral(" AND (工序编码=?) AND (生产单序号=0) AND (验收时间 is null) ");
        q.params << processCode;
    } else {
        q = Jobs(mode, rights);
        // Accepted records stay in this result, as no 验收时间 condition is added; lineKey counts only
        // in this branch.
        q.sql += QStringLiteral(" AND (生产单序号=?) AND (工序编码=?) ");
        q.params << lineKey << processCode;
    }
    q.sql += QStringLiteral(" order by 序号");
    return q;
}

SqlText Dispatched(int mode, qlonglong lineKey, qlonglong processCode)
{
    // No warehouse filter applies, so a duplicate is found even in a warehouse outside the
    // operator's rights.
    SqlText q{QStringLiteral("SELECT 序号 FROM 工作记录 WHERE 生产单序号=? AND 工序编码=?"), {lineKey, processCode}};
    AppendStartsWith(q, QStringLiteral("备注"), WorkRecord::KindWord(mode));
    return q;
}

SqlText Product(int rights, qlonglong productCode)
{
    SqlText q = Products(rights);
    // A product outside the allowed warehouses gives no row, even when its code exists.
    q.sql += QStringLiteral(" AND 产品编码=? Order by 序号");
    q.params << productCode;
    return q;
}

} // namespace WorkshopQueries
