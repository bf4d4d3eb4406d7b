// The lines of a purchase plan order written from their cells, and plan order 1 replaced.
#include "save/PlanOrder.h"

#include "core/SchemaUpgrade.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/StockWriter.h"

// cells[pos] feeds the field at position pos, counted from 1, so cells[0] and cells[1] are not
// read. The shorter of the table and the list ends the loop, and fields beyond it stay unset.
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
            // Text that is no whole number turns into 0 here without an error ("2.5" gives 0), so
            // the caller has to check the cells first.
            rs.SetValue1(pos, text.toLongLong());
            break;
        case adSingle:
        case adDouble:
        case adCurrency:
            rs.SetValue1(pos, ValueText::ReadStored(text).value_or(0.0));
            break;
        default:
            rs.SetValue1(pos, text);
        }
    }
    rs.Update();
}

void WriteMonthlyPlanOrder(CDbConnection& conn, const QVector<QStringList>& lines, const QDate& today,
                           const QString& user, const QString& branch)
{
    CUnitOfWork work(conn);
    CRecordset header;
    header.Open(conn, QStringLiteral("SELECT * FROM 采购单 WHERE 采购单编码=?"), {RESERVED_PURCHASE_ORDER_KEY},
                adOpenStatic);
    // An existing header is kept and only its date and operator are overwritten below; a missing
    // one is added with the reserved key.
    if (header.IsEOF()) {
        header.AddNew();
        header.SetValue(QStringLiteral("采购单编码"), RESERVED_PURCHASE_ORDER_KEY);
    }
    header.SetValue(QStringLiteral("日期"), today.toString(QStringLiteral("yyyy-MM-dd")));
    header.SetValue(QStringLiteral("经手人"), user);
    header.Update();
    // The old lines go before the new ones are added, otherwise both sets would stand under the
    // same key.
    conn.Execute(QStringLiteral("DELETE FROM 采购明细 WHERE 采购单编码=?"), {RESERVED_PURCHASE_ORDER_KEY});
    CRecordset rs;
    // The condition matches no row: the recordset only supplies the fields for adding lines.
    rs.Open(conn, QStringLiteral("SELECT * FROM 采购明细 WHERE 1=0"), {}, adOpenStatic);
    for (const QStringList& cells : lines)
        AddPlanLine(rs, cells);
    StockWriter::RepairMarkedStock(conn, branch); // inside this unit of work
    work.Commit();
}
