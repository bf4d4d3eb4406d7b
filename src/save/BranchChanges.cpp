#include "save/BranchChanges.h"

#include "db/Connection.h"
#include "save/BoundWrites.h"

#include <QDateTime>


namespace BranchChanges {

namespace {

QVariant DateOf(const QVariant& date)
{
    return date.isNull() || date.toString().isEmpty()
               ? QVariant(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
               : date;
}

} // namespace

void Write(CDbConnection& conn, const CBranchChange& c)
{
    if (c.branch.trimmed().isEmpty() || c.IsZero())
        return;
    QStringList fields{QStringLiteral("日期"), QStringLiteral("分店名称"), QStringLiteral("门店数"), QStringLiteral("仓库数"),
                       QStringLiteral("库存数"), QStringLiteral("净资产"), QStringLiteral("理由")};
    QVariantList values{DateOf(c.date), c.branch, c.store, c.warehouse, c.total, c.net, c.reason.left(50)};
    if (!c.bill.isEmpty()) {
        fields << QStringLiteral("单据") << QStringLiteral("单据编码");
        values << c.bill << c.billKey;
    }
    if (c.code != 0) {
        fields << QStringLiteral("产品编码") << QStringLiteral("产品名称");
        values << c.code << c.name.left(100);
    }
    BoundWrites::AddRows(conn, kTable, fields, QList<QVariantList>{values}, BoundWrites::Answer::Ahead);
}

void WriteCountsOfRow(CDbConnection& conn, const QString& branch, qlonglong code, double store, double warehouse,
                      const QString& totalOfRow, const QVariantList& totalParams, const QString& reason)
{
    if (branch.trimmed().isEmpty())
        return;
    // the values typed where the statement selects them, so that a server takes them for
    // their columns
    const QString total = QStringLiteral("(") + totalOfRow + QStringLiteral(")");
    QString sql = QStringLiteral("INSERT INTO %1 (日期, 分店名称, 产品编码, 产品名称, 门店数, 仓库数, 库存数, 净资产, 理由) "
                                 "SELECT CAST(? AS TEXT), CAST(? AS TEXT), 产品编码, 产品名称, CAST(? AS DOUBLE PRECISION), "
                                 "CAST(? AS DOUBLE PRECISION), %2, 0, CAST(? AS TEXT) FROM 产品 WHERE 产品编码=?")
                      .arg(kTable, total);
    QVariantList params{DateOf({}), branch, store, warehouse};
    params += totalParams;
    params << reason.left(50) << code;
    if (store == 0 && warehouse == 0) {
        sql += QStringLiteral(" AND %1<>0").arg(total);
        params += totalParams;
    }
    conn.ExecuteAhead(sql, params);
}

} // namespace BranchChanges
