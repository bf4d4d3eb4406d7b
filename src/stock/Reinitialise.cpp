// Reinitialisation: one per-warehouse row and at most one movement row per product.
#include "stock/Reinitialise.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/SqlDialect.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"

#include <QHash>

#include <algorithm>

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

QSet<qlonglong> DoneProducts(CDbConnection& conn, const QList<ReinitRow>& rows, const QString& date)
{
    QSet<qlonglong> done;
    if (rows.isEmpty())
        return done;
    QVariantList codes;
    QStringList marks;
    for (const ReinitRow& row : rows) {
        codes << row.code.trimmed().toLongLong();
        marks << T("?");
    }
    const QString in = T(" IN (") + marks.join(QLatin1Char(',')) + T(")");
    const QString reason = StockModel::Reason::Reinitialised;
    const QString stamp = SqlDialect::NormalizeDateText(date);
    auto stored = [](const QVariant& v) {
        if (v.typeId() == QMetaType::QDateTime)
            return SqlDialect::FormatStoredDate(v.toDateTime());
        return SqlDialect::NormalizeDateText(v.toString());
    };
    // per product: whether it is in 产品, its per-warehouse rows and its movement rows
    QSet<qlonglong> listed;
    {
        CRecordset rs;
        rs.Open(conn, T("SELECT 产品编码 FROM 产品 WHERE 产品编码") + in, codes, adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            listed.insert(rs.GetValue(0).toLongLong());
    }
    struct Seen {
        int stockRows = 0;
        double stockQty = 0;
        QString stockRemark;
        int moves = 0;
        QVariantList move;
    };
    QHash<qlonglong, Seen> seen;
    {
        CRecordset rs;
        rs.Open(conn, T("SELECT 产品编码, 产品数量, 备注 FROM 产品仓库分布 WHERE 产品编码") + in, codes, adOpenStatic,
                adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Seen& s = seen[rs.GetValue(0).toLongLong()];
            ++s.stockRows;
            s.stockQty = rs.GetValue(1).toDouble();
            s.stockRemark = rs.GetValue(2).toString();
        }
    }
    {
        CRecordset rs;
        rs.Open(conn,
                T("SELECT 产品编码, 数量, 库存余数, 日期, 理由, 备注, 单据编号, 出入库单编码, 单价, 出入库 FROM 出入库明细 "
                  "WHERE 产品编码")
                    + in,
                codes, adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Seen& s = seen[rs.GetValue(0).toLongLong()];
            if (++s.moves == 1)
                for (int i = 1; i < 10; ++i)
                    s.move << rs.GetValue(i);
        }
    }
    for (const ReinitRow& row : rows) {
        const qlonglong code = row.code.trimmed().toLongLong();
        const double qty = StockModel::Atof(row.warehouseQty);
        const Seen s = seen.value(code);
        if (listed.contains(code) && (s.stockRows != 1 || s.stockQty != qty || s.stockRemark != reason))
            continue;
        if (qty <= 0) {
            if (s.moves == 0)
                done.insert(code);
            continue;
        }
        const double price = row.costPrice.trimmed().isEmpty() ? 0.0 : StockModel::Atof(row.costPrice);
        const QVariantList& m = s.move;
        if (s.moves == 1 && m[0].toDouble() == qty && m[1].toDouble() == qty && stored(m[2]) == stamp
            && m[3].toString() == reason && m[4].toString().isEmpty() && m[5].toString().isEmpty()
            && m[6].toLongLong() == 0 && m[7].toDouble() == price && m[8].toString() == StockModel::kIn)
            done.insert(code);
    }
    return done;
}

void Products(CDbConnection& conn, const QList<ReinitRow>& rows, const QString& date,
              const std::function<void(int)>& progress, const Batches& batches)
{
    const int perBatch = std::max(1, batches.products);
    int pos = 0, batch = 0;
    for (qsizetype first = 0; first < rows.size(); first += perBatch) {
        const QList<ReinitRow> part = rows.mid(first, perBatch);
        CUnitOfWork work(conn);
        const QSet<qlonglong> done = DoneProducts(conn, part, date);
        for (const ReinitRow& row : part) {
            if (++pos > 100)
                pos = 1;
            if (progress)
                progress(pos);
            if (!done.contains(row.code.trimmed().toLongLong()))
                Product(conn, row, date);
        }
        work.Commit();
        if (batches.afterBatch)
            batches.afterBatch(++batch);
    }
    if (progress)
        progress(0);
}

} // namespace Reinitialise
