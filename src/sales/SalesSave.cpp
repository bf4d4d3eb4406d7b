#include "sales/SalesSave.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "save/Values.h"

#include "core/Gbk.h"
#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/SaveContext.h"
#include "core/TextFile.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RowLocks.h"
#include "save/Document.h"
#include "save/LineCells.h"
#include "save/PartyCredit.h"
#include "save/JournalWriter.h"
#include "sales/OrderSave.h"
#include "save/BillHeader.h"
#include "save/BranchAddedGoods.h"
#include "save/LineRows.h"
#include "save/SaveLocks.h"
#include "save/StockWriter.h"
#include "save/StockModel.h"
#include "db/DbValues.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

SalesSave::WriteProbe& Probe()
{
    static SalesSave::WriteProbe probe;
    return probe;
}

// The number at the start of a text, as atoi reads it.
qlonglong LeadingInt(const QString& text)
{
    return ValueText::LeadingInteger(text);
}

double Num(const CRecordset& rs, const QString& field)
{
    return StockModel::NumberOf(rs.GetValue(field));
}

// A text cut to a column's defined size (characters), for texts taken from the screen.
QString FitColumn(const CRecordset& rs, const QString& field, const QString& text)
{
    const int size = rs.GetDefinedSize(field);
    return size > 0 && text.size() > size ? text.left(size) : text;
}

// The product code of a cell: its leading integer, 0 when it has none.
qlonglong CodeOf(const QString& cell)
{
    return LeadingInt(cell);
}

bool CustomerExists(CDbConnection& conn, const QString& name)
{
    return !conn.QueryValue(T("SELECT 客户编码 FROM 客户 where 客户名=?"), {name}).isNull();
}

// A new customer's row; none when another workstation made it since the question (the name
// is locked first, so that two sales never make it twice).
void AddCustomer(const CSaveContext& ctx, const QString& name)
{
    SalesSave::ProbeWrite();
    CDbConnection& conn = ctx.Connection();
    DbLockName(conn, T("客户"), name);
    if (CustomerExists(conn, name))
        return;
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 客户 where false"), {}, adOpenStatic);
    rs.AddNew();
    rs.SetValue(T("客户名"), name);
    rs.SetValue(T("拼音码"), ctx.PinyinCode(name));
    rs.SetValue(T("客户类别"), T("新类别"));
    rs.SetValue(T("电话"), T("0"));
    rs.SetValue(T("地址"), T("a"));
    rs.Update();
}

// The fields of 销货明细 the sales rules read, by name.
namespace SalesName {
const QString Code = QStringLiteral("产品编码"), Name = QString::fromUtf8("产品"), Qty = QString::fromUtf8("数量"),
              Unit = QString::fromUtf8("单位"), Price = QString::fromUtf8("单价"), Place = QString::fromUtf8("存放地"),
              Customer = QString::fromUtf8("客户名"), Cost = QString::fromUtf8("进价"),
              ProductNo = QString::fromUtf8("产品编号"), Employee = QString::fromUtf8("员工"),
              WarehouseCode = QString::fromUtf8("仓库代号"), Amount = QString::fromUtf8("金额");
}

// The line rows of a sales bill with the salesperson's figures: each line's non-empty cells,
// checked and converted for their fields. On a server the rows go together, a few statements
// of many rows sent ahead of their answers; on the file each through the recordset.
void StoreSalesLines(CDbConnection& conn, const SalesSaveDoc& doc, const QVector<CDbField>& fields)
{
    // the first field is the line's own number
    LineRows::Store(
        conn, doc.LineTable(), fields, SalesField::Link, doc.billCode.toLongLong(), int(doc.lines.size()),
        [&](int line, int field) {
            return field >= 2 ? TextFile::TrimTrailingBlanks(doc.lines[line].Cell(field)) : QString();
        },
        [](int) { SalesSave::ProbeWrite(); });
}

// A salesperson's figures from the bill's lines, to add to the salesperson's row.
struct SalespersonFigures {
    qlonglong key = 0;    // the row (员工编码)
    qlonglong volume = 0; // the lines' whole quantities
    QVariantList amounts; // the lines' amounts, in their order
};

// The salespeople's rows of the bill's lines (a row for any 员工 text), each the first row of
// its name. A name without a row gets its row now with its lines' figures, after its name is
// locked and looked up again, so that two sales of a new salesperson never make the row
// twice. Returns the figures still to add (AddSalespersonFigures) to the rows that were there.
QVector<SalespersonFigures> FindSalespeople(CDbConnection& conn, const QVector<CDocRow>& rows)
{
    QStringList names;
    for (const CDocRow& row : rows)
        if (!names.contains(row.Text(SalesName::Employee)))
            names << row.Text(SalesName::Employee);
    const QString first = T("SELECT MIN(员工编码) FROM 员工 WHERE 姓名=?");
    QVector<SalespersonFigures> found;
    for (const QString& employee : std::as_const(names)) {
        SalesSave::ProbeWrite();
        QVariant key = conn.QueryValue(first, {employee});
        if (key.isNull()) {
            DbLockName(conn, T("员工"), employee);
            key = conn.QueryValue(first, {employee});
        }
        SalespersonFigures f;
        for (const CDocRow& row : rows)
            if (row.Text(SalesName::Employee) == employee) {
                f.volume += qlonglong(std::trunc(row.Number(SalesName::Qty)));
                f.amounts << row.Number(SalesName::Amount);
            }
        if (!key.isNull()) {
            f.key = key.toLongLong();
            found << f;
            continue;
        }
        double amount = 0;
        for (const QVariant& a : std::as_const(f.amounts))
            amount += a.toDouble();
        CRecordset emp;
        emp.Open(conn, T("select * from 员工 where false"), {}, adOpenStatic);
        emp.AddNew();
        emp.SetValue(T("姓名"), employee);
        emp.SetValue(T("业务量"), double(f.volume));
        emp.SetValue(T("当月业绩"), amount);
        emp.Update();
    }
    return found;
}

