#include "save/BillHeader.h"

#include "db/ValueText.h"

#include "core/SchemaUpgrade.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RowLocks.h"

#include <QDate>

namespace {

const QString kInvalid = QStringLiteral("无效");
const QString kRemark = QStringLiteral("备注");

// Table and column names come from the program, never from input; refuse anything that
// is not a plain name so that no text can change the statement.
void CheckName(const QString& name)
{
    if (name.isEmpty())
        throw CDbException(QStringLiteral("单据表名为空"));
    for (const QChar c : name)
        if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char(';')
            || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') || c == QLatin1Char('-'))
            throw CDbException(QStringLiteral("单据表名无效:") + name);
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QVariant DefaultOf(const CDbField& f)
{
    const QString d = f.defaultText.trimmed();
    if (d.isEmpty() || d.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QVariant();
    if (const std::optional<double> n = ValueText::ReadStored(d))
        return *n;
    if (d.size() >= 2 && d.startsWith(QLatin1Char('\'')) && d.endsWith(QLatin1Char('\'')))
        return d.mid(1, d.size() - 2);
    return QVariant();
}

} // namespace

QString HeaderToday()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

HeaderFields StockBillHeaderFields(int mode, const QString& handler, const QString& warehouseCode)
{
    return {{QStringLiteral("日期"), HeaderToday()},
            {QStringLiteral("经手人"), handler},
            {QStringLiteral("出入库"), mode == 2 ? QStringLiteral("出库") : QStringLiteral("入库")},
            {QStringLiteral("仓库代号"), warehouseCode}};
}

QString TakeBillHeader(CDbConnection& conn, const BillHeaderKind& kind, const HeaderFields& fields)
{
    CheckName(kind.table);
    CheckName(kind.keyColumn);
    for (const auto& f : fields)
        CheckName(f.first);

    // The claim below is the only lock it needs, so it runs beside other saves; a header lost
    // in a crash loses nothing, so its commit does not wait for the disk.
    CRowLockedWork work(conn, CRowLockedWork::Reservation);
    // Every column but the key and 备注: the value given, else its default.
    QStringList sets;
    QVariantList values;
    const QVector<CDbField> columns = conn.Columns(kind.table);
    if (columns.isEmpty())
        throw CDbException(QStringLiteral("缺少数据表:") + kind.table);
    for (const CDbField& col : columns) {
        if (SameName(col.name, kind.keyColumn) || SameName(col.name, kRemark))
            continue;
        QVariant v = DefaultOf(col);
        for (const auto& f : fields)
            if (SameName(f.first, col.name))
                v = f.second;
        sets << col.name + QStringLiteral("=?");
        values << v;
    }
    sets << kRemark + QStringLiteral("=''");

    QString free = QStringLiteral("SELECT %1 FROM %2 WHERE 备注='无效'").arg(kind.keyColumn, kind.table);
    QVariantList freeParams;
    if (SameName(kind.table, QStringLiteral("采购单"))) {
        free += QStringLiteral(" AND %1<>?").arg(kind.keyColumn);
        freeParams << RESERVED_PURCHASE_ORDER_KEY;
    }
    free += QStringLiteral(" ORDER BY %1").arg(kind.keyColumn);
    QList<qlonglong> candidates;
    {
        CRecordset rs;
        rs.Open(conn, free, freeParams, adOpenStatic);
        for (; !rs.IsEOF(); rs.MoveNext())
            candidates << rs.GetValue(0).toLongLong();
    }
    const QString claim = QStringLiteral("UPDATE %1 SET %2 WHERE %3=? AND 备注='无效'")
                              .arg(kind.table, sets.join(QStringLiteral(", ")), kind.keyColumn);
    for (const qlonglong key : std::as_const(candidates)) {
        QVariantList params = values;
        params << key;
        if (conn.Execute(claim, params) == 1) {
            work.Commit();
            return QString::number(key);
        }
    }

    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(kind.table));
    rs.AddNew();
    for (const auto& f : fields)
        rs.SetValue(f.first, f.second);
    rs.SetValue(kRemark, QString());
    rs.Update();
    // the new row's key comes back with the commit's answer: no round trip of its own
    work.Commit();
    return QString::number(rs.GetValue(kind.keyColumn).toLongLong());
}

void GiveBackBillHeader(CDbConnection& conn, const BillHeaderKind& kind, const QString& key)
{
    CheckName(kind.table);
    CheckName(kind.keyColumn);
    conn.Execute(QStringLiteral("UPDATE %1 SET 备注=? WHERE %2=?").arg(kind.table, kind.keyColumn),
                 {kInvalid, key.toLongLong()});
}

QString DocNumberFilePath(const QString& appDir, const QString& kind)
{
    return appDir + kind + QStringLiteral("单据编号.txt");
}
