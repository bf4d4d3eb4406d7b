// The monthly plan table's purchase plan: every row of the table exploded into the lines of
// plan order 1, which are replaced as a whole.
#include "purchasing/PurchasePlanGen.h"

#include "common/PlanExplosion.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "save/PlanOrder.h"

bool GenerateMonthlyPurchasePlan(CDbConnection& conn, const QVector<MonthlyPlanRow>& rows, const QDate& today)
{
    if (AfxMessageBox(QStringLiteral("此操作将删除采购明细中编码为1的记录，确定吗？"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return false;
    try {
        QString missing;
        const QVector<QStringList> lines = ExplodeMonthlyPlan(conn, rows, &missing); // it only reads
        if (!missing.isEmpty())
            AfxMessageBox(missing, MB_OK);
        WriteMonthlyPlanOrder(conn, lines, today, theApp.m_strUser);
        return true;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
}
