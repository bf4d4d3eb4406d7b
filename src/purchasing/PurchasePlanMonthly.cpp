// The monthly plan table's purchase plan: every row of the table exploded into the lines of
// plan order 1, which are replaced as a whole.
#include "purchasing/PurchasePlanGen.h"

#include "common/PlanExplosion.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"

bool GenerateMonthlyPurchasePlan(CDbConnection& conn, const QVector<MonthlyPlanRow>& rows, const QDate& today)
{
    if (AfxMessageBox(QStringLiteral("此操作将删除采购明细中编码为1的记录，确定吗？"), MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return false;
    try {
        // the explosion first: it only reads
        CPlanExplosion run(conn, PlanVariant::Monthly);
        bool toldMissing = false;
        for (const MonthlyPlanRow& row : rows) {
            QString name = row.name;
            const int paren = int(name.indexOf(QLatin1Char('(')));
            if (paren > 0)
                name.truncate(paren);
            const double qty = CellNumber(row.qty);
            if (qty == 0)
                continue;
            bool opened = false;
            CBomTree tree = LoadBomTree(name, row.code, QStringLiteral("全部"), &opened);
            if (!opened) {
                if (!toldMissing)
                    AfxMessageBox(name + QStringLiteral(":无成本核算数据！"), MB_OK);
                toldMissing = true;
                continue;
            }
            run.Explode(tree, qty);
        }

        CUnitOfWork work(conn);
        CRecordset header;
        header.Open(conn, QStringLiteral("SELECT * FROM 采购单 WHERE 采购单编码=1"), {}, adOpenStatic);
        if (header.IsEOF()) {
            header.AddNew();
            header.SetValue(QStringLiteral("采购单编码"), 1); // the plan order keeps key 1
        }
        header.SetValue(QStringLiteral("日期"), today.toString(QStringLiteral("yyyy-MM-dd")));
        header.SetValue(QStringLiteral("经手人"), theApp.m_strUser);
        header.Update();
        conn.Execute(QStringLiteral("DELETE FROM 采购明细 WHERE 采购单编码=1"));
        CRecordset lines;
        lines.Open(conn, QStringLiteral("SELECT * FROM 采购明细 WHERE 1=0"), {}, adOpenStatic);
        for (const QStringList& cells : run.m_lines)
            AddPlanLine(lines, cells);
        StockWriter::RepairMarkedStock(conn); // inside this save's unit of work
        work.Commit();
        return true;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
}
