#include "stock/StockModel.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"

#include <QDate>


namespace StockModel {

namespace {

QString StripCommas(QString s)
{
    while (s.startsWith(QLatin1Char(',')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    return s;
}

QString CollapseCommas(QString s)
{
    while (s.contains(QLatin1String(",,")))
        s.replace(QLatin1String(",,"), QLatin1String(","));
    return s;
}

} // namespace

double NumberOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return ValueText::ReadStored(text).value_or(ValueText::Leading(text));
    }
    return value.toDouble();
}

double Atof(const QString& text)
{
    return ValueText::Leading(text);
}

QString TrimNumber(double value)
{
    QString s = QString::asprintf("%f", value);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString FormatQuantity(double value)
{
    QString s = QString::asprintf("%f", value);
    s.remove(QLatin1String(".000000"));
    return s;
}

WarehouseKind KindOf(const QString& warehouseName)
{
    if (warehouseName == kShop)
        return WarehouseKind::Shop;
    if (warehouseName == kPassThrough)
        return WarehouseKind::PassThrough;
    return WarehouseKind::Warehouse;
}

QString MovementWarehouseCode(const QString& warehouseName)
{
    const QString code = theApp.GetWarehouseCode(warehouseName);
    if (code == kShopCode && !theApp.m_strWarehouseCode.isEmpty())
        return theApp.m_strWarehouseCode;
    return code;
}

CountChange TradeCountChange(const QString& warehouseName, double signedQty, bool cumulative)
{
    CountChange c;
    switch (KindOf(warehouseName)) {
    case WarehouseKind::Shop:
        c.store = signedQty;
        break;
    case WarehouseKind::PassThrough:
        break;
    case WarehouseKind::Warehouse:
        c.warehouse = signedQty;
        if (cumulative) {
            if (signedQty > 0)
                c.stockIn = signedQty;
            else
                c.stockOut = -signedQty;
        }
        break;
    }
    return c;
}

namespace {
QString ProductCountsSql(TotalRule rule)
{
    const QString total = rule == TotalRule::Identity
                              ? QStringLiteral("库存数=COALESCE(仓库数,0)+?+COALESCE(门店数,0)+?")
                              : QStringLiteral("库存数=COALESCE(库存数,0)+?+?");
    return QStringLiteral("UPDATE 产品 SET 门店数=COALESCE(门店数,0)+?, 仓库数=COALESCE(仓库数,0)+?, "
                          "入库数=COALESCE(入库数,0)+?, 出库数=COALESCE(出库数,0)+?, ")
           + total + QStringLiteral(" WHERE 产品编码=?");
}
} // namespace

bool ChangeProductCounts(CDbConnection& conn, qlonglong code, const CountChange& change, TotalRule rule)
{
    return conn.Execute(ProductCountsSql(rule), {change.store, change.warehouse, change.stockIn, change.stockOut,
                                                 change.warehouse, change.store, code})
           > 0;
}

void SendProductCounts(CDbConnection& conn, qlonglong code, const CountChange& change, TotalRule rule)
{
    conn.ExecuteAhead(ProductCountsSql(rule), {change.store, change.warehouse, change.stockIn, change.stockOut,
                                               change.warehouse, change.store, code});
}

namespace {
// Only the first row of the pair moves, as a lookup by the pair finds it.
const QString kMoveWarehouseRow = QStringLiteral(
    "UPDATE 产品仓库分布 SET 产品数量=COALESCE(产品数量,0)+? WHERE 编号=(SELECT MIN(编号) FROM "
    "产品仓库分布 WHERE 产品编码=? AND 仓库名称=?)");
const QString kAddWarehouseRow = QStringLiteral(
    "INSERT INTO 产品仓库分布 (产品编码, 产品类别, 排序号, 产品名称, 产品规格, 仓库代号, 仓库名称, 产品数量) "
    "VALUES (?,?,?,?,?,?,?,?)");
} // namespace

void SendToWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty)
{
    conn.ExecuteAhead(kMoveWarehouseRow, {signedQty, code, warehouseName},
                      QStringLiteral("数据已被其他用户修改，请刷新后再试"));
}

void SendNewWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty,
                         const QVariantList& productFields)
{
    QVariantList v{code, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), warehouseName, signedQty};
    for (int i = 0; i < 5 && i < productFields.size(); ++i)
        v[i + 1] = productFields[i];
    conn.ExecuteAhead(kAddWarehouseRow, v);
}

void AddToWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty)
{
    const int changed = conn.Execute(kMoveWarehouseRow, {signedQty, code, warehouseName});
    if (changed > 0)
        return;
    CRecordset product;
    product.Open(conn,
                 QStringLiteral("SELECT 产品类别, 序号, 产品名称, 规格型号, 仓库代号 FROM 产品 WHERE 产品编码=?"),
                 {code}, adOpenStatic);
    QVariantList v{code, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), warehouseName, signedQty};
    if (!product.IsEOF()) {
        v[1] = product.GetValue(0);
        v[2] = product.GetValue(1);
        v[3] = product.GetValue(2);
        v[4] = product.GetValue(3);
        v[5] = product.GetValue(4);
    }
    conn.Execute(kAddWarehouseRow, v);
}

double WarehouseRowQuantity(CDbConnection& conn, qlonglong code, const QString& warehouseName)
{
    return NumberOf(conn.QueryValue(
        QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 产品编码=? AND 仓库名称=? ORDER BY 编号"),
        {code, warehouseName}));
}

QString AppendUnitNumber(const QString& list, const QString& number)
{
    QString l = StripCommas(list);
    if (!l.contains(number)) {
        if (!l.isEmpty())
            l += QLatin1Char(',');
        l += number;
    }
    return Gbk::LeftBytes(l, kUnitListBytes);
}

QString RemoveUnitNumbers(const QString& list, const QString& numbers)
{
    QString l = list;
    while (!l.isEmpty() && (l.endsWith(QLatin1Char(' ')) || l.endsWith(QLatin1Char(','))))
        l.chop(1);
    if (l.isEmpty())
        return l;
    l = CollapseCommas(QLatin1Char(',') + l + QLatin1Char(','));
    for (const QString& e : numbers.split(QLatin1Char(','))) {
        if (e.isEmpty())
            continue;
        const QString framed = QLatin1Char(',') + e + QLatin1Char(',');
        const qsizetype at = l.indexOf(framed);
        if (at >= 0)
            l.replace(at, framed.size(), QStringLiteral(","));
    }
    l = StripCommas(CollapseCommas(l));
    return Gbk::LeftBytes(l, kUnitListBytes);
}

QString AppendUnitNumberReceipt(const QString& list, const QString& number)
{
    const QString l = StripCommas(CollapseCommas(list + QLatin1Char(',') + number));
    return Gbk::LeftBytes(l, kUnitListBytes);
}

double UnitRatio(const QString& unit, const UnitSystem& u)
{
    if (unit.isEmpty() || unit == u.base)
        return 1.0;
    if (!u.mid.isEmpty() && unit == u.mid)
        return (u.factor1 != 0 && u.factor2 != 0) ? u.factor2 / u.factor1 : 1.0;
    if (!u.max.isEmpty() && unit == u.max)
        return u.factor2 != 0 ? u.factor2 : 1.0;
    return 1.0;
}

bool ReadUnitSystem(CDbConnection& conn, qlonglong code, UnitSystem& units)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT 单位, 中间单位, 最大单位, 系数1, 系数2 FROM 产品 WHERE 产品编码=?"), {code},
            adOpenStatic);
    if (rs.IsEOF())
        return false;
    units.base = TextFile::TrimTrailingBlanks(rs.GetValue(0).toString());
    units.mid = TextFile::TrimTrailingBlanks(rs.GetValue(1).toString());
    units.max = TextFile::TrimTrailingBlanks(rs.GetValue(2).toString());
    units.factor1 = NumberOf(rs.GetValue(3));
    units.factor2 = NumberOf(rs.GetValue(4));
    return true;
}

QString Today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

