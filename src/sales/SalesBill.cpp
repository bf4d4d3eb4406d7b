// The entry's kinds, opening steps, settings files and the save entry point.
#include "sales/SalesBill.h"
#include "core/Utf8.h"
#include "sales/BillFields.h"
#include "save/BillHeader.h"

#include "db/ValueText.h"

#include "common/ChoiceGridCtrl.h"
#include "core/Gbk.h"
#include "core/LoginService.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "sales/SalesContinue.h"
#include "sales/SalesHeader.h"
#include "sales/SalesOpening.h"

#include <QDate>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

// Bill column -> field number, per kind; later columns keep their own field.
constexpr int kSalesOrder[] = {0, 1, 2, 3, 4, 5, 21, 8, 7, 9, 20, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 6};
// Like the table above, this holds each number from 0 to its last index once, because
// PrepareBillGrid inverts it to find a field's column. Column 6 shows field 10 and column 9 shows
// field 23, for example. A new entry has to keep that property, or two columns would claim one
// field.
constexpr int kOrderOrder[] = {0,  1,  2,  3,  4,  5,  10, 6,  7,  23, 24, 13, 11, 12, 9,
                               22, 8,  14, 15, 16, 17, 18, 19, 20, 21, 25, 26, 27, 28};

const QColor kBillColour(70, 160, 80);

int ComputedWidth(int size, const QString& name)
{
    // Ten pixels per character, at most 15 characters: size 4 with a name of 8 GBK bytes gives 80,
    // size 255 gives 150.
    return 10 * std::min(15, std::max(size, Gbk::ByteLength(name)));
}

} // namespace

int CSalesBill::s_nFirstWaitMs = 500;
bool CSalesBill::s_bProductPicture = false;

