// Reading a production order into the bill (a sales bill converts its lines, an order copies
// them, a parts order takes their parts), the customer lookups and the looks at one line.
//
// Reading writes nothing: the sales bill remembers which order line each read line came from
// and its save marks the header and the order lines in its transaction.
#include "sales/SalesBill.h"

#include "db/ValueText.h"

#include "common/ChoiceGridCtrl.h"
#include "common/SaveBoxes.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"

#include <QHash>

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

// The integer at the start of a text as atoi reads it (0 when there is none or it is too long).
qlonglong LeadingNumber(const QString& text)
{
    return ValueText::LeadingInteger(text);
}

QString Field(const CRecordset& rs, const QString& name)
{
    return rs.HasField(name) ? theApp.GetFieldText(rs, name) : QString();
}

// Copied lines keep no production progress of the order they came from: 工序, the workshop
// fields, 检验记录, 收款记录 as the copy sets it, and the dates of the later steps.
constexpr int kProgressFields[] = {15, 16, 17, 18, 19, 20, 21, 31, 32, 34};

// A product as the order's lines look it up: its name and model as stored, and the texts a
// sales line takes from it.
struct OrderProduct {
    QVariant name, spec;
    QString retail, numbers;
    // The line's name and model are exactly the product's (the lookup by code, name and
    // model finds it); any other case asks the database.
    bool Matches(const QString& lineName, const QString& lineSpec) const
    {
        const bool specText = spec.isNull() || spec.typeId() == QMetaType::QString;
        return name.typeId() == QMetaType::QString && name.toString() == lineName && specText &&
               (spec.isNull() ? QString() : spec.toString()) == lineSpec;
    }
};

// The products of the order's unsold lines, read together by code.
QHash<qlonglong, OrderProduct> ReadOrderProducts(CDbConnection& conn, CRecordset& lines)
{
    QList<qlonglong> codes;
    for (lines.MoveFirst(); !lines.IsEOF(); lines.MoveNext())
        if (Field(lines, T("收款记录")).trimmed().isEmpty())
            codes << LeadingNumber(Field(lines, T("产品编码")));
    lines.MoveFirst();
    QHash<qlonglong, OrderProduct> products;
    StockWriter::ForCodes(conn, T("SELECT 产品编码, 产品名称, 规格型号, 零售价, 产品编号 FROM 产品 WHERE 产品编码"), codes,
                          [&](const CRecordset& rs) {
                              products.insert(rs.GetValue(0).toLongLong(),
                                              {rs.GetValue(1), rs.GetValue(2), Field(rs, T("零售价")),
                                               Field(rs, T("产品编号"))});
                          });
    return products;
}

} // namespace

qlonglong CSalesBill::OrderLineKey(int row) const
{
    return row > 0 && size_t(row) < m_lineOrderKey.size() ? m_lineOrderKey[size_t(row)] : 0;
}

void CSalesBill::OnReadOrder()
{
    CBoxQuestions ask;
    const CSaveOutcome outcome = ReadOrder(ask);
    ShowSaveOutcome(outcome);
    if (outcome == SaveStatus::Refused || (outcome.Saved() && !outcome.message.isEmpty()))
        FocusFind();
}

