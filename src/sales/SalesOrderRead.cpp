// Reading a production order into the bill (a sales bill converts its lines, an order copies
// them, a parts order takes their parts), the customer lookups and the looks at one line.
//
// Reading writes nothing: the sales bill remembers which order line each read line came from
// and its save marks the header and the order lines in its transaction.
#include "sales/SalesOrderRead.h"

#include "core/Utf8.h"
#include "sales/SalesBill.h"
#include "sales/BillFields.h"

#include "db/ValueText.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/StockWriter.h"

#include <QHash>

namespace {

// The integer at the start of a text as atoi reads it (0 when there is none or it is too long).
qlonglong LeadingNumber(const QString& text)
{
    return ValueText::LeadingInteger(text);
}

QString Field(const CRecordset& rs, const QString& name)
{
    // A field the recordset lacks gives an empty text and no error, so CopyLineByTitles can ask
    // for a title the order's table does not have.
    return rs.HasField(name) ? theApp.GetFieldText(rs, name) : QString();
}

// Copied lines keep no production progress of the order they came from: 工序, the workshop
// fields, 检验记录, 收款记录 as the copy sets it, and the dates of the later steps.
constexpr int kProgressFields[] = {OrderField::Work,      OrderField::Work + 1,   OrderField::Work + 2,
                                   OrderField::Work + 3,  OrderField::Work + 4,   OrderField::Process,
                                   OrderField::Inspection, OrderField::StoreDate, OrderField::OrderDate,
                                   OrderField::DoneDate};

// A product as the order's lines look it up: its name and model as stored, and the texts a
// sales line takes from it.
struct OrderProduct {
    // Kept as QVariant so that Matches can tell a null or a value of another type from a text.
    QVariant name, spec;
    QString retail, numbers;
    // The line's name and model are exactly the product's (the lookup by code, name and
    // model finds it); any other case asks the database.
    bool Matches(const QString& lineName, const QString& lineSpec) const
    {
        // A null model counts as empty, as COALESCE makes it in the query of ConvertOrderLines. A
        // name or model stored as something other than text never matches here, which sends the
        // line to that query.
        const bool specText = spec.isNull() || spec.typeId() == QMetaType::QString;
        return name.typeId() == QMetaType::QString && name.toString() == lineName && specText &&
               (spec.isNull() ? QString() : spec.toString()) == lineSpec;
    }
};

// The products of the order's unsold lines, read together by code.
QHash<qlonglong, OrderProduct> ReadOrderProducts(CDbConnection& conn, CRecordset& lines)
{
    // Gathers the codes of the unsold lines first, so that one read by code can stand for a query
    // per line. The recordset then goes back to its first line, because ConvertOrderLines starts
    // its loop without moving there itself.
    QList<qlonglong> codes;
    for (lines.MoveFirst(); !lines.IsEOF(); lines.MoveNext())
        if (Field(lines, T("收款记录")).trimmed().isEmpty())
            codes << LeadingNumber(Field(lines, T("产品编码")));
    lines.MoveFirst();
    QHash<qlonglong, OrderProduct> products;
    StockWriter::ForCodes(conn, T("SELECT 产品编码, 产品名称, 规格型号, 零售价, 产品编号 FROM 产品 WHERE 产品编码"), codes,
                          [&](const CRecordset& rs) {
                              // A code that 产品 does not have gets no entry, and ConvertOrderLines
                              // then asks the database for that line.
                              products.insert(rs.GetValue(0).toLongLong(),
                                              {rs.GetValue(1), rs.GetValue(2), Field(rs, T("零售价")),
                                               Field(rs, T("产品编号"))});
                          });
    return products;
}

} // namespace

// Gives the key of the order line a bill row was read from, or 0 for the title row, a row past the
// list and a line that came from no order. row > 0 is tested before the cast, which would turn a
// negative row into a huge index.
qlonglong CSalesOrderRead::OrderLineKey(int row) const
{
    return row > 0 && size_t(row) < m_bill.m_lineOrderKey.size() ? m_bill.m_lineOrderKey[size_t(row)] : 0;
}