// The rows of the salespeople found, to lock with the journal's totals row.
QList<CRowLockRequest> SalespeopleLocks(const QVector<SalespersonFigures>& figures)
{
    QList<qlonglong> keys;
    for (const SalespersonFigures& f : figures)
        keys << f.key;
    if (keys.isEmpty())
        return {};
    return {CRowLockRequest{T("员工"), T("员工编码"), keys, QString()}};
}

// Adds the figures to their rows, locked (SalespeopleLocks): the whole part of 业务量 plus the
// whole quantities, 当月业绩 plus each amount in its line's order. Sent ahead of their answers,
// without a check: the rows are held (a row deleted meanwhile failed the locking).
void AddSalespersonFigures(CDbConnection& conn, const QVector<SalespersonFigures>& figures)
{
    for (const SalespersonFigures& f : figures) {
        QString amount = T("COALESCE(当月业绩,0)");
        for (qsizetype i = 0; i < f.amounts.size(); ++i)
            amount += T("+?");
        QVariantList params{f.volume};
        params += f.amounts;
        params << f.key;
        conn.ExecuteAhead(T("UPDATE 员工 SET 业务量=Fix(COALESCE(业务量,0))+?, 当月业绩=%1 WHERE 员工编码=?").arg(amount), params);
    }
}

// The statistics keys among keys that have a row, read in a few queries (inside the save's
// unit of work, each the program's own query: one round trip).
QSet<QString> KeysWithStatistics(CDbConnection& conn, const QStringList& keys)
{
    QSet<QString> known;
    StockWriter::ForKeys(conn, T("SELECT DISTINCT 产品类别 FROM 产品类别月销售统计 WHERE 产品类别"),
                         QVariantList(keys.begin(), keys.end()),
                         [&](const CRecordset& rs) { known.insert(rs.GetValue(0).toString()); });
    return known;
}

// The statistics rows a bill writes to, decided before its lines: each key with a row (known)
// gets its addition, each key without one its first row, sent ahead of their answers.
struct StatisticsRows {
    QSet<QString> known;   // keys with a row (or with the row this bill has made)
    QSet<QString> decided; // every key looked at: the others have no row yet
    // on a server the bill's first rows and additions are held and written together
    // (SendStatistics), each kind in one statement of many rows
    bool hold = false;
    QString column;                           // today's column of the rows held
    QList<QPair<QString, double>> firstRows;  // key and quantity, in the lines' order
    QList<QPair<QString, double>> additions;
};

QString StatisticsDayColumn(const QDate& day)
{
    return QLatin1Char('"') + QString::number(day.day()) + T("日\"");
}

// The held statistics writes: the first rows in their order (their keys follow it), then the
// additions, a key met again in the next statement, so that each row adds line after line; a
// row gone meanwhile fails the save.
void SendStatistics(CDbConnection& conn, StatisticsRows& rows)
{
    const QString col = rows.column;
    const QList<QPair<QString, double>> first = std::exchange(rows.firstRows, {});
    const QList<QPair<QString, double>> additions = std::exchange(rows.additions, {});
    constexpr qsizetype kRowsPerStatement = 100;
    for (qsizetype i = 0; i < first.size(); i += kRowsPerStatement) {
        const qsizetype n = std::min(kRowsPerStatement, first.size() - i);
        QVariantList params;
        for (qsizetype r = i; r < i + n; ++r)
            params << first[r].first << first[r].second << first[r].second << first[r].second;
        conn.ExecuteAhead(T("INSERT INTO 产品类别月销售统计 (产品类别, %1, 小计, 合计) VALUES ").arg(col)
                              + QStringList(n, T("(?, ?, ?, ?)")).join(QLatin1Char(',')),
                          params);
    }
    // two keys that differ only in case find the same first row
    QStringList folded;
    folded.reserve(additions.size());
    for (const auto& [key, qty] : additions)
        folded << key.toLower();
    for (const QList<qsizetype>& round : StockWriter::Rounds(folded)) {
        QVariantList keys, qtys;
        for (qsizetype i : round) {
            keys << additions[i].first;
            qtys << additions[i].second;
        }
        const int changed = conn.Execute(
            T("UPDATE 产品类别月销售统计 SET %1=COALESCE(%1,0)+v.q, 小计=COALESCE(小计,0)+v.q, 合计=COALESCE(合计,0)+v.q "
              "FROM (SELECT u.q, (SELECT MIN(w.编号) FROM 产品类别月销售统计 w WHERE w.产品类别=u.k) AS id FROM "
              "unnest(CAST(? AS citext ARRAY), CAST(? AS float8 ARRAY)) AS u(k, q)) AS v WHERE 编号=v.id")
                .arg(col),
            {StockWriter::ServerArrayText(keys), StockWriter::ServerArrayText(qtys)});
        if (changed != round.size())
            throw CDbException(RowChangedByOthersText());
    }
}

// The keys of the bill's products: those with a row, read in a few queries; the names of
// those without one locked together and looked for again, so that two sales never make the
// same key's first row twice.
StatisticsRows FindStatistics(CDbConnection& conn, const QStringList& keys)
{
    StatisticsRows rows;
    rows.known = KeysWithStatistics(conn, keys);
    QStringList unknown;
    for (const QString& key : keys) {
        if (rows.decided.contains(key))
            continue;
        rows.decided.insert(key);
        if (!rows.known.contains(key))
            unknown << key;
    }
    if (!unknown.isEmpty() && conn.IsServer()) {
        DbLockNames(conn, T("产品类别月销售统计"), unknown);
        rows.known += KeysWithStatistics(conn, unknown);
    }
    return rows;
}

