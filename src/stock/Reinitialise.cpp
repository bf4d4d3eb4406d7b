// Reinitialisation: one per-warehouse row and at most one movement row per product.
#include "stock/Reinitialise.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"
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
        StockWriter::FieldValues whenNew{{T("产品类别"), TextOrNull(row.category)}};
        if (!row.order.trimmed().isEmpty())
            whenNew.append({T("排序号"), row.order.trimmed().toLongLong()});
        whenNew.append({T("产品名称"), TextOrNull(row.name)});
        whenNew.append({T("产品规格"), TextOrNull(row.spec)});
        whenNew.append({T("仓库代号"), TextOrNull(row.warehouseCode)});
        whenNew.append({T("仓库名称"), theApp.GetWarehouseName(row.warehouseCode)});
        StockWriter::KeepOneWarehouseRow(conn, code, whenNew, {{T("产品数量"), qty}, {T("备注"), reason}});
    }

    if (qty > 0) {
        const StockWriter::FieldValues whenNew{{T("产品类别"), TextOrNull(row.category)},
                                               {T("单位"), TextOrNull(row.unit)},
                                               {T("仓库代号"), TextOrNull(row.warehouseCode)},
                                               {T("产品名称"), TextOrNull(row.name + row.spec)},
                                               {T("仓库名称"), theApp.GetWarehouseName(row.warehouseCode)}};
        const StockWriter::FieldValues set{
            {T("数量"), qty},
            {T("库存余数"), qty},
            {T("日期"), date},
            {T("理由"), reason},
            {T("备注"), QString()},
            {T("单据编号"), QString()},
            {T("出入库单编码"), 0},
            {T("单价"), row.costPrice.trimmed().isEmpty() ? 0.0 : StockModel::Atof(row.costPrice)},
            {T("出入库"), StockModel::kIn}};
        StockWriter::KeepOneMovement(conn, code, whenNew, set);
    } else {
        StockWriter::DeleteMovementsOf(conn, code);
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
