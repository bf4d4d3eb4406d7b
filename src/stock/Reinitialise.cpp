// Reinitialisation: one per-warehouse row and at most one movement row per product.
#include "stock/Reinitialise.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "stock/StockModel.h"

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

QVariant TextOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

} // namespace

namespace Reinitialise {

QString QuestionText()
{
    return T("初始化将删除当前表中的物品的所有出入库记录，并将当前仓库数作为初始库存数，确定吗？");
}

void Product(CDbConnection& conn, const ReinitRow& row, const QString& date)
{
    const qlonglong code = row.code.trimmed().toLongLong();
    const double qty = StockModel::Atof(row.warehouseQty);
    const QString reason = StockModel::Reason::Reinitialised;
    CUnitOfWork work(conn);

    if (!conn.QueryValue(T("SELECT 产品编码 FROM 产品 WHERE 产品编码=?"), {code}).isNull()) {
        CRecordset rs;
        rs.Open(conn, T("SELECT * FROM 产品仓库分布 WHERE 产品编码=? ORDER BY 编号"), {code});
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.SetValue(T("产品编码"), code);
            rs.SetValue(T("产品类别"), TextOrNull(row.category));
            if (!row.order.trimmed().isEmpty())
                rs.SetValue(T("排序号"), row.order.trimmed().toLongLong());
            rs.SetValue(T("产品名称"), TextOrNull(row.name));
            rs.SetValue(T("产品规格"), TextOrNull(row.spec));
            rs.SetValue(T("仓库代号"), TextOrNull(row.warehouseCode));
            rs.SetValue(T("仓库名称"), theApp.GetWarehouseName(row.warehouseCode));
        }
        rs.SetValue(T("产品数量"), qty);
        rs.SetValue(T("备注"), reason);
        rs.Update();
        const qlonglong keep = rs.GetValue(T("编号")).toLongLong();
        conn.Execute(T("DELETE FROM 产品仓库分布 WHERE 产品编码=? AND 编号<>?"), {code, keep});
    }

    if (qty > 0) {
        CRecordset rs;
        rs.Open(conn, T("SELECT * FROM 出入库明细 WHERE 产品编码=? ORDER BY 序号"), {code});
        if (rs.IsEOF()) {
            rs.AddNew();
            rs.SetValue(T("产品编码"), code);
            rs.SetValue(T("产品类别"), TextOrNull(row.category));
            rs.SetValue(T("单位"), TextOrNull(row.unit));
            rs.SetValue(T("仓库代号"), TextOrNull(row.warehouseCode));
            rs.SetValue(T("产品名称"), TextOrNull(row.name + row.spec));
            rs.SetValue(T("仓库名称"), theApp.GetWarehouseName(row.warehouseCode));
        }
        rs.SetValue(T("数量"), qty);
        rs.SetValue(T("库存余数"), qty);
        rs.SetValue(T("日期"), date);
        rs.SetValue(T("理由"), reason);
        rs.SetValue(T("备注"), QString());
        rs.SetValue(T("单据编号"), QString());
        rs.SetValue(T("出入库单编码"), 0);
        rs.SetValue(T("单价"), row.costPrice.trimmed().isEmpty() ? 0.0 : StockModel::Atof(row.costPrice));
        rs.SetValue(T("出入库"), StockModel::kIn);
        rs.Update();
        const qlonglong keep = rs.GetValue(T("序号")).toLongLong();
        conn.Execute(T("DELETE FROM 出入库明细 WHERE 产品编码=? AND 序号<>?"), {code, keep});
    } else {
        conn.Execute(T("DELETE FROM 出入库明细 WHERE 产品编码=?"), {code});
    }
    work.Commit();
}

void Products(CDbConnection& conn, const QList<ReinitRow>& rows, const QString& date,
              const std::function<void(int)>& progress)
{
    int pos = 0;
    for (const ReinitRow& row : rows) {
        if (++pos > 100)
            pos = 1;
        if (progress)
            progress(pos);
        Product(conn, row, date);
    }
    if (progress)
        progress(0);
}

} // namespace Reinitialise