qlonglong WriteMovementRow(CDbConnection& conn, const MovementRow& r)
{
    auto textOrNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 1=0"));
    rs.AddNew();
    rs.SetValue(QStringLiteral("出入库单编码"), r.billKey);
    rs.SetValue(QStringLiteral("日期"), r.date.isEmpty() ? Today() : r.date);
    rs.SetValue(QStringLiteral("产品编码"), r.productCode);
    rs.SetValue(QStringLiteral("产品类别"), textOrNull(r.category));
    rs.SetValue(QStringLiteral("产品名称"), textOrNull(r.name));
    rs.SetValue(QStringLiteral("数量"), r.qty);
    rs.SetValue(QStringLiteral("单位"), textOrNull(r.unit));
    rs.SetValue(QStringLiteral("理由"), textOrNull(r.reason));
    rs.SetValue(QStringLiteral("产品编号"), textOrNull(r.productNo));
    rs.SetValue(QStringLiteral("出入库"), textOrNull(r.direction));
    rs.SetValue(QStringLiteral("内部调整"), textOrNull(r.internal));
    rs.SetValue(QStringLiteral("备注"), textOrNull(r.remark));
    if (!r.balance.isNull())
        rs.SetValue(QStringLiteral("库存余数"), NumberOf(r.balance));
    rs.SetValue(QStringLiteral("仓库名称"), textOrNull(r.warehouse));
    rs.SetValue(QStringLiteral("仓库代号"), textOrNull(r.warehouseCode));
    rs.SetValue(QStringLiteral("单据编号"), textOrNull(r.docNo));
    if (!r.price.isNull())
        rs.SetValue(QStringLiteral("单价"), NumberOf(r.price));
    rs.SetValue(QStringLiteral("对方仓库"), textOrNull(r.otherWarehouse));
    rs.Update();
    return rs.GetValue(QStringLiteral("序号")).toLongLong();
}

bool ReturnStockBillLine(CDbConnection& conn, qlonglong movementKey, const QString& appDir)
{
    CUnitOfWork work(conn);
    CRecordset line;
    line.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 序号=?"), {movementKey});
    if (line.IsEOF())
        return false;
    const qlonglong billKey = line.GetValue(QStringLiteral("出入库单编码")).toLongLong();
    const qlonglong code = line.GetValue(QStringLiteral("产品编码")).toLongLong();
    const double qty = NumberOf(line.GetValue(QStringLiteral("数量")));
    const QString unit = TextFile::TrimTrailingBlanks(line.GetValue(QStringLiteral("单位")).toString());
    const QString name = TextFile::TrimTrailingBlanks(line.GetValue(QStringLiteral("产品名称")).toString());
    const QString lineDirection = TextFile::TrimTrailingBlanks(line.GetValue(QStringLiteral("出入库")).toString());
    line.Delete();

    QString billDirection = lineDirection;
    CRecordset header;
    header.Open(conn, QStringLiteral("SELECT * FROM 出入库单 WHERE 出入库单编码=?"), {billKey});
    if (!header.IsEOF()) {
        const QString d = TextFile::TrimTrailingBlanks(header.GetValue(QStringLiteral("出入库")).toString());
        if (d == kIn || d == kOut)
            billDirection = d;
        QString remark = TextFile::TrimTrailingBlanks(header.GetValue(QStringLiteral("备注")).toString());
        if (!remark.isEmpty())
            remark += QLatin1Char(',');
        remark += QStringLiteral("退") + TrimNumber(qty) + unit + name;
        header.SetValue(QStringLiteral("备注"), Gbk::LeftBytes(remark, 50));
        header.Update();
    }

    bool ok = false;
    const QStringList lines = TextFile::ReadLines(
        appDir + (billDirection == kOut ? QStringLiteral("出库配置.txt") : QStringLiteral("入库配置.txt")), &ok);
    // a missing line 1 reads as 0; a missing file keeps the default (counts change)
    const bool reverse = !ok || (!lines.isEmpty() && int(Atof(lines.first())) != 0);
    if (reverse) {
        CountChange c;
        if (lineDirection == kIn) {
            c.warehouse = -qty;
            c.stockIn = -qty;
        } else if (lineDirection == kOut) {
            c.warehouse = qty;
            c.stockOut = -qty;
        }
        ChangeProductCounts(conn, code, c, TotalRule::AddSigned);
    }
    work.Commit();
    return true;
}

Pieces ParsePieces(const QString& text)
{
    Pieces p;
    QString copy = text;
    while (!copy.isEmpty()) {
        const qsizetype plus = copy.indexOf(QLatin1Char('+'));
        const QString token = plus <= 0 ? copy : copy.left(plus);
        const std::optional<double> piece = Values::Number(token, Values::Limit::Quantity);
        if (!piece) {
            p.ok = false;
            p.badToken = token;
            return p;
        }
        p.total += *piece;
        ++p.count;
        copy = copy.mid(token.size() + 1);
    }
    p.remark = QStringLiteral("%1件：%2").arg(p.count).arg(text);
    return p;
}

QString BadPieceText(const QString& token)
{
    return token + QStringLiteral("有非法数字！");
}

} // namespace StockModel
