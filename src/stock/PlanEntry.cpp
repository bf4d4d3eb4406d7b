/*
 * Stores a product's quantity for next month in two plan tables. The name and sort number are read
 * from 产品 first, then the same values go into both tables inside one unit of work.
 */
#include "stock/PlanEntry.h"

#include "core/RecordFields.h"
#include "core/Utf8.h"
#include "db/Connection.h"
#include "db/Recordset.h"

namespace PlanEntry {

void Write(CDbConnection& conn, qlonglong code, const QString& category, int quantity, const QDate& today)
{
    // Both stay empty when the product is not found; the plan rows are written all the same.
    QString name, order;
    {
        CRecordset product;
        product.Open(conn, T("select * from 产品 where 产品编码=?"), {code}, adOpenStatic);
        if (!product.IsEOF()) {
            name = RecordFields::Text(product, T("产品名称"));
            const QString model = RecordFields::Text(product, T("规格型号"));
            if (!model.isEmpty())
                name += T("(") + model + T(")");
            order = RecordFields::Text(product, T("序号"));
        }
    }
    // November gives 11 % 12 + 1 = 12, December 12 % 12 + 1 = 1.
    const int nextMonth = today.month() % 12 + 1;
    CUnitOfWork work(conn);
    for (const char* table : {"生产计划表", "生产计划月表"}) {
        CRecordset rs;
        rs.Open(conn, T("select * from %1 where 产品编码=?").arg(T(table)), {code}, adOpenStatic);
        if (rs.IsEOF())
            rs.AddNew();
        rs.SetValue(T("产品编码"), code);
        rs.SetValue(T("产品类别"), category);
        rs.SetValue(T("产品名称"), name);
        // Without a 序号 the row keeps the 排序号 it has, where converting the empty text would store
        // 0.
        if (!order.isEmpty())
            rs.SetValue(T("排序号"), order.toLongLong());
        // Decided for each table by its own fields.
        const QString column = rs.HasField(T("月计划")) ? T("月计划") : QStringLiteral("%1月").arg(nextMonth);
        rs.SetValue(column, quantity);
        rs.Update();
    }
    work.Commit();
}

} // namespace PlanEntry
