#include "sales/SalesHeader.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"

#include <QDate>

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

QString TableOf(const QString& mode)
{
    if (mode == T("销售单"))
        return T("销货单");
    if (mode == T("配件单"))
        return T("配件单");
    return T("生产单");
}

} // namespace

QString ReserveSalesHeader(CDbConnection& conn, const QString& mode, const QString& user,
                           const QString& warehouseCode)
{
    const QString table = TableOf(mode);
    const QString key = table + T("编码");
    const bool sales = table == T("销货单");
    const QString today = QDate::currentDate().toString(T("yyyy-MM-dd"));
    CUnitOfWork work(conn);
    // a free row is claimed by a conditional update, so that two workstations never share it
    QString assignments;
    QVariantList values;
    for (const CDbField& f : conn.Columns(table)) {
        if (f.name == key)
            continue;
        assignments += (assignments.isEmpty() ? QString() : T(", ")) + f.name + T("=?");
        if (f.name == T("备注"))
            values << T("");
        else if (f.name == T("经手人"))
            values << user;
        else if (f.name == T("仓库代号"))
            values << warehouseCode;
        else if (sales && f.name == T("销货日期"))
            values << today;
        else if (!sales && f.name == T("日期"))
            values << today;
        else if (!sales && f.name == T("完成情况"))
            values << T("未下单");
        else
            values << QVariant();
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QVariant free = conn.QueryValue(T("SELECT MIN(") + key + T(") FROM ") + table + T(" WHERE 备注='无效'"));
        if (free.isNull())
            break;
        QVariantList params = values;
        params << free;
        if (conn.Execute(T("UPDATE ") + table + T(" SET ") + assignments + T(" WHERE ") + key + T("=? AND 备注='无效'"),
                         params)
            == 1) {
            work.Commit();
            return free.toString();
        }
    }
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM ") + table + T(" where false"));
    rs.AddNew();
    if (sales) {
        rs.SetValue(T("销货日期"), today);
    } else {
        rs.SetValue(T("完成情况"), T("未下单"));
        rs.SetValue(T("日期"), today);
    }
    rs.SetValue(T("经手人"), user);
    rs.SetValue(T("仓库代号"), warehouseCode);
    rs.SetValue(T("备注"), T(""));
    rs.Update();
    const QString code = theApp.GetFieldText(rs, key);
    work.Commit();
    return code;
}

void GiveBackSalesHeader(CDbConnection& conn, const QString& mode, const QString& key)
{
    const QString table = TableOf(mode);
    conn.Execute(T("UPDATE ") + table + T(" SET 备注='无效' WHERE ") + table + T("编码=?"), {key.toLongLong()});
}
