// Bill lines: cells, picks, the line card pass, 销售, deleting and selecting lines, door-size
// rows, the grid work of lines read from an order, 打折.
#include "sales/SalesLines.h"

#include "core/Utf8.h"
#include "sales/SalesBill.h"
#include "sales/BillFields.h"

#include "save/LineItemRecord.h"
#include "save/ProductLineName.h"

#include "common/ChoiceGridCtrl.h"
#include "core/Gbk.h"
#include "core/VendaronApp.h"
#include "db/DbValues.h"
#include "sales/DiscountCalc.h"

namespace {

// Prints v and cuts dropTail when the text ends with exactly that, so whole numbers lose their
// decimals and others keep them in full. With "%.3f" and ".000", 2 gives "2" while 2.5 stays
// "2.500".
QString TrimmedFixed(const char* format, double v, const char* dropTail)
{
    QString s = QString::asprintf(format, v).trimmed();
    if (s.endsWith(QLatin1String(dropTail)))
        s.chop(int(qstrlen(dropTail)));
    return s;
}

} // namespace

// Cuts a comma-separated number list down to its first entry. Leading commas go first, otherwise
// the search below would find one at index 0 and keep the list whole: ",A1,B2" becomes "A1,B2" and
// then "A1". A text of commas alone ends up empty.
QString SalesShortProductNo(QString no)
{
    while (no.startsWith(QLatin1Char(',')))
        no.remove(0, 1);
    const int comma = no.indexOf(QLatin1Char(','));
    if (comma > 0)
        no = no.left(comma);
    return no;
}

// ---- Cells ------------------------------------------------------------------------------------

QString CSalesLines::BillCell(int row, int field) const
{
    // Both bounds are tested before m_nBillCol is indexed, so a field number of a kind with more
    // fields reads as empty here. Field 0 can be read, while SetBillCell refuses it.
    if (!m_bill.m_gridBill || field < 0 || field >= SALES_MAX_FIELDS || field > m_bill.m_nBillFields)
        return {};
    return m_bill.m_gridBill->GetCellText(row, m_bill.m_nBillCol[field]);
}

void CSalesLines::SetBillCell(int row, int field, const QString& text)
{
    // A field the kind does not have is dropped without a message. Line numbers do not pass
    // through here: AddBillRow writes them straight to column 0.
    if (m_bill.m_gridBill && field > 0 && field < SALES_MAX_FIELDS && field <= m_bill.m_nBillFields)
        m_bill.m_gridBill->SetCellText(row, m_bill.m_nBillCol[field], text);
}

QString CSalesLines::DoorCell(int row, int col) const
{
    return m_bill.m_gridDoorSize ? m_bill.m_gridDoorSize->GetCellText(row, col) : QString();
}

void CSalesLines::SetDoorCell(int row, int col, const QString& text)
{
    if (m_bill.m_gridDoorSize)
        m_bill.m_gridDoorSize->SetCellText(row, col, text);
}

QString CSalesLines::CatCell(int row, const char* fieldName) const
{
    return m_bill.m_cat.CellText(row, T(fieldName));
}

// Appends a line and returns its row. m_nBillRows counts the title row, so on an empty bill it
// goes from 1 to 2 and the new line is row 1, the number shown in column 0. m_lineCredit and
// m_lineOrderKey are indexed by grid row and must grow with the grid; OnDelete and ClearBillLines
// shrink them the same way.
int CSalesLines::AddBillRow()
{
    ++m_bill.m_nBillRows;
    const int row = m_bill.m_nBillRows - 1;
    if (m_bill.m_gridBill) {
        m_bill.m_gridBill->ResizeRows(m_bill.m_nBillRows);
        m_bill.m_gridBill->SetRowPixels(row, 18);
        m_bill.m_gridBill->SetCellText(row, 0, QString::asprintf("%d", row));
    }
    m_bill.m_lineCredit.resize(size_t(m_bill.m_nBillRows));
    // Set even after the resize: a list that was already this long would keep an older line's
    // value.
    m_bill.m_lineCredit[size_t(row)] = {};
    m_bill.m_lineOrderKey.resize(size_t(m_bill.m_nBillRows));
    // Key 0 marks a line that came from no order; ConvertOrderLines writes the real key
    // afterwards.
    m_bill.m_lineOrderKey[size_t(row)] = 0;
    return row;
}

