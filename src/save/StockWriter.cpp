/*
 * Writes stock: the counts on 产品, the rows of 产品仓库分布 and the movements in 出入库明细. Single writes go
 * through Execute, which waits for the number of rows changed, or through ExecuteAhead, which the
 * Send functions use when no count is needed. On a server CBillStock and CMovementRows can hold
 * rows back and send them grouped, so their Send and SendQueued must run before the unit of work
 * commits. CountsSets builds the count settings for single and grouped statements alike, which
 * keeps their sums the same. A branch's change is computed from the product's row as it stands, so
 * it has to be sent before the statement that moves the counts.
 */
#include "save/StockWriter.h"

#include "core/Gbk.h"
#include "core/SchemaUpgrade.h"
#include "core/TextFile.h"
#include "db/BulkRows.h"
#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/SaveLocks.h"

#include <QDate>
#include <QDateTime>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace StockWriter {

namespace {

const QString kWarehouseRows = QStringLiteral("产品仓库分布");
const QString kMovements = QStringLiteral("出入库明细");

QString StripCommas(QString s)
{
    while (s.startsWith(QLatin1Char(',')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char(',')))
        s.chop(1);
    return s;
}

// Repeats until no pair is left, since one pass is not enough for longer runs: ",,,," becomes ",,"
// and then ",".
QString CollapseCommas(QString s)
{
    while (s.contains(QLatin1String(",,")))
        s.replace(QLatin1String(",,"), QLatin1String(","));
    return s;
}

double Number(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return 0.0;
    return value.toDouble();
}

// The settings of the counts moved by a change: the store, warehouse, in and out changes
// are s, w, i and o (each "?" or a column of the values a statement reads); t is the change of
// 库存数 under TotalRule::AddGiven.
QString CountsSets(TotalRule rule, const QString& s, const QString& w, const QString& i, const QString& o,
                   const QString& t = QStringLiteral("?"))
{
    // The right-hand sides of an UPDATE read the row as it was before the statement, so the
    // changes are added here again rather than taken from the new 仓库数 and 门店数. With 仓库数 10, 门店数 2,
    // 库存数 15 and changes w -3, s +1, Identity gives 10-3+2+1 = 10, which also mends a total that
    // had drifted; adding the signed changes gives 15-3+1 = 13.
    const QString total = rule == TotalRule::Identity
                              ? QStringLiteral("库存数=COALESCE(仓库数,0)+%1+COALESCE(门店数,0)+%2").arg(w, s)
                          : rule == TotalRule::AddGiven ? QStringLiteral("库存数=COALESCE(库存数,0)+%1").arg(t)
                                                        : QStringLiteral("库存数=COALESCE(库存数,0)+%1+%2").arg(w, s);
    return QStringLiteral("门店数=COALESCE(门店数,0)+%1, 仓库数=COALESCE(仓库数,0)+%2, 入库数=COALESCE(入库数,0)+%3, "
                          "出库数=COALESCE(出库数,0)+%4, ")
               .arg(s, w, i, o)
           + total;
}

QString CountsSql(TotalRule rule)
{
    const QString q = QStringLiteral("?");
    return QStringLiteral("UPDATE 产品 SET ") + CountsSets(rule, q, q, q, q) + QStringLiteral(" WHERE 产品编码=?");
}

QVariantList CountsParams(const CountChange& c, TotalRule rule)
{
    // The values follow the placeholders of CountsSets: store, warehouse, in, out, then those of
    // the total. The total takes one value under AddGiven and otherwise the warehouse change
    // before the store change; a new order there needs the same here.
    if (rule == TotalRule::AddGiven)
        return {c.store, c.warehouse, c.stockIn, c.stockOut, c.total};
    return {c.store, c.warehouse, c.stockIn, c.stockOut, c.warehouse, c.store};
}

QVariantList CountsParams(qlonglong code, const CountChange& c, TotalRule rule)
{
    // The code comes last because the WHERE clause stands after the settings.
    return CountsParams(c, rule) << code;
}

// The branch's change of product code's counts that change moves under rule, read off the
// product's row: sent ahead just before the statement that moves them.
void SendBranchChange(CDbConnection& conn, qlonglong code, const CountChange& c, TotalRule rule, const BranchSave& by)
{
    // Without a branch there is nothing to record, and the counts are moved by the caller all the
    // same.
    if (by.branch.trimmed().isEmpty())
        return;
    const QString n = QStringLiteral("CAST(? AS DOUBLE PRECISION)");
    // Under Identity there is no early return for a change of zero, because the statement can
    // still alter the total: a row with 仓库数 10, 门店数 2 and 库存数 15 goes to 12, which is a change of
    // -3 for the branch.
    if (rule == TotalRule::Identity) {
        // the sum the statement sets, summed as it sums it, less what the row held
        BranchChanges::WriteCountsOfRow(conn, by.branch, code, c.store, c.warehouse,
                                        QStringLiteral("COALESCE(仓库数,0)+%1+COALESCE(门店数,0)+%1-COALESCE(库存数,0)").arg(n),
                                        {c.warehouse, c.store}, by.reason);
        return;
    }
    const double total = rule == TotalRule::AddGiven ? c.total : c.warehouse + c.store;
    // A change that moves just 入库数 or 出库数 ends here, as the branch's change is made of store,
    // warehouse and total.
    if (c.store == 0 && c.warehouse == 0 && total == 0)
        return;
    BranchChanges::WriteCountsOfRow(conn, by.branch, code, c.store, c.warehouse, n, {total}, by.reason);
}

// The branch's change of product code's counts that setting them to values makes, read off
// the product's row: sent ahead just before the statement that sets them.
void SendBranchChangeOfValues(CDbConnection& conn, qlonglong code, const CountValues& v, const BranchSave& by)
{
    if (by.branch.trimmed().isEmpty() || v.IsEmpty())
        return;
    using BranchChanges::ChangeOfRow;
    const QString n = QStringLiteral("CAST(? AS DOUBLE PRECISION)");
    // a count's value after the statement, and its change: the value set, else the one held
    auto after = [&n](const std::optional<double>& value, const QString& field) -> ChangeOfRow {
        // A value that is set is bound; one that is not set is read from the row, so the
        // expression gives the count as it will be after the statement.
        if (value)
            return {n, {*value}};
        return {QStringLiteral("COALESCE(%1,0)").arg(field), {}};
    };
    // The change is the value after the statement less the one held: setting 门店数 to 4 on a row
    // that holds 6 gives -2. A count that is not set gives 0 without reading the row.
    auto change = [&after](const std::optional<double>& value, const QString& field) -> ChangeOfRow {
        if (!value)
            return ChangeOfRow::By(0);
        ChangeOfRow c = after(value, field);
        c.expression += QStringLiteral("-COALESCE(%1,0)").arg(field);
        return c;
    };
    const QString store = QStringLiteral("门店数"), warehouse = QStringLiteral("仓库数"), total = QStringLiteral("库存数");
    ChangeOfRow totalChange = change(v.total, total);
    if (!v.total && v.totalFollows) {
        // the sum the statement sets, summed as it sums it, less what the row held
        const ChangeOfRow w = after(v.warehouse, warehouse), s = after(v.store, store);
        // The parameters are joined in the order of the expressions, warehouse before store. With
        // just the store set to 4 on a row with 仓库数 10 and 库存数 12, the change is 10+4-12 = 2.
        totalChange = {w.expression + QStringLiteral("+") + s.expression + QStringLiteral("-COALESCE(库存数,0)"),
                       w.params + s.params};
    }
    BranchChanges::WriteCountsOfRow(conn, by.branch, code, change(v.store, store), change(v.warehouse, warehouse),
                                    totalChange, by.reason);
}

// The array type (without ARRAY) a server reads a field's values from in one text, or nullopt
// for a kind of field that does not go this way.
std::optional<QString> ServerArrayType(const CDbField& f)
{
    // The type has to match what ConvertForField makes of a value. For a kind that is not listed
    // AddField returns false, and the callers fall back to one statement for each row.
    switch (f.type) {
    case adSmallInt: case adInteger: case adBigInt:
        return QStringLiteral("bigint");
    case adDouble:
        return QStringLiteral("float8");
    case adWChar: case adVarWChar: case adLongVarWChar:
    case adDate: // a date is stored as its text
        return QStringLiteral("text");
    default:
        return std::nullopt;
    }
}

// Only the first row of the pair moves, as a lookup by the pair finds it.
const QString kMoveWarehouseRow = QStringLiteral(
    "UPDATE 产品仓库分布 SET 产品数量=COALESCE(产品数量,0)+? WHERE 编号=(SELECT MIN(编号) FROM "
    "产品仓库分布 WHERE 产品编码=? AND 仓库名称=?)");
// Ends after VALUES so that one statement can carry one row or, in SendMoves, many.
// NewWarehouseRowValues gives its eight values in this column order, so the two change together.
const QString kAddWarehouseRows = QStringLiteral(
    "INSERT INTO 产品仓库分布 (产品编码, 产品类别, 排序号, 产品名称, 产品规格, 仓库代号, 仓库名称, 产品数量) VALUES ");
const QString kAddWarehouseRow = kAddWarehouseRows + QStringLiteral("(?,?,?,?,?,?,?,?)");

// A new per-warehouse row's values for kAddWarehouseRow: the product's 产品类别, 序号, 产品名称,
// 规格型号 and 仓库代号 as read (null where not given), the warehouse and the quantity.
QVariantList NewWarehouseRowValues(qlonglong code, const QString& warehouseName, double qty,
                                   const QVariantList& productFields)
{
    // Slots 1 to 5 take the product's fields, slot 0 the code, 6 and 7 the warehouse and the
    // quantity. A shorter list, or an empty one for a product that was not found, leaves the
    // remaining slots NULL.
    QVariantList v{code, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), warehouseName, qty};
    for (int i = 0; i < 5 && i < productFields.size(); ++i)
        v[i + 1] = productFields[i];
    return v;
}

