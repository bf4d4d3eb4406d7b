// Purchase-order lines copied onto a goods receipt.
#include "purchasing/ReadPurchaseOrders.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/DbValues.h"

namespace {

// atoi of a text: its leading digits after an optional sign (0 when none).
qlonglong LeadingInt(const QString& text)
{
    return ValueText::LeadingInteger(text);
}

// Digits only, so a sign or a decimal point fails. The limit of 18 digits keeps the later
// toLongLong within range, since eighteen nines still fit in 64 bits.
bool IsWholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 18)
        return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

OrderReadResult Refuse(const QString& message, bool clear = false)
{
    OrderReadResult r;
    r.message = message;
    r.clearFind = clear;
    return r;
}

// One order line as a new last line of the receipt; returns 数量 × 单价.
double CopyLine(CPurchaseBill& bill, const CRecordset& rs, bool withPrice, const Purchase::WarehouseNameOf& warehouseName)
{
    // The cell positions are those of the receipt layout, which is why both callers turn away
    // bills of another mode first.
    const PurchaseLayout lay = PurchaseLayout::For(T("进货单"));
    PurchaseLine& line = bill.AppendLine();
    QString qty = RecordFields::Text(rs, T("拟购数"));
    if (qty.isEmpty())
        qty = T("0");
    // Without a price the cell holds "0", the returned amount is 0 and the amount cell is left
    // unset.
    const QString price = withPrice ? RecordFields::Text(rs, T("单价")) : T("0");
    const QString warehouse = RecordFields::Text(rs, T("仓库代号"));
    line.SetCell(lay.link, bill.m_strCode);
    line.SetCell(lay.code, RecordFields::Text(rs, T("产品编码")));
    line.SetCell(lay.category, RecordFields::Text(rs, T("产品类别")));
    line.SetCell(lay.name, RecordFields::Text(rs, T("产品名称")));
    line.SetCell(lay.date, bill.m_strDate);
    line.SetCell(lay.qty, qty);
    line.SetCell(lay.unit, RecordFields::Text(rs, T("单位")));
    line.SetCell(lay.price, price);
    line.SetCell(lay.store, warehouseName(warehouse));
    line.SetCell(lay.settle, bill.m_bCredit ? T("赊帐") : T("现金"));
    line.SetCell(lay.supplier, RecordFields::Text(rs, T("供应商")));
    line.SetCell(lay.productNo, bill.m_strDocNo);
    line.SetCell(lay.warehouse, warehouse);
    // A quantity or price that does not read as a number counts as 0. 12 at 3.5 returns 42, which
    // the caller may add to the total.
    const double amount = ValueText::ReadStored(qty).value_or(0.0) * ValueText::ReadStored(price).value_or(0.0);
    if (withPrice)
        line.SetCell(lay.amount, DbValues::CentsText(amount));
    line.orderLine = rs.GetValue(T("序号")).toLongLong();
    return amount;
}

} // namespace

namespace Purchase {

// Each refusal comes before the first CopyLine, so a refused key leaves the receipt's lines and
// total as they were.
OrderReadResult ReadPurchaseOrder(CDbConnection& conn, CPurchaseBill& bill, const QString& key,
                                  const WarehouseNameOf& warehouseName)
{
    // On a bill of another mode the result is not ok and carries no message, so there is nothing
    // to show.
    if (bill.m_strMode != T("进货单"))
        return {};
    if (key.isEmpty())
        return Refuse(T("请输入采购单编码!"));
    if (!IsDecimalText(key))
        return Refuse(T("请输入采购单编码(数字)!"));
    const qlonglong n = LeadingInt(key);
    // One leading zero is a marker and is cut off: "0123" looks only for document 123, and "00123"
    // for document 0123. A bare "0" leaves nothing to look for and is refused below.
    const bool docNoOnly = key.startsWith(u'0');
    const QString d = docNoOnly ? key.mid(1) : key;
    if (n == 0 && d.isEmpty())
        return Refuse(T("请输入采购单编码或单据编号"), true);

    CRecordset header;
    if (docNoOnly) {
        header.Open(conn, T("SELECT * FROM 采购单 Where 单据编号=?"), {d}, adOpenStatic);
        if (header.IsEOF())
            return Refuse(T("采购单中没有这个单据编号！"));
    } else {
        // The order code has precedence: "123" finds order 123 first, and document 123 is tried
        // only when there is no such order.
        header.Open(conn, T("SELECT * FROM 采购单 Where 采购单编码=?"), {n}, adOpenStatic);
        if (header.IsEOF())
            header.Open(conn, T("SELECT * FROM 采购单 Where 单据编号=?"), {d}, adOpenStatic);
        if (header.IsEOF())
            return Refuse(T("采购单中没有这个采购单编码或单据号！"));
    }
    // The code comes from the header found, not from the key, which may have been a document
    // number.
    const qlonglong q = header.GetValue(T("采购单编码")).toLongLong();
    CRecordset lines;
    lines.Open(conn, T("SELECT * FROM 采购明细 Where 采购单编码=? ORDER BY 序号"), {q}, adOpenStatic);
    if (lines.IsEOF())
        return Refuse(T("采购明细中没有这个采购单编码！"));
    // The amounts are added to the total the receipt already has, so a second order read onto it
    // adds up.
    for (; !lines.IsEOF(); lines.MoveNext())
        bill.m_dTotal += CopyLine(bill, lines, true, warehouseName);
    OrderReadResult r;
    r.ok = true;
    r.find = key;
    return r;
}

OrderReadResult ReadSupplierLines(CDbConnection& conn, CPurchaseBill& bill, const QString& key,
                                  const WarehouseNameOf& warehouseName)
{
    if (bill.m_strMode != T("进货单"))
        return {};
    if (key.isEmpty())
        return Refuse(T("请输入采购单编码,供应商名称!"));
    // The split is at the first ASCII comma, so later commas belong to the supplier: "12,A,B"
    // means order 12 and supplier "A,B". A full-width comma does not count as a separator.
    const int comma = key.indexOf(u',');
    if (comma < 0)
        return Refuse(T("请输入采购单编码,供应商名称(购单编码和供应商名称之间用逗号隔开)!"));
    const QString q = key.left(comma);
    const QString s = key.mid(comma + 1);
    if (!IsWholeNumber(q))
        return Refuse(T("请输入采购单编码(数字)!"));
    CRecordset lines;
    // The order code is trimmed, but the supplier is compared as typed, so a blank after the comma
    // becomes part of the name searched for.
    lines.Open(conn, T("SELECT * FROM 采购明细 Where 供应商=? AND 采购单编码=? ORDER BY 序号"),
               {s, q.trimmed().toLongLong()}, adOpenStatic);
    if (lines.IsEOF())
        return Refuse(T("采购明细中没有采购单编码为") + q + T(",供应商名称为“") + s + T("”的可读数据！"));
    for (; !lines.IsEOF(); lines.MoveNext())
        CopyLine(bill, lines, false, warehouseName);
    OrderReadResult r;
    r.ok = true;
    r.find = s;
    return r;
}

} // namespace Purchase