// Counts the title row as AddBillRow does, but no side lists hang on these rows, so the count and
// the grid are all that must stay in step.
int CSalesLines::AddDoorRow()
{
    ++m_bill.m_nDoorRows;
    const int row = m_bill.m_nDoorRows - 1;
    if (m_bill.m_gridDoorSize) {
        m_bill.m_gridDoorSize->ResizeRows(m_bill.m_nDoorRows);
        m_bill.m_gridDoorSize->SetRowPixels(row, 18);
        m_bill.m_gridDoorSize->SetCellText(row, 0, QString::asprintf("%d", row));
    }
    return row;
}

// ---- Picks --------------------------------------------------------------------------------------

void CSalesLines::LoadHeldFromPick(int r)
{
    // m_held keeps the product after the catalogue is listed again, so SellHeld and OnLineEditor
    // work from it and not from the catalogue row. The customer, store, settlement, employee and
    // pieces are not loaded here; the line card gives them.
    HELD_LINE& h = m_bill.m_held;
    h.code = CatCell(r, "产品编码");
    h.pinyin = CatCell(r, "拼音码");
    h.category = CatCell(r, "产品类别");
    h.name = CatCell(r, "产品名称");
    h.spec = CatCell(r, "规格型号");
    h.unit = CatCell(r, "单位");
    h.baseUnit = h.unit;
    h.midUnit = CatCell(r, "中间单位");
    h.maxUnit = CatCell(r, "最大单位");
    h.factor1 = int(SalesValue(CatCell(r, "系数1")));
    h.factor2 = int(SalesValue(CatCell(r, "系数2")));
    h.maker = CatCell(r, "生产厂家");
    h.retailPriceText = CatCell(r, "零售价");
    h.productNo = CatCell(r, "产品编号");
    h.remark = CatCell(r, "备注");
    h.cost = SalesValue(CatCell(r, "最后进价"));
    // A last purchase price that reads as 0 gives way to the stored cost price.
    if (h.cost == 0)
        h.cost = SalesValue(CatCell(r, "成本价"));
    // This is the stock, shop plus warehouse (2 and 5 are held as 7). The line card starts from it
    // and gives back the quantity for the line.
    h.quantity = SalesValue(CatCell(r, "门店数")) + SalesValue(CatCell(r, "仓库数"));
    h.price = SalesValue(h.retailPriceText);
    h.warehouseCode = CatCell(r, "仓库代号");
    h.warehouseName = theApp.GetWarehouseName(h.warehouseCode);
}

