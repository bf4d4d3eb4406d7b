// Bill lines: picks, the line card pass, 销售, deleting and selecting lines, door-size rows.
#include "sales/SalesBill.h"

#include "save/LineItemRecord.h"

#include "common/ChoiceGridCtrl.h"
#include "core/Gbk.h"
#include "core/VendaronApp.h"
#include "db/DbValues.h"

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

QString TrimmedFixed(const char* format, double v, const char* dropTail)
{
    QString s = QString::asprintf(format, v).trimmed();
    if (s.endsWith(QLatin1String(dropTail)))
        s.chop(int(qstrlen(dropTail)));
    return s;
}

} // namespace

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

QString CSalesBill::BillCell(int row, int field) const
{
    if (!m_gridBill || field < 0 || field >= SALES_MAX_FIELDS || field > m_nBillFields)
        return {};
    return m_gridBill->GetCellText(row, m_nBillCol[field]);
}

void CSalesBill::SetBillCell(int row, int field, const QString& text)
{
    if (m_gridBill && field > 0 && field < SALES_MAX_FIELDS && field <= m_nBillFields)
        m_gridBill->SetCellText(row, m_nBillCol[field], text);
}

QString CSalesBill::DoorCell(int row, int col) const
{
    return m_gridDoorSize ? m_gridDoorSize->GetCellText(row, col) : QString();
}

void CSalesBill::SetDoorCell(int row, int col, const QString& text)
{
    if (m_gridDoorSize)
        m_gridDoorSize->SetCellText(row, col, text);
}

QString CSalesBill::CatCell(int row, const char* fieldName) const
{
    return m_cat.CellText(row, T(fieldName));
}

int CSalesBill::AddBillRow()
{
    ++m_nBillRows;
    const int row = m_nBillRows - 1;
    if (m_gridBill) {
        m_gridBill->ResizeRows(m_nBillRows);
        m_gridBill->SetRowPixels(row, 18);
        m_gridBill->SetCellText(row, 0, QString::asprintf("%d", row));
    }
    m_lineCredit.resize(size_t(m_nBillRows));
    m_lineCredit[size_t(row)] = {};
    m_lineOrderKey.resize(size_t(m_nBillRows));
    m_lineOrderKey[size_t(row)] = 0;
    return row;
}

int CSalesBill::AddDoorRow()
{
    ++m_nDoorRows;
    const int row = m_nDoorRows - 1;
    if (m_gridDoorSize) {
        m_gridDoorSize->ResizeRows(m_nDoorRows);
        m_gridDoorSize->SetRowPixels(row, 18);
        m_gridDoorSize->SetCellText(row, 0, QString::asprintf("%d", row));
    }
    return row;
}

// ---- Picks --------------------------------------------------------------------------------------

void CSalesBill::LoadHeldFromPick(int r)
{
    HELD_LINE& h = m_held;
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
    if (h.cost == 0)
        h.cost = SalesValue(CatCell(r, "成本价"));
    h.quantity = SalesValue(CatCell(r, "门店数")) + SalesValue(CatCell(r, "仓库数"));
    h.price = SalesValue(h.retailPriceText);
    h.warehouseCode = CatCell(r, "仓库代号");
    h.warehouseName = theApp.GetWarehouseName(h.warehouseCode);
}

