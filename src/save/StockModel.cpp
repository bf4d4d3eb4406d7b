/*
 * Works out the numbers behind a stock change: how a stored value or text reads as a number, what
 * kind of store a warehouse name means, which counts a line moves and how many base units a line's
 * unit holds. The count rules return a CountChange and write nothing; the caller hands it to the
 * stock writer. The database is read for a pair's quantity and a product's units, and the return
 * of a bill line passes to StockWriter with a callback that reads the settings file.
 */
#include "save/StockModel.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/WarehouseCodes.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"

#include <QDate>

namespace StockModel {

double NumberOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0.0;
    // Text is tried as a whole number first; the leading number is the fallback for a text that
    // ReadStored does not accept.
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
    return ValueText::ShortText(value);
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

QString MovementWarehouseCode(const QString& warehouseName, const QString& operatorWarehouseCode)
{
    const QString code = WarehouseCodeOf(warehouseName, operatorWarehouseCode);
    if (code == kShopCode && !operatorWarehouseCode.isEmpty())
        return operatorWarehouseCode;
    return code;
}

StockBillLineKind KindOfStockBillLine(bool internal)
{
    return internal ? StockBillLineKind::Transfer : StockBillLineKind::Ordinary;
}

CountChange StockBillLineCounts(StockBillLineKind kind, const QString& direction, const QString& warehouse,
                                const QString& otherWarehouse, double qty, double balance)
{
    CountChange c;
    if (direction != kIn && direction != kOut)
        return c;
    // An ordinary 出库 line of 5 with balance 2 gives warehouse -5, stockOut 5 and store +2, so 仓库数
    // and 门店数 together fall by 3.
    const double sign = direction == kIn ? 1.0 : -1.0;
    if (kind == StockBillLineKind::Ordinary) {
        c.warehouse = sign * qty;
        if (direction == kIn) {
            c.stockIn = qty;
        } else {
            c.stockOut = qty;
            c.store = balance; // taken back into the shop
        }
    } else if (kind == StockBillLineKind::Transfer) {
        // on a stock-in line the line's warehouse receives and the other gives; on a
        // stock-out line the reverse
        if (otherWarehouse == kShop) {
            // The two sides cancel, so a transfer leaves the sum as it was: 4 on an 入库 line from
            // the shop gives store -4 and warehouse +4, on an 出库 line store +4 and warehouse -4.
            c.store = -sign * qty;
            c.warehouse = sign * qty;
        } else if (warehouse == kShop) {
            c.store = sign * qty;
            c.warehouse = -sign * qty;
        }
    }
    return c;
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
            // A signedQty of -3 gives warehouse -3 and stockOut 3; zero takes the else branch and
            // adds nothing.
            if (signedQty > 0)
                c.stockIn = signedQty;
            else
                c.stockOut = -signedQty;
        }
        break;
    }
    return c;
}

double WarehouseRowQuantity(CDbConnection& conn, qlonglong code, const QString& warehouseName)
{
    return NumberOf(conn.QueryValue(
        QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 产品编码=? AND 仓库名称=? ORDER BY 编号"),
        {code, warehouseName}));
}

double UnitRatio(const QString& unit, const UnitSystem& u)
{
    if (unit.isEmpty() || unit == u.base)
        return 1.0;
    // With factor1 10 and factor2 200 a middle unit holds 200 / 10 = 20 base units and a largest
    // unit 200. Both factors are tested, so neither a division by 0 nor a ratio of 0, by which
    // PriceInBaseUnit would divide, can come out.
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
    // units keeps what the caller had in it when there is no row.
    if (rs.IsEOF())
        return false;
    units.base = TextFile::TrimTrailingBlanks(rs.GetValue(0).toString());
    units.mid = TextFile::TrimTrailingBlanks(rs.GetValue(1).toString());
    units.max = TextFile::TrimTrailingBlanks(rs.GetValue(2).toString());
    units.factor1 = NumberOf(rs.GetValue(3));
    units.factor2 = NumberOf(rs.GetValue(4));
    return true;
}

bool ReturnStockBillLine(CDbConnection& conn, qlonglong movementKey, const QString& appDir)
{
    // The callback runs inside the stock writer's unit of work, after the line is deleted and the
    // bill's direction is known.
    return StockWriter::ReturnStockBillLine(conn, movementKey, [&](const QString& billDirection) {
        bool ok = false;
        const QStringList lines = TextFile::ReadLines(
            appDir + (billDirection == kOut ? QStringLiteral("出库配置.txt") : QStringLiteral("入库配置.txt")), &ok);
        // a missing line 1 reads as 0; a missing file keeps the default (counts change)
        return !ok || (!lines.isEmpty() && int(Atof(lines.first())) != 0);
    });
}

Pieces ParsePieces(const QString& text)
{
    Pieces p;
    QString copy = text;
    while (!copy.isEmpty()) {
        const qsizetype plus = copy.indexOf(QLatin1Char('+'));
        // A "+" at position 0 does not separate, so the whole rest becomes the token, as with "+4"
        // in "3++4".
        const QString token = plus <= 0 ? copy : copy.left(plus);
        const std::optional<double> piece = Values::Number(token, Values::Limit::Quantity);
        if (!piece) {
            p.ok = false;
            p.badToken = token;
            return p;
        }
        p.total += *piece;
        ++p.count;
        // Skips the piece and its "+": "3+2.5" leaves "2.5". Past the end mid gives an empty text,
        // so "3+" counts one piece.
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