// Fills a row that AddBillRow has already added. The quantity is 1, so price and amount can both
// take the retail price as it stands. partsCode also writes the product's 产品代号 as the main code;
// customerFallback lets an empty order customer be taken from the first line.
void CSalesLines::FillOrderLine(int row, int r, bool partsCode, bool customerFallback)
{
    const bool hadLine = row > 1;
    SetBillCell(row, OrderField::Link, m_bill.m_strBillCode);
    SetBillCell(row, OrderField::Code, CatCell(r, "产品编码"));
    SetBillCell(row, OrderField::Category, CatCell(r, "产品类别"));
    SetBillCell(row, OrderField::Name, CatCell(r, "产品名称"));
    SetBillCell(row, OrderField::Remark, CatCell(r, "备注"));
    SetBillCell(row, OrderField::Spec, CatCell(r, "规格型号"));
    SetBillCell(row, OrderField::Color, CatCell(r, "颜色"));
    SetBillCell(row, OrderField::Qty, T("1"));
    SetBillCell(row, OrderField::Unit, CatCell(r, "单位"));
    SetBillCell(row, OrderField::Price, CatCell(r, "零售价"));
    SetBillCell(row, OrderField::Amount, CatCell(r, "零售价"));
    SetBillCell(row, OrderField::State, T("未下单"));
    SetBillCell(row, OrderField::Delivery, m_bill.m_strDeliveryDate);
    m_bill.m_held.warehouseCode = CatCell(r, "仓库代号");
    SetBillCell(row, OrderField::WarehouseCode, m_bill.m_held.warehouseCode);
    SetBillCell(row, OrderField::Date, m_bill.m_strBillDate);
    // With row 1 the new line is itself the first, so there is nothing to take a customer from.
    // The one found is stored in m_strOrderCustomer, and later picks use it without looking again.
    if (customerFallback && m_bill.m_strOrderCustomer.isEmpty() && hadLine)
        m_bill.m_strOrderCustomer = BillCell(1, OrderField::Customer);
    SetBillCell(row, OrderField::Customer, m_bill.m_strOrderCustomer);
    // CopyOrderLines puts this customer on the lines it copies.
    m_bill.m_held.recordedCustomer = m_bill.m_strOrderCustomer;
    if (partsCode)
        SetBillCell(row, OrderField::MainCode, CatCell(r, "产品代号"));
    if (m_bill.m_gridBill)
        m_bill.m_gridBill->EnsureCellVisible(row, m_bill.m_nBillCol[OrderField::Name]);
}

void CSalesLines::AddPickedProduct()
{
    const int r = m_bill.m_cat.ChosenRow();
    if (r < 1)
        return;
    // Held before the kinds part ways, because the line card and 销售 use these values after this
    // call has ended. With m_bPopup the card is just posted here, and its line is added later by
    // OnLineEditor.
    LoadHeldFromPick(r);
    if (m_bill.IsSalesBill()) {
        if (m_bill.m_bPopup) {
            m_bill.PostLineEditor();
            return;
        }
        // Taken before AddBillRow raises the count; afterwards the bill would seem to have an
        // earlier line, and the customer would be looked up in the new row itself.
        const bool hadLine = m_bill.m_nBillRows > 1;
        const int row = AddBillRow();
        SetBillCell(row, SalesField::Link, m_bill.m_strBillCode);
        SetBillCell(row, SalesField::Date, m_bill.m_strBillDate);
        SetBillCell(row, SalesField::Code, CatCell(r, "产品编码"));
        SetBillCell(row, SalesField::Category, CatCell(r, "产品类别"));
        SetBillCell(row, SalesField::Spec, CatCell(r, "规格型号"));
        const QString name = CatCell(r, "产品名称");
        SetBillCell(row, SalesField::Name, ProductLineName::Of(name));
        SetBillCell(row, SalesField::Pinyin, CatCell(r, "拼音码"));
        SetBillCell(row, SalesField::Qty, T("1"));
        SetBillCell(row, SalesField::Unit, CatCell(r, "单位"));
        SetBillCell(row, SalesField::Cost, SalesTrimZeros(QString::asprintf("%f", m_bill.m_held.cost)));
        SetBillCell(row, SalesField::Price, m_bill.m_held.retailPriceText);
        SetBillCell(row, SalesField::Amount, m_bill.m_held.retailPriceText);
        SetBillCell(row, SalesField::Settle, m_bill.m_bCredit ? T("赊帐") : T("现金"));
        m_bill.m_held.productNo = SalesShortProductNo(m_bill.m_held.productNo);
        SetBillCell(row, SalesField::ProductNo, m_bill.m_held.productNo);
        SetBillCell(row, SalesField::Remark, CatCell(r, "备注"));
        const QString code = CatCell(r, "仓库代号");
        SetBillCell(row, SalesField::WarehouseCode, code);
        SetBillCell(row, SalesField::Place, theApp.GetWarehouseName(code));
        QString customer = m_bill.m_strOrderCustomer;
        if (customer.isEmpty() && hadLine)
            customer = BillCell(1, SalesField::Customer);
        SetBillCell(row, SalesField::Customer, customer);
        m_bill.m_held.recordedCustomer = customer;
        if (m_bill.m_gridBill)
            m_bill.m_gridBill->EnsureCellVisible(row, m_bill.m_nBillCol[SalesField::Name]);
        return;
    }
    if (m_bill.IsDecoration()) {
        // The count includes the title row, so 1 means no line yet. That pick becomes the order's
        // line; picks made while a line exists go to the door-size grid.
        if (m_bill.m_nBillRows <= 1)
            FillOrderLine(AddBillRow(), r, false, false);
        else
            AddDoorSizeRows(r);
        return;
    }
    FillOrderLine(AddBillRow(), r, m_bill.IsPartsOrder(), true);
}