// Expects a text with a decimal point: 12.50 becomes 12.5 and 12.00 becomes 12, but a whole number
// such as 100 would shrink to 1.
QString SalesTrimZeros(QString s)
{
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    while (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

double SalesValue(const QString& text)
{
    return ValueText::Leading(text);
}

CSalesBill::CSalesBill()
{
    // Field and column start out equal, so both maps can be used before PrepareBillGrid sets the
    // order of the kind.
    for (int k = 0; k < SALES_MAX_FIELDS; ++k)
        m_nBillOrder[k] = m_nBillCol[k] = k;
    // Index 0 stands for the heading row, so a line's entry has the same index as its grid row.
    m_lineCredit.resize(1);
    m_lineOrderKey.resize(1);
    m_cat.m_pfnShowFailure = [this](const QString& message) { ShowOutcome(CSaveOutcome::Failure(message)); };
}

CSalesBill::~CSalesBill() = default;

// ---- Kind ----------------------------------------------------------------------------------

bool CSalesBill::IsSalesBill() const { return m_strMode == T("销售单"); }
bool CSalesBill::IsDecoration() const { return m_strMode == T("装修单"); }
bool CSalesBill::IsPartsOrder() const { return m_strMode == T("配件单"); }
bool CSalesBill::IsProductionOrder() const { return m_strMode == T("生产单"); }

QString CSalesBill::HeaderTable() const
{
    // Decoration orders fall through to the production tables here and in LineTable; the mode
    // alone tells the two apart.
    return IsSalesBill() ? T("销货单") : IsPartsOrder() ? T("配件单") : T("生产单");
}

QString CSalesBill::LineTable() const
{
    return IsSalesBill() ? T("销货明细") : IsPartsOrder() ? T("配件明细") : T("生产明细");
}

QString CSalesBill::KeyField() const
{
    return HeaderTable() + T("编码");
}

// ---- Opening ------------------------------------------------------------------------------------

bool CSalesBill::CheckRightsAndWarehouses(int rights)
{
    QStringList names;
    // Bounded by the array size as well as by the count, so a larger count does not read past the
    // names.
    for (int i = 0; i < g_nWarehouseCount && i < MAX_WAREHOUSES; ++i)
        names << g_strWarehouseName[i];
    const CSaveOutcome o =
        SalesOpening::CheckRights(m_strMode, rights, theApp.m_bTradingEdition != 0, names, &m_bWarehouseAllowed);
    if (!o)
        ShowOutcome(o);
    return o.Saved();
}

// Sets the bill's code: a new bill reserves its header row at once, an edited one keeps its own
// code and reserves nothing. It has to run before AddDecorationFirstLine, which writes the code
// into the line's link, and m_bHeaderReserved records which case applied.
void CSalesBill::PrepareHeader()
{
    m_dOtherIncome = 0;
    m_strOtherIncomeText = T("0");
    m_strHandler = theApp.m_strUser;
    m_held.warehouseCode = theApp.m_strWarehouseCode;
    if (m_strEditCode.isEmpty()) {
        m_strBillCode = ReserveSalesHeader(*theApp.m_pConnection, m_strMode, theApp.m_strUser,
                                           theApp.m_strWarehouseCode);
        m_bHeaderReserved = true;
    } else {
        m_strBillCode = m_strEditCode;
        m_bHeaderReserved = false;
    }
}

// Builds the field tables from the database's columns, then the column order, the widths and the
// empty grids. The field tables are indexed by field number with slot 0 for the row number, while
// the grid is indexed by column; m_nBillOrder and m_nBillCol translate between them. The tables
// are filled even when there is no grid.
void CSalesBill::PrepareBillGrid()
{
    CDbConnection& conn = *theApp.m_pConnection;
    const QVector<CDbField>& fields = conn.Columns(LineTable());
    // One slot is kept back because slot 0 is the row number and fields start at 1.
    m_nBillFields = std::min<int>(int(fields.size()), SALES_MAX_FIELDS - 1);
    m_szBillField[0] = T("序号");
    m_nBillWidth[0] = 40;
    for (int k = 1; k <= m_nBillFields; ++k) {
        const CDbField& f = fields[k - 1];
        m_szBillField[k] = f.name.left(20);
        m_nBillType[k] = f.type;
        m_nBillSize[k] = f.type == adDate ? 255 : f.definedSize;
        m_nBillWidth[k] = ComputedWidth(m_nBillSize[k], f.name);
    }
    auto width = [&](int k, int w) {
        if (k <= m_nBillFields)
            m_nBillWidth[k] = w;
    };
    const int* order = IsSalesBill() ? kSalesOrder : kOrderOrder;
    const int orderSize = IsSalesBill() ? int(std::size(kSalesOrder)) : int(std::size(kOrderOrder));
    // Columns beyond the order table, or whose listed field the database table lacks, show the
    // field of their own number.
    for (int j = 0; j < SALES_MAX_FIELDS; ++j)
        m_nBillOrder[j] = j < orderSize && order[j] <= m_nBillFields ? order[j] : j;
    // The inverse map: in a sales bill column 6 shows field 21, so m_nBillCol[21] is 6.
    for (int j = 0; j < SALES_MAX_FIELDS; ++j)
        m_nBillCol[m_nBillOrder[j]] = j;
    if (IsSalesBill()) {
        // Width 0 hides a column but keeps it in the grid, so its cells can still hold values. The
        // widths set afterwards override this list, which is why the order of these steps matters.
        for (int k : {1, 2, 3, 4, 6, 13, 14, 15, 16, 17, 19, 22, 23})
            width(k, 0);
        width(20, 80);
        // Field 15, the cost, was hidden just above and gets a width again for the administrator
        // alone.
        if (IsAdministrator())
            width(15, 60);
    } else {
        for (int k : {1, 2, 3, 4, 8, 11})
            width(k, 0);
        for (int k = 14; k <= 22; ++k)
            width(k, 0);
        for (int k = 25; k <= 32; ++k)
            width(k, 0);
        width(34, 0);
        width(6, 60);
        for (int k : {9, 10, 12, 13})
            width(k, 100);
        width(23, 60);
        // Parts orders show neither price nor amount; this must follow the general width of field
        // 23, or the price would reappear.
        if (IsPartsOrder()) {
            width(23, 0);
            width(24, 0);
        }
    }
    // The row count and the per-line lists restart together with the heading row alone; they must
    // stay the same length as lines are added.
    m_nBillRows = 1;
    m_lineCredit.assign(1, {});
    m_lineOrderKey.assign(1, 0);
    m_readOrders.clear();
    if (m_gridBill) {
        CGridCtrl& g = *m_gridBill;
        g.SetCellsEditable(true);
        g.SetBodyBkColor(kBillColour);
        g.ResizeCols(m_nBillFields + 1);
        g.ResizeRows(1);
        g.SetHeaderRows(1);
        // Orders keep columns 0 to 7 as header columns, fewer when the table is narrower; sales
        // bills keep just the row number.
        g.SetHeaderCols(IsSalesBill() ? 1 : std::min(8, m_nBillFields + 1));
        for (int j = 0; j <= m_nBillFields; ++j) {
            g.SetCellText(0, j, m_szBillField[m_nBillOrder[j]]);
            g.SetColPixels(j, m_nBillWidth[m_nBillOrder[j]]);
        }
    }
    // The door grid is not reordered: column k shows field k, and DoorSizes relies on that with
    // its fixed column numbers.
    if (IsDecoration() && m_gridDoorSize) {
        const QVector<CDbField>& door = conn.Columns(T("门窗尺寸"));
        m_nDoorFields = std::min<int>(int(door.size()), 60);
        m_nDoorRows = 1;
        CGridCtrl& g = *m_gridDoorSize;
        g.SetCellsEditable(true);
        g.SetBodyBkColor(kBillColour);
        g.ResizeCols(m_nDoorFields + 1);
        g.ResizeRows(1);
        g.SetHeaderRows(1);
        g.SetHeaderCols(1);
        g.SetCellText(0, 0, T("序号"));
        g.SetColPixels(0, 40);
        for (int k = 1; k <= m_nDoorFields; ++k) {
            const CDbField& f = door[k - 1];
            g.SetCellText(0, k, f.name.left(20));
            // The first four fields are hidden; a date counts as size 255 and so gets the full 150
            // pixels.
            g.SetColPixels(k, k <= 4 ? 0 : ComputedWidth(f.type == adDate ? 255 : f.definedSize, f.name));
        }
    }
}

QStringList CSalesBill::CustomerNames()
{
    QStringList names;
    CRecordset rs;
    rs.OpenReadOnly(*theApp.m_pConnection, T("SELECT 客户名 FROM 客户 ORDER BY 客户编码"));
    for (; !rs.IsEOF(); rs.MoveNext())
        if (!rs.GetValue(0).isNull())
            names << TextFile::TrimTrailingBlanks(rs.GetValue(0).toString());
    return names;
}

// Fills the drop-down entries of the bill's columns and of the door grid's formula column. It
// needs PrepareBillGrid to have run, since the entries belong to columns and m_nBillCol gives the
// column of each field.
void CSalesBill::FillChoiceLists()
{
    if (!m_gridBill)
        return;
    auto list = [&](int field) -> QString* {
        const int col = m_nBillCol[field];
        // Null when the field sits in column 0 or beyond the columns that can have choices; the
        // callers then skip that list.
        return col > 0 && col < CHOICE_COLUMNS ? m_gridBill->m_strChoices[col] : nullptr;
    };
    if (IsSalesBill()) {
        if (QString* store = list(10)) {
            // Entries are written from index 1 on; index 0 is left alone in all lists here.
            int n = 1;
            store[n++] = T("门店");
            store[n++] = T("现进现出");
            CRecordset rs;
            rs.OpenReadOnly(*theApp.m_pConnection, T("SELECT 仓库名称 FROM 仓库 ORDER BY 编号"));
            // Without any warehouse in the table the list still offers one general entry.
            if (rs.IsEOF())
                store[n++] = T("仓库");
            // A null name takes no entry, and names beyond the list's capacity are left out.
            for (; !rs.IsEOF() && n < CHOICE_ENTRIES; rs.MoveNext())
                if (!rs.GetValue(0).isNull())
                    store[n++] = TextFile::TrimTrailingBlanks(rs.GetValue(0).toString());
        }
        if (QString* settle = list(11)) {
            settle[1] = T("现金");
            settle[2] = T("赊帐");
        }
        if (QString* customer = list(12)) {
            int n = 1;
            for (const QString& name : CustomerNames()) {
                if (n >= CHOICE_ENTRIES)
                    break;
                if (!name.isEmpty())
                    customer[n++] = name;
            }
        }
    } else if (QString* status = list(8)) {
        const char* states[] = {"未下单", "已下单", "已下料", "已完成", "已取消", "已发货"};
        for (int i = 0; i < 6; ++i)
            status[i + 1] = T(states[i]);
    }
    // The bound is one below the capacity because formula i goes to entry i + 1.
    if (IsDecoration() && m_gridDoorSize && 25 < CHOICE_COLUMNS)
        for (int i = 0; i < theApp.m_nSizeFormulaCount && i < CHOICE_ENTRIES - 1; ++i)
            m_gridDoorSize->m_strChoices[25][i + 1] = theApp.m_strSizeFormula[i];
}

// Starts a decoration order with one line for the product 装修工程, creating that product when it does
// not exist yet. The line takes the product's fields, quantity 1, state 未下单 and today's date.
void CSalesBill::AddDecorationFirstLine()
{
    CDbConnection& conn = *theApp.m_pConnection;
    CRecordset rs;
    rs.Open(conn, T("select * from 产品 where (产品名称=?)"), {T("装修工程")});
    if (rs.IsEOF()) {
        rs.AddNew();
        rs.SetValue(T("产品类别"), T("装修类"));
        rs.SetValue(T("产品名称"), T("装修工程"));
        rs.Update();
        // Queried again so that the fields read below, the product's key among them, come from the
        // stored row.
        rs.Open(conn, T("select * from 产品 where (产品名称=?)"), {T("装修工程")});
    }
    if (rs.IsEOF())
        return;
    const int row = AddBillRow();
    SetBillCell(row, OrderField::Link, m_strBillCode);
    SetBillCell(row, OrderField::Code, theApp.GetFieldText(rs, T("产品编码")));
    SetBillCell(row, OrderField::Category, theApp.GetFieldText(rs, T("产品类别")));
    SetBillCell(row, OrderField::Name, theApp.GetFieldText(rs, T("产品名称")));
    SetBillCell(row, OrderField::Spec, theApp.GetFieldText(rs, T("规格型号")));
    SetBillCell(row, OrderField::Qty, T("1"));
    SetBillCell(row, OrderField::Unit, theApp.GetFieldText(rs, T("单位")));
    SetBillCell(row, OrderField::State, T("未下单"));
    SetBillCell(row, OrderField::WarehouseCode, theApp.GetFieldText(rs, T("仓库代号")));
    SetBillCell(row, OrderField::Date, QDate::currentDate().toString(T("yyyy-MM-dd")));
    // SetBillCell takes field numbers, but the grid wants a column, hence the lookup in
    // m_nBillCol.
    if (m_gridBill)
        m_gridBill->EnsureCellVisible(row, m_nBillCol[OrderField::Name]);
}

void CSalesBill::PrepareDefaults()
{
    m_strBillDate = QDate::currentDate().toString(T("yyyy-MM-dd"));
    m_strDeliveryDate = m_strBillDate;
    // These edition defaults come before the settings file, so for a sales bill a stored file
    // overrides them.
    if (theApp.m_bTradingEdition) {
        m_bCredit = 0;
        m_bPopup = 1;
        m_bAutoStockOut = 1;
        m_bReduceStock = 1;
        m_bCash = 1;
    }
    if (IsSalesBill())
        ApplySettings(ReadSettingsFile(SettingsPath()));
    m_strDocNo = NextDocNumber(NumberFilePath());
    bool ok = false;
    const QString customer = TextFile::ReadFirstLine(CustomerFilePath(), &ok);
    if (ok)
        m_strOrderCustomer = customer;
}

// ---- Settings files --------------------------------------------------------------------------

QString CSalesBill::SettingsPath() const
{
    return theApp.m_strAppDir + T("销售配置.txt");
}

QString CSalesBill::NumberFilePath() const
{
    return DocNumberFilePath(theApp.m_strAppDir, m_strMode);
}

QString CSalesBill::CustomerFilePath() const
{
    return theApp.m_strAppDir + m_strMode + (IsSalesBill() ? T("默认销售客户.txt") : T("默认订单客户.txt"));
}

// Reads up to seven numbers, one per line. A missing file leaves found false, and ApplySettings
// then changes nothing; a shorter file leaves the remaining values as SalesSettings starts them.
SalesSettings CSalesBill::ReadSettingsFile(const QString& path)
{
    SalesSettings s;
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    if (!ok)
        return s;
    s.found = true;
    for (int i = 0; i < 7 && i < lines.size(); ++i) {
        // a trailing empty piece after the last line end is no line
        if (i == lines.size() - 1 && lines[i].isEmpty())
            break;
        s.value[size_t(i)] = int(SalesValue(lines[i].trimmed()));
    }
    return s;
}

void CSalesBill::ApplySettings(const SalesSettings& s)
{
    if (!s.found)
        return;
    // Turns a stored number into a switch: a negative one gives 0, any other nonzero one gives 1,
    // so -1 is off and 2 is on.
    auto v = [&](int i) { return s.value[size_t(i)] < 0 ? 0 : (s.value[size_t(i)] != 0 ? 1 : 0); };
    m_bCredit = v(0);
    // Without credit the advance field and its label are hidden.
    if (!m_bCredit) {
        ShowControl(IDC_SALES_ADVANCE, false);
        ShowControl(IDC_SALES_ADVANCE_LABEL, false);
    }
    m_bCash = v(1);
    m_bReduceStock = v(2);
    m_bAutoStockOut = v(3);
    m_bDeliver = v(4);
    m_bBank = 0; // line 6 is read; the bank is chosen anew every time
    // A negative value keeps the current pop-up setting, whereas the switches above fall to 0.
    if (s.value[6] >= 0)
        m_bPopup = s.value[6] != 0 ? 1 : 0;
    // The stored stock switches still apply to other operators, who just cannot change them.
    if (!IsAdministrator()) {
        EnableControl(IDC_SALES_REDUCE, false);
        EnableControl(IDC_SALES_AUTOOUT, false);
    }
}

bool CSalesBill::WriteSettingsFile(const QString& path) const
{
    QStringList lines;
    // The order is the file format: ApplySettings reads the same switches back by position, 0 for
    // credit up to 6 for the pop-up.
    for (int b : {m_bCredit, m_bCash, m_bReduceStock, m_bAutoStockOut, m_bDeliver, m_bBank, m_bPopup})
        lines << (b ? T("1") : T("0"));
    return TextFile::WriteLines(path, lines, LineEnd::CrCrLf);
}

// Gives the file's number plus one, so 41 yields 42, and does not write the file. An empty first
// line or one that is no number yields an empty text. Leading zeros are lost, since the number
// passes through an int.
QString CSalesBill::NextDocNumber(const QString& numberFilePath)
{
    const QString first = TextFile::ReadFirstLine(numberFilePath);
    if (first.isEmpty() || !theApp.IsNumber(first))
        return {};
    return QString::asprintf("%d", int(SalesValue(first.trimmed())) + 1);
}

// ---- Waiting and closing ---------------------------------------------------------------------

void CSalesBill::FirstActionWait()
{
    if (m_bWaited)
        return;
    // Set before the loop runs: events are handled during the wait, and a second action started
    // then must return at once and not wait again.
    m_bWaited = true;
    if (s_nFirstWaitMs <= 0)
        return;
    // A local event loop keeps the window responsive for the time of the wait.
    QEventLoop loop;
    QTimer::singleShot(s_nFirstWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

int CSalesBill::SaveDocument()
{
    // checks and questions first, then the whole document in one unit of work; a document
    // without lines gives its header back
    return SalesContinue::SaveBill(*this);
}

void CSalesBill::OnContinue()
{
    // The wait comes before UpdateData, so input handled during it is still read into the members.
    FirstActionWait();
    UpdateData(true);
    if (!RecalcTotals())
        return;
    QSet<qlonglong> products; // the bill's products, whose counts the save moves
    // Row 0 is the heading. A line whose code is no stored integer is passed over, and a product
    // on several lines is refreshed once.
    for (int r = 1; r < m_nBillRows; ++r)
        if (const auto code = ValueText::ReadStoredInteger(BillCell(r, BillField::Code)))
            products.insert(*code);
    if (!SalesContinue::ContinueBill(*this))
        return;
    // the list shows the counts the set holds now
    try {
        // The bill has already been saved here, so an error while reading the counts is shown but
        // does not undo it.
        m_cat.ShowStoredCounts(*theApp.m_pConnection, products);
    } catch (const CDbException& e) {
        ShowOutcome(CSaveOutcome::Failure(e.Description()));
    }
    RedrawCatalogue();
}

bool CSalesBill::CloseWithSave()
{
    FirstActionWait();
    UpdateData(true);
    RecalcTotals();
    // When the save does not go through, the settings file stays unwritten and the caller learns
    // that from the result.
    if (!SaveDocument())
        return false;
    if (IsSalesBill())
        WriteSettingsFile(SettingsPath());
    return true;
}

namespace {

// The chosen row, or 0 for no line. Row 0 is the heading and so can stand for none; a missing grid
// and a row at or past the line count give 0 too.
int ChosenLine(const CGridCtrl* grid, int rows)
{
    const int row = grid ? grid->GetChosenRow() : -1;
    return row >= 1 && row < rows ? row : 0;
}

} // namespace

int CSalesBill::BillSel() const
{
    return ChosenLine(m_gridBill, m_nBillRows);
}

int CSalesBill::DoorSel() const
{
    return ChosenLine(m_gridDoorSize, m_nDoorRows);
}

int CSalesBill::ChooseOnlyLine()
{
    // Two rows mean the heading and a single line, which is then chosen for the operator if
    // nothing is; with more lines the choice stays theirs.
    if (m_nBillRows == 2 && m_gridBill)
        m_gridBill->ChooseFirstIfNone();
    return BillSel();
}
