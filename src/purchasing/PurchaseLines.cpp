/*
 * Adds lines to a purchase bill from the catalogue, the line-item card or a new product, and
 * rewrites or removes lines already there. The add functions fetch the layout for the bill's mode,
 * append a line and fill its cells by the layout's positions, as the columns differ between modes.
 * The bill's code and date must be set before a line is added, because they are copied into it;
 * later changes reach the lines through SetDate, SetSettlement and DocNoChanged. The total is kept
 * by hand: AddDirectLine raises it and DeleteLine lowers it.
 */
#include "purchasing/PurchaseLines.h"

#include "core/Utf8.h"
#include "save/ProductLineName.h"
#include "save/Values.h"

#include "core/Gbk.h"
#include "core/VendaronApp.h"
#include "db/ValueText.h"

namespace PurchaseLines {

namespace {

QString Settle(const CPurchaseBill& bill)
{
    return bill.m_bCredit ? T("赊帐") : T("现金");
}

QString StoreName(const CatalogProduct& p)
{
    // The application's warehouse name wins when it is set; the product's own store is the
    // fallback.
    return theApp.m_strWarehouseName.isEmpty() ? p.store : theApp.m_strWarehouseName;
}

// "%8.4f" / "%8.3f" without the trailing zeros and point
QString Trimmed(const char* format, double v)
{
    // The field width of 8 pads short numbers with blanks on the left, which trimmed() takes off:
    // 12.5 through "%8.3f" becomes "  12.500" and ends as "12.5".
    return ValueText::WithoutTrailingZeros(QString::asprintf(format, v).trimmed());
}

// 供应商 of the line above when the product names none
QString SupplierOrAbove(const CPurchaseBill& bill, const QString& supplier, int supplierPos)
{
    // The new line is already in m_lines when this runs, so the line above sits at size() - 2:
    // with three lines that is index 1. The first line has none above it and keeps its empty
    // supplier.
    if (!supplier.isEmpty() || bill.m_lines.size() < 2)
        return supplier;
    return bill.m_lines[bill.m_lines.size() - 2].Cell(supplierPos);
}

} // namespace

void AddDirectLine(CPurchaseBill& bill, const CatalogProduct& p, QStringList* unitChoices)
{
    const PurchaseLayout lay = bill.Layout();
    PurchaseLine& l = bill.AppendLine();
    l.SetCell(lay.link, bill.m_strCode);
    l.SetCell(lay.code, p.code);
    l.SetCell(lay.category, p.category);
    // An order line gets its own set of cells, without pinyin, settlement or store, and returns
    // early, so unitChoices stays as the caller passed it.
    if (bill.m_strMode == T("采购单")) {
        l.SetCell(lay.name, ProductLineName::Of(p.name, p.spec));
        l.SetCell(lay.unit, p.unit1);
        l.SetCell(lay.onHand, p.warehouseQty);
        l.SetCell(lay.qty, T("1"));
        l.SetCell(lay.price, p.priceText);
        l.SetCell(lay.amount, p.priceText);
        l.SetCell(lay.supplier, p.supplier);
        l.SetCell(lay.mark, T("0"));
        l.SetCell(lay.remark, p.remark);
        l.SetCell(lay.warehouse, p.warehouseCode);
        l.SetCell(lay.date, bill.m_strDate);
        bill.m_dTotal += p.price;
        return;
    }
    l.SetCell(lay.name, ProductLineName::Of(p.name, p.spec, bill.m_strMode == T("进货单") ? p.color : QString()));
    // Position 0 counts as a column this mode's layout does not have.
    if (lay.pinyin)
        l.SetCell(lay.pinyin, p.pinyin);
    l.SetCell(lay.date, bill.m_strDate);
    l.SetCell(lay.unit, p.unit1);
    l.SetCell(lay.qty, T("1"));
    l.SetCell(lay.price, p.priceText);
    l.SetCell(lay.amount, p.priceText);
    bill.m_dTotal += p.price;
    l.SetCell(lay.settle, Settle(bill));
    l.SetCell(lay.supplier, bill.m_strMode == T("进货单") ? SupplierOrAbove(bill, p.supplier, lay.supplier) : p.supplier);
    l.SetCell(lay.productNo, bill.m_strDocNo);
    l.SetCell(lay.remark, p.remark);
    l.SetCell(lay.warehouse, p.warehouseCode);
    l.SetCell(lay.store, StoreName(p));
    // A null pointer skips the list. It is cleared first, so a product with neither a second nor a
    // third unit leaves it empty; the units 个, 盒 and 箱 give 盒, 个, 箱.
    if (unitChoices) {
        unitChoices->clear();
        if (!p.unit2.isEmpty())
            *unitChoices << p.unit2 << p.unit1;
        if (!p.unit3.isEmpty())
            *unitChoices << p.unit3;
    }
}

// Quantity, price, store, unit and settlement come from the card, while code, category and pinyin
// come from the product. Unlike AddDirectLine, this sets neither the amount cell nor m_dTotal. The
// warehouse code is looked up from the card's store, so it follows the choice made there and not
// the product's own warehouse.
void AddEditorLine(CPurchaseBill& bill, const CatalogProduct& p, const CLineItemData& d)
{
    const PurchaseLayout lay = bill.Layout();
    PurchaseLine& l = bill.AppendLine();
    l.SetCell(lay.link, bill.m_strCode);
    l.SetCell(lay.code, p.code);
    l.SetCell(lay.category, p.category);
    l.SetCell(lay.name, ProductLineText(p.name, d.m_strSpec));
    l.SetCell(lay.date, bill.m_strDate);
    l.SetCell(lay.pinyin, p.pinyin);
    l.SetCell(lay.pieces, QString::asprintf("%d", d.m_nPieces));
    l.SetCell(lay.pieceDetail, d.m_strPieces);
    l.SetCell(lay.qty, Trimmed("%8.4f", d.m_dQuantity));
    l.SetCell(lay.price, Trimmed("%8.3f", d.m_dPrice));
    l.SetCell(lay.store, d.m_strStore);
    l.SetCell(lay.settle, d.m_strSettle);
    l.SetCell(lay.unit, d.m_strUnit);
    l.SetCell(lay.supplier, SupplierOrAbove(bill, d.m_strParty, lay.supplier));
    l.SetCell(lay.productNo, d.m_strProductNo);
    l.SetCell(lay.employee, d.m_strEmployee);
    l.SetCell(lay.remark, d.m_strRemark);
    l.SetCell(lay.warehouse, theApp.GetWarehouseCode(d.m_strStore));
    l.credit = d.m_credit;
}

void AddNewProductLine(CPurchaseBill& bill, const CatalogProduct& p)
{
    const PurchaseLayout lay = bill.Layout();
    PurchaseLine& l = bill.AppendLine();
    l.SetCell(lay.link, bill.m_strCode);
    l.SetCell(lay.code, p.code);
    // The category is the bill's current one, not the product's.
    l.SetCell(lay.category, bill.m_strCurCategory);
    l.SetCell(lay.name, ProductLineText(p.name, p.spec));
    l.SetCell(lay.date, bill.m_strDate);
    l.SetCell(lay.qty, T("1"));
    l.SetCell(lay.unit, p.unit1);
    l.SetCell(lay.store, StoreName(p));
    l.SetCell(lay.settle, Settle(bill));
    l.SetCell(lay.supplier, p.supplier);
    l.SetCell(lay.productNo, bill.m_strDocNo);
    l.SetCell(lay.remark, p.remark);
    l.SetCell(lay.warehouse, p.warehouseCode);
}

void FillLineItem(CLineItemData& d, const CPurchaseBill& bill, const CatalogProduct& p, const QString& pendingSupplier)
{
    d.m_bSalesMode = 0;
    d.m_strProductCode = p.code;
    d.m_strParty = pendingSupplier;
    d.m_strCategory = p.category;
    d.m_strName = p.name;
    d.m_strSpec = p.spec;
    d.m_strUnit = p.unit1;
    d.m_strMaker = p.maker;
    d.m_dPrice = p.price;
    d.m_strUnit1 = p.unit1;
    d.m_strUnit2 = p.unit2;
    d.m_strUnit3 = p.unit3;
    // The numbering shifts by one: the product's rate1 belongs to the card's second unit and rate2
    // to its third.
    d.m_dUnitRate2 = p.rate1;
    d.m_dUnitRate3 = p.rate2;
    d.m_dCost = p.price;
    d.m_nSettleSel = bill.m_bCredit ? 1 : 0;
    d.m_strDefaultStore = p.store;
}

void SetSettlement(CPurchaseBill& bill, const QString& settle)
{
    const int pos = bill.Layout().settle;
    for (PurchaseLine& l : bill.m_lines)
        l.SetCell(pos, settle);
}

void SetDate(CPurchaseBill& bill, const QString& date)
{
    const int pos = bill.Layout().date;
    for (PurchaseLine& l : bill.m_lines)
        l.SetCell(pos, date);
}

QString DocNoChanged(CPurchaseBill& bill)
{
    if (!bill.IsReceipt())
        return {};
    // Lengths are counted in GBK bytes, where a Chinese character takes two, so the limit of 6 is
    // reached by three of them. A refusal returns before the loop, leaving the lines with their
    // old number.
    const int bytes = Gbk::ByteLength(bill.m_strDocNo);
    if (bill.m_bOrderNo && bytes > 6)
        return T("订单号长度不能大于6");
    if (!bill.m_bOrderNo && bytes > 10)
        return T("单据编号长度不能大于10");
    const int pos = bill.Layout().productNo;
    for (PurchaseLine& l : bill.m_lines)
        l.SetCell(pos, bill.m_strDocNo);
    return {};
}

QString OrderNumber(const QString& docNo)
{
    // "7" becomes "007", "12345678" becomes "123456", and an empty number becomes "000".
    QString s = Gbk::LeftBytes(docNo, 6);
    while (Gbk::ByteLength(s) < 3)
        s.prepend(QLatin1Char('0'));
    return s;
}

void DeleteLine(CPurchaseBill& bill, int index)
{
    if (index < 0 || index >= bill.m_lines.size())
        return;
    // The amount has to be read while the line still exists, so the subtraction comes before the
    // removal.
    bill.m_dTotal -= Values::Lenient(bill.m_lines[index].Cell(bill.Layout().amount));
    bill.m_lines.remove(index);
}

} // namespace PurchaseLines