// "UPDATE table SET f=?, … WHERE keyField=?" for the fields, their values and the key in params.
QString UpdateByKeyStatement(const QString& table, const QString& keyField, const QVariant& key,
                             const FieldValues& fields, QVariantList& params)
{
    // Field names become part of the statement's text, so they pass CheckName; the values and the
    // key are bound.
    BoundWrites::CheckName(keyField);
    QStringList sets;
    for (const auto& [name, value] : fields) {
        BoundWrites::CheckName(name);
        sets << name + QStringLiteral("=?");
        params << value;
    }
    // The key is added after the field values because its placeholder comes last. params is
    // appended to, so the caller passes an empty list.
    params << key;
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
           + QStringLiteral(" WHERE ") + keyField + QStringLiteral("=?");
}

int UpdateByKey(CDbConnection& conn, const QString& table, const QString& keyField, const QVariant& key,
                const FieldValues& fields)
{
    // Without fields the SET clause would be empty and the statement malformed, so no row counts
    // as changed.
    if (fields.isEmpty())
        return 0;
    QVariantList params;
    const QString sql = UpdateByKeyStatement(table, keyField, key, fields, params);
    return conn.Execute(sql, params);
}

// Keeps the first row of the product in table (ordered by keyField), or adds one with
// whenNew, sets fields on it and deletes the product's other rows.
qlonglong KeepOne(CDbConnection& conn, const QString& table, const QString& keyField, qlonglong code,
                  const FieldValues& whenNew, const FieldValues& set)
{
    CRecordset rs;
    rs.Open(conn,
            QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 产品编码=? ORDER BY ") + keyField,
            {code});
    // The query is ordered by keyField, so the row the recordset stands on is the one with the
    // lowest key; with no row a new one is started and whenNew applies.
    if (rs.IsEOF()) {
        rs.AddNew();
        rs.SetValue(QStringLiteral("产品编码"), code);
        for (const auto& [name, value] : whenNew)
            rs.SetValue(name, value);
    }
    // Set after whenNew, so for a field named in both lists the value in set is the one stored.
    for (const auto& [name, value] : set)
        rs.SetValue(name, value);
    rs.Update();
    // Read after Update so that a new row already has its key; the DELETE then spares that row and
    // removes the product's others.
    const qlonglong keep = rs.GetValue(keyField).toLongLong();
    conn.Execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE 产品编码=? AND ") + keyField
                     + QStringLiteral("<>?"),
                 {code, keep});
    return keep;
}

// " IN (?,?,…)" for n values.
QString InList(qsizetype n)
{
    // Three values give " IN (?,?,?)". Both callers build it inside a loop over their keys, so n
    // is at least 1 and an empty list does not arise.
    QString marks;
    marks.reserve(n * 2 + 6);
    marks += QStringLiteral(" IN (");
    for (qsizetype i = 0; i < n; ++i)
        marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    return marks + QLatin1Char(')');
}

} // namespace

// ---- Product counts --------------------------------------------------------------------------

bool ChangeProductCounts(CDbConnection& conn, qlonglong code, const CountChange& change, TotalRule rule,
                         const BranchSave& by)
{
    // Sent before the update because it is computed from the counts the row still holds; after the
    // update the difference would come out wrong.
    SendBranchChange(conn, code, change, rule, by);
    // False means that no product row has this code.
    return conn.Execute(CountsSql(rule), CountsParams(code, change, rule)) > 0;
}

void SendProductCounts(CDbConnection& conn, qlonglong code, const CountChange& change, TotalRule rule,
                       const BranchSave& by)
{
    // Same order as in ChangeProductCounts, branch first. The caller gets no word here of whether
    // the product existed, so use ChangeProductCounts where that matters.
    SendBranchChange(conn, code, change, rule, by);
    conn.ExecuteAhead(CountsSql(rule), CountsParams(code, change, rule));
}

void SendProductRow(CDbConnection& conn, qlonglong code, const FieldValues& set, const CountChange* change,
                    TotalRule rule, const BranchSave& by)
{
    // With no fields this is a plain count change, and with neither fields nor a change nothing is
    // sent.
    if (set.isEmpty()) {
        if (change)
            SendProductCounts(conn, code, *change, rule, by);
        return;
    }
    QStringList names;
    for (const auto& field : set)
        names << field.first;
    // The definitions are used by position, the f-th for the f-th name and value, to convert each
    // value to the form its field stores.
    const QVector<CDbField> defs = BoundWrites::FieldsOf(conn, QStringLiteral("产品"), names);
    QStringList sets;
    QVariantList params;
    for (qsizetype f = 0; f < defs.size(); ++f) {
        sets << names[f] + QStringLiteral("=?");
        params << CRecordset::ConvertForField(defs[f], set[f].second);
    }
    if (change) {
        // The fields and the counts go into one UPDATE. Its values follow the text: the fields'
        // values, those of CountsParams, then the code.
        SendBranchChange(conn, code, *change, rule, by);
        const QString q = QStringLiteral("?");
        sets << CountsSets(rule, q, q, q, q);
        params += CountsParams(*change, rule);
    }
    params << code;
    conn.ExecuteAhead(QStringLiteral("UPDATE 产品 SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE 产品编码=?"),
                      params);
}

// False for a name that is not one of the five counts, with nothing changed;
// Rewrite::SetProductRows relies on that and passes fields of other kinds through here too.
bool CountValues::Set(const QString& field, double value)
{
    if (field == QStringLiteral("库存数"))
        total = value;
    else if (field == QStringLiteral("仓库数"))
        warehouse = value;
    else if (field == QStringLiteral("门店数"))
        store = value;
    else if (field == QStringLiteral("入库数"))
        stockIn = value;
    else if (field == QStringLiteral("出库数"))
        stockOut = value;
    else
        return false;
    return true;
}

int SetProductCounts(CDbConnection& conn, qlonglong code, const CountValues& v)
{
    QStringList sets;
    QVariantList params;
    auto add = [&](const char* field, const std::optional<double>& value) {
        if (value) {
            sets << QString::fromUtf8(field) + QStringLiteral("=?");
            params << *value;
        }
    };
    add("门店数", v.store);
    add("仓库数", v.warehouse);
    add("入库数", v.stockIn);
    add("出库数", v.stockOut);
    // A total given outright wins over totalFollows.
    if (v.total) {
        sets << QStringLiteral("库存数=?");
        params << *v.total;
    } else if (v.totalFollows) {
        // the values set above, else the stored ones
        QString total;
        // A count set in this statement is bound a second time, because the column name would
        // still read the old value. With just the warehouse set to 7 the text is "仓库数=?,
        // 库存数=?+COALESCE(门店数,0)" and the values are 7, 7 and the code.
        if (v.warehouse) {
            total = QStringLiteral("?");
            params << *v.warehouse;
        } else {
            total = QStringLiteral("COALESCE(仓库数,0)");
        }
        if (v.store) {
            total += QStringLiteral("+?");
            params << *v.store;
        } else {
            total += QStringLiteral("+COALESCE(门店数,0)");
        }
        sets << QStringLiteral("库存数=") + total;
    }
    // Nothing to set: 0, as for a product that does not exist.
    if (sets.isEmpty())
        return 0;
    params << code;
    return conn.Execute(QStringLiteral("UPDATE 产品 SET ") + sets.join(QStringLiteral(", "))
                            + QStringLiteral(" WHERE 产品编码=?"),
                        params);
}

int SetProductCounts(CDbConnection& conn, qlonglong code, const CountValues& v, const QString& branch,
                     const QString& reason)
{
    // The branch's change first, while the row still holds the old counts to subtract.
    SendBranchChangeOfValues(conn, code, v, {branch, reason});
    return SetProductCounts(conn, code, v);
}

int RepairMarkedStock(CDbConnection& conn, const QString& branch, const QString& mark)
{
    // With an empty mark the comparison would be substr(备注, 1, 0) = '', which holds for each row
    // whose 备注 is not NULL, and products without a mark would be rewritten.
    if (mark.isEmpty())
        return 0;
    CUnitOfWork work(conn);
    // The marked rows are collected and the recordset closed before the first update, so the
    // updates do not change a result that is still being read.
    QList<QPair<qlonglong, QString>> marked;
    {
        // the mark compared as text, never as a LIKE pattern
        CRecordset rs;
        rs.Open(conn,
                QStringLiteral("SELECT 产品编码, 备注 FROM 产品 WHERE substr(备注, 1, %1) = ?").arg(mark.size()),
                {mark}, adOpenStatic, adLockReadOnly);
        for (; !rs.IsEOF(); rs.MoveNext())
            marked.append({rs.GetValue(0).toLongLong(), rs.GetValue(1).toString()});
    }
    CountValues repaired;
    // No count is set, just the total recomputed: the branch's change is 仓库数 + 门店数 less the 库存数
    // held, so 10 + 2 against 15 is recorded as -3.
    repaired.totalFollows = true;
    for (auto& [code, remark] : marked) {
        // remove takes out each occurrence of the mark, not just the leading one. A remark that
        // does not start with exactly this text is kept, while its product's 库存数 is recomputed
        // either way.
        if (remark.startsWith(mark))
            remark.remove(mark);
        SendBranchChangeOfValues(conn, code, repaired, {branch, mark});
        conn.Execute(QStringLiteral("UPDATE 产品 SET 库存数=COALESCE(仓库数,0)+COALESCE(门店数,0), 备注=? "
                                    "WHERE 产品编码=?"),
                     {Gbk::LeftBytes(remark, 50), code});
    }
    work.Commit();
    return int(marked.size());
}