// Adds qty to today's column, 小计 and 合计 of the product key's statistics row (its first
// one). The statement adds to the stored values, so that sales of products that share a row
// never overwrite each other when they are saved at the same time; a key without a row gets
// one. Both are sent ahead of their answers: a row gone meanwhile fails the save. A key not
// decided beforehand (FindStatistics) is looked for, and its name locked, here.
void AddStatistics(CDbConnection& conn, const QString& key, double qty, const QDate& day, StatisticsRows& rows)
{
    SalesSave::ProbeWrite();
    const QString col = StatisticsDayColumn(day);
    if (rows.hold && col != rows.column)
        SendStatistics(conn, rows);
    rows.column = col;
    const QString update = T("UPDATE 产品类别月销售统计 SET %1=COALESCE(%1,0)+?, 小计=COALESCE(小计,0)+?, 合计=COALESCE(合计,0)+? "
                             "WHERE 编号=(SELECT MIN(编号) FROM 产品类别月销售统计 WHERE 产品类别=?)")
                               .arg(col);
    const QString insert = T("INSERT INTO 产品类别月销售统计 (产品类别, %1, 小计, 合计) VALUES (?, ?, ?, ?)").arg(col);
    if (rows.known.contains(key)) {
        if (rows.hold)
            rows.additions.append({key, qty});
        else
            conn.ExecuteAhead(update, {qty, qty, qty, key}, RowChangedByOthersText());
        return;
    }
    if (rows.decided.contains(key)) {
        if (rows.hold)
            rows.firstRows.append({key, qty});
        else
            conn.ExecuteAhead(insert, {key, qty, qty, qty});
        rows.known.insert(key);
        return;
    }
    SendStatistics(conn, rows);
    if (conn.Execute(update, {qty, qty, qty, key}) == 0) {
        DbLockName(conn, T("产品类别月销售统计"), key);
        if (conn.Execute(update, {qty, qty, qty, key}) == 0)
            conn.Execute(insert, {key, qty, qty, qty});
    }
    rows.decided.insert(key);
    rows.known.insert(key);
}

// What a line reads of its product: the product's row as it stood when the bill's products
// were read, each field by name.
struct ProductRead {
    QHash<QString, QVariant> values;
    QVariant Value(const QString& field) const { return values.value(field); }
    double Number(const QString& field) const { return StockModel::NumberOf(values.value(field)); }
    static ProductRead Of(const CRecordset& rs)
    {
        ProductRead p;
        static const QStringList fields{T("单位"),   T("中间单位"), T("最大单位"), T("系数1"),    T("系数2"),
                                        T("最后进价"), T("成本价"),  T("仓库代号"), T("零售价"),   T("产品编号"),
                                        T("产品名称"), T("规格型号")};
        for (const QString& f : fields)
            p.values.insert(f, rs.GetValue(f));
        return p;
    }
};