void CSalesBill::FillOrderLine(int row, int r, bool partsCode, bool customerFallback)
{
    const bool hadLine = row > 1;
    SetBillCell(row, 2, m_strBillCode);
    SetBillCell(row, 3, CatCell(r, "产品编码"));
    SetBillCell(row, 4, CatCell(r, "产品类别"));
    SetBillCell(row, 5, CatCell(r, "产品名称"));
    SetBillCell(row, 9, CatCell(r, "备注"));
    SetBillCell(row, 10, CatCell(r, "规格型号"));
    SetBillCell(row, 11, CatCell(r, "颜色"));
    SetBillCell(row, 7, T("1"));
    SetBillCell(row, 6, CatCell(r, "单位"));
    SetBillCell(row, 23, CatCell(r, "零售价"));
    SetBillCell(row, 24, CatCell(r, "零售价"));
    SetBillCell(row, 8, T("未下单"));
    SetBillCell(row, 14, m_strDeliveryDate);
    m_held.warehouseCode = CatCell(r, "仓库代号");
    SetBillCell(row, 22, m_held.warehouseCode);
    SetBillCell(row, 25, m_strBillDate);
    if (customerFallback && m_strOrderCustomer.isEmpty() && hadLine)
        m_strOrderCustomer = BillCell(1, 29);
    SetBillCell(row, 29, m_strOrderCustomer);
    m_held.recordedCustomer = m_strOrderCustomer;
    if (partsCode)
        SetBillCell(row, 30, CatCell(r, "产品代号"));
    if (m_gridBill)
        m_gridBill->EnsureCellVisible(row, m_nBillCol[5]);
}

void CSalesBill::AddPickedProduct()
{
    const int r = m_nCatRow;
    if (r < 1)
        return;
    LoadHeldFromPick(r);
    if (IsSalesBill()) {
        if (m_bPopup) {
            PostLineEditor();
            return;
        }
        const bool hadLine = m_nBillRows > 1;
        const int row = AddBillRow();
        SetBillCell(row, 2, m_strBillCode);
        SetBillCell(row, 6, m_strBillDate);
        SetBillCell(row, 3, CatCell(r, "产品编码"));
        SetBillCell(row, 4, CatCell(r, "产品类别"));
        SetBillCell(row, 21, CatCell(r, "规格型号"));
        const QString name = CatCell(r, "产品名称");
        SetBillCell(row, 5, Gbk::ByteLength(name) > 30 ? Gbk::LeftBytes(name, 30) : name);
        SetBillCell(row, 14, CatCell(r, "拼音码"));
        SetBillCell(row, 7, T("1"));
        SetBillCell(row, 8, CatCell(r, "单位"));
        SetBillCell(row, 15, SalesTrimZeros(QString::asprintf("%f", m_held.cost)));
        SetBillCell(row, 9, m_held.retailPriceText);
        SetBillCell(row, 20, m_held.retailPriceText);
        SetBillCell(row, 11, m_bCredit ? T("赊帐") : T("现金"));
        m_held.productNo = SalesShortProductNo(m_held.productNo);
        SetBillCell(row, 16, m_held.productNo);
        SetBillCell(row, 18, CatCell(r, "备注"));
        const QString code = CatCell(r, "仓库代号");
        SetBillCell(row, 19, code);
        SetBillCell(row, 10, theApp.GetWarehouseName(code));
        QString customer = m_strOrderCustomer;
        if (customer.isEmpty() && hadLine)
            customer = BillCell(1, 12);
        SetBillCell(row, 12, customer);
        m_held.recordedCustomer = customer;
        if (m_gridBill)
            m_gridBill->EnsureCellVisible(row, m_nBillCol[5]);
        return;
    }
    if (IsDecoration()) {
        if (m_nBillRows <= 1)
            FillOrderLine(AddBillRow(), r, false, false);
        else
            AddDoorSizeRows(r);
        return;
    }
    FillOrderLine(AddBillRow(), r, IsPartsOrder(), true);
}

void CSalesBill::AddDoorSizeRows(int r)
{
    QString n = CatCell(r, "产品名称");
    const QString s = CatCell(r, "规格型号");
    const QString code = CatCell(r, "产品编码");
    const QString category = CatCell(r, "产品类别");
    const QString unit = CatCell(r, "单位");
    const QChar wideHyphen(0xFF0D); // －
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
        if (j <= 0) {
            mainPart = first;
            second = rest;
        } else {
            mainPart = first + QLatin1Char('-') + rest.left(j);
            second = rest.mid(j + 1);
            const int open = second.indexOf(QLatin1Char('('));
            if (open > 0) {
                const int close = second.indexOf(QLatin1Char(')'), open + 1);
                inner = close < 0 ? QString() : second.mid(open + 1, close - open - 1);
                second = second.left(open);
            }
        }
    }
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
    if (m_gridDoorSize)
        m_gridDoorSize->EnsureCellVisible(row, 3);
}