// The same five names that CountValues::Set accepts; a count added to one belongs in the other.
bool IsCountField(const QString& field)
{
    static const QStringList counts = {QStringLiteral("库存数"), QStringLiteral("仓库数"), QStringLiteral("门店数"),
                                       QStringLiteral("入库数"), QStringLiteral("出库数")};
    return counts.contains(field);
}

// ---- Unit-number list 产品编号 ----------------------------------------------------------------

QString AppendUnitNumber(const QString& list, const QString& number)
{
    // Commas at the ends are dropped first, so that exactly one separates the new number: ",A1,"
    // and "B2" give "A1,B2", and an empty list gives "B2".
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
    // With a comma on both sides of each number a search for ",A1," cannot hit the start of "A12".
    // Runs of commas are collapsed first so that neighbours share one comma.
    l = CollapseCommas(QLatin1Char(',') + l + QLatin1Char(','));
    for (const QString& e : numbers.split(QLatin1Char(','))) {
        if (e.isEmpty())
            continue;
        // One occurrence goes for each number given, and a single comma stays so that the
        // neighbours keep their frame. Taking "A1" from "A1,A12,A1" turns ",A1,A12,A1," into
        // ",A12,A1,", which ends as "A12,A1".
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
    // Unlike AppendUnitNumber this adds the number even when the list already has it. An empty
    // list gives ",A1" and, once stripped, "A1".
    const QString l = StripCommas(CollapseCommas(list + QLatin1Char(',') + number));
    return Gbk::LeftBytes(l, kUnitListBytes);
}

// ---- Per-warehouse rows ----------------------------------------------------------------------

void SendToWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty)
{
    // There is no insert to fall back on, so the pair must already have a row; AddToWarehouseRow
    // is for a pair that may have none.
    conn.ExecuteAhead(kMoveWarehouseRow, {signedQty, code, warehouseName}, RowChangedByOthersText());
}

void SendNewWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty,
                         const QVariantList& productFields)
{
    conn.ExecuteAhead(kAddWarehouseRow, NewWarehouseRowValues(code, warehouseName, signedQty, productFields));
}

void AddToWarehouseRow(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty)
{
    // The update is tried first and its count tells whether the pair has a row. At 0 a row is
    // added with signedQty as its whole quantity, which may be negative.
    const int changed = conn.Execute(kMoveWarehouseRow, {signedQty, code, warehouseName});
    if (changed > 0)
        return;
    CRecordset product;
    product.Open(conn,
                 QStringLiteral("SELECT 产品类别, 序号, 产品名称, 规格型号, 仓库代号 FROM 产品 WHERE 产品编码=?"),
                 {code}, adOpenStatic);
    QVariantList productFields;
    // If the product itself is missing the list stays empty, and the new row gets NULL for the
    // product's fields.
    if (!product.IsEOF())
        for (int i = 0; i < 5; ++i)
            productFields << product.GetValue(i);
    conn.Execute(kAddWarehouseRow, NewWarehouseRowValues(code, warehouseName, signedQty, productFields));
}

qlonglong AddWarehouseRow(CDbConnection& conn, const FieldValues& fields)
{
    CRecordset rs;
    // The condition matches no row; the query just supplies the table's columns for AddNew.
    rs.Open(conn, QStringLiteral("SELECT * FROM 产品仓库分布 WHERE 1=0"));
    rs.AddNew();
    for (const auto& [name, value] : fields)
        rs.SetValue(name, value);
    rs.Update();
    // Read after Update, when the new row has the value of its first column.
    return rs.GetValue(0).toLongLong();
}

int UpdateWarehouseRow(CDbConnection& conn, const QString& keyField, const QVariant& key, const FieldValues& fields)
{
    return UpdateByKey(conn, kWarehouseRows, keyField, key, fields);
}

void WriteWarehouseRowEdits(CRecordset& rows)
{
    rows.Update();
}

bool DeleteWarehouseRow(CDbConnection& conn, const QString& keyField, const QVariant& key)
{
    // The name is joined into the statement's text; the key's value is bound.
    BoundWrites::CheckName(keyField);
    return conn.Execute(QStringLiteral("DELETE FROM 产品仓库分布 WHERE ") + keyField + QStringLiteral("=?"), {key}) > 0;
}

qlonglong KeepOneWarehouseRow(CDbConnection& conn, qlonglong code, const FieldValues& whenNew, const FieldValues& set)
{
    return KeepOne(conn, kWarehouseRows, QStringLiteral("编号"), code, whenNew, set);
}

void MoveStock(CDbConnection& conn, qlonglong code, const QString& warehouseName, double signedQty,
               const CountChange& change, TotalRule rule)
{
    // The pair's row is written even when the counts do not move. If change.IsZero() holds, the
    // product's row is left alone, so under TotalRule::Identity its 库存数 is not recomputed either.
    AddToWarehouseRow(conn, code, warehouseName, signedQty);
    if (!change.IsZero())
        ChangeProductCounts(conn, code, change, rule);
}

// ---- Movement rows ---------------------------------------------------------------------------

