// The monthly production plan exploded into the lines of plan order 1.
#include "common/PlanExplosion.h"

// One run serves all rows, so later rows see the stock earlier ones took, and needs of the same
// product merge into one line.
QVector<QStringList> ExplodeMonthlyPlan(CDbConnection& conn, const QVector<MonthlyPlanRow>& rows, QString* missing)
{
    CPlanExplosion run(conn, PlanVariant::Monthly);
    for (const MonthlyPlanRow& row : rows) {
        QString name = row.name;
        const qsizetype paren = name.indexOf(QLatin1Char('('));
        // "A(B)" becomes "A"; a name that begins with the bracket stays whole.
        if (paren > 0)
            name.truncate(int(paren));
        const double qty = CellNumber(row.qty);
        if (qty == 0)
            continue;
        bool opened = false;
        const CBomTree tree = LoadBomTree(name, row.code.trimmed(), QStringLiteral("全部"), &opened);
        if (!opened) {
            // Only an empty *missing is filled, so the caller should pass it empty.
            if (missing && missing->isEmpty())
                *missing = name + QStringLiteral(":无成本核算数据！");
            continue;
        }
        run.Explode(tree, qty);
    }
    return run.m_lines;
}
