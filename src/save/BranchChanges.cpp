/*
 * Logs by how much a branch's save moved counts and net assets. Write stores amounts the caller
 * already has, while WriteCountsOfRow lets the database work them out from the product's row
 * inside one INSERT with a SELECT, so the caller runs it before that row is changed. Both leave
 * without writing when the branch is blank.
 */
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
    // IsZero also looks at the bill, so a change with four zero amounts is still written when it
    // names one.
    if (c.branch.trimmed().isEmpty() || c.IsZero())
        return;
    QStringList fields{QStringLiteral("日期"), QStringLiteral("分店名称"), QStringLiteral("门店数"), QStringLiteral("仓库数"),
                       QStringLiteral("库存数"), QStringLiteral("净资产"), QStringLiteral("理由")};
    QVariantList values{DateOf(c.date), c.branch, c.store, c.warehouse, c.total, c.net, c.reason.left(50)};
    if (!c.bill.isEmpty()) {
        fields << QStringLiteral("单据") << QStringLiteral("单据编码");
        values << c.bill << c.billKey;
    }
    // With code 0 the product columns are left out of the INSERT rather than written as 0.
    if (c.code != 0) {
        fields << QStringLiteral("产品编码") << QStringLiteral("产品名称");
        values << c.code << c.name.left(100);
    }
    BoundWrites::AddRows(conn, kTable, fields, QList<QVariantList>{values}, BoundWrites::Answer::Ahead);
}

ChangeOfRow ChangeOfRow::By(double amount)
{
    // typed where the statement selects it, so that a server takes it for its column
    return {QStringLiteral("CAST(? AS DOUBLE PRECISION)"), {amount}};
}

void WriteCountsOfRow(CDbConnection& conn, const QString& branch, qlonglong code, const ChangeOfRow& store,
                      const ChangeOfRow& warehouse, const ChangeOfRow& total, const QString& reason)
{
    if (branch.trimmed().isEmpty())
        return;
    // Bracketed so that the test against 0 applies to the whole expression.
    auto of = [](const ChangeOfRow& c) { return QStringLiteral("(") + c.expression + QStringLiteral(")"); };
    const QString s = of(store), w = of(warehouse), t = of(total);
    const QString sql = QStringLiteral("INSERT INTO %1 (日期, 分店名称, 产品编码, 产品名称, 门店数, 仓库数, 库存数, 净资产, 理由) "
                                       "SELECT CAST(? AS TEXT), CAST(? AS TEXT), 产品编码, 产品名称, %2, %3, %4, 0, "
                                       "CAST(? AS TEXT) FROM 产品 WHERE 产品编码=? AND (%2<>0 OR %3<>0 OR %4<>0)")
                            .arg(kTable, s, w, t);
    QVariantList params{DateOf({}), branch};
    params += store.params;
    params += warehouse.params;
    params += total.params;
    params << reason.left(50) << code;
    // The three expressions occur twice in the statement, in the select list and in the WHERE, so
    // their values are bound twice; three changes made with By give 2 + 3 + 2 + 3 = 10 values.
    params += store.params;
    params += warehouse.params;
    params += total.params;
    conn.ExecuteAhead(sql, params);
}

void WriteCountsOfRow(CDbConnection& conn, const QString& branch, qlonglong code, double store, double warehouse,
                      const QString& totalOfRow, const QVariantList& totalParams, const QString& reason)
{
    WriteCountsOfRow(conn, branch, code, ChangeOfRow::By(store), ChangeOfRow::By(warehouse),
                     {totalOfRow, totalParams}, reason);
}

} // namespace BranchChanges