// Splits a product's name and model into two door-size rows, or four when the name has a bracket.
// "A-B-C(D)" with model "900×2100" gives the main part "A-B", second part "C", inner part "D",
// width "900" and height "2100". The rows are then the main part with quantity 1, the second part
// with width and height, the inner part with the height, and a last row with the height alone.
void CSalesLines::AddDoorSizeRows(int r)
{
    QString n = CatCell(r, "产品名称");
    const QString s = CatCell(r, "规格型号");
    const QString code = CatCell(r, "产品编码");
    const QString category = CatCell(r, "产品类别");
    const QString unit = CatCell(r, "单位");
    const QChar wideHyphen(0xFF0D); // －
    // Wide hyphens become plain ones so that the searches below need to look for one character.
    if (n.indexOf(wideHyphen) > 0)
        n.replace(wideHyphen, QLatin1Char('-'));
    QString mainPart, second, inner;
    const int dash = n.indexOf(QLatin1Char('-'));
    if (dash <= 0) {
        mainPart = n;
    } else {
        const QString first = n.left(dash);
        const QString rest = n.mid(dash + 1);
        const int j = rest.indexOf(QLatin1Char('-'));
        // A single hyphen, "A-B", gives the parts "A" and "B". With more, the first two pieces
        // form the main part and all that follows the second hyphen is the second part.
        if (j <= 0) {
            mainPart = first;
            second = rest;
        } else {
            mainPart = first + QLatin1Char('-') + rest.left(j);
            second = rest.mid(j + 1);
            const int open = second.indexOf(QLatin1Char('('));
            if (open > 0) {
                // A bracket that is never closed leaves the inner part empty, and the second part
                // is still cut at the bracket.
                const int close = second.indexOf(QLatin1Char(')'), open + 1);
                inner = close < 0 ? QString() : second.mid(open + 1, close - open - 1);
                second = second.left(open);
            }
        }
    }
    // A model without × is taken whole as the width, and the height stays "15".
    QString width = s, height = T("15");
    const int times = s.indexOf(QChar(0x00D7)); // ×
    if (times > 0) {
        width = s.left(times);
        height = s.mid(times + 1);
    }
    const int parts = n.indexOf(QLatin1Char('(')) > 0 ? 4 : 2;
    auto newRow = [&] {
        const int row = AddDoorRow();
        SetDoorCell(row, 3, code);
        SetDoorCell(row, 4, category);
        return row;
    };
    int row = newRow();
    SetDoorCell(row, 5, mainPart);
    SetDoorCell(row, 7, T("1"));
    SetDoorCell(row, 8, unit);
    SetDoorCell(row, 19, width);
    // The main part's row has "15" whatever height the model gives; the model's height goes to the
    // rows below.
    SetDoorCell(row, 20, T("15"));
    SetDoorCell(row, 26, QString::asprintf("%d", parts));
    row = newRow();
    SetDoorCell(row, 5, second);
    SetDoorCell(row, 19, width);
    SetDoorCell(row, 20, height);
    if (parts == 4) {
        row = newRow();
        SetDoorCell(row, 6, inner);
        SetDoorCell(row, 20, height);
        row = newRow();
        SetDoorCell(row, 20, height);
    }
    if (m_bill.m_gridDoorSize)
        m_bill.m_gridDoorSize->EnsureCellVisible(row, 3);
}