// Refusals, and a finished read that has something to say, send the focus back to the find box for
// another number. A finished read without a message leaves the focus alone.
void CSalesOrderRead::OnReadOrder()
{
    const CSaveOutcome outcome = ReadOrder(m_bill.Questions());
    m_bill.ShowOutcome(outcome);
    if (outcome == SaveStatus::Refused || (outcome.Saved() && !outcome.message.isEmpty()))
        m_bill.FocusFind();
}

// Looks up the order, checks it, then hands its lines to the method for the bill's kind. An
// unknown order or one without lines is refused before a grid row is touched, so the lines on the
// bill stay as they were. Database errors, including those of the helper methods, end here as a
// Failure.
CSaveOutcome CSalesOrderRead::ReadOrder(CSaveQuestions& ask)
{
    m_bill.UpdateData(true);
    if (m_bill.m_strFind.isEmpty())
        return CSaveOutcome::Refusal(T("请输入生产单编码"));
    // The text is read two ways: n as the order's key, t as its 单据编号 with one leading 0 dropped.
    // "0123" gives n = 123 and t = "123"; "0A12" gives n = 0 and t = "A12", so just the 单据编号 is
    // searched. "0" leaves neither and is refused.
    const qlonglong n = LeadingNumber(m_bill.m_strFind);
    QString t = m_bill.m_strFind;
    if (t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    if (n == 0 && t.isEmpty()) {
        m_bill.m_strFind.clear();
        m_bill.UpdateData(false);
        return CSaveOutcome::Refusal(T("请输入生产单编码或单据编号(单据编号前面请多加一个0)!"));
    }
    CDbConnection& conn = *theApp.m_pConnection;
    try {
        CRecordset order;
        // The key is tried first and the 单据编号 just when no key fits, so a number that fits both
        // opens the order with that key.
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
        // Taken from the record and not from the typed text, which may have been a 单据编号; the
        // queries for the lines need the key.
        const qlonglong c = LeadingNumber(Field(order, T("生产单编码")));
        const QString handler = Field(order, T("经手人"));
        if (m_bill.IsSalesBill()) {
            // a second read of the same order would sell its lines twice
            const QString code = QString::number(c);
            // ConvertOrderLines writes the order's key into OrderCode, and that is what is
            // compared here. One match is enough, so the operator is asked once however many lines
            // match, and a no ends the read before the lines change.
            for (int r = 1; r < m_bill.m_nBillRows; ++r) {
                if (m_bill.BillCell(r, SalesField::OrderCode).trimmed() == code) {
                    if (!ask.Confirm(T("这个生产单已经读入，还要再读入吗？")))
                        return CSaveOutcome::Stop();
                    break;
                }
            }
        }
        // a sales bill never sells an order line twice: lines an earlier sale took (their
        // 收款记录 is set) stay out, and so does the advance that sale took off
        int sold = 0, all = 0;
        // Of 5 lines with 2 sold, the operator is told and 3 are read; with 5 of 5 sold the read
        // is refused. An order without lines leaves both counts at 0, hence all > 0 below, and
        // gets its own message further down.
        if (m_bill.IsSalesBill()) {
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
        // sold stays 0 for the order kinds, so a copy takes the amount received as well. An amount
        // of 0 leaves m_dDeposit as it was.
        if (received > 0 && sold == 0) {
            m_bill.m_dDeposit = received;
            m_bill.UpdateData(false);
        }
        // a sales bill needs a few fields of each line, a copy all of them
        const QString fields = m_bill.IsSalesBill() ? T("序号, 产品编码, 产品类别, 产品名称, 规格, 单位, 数量, 单价, 客户, "
                                                 "备注, 技术要求, 面料, 仓库代号, 收款记录")
                                             : T("*");
        CRecordset lines;
        // Sorting by 序号 puts the line with the lowest key first, and CopyOrderLines reads the door
        // sizes of that line.
        lines.OpenReadOnly(conn, T("SELECT ") + fields + T(" FROM 生产明细 Where 生产单编码=? ORDER BY 序号"), {c});
        if (lines.IsEOF())
            return CSaveOutcome::Refusal(T("生产明细中没有这个生产单编码！"));
        if (m_bill.IsProductionOrder() || m_bill.IsDecoration()) {
            // False means just that no door sizes were found. The copied lines are already on the
            // bill and stay there, so the outcome is Done with a message and not a refusal.
            if (!CopyOrderLines(lines))
                return CSaveOutcome::Done(T("门窗尺寸中没有这个生产明细序号！"));
        } else if (m_bill.IsPartsOrder()) {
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
void CSalesOrderRead::ConvertOrderLines(CRecordset& lines, qlonglong c, const QString& handler, CSaveQuestions& ask)
{
    // Lines already on the bill stay, so several orders can be read into one sales bill. A row is
    // added after the product has been settled, which means that a skipped line leaves no blank
    // row behind.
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
        // An exact match with the products read ahead saves a query. Otherwise the database
        // compares name and model by its own rules for text and decides whether the product still
        // fits.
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
                // A no skips this line and goes on with the next. After a yes the product is read
                // by its code alone, and its present name and model replace those of the order; a
                // code that 产品 does not have gives no line.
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
        const int row = m_bill.AddBillRow();
        m_bill.SetBillCell(row, SalesField::Link, m_bill.m_strBillCode);
        m_bill.SetBillCell(row, SalesField::Code, code);
        m_bill.SetBillCell(row, SalesField::Category, Field(lines, T("产品类别")));
        m_bill.SetBillCell(row, SalesField::Name, name);
        m_bill.SetBillCell(row, SalesField::Spec, spec);
        m_bill.SetBillCell(row, SalesField::Unit, Field(lines, T("单位")));
        const QString qty = Field(lines, T("数量"));
        m_bill.SetBillCell(row, SalesField::Qty, qty.isEmpty() ? T("0") : qty);
        QString price = Field(lines, T("单价"));
        // An order line without a price, or with the text "0", takes the product's retail price.
        if (price.isEmpty() || price == T("0"))
            price = retail;
        m_bill.SetBillCell(row, SalesField::Price, price);
        m_bill.SetBillCell(row, SalesField::ProductNo, SalesShortProductNo(numbers));
        m_bill.SetBillCell(row, SalesField::OrderCode, QString::number(c));
        // Order 123 with the three texts "a", "b" and "c" gives "[123]a b c". The two spaces are
        // written even when a text is empty.
        m_bill.SetBillCell(row, SalesField::Remark, mark + Field(lines, T("面料")) + QLatin1Char(' ') + Field(lines, T("技术要求")) +
                                 QLatin1Char(' ') + Field(lines, T("备注")));
        const QString warehouse = Field(lines, T("仓库代号"));
        m_bill.SetBillCell(row, SalesField::WarehouseCode, warehouse);
        m_bill.SetBillCell(row, SalesField::Place, theApp.GetWarehouseName(warehouse));
        m_bill.SetBillCell(row, SalesField::Settle, m_bill.m_bCredit ? T("赊帐") : T("现金"));
        m_bill.SetBillCell(row, SalesField::Customer, Field(lines, T("客户")));
        m_bill.SetBillCell(row, SalesField::Employee, handler);
        m_bill.SetBillCell(row, SalesField::Date, m_bill.m_strBillDate);
        // AddBillRow has just made this entry and set it to 0, so the key must be written after
        // it. It is how the save knows which order line was sold.
        m_bill.m_lineOrderKey[size_t(row)] = LeadingNumber(Field(lines, T("序号")));
        any = true;
    }
    if (any) {
        // Removing the key before adding it keeps an order that was read twice in the list once.
        // An order that gave no line is not entered.
        m_bill.m_readOrders.removeAll(c);
        m_bill.m_readOrders << c;
    }
    m_bill.UpdateData(false);
    m_bill.RecalcTotalsPlain();
}

// Every bill column from 2 on takes the order line's field of its title.
void CSalesOrderRead::CopyLineByTitles(int row, const CRecordset& line, const QStringList& skipTitles)
{
    // m_nBillOrder leads from the grid column to the field number, and that to the title. A title
    // the order's line lacks empties the cell, while one in skipTitles leaves it unwritten.
    for (int col = 2; col <= m_bill.m_nBillFields; ++col) {
        const QString title = m_bill.m_szBillField[m_bill.m_nBillOrder[col]];
        if (skipTitles.contains(title))
            continue;
        m_bill.m_lines.SetAlignedBillCell(row, col, title, Field(line, title));
    }
}

// 生产单 and 装修单: a copy of the order's lines (and of the first line's door sizes).
bool CSalesOrderRead::CopyOrderLines(CRecordset& lines)
{
    // Read before the loop, which leaves the recordset past its last line.
    const qlonglong firstLine = LeadingNumber(Field(lines, T("序号")));
    // The copy replaces the lines on the bill, unlike the sales bill's read, which appends.
    // ReadOrder has already made sure that there are lines to put in their place.
    m_bill.m_lines.ClearBillLines();
    for (; !lines.IsEOF(); lines.MoveNext()) {
        const int row = m_bill.AddBillRow();
        // The whole line is copied first and the fields that must start afresh are overwritten
        // afterwards; the other way round, the old state and dates would come back.
        CopyLineByTitles(row, lines, {});
        m_bill.SetBillCell(row, OrderField::State, T("未下单"));
        m_bill.SetBillCell(row, OrderField::Delivery, QString());
        m_bill.SetBillCell(row, OrderField::Date, m_bill.m_strBillDate);
        // A blank still counts as unsold, because the tests of 收款记录 in this class trim the text
        // first.
        m_bill.SetBillCell(row, OrderField::Receipt, T(" "));
        for (int k : {OrderField::CheckDate, OrderField::Checker, OrderField::MainCode})
            m_bill.SetBillCell(row, k, QString());
        for (int k : kProgressFields)
            m_bill.SetBillCell(row, k, QString());
        // The copy does not keep the customer of the order read; it takes the one FillOrderLine
        // recorded at a pick.
        m_bill.SetBillCell(row, OrderField::Customer, m_bill.m_held.recordedCustomer);
    }
    m_bill.m_lines.RedrawBill();
    if (!m_bill.IsDecoration())
        return true;
    CDbConnection& conn = *theApp.m_pConnection;
    CRecordset sizes;
    sizes.OpenReadOnly(conn, T("SELECT * FROM 门窗尺寸 Where 生产明细序号=? ORDER BY 编号"), {firstLine});
    // Tested before ClearDoorRows, so when no sizes are found the door-size rows on the screen
    // stay as they were.
    if (sizes.IsEOF())
        return false;
    const QVector<CDbField>& fields = conn.Columns(T("门窗尺寸"));
    m_bill.m_lines.ClearDoorRows();
    for (; !sizes.IsEOF(); sizes.MoveNext()) {
        const int row = m_bill.AddDoorRow();
        // Column n shows the table's field n counted from 1, while the list counts from 0: column
        // 2 takes fields[1]. Column 1 is not copied, and the second bound stops at the last field
        // of the table.
        for (int col = 2; col <= m_bill.m_nDoorFields && col <= fields.size(); ++col) {
            const QString title = fields[col - 1].name;
            m_bill.m_lines.SetAlignedDoorCell(row, col, title, Field(sizes, title));
        }
    }
    m_bill.m_lines.RedrawDoors();
    return true;
}

// 配件单: the order's lines, each split into its parts when the operator wants.
void CSalesOrderRead::TakeOrderParts(CRecordset& lines, CSaveQuestions& ask)
{
    // Makes a list of parts for each order line and then writes one bill row per part. A line with
    // no entry in 产品拆分表 goes in whole without a question, and so does one the operator does not
    // want split.
    CDbConnection& conn = *theApp.m_pConnection;
    struct Part {
        QString code, category, name, spec, unit, quantity;
    };
    m_bill.m_lines.ClearBillLines();
    for (; !lines.IsEOF(); lines.MoveNext()) {
        Part part{Field(lines, T("产品编码")), Field(lines, T("产品类别")), Field(lines, T("产品名称")),
                  Field(lines, T("规格")),     Field(lines, T("单位")),     Field(lines, T("数量"))};
        // Kept apart because part.code takes the codes of the small products below, while MainCode
        // needs the code of the order line.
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
            const int row = m_bill.AddBillRow();
            // The row starts as a copy of the order line, and the part's own values are written
            // over it, so this must come first. A line split into two parts gives two rows with
            // the same MainCode; a line taken whole has its own code there.
            CopyLineByTitles(row, lines, {T("配件单编码"), T("主产品编码")});
            m_bill.SetBillCell(row, OrderField::State, T("未下单"));
            m_bill.SetBillCell(row, OrderField::Date, m_bill.m_strBillDate);
            for (int k : {OrderField::CheckDate, OrderField::Checker})
                m_bill.SetBillCell(row, k, QString());
            for (int k : kProgressFields)
                m_bill.SetBillCell(row, k, QString());
            m_bill.SetBillCell(row, OrderField::Customer, customer);
            m_bill.SetBillCell(row, OrderField::Code, p.code);
            m_bill.SetBillCell(row, OrderField::Category, p.category);
            m_bill.SetBillCell(row, OrderField::Name, p.name);
            m_bill.SetBillCell(row, OrderField::Unit, p.unit);
            m_bill.SetBillCell(row, OrderField::Qty, p.quantity);
            m_bill.SetBillCell(row, OrderField::Spec, p.spec);
            m_bill.SetBillCell(row, OrderField::MainCode, mainCode);
        }
    }
    m_bill.m_lines.RedrawBill();
}

// ---- Customers ------------------------------------------------------------------------------------

void CSalesOrderRead::OnOrderCustomerChange(const QString& customer)
{
    // Stores the customer, lets the detail list give a code for it and reads that code as if it
    // had been typed. With an empty customer, no callback or a cancelled list, nothing is read but
    // the customer stays stored.
    if (!m_bill.IsSalesBill())
        return;
    m_bill.m_strOrderCustomer = customer;
    if (customer.isEmpty() || !m_bill.m_pfnRunDetailList)
        return;
    QString name = customer, code;
    if (!m_bill.m_pfnRunDetailList(0, name, code))
        return;
    // The order matters: the screen is fetched, the new values are set, then they are shown.
    // ReadOrder begins by fetching the screen again and would lose a code that stood in m_strFind
    // alone.
    m_bill.UpdateData(true);
    m_bill.m_strOrderCustomer = name;
    m_bill.m_strFind = code;
    m_bill.UpdateData(false);
    OnReadOrder();
}

void CSalesOrderRead::OnQueryCustomer()
{
    // Works like OnOrderCustomerChange, but takes the customer from the screen, calls the list
    // with 1 instead of 0 and does not store the name it gives back. The other kinds go on to the
    // customer editor below.
    if (m_bill.IsSalesBill()) {
        m_bill.UpdateData(true);
        if (m_bill.m_strOrderCustomer.isEmpty() || !m_bill.m_pfnRunDetailList)
            return;
        QString name = m_bill.m_strOrderCustomer, code;
        if (!m_bill.m_pfnRunDetailList(1, name, code))
            return;
        m_bill.UpdateData(true);
        m_bill.m_strFind = code;
        m_bill.UpdateData(false);
        OnReadOrder();
        return;
    }
    if (m_bill.m_pfnEditCustomers)
        m_bill.m_pfnEditCustomers();
    // The names are read again whatever happened in the editor, and a database error is shown as a
    // failure without leaving this method.
    try {
        m_bill.RefillCustomers(CSalesBill::CustomerNames());
    } catch (const CDbException& e) {
        m_bill.ShowOutcome(CSaveOutcome::Failure(e.Description()));
    }
}

// ---- One line -------------------------------------------------------------------------------------

void CSalesOrderRead::OnTradeHistory()
{
    // a bill of one line needs no choice: its line is taken and shown chosen
    const int line = m_bill.ChooseOnlyLine();
    if (line < 1) {
        m_bill.ShowOutcome(CSaveOutcome::Refusal(T("请选择要查看的行！")));
        return;
    }
    // Production and parts orders pass the grid row to the stock query, a sales bill passes the
    // product code to the trade history. A decoration order fits neither branch, so nothing opens.
    if (m_bill.IsProductionOrder() || m_bill.IsPartsOrder()) {
        if (m_bill.m_pfnOpenStockQuery)
            m_bill.m_pfnOpenStockQuery(line);
    } else if (m_bill.IsSalesBill()) {
        if (m_bill.m_pfnOpenTradeHistory)
            m_bill.m_pfnOpenTradeHistory(LeadingNumber(m_bill.BillCell(line, SalesField::Code)));
    }
}

void CSalesOrderRead::OnLineDetail()
{
    if (m_bill.IsSalesBill() || m_bill.m_nBillRows <= 1)
        return;
    const int row = m_bill.ChooseOnlyLine();
    if (row < 1) {
        m_bill.ShowOutcome(CSaveOutcome::Refusal(T("请选择要查看的行！")));
        return;
    }
    // Pairs a field number with a member of the card's texts. The same table serves reading and
    // writing back, so a text returns to the cell it came from, and a new field of the card needs
    // one entry.
    struct Slot {
        int field;
        QString PROD_LINE_TEXTS::*text;
    };
    const Slot cardFields[] = {{OrderField::Name, &PROD_LINE_TEXTS::productName},
                               {OrderField::Qty, &PROD_LINE_TEXTS::quantity},
                               {OrderField::State, &PROD_LINE_TEXTS::status},
                               {OrderField::Remark, &PROD_LINE_TEXTS::remark},
                               {OrderField::Spec, &PROD_LINE_TEXTS::spec},
                               {OrderField::Color, &PROD_LINE_TEXTS::color},
                               {OrderField::Fabric, &PROD_LINE_TEXTS::fabric},
                               {OrderField::TechReq, &PROD_LINE_TEXTS::techReq},
                               {OrderField::Delivery, &PROD_LINE_TEXTS::deliveryDate},
                               {OrderField::Inspection, &PROD_LINE_TEXTS::inspection},
                               {OrderField::Customer, &PROD_LINE_TEXTS::customer},
                               {OrderField::Size, &PROD_LINE_TEXTS::size}};
    PROD_LINE_TEXTS texts;
    for (const Slot& s : cardFields)
        texts.*s.text = m_bill.BillCell(row, s.field);
    // The workshop fields are numbered one after another from OrderField::Work, so work[i] belongs
    // to field Work + i in both loops.
    for (int i = 0; i < OrderField::WorkFields; ++i)
        texts.work[i] = m_bill.BillCell(row, OrderField::Work + i);
    // A cancelled card or a missing callback returns before a cell is written, so the line keeps
    // its old texts.
    if (!m_bill.m_pfnRunLineCard || !m_bill.m_pfnRunLineCard(texts))
        return;
    for (const Slot& s : cardFields)
        m_bill.SetBillCell(row, s.field, texts.*s.text);
    for (int i = 0; i < OrderField::WorkFields; ++i)
        m_bill.SetBillCell(row, OrderField::Work + i, texts.work[i]);
    m_bill.m_lines.RedrawBillRow(row);
}