QString Today()
{
    // Month and day are zero-padded, so comparing such texts also compares the dates: "2024-09-30"
    // sorts before "2024-10-01".
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {

// The fields a movement row sets, in their order (库存余数 and 单价 only when given).
FieldValues MovementFields(const MovementRow& r)
{
    // An empty text is stored as NULL, so queries have to test for NULL rather than for ''.
    auto textOrNull = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    FieldValues f;
    // 18 is the full number of fields, with 库存余数 and 单价 both given.
    f.reserve(18);
    f.append({QStringLiteral("出入库单编码"), r.billKey});
    f.append({QStringLiteral("日期"), r.date.isEmpty() ? Today() : r.date});
    f.append({QStringLiteral("产品编码"), r.productCode});
    f.append({QStringLiteral("产品类别"), textOrNull(r.category)});
    f.append({QStringLiteral("产品名称"), textOrNull(r.name)});
    f.append({QStringLiteral("数量"), r.qty});
    f.append({QStringLiteral("单位"), textOrNull(r.unit)});
    f.append({QStringLiteral("理由"), textOrNull(r.reason)});
    f.append({QStringLiteral("产品编号"), textOrNull(r.productNo)});
    f.append({QStringLiteral("出入库"), textOrNull(r.direction)});
    f.append({QStringLiteral("内部调整"), textOrNull(r.internal)});
    f.append({QStringLiteral("备注"), textOrNull(r.remark)});
    // Null means not given and leaves the field out, while a given 0 is written. Rows with and
    // without these two therefore have different field lists.
    if (!r.balance.isNull())
        f.append({QStringLiteral("库存余数"), Number(r.balance)});
    f.append({QStringLiteral("仓库名称"), textOrNull(r.warehouse)});
    f.append({QStringLiteral("仓库代号"), textOrNull(r.warehouseCode)});
    f.append({QStringLiteral("单据编号"), textOrNull(r.docNo)});
    if (!r.price.isNull())
        f.append({QStringLiteral("单价"), Number(r.price)});
    f.append({QStringLiteral("对方仓库"), textOrNull(r.otherWarehouse)});
    return f;
}

// The fields of a movement row into the new row of rs (AddNew done), then Update.
void FillMovementRow(CRecordset& rs, const MovementRow& r)
{
    for (const auto& [name, value] : MovementFields(r))
        rs.SetValue(name, value);
}

qlonglong PutMovementRow(CRecordset& rs, const MovementRow& r)
{
    // The caller has already called AddNew; 序号 is read after Update, once the row has been stored.
    FillMovementRow(rs, r);
    rs.Update();
    return rs.GetValue(QStringLiteral("序号")).toLongLong();
}

} // namespace

qlonglong WriteMovementRow(CDbConnection& conn, const MovementRow& r)
{
    CRecordset rs;
    rs.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 1=0"));
    rs.AddNew();
    return PutMovementRow(rs, r);
}

qlonglong CMovementRows::AddRow(const MovementRow& row)
{
    // Rows queued earlier go first, so that movements are stored in the order in which they were
    // given.
    SendQueued();
    m_rs->AddNew();
    return PutMovementRow(*m_rs, row);
}

void CMovementRows::Send(const MovementRow& row)
{
    // As AddRow, but the new key is not read back.
    SendQueued();
    m_rs->AddNew();
    FillMovementRow(*m_rs, row);
    m_rs->Update();
}

void CMovementRows::Queue(const MovementRow& row)
{
    // On a server the row is held until SendQueued, or until AddRow, Send or Add brings that
    // about; on a file database it is written at once. Code that needs the row in the table must
    // not count on Queue alone.
    if (!m_conn.IsServer()) {
        Send(row);
        return;
    }
    const FieldValues fields = MovementFields(row);
    QStringList names;
    QVariantList values;
    names.reserve(fields.size());
    values.reserve(fields.size());
    for (const auto& field : fields) {
        names << field.first;
        values << field.second;
    }
    m_held.Hold(names, std::move(values));
}

void CMovementRows::Queue(const QVariant* byPosition, int lastPosition)
{
    // Positions count from 1, so byPosition needs lastPosition + 1 elements and element 0 is not
    // used.
    if (!m_conn.IsServer()) {
        Add(byPosition, lastPosition);
        return;
    }
    QStringList names;
    QVariantList values;
    const int fields = m_rs->GetFieldCount();
    // Position 1, the table's first column, is skipped, and positions beyond the table's last
    // field are ignored. Null values are left out, so two rows may be held with different lists of
    // names.
    for (int p = 2; p <= lastPosition && p <= fields; ++p)
        if (!byPosition[p].isNull()) {
            names << m_rs->GetFieldName1(p);
            values << byPosition[p];
        }
    m_held.Hold(names, std::move(values));
}

void CMovementRows::SendQueued()
{
    m_held.Send();
}

CMovementRows::CMovementRows(CDbConnection& conn)
    : m_rs(new CRecordset), m_conn(conn), m_held(conn, QStringLiteral("出入库明细"))
{
    // One recordset without rows serves the whole run: each added row calls AddNew on it instead
    // of opening the table again.
    m_rs->Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 1=0"));
}

CMovementRows::~CMovementRows()
{
    // Frees the recordset made in the constructor. Nothing is sent in this body, so SendQueued has
    // to come earlier.
    delete m_rs;
}

void CMovementRows::Add(const QVariant* byPosition, int lastPosition)
{
    // Queued rows first, to keep the order; the values are then set by position under the same
    // rules as in Queue.
    SendQueued();
    m_rs->AddNew();
    const int fields = m_rs->GetFieldCount();
    for (int p = 2; p <= lastPosition && p <= fields; ++p)
        if (!byPosition[p].isNull())
            m_rs->SetValue1(p, byPosition[p]);
    m_rs->Update();
}

void WriteMovementEdits(CRecordset& movements)
{
    // Without a pending edit there is nothing to write, so the call is harmless on an unchanged
    // row.
    if (movements.IsEditing())
        movements.Update();
}

void DeleteMovementAt(CRecordset& movements)
{
    movements.Delete();
}

bool UpdateMovementRow(CDbConnection& conn, qlonglong key, const FieldValues& fields)
{
    // Also false for an empty field list, since UpdateByKey then runs no statement.
    return UpdateByKey(conn, kMovements, QStringLiteral("序号"), key, fields) > 0;
}

bool DeleteMovementRow(CDbConnection& conn, qlonglong key)
{
    return conn.Execute(QStringLiteral("DELETE FROM 出入库明细 WHERE 序号=?"), {key}) > 0;
}

int DeleteMovementsOf(CDbConnection& conn, qlonglong code)
{
    return conn.Execute(QStringLiteral("DELETE FROM 出入库明细 WHERE 产品编码=?"), {code});
}

int DeleteMovementsBefore(CDbConnection& conn, const QVariant& cutoff, const QString& keepReason)
{
    // The NULL test is needed because 理由<>? is neither true nor false for a NULL 理由, and rows
    // without a reason would otherwise stay.
    return conn.Execute(QStringLiteral("DELETE FROM 出入库明细 WHERE 日期<? AND (理由 IS NULL OR 理由<>?)"),
                        {cutoff, keepReason});
}

int DeleteTradeRowsBefore(CDbConnection& conn, const QVariant& cutoff, const QVariantList& codes,
                          const QVariantList& keep)
{
    // No codes means nothing to delete, and it avoids an empty IN list. An empty keep list, in
    // contrast, just drops its condition, so no row is spared.
    if (codes.isEmpty())
        return 0;
    const QString codeMarks = QStringList(codes.size(), QStringLiteral("?")).join(QLatin1Char(','));
    QString sql = QStringLiteral("DELETE FROM 出入库明细 WHERE 日期<? AND (出入库='入库' OR 出入库='出库') AND 产品编码 IN (")
                  + codeMarks + QLatin1Char(')');
    if (!keep.isEmpty())
        sql += QStringLiteral(" AND 序号 NOT IN (") + QStringList(keep.size(), QStringLiteral("?")).join(QLatin1Char(','))
               + QLatin1Char(')');
    // Bound in the order of the text. For codes 4 and 9 and kept row 31 the marks are "IN (?,?)"
    // and "NOT IN (?)", and the values are the cutoff, 4, 9, 31.
    return conn.Execute(sql, QVariantList{cutoff} + codes + keep);
}

void SendMovementUpdate(CDbConnection& conn, qlonglong key, const FieldValues& fields)
{
    // An empty field list sends nothing, as an UPDATE needs at least one setting.
    if (fields.isEmpty())
        return;
    QVariantList params;
    const QString sql = UpdateByKeyStatement(QStringLiteral("出入库明细"), QStringLiteral("序号"), key, fields, params);
    conn.ExecuteAhead(sql, params);
}

void SendMovementDelete(CDbConnection& conn, qlonglong key)
{
    conn.ExecuteAhead(QStringLiteral("DELETE FROM 出入库明细 WHERE 序号=?"), {key});
}

void ForTradeRowsBefore(CDbConnection& conn, const QVariant& cutoff, const QString& reason,
                        const std::function<void(const TradeRow&)>& each)
{
    // On a file database the rows come by 序号; on a server no order is asked for, so a callback
    // must not depend on one.
    const QString sql =
        QStringLiteral("SELECT 序号, 产品编码, 出入库, 数量, 理由, 日期 FROM 出入库明细 WHERE 日期<? AND 产品编码 IS NOT NULL "
                       "AND (出入库='入库' OR 出入库='出库')")
        + (conn.IsServer() ? QString() : QStringLiteral(" ORDER BY 序号"));
    // The two texts are turned into UTF-8 once and compared with the raw bytes of the column,
    // which saves building a QString for each row read.
    const QByteArray inText = kIn.toUtf8(), reasonText = reason.toUtf8();
    auto same = [](const CDbRawValue& v, const QByteArray& text) {
        return v.kind == CDbRawValue::Text && v.size == text.size() && memcmp(v.data, text.constData(), text.size()) == 0;
    };
    // The mutex is held over the whole loop, so the callback runs while it is locked and while the
    // statement is still being stepped. Long work or waiting for another thread in there holds up
    // whoever needs this connection.
    QMutexLocker lock(&conn.Mutex());
    CDbStatement* stmt = conn.PrepareTranslated(conn.Translate(sql));
    try {
        conn.BindAll(stmt, {cutoff});
        // One TradeRow is filled again for each step; a callback that keeps a row has to copy it.
        TradeRow row;
        CDbRawValue v;
        while (conn.Step(stmt)) {
            row.id = stmt->Value(0, adEmpty).toLongLong();
            row.code = stmt->Value(1, adEmpty).toLongLong();
            stmt->RawValue(2, adEmpty, v);
            // The query lets through just 入库 and 出库, so false here means 出库.
            row.in = same(v, inText);
            row.qty = stmt->Value(3, adEmpty).toDouble();
            stmt->RawValue(4, adEmpty, v);
            // The date is read just for rows with the given reason; for the others it is a null
            // QVariant, which also tells the callback that the reason did not match.
            row.date = same(v, reasonText) ? stmt->Value(5, adEmpty) : QVariant();
            each(row);
        }
    } catch (...) {
        // The statement is given back on the way out of an exception too, whether it came from the
        // database or from the callback, and the exception then goes on to the caller.
        conn.ReleaseStatement(stmt);
        throw;
    }
    conn.ReleaseStatement(stmt);
}

namespace {

// One element of an array's text: a value as a statement's parameter carries it, a text
// quoted, an empty value NULL.
void AppendArrayElement(QString& out, const QVariant& v)
{
    // An empty out marks the first element. That holds because an element leaves at least two
    // characters behind; even an empty text is written as a pair of quotes.
    if (!out.isEmpty())
        out += QLatin1Char(',');
    if (v.isNull() || !v.isValid()) {
        out += QStringLiteral("NULL");
    } else if (v.typeId() == QMetaType::Double) {
        // 17 significant digits are enough for the server to read back exactly the same double.
        out += QString::number(v.toDouble(), 'g', 17);
    } else if (v.typeId() == QMetaType::LongLong) {
        out += QString::number(v.toLongLong());
    } else {
        QString text = v.toString();
        // Backslashes are doubled before quotes are escaped. The other way round, the backslash
        // put before a quote would itself be doubled and the quote would end the element early.
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        // The quotes also keep the text NULL apart from the bare NULL above. Integers of other
        // types than LongLong come this way too, which a bigint array accepts.
        out += QLatin1Char('"') + text + QLatin1Char('"');
    }
}

} // namespace

QString ServerArrayText(const QVariantList& values)
{
    QString out;
    for (const QVariant& v : values)
        AppendArrayElement(out, v);
    // The values 1, null and 2.5 give {1,NULL,2.5}; an empty list gives {}, which is a valid array
    // without elements.
    return QLatin1Char('{') + out + QLatin1Char('}');
}

namespace {

// One statement that changes many products on a server, each column of its values in one
// array: "UPDATE 产品 SET … FROM unnest(CAST(? AS bigint ARRAY), …) AS v(k, …) WHERE
// 产品编码=v.k".
class CProductArrayUpdate {
public:
    // The products' codes, in the order of every column's values.
    explicit CProductArrayUpdate(const QVariantList& codes)
    {
        // The codes become column k, which the WHERE clause joins on, and are the first array and
        // the first parameter.
        AddColumn(QStringLiteral("k"), QStringLiteral("bigint"), codes);
    }
    // A column v.column of values (one a product) of the array type, for the settings to read.
    void AddColumn(const QString& column, const QString& type, const QVariantList& values)
    {
        // Array, column name and parameter are added together, so the n-th array feeds the n-th
        // column of v. A column needs as many values as there are codes, because unnest fills a
        // shorter array up with NULL.
        m_arrays << QStringLiteral("CAST(? AS %1 ARRAY)").arg(type);
        m_columns << column;
        m_params << ServerArrayText(values);
    }
    // A setting that reads the columns, such as "门店数=COALESCE(门店数,0)+v.s".
    void AddSet(const QString& set) { m_sets << set; }
    // The field set to its values (one a product), each converted for the field; false, and
    // nothing added, when its kind of field does not go in an array.
    bool AddField(const CDbField& field, const QVariantList& values)
    {
        // Decided before anything is added, so after false the update is as it was and still has
        // no setting for this field.
        const std::optional<QString> type = ServerArrayType(field);
        if (!type)
            return false;
        QVariantList stored;
        stored.reserve(values.size());
        for (const QVariant& v : values)
            stored << CRecordset::ConvertForField(field, v);
        // Numbered by the columns so far, which keeps the names distinct: the first field is f1
        // after k alone, and f5 after k, s, w, i and o.
        const QString column = QStringLiteral("f%1").arg(m_columns.size());
        AddColumn(column, *type, stored);
        AddSet(field.name + QStringLiteral("=v.") + column);
        return true;
    }
    QString Sql() const
    {
        // The settings stand before the arrays in the text but the parameters belong to the arrays
        // alone, so a setting must not contain a "?" of its own. A code should appear once in k:
        // when several rows of v match one product, the server applies just one of them.
        return QStringLiteral("UPDATE 产品 SET ") + m_sets.join(QStringLiteral(", ")) + QStringLiteral(" FROM unnest(")
               + m_arrays.join(QStringLiteral(", ")) + QStringLiteral(") AS v(") + m_columns.join(QStringLiteral(", "))
               + QStringLiteral(") WHERE 产品编码=v.k");
    }
    const QVariantList& Params() const { return m_params; }

private:
    QStringList m_sets, m_arrays, m_columns;
    QVariantList m_params;
};

// The count changes of the update's products (one a product, in the order of its codes),
// moved as CountsSql moves them: the same sums in the same order.
void AddCountChanges(CProductArrayUpdate& update, TotalRule rule, const QList<const CountChange*>& changes)
{
    QVariantList store, warehouse, in, out, total;
    for (const CountChange* c : changes) {
        store << c->store;
        warehouse << c->warehouse;
        in << c->stockIn;
        out << c->stockOut;
        total << c->total;
    }
    const QString type = QStringLiteral("float8");
    update.AddColumn(QStringLiteral("s"), type, store);
    update.AddColumn(QStringLiteral("w"), type, warehouse);
    update.AddColumn(QStringLiteral("i"), type, in);
    update.AddColumn(QStringLiteral("o"), type, out);
    // Under the other rules CountsSets does not use its last argument, so the text has no v.t and
    // the column is not needed.
    if (rule == TotalRule::AddGiven)
        update.AddColumn(QStringLiteral("t"), type, total);
    update.AddSet(CountsSets(rule, QStringLiteral("v.s"), QStringLiteral("v.w"), QStringLiteral("v.i"), QStringLiteral("v.o"),
                             QStringLiteral("v.t")));
}

} // namespace

void SendProductCountsInBulk(CDbConnection& conn, const ProductCountChanges& changes, TotalRule rule)
{
    // The array statement is for a server; a file database gets one statement for each change, in
    // the order given.
    if (!conn.IsServer()) {
        for (const auto& [code, change] : changes)
            SendProductCounts(conn, code, change, rule);
        return;
    }
    QList<qlonglong> codes;
    codes.reserve(changes.size());
    for (const auto& change : changes)
        codes << change.first;
    // a code met again goes into the next round, so that its changes add up in their order
    constexpr qsizetype kPerStatement = 10000;
    // A round holds positions in changes, not codes. For the codes 5, 7, 5 the first round takes
    // the first two changes and the second round the last, since one statement would apply just
    // one of the two changes of product 5.
    for (const QList<qsizetype>& round : Rounds(codes)) {
        // A round of 25000 products goes out as three statements of 10000, 10000 and 5000.
        for (qsizetype from = 0; from < round.size(); from += kPerStatement) {
            QVariantList keys;
            QList<const CountChange*> moves;
            for (qsizetype r = from; r < std::min(round.size(), from + kPerStatement); ++r) {
                keys << changes[round[r]].first;
                // The pointers lead into changes, which is not modified here, so they stay valid
                // until the statement is built.
                moves << &changes[round[r]].second;
            }
            CProductArrayUpdate update(keys);
            AddCountChanges(update, rule, moves);
            conn.ExecuteAhead(update.Sql(), update.Params());
        }
    }
}

void SendCarryForwardBatch(CDbConnection& conn, const QVariant& cutoff, const QList<qlonglong>& codes,
                           const QList<OpeningRow>& openings, const FieldValues& set)
{
    if (codes.isEmpty())
        return;
    QVariantList codeValues, keyValues;
    for (qlonglong c : codes)
        codeValues << c;
    for (const OpeningRow& o : openings)
        keyValues << o.key;
    if (!conn.IsServer()) {
        // The file database takes the same two steps as the server: first the old trade rows go
        // except the opening rows, then each opening row is rewritten with its own statement.
        DeleteTradeRowsBefore(conn, cutoff, codeValues, keyValues);
        for (const OpeningRow& o : openings) {
            FieldValues fields{{QStringLiteral("数量"), o.qty}};
            fields += set;
            fields << qMakePair(QStringLiteral("单价"), QVariant(o.price));
            SendMovementUpdate(conn, o.key, fields);
        }
        return;
    }
    QVariantList qtyValues, priceValues;
    for (const OpeningRow& o : openings) {
        qtyValues << o.qty;
        priceValues << o.price;
    }
    // Used twice, to spare the opening rows in the DELETE and to find them in the UPDATE.
    const QString keys = ServerArrayText(keyValues);
    // With no openings the key array is {}, and 序号<>ALL of an empty array is true, so the codes'
    // trade rows before the cutoff go without exception.
    conn.ExecuteAhead(QStringLiteral("DELETE FROM 出入库明细 WHERE 日期<? AND (出入库='入库' OR 出入库='出库') "
                                     "AND 产品编码=ANY(CAST(? AS bigint ARRAY)) AND 序号<>ALL(CAST(? AS bigint ARRAY))"),
                      {cutoff, ServerArrayText(codeValues), keys});
    if (openings.isEmpty())
        return;
    QStringList sets{QStringLiteral("数量=v.q")};
    QVariantList params;
    // These values are the same for all the openings, so each is bound once as a plain parameter,
    // while 数量 and 单价 differ by row and come from the arrays.
    for (const auto& [name, value] : set) {
        BoundWrites::CheckName(name);
        sets << name + QStringLiteral("=?");
        params << value;
    }
    sets << QStringLiteral("单价=v.c");
    // The arrays follow the values of set because their marks stand in the FROM clause, after the
    // settings; their order is that of v(k, q, c).
    params << keys << ServerArrayText(qtyValues) << ServerArrayText(priceValues);
    conn.ExecuteAhead(QStringLiteral("UPDATE 出入库明细 SET ") + sets.join(QStringLiteral(", "))
                          + QStringLiteral(" FROM unnest(CAST(? AS bigint ARRAY), CAST(? AS float8 ARRAY), "
                                           "CAST(? AS float8 ARRAY)) AS v(k, q, c) WHERE 序号=v.k"),
                      params);
}

namespace {

// The schema's indexes of 出入库明细 whose first column is 日期: name and definition.
QList<QPair<QString, QString>> MovementDateIndexes()
{
    // The comma or bracket required after 日期 makes it the complete name of the first column, so an
    // index on a longer name that merely begins with it does not match. The first capture is the
    // index's name.
    static const QRegularExpression def(
        QStringLiteral("^CREATE\\s+INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\S+)\\s+ON\\s+出入库明细\\s*\\(\\s*日期\\s*[,)]"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QPair<QString, QString>> out;
    for (const QString& sql : SchemaUpgrade::Template().indexes) {
        const QRegularExpressionMatch m = def.match(sql.trimmed());
        if (m.hasMatch())
            out << qMakePair(m.captured(1), sql);
    }
    return out;
}

} // namespace

void SuspendMovementDateIndexes(CDbConnection& conn)
{
    // Does nothing on a server. On a file database a mass change of 出入库明细 then need not maintain
    // these indexes row by row; RestoreMovementDateIndexes has to follow it.
    if (conn.IsServer())
        return;
    for (const auto& index : MovementDateIndexes())
        conn.Execute(QStringLiteral("DROP INDEX IF EXISTS ") + index.first);
}

void RestoreMovementDateIndexes(CDbConnection& conn)
{
    if (conn.IsServer())
        return;
    // Runs the schema template's own definition again, so the index comes back as the template
    // describes it, whatever its form was before it was dropped.
    for (const auto& index : MovementDateIndexes())
        conn.Execute(index.second);
}

qlonglong KeepOneMovement(CDbConnection& conn, qlonglong code, const FieldValues& whenNew, const FieldValues& set)
{
    return KeepOne(conn, kMovements, QStringLiteral("序号"), code, whenNew, set);
}

// ---- Rows of many products rewritten at once ------------------------------------------------

namespace Rewrite {

namespace {

int DropByKeys(CDbConnection& conn, const QString& table, const QString& keyField, QList<qlonglong> keys)
{
    // Sorted first because unique just removes equal neighbours. Without duplicates each key is
    // bound once.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    constexpr qsizetype kChunk = 500;
    int dropped = 0;
    // 1200 keys take three statements of 500, 500 and 200, which bounds the number of parameters
    // in one statement; the result is the sum of the rows they removed.
    for (qsizetype i = 0; i < keys.size(); i += kChunk) {
        QVariantList params;
        for (qsizetype j = i; j < keys.size() && j < i + kChunk; ++j)
            params << keys[j];
        dropped += conn.Execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + keyField
                                    + InList(params.size()),
                                params);
    }
    return dropped;
}

void SetByKeys(CDbConnection& conn, const QString& table, const QString& keyField, const QStringList& fields,
               const KeyedValues& rows)
{
    if (rows.isEmpty() || fields.isEmpty())
        return;
    // One definition for each field in the order of fields; a row's values must come in that same
    // order.
    const QVector<CDbField> defs = BoundWrites::FieldsOf(conn, table, fields);
    QStringList sets;
    for (const QString& name : fields)
        sets << name + QStringLiteral("=?");
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QLatin1Char(','))
                        + QStringLiteral(" WHERE ") + keyField + QStringLiteral("=?");
    // One statement text serves all the rows. value(i) gives a null QVariant when a row has fewer
    // values than there are fields, so such a field is set to NULL.
    for (const auto& [key, values] : rows) {
        QVariantList bound;
        for (qsizetype i = 0; i < defs.size(); ++i)
            bound << CRecordset::ConvertForField(defs[i], values.value(i));
        bound << key;
        BoundWrites::Run(conn, sql, bound, BoundWrites::Answer::RowAhead);
    }
}

// On a server: the rows of one set of fields in one statement, each field's values in one
// array (CProductArrayUpdate); every row must be found. False when a field is of a kind that
// does not go this way.
bool SetProductRowsInArrays(CDbConnection& conn, const QVector<CDbField>& defs, const KeyedValues& rows)
{
    QVariantList codes;
    for (const auto& row : rows)
        codes << row.first;
    CProductArrayUpdate update(codes);
    for (qsizetype c = 0; c < defs.size(); ++c) {
        QVariantList values;
        for (const auto& row : rows)
            values << row.second.value(c);
        // Returned before anything has been executed, so the caller can write the same rows
        // another way.
        if (!update.AddField(defs[c], values))
            return false;
    }
    // A product that is gone makes the count fall short. So would a code given twice, as its row
    // is changed and counted once. Either way the exception stops the rewrite instead of leaving
    // rows out silently.
    if (conn.Execute(update.Sql(), update.Params()) != rows.size())
        throw CDbException(RowChangedByOthersText());
    return true;
}

} // namespace

void SetProductRows(CDbConnection& conn, const ProductRows& rows, const BranchSave& by)
{
    // the rows by their fields, in the order first met
    QList<QStringList> shapes;
    QHash<QStringList, KeyedValues> byShape;
    for (const auto& [code, fields] : rows) {
        if (fields.isEmpty())
            continue;
        QStringList names;
        QVariantList values;
        CountValues counts;
        for (const auto& [name, value] : fields) {
            names << name;
            values << value;
            // The branch's change is made from 门店数, 仓库数 and 库存数, so the two cumulative counts are
            // kept out of it; they are still written with the row. Set ignores fields that are no
            // counts.
            if (name != QStringLiteral("入库数") && name != QStringLiteral("出库数"))
                counts.Set(name, value.toDouble());
        }
        // The branch changes go out in this first loop, before the second one writes a row,
        // because they are computed from the counts still stored.
        SendBranchChangeOfValues(conn, code, counts, by);
        // Rows share a statement when their field names agree in order as well: (门店数, 仓库数) and
        // (仓库数, 门店数) are two shapes. The list of shapes keeps the order of first meeting, which a
        // QHash does not.
        auto it = byShape.find(names);
        if (it == byShape.end()) {
            shapes << names;
            it = byShape.insert(names, {});
        }
        it->append({code, values});
    }
    const QString table = QStringLiteral("产品");
    for (const QStringList& names : std::as_const(shapes)) {
        const KeyedValues& keyed = byShape[names];
        // The array statement is tried on a server alone; on a file database, or when a field's
        // kind does not fit an array, the rows are set one statement each.
        if (conn.IsServer() && SetProductRowsInArrays(conn, BoundWrites::FieldsOf(conn, table, names), keyed))
            continue;
        SetByKeys(conn, table, QStringLiteral("产品编码"), names, keyed);
    }
}

int DropWarehouseRows(CDbConnection& conn, QList<qlonglong> keys)
{
    return DropByKeys(conn, kWarehouseRows, QStringLiteral("编号"), std::move(keys));
}

int DropMovementRows(CDbConnection& conn, QList<qlonglong> keys)
{
    return DropByKeys(conn, kMovements, QStringLiteral("序号"), std::move(keys));
}

void SetWarehouseRows(CDbConnection& conn, const QStringList& fields, const KeyedValues& rows)
{
    SetByKeys(conn, kWarehouseRows, QStringLiteral("编号"), fields, rows);
}

void SetMovementRows(CDbConnection& conn, const QStringList& fields, const KeyedValues& rows)
{
    SetByKeys(conn, kMovements, QStringLiteral("序号"), fields, rows);
}

void AddWarehouseRows(CDbConnection& conn, const QStringList& fields, const QList<QVariantList>& rows)
{
    BoundWrites::AddRows(conn, kWarehouseRows, fields, rows, BoundWrites::Answer::Awaited, 50);
}

void AddMovementRows(CDbConnection& conn, const QStringList& fields, const QList<QVariantList>& rows)
{
    BoundWrites::AddRows(conn, kMovements, fields, rows, BoundWrites::Answer::Awaited, 50);
}

void SendMovementRows(CDbConnection& conn, const QStringList& fields, const QList<QVariantList>& rows)
{
    for (const QString& f : fields)
        BoundWrites::CheckName(f);
    DbBulk::AddRows(conn, kMovements, fields, rows);
}

} // namespace Rewrite

// ---- A bill's products -----------------------------------------------------------------------

void ForKeys(CDbConnection& conn, const QString& sql, const QVariantList& keys,
             const std::function<void(const CRecordset&)>& each)
{
    constexpr qsizetype kChunk = 500;
    for (qsizetype i = 0; i < keys.size(); i += kChunk) {
        // The list is appended to sql, so sql has to end with the column to compare, as in "…
        // WHERE 产品编码". No keys means no query and no call of each.
        const QVariantList params = keys.mid(i, kChunk);
        CRecordset rs;
        rs.Open(conn, sql + InList(params.size()), params, adOpenStatic);
        // The callback sees the recordset on its current row and must read what it needs there.
        // Each chunk is a query of its own, so there is no order over the whole result.
        for (; !rs.IsEOF(); rs.MoveNext())
            each(rs);
    }
}

void ForCodes(CDbConnection& conn, const QString& sql, QList<qlonglong> codes,
              const std::function<void(const CRecordset&)>& each)
{
    // Duplicates are removed because a code that fell into two chunks would have its rows reported
    // twice.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    QVariantList keys;
    keys.reserve(codes.size());
    for (qlonglong code : codes)
        keys << code;
    ForKeys(conn, sql, keys, each);
}

QSet<qlonglong> ExistingProducts(CDbConnection& conn, const QList<qlonglong>& codes)
{
    QSet<qlonglong> known;
    ForCodes(conn, QStringLiteral("SELECT 产品编码 FROM 产品 WHERE 产品编码"), codes,
             [&](const CRecordset& rs) { known.insert(rs.GetValue(0).toLongLong()); });
    return known;
}

CBillStock::CBillStock(CDbConnection& conn, const QList<qlonglong>& codes) : m_conn(conn)
{
    // a save beside others reads its products locked (see save/SaveLocks.h)
    SaveLocks::LockProducts(conn, codes);
    ForCodes(conn,
             QStringLiteral("SELECT 产品编码, 产品编号, 仓库代号, 产品类别, 序号, 产品名称, 规格型号 FROM 产品 "
                            "WHERE 产品编码"),
             codes, [&](const CRecordset& rs) {
                 // The inner list is in the order NewWarehouseRowValues expects: 产品类别, 序号, 产品名称,
                 // 规格型号, 仓库代号. That is why column 2 comes last, and it goes in as read, unlike the
                 // trimmed copy before it.
                 m_rows.insert(rs.GetValue(0).toLongLong(),
                               {TextFile::TrimTrailingBlanks(rs.GetValue(1).toString()),
                                TextFile::TrimTrailingBlanks(rs.GetValue(2).toString()),
                                {rs.GetValue(3), rs.GetValue(4), rs.GetValue(5), rs.GetValue(6), rs.GetValue(2)}});
             });
    ForCodes(conn, QStringLiteral("SELECT 产品编码, 仓库名称 FROM 产品仓库分布 WHERE 产品编码"), codes,
             [&](const CRecordset& rs) {
                 const qlonglong code = rs.GetValue(0).toLongLong();
                 const QString name = rs.GetValue(1).toString();
                 // Pairs are kept twice, as written and in lower case. The first set proves that a
                 // row with this very name exists, the second shows that one may exist under
                 // another case.
                 m_pairs.insert({code, name});
                 m_foldedPairs.insert({code, name.toLower()});
             });
}

const CBillStock::Product* CBillStock::Find(qlonglong code) const
{
    const auto it = m_rows.constFind(code);
    // Null when the product was not among the rows read. The pointer leads into m_rows, so it is
    // good just as long as this object lives and that entry is not changed.
    return it == m_rows.constEnd() ? nullptr : &*it;
}

void CBillStock::MoveWarehouseRow(qlonglong code, const QString& name, double signedQty)
{
    const QPair<qlonglong, QString> pair{code, name};
    // The pair is known to have a row, from the table or added earlier in this bill, so its
    // quantity can be moved without a lookup.
    if (m_pairs.contains(pair)) {
        if (m_hold)
            m_moves.append({code, name, signedQty});
        else
            SendToWarehouseRow(m_conn, code, name, signedQty);
        return;
    }
    const QPair<qlonglong, QString> folded{code, name.toLower()};
    const Product* product = Find(code);
    // No row under this name in any case, and the product is known: a new row is sure to be needed
    // and can be written from the fields already read.
    if (!m_foldedPairs.contains(folded) && product) {
        if (m_hold)
            m_newRows.append({code, name, signedQty, product->fields});
        else
            SendNewWarehouseRow(m_conn, code, name, signedQty, product->fields);
        // Remembered so that a later line of the same pair moves this row instead of adding
        // another: +3 and then +2 become one new row of 3 and one move of 2.
        m_pairs.insert(pair);
        m_foldedPairs.insert(folded);
        return;
    }
    // What remains is a name that differs from a known one in case, or a product that was not
    // read. AddToWarehouseRow lets the database decide whether a row matches, so the held rows
    // must be in the table first.
    SendMoves();
    AddToWarehouseRow(m_conn, code, name, signedQty);
}

void CBillStock::SendCounts(qlonglong code, const CountChange& change, TotalRule rule, const BranchSave& by)
{
    SendProductRow(code, {}, &change, rule, by);
}

void CBillStock::SendProductRow(qlonglong code, const FieldValues& set, const CountChange* change, TotalRule rule,
                                const BranchSave& by)
{
    if (!change && set.isEmpty())
        return;
    // The change is copied because the caller's pointer need not outlive the call; withCounts
    // keeps "no change given" apart from a change of zero, which still matters under
    // TotalRule::Identity.
    if (m_hold)
        m_productRows.append({code, change ? *change : CountChange{}, rule, change != nullptr, set, by});
    else
        StockWriter::SendProductRow(m_conn, code, set, change, rule, by);
}

void CBillStock::HoldWrites()
{
    // Holding is for a server; on a file database the writes still go out one by one. After this
    // call Send must run before the commit, or the writes held last do not reach the database.
    m_hold = m_conn.IsServer();
}

void CBillStock::Send()
{
    // Warehouse rows before product rows, each list in the order in which its writes were held
    // where that matters for the result.
    SendMoves();
    SendHeldProductRows();
}

void CBillStock::SendMoves()
{
    if (!m_newRows.isEmpty()) {
        // in their order, so that their keys follow it; a pair has one new row at most
        const QList<HeldNewRow> rows = std::exchange(m_newRows, {});
        const QString one = QStringLiteral("(?,?,?,?,?,?,?,?)");
        constexpr qsizetype kRowsPerStatement = 100;
        for (qsizetype i = 0; i < rows.size(); i += kRowsPerStatement) {
            // 250 new rows go out as 100, 100 and 50, with eight values for each row.
            const qsizetype n = std::min(kRowsPerStatement, rows.size() - i);
            QVariantList params;
            params.reserve(n * 8);
            for (qsizetype r = i; r < i + n; ++r)
                params += NewWarehouseRowValues(rows[r].code, rows[r].name, rows[r].qty, rows[r].fields);
            m_conn.ExecuteAhead(kAddWarehouseRows + QStringList(n, one).join(QLatin1Char(',')), params);
        }
    }
    if (m_moves.isEmpty())
        return;
    const QList<HeldMove> moves = std::exchange(m_moves, {});
    // two names of one product that differ only in case find the same first row
    QList<QPair<qlonglong, QString>> keys;
    keys.reserve(moves.size());
    // Lower-cased so that moves of "A" and "a" fall into different rounds. Within one statement
    // both would find the same row, and just one of the two quantities would be applied.
    for (const HeldMove& m : moves)
        keys.append({m.code, m.name.toLower()});
    for (const QList<qsizetype>& round : Rounds(keys)) {
        QVariantList codes, names, qtys;
        for (qsizetype i : round) {
            codes << moves[i].code;
            names << moves[i].name;
            qtys << moves[i].qty;
        }
        // only the first row of each pair moves, as a lookup by the pair finds it
        const int changed = m_conn.Execute(
            QStringLiteral("UPDATE 产品仓库分布 SET 产品数量=COALESCE(产品数量,0)+v.q FROM (SELECT u.q, (SELECT MIN(w.编号) "
                           "FROM 产品仓库分布 w WHERE w.产品编码=u.c AND w.仓库名称=u.n) AS k FROM unnest(CAST(? AS bigint ARRAY), "
                           "CAST(? AS citext ARRAY), CAST(? AS float8 ARRAY)) AS u(c, n, q)) AS v WHERE 编号=v.k"),
            {ServerArrayText(codes), ServerArrayText(names), ServerArrayText(qtys)});
        // A pair without a row gets a NULL key, which matches nothing, so the count falls short of
        // the round. The exception then stops the save rather than losing a movement.
        if (changed != round.size())
            throw CDbException(RowChangedByOthersText());
    }
}

void CBillStock::SendHeldProductRows()
{
    if (m_productRows.isEmpty())
        return;
    // The list is emptied first, and the rows live on in this local copy, which the positions in
    // Shape::items refer to.
    const QList<HeldProductRow> rows = std::exchange(m_productRows, {});
    QList<qlonglong> keys;
    keys.reserve(rows.size());
    for (const HeldProductRow& r : rows)
        keys << r.code;
    // the products of a round that change the same way (counts or not, their rule, the other
    // fields) in one statement, in the order first met
    struct Shape {
        bool withCounts;
        TotalRule rule;
        QStringList fields;
        QList<qsizetype> items;
    };
    // A product with two held writes gets them in two rounds, so that the second one builds on the
    // counts the first has left.
    for (const QList<qsizetype>& round : Rounds(keys)) {
        QList<Shape> shapes;
        for (qsizetype i : round) {
            QStringList fields;
            for (const auto& field : rows[i].set)
                fields << field.first;
            auto same = std::find_if(shapes.begin(), shapes.end(), [&](const Shape& s) {
                // The rule is compared just for writes that move counts; without counts it has no
                // effect and must not split a group.
                return s.withCounts == rows[i].withCounts && (!s.withCounts || s.rule == rows[i].rule) && s.fields == fields;
            });
            if (same == shapes.end())
                same = shapes.insert(shapes.end(), {rows[i].withCounts, rows[i].rule, fields, {}});
            same->items << i;
        }
        // the branch's changes of the round, each read off its product as the rounds before left it
        for (qsizetype i : round)
            if (rows[i].withCounts)
                SendBranchChange(m_conn, rows[i].code, rows[i].change, rows[i].rule, rows[i].by);
        // Sent after the branch changes of this round, which need the old counts. A product occurs
        // once in a round, so the order of the shapes does not affect the result.
        for (const Shape& shape : std::as_const(shapes))
            SendProductRows(shape.withCounts, shape.rule, shape.fields, rows, shape.items);
    }
}

void CBillStock::SendProductRows(bool withCounts, TotalRule rule, const QStringList& fields,
                                 const QList<HeldProductRow>& rows, const QList<qsizetype>& items)
{
    // items are positions in rows; codes, count changes and field values are gathered in that one
    // order, so the n-th element of each array belongs to the same product.
    QVariantList codes;
    for (qsizetype i : items)
        codes << rows[i].code;
    CProductArrayUpdate update(codes);
    if (withCounts) {
        QList<const CountChange*> changes;
        for (qsizetype i : items)
            changes << &rows[i].change;
        AddCountChanges(update, rule, changes);
    }
    const QVector<CDbField> defs = BoundWrites::FieldsOf(m_conn, QStringLiteral("产品"), fields);
    for (qsizetype f = 0; f < defs.size(); ++f) {
        QVariantList values;
        // The writes of a shape have the same field names in the same order, so position f is the
        // same field in each of them.
        for (qsizetype i : items)
            values << rows[i].set.value(f).second;
        // The update built so far is dropped unsent and each product gets its own statement. No
        // BranchSave is passed on, because SendHeldProductRows has already sent the branch's
        // changes and they would be recorded twice.
        if (!update.AddField(defs[f], values)) {
            // a kind of field that does not go in an array: a statement each
            for (qsizetype i : items)
                StockWriter::SendProductRow(m_conn, rows[i].code, rows[i].set,
                                            withCounts ? &rows[i].change : nullptr, rule);
            return;
        }
    }
    m_conn.ExecuteAhead(update.Sql(), update.Params());
}

// ---- Return of a stock-bill line ---------------------------------------------------------------

bool ReturnStockBillLine(CDbConnection& conn, qlonglong movementKey,
                         const std::function<bool(const QString& billDirection)>& reverseCounts)
{
    // Line, bill header and counts change together; the return for a missing line leaves before
    // the commit, with nothing written.
    CUnitOfWork work(conn);
    CRecordset line;
    line.Open(conn, QStringLiteral("SELECT * FROM 出入库明细 WHERE 序号=?"), {movementKey});
    if (line.IsEOF())
        return false;
    // The values are taken out before the line is deleted, as the header's remark and the counts
    // are worked out from them afterwards.
    const qlonglong billKey = line.GetValue(QStringLiteral("出入库单编码")).toLongLong();
    const qlonglong code = line.GetValue(QStringLiteral("产品编码")).toLongLong();
    const double qty = Number(line.GetValue(QStringLiteral("数量")));
    const QString unit = TextFile::TrimTrailingBlanks(line.GetValue(QStringLiteral("单位")).toString());
    const QString name = TextFile::TrimTrailingBlanks(line.GetValue(QStringLiteral("产品名称")).toString());
    const QString lineDirection = TextFile::TrimTrailingBlanks(line.GetValue(QStringLiteral("出入库")).toString());
    line.Delete();

    // The line's direction stands in when the header is missing or holds neither 入库 nor 出库. The
    // bill's direction goes to the callback alone; the counts are reversed by the line's own.
    QString billDirection = lineDirection;
    QString branch;
    CRecordset header;
    header.Open(conn, QStringLiteral("SELECT * FROM 出入库单 WHERE 出入库单编码=?"), {billKey});
    if (!header.IsEOF()) {
        const QString d = TextFile::TrimTrailingBlanks(header.GetValue(QStringLiteral("出入库")).toString());
        if (d == kIn || d == kOut)
            billDirection = d;
        branch = TextFile::TrimTrailingBlanks(header.GetValue(QStringLiteral("仓库名称")).toString());
        QString remark = TextFile::TrimTrailingBlanks(header.GetValue(QStringLiteral("备注")).toString());
        // With 备注 "急", quantity 2, unit "个" and name "笔" the header gets "急,退2个笔"; an empty 备注
        // gets no comma.
        if (!remark.isEmpty())
            remark += QLatin1Char(',');
        remark += QStringLiteral("退") + ValueText::ShortText(qty) + unit + name;
        header.SetValue(QStringLiteral("备注"), Gbk::LeftBytes(remark, 50));
        header.Update();
    }

    // Without a callback the counts are reversed; with one its answer decides, and the line is
    // deleted and noted on the header in either case.
    if (!reverseCounts || reverseCounts(billDirection)) {
        CountChange c;
        // Returning an 入库 line of 5 gives 仓库数 -5 and 入库数 -5, returning an 出库 line of 5 gives 仓库数
        // +5 and 出库数 -5. AddSigned carries the warehouse change into 库存数.
        if (lineDirection == kIn) {
            c.warehouse = -qty;
            c.stockIn = -qty;
        } else if (lineDirection == kOut) {
            c.warehouse = qty;
            c.stockOut = -qty;
        }
        ChangeProductCounts(conn, code, c, TotalRule::AddSigned, {branch, QStringLiteral("退货")});
    }
    work.Commit();
    return true;
}

// ---- The clearing of data ---------------------------------------------------------------------

void RestartStockFromCounts(CDbConnection& conn, const QDate& today, const std::function<void(const QString&)>& stage)
{
    // No unit of work is opened here; the caller opens one around the call so that the steps take
    // effect together. The callback is optional and gets the name of a stage before that stage
    // starts.
    auto tell = [&stage](const char* name) {
        if (stage)
            stage(QString::fromUtf8(name));
    };
    auto sql = [](const char* text) { return QString::fromUtf8(text); };
    const bool server = conn.IsServer();
    // emptied whole: TRUNCATE on the server (undone with the unit of work like the rest)
    auto empty = [&conn, server](const QString& table) {
        conn.Execute((server ? QStringLiteral("TRUNCATE TABLE ") : QStringLiteral("DELETE FROM ")) + table);
    };
    tell("出入库明细");
    // Emptied before the opening movements are inserted further down, which would otherwise be
    // deleted with the rest.
    empty(sql("出入库明细"));
    tell("产品(仓库)");
    // Negative counts are raised to 0 before the statements below copy them: 仓库数 -3 with 门店数 5
    // becomes 0 and 5, and 库存数 ends as 5.
    conn.Execute(sql("UPDATE 产品 SET 仓库数=0 WHERE 仓库数<0"));
    tell("产品(门店)");
    conn.Execute(sql("UPDATE 产品 SET 门店数=0 WHERE 门店数<0"));
    tell("产品(盘存)");

    // the name of each warehouse code, joined once instead of looked up per product
    const QString names = sql("LEFT JOIN (SELECT 仓库代号, MIN(仓库名称) AS 名称 FROM 仓库 GROUP BY 仓库代号) w "
                              "ON w.仓库代号=p.仓库代号");
    // One list for the temporary table and for writing it back. The second half of the UNION below
    // gives its values in this same order, so a column moved here must move there.
    const QString columns = sql("编号, 产品类别, 产品名称, 产品规格, 仓库名称, 产品编码, 排序号, 仓库代号, 产品数量, 备注");

    // per-warehouse rows: the table is written again whole rather than row by row. What stays
    // is set aside first: the rows of products that no longer exist as they are, and of each
    // product with warehouse stock its first row (its key kept), rewritten at its own
    // warehouse; a product without warehouse stock keeps none.
    const QString kept = sql("清零仓库分布");
    // UNION ALL matches columns by position. Taking the lowest name of each 仓库代号 keeps a code
    // listed twice from doubling a product's row, and the LEFT JOIN keeps a product whose code is
    // not in 仓库, with '' as the warehouse name.
    conn.Execute(sql("CREATE TEMP TABLE %1 AS SELECT %2 FROM 产品仓库分布 d "
                     "WHERE NOT EXISTS (SELECT 1 FROM 产品 p WHERE p.产品编码=d.产品编码) "
                     "UNION ALL SELECT f.编号, p.产品类别, p.产品名称, p.规格型号, COALESCE(w.名称, ''), p.产品编码, p.序号, "
                     "p.仓库代号, p.仓库数, '初始化' FROM 产品 p "
                     "JOIN (SELECT 产品编码, MIN(编号) AS 编号 FROM 产品仓库分布 GROUP BY 产品编码) f ON f.产品编码=p.产品编码 "
                     "%3 WHERE p.仓库数>0")
                     .arg(kept, columns, names));
    empty(sql("产品仓库分布"));
    // The kept rows are written back with the 编号 they had, in that order, so references to those
    // keys still hold.
    conn.Execute(sql("INSERT INTO 产品仓库分布 (%1) SELECT %1 FROM %2 ORDER BY 编号").arg(columns, kept));
    // Dropped at once, so that a later run on the same connection can create the table under the
    // same name.
    conn.Execute(sql("DROP TABLE %1").arg(kept));
    // a product with warehouse stock but no row gets a new one
    conn.Execute(sql("INSERT INTO 产品仓库分布 (产品编码, 产品类别, 排序号, 产品名称, 产品规格, 仓库代号, 仓库名称, 产品数量, 备注) "
                     "SELECT p.产品编码, p.产品类别, p.序号, p.产品名称, p.规格型号, p.仓库代号, COALESCE(w.名称, ''), "
                     "p.仓库数, '初始化' FROM 产品 p %1 WHERE p.仓库数>0 AND NOT EXISTS "
                     "(SELECT 1 FROM 产品仓库分布 d WHERE d.产品编码=p.产品编码) ORDER BY p.产品编码")
                     .arg(names));

    // one opening movement per product with stock, of its warehouse count
    // (dated in the same statement: the server takes the bound date as a timestamp)
    conn.Execute(sql("INSERT INTO 出入库明细 (产品编码, 产品类别, 产品名称, 单位, 仓库代号, 仓库名称, 数量, 库存余数, "
                     "理由, 出入库, 内部调整, 日期) SELECT p.产品编码, p.产品类别, p.产品名称, p.单位, p.仓库代号, "
                     "COALESCE(w.名称, ''), COALESCE(p.仓库数, 0), COALESCE(p.仓库数, 0), '初始化', '入库', '是', %2 "
                     "FROM 产品 p %1 WHERE COALESCE(p.仓库数, 0)+COALESCE(p.门店数, 0)<>0 ORDER BY p.产品编码")
                     .arg(names, server ? QStringLiteral("CAST(? AS timestamp)") : QStringLiteral("?")),
                 {today});

    // Runs on the whole table. A product with 仓库数 8 and 门店数 2 gets 库存数 10 and 上期盘存 8, the quantity
    // its opening movement carries, and the period's 入库数 and 出库数 start again at 0.
    conn.Execute(sql("UPDATE 产品 SET 库存数=COALESCE(仓库数, 0)+COALESCE(门店数, 0), 上期盘存=COALESCE(仓库数, 0), "
                     "入库数=0, 出库数=0"));
}

} // namespace StockWriter