// ---- The line card --------------------------------------------------------------------------------

void CSalesLines::OnLineEditor()
{
    // the card of the product the pick held (the catalogue may have been listed again since)
    if (!m_bill.IsSalesBill() || m_bill.m_held.code.isEmpty())
        return;
    // The card's price starts from the retail price each time, while model, unit, cost and
    // quantity start from what an earlier card left in m_held, unless the product was held anew.
    // When the card is cancelled or there is no callback, m_held and the bill stay as they were.
    CLineItemData io;
    io.m_strProductCode = m_bill.m_held.code;
    io.m_strParty = m_bill.m_nBillRows > 1 ? BillCell(1, SalesField::Customer) : QString();
    io.m_strCategory = m_bill.m_held.category;
    io.m_strName = m_bill.m_held.name;
    io.m_strUnit = m_bill.m_held.unit;
    io.m_strMaker = m_bill.m_held.maker;
    io.m_strProductNo = m_bill.m_held.productNo;
    io.m_strSpec = m_bill.m_held.spec;
    io.m_dPrice = SalesValue(m_bill.m_held.retailPriceText);
    io.m_dCost = m_bill.m_held.cost;
    io.m_dQuantity = m_bill.m_held.quantity;
    io.m_bSalesMode = 1;
    io.m_strUnit1 = m_bill.m_held.baseUnit;
    io.m_strUnit2 = m_bill.m_held.midUnit;
    io.m_strUnit3 = m_bill.m_held.maxUnit;
    io.m_dUnitRate2 = m_bill.m_held.factor1;
    io.m_dUnitRate3 = m_bill.m_held.factor2;
    io.m_strDefaultStore = m_bill.m_held.warehouseName;
    io.m_nSettleSel = m_bill.m_bCredit ? 1 : 0;
    if (!m_bill.m_pfnRunLineEditor || !m_bill.m_pfnRunLineEditor(io))
        return;
    m_bill.m_held.spec = io.m_strSpec;
    m_bill.m_held.unit = io.m_strUnit;
    m_bill.m_held.remark = io.m_strRemark;
    m_bill.m_held.employee = io.m_strEmployee;
    m_bill.m_held.cost = io.m_dCost;
    m_bill.m_held.quantity = io.m_dQuantity;
    m_bill.m_held.price = io.m_dPrice;
    m_bill.m_held.customer = io.m_strParty;
    m_bill.m_held.store = io.m_strStore;
    m_bill.m_held.settlement = io.m_strSettle;
    // the number chosen from the product's list (the list itself when none was chosen)
    m_bill.m_held.lineProductNo = io.m_strProductNoChoice.isEmpty() ? io.m_strProductNo : io.m_strProductNoChoice;
    m_bill.m_held.pieces = io.m_nPieces;
    m_bill.m_held.pieceDetail = io.m_strPieces;
    // SellHeld returns nothing, so the row count tells whether it added a line. The credit must
    // wait until then, because AddBillRow resets the entry of the new row.
    const int before = m_bill.m_nBillRows;
    SellHeld();
    if (m_bill.m_nBillRows > before)
        m_bill.m_lineCredit[size_t(m_bill.m_nBillRows - 1)] = io.m_credit;
    m_bill.RecalcTotals();
}

// ---- 销售 ------------------------------------------------------------------------------------------

void CSalesLines::OnSell()
{
    // the product the catalogue shows chosen; none chosen (after a refill, say): nothing sold
    const int r = m_bill.m_cat.ChosenRow();
    if (r < 1) {
        m_bill.UpdateData(true);
        m_bill.ShowOutcome(CSaveOutcome::Refusal(SelectProductText()));
        return;
    }
    // Loading the same product again would throw away the quantity, price and unit entered on the
    // card, so the row is read just when another code is held.
    if (CatCell(r, "产品编码") != m_bill.m_held.code)
        LoadHeldFromPick(r);
    SellHeld();
}

