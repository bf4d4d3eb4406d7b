// The monthly plan table's purchase plan: every row of the table exploded into the lines of
// plan order 1, which are replaced as a whole.
#include "purchasing/PurchasePlanExplode.h"

#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/BillHeader.h"

void AddPlanLine(CRecordset& rs, const QStringList& cells)
{
    rs.AddNew();
    const int n = rs.GetFieldCount();
    for (int pos = 2; pos <= n && pos < cells.size(); ++pos) {
        const QString text = cells[pos].trimmed();
        if (text.isEmpty())
            continue;
        const CDbField& f = rs.GetField1(pos);
        switch (f.type) {
        case adSmallInt:
        case adInteger:
        case adBigInt:
            rs.SetValue1(pos, text.toLongLong());
            break;
        case adSingle:
        case adDouble:
        case adCurrency:
            rs.SetValue1(pos, text.toDouble());
            break;
        default:
            rs.SetValue1(pos, text);
        }
    }
    rs.Update();
}

bool GenerateMonthlyPurchasePlan(CDbConnection& conn, const QVector<MonthlyPlanRow>& rows)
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
        header.SetValue(QStringLiteral("日期"), HeaderToday());
        header.SetValue(QStringLiteral("经手人"), theApp.m_strUser);
        header.Update();
        conn.Execute(QStringLiteral("DELETE FROM 采购明细 WHERE 采购单编码=1"));
        CRecordset lines;
        lines.Open(conn, QStringLiteral("SELECT * FROM 采购明细 WHERE 1=0"), {}, adOpenStatic);
        for (const QStringList& cells : run.m_lines)
            AddPlanLine(lines, cells);
        RepairMarkedStock(conn); // joins this save's unit of work
        work.Commit();
        return true;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
}
