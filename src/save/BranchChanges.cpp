#include "save/BranchChanges.h"

#include "save/BoundWrites.h"

#include <QDateTime>


namespace BranchChanges {

void Write(CDbConnection& conn, const CBranchChange& c)
{
    if (c.branch.trimmed().isEmpty() || c.IsZero())
        return;
    QStringList fields{QStringLiteral("日期"), QStringLiteral("分店名称"), QStringLiteral("门店数"),
                       QStringLiteral("仓库数"), QStringLiteral("净资产"), QStringLiteral("理由")};
    const QVariant date = c.date.isNull() || c.date.toString().isEmpty()
                              ? QVariant(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                              : c.date;
    QVariantList values{date, c.branch, c.store, c.warehouse, c.net, c.reason.left(50)};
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

} // namespace BranchChanges