// ---- The line card --------------------------------------------------------------------------------

void CSalesBill::OnLineEditor()
{
    if (!IsSalesBill() || m_nCatRow < 1)
        return;
    CLineItemData io;
    io.m_strProductCode = CatCell(m_nCatRow, "产品编码");
    io.m_strParty = m_nBillRows > 1 ? BillCell(1, 12) : QString();
    io.m_strCategory = m_held.category;
    io.m_strName = m_held.name;
    io.m_strUnit = m_held.unit;
    io.m_strMaker = m_held.maker;
    io.m_strProductNo = m_held.productNo;
    io.m_strSpec = m_held.spec;
    io.m_dPrice = SalesValue(m_held.retailPriceText);
    io.m_dCost = m_held.cost;
    io.m_dQuantity = m_held.quantity;
    io.m_bSalesMode = 1;
    io.m_strUnit1 = m_held.baseUnit;
    io.m_strUnit2 = m_held.midUnit;
    io.m_strUnit3 = m_held.maxUnit;
    io.m_dUnitRate2 = m_held.factor1;
    io.m_dUnitRate3 = m_held.factor2;
    io.m_strDefaultStore = m_held.warehouseName;
    io.m_nSettleSel = m_bCredit ? 1 : 0;
    if (!m_pfnRunLineEditor || !m_pfnRunLineEditor(io))
        return;
    m_held.spec = io.m_strSpec;
    m_held.unit = io.m_strUnit;
    m_held.remark = io.m_strRemark;
    m_held.employee = io.m_strEmployee;
    m_held.cost = io.m_dCost;
    m_held.quantity = io.m_dQuantity;
    m_held.price = io.m_dPrice;
    m_held.customer = io.m_strParty;
    m_held.store = io.m_strStore;
    m_held.settlement = io.m_strSettle;
    // the number chosen from the product's list (the list itself when none was chosen)
    m_held.lineProductNo = io.m_strProductNoChoice.isEmpty() ? io.m_strProductNo : io.m_strProductNoChoice;
    m_held.pieces = io.m_nPieces;
    m_held.pieceDetail = io.m_strPieces;
    const int before = m_nBillRows;
    OnSell();
    if (m_nBillRows > before)
        m_lineCredit[size_t(m_nBillRows - 1)] = io.m_credit;
    RecalcTotals();
}

// ---- 销售 ------------------------------------------------------------------------------------------

