/*
 * Records what one save added to a sales bill: a row of moved amounts and a copy of the new lines.
 * LastLine must run before the save adds its lines and Write after, because the key it returns is
 * what separates old lines from new.
 */
#include "save/BranchAddedGoods.h"

#include "db/Connection.h"
#include "db/RowLocks.h"
#include "save/BoundWrites.h"

#include <QDateTime>
#include <QStringList>

namespace BranchAddedGoods {

namespace {

const QString kSalesLines = QStringLiteral("销货明细");

} // namespace

qlonglong LastLine(CDbConnection& conn, qlonglong bill)
{
    DbLockRows(conn, QStringLiteral("销货单"), QStringLiteral("销货单编码"), {bill});
    // MAX over no lines is NULL, which toLongLong turns into 0, so every line with a positive key
    // then counts as new.
    return conn.QueryValue(QStringLiteral("SELECT MAX(序号) FROM 销货明细 WHERE 销货单编码=?"), {bill}).toLongLong();
}

void Write(CDbConnection& conn, const Change& c)
{
    if (c.branch.trimmed().isEmpty())
        return;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    BoundWrites::AddRows(conn, kBills,
                         {QStringLiteral("日期"), QStringLiteral("分店名称"), QStringLiteral("销货单编码"),
                          QStringLiteral("应收金额"), QStringLiteral("已收金额"), QStringLiteral("利润"),
                          QStringLiteral("服务费"), QStringLiteral("备注")},
                         {{now, c.branch, c.bill, c.owed, c.paid, c.profit, c.service, c.remark}},
                         BoundWrites::Answer::Ahead);
    // the lines as the save wrote them: every column of the line table but its own key, in
    // its order, which the change's table repeats
    QStringList columns;
    const QVector<CDbField>& fields = conn.Columns(kSalesLines);
    // Starts at 1 to leave out the first column, the line's own key; that key is selected as 原编码
    // instead.
    for (qsizetype i = 1; i < fields.size(); ++i)
        columns << fields[i].name;
    const QString list = columns.join(QStringLiteral(", "));
    conn.ExecuteAhead(QStringLiteral("INSERT INTO %1 (%2, 分店名称, 原编码) SELECT %2, CAST(? AS TEXT), 序号 FROM %3 "
                                     "WHERE 销货单编码=? AND 序号>? ORDER BY 序号")
                          .arg(kLines, list, kSalesLines),
                      {c.branch, c.bill, c.lastLine});
}

} // namespace BranchAddedGoods
