// Orders and goods receipts read into a stock bill.
#include "stock/StockBillReading.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "common/BomFile.h"
#include "core/Gbk.h"
#include "save/SaveOutcome.h"
#include "core/RecordFields.h"
#include "core/TextFile.h"
#include "core/WarehouseCodes.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/ProductLineName.h"
#include "save/StockModel.h"

#include <QSet>

namespace {

qlonglong LeadingInt(const QString& text)
{
    return ValueText::LeadingInteger(text);
}

QString Text(const CRecordset& rs, const char* field)
{
    return RecordFields::Text(rs, T(field));
}

// name(spec) with the name's trailing blanks removed, cut to 30 bytes
QString NameWithSpec(const QString& name, const QString& spec)
{
    return ProductLineName::Of(name, spec);
}

// 仓库名称 of a 仓库代号 (an unknown code: the workstation's warehouse)
QString WarehouseName(const StockReadContext& ctx, const QString& code)
{
    return WarehouseNameOf(code, ctx.warehouseName);
}

// The tables and key column of the order family in use. The names are joined into the SQL text, so
// they must stay fixed literals; values go in as parameters.
struct OrderKind {
    bool parts;
    QString header, key, lines;
};

} // namespace

namespace StockBillReading {

// Only name and spec are cut to 30 bytes; the code is added afterwards and so stays whole. A
// 28-byte name with spec A4 makes 32 bytes and loses "4)" before the bracketed code.
QString ProductLabel(const QString& name, const QString& spec, const QString& code)
{
    QString s = name;
    if (!spec.isEmpty())
        s += T("(") + spec + T(")");
    return Gbk::LeftBytes(s, 30) + T("[") + code + T("]");
}

// Appends the lines of the matching orders to the bill, behind those it already holds. Each order
// line is checked against the product table, turned into a bill line and, for a stock-out from a
// warehouse without 成品 in its name, replaced by the parts of its bill of materials. Messages pile
// up in the result while reading goes on, so result.read can be true beside messages about skipped
// lines.
StockReadResult ReadOrder(CDbConnection& conn, StockBillData& bill, const StockReadContext& ctx, const QString& text,
                          CSaveQuestions& ask)
{
    StockReadResult result;
    const QString s = text;
    if (s.isEmpty()) {
        result.messages << T("请输入生产单编码");
        result.focusFind = true;
        return result;
    }
    const qlonglong n = LeadingInt(s);
    // A leading 0 marks a document number: "0123" looks only for 单据编号 123, while "123" is tried as
    // the order key first and as 单据编号 second.
    const bool byDocNo = s.startsWith(u'0');
    const QString docNo = byDocNo ? s.mid(1) : s;
    if (n == 0 && docNo.isEmpty()) {
        result.messages << T("请输入生产单编码或单据编号");
        result.clearFind = result.focusFind = true;
        return result;
    }
    const QString& wh = ctx.warehouseName;
    const bool partsOrders = wh.contains(T("半成品仓库"));
    const OrderKind kind = partsOrders ? OrderKind{true, T("配件单"), T("配件单编码"), T("配件明细")}
                                       : OrderKind{false, T("生产单"), T("生产单编码"), T("生产明细")};
    // 半成品仓库 contains 成品 but not 成品库, so that warehouse reads parts orders, does not count as a
    // finished store and is never exploded into parts.
    const bool finishedStore = wh.contains(T("成品库"));
    const bool explode = bill.mode == 2 && !wh.contains(T("成品"));

    CRecordset headers;
    // Several orders may carry the same 单据编号; all of them are read, in key order.
    const QString byNumber = T("SELECT * FROM ") + kind.header + T(" WHERE 单据编号=? ORDER BY ") + kind.key;
    if (byDocNo) {
        headers.Open(conn, byNumber, {docNo}, adOpenStatic);
        if (headers.IsEOF()) {
            result.messages << T("生产单中没有这个单据编号！");
            result.focusFind = true;
            return result;
        }
    } else {
        headers.Open(conn, T("SELECT * FROM ") + kind.header + T(" WHERE ") + kind.key + T("=?"), {n}, adOpenStatic);
        if (headers.IsEOF())
            headers.Open(conn, byNumber, {QString::number(n)}, adOpenStatic);
        if (headers.IsEOF()) {
            result.messages << T("生产单中没有这个生产单编码或单据编号");
            result.focusFind = true;
            return result;
        }
    }

    for (; !headers.IsEOF(); headers.MoveNext()) {
        const qlonglong k = headers.GetValue(kind.key).toLongLong();
        CRecordset lines;
        lines.Open(conn, T("SELECT * FROM ") + kind.lines + T(" WHERE ") + kind.key + T("=? ORDER BY 序号"), {k},
                   adOpenStatic);
        // An order without lines is reported and passed over; the other orders found are still
        // read.
        if (lines.IsEOF()) {
            result.messages << kind.lines + T("中没有这个生产单编码！");
            result.focusFind = true;
            continue;
        }
        // Starts again for each order and counts skipped lines too, so it is the line's place in
        // its order, not its row in the bill.
        int lineNo = 0;
        for (; !lines.IsEOF(); lines.MoveNext()) {
            ++lineNo;
            const QString pc = Text(lines, "产品编码");
            QString name = Text(lines, "产品名称");
            QString spec = Text(lines, "规格");
            const qlonglong code = LeadingInt(pc);
            CRecordset product;
            // Code, name and spec must all agree. COALESCE lets a NULL name or spec in the table
            // match an empty text in the order line.
            product.Open(conn,
                         T("SELECT * FROM 产品 WHERE 产品编码=? AND COALESCE(产品名称,'')=? AND COALESCE(规格型号,'')=?"),
                         {code, name, spec}, adOpenStatic);
            if (product.IsEOF()) {
                const QString q = T("订单中的产品已与产品库中的产品不符！\r\n") + T("产品编码：") + pc + T(" 产品名称：") +
                                  name + T(" 规格型号：") + spec + T("\r\n\r\n还要读入吗？");
                // A refusal drops this line only. After a yes the product is looked up by code
                // alone, and its present name and spec replace the order's.
                if (!ask.Confirm(q))
                    continue;
                product.Open(conn, T("SELECT * FROM 产品 WHERE 产品编码=?"), {code}, adOpenStatic);
                if (product.IsEOF()) {
                    result.messages << T("无产品编码为“") + pc + T("”的产品");
                    continue;
                }
                name = Text(product, "产品名称");
                spec = Text(product, "规格型号");
            }
            const QString customer = Text(lines, "客户");
            const QString label = ProductLabel(name, spec, pc);
            const QString internal = bill.stockChanges ? StockModel::kNo : StockModel::kYes;
            const QString whCode = Text(product, "仓库代号");

            StockBillLine row;
            row[SL_BILL] = bill.billCode;
            row[SL_DATE] = bill.billDate;
            row[SL_CODE] = pc;
            row[SL_CATEGORY] = Text(product, "产品类别");
            row[SL_WH_CODE] = whCode;
            row[SL_WAREHOUSE] = WarehouseName(ctx, whCode);
            row[SL_NAME] = NameWithSpec(name, spec);
            row[SL_UNIT] = Text(product, "单位");
            row[SL_QTY] = Text(lines, "数量");

            // Filled for each line but kept only if shipped or stockedIn gets set below.
            OrderLineChange change;
            change.table = kind.lines;
            change.key = lines.GetValue(T("序号")).toLongLong();
            change.date = bill.billDate;
            if (bill.mode != 2) {
                row[SL_PRICE] = Text(product, "最后进价");
                if (!customer.isEmpty()) {
                    row[SL_REASON] = customer;
                    // Only a customer's line entering the finished store marks the order line as
                    // stocked in; the customer then also serves as the product number.
                    if (finishedStore) {
                        row[SL_PRODUCT_NO] = customer;
                        change.stockedIn = true;
                    }
                } else {
                    row[SL_REASON] = T("生产入库");
                }
                row[SL_DIRECTION] = StockModel::kIn;
            } else {
                row[SL_PRICE] = Text(product, "成本价");
                if (finishedStore) {
                    if (!customer.isEmpty())
                        row[SL_REASON] = row[SL_PRODUCT_NO] = customer;
                    else
                        row[SL_REASON] = T("生产出库");
                } else {
                    row[SL_REASON] = label;
                    if (lineNo <= 49)
                        result.reasonChoices << qMakePair(lineNo, label);
                }
                row[SL_DIRECTION] = StockModel::kOut;
                // Lines not yet 已完成 are still read into the bill, but leave their order line
                // unmarked.
                if (Text(lines, "完成情况") == T("已完成"))
                    change.shipped = true;
            }
            row[SL_INTERNAL] = internal;
            // Order 7 gives 订单[0007]; longer numbers are not cut. With several orders the bill's
            // own docNo ends as the last one read.
            row[SL_DOC_NO] = QString::asprintf("订单[%04lld]", k);
            bill.docNo = QString::asprintf("%04lld", k);
            result.orderNo = true;
            if (change.shipped || change.stockedIn) {
                // The line keeps the index of its change in bill.orderChanges, so entries there
                // must not be removed or reordered while lines refer to them.
                bill.orderChanges << change;
                row.orderChange = int(bill.orderChanges.size()) - 1;
            }
            // Place of the order line, which the first part found will overwrite. An index is kept
            // because the list grows while parts are appended.
            const int first = int(bill.lines.size());
            bill.lines << row;
            result.read = true;

            if (!explode)
                continue;
            const double orderQty = StockModel::Atof(row[SL_QTY]);
            const BomItems bom = ReadBomItems(ctx.dataDir, name.trimmed(), pc);
            int written = 0;
            for (const BomItem& item : bom.items) {
                CRecordset part;
                // Parts outside the category prefix are left out. If none passes, the order line
                // itself stays on the bill.
                part.Open(conn, T("SELECT * FROM 产品 WHERE 产品类别 LIKE ? AND 产品编码=?"),
                          {ctx.category + T("%"), item.code}, adOpenStatic);
                if (part.IsEOF())
                    continue;
                double q = item.quantity;
                // A quantity in the middle unit is converted to the base unit: 5 with 系数1 = 2 and
                // 系数2 = 10 gives 5 * 10 / 2 = 25. With 系数1 at 0 it stays as it is, which also
                // avoids dividing by zero.
                if (!item.unit.isEmpty() && item.unit == Text(part, "中间单位")) {
                    const double f1 = StockModel::NumberOf(part.GetValue(T("系数1")));
                    const double f2 = StockModel::NumberOf(part.GetValue(T("系数2")));
                    if (f1 != 0)
                        q = q * f2 / f1;
                }
                // The first part starts from the order line and keeps what is not set below, such
                // as SL_DOC_NO. Later parts start blank and take over only the order change, so
                // all parts of one order line share it.
                StockBillLine c = written == 0 ? bill.lines[first] : StockBillLine{};
                if (written > 0)
                    c.orderChange = row.orderChange;
                const QString partWh = Text(part, "仓库代号");
                c[SL_BILL] = bill.billCode;
                c[SL_DATE] = bill.billDate;
                c[SL_CODE] = QString::number(item.code);
                c[SL_CATEGORY] = Text(part, "产品类别");
                c[SL_WH_CODE] = partWh;
                c[SL_WAREHOUSE] = WarehouseName(ctx, partWh);
                c[SL_UNIT] = Text(part, "单位");
                const double cost = StockModel::NumberOf(part.GetValue(T("成本价")));
                // A cost price of 0 or none falls back to the last purchase price.
                c[SL_PRICE] = cost != 0 ? Text(part, "成本价") : Text(part, "最后进价");
                c[SL_NAME] = item.name;
                // Quantity per product times the ordered quantity: 0.5 for an order of 10 gives
                // 5.00.
                c[SL_QTY] = QString::asprintf("%.2f", q * orderQty);
                c[SL_REASON] = label;
                c[SL_DIRECTION] = StockModel::kOut;
                c[SL_INTERNAL] = internal;
                c[SL_REMARK] = T("[") + QString::number(k) + T("]");
                if (written == 0)
                    bill.lines[first] = c;
                else
                    bill.lines << c;
                ++written;
            }
        }
    }
    return result;
}

// Replaces the bill's lines with those of a goods receipt. It applies only outside stock-out mode
// and in a warehouse with 材料 in its name; otherwise, or for an empty text, it returns without a
// message and with the bill untouched.
StockReadResult ReadGoodsReceipt(CDbConnection& conn, StockBillData& bill, const StockReadContext& ctx,
                                 const QString& text)
{
    StockReadResult result;
    if (bill.mode == 2 || !ctx.warehouseName.contains(T("材料")) || text.isEmpty())
        return result;
    if (text == QLatin1String("-") || !ValueText::IsDecimal(text)) {
        result.messages << T("请输入进货单编码!");
        return result;
    }
    CRecordset lines;
    lines.Open(conn, T("SELECT * FROM 进货明细 WHERE 进货单编码=? ORDER BY 序号"), {LeadingInt(text)}, adOpenStatic);
    if (lines.IsEOF()) {
        result.messages << T("进货明细中没有这个进货单编码！");
        result.focusFind = true;
        return result;
    }
    // Cleared only once the receipt is known to have lines, so a wrong number leaves the bill as
    // it was.
    bill.lines.clear();
    for (; !lines.IsEOF(); lines.MoveNext()) {
        StockBillLine row;
        const QString whCode = Text(lines, "仓库代号");
        row[SL_DATE] = bill.billDate;
        row[SL_CODE] = Text(lines, "产品编码");
        row[SL_CATEGORY] = Text(lines, "产品类别");
        row[SL_NAME] = Text(lines, "产品");
        row[SL_WH_CODE] = whCode;
        row[SL_WAREHOUSE] = WarehouseName(ctx, whCode);
        row[SL_UNIT] = Text(lines, "单位");
        row[SL_QTY] = Text(lines, "数量");
        row[SL_PRICE] = Text(lines, "单价");
        row[SL_REASON] = T("进货入库");
        row[SL_DIRECTION] = StockModel::kIn;
        row[SL_INTERNAL] = StockModel::kNo;
        bill.lines << row;
    }
    result.read = true;
    return result;
}

// Marks the order lines behind the bill. Only changes that a remaining line points to are written,
// so deleting a line from the bill also drops its mark unless another part of the same order line
// is left.
void WriteOrderChanges(CDbConnection& conn, const StockBillData& bill)
{
    // A set, because several parts can share one change, which must be written once.
    QSet<int> used;
    for (const StockBillLine& line : bill.lines)
        if (line.orderChange >= 0 && line.orderChange < bill.orderChanges.size())
            used.insert(line.orderChange);
    for (int i = 0; i < bill.orderChanges.size(); ++i) {
        if (!used.contains(i))
            continue;
        const OrderLineChange& c = bill.orderChanges[i];
        // The table name goes into the SQL text, so it is chosen from two literals instead of
        // being taken from the change.
        const QString table = c.table == T("配件明细") ? T("配件明细") : T("生产明细");
        // The status is tested again in the update: an order line no longer 已完成 since it was read
        // is left alone, without an error.
        if (c.shipped)
            conn.Execute(T("UPDATE ") + table + T(" SET 完成情况='已发货', 实交日期=? WHERE 序号=? AND 完成情况='已完成'"),
                         {c.date, c.key});
        if (c.stockedIn)
            conn.Execute(T("UPDATE ") + table + T(" SET 入库日期=? WHERE 序号=?"), {c.date, c.key});
    }
}

} // namespace StockBillReading