// Forms the line from m_held alone, which lets 销售 and the line card share it. A decoration order
// gets no line here, but its buttons, find text and focus are set as for the other kinds.
void CSalesLines::SellHeld()
{
    // The screen is read first because UpdateData(false) below writes the members back; without
    // this, entries not yet fetched would be replaced by old values.
    m_bill.UpdateData(true);
    const HELD_LINE& h = m_bill.m_held;
    if (h.code.isEmpty())
        return;
    if (m_bill.IsSalesBill()) {
        const int row = AddBillRow();
        SetBillCell(row, SalesField::Link, m_bill.m_strBillCode);
        SetBillCell(row, SalesField::Date, m_bill.m_strBillDate);
        SetBillCell(row, SalesField::Code, h.code);
        SetBillCell(row, SalesField::Category, h.category);
        SetBillCell(row, SalesField::Name, h.name);
        SetBillCell(row, SalesField::Spec, m_bill.m_held.spec);
        SetBillCell(row, SalesField::Pinyin, h.pinyin);
        SetBillCell(row, SalesField::Cost, SalesTrimZeros(QString::asprintf("%f", m_bill.m_held.cost)));
        SetBillCell(row, SalesField::Pieces, QString::asprintf("%d", m_bill.m_held.pieces));
        SetBillCell(row, SalesField::PieceList, m_bill.m_held.pieceDetail);
        SetBillCell(row, SalesField::Qty, SalesTrimZeros(QString::asprintf("%8.4f", m_bill.m_held.quantity)));
        SetBillCell(row, SalesField::Price, DbValues::CentsText(m_bill.m_held.price, 8));
        SetBillCell(row, SalesField::Unit, m_bill.m_held.unit);
        SetBillCell(row, SalesField::Place, m_bill.m_held.store);
        SetBillCell(row, SalesField::Settle, m_bill.m_held.settlement);
        // A line without a customer takes the one of the line before and keeps it in m_held for
        // the next sale. Row 1 has just the title row above it, hence row > 1.
        if (m_bill.m_held.customer.isEmpty() && row > 1)
            m_bill.m_held.customer = BillCell(row - 1, SalesField::Customer);
        SetBillCell(row, SalesField::Customer, m_bill.m_held.customer);
        SetBillCell(row, SalesField::ProductNo, m_bill.m_held.lineProductNo);
        SetBillCell(row, SalesField::Employee, m_bill.m_held.employee);
        SetBillCell(row, SalesField::Remark, m_bill.m_held.remark);
        // 门店 is looked up under the code of 成品库, while the place cell written above still shows
        // 门店.
        const QString store = m_bill.m_held.store == T("门店") ? T("成品库") : m_bill.m_held.store;
        SetBillCell(row, SalesField::WarehouseCode, theApp.GetWarehouseCode(store));
    } else if (!m_bill.IsDecoration()) {
        const int row = AddBillRow();
        SetBillCell(row, OrderField::Link, m_bill.m_strBillCode);
        SetBillCell(row, OrderField::Code, h.code);
        SetBillCell(row, OrderField::Category, h.category);
        SetBillCell(row, OrderField::Name, h.name);
        // Quantity 2.5 at price 120 gives "2.500", "120" and the amount "300". The product is
        // rounded to cents before it is printed.
        SetBillCell(row, OrderField::Qty, TrimmedFixed("%.3f", m_bill.m_held.quantity, ".000"));
        SetBillCell(row, OrderField::Price, TrimmedFixed("%.3f", m_bill.m_held.price, ".000"));
        SetBillCell(row, OrderField::Amount, TrimmedFixed("%.2f", DbValues::RoundCents(m_bill.m_held.price * m_bill.m_held.quantity), ".00"));
        SetBillCell(row, OrderField::Unit, h.unit);
        SetBillCell(row, OrderField::State, T("未下单"));
    }
    m_bill.EnableControl(IDC_SALES_NEWNAME, true);
    m_bill.EnableControl(IDC_SALES_PRINT, true);
    m_bill.m_strFind.clear();
    m_bill.UpdateData(false);
    if (m_bill.m_gridBill && m_bill.m_nBillRows > 1)
        m_bill.m_gridBill->EnsureCellVisible(m_bill.m_nBillRows - 1, m_bill.m_nBillCol[BillField::Name]);
    m_bill.FocusFind();
}