void CSalesBill::OnSell()
{
    UpdateData(true);
    const int r = m_nCatRow;
    if (r <= 0)
        return;
    if (IsSalesBill()) {
        const int row = AddBillRow();
        SetBillCell(row, 2, m_strBillCode);
        SetBillCell(row, 6, m_strBillDate);
        SetBillCell(row, 3, CatCell(r, "产品编码"));
        SetBillCell(row, 4, CatCell(r, "产品类别"));
        SetBillCell(row, 5, CatCell(r, "产品名称"));
        SetBillCell(row, 21, m_held.spec);
        SetBillCell(row, 14, CatCell(r, "拼音码"));
        SetBillCell(row, 15, SalesTrimZeros(QString::asprintf("%f", m_held.cost)));
        SetBillCell(row, 24, QString::asprintf("%d", m_held.pieces));
        SetBillCell(row, 25, m_held.pieceDetail);
        SetBillCell(row, 7, SalesTrimZeros(QString::asprintf("%8.4f", m_held.quantity)));
        SetBillCell(row, 9, DbValues::CentsText(m_held.price, 8));
        SetBillCell(row, 8, m_held.unit);
        SetBillCell(row, 10, m_held.store);
        SetBillCell(row, 11, m_held.settlement);
        if (m_held.customer.isEmpty() && row > 1)
            m_held.customer = BillCell(row - 1, 12);
        SetBillCell(row, 12, m_held.customer);
        SetBillCell(row, 16, m_held.lineProductNo);
        SetBillCell(row, 17, m_held.employee);
        SetBillCell(row, 18, m_held.remark);
        const QString store = m_held.store == T("门店") ? T("成品库") : m_held.store;
        SetBillCell(row, 19, theApp.GetWarehouseCode(store));
    } else if (!IsDecoration()) {
        const int row = AddBillRow();
        SetBillCell(row, 2, m_strBillCode);
        SetBillCell(row, 3, CatCell(r, "产品编码"));
        SetBillCell(row, 4, CatCell(r, "产品类别"));
        SetBillCell(row, 5, CatCell(r, "产品名称"));
        SetBillCell(row, 7, TrimmedFixed("%.3f", m_held.quantity, ".000"));
        SetBillCell(row, 23, TrimmedFixed("%.3f", m_held.price, ".000"));
        SetBillCell(row, 24, TrimmedFixed("%.2f", DbValues::RoundCents(m_held.price * m_held.quantity), ".00"));
        SetBillCell(row, 6, CatCell(r, "单位"));
        SetBillCell(row, 8, T("未下单"));
    }
    EnableControl(IDC_SALES_NEWNAME, true);
    EnableControl(IDC_SALES_PRINT, true);
    m_strFind.clear();
    UpdateData(false);
    if (m_gridBill && m_nBillRows > 1)
        m_gridBill->EnsureCellVisible(m_nBillRows - 1, m_nBillCol[5]);
    FocusFind();
}

// ---- 删除 and selection ---------------------------------------------------------------------------

void CSalesBill::OnDelete()
{
    if (m_nBillSel >= 1 && m_nBillSel < m_nBillRows && m_gridBill && m_gridBill->RemoveRow(m_nBillSel)) {
        m_lineCredit.erase(m_lineCredit.begin() + m_nBillSel);
        if (size_t(m_nBillSel) < m_lineOrderKey.size())
            m_lineOrderKey.erase(m_lineOrderKey.begin() + m_nBillSel);
        --m_nBillRows;
        for (int r = m_nBillSel; r < m_nBillRows; ++r)
            m_gridBill->SetCellText(r, 0, QString::asprintf("%d", r));
        EnableControl(IDC_SALES_NEWNAME, true);
        if (m_nBillSel >= m_nBillRows)
            m_nBillSel = m_nBillRows - 1;
        if (m_nBillSel == 0)
            EnableControl(IDC_SALES_DELETE, false);
    }
    if (m_nDoorSel >= 1 && m_nDoorSel < m_nDoorRows && m_gridDoorSize && m_gridDoorSize->RemoveRow(m_nDoorSel)) {
        --m_nDoorRows;
        for (int r = m_nDoorSel; r < m_nDoorRows; ++r)
            m_gridDoorSize->SetCellText(r, 0, QString::asprintf("%d", r));
        EnableControl(IDC_SALES_NEWNAME, true);
        if (m_nDoorSel >= m_nDoorRows)
            m_nDoorSel = m_nDoorRows - 1;
        if (m_nDoorSel == 0)
            EnableControl(IDC_SALES_DELETE, false);
    }
}

void CSalesBill::OnBillGridFocus(int row)
{
    if (row < 0)
        return;
    m_nBillSel = row;
    EnableControl(IDC_SALES_DELETE, true);
    EnableControl(IDC_SALES_NEWNAME, true);
    EnableControl(IDC_SALES_DISCOUNT, true);
    m_nDoorSel = 0;
    RecalcTotals();
    if (!IsProductionOrder())
        return;
    UpdateData(true);
    m_dTotal = 0;
    for (int r = 1; r < m_nBillRows; ++r) {
        const double amount = SalesValue(BillCell(r, 7).trimmed()) * SalesValue(BillCell(r, 23).trimmed());
        SetBillCell(r, 24, DbValues::CentsText(amount, 8));
        m_dTotal += amount;
    }
    UpdateData(false);
}