// The bill's products, read once in its unit of work; a product that a line changed (its
// retail price or number list) is read again by the next line that sells it.
class CBillProducts {
public:
    CBillProducts(CDbConnection& conn, const QList<qlonglong>& codes) : m_conn(conn)
    {
        StockWriter::ForCodes(conn, T("SELECT * FROM 产品 WHERE 产品编码"), codes,
                              [&](const CRecordset& rs) { m_rows.insert(rs.GetValue(T("产品编码")).toLongLong(), ProductRead::Of(rs)); });
    }
    // The product's row; nullopt when it has none.
    std::optional<ProductRead> Read(qlonglong code)
    {
        if (!m_used.contains(code)) {
            m_used.insert(code);
            const auto it = m_rows.constFind(code);
            if (it == m_rows.constEnd())
                return std::nullopt;
            return *it;
        }
        CRecordset prod;
        prod.Open(m_conn, T("SELECT * FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
        if (prod.IsEOF())
            return std::nullopt;
        return ProductRead::Of(prod);
    }
    // The statistics keys of the bill's products.
    QStringList StatisticsKeys() const
    {
        QStringList keys;
        for (const ProductRead& p : m_rows)
            keys << SalesSave::StatisticsKey(p.Value(T("产品名称")).toString(), p.Value(T("规格型号")).toString());
        return keys;
    }

private:
    CDbConnection& m_conn;
    QHash<qlonglong, ProductRead> m_rows;
    QSet<qlonglong> m_used;
};

// The stock, price, number-list and statistics effects of one line; returns the line's
// share of the profit (0 when its product is missing).
struct LineEffect {
    bool found = false;
    double profitShare = 0;
};

// What the lines of a bill share while they are written.
struct BillWrite {
    StockWriter::CBillStock& stock;
    CBillProducts& products;
    StockWriter::CMovementRows& movements;
    StatisticsRows& statistics;
};

LineEffect ApplyLine(const CSaveContext& ctx, CDbConnection& conn, SalesSaveDoc& doc, const CDocRow& line, const QDate& day, BillWrite& bill)
{
    LineEffect out;
    const qlonglong code = line.Whole(SalesName::Code);
    if (line.IsNull(SalesName::Code) || code <= 0)
        return out;
    double qty = line.Number(SalesName::Qty);
    double price = line.Number(SalesName::Price);
    double cost = line.Number(SalesName::Cost);
    QString unit = line.Text(SalesName::Unit);
    const QString place = line.Text(SalesName::Place);

    const std::optional<ProductRead> read = bill.products.Read(code);
    if (!read)
        return out;
    const ProductRead& prod = *read;
    out.found = true;

    // units: 中间单位 and 最大单位 become the base unit (a factor of 0: no conversion)
    StockModel::UnitSystem units;
    units.base = prod.Value(T("单位")).toString();
    units.mid = prod.Value(T("中间单位")).toString();
    units.max = prod.Value(T("最大单位")).toString();
    units.factor1 = prod.Number(T("系数1"));
    units.factor2 = prod.Number(T("系数2"));
    if (!unit.isEmpty() && (unit == units.mid || unit == units.max)) {
        const double k = StockModel::UnitRatio(unit, units);
        qty *= k;
        price /= k;
        cost /= k;
        unit = units.base;
    }
    if (!doc.autoStockOut) {
        if (doc.popup)
            cost = line.Number(SalesName::Cost);
        else {
            cost = prod.Number(T("最后进价"));
            if (cost == 0)
                cost = prod.Number(T("成本价"));
        }
    }
    doc.heldWarehouseCode = prod.Value(T("仓库代号")).toString();

    const StockModel::WarehouseKind kind = StockModel::KindOf(place);
    const bool isShop = place == StockModel::kShop;
    const bool isPass = place == StockModel::kPassThrough;
    const bool isWarehouse = !isShop && !isPass;
    StockWriter::CountChange change;
    if (doc.reduceStock) {
        if (isShop)
            change.store = -qty;
        else if (price >= 0 && isWarehouse)
            change.warehouse = -qty;
    }
    Q_UNUSED(kind);

    // movements
    if (doc.autoStockOut && price >= 0 && !isShop) {
        QString numbers = line.Text(SalesName::ProductNo);
        const QString customer = line.Text(SalesName::Customer);
        if (numbers.isEmpty())
            numbers = customer;
        else if (!customer.isEmpty() && customer != numbers)
            numbers += T(",") + customer;
        StockWriter::MovementRow row;
        row.date = doc.billDate;
        row.productCode = code;
        row.category = doc.heldCategory;
        row.name = line.Text(SalesName::Name);
        row.qty = qty;
        row.unit = unit;
        row.productNo = numbers;
        row.warehouse = place;
        row.warehouseCode = line.Text(SalesName::WarehouseCode);
        if (row.warehouseCode == StockModel::kShopCode && !ctx.warehouseCode.isEmpty())
            row.warehouseCode = ctx.warehouseCode;
        row.docNo = doc.billCode;
        if (isPass) {
            SalesSave::ProbeWrite();
            StockWriter::MovementRow in = row;
            in.reason = StockModel::Reason::SalesPassThroughIn;
            in.direction = StockModel::kIn;
            in.price = cost;
            bill.movements.Queue(in);
        }
        SalesSave::ProbeWrite();
        row.reason = StockModel::Reason::SalesOut;
        row.direction = StockModel::kOut;
        row.price = price;
        bill.movements.Queue(row);
        if (isWarehouse) {
            change.stockOut = qty;
            SalesSave::ProbeWrite();
            bill.stock.MoveWarehouseRow(code, place, -qty);
        }
    }
    if (change.store != 0 || change.warehouse != 0 || change.stockOut != 0) {
        SalesSave::ProbeWrite();
        // at a branch the counts moved are the branch's own change, which the head office moves by
        bill.stock.SendCounts(code, change, StockWriter::TotalRule::Identity, {ctx.warehouseName, doc.mode});
    }

    // retail price and number list
    const double retail = prod.Number(T("零售价"));
    QString list = prod.Value(T("产品编号")).toString();
    QString newList = list;
    if (!isPass && !list.isEmpty() && doc.reduceStock && !line.Text(SalesName::ProductNo).isEmpty())
        newList = StockModel::RemoveUnitNumbers(list, line.Text(SalesName::ProductNo));
    if (retail < price || newList != list) {
        SalesSave::ProbeWrite();
        QStringList sets;
        QVariantList params;
        if (retail < price) {
            sets << T("零售价=?");
            params << price;
        }
        if (newList != list) {
            sets << T("产品编号=?");
            params << newList;
        }
        params << code;
        conn.ExecuteAhead(T("UPDATE 产品 SET ") + sets.join(T(", ")) + T(" WHERE 产品编码=?"), params);
    }

    AddStatistics(conn,
                  SalesSave::StatisticsKey(prod.Value(T("产品名称")).toString(), prod.Value(T("规格型号")).toString()),
                  qty, day, bill.statistics);
    out.profitShare = (price - cost) * qty;
    return out;
}

// The header of a new bill, or the totals of the bill goods are added to (its lines after
// lastLine being those added).
void WriteSalesHeader(CDbConnection& conn, const QString& branch, SalesSaveDoc& doc, double profit, const QString& orderMark,
                      qlonglong lastLine)
{
    SalesSave::ProbeWrite();
    const double received = doc.credit ? doc.advance + doc.deposit : doc.total;
    const double service = doc.otherIncome - doc.otherExpense;
    CRecordset head;
    if (doc.editCode.isEmpty()) {
        head.Open(conn, T("SELECT * FROM 销货单 Where 销货单编码=?"), {doc.billCode.toLongLong()}, adOpenStatic);
        if (head.IsEOF())
            throw CDbException(T("销货单[") + doc.billCode + T("]不存在"));
        const QString base = orderMark.isEmpty() ? head.GetValue(T("备注")).toString() : orderMark;
        const QString remark = Gbk::LeftBytes(base + doc.remark, 50);
        head.SetValue(T("应收金额"), doc.total);
        head.SetValue(T("已收金额"), received);
        head.SetValue(T("利润"), profit);
        head.SetValue(T("服务费"), service);
        head.SetValue(T("备注"), remark);
        head.SetValue(T("客户名"), FitColumn(head, T("客户名"), doc.lines.front().Cell(SalesField::Customer)));
        head.SetValue(T("销货日期"), doc.billDate);
        head.SetValue(T("仓库代号"), doc.heldWarehouseCode);
        if (!doc.docNo.isEmpty())
            head.SetValue(T("单据编号"), FitColumn(head, T("单据编号"), doc.docNo));
        if (!branch.isEmpty())
            head.SetValue(T("销货分店"), branch);
        head.SetValue(T("原编码"), doc.billCode.toLongLong());
        head.Update();
        doc.remark = remark;
        return;
    }
    head.Open(conn, T("SELECT * FROM 销货单 Where 销货单编码=?"), {doc.editCode.toLongLong()}, adOpenStatic);
    if (head.IsEOF())
        return; // the bill is gone: no header to extend
    const QString base = orderMark.isEmpty() ? head.GetValue(T("备注")).toString() : orderMark;
    const QString remark = Gbk::LeftBytes(base + doc.remark, 50);
    const char* const amounts[] = {"应收金额", "已收金额", "利润", "服务费"};
    double before[4];
    for (int a = 0; a < 4; ++a)
        before[a] = Num(head, T(amounts[a]));
    head.SetValue(T("应收金额"), Num(head, T("应收金额")) + doc.total);
    head.SetValue(T("已收金额"), Num(head, T("已收金额")) + received);
    head.SetValue(T("利润"), Num(head, T("利润")) + profit);
    head.SetValue(T("服务费"), Num(head, T("服务费")) + service);
    head.SetValue(T("备注"), remark);
    const QString returns = head.GetValue(T("退货情况")).toString();
    if (!returns.contains(T("加货")))
        head.SetValue(T("退货情况"), Gbk::LeftBytes(T("加货,") + returns, 10));
    head.Update();
    doc.remark = remark;
    // at a branch the bill travels again with the day's upload, with the lines added
    CBranchChange added;
    added.branch = branch;
    added.bill = T("销货单");
    added.billKey = doc.editCode.toLongLong();
    added.reason = BranchChanges::kAddedLines;
    BranchChanges::Write(conn, added);
    if (branch.trimmed().isEmpty())
        return;
    // and what it did to the bill, as stored: its amounts after less before, its lines
    BranchAddedGoods::Change change;
    change.branch = branch;
    change.bill = added.billKey;
    change.remark = remark;
    change.lastLine = lastLine;
    CRecordset stored;
    stored.Open(conn, T("SELECT 应收金额, 已收金额, 利润, 服务费 FROM 销货单 WHERE 销货单编码=?"), {added.billKey},
                adOpenForwardOnly, adLockReadOnly);
    double* const moved[] = {&change.owed, &change.paid, &change.profit, &change.service};
    for (int a = 0; a < 4 && !stored.IsEOF(); ++a)
        *moved[a] = (stored.GetValue(a).isNull() ? 0.0 : stored.GetValue(a).toDouble()) - before[a];
    stored.Close();
    BranchAddedGoods::Write(conn, change);
}

// The mark of the orders read into the bill: "[c]" of the last order read whose lines are
// still on the bill; empty when none is.
QString OrderMark(const SalesSaveDoc& doc)
{
    for (int i = int(doc.readOrders.size()) - 1; i >= 0; --i) {
        const QString code = QString::number(doc.readOrders[i]);
        for (const SalesSaveLine& line : doc.lines)
            if (line.Cell(SalesField::OrderCode).trimmed() == code)
                return QLatin1Char('[') + code + QLatin1Char(']');
    }
    return {};
}

QString SoldLineText(const SalesSaveDoc& doc, int i)
{
    const SalesSaveLine& line = doc.lines[i];
    return T("第%1行“%2”在生产单[%3]中已经销售过，不能再次销售！")
        .arg(i + 1)
        .arg(line.Cell(SalesField::Name).trimmed(), line.Cell(SalesField::OrderCode).trimmed());
}

// The first order line read into the bill that an earlier sale took already (empty: none).
QString SoldOrderLine(CDbConnection& conn, const SalesSaveDoc& doc)
{
    QSet<qlonglong> seen;
    for (int i = 0; i < doc.lines.size(); ++i) {
        const SalesSaveLine& line = doc.lines[i];
        if (line.orderLineKey <= 0 || seen.contains(line.orderLineKey))
            continue;
        seen.insert(line.orderLineKey);
        const QVariant mark =
            conn.QueryValue(T("SELECT 收款记录 FROM 生产明细 WHERE 序号=?"), {line.orderLineKey});
        if (!mark.isNull() && !mark.toString().trimmed().isEmpty())
            return SoldLineText(doc, i);
    }
    return {};
}

// Each order line read into the bill takes the sales line's settlement as its 收款记录; a
// line another sale took since the checks fails the save.
void MarkOrderLines(CDbConnection& conn, const SalesSaveDoc& doc)
{
    QSet<qlonglong> seen;
    for (int i = 0; i < doc.lines.size(); ++i) {
        const SalesSaveLine& line = doc.lines[i];
        if (line.orderLineKey <= 0 || seen.contains(line.orderLineKey))
            continue;
        seen.insert(line.orderLineKey);
        SalesSave::ProbeWrite();
        const int n = conn.Execute(T("UPDATE 生产明细 SET 收款记录=? WHERE 序号=? AND (收款记录 IS NULL OR 收款记录='')"),
                                   {line.Cell(SalesField::Settle), line.orderLineKey});
        if (n == 0 && !conn.QueryValue(T("SELECT 序号 FROM 生产明细 WHERE 序号=?"), {line.orderLineKey}).isNull())
            throw CDbException(SoldLineText(doc, i));
    }
}

// The journal row of a sale (when it has one), the balances after it left for the totals.
std::optional<CJournalRow> SaleRow(const QString& branch, const SalesSaveDoc& doc, const QDateTime& now, double amount)
{
    if (doc.credit && doc.advance == 0)
        return std::nullopt;
    CJournalRow row;
    row.date = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    row.category = T("销售");
    row.payment = T("现金");
    if (doc.credit) {
        row.income = doc.advance;
        row.expense = 0.0;
        row.name = T("销售单[") + doc.billCode + T("]预收款");
    } else {
        row.income = amount + doc.otherExpense;
        row.expense = doc.otherExpense;
        if (doc.deposit != 0)
            row.remark = QString::asprintf("扣除预收款%.2f", DbValues::RoundCents(doc.deposit));
        row.name = T("销售单[") + doc.billCode + T("]收款");
    }
    row.branch = branch;
    return row;
}

// The journal row and the totals row of a sale paid into a bank account: the account's
// balance after it goes into the row's remark, so the totals row is read, locked with the
// rows of together.
void PostBankSale(CDbConnection& conn, const QString& branch, const SalesSaveDoc& doc, const QDateTime& now,
                  const QList<CRowLockRequest>& together)
{
    CJournalWriter journal(conn);
    CJournalTotals totals = journal.LockTotals(together);
    const double cash = totals.Value(T("现金"));
    const double net = totals.Value(T("净资产"));
    const double amount = doc.credit ? doc.advance : doc.total - doc.deposit;
    if (std::optional<CJournalRow> row = SaleRow(branch, doc, now, amount)) {
        row->moved.push_back({doc.bankColumn, amount});
        if (row->remark.isEmpty()) // a deposit's remark goes before the balance
            row->remark = QString::asprintf("%s余额:%.2f", doc.bankName.toUtf8().constData(),
                                            DbValues::RoundCents(totals.Value(doc.bankColumn) + amount));
        row->cash = cash;
        row->payment = doc.bankName;
        row->net = net + amount;
        // an advance moves the net assets; a sale's own receipt leaves them as they were
        row->netMoved = doc.credit ? amount : 0.0;
        journal.SendRow(*row);
    }
    totals.Move(doc.bankColumn, amount);
    if (doc.credit) {
        totals.Set(T("净资产"), net + amount);
        totals.Move(T("债权"), doc.total - doc.advance - doc.deposit);
    } else {
        totals.Set(T("债权"), totals.Value(T("债权")));
    }
    totals.Set(T("债务"), totals.Value(T("债务")));
    journal.StoreTotals(totals);
}

// The journal row and the totals row of a sale, and its salespeople's figures. The totals row
// and the salespeople's rows are kept there first; then the figures and the posting are sent
// last, with the commit: the server moves the balances and gives the journal row those after
// the sale, so the rows every sale shares are held from the commit's round trip on only.
void PostSale(CDbConnection& conn, const QString& branch, const SalesSaveDoc& doc, const QDateTime& now,
              const QVector<SalespersonFigures>& sellers)
{
    SalesSave::ProbeWrite();
    CJournalWriter journal(conn);
    const QVector<CDbField>& totalsColumns = conn.Columns(T("收支明细表0"));
    const bool useBank = doc.bank && !doc.bankColumn.isEmpty() && doc.bankColumn != T("现金")
                         && std::any_of(totalsColumns.begin(), totalsColumns.end(), [&](const CDbField& f) {
                                return f.name.compare(doc.bankColumn, Qt::CaseInsensitive) == 0;
                            });
    if (useBank) {
        PostBankSale(conn, branch, doc, now, SalespeopleLocks(sellers));
        AddSalespersonFigures(conn, sellers);
        return;
    }
    const qlonglong totalsKey = journal.KeepTotals(SalespeopleLocks(sellers));
    AddSalespersonFigures(conn, sellers);
    const double amount = doc.credit ? doc.advance : doc.total - doc.deposit;
    CTotalsPosting posting;
    posting.moves.append({T("现金"), amount});
    if (doc.credit) {
        posting.moves.append({T("净资产"), amount});
        posting.moves.append({T("债权"), doc.total - doc.advance - doc.deposit});
    } else {
        posting.filled << T("债权");
    }
    posting.filled << T("债务");
    posting.row = SaleRow(branch, doc, now, amount);
    if (posting.row) {
        posting.fromTotals.append({T("现金"), T("现金"), std::nullopt});
        // a cash sale leaves the net assets as they were; an advance moved them already
        posting.fromTotals.append({T("净资产"), T("净资产"), doc.credit ? std::nullopt : std::optional<double>(amount)});
    }
    journal.SendPosting(totalsKey, posting);
}

} // namespace

bool SalesSaveDoc::IsOrder() const
{
    return mode == T("生产单") || mode == T("装修单") || mode == T("配件单");
}

QString SalesSaveDoc::HeaderTable() const
{
    if (mode == T("配件单"))
        return T("配件单");
    if (IsOrder())
        return T("生产单");
    return T("销货单");
}

QString SalesSaveDoc::LineTable() const
{
    if (mode == T("配件单"))
        return T("配件明细");
    if (IsOrder())
        return T("生产明细");
    return T("销货明细");
}

QString SalesSaveDoc::KeyField() const
{
    return HeaderTable() + T("编码");
}

namespace SalesSave {

WriteProbe SetWriteProbe(WriteProbe probe)
{
    WriteProbe old = Probe();
    Probe() = std::move(probe);
    return old;
}

void ProbeWrite()
{
    if (Probe())
        Probe()();
}

QDateTime Clock(const SalesSaveDoc& doc)
{
    return doc.now.isValid() ? doc.now : QDateTime::currentDateTime();
}

CSaveOutcome CheckKindRight(const SalesSaveDoc& doc)
{
    if (!HasRight(doc.IsSalesBill() ? 0x4 : 0x40))
        return CSaveOutcome::Refusal(NoRightText());
    return CSaveOutcome::Done();
}

QString StatisticsKey(const QString& name, const QString& spec)
{
    QString key = TextFile::TrimTrailingBlanks(name);
    const QString s = TextFile::TrimTrailingBlanks(spec);
    if (!s.isEmpty())
        key += T("(") + s + T(")");
    return Gbk::LeftBytes(key, 50);
}

QString NumberFilePath(const QString& appDir, const QString& mode)
{
    return DocNumberFilePath(appDir, mode);
}

QString CustomerFilePath(const QString& appDir, const QString& mode)
{
    return appDir + mode + (mode == T("销售单") ? T("默认销售客户.txt") : T("默认订单客户.txt"));
}

// The file takes text unless it holds exactly that already (each write goes to disk before
// it returns).
// it returns). The reason when it could not be written (empty otherwise).
static QString WriteTextOnce(const QString& path, const QString& text)
{
    if (Gbk::CanEncode(text))
        if (const std::optional<QByteArray> bytes = TextFile::ReadBytes(path); bytes && *bytes == Gbk::Encode(text))
            return {};
    QString error;
    return TextFile::WriteText(path, text, &error) ? QString() : error;
}

QString WriteKindFiles(const QString& appDir, const SalesSaveDoc& doc)
{
    QStringList failed;
    if (doc.docNo != T("-") && ValueText::IsDecimal(doc.docNo)) // a lone "-" is no number
        failed << WriteTextOnce(NumberFilePath(appDir, doc.mode), doc.docNo);
    if (!doc.customer.isEmpty())
        failed << WriteTextOnce(CustomerFilePath(appDir, doc.mode), doc.customer);
    failed.removeAll(QString());
    if (failed.isEmpty())
        return {};
    return T("单据已保存，但单据的设置文件没有写入：\r\n") + failed.join(T("\r\n"));
}

CSaveOutcome ReadLines(CDbConnection& conn, const SalesSaveDoc& doc, QVector<CDocRow>* rows)
{
    const CTableMap map = CTableMap::Of(conn, doc.LineTable());
    static const QSet<QString> required{T("数量")}; // a line states its quantity
    if (rows)
        rows->resize(doc.lines.size());
    for (int i = 0; i < doc.lines.size(); ++i)
        if (CSaveOutcome o = Document::ReadRow(map, doc.lines[i].cells, i, required, rows ? &(*rows)[i] : nullptr); !o)
            return o;
    return CSaveOutcome::Done();
}

CSaveOutcome CheckCellValues(CDbConnection& conn, const SalesSaveDoc& doc)
{
    return ReadLines(conn, doc, nullptr);
}

CSaveOutcome AskCellCuts(CDbConnection& conn, SalesSaveDoc& doc, CSaveQuestions& ask, QVector<CDocRow>* rows)
{
    const QVector<CDbField>& fields = conn.Columns(doc.LineTable());
    for (int i = 0; i < doc.lines.size(); ++i) {
        SalesSaveLine& line = doc.lines[i];
        for (int k = 2; k <= fields.size(); ++k) {
            QString cell = line.Cell(k);
            if (CSaveOutcome o = LineCells::AskCut(fields[k - 1], cell, ask); !o)
                return o;
            if (cell != line.Cell(k)) {
                line.SetCell(k, cell);
                if (rows && i < rows->size())
                    (*rows)[i].Set(fields[k - 1].name, cell);
            }
        }
    }
    return CSaveOutcome::Done();
}

CSaveOutcome Save(const CSaveContext& ctx, SalesSaveDoc& doc, CSaveQuestions& ask)
{
    CDbConnection& conn = ctx.Connection();
    if (doc.lines.isEmpty()) {
        if (!doc.editCode.isEmpty() || doc.billCode.isEmpty() || !(doc.IsSalesBill() || doc.IsOrder()))
            return CSaveOutcome::Done();
        try {
            const BillHeaderKind kind{doc.HeaderTable(), doc.KeyField()};
            GiveBackBillHeader(conn, kind, doc.billCode);
        } catch (const CDbException& e) {
            return CSaveOutcome::Failure(e.Description());
        }
        return CSaveOutcome::Done();
    }
    if (doc.IsOrder())
        return OrderSave::SaveOrder(ctx, doc, ask);
    if (doc.IsSalesBill())
        return SaveSalesBill(ctx, doc, ask);
    return CSaveOutcome::Done();
}

CSaveOutcome SaveSalesBill(const CSaveContext& ctx, SalesSaveDoc& doc, CSaveQuestions& ask)
{
    CDbConnection& conn = ctx.Connection();
    // ---- every value first ----------------------------------------------------------------
    if (CSaveOutcome o = CheckKindRight(doc); !o)
        return o;
    if (Gbk::ByteLength(doc.remark) > 50)
        return CSaveOutcome::Refusal(T("备注长度不能大于50！"), -1, T("备注"));
    if (!Values::Date(doc.billDate))
        return CSaveOutcome::Refusal(Values::CellDateMessage(doc.billDate), -1, T("销货日期"));
    if (doc.bank && (doc.bankName.isEmpty() || doc.bankColumn.isEmpty()))
        return CSaveOutcome::Refusal(T("请选择一个银行"));
    if (!doc.credit && doc.advance != 0)
        return CSaveOutcome::Refusal(T("现金结帐时不能有预付款！"), -1, T("预收款"));
    if (doc.credit) {
        for (int i = 0; i < doc.lines.size(); ++i)
            if (TextFile::TrimTrailingBlanks(doc.lines[i].Cell(SalesField::Customer)).isEmpty())
                return CSaveOutcome::Refusal(T("赊帐时，客户名不能为空！"), i, T("客户名"));
    }
    const QDateTime now = Clock(doc);

    QStringList newCustomers;
    SalesSaveDoc work = doc; // the screen's values stay as they were when the save stops
    QVector<CDocRow> rows;   // the lines read once, each field by name with its type
    try {
        if (!work.editCode.isEmpty())
            for (SalesSaveLine& line : work.lines)
                line.SetCell(SalesField::Link, work.editCode);
        if (CSaveOutcome o = ReadLines(conn, work, &rows); !o)
            return o;
        if (const QString sold = SoldOrderLine(conn, work); !sold.isEmpty())
            return CSaveOutcome::Refusal(sold);

        // ---- then every question --------------------------------------------------------------
        if (work.credit) {
            QSet<QString> known; // each customer looked up once
            for (const SalesSaveLine& line : work.lines) {
                const QString name = TextFile::TrimTrailingBlanks(line.Cell(SalesField::Customer));
                if (newCustomers.contains(name) || known.contains(name))
                    continue;
                if (CustomerExists(conn, name)) {
                    known.insert(name);
                    continue;
                }
                if (!ask.Confirm(T("客户库中没有“") + name + T("”,是否现在将其加入客户库？")))
                    return CSaveOutcome::Stop();
                newCustomers << name;
            }
            if (work.deposit != 0 && !ask.Confirm(QString::asprintf("确实已收过订金%.2f元吗?", DbValues::RoundCents(work.deposit))))
                return CSaveOutcome::Stop();
            if (work.advance != 0 && !ask.Confirm(QString::asprintf("确实现在收%.2f元预付款吗?", DbValues::RoundCents(work.advance))))
                return CSaveOutcome::Stop();
            const double owed = work.total - work.advance - work.deposit;
            if (owed > 0.001 && !ask.Confirm(QString::asprintf("确实赊帐%.2f元吗?", DbValues::RoundCents(owed))))
                return CSaveOutcome::Stop();
        } else {
            if (work.deposit != 0 && !ask.Confirm(QString::asprintf("此单已收过%.2f元现金吗?", DbValues::RoundCents(work.deposit))))
                return CSaveOutcome::Stop();
            const double a = work.total - work.deposit;
            const QString q = work.bank ? T("确实“") + work.bankName + QString::asprintf("”收入%.2f元吗?", DbValues::RoundCents(a))
                                        : QString::asprintf("确实收入%.2f元现金吗?", DbValues::RoundCents(a));
            if (!ask.Confirm(q))
                return CSaveOutcome::Stop();
        }
        if (CSaveOutcome o = AskCellCuts(conn, work, ask, &rows); !o)
            return o;
        // lines that get no stock effects are named before anything is written (the bill's
        // products looked up together)
        QList<qlonglong> lineCodes;
        for (const SalesSaveLine& line : work.lines)
            if (const qlonglong code = CodeOf(TextFile::TrimTrailingBlanks(line.Cell(SalesField::Code))); code > 0)
                lineCodes << code;
        const QSet<qlonglong> existing = StockWriter::ExistingProducts(conn, lineCodes);
        for (const SalesSaveLine& line : work.lines) {
            const QString code = TextFile::TrimTrailingBlanks(line.Cell(SalesField::Code));
            if (code.isEmpty())
                ask.Notify(T("产品编码为空,未处理!"));
            else if (const qlonglong c = CodeOf(code); c <= 0 || !existing.contains(c))
                ask.Notify(T("产品库中无编码为“") + code + T("”的产品!"));
        }
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }

    // ---- then every write, all or nothing ---------------------------------------------------
    // A unit of work the server undid because its locks met another save's in a circle is
    // done once more from its start, behind the other save; nothing of it was written.
    const SalesSaveDoc checked = work;
    for (int attempt = 0;; ++attempt)
    try {
        if (attempt > 0)
            work = checked;
        // beside other saves: the bill's products first, locked by code and read once with
        // their per-warehouse rows, so that the stock moves are sent ahead (see StockWriter.h)
        CRowLockedWork unit(conn);
        QList<qlonglong> codes;
        for (const SalesSaveLine& line : work.lines)
            codes << CodeOf(line.Cell(SalesField::Code));
        StockWriter::CBillStock stock(conn, codes);
        stock.HoldWrites();
        for (const QString& name : newCustomers)
            AddCustomer(ctx, name);
        // 加货 at a branch: the bill's lines so far, so that its change names those it adds
        const qlonglong lastLine = !work.editCode.isEmpty() && !ctx.warehouseName.trimmed().isEmpty()
                                       ? BranchAddedGoods::LastLine(conn, work.editCode.toLongLong())
                                       : 0;
        StoreSalesLines(conn, work, conn.Columns(work.LineTable()));
        ProbeWrite();
        WriteOperationLog(conn, ctx.user, work.mode, T("销售单编码:") + work.billCode + T(" 单据编号:") + work.docNo);
        if (work.heldWarehouseCode.isEmpty())
            work.heldWarehouseCode = ctx.warehouseCode;
        CBillProducts products(conn, codes);
        StockWriter::CMovementRows movements(conn);
        StatisticsRows statistics = FindStatistics(conn, products.StatisticsKeys());
        statistics.hold = conn.IsServer();
        BillWrite bill{stock, products, movements, statistics};
        double profit = 0;
        for (const CDocRow& line : std::as_const(rows)) {
            const LineEffect e = ApplyLine(ctx, conn, work, line, now.date(), bill);
            if (e.found)
                profit = DbValues::RoundCents(profit + e.profitShare);
        }
        movements.SendQueued();
        stock.Send();
        SendStatistics(conn, statistics);
        MarkOrderLines(conn, work);
        WriteSalesHeader(conn, ctx.warehouseName, work, profit, OrderMark(work), lastLine);
        // the rows other sales share, after the bill's own: the credit customers, then the
        // salespeople together with the journal's totals row, last
        QStringList customers;
        for (const SalesSaveLine& line : work.lines)
            if (!line.credit.IsEmpty())
                customers << line.credit.party;
        SaveLocks::LockParties(conn, T("客户"), T("客户编码"), T("客户名"), customers);
        const QVector<SalespersonFigures> sellers = FindSalespeople(conn, rows);
        QList<PartyCredit> credits;
        for (const SalesSaveLine& line : work.lines)
            if (!line.credit.IsEmpty())
                credits << line.credit;
        if (!credits.isEmpty()) {
            ProbeWrite();
            LineItem::ApplyPartyCredits(conn, credits);
        }
        PostSale(conn, ctx.warehouseName, work, now, sellers);
        unit.Commit();
        break;
    } catch (const CDbException& e) {
        if (attempt == 0 && DbLostToConflict(conn))
            continue;
        return CSaveOutcome::Failure(e.Description());
    }
    doc = work;
    return CSaveOutcome::Done(WriteKindFiles(ctx.appDir, doc));
}

} // namespace SalesSave