// ---- 删除 and selection ---------------------------------------------------------------------------

void CSalesLines::OnDelete()
{
    // each grid's chosen row goes; the choice then passes to the row that moved into its
    // place (or the new last row) and shows there, so that a second 删除 removes the row seen
    // chosen
    const int billSel = m_bill.BillSel();
    // Read before the bill grid changes, since OnBillGridFocus clears the door-size choice.
    const int doorSel = m_bill.DoorSel();
    if (billSel >= 1 && m_bill.m_gridBill->RemoveRow(billSel)) {
        CGridCtrl& grid = *m_bill.m_gridBill;
        // Both side lists lose the same index as the grid, or the credits and order keys of the
        // lines below would end up on their neighbours. This waits for RemoveRow to succeed, so a
        // refused removal changes nothing.
        m_bill.m_lineCredit.erase(m_bill.m_lineCredit.begin() + billSel);
        if (size_t(billSel) < m_bill.m_lineOrderKey.size())
            m_bill.m_lineOrderKey.erase(m_bill.m_lineOrderKey.begin() + billSel);
        --m_bill.m_nBillRows;
        for (int r = billSel; r < m_bill.m_nBillRows; ++r)
            grid.SetCellText(r, 0, QString::asprintf("%d", r));
        m_bill.EnableControl(IDC_SALES_NEWNAME, true);
        grid.ChooseRow(std::min(billSel, m_bill.m_nBillRows - 1), std::max(1, grid.GetHeaderCols()));
        if (m_bill.BillSel() == 0)
            m_bill.EnableControl(IDC_SALES_DELETE, false);
    }
    if (doorSel >= 1 && m_bill.m_gridDoorSize->RemoveRow(doorSel)) {
        CGridCtrl& grid = *m_bill.m_gridDoorSize;
        --m_bill.m_nDoorRows;
        for (int r = doorSel; r < m_bill.m_nDoorRows; ++r)
            grid.SetCellText(r, 0, QString::asprintf("%d", r));
        m_bill.EnableControl(IDC_SALES_NEWNAME, true);
        grid.ChooseRow(std::min(doorSel, m_bill.m_nDoorRows - 1), std::max(1, grid.GetHeaderCols()));
        if (m_bill.DoorSel() == 0)
            m_bill.EnableControl(IDC_SALES_DELETE, false);
    }
}

// Besides moving the choice, this works out a production order's amounts and total again from the
// quantity and price cells, so changes to those cells are picked up when the focus moves.
void CSalesLines::OnBillGridFocus(int row)
{
    if (row < 0)
        return;
    // the line the grid's focus moved to is the chosen one (the title row chooses none); a
    // chosen door-size row is chosen no more
    if (m_bill.m_gridBill && m_bill.m_gridBill->GetChosenRow() != row)
        m_bill.m_gridBill->ChooseRow(row, std::max(1, m_bill.m_gridBill->GetFocusedCell().col));
    m_bill.EnableControl(IDC_SALES_DELETE, true);
    m_bill.EnableControl(IDC_SALES_NEWNAME, true);
    m_bill.EnableControl(IDC_SALES_DISCOUNT, true);
    if (m_bill.m_gridDoorSize)
        m_bill.m_gridDoorSize->ClearChoice();
    m_bill.RecalcTotals();
    if (!m_bill.IsProductionOrder())
        return;
    m_bill.UpdateData(true);
    // Set after the screen was read, otherwise the total shown there would come back. Quantity 3
    // at price 12.5 adds 37.5.
    m_bill.m_dTotal = 0;
    for (int r = 1; r < m_bill.m_nBillRows; ++r) {
        const double amount = SalesValue(BillCell(r, OrderField::Qty).trimmed()) * SalesValue(BillCell(r, OrderField::Price).trimmed());
        SetBillCell(r, OrderField::Amount, DbValues::CentsText(amount, 8));
        m_bill.m_dTotal += amount;
    }
    m_bill.UpdateData(false);
}