CSaveOutcome CSalesBill::ReadOrder(CSaveQuestions& ask)
{
    UpdateData(true);
    if (m_strFind.isEmpty())
        return CSaveOutcome::Refusal(T("请输入生产单编码"));
    const qlonglong n = LeadingNumber(m_strFind);
    QString t = m_strFind;
    if (t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    if (n == 0 && t.isEmpty()) {
        m_strFind.clear();
        UpdateData(false);
        return CSaveOutcome::Refusal(T("请输入生产单编码或单据编号(单据编号前面请多加一个0)!"));
    }
    CDbConnection& conn = *theApp.m_pConnection;
    try {
        CRecordset order;
        if (n != 0) {
            order.OpenReadOnly(conn, T("SELECT * FROM 生产单 Where 生产单编码=?"), {n});
            if (order.IsEOF())
                order.OpenReadOnly(conn, T("SELECT * FROM 生产单 Where 单据编号=?"), {t});
            if (order.IsEOF())
                return CSaveOutcome::Refusal(T("生产单中没有这个生产单编码或单据编号！"));
        } else {
            order.OpenReadOnly(conn, T("SELECT * FROM 生产单 Where 单据编号=?"), {t});
            if (order.IsEOF())
                return CSaveOutcome::Refusal(T("生产单中没有这个单据编号！"));
        }
        const qlonglong c = LeadingNumber(Field(order, T("生产单编码")));
        const QString handler = Field(order, T("经手人"));
        if (IsSalesBill()) {
            // a second read of the same order would sell its lines twice
            const QString code = QString::number(c);
            for (int r = 1; r < m_nBillRows; ++r) {
                if (BillCell(r, 23).trimmed() == code) {
                    if (!ask.Confirm(T("这个生产单已经读入，还要再读入吗？")))
                        return CSaveOutcome::Stop();
                    break;
                }
            }
        }
        // a sales bill never sells an order line twice: lines an earlier sale took (their
        // 收款记录 is set) stay out, and so does the advance that sale took off
        int sold = 0, all = 0;
        if (IsSalesBill()) {
            CRecordset marks;
            marks.OpenReadOnly(conn, T("SELECT 收款记录 FROM 生产明细 Where 生产单编码=?"), {c});
            for (; !marks.IsEOF(); marks.MoveNext(), ++all)
                if (!Field(marks, T("收款记录")).trimmed().isEmpty())
                    ++sold;
            if (all > 0 && sold == all)
                return CSaveOutcome::Refusal(T("这个生产单已经销售过，不能再读入！"));
            if (sold > 0)
                ask.Notify(T("这个生产单有%1行已经销售过，这些行不再读入，已收订金也不再扣除！").arg(sold));
        }
        const double received = SalesValue(Field(order, T("已收金额")));
        if (received > 0 && sold == 0) {
            m_dDeposit = received;
            UpdateData(false);
        }
        // a sales bill needs a few fields of each line, a copy all of them
        const QString fields = IsSalesBill() ? T("序号, 产品编码, 产品类别, 产品名称, 规格, 单位, 数量, 单价, 客户, "
                                                 "备注, 技术要求, 面料, 仓库代号, 收款记录")
                                             : T("*");
        CRecordset lines;
        lines.OpenReadOnly(conn, T("SELECT ") + fields + T(" FROM 生产明细 Where 生产单编码=? ORDER BY 序号"), {c});
        if (lines.IsEOF())
            return CSaveOutcome::Refusal(T("生产明细中没有这个生产单编码！"));
        if (IsProductionOrder() || IsDecoration()) {
            if (!CopyOrderLines(lines))
                return CSaveOutcome::Done(T("门窗尺寸中没有这个生产明细序号！"));
        } else if (IsPartsOrder()) {
            TakeOrderParts(lines, ask);
        } else {
            ConvertOrderLines(lines, c, handler, ask);
        }
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    return CSaveOutcome::Done();
}

// Sales bills: the order's lines appended as sales lines.
void CSalesBill::ConvertOrderLines(CRecordset& lines, qlonglong c, const QString& handler, CSaveQuestions& ask)
{
    CDbConnection& conn = *theApp.m_pConnection;
    const QString mark = QString::asprintf("[%lld]", c);
    bool any = false;
    const QHash<qlonglong, OrderProduct> known = ReadOrderProducts(conn, lines);
    for (; !lines.IsEOF(); lines.MoveNext()) {
        if (!Field(lines, T("收款记录")).trimmed().isEmpty())
            continue; // sold by an earlier bill
        const QString code = Field(lines, T("产品编码"));
        QString name = Field(lines, T("产品名称"));
        QString spec = Field(lines, T("规格"));
        const qlonglong productCode = LeadingNumber(code);
        QString retail, numbers;
        if (const auto it = known.constFind(productCode); it != known.constEnd() && it->Matches(name, spec)) {
            retail = it->retail;
            numbers = it->numbers;
        } else {
            CRecordset product;
            product.OpenReadOnly(conn,
                                 T("SELECT 产品名称, 规格型号, 零售价, 产品编号 FROM 产品 Where 产品编码=? AND "
                                   "产品名称=? AND COALESCE(规格型号,'')=?"),
                                 {productCode, name, spec});
            if (product.IsEOF()) {
                const QString question = T("订单中的产品已与产品库中的产品不符！\r\n") + T("产品编码：") + code +
                                         T(" 产品名称：") + name + T(" 规格型号：") + spec + T("\r\n\r\n还要读入吗？");
                if (!ask.Confirm(question))
                    continue;
                product.OpenReadOnly(conn, T("SELECT 产品名称, 规格型号, 零售价, 产品编号 FROM 产品 Where 产品编码=?"),
                                     {productCode});
                if (product.IsEOF())
                    continue;
                name = Field(product, T("产品名称"));
                spec = Field(product, T("规格型号"));
            }
            retail = Field(product, T("零售价"));
            numbers = Field(product, T("产品编号"));
        }
        const int row = AddBillRow();
        SetBillCell(row, 2, m_strBillCode);
        SetBillCell(row, 3, code);
        SetBillCell(row, 4, Field(lines, T("产品类别")));
        SetBillCell(row, 5, name);
        SetBillCell(row, 21, spec);
        SetBillCell(row, 8, Field(lines, T("单位")));
        const QString qty = Field(lines, T("数量"));
        SetBillCell(row, 7, qty.isEmpty() ? T("0") : qty);
        QString price = Field(lines, T("单价"));
        if (price.isEmpty() || price == T("0"))
            price = retail;
        SetBillCell(row, 9, price);
        SetBillCell(row, 16, SalesShortProductNo(numbers));
        SetBillCell(row, 23, QString::number(c));
        SetBillCell(row, 18, mark + Field(lines, T("面料")) + QLatin1Char(' ') + Field(lines, T("技术要求")) +
                                 QLatin1Char(' ') + Field(lines, T("备注")));
        const QString warehouse = Field(lines, T("仓库代号"));
        SetBillCell(row, 19, warehouse);
        SetBillCell(row, 10, theApp.GetWarehouseName(warehouse));
        SetBillCell(row, 11, m_bCredit ? T("赊帐") : T("现金"));
        SetBillCell(row, 12, Field(lines, T("客户")));
        SetBillCell(row, 17, handler);
        SetBillCell(row, 6, m_strBillDate);
        m_lineOrderKey[size_t(row)] = LeadingNumber(Field(lines, T("序号")));
        any = true;
    }
    if (any) {
        m_readOrders.removeAll(c);
        m_readOrders << c;
    }
    UpdateData(false);
    RecalcTotalsPlain();
}

// Grid rows cut back to the title row before an order's lines replace them.
void CSalesBill::ClearBillLines()
{
    m_nBillRows = 1;
    m_nBillSel = 0;
    m_lineCredit.assign(1, {});
    m_lineOrderKey.assign(1, 0);
    if (m_gridBill)
        m_gridBill->ResizeRows(1);
}

void CSalesBill::SetAlignedCell(CGridCtrl* grid, int row, int col, const QString& title, const QString& text)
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

// Every bill column from 2 on takes the order line's field of its title.
void CSalesBill::CopyLineByTitles(int row, const CRecordset& line, const QStringList& skipTitles)
{
    for (int col = 2; col <= m_nBillFields; ++col) {
        const QString title = m_szBillField[m_nBillOrder[col]];
        if (skipTitles.contains(title))
            continue;
        SetAlignedCell(m_gridBill, row, col, title, Field(line, title));
    }
}

// 生产单 and 装修单: a copy of the order's lines (and of the first line's door sizes).
bool CSalesBill::CopyOrderLines(CRecordset& lines)
{
    const qlonglong firstLine = LeadingNumber(Field(lines, T("序号")));
    ClearBillLines();
    for (; !lines.IsEOF(); lines.MoveNext()) {
        const int row = AddBillRow();
        CopyLineByTitles(row, lines, {});
        SetBillCell(row, 8, T("未下单"));
        SetBillCell(row, 14, QString());
        SetBillCell(row, 25, m_strBillDate);
        SetBillCell(row, 26, T(" "));
        for (int k : {27, 28, 30})
            SetBillCell(row, k, QString());
        for (int k : kProgressFields)
            SetBillCell(row, k, QString());
        SetBillCell(row, 29, m_held.recordedCustomer);
    }
    if (m_gridBill)
        m_gridBill->Invalidate();
    if (!IsDecoration())
        return true;
    CDbConnection& conn = *theApp.m_pConnection;
    CRecordset sizes;
    sizes.OpenReadOnly(conn, T("SELECT * FROM 门窗尺寸 Where 生产明细序号=? ORDER BY 编号"), {firstLine});
    if (sizes.IsEOF())
        return false;
    const QVector<CDbField>& fields = conn.Columns(T("门窗尺寸"));
    m_nDoorRows = 1;
    m_nDoorSel = 0;
    if (m_gridDoorSize)
        m_gridDoorSize->ResizeRows(1);
    for (; !sizes.IsEOF(); sizes.MoveNext()) {
        const int row = AddDoorRow();
        for (int col = 2; col <= m_nDoorFields && col <= fields.size(); ++col) {
            const QString title = fields[col - 1].name;
            SetAlignedCell(m_gridDoorSize, row, col, title, Field(sizes, title));
        }
    }
    if (m_gridDoorSize)
        m_gridDoorSize->Invalidate();
    return true;
}

// 配件单: the order's lines, each split into its parts when the operator wants.
void CSalesBill::TakeOrderParts(CRecordset& lines, CSaveQuestions& ask)
{
    CDbConnection& conn = *theApp.m_pConnection;
    struct Part {
        QString code, category, name, spec, unit, quantity;
    };
    ClearBillLines();
    for (; !lines.IsEOF(); lines.MoveNext()) {
        Part part{Field(lines, T("产品编码")), Field(lines, T("产品类别")), Field(lines, T("产品名称")),
                  Field(lines, T("规格")),     Field(lines, T("单位")),     Field(lines, T("数量"))};
        const QString mainCode = part.code;
        const QString customer = Field(lines, T("客户"));
        QVector<Part> parts;
        CRecordset split;
        split.OpenReadOnly(conn, T("select * from 产品拆分表 where 大产品编码=? ORDER BY 编号"),
                           {LeadingNumber(mainCode)});
        if (!split.IsEOF() && ask.Confirm(T("是否拆开下单？"))) {
            for (; !split.IsEOF(); split.MoveNext()) {
                part.code = Field(split, T("小产品编码"));
                part.quantity = Field(split, T("数量"));
                CRecordset product;
                product.OpenReadOnly(conn, T("select 产品类别, 产品名称, 规格型号, 单位 from 产品 where 产品编码=?"),
                                     {LeadingNumber(part.code)});
                if (!product.IsEOF()) {
                    part.category = Field(product, T("产品类别"));
                    part.name = Field(product, T("产品名称"));
                    part.spec = Field(product, T("规格型号"));
                    part.unit = Field(product, T("单位"));
                }
                parts << part;
            }
        } else {
            parts << part;
        }
        for (const Part& p : parts) {
            const int row = AddBillRow();
            CopyLineByTitles(row, lines, {T("配件单编码"), T("主产品编码")});
            SetBillCell(row, 8, T("未下单"));
            SetBillCell(row, 25, m_strBillDate);
            for (int k : {27, 28})
                SetBillCell(row, k, QString());
            for (int k : kProgressFields)
                SetBillCell(row, k, QString());
            SetBillCell(row, 29, customer);
            SetBillCell(row, 3, p.code);
            SetBillCell(row, 4, p.category);
            SetBillCell(row, 5, p.name);
            SetBillCell(row, 6, p.unit);
            SetBillCell(row, 7, p.quantity);
            SetBillCell(row, 10, p.spec);
            SetBillCell(row, 30, mainCode);
        }
    }
    if (m_gridBill)
        m_gridBill->Invalidate();
}

// ---- Customers ------------------------------------------------------------------------------------

void CSalesBill::OnOrderCustomerChange(const QString& customer)
{
    if (!IsSalesBill())
        return;
    m_strOrderCustomer = customer;
    if (customer.isEmpty() || !m_pfnRunDetailList)
        return;
    QString name = customer, code;
    if (!m_pfnRunDetailList(0, name, code))
        return;
    UpdateData(true);
    m_strOrderCustomer = name;
    m_strFind = code;
    UpdateData(false);
    OnReadOrder();
}

void CSalesBill::OnQueryCustomer()
{
    if (IsSalesBill()) {
        UpdateData(true);
        if (m_strOrderCustomer.isEmpty() || !m_pfnRunDetailList)
            return;
        QString name = m_strOrderCustomer, code;
        if (!m_pfnRunDetailList(1, name, code))
            return;
        UpdateData(true);
        m_strFind = code;
        UpdateData(false);
        OnReadOrder();
        return;
    }
    if (m_pfnEditCustomers)
        m_pfnEditCustomers();
    try {
        RefillCustomers(CustomerNames());
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
    }
}

// ---- One line -------------------------------------------------------------------------------------

void CSalesBill::OnTradeHistory()
{
    const int line = m_nBillRows == 2 ? 1 : m_nBillSel;
    if (line < 1 || line >= m_nBillRows) {
        AfxMessageBox(T("请选择要查看的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_nBillSel = line;
    if (IsProductionOrder() || IsPartsOrder()) {
        if (m_pfnOpenStockQuery)
            m_pfnOpenStockQuery(line);
    } else if (IsSalesBill()) {
        if (m_pfnOpenTradeHistory)
            m_pfnOpenTradeHistory(LeadingNumber(BillCell(line, 3)));
    }
}

void CSalesBill::OnLineDetail()
{
    if (IsSalesBill() || m_nBillRows <= 1)
        return;
    if (m_nBillRows == 2)
        m_nBillSel = 1;
    else if (m_nBillSel < 1 || m_nBillSel >= m_nBillRows) {
        AfxMessageBox(T("请选择要查看的行！"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int row = m_nBillSel;
    struct Slot {
        int field;
        QString PROD_LINE_TEXTS::*text;
    };
    const Slot cardFields[] = {{5, &PROD_LINE_TEXTS::productName}, {7, &PROD_LINE_TEXTS::quantity},
                          {8, &PROD_LINE_TEXTS::status},      {9, &PROD_LINE_TEXTS::remark},
                          {10, &PROD_LINE_TEXTS::spec},       {11, &PROD_LINE_TEXTS::color},
                          {12, &PROD_LINE_TEXTS::fabric},     {13, &PROD_LINE_TEXTS::techReq},
                          {14, &PROD_LINE_TEXTS::deliveryDate}, {21, &PROD_LINE_TEXTS::inspection},
                          {29, &PROD_LINE_TEXTS::customer},   {33, &PROD_LINE_TEXTS::size}};
    PROD_LINE_TEXTS texts;
    for (const Slot& s : cardFields)
        texts.*s.text = BillCell(row, s.field);
    for (int i = 0; i < 5; ++i)
        texts.work[i] = BillCell(row, 15 + i);
    if (!m_pfnRunLineCard || !m_pfnRunLineCard(texts))
        return;
    for (const Slot& s : cardFields)
        SetBillCell(row, s.field, texts.*s.text);
    for (int i = 0; i < 5; ++i)
        SetBillCell(row, 15 + i, texts.work[i]);
    if (m_gridBill)
        m_gridBill->RedrawRow(row);
}
