// The monthly plan table's purchase plan: every row of the table exploded into the lines of
// plan order 1, which are replaced as a whole.
#include "purchasing/PurchasePlanGen.h"

#include "common/PlanExplosion.h"
#include "db/Connection.h"
#include "save/PlanOrder.h"

CSaveOutcome GenerateMonthlyPurchasePlan(CDbConnection& conn, const QVector<MonthlyPlanRow>& rows, const QString& user,
                                         const QString& branch, CSaveQuestions& ask, const QDate& today)
{
    if (!ask.Confirm(QStringLiteral("此操作将删除采购明细中编码为1的记录，确定吗？")))
        return CSaveOutcome::Stop();
    try {
        QString missing;
        const QVector<QStringList> lines = ExplodeMonthlyPlan(conn, rows, &missing); // it only reads
        if (!missing.isEmpty())
            ask.Notify(missing);
        WriteMonthlyPlanOrder(conn, lines, today, user, branch);
        return CSaveOutcome::Done();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
}