// ---- Lines read from elsewhere ------------------------------------------------------------------

// Grid rows cut back to the title row before an order's lines replace them.
void CSalesLines::ClearBillLines()
{
    // One entry stays in each list for the title row, so that a grid row and its list index remain
    // the same number.
    m_bill.m_nBillRows = 1;
    m_bill.m_lineCredit.assign(1, {});
    m_bill.m_lineOrderKey.assign(1, 0);
    if (m_bill.m_gridBill)
        m_bill.m_gridBill->ResizeRows(1);
}

// The title must match in full: 规格型号 is set left, but a column titled 规格 is centred. DT_NOPREFIX
// draws an ampersand in a name as it is instead of underlining the next letter.
void CSalesLines::SetAlignedCell(CGridCtrl* grid, int row, int col, const QString& title, const QString& text)
{
    if (!grid)
        return;
    GRID_CELL cell;
    cell.nRow = row;
    cell.nCol = col;
    cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
    cell.strText = text;
    const bool left = title == T("产品名称") || title == T("产品类别") || title == T("规格型号");
    cell.nFormat = (left ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    grid->SetCell(&cell);
}

void CSalesLines::ClearDoorRows()
{
    m_bill.m_nDoorRows = 1;
    if (m_bill.m_gridDoorSize)
        m_bill.m_gridDoorSize->ResizeRows(1);
}

void CSalesLines::SetAlignedBillCell(int row, int col, const QString& title, const QString& text)
{
    SetAlignedCell(m_bill.m_gridBill, row, col, title, text);
}

void CSalesLines::SetAlignedDoorCell(int row, int col, const QString& title, const QString& text)
{
    SetAlignedCell(m_bill.m_gridDoorSize, row, col, title, text);
}

void CSalesLines::RedrawBill()
{
    if (m_bill.m_gridBill)
        m_bill.m_gridBill->Invalidate();
}

void CSalesLines::RedrawBillRow(int row)
{
    if (m_bill.m_gridBill)
        m_bill.m_gridBill->RedrawRow(row);
}

void CSalesLines::RedrawDoors()
{
    if (m_bill.m_gridDoorSize)
        m_bill.m_gridDoorSize->Invalidate();
}

// ---- 打折 of the entry screen ------------------------------------------------------------------------

void CSalesLines::OnDiscount()
{
    if (!m_bill.IsSalesBill() || m_bill.m_nBillRows <= 1 || !m_bill.m_pfnRunDiscount)
        return;
    // The count includes the title row, so the last line is at one less.
    const int row = m_bill.m_nBillRows - 1;
    const double price = SalesValue(BillCell(row, SalesField::Price).trimmed());
    double discount = 100;
    double discounted = 0;
    if (!m_bill.m_pfnRunDiscount(price, discount, discounted))
        return;
    SetBillCell(row, SalesField::Price, DbValues::CentsText(discounted, 8));
    // At 100 the remark stays as it is, though the price is written all the same. The prefix goes
    // in front of the old remark, and a second discount starts from the price the first one wrote,
    // so the prefixes add up.
    if (discount != 100)
        SetBillCell(row, SalesField::Remark, DiscountCalc::RemarkPrefix(discount) + BillCell(row, SalesField::Remark));
    m_bill.RecalcTotals();
}
