/*
 * Holds the working state of one stock-in or stock-out bill: a product list to choose from and a
 * grid of bill lines, from the rights check to saving and printing. Two layouts map grid columns
 * to table field positions and back, and cells are reached through them, so both grids must be set
 * up before lines are added or read. PickProduct copies a product row into m_pick, from which
 * AddDirectLine and AddEditorLine build a line. BillData turns the line grid back into plain data
 * for StockBill::Save, and Continue follows a successful save with a new header and an empty grid.
 * m_nMode (2 for stock-out) steers captions, prices, reasons and file names throughout.
 */
#include "stock/StockBillModel.h"
#include "core/Utf8.h"
#include "save/StockWriter.h"

#include "common/ChoiceGridCtrl.h"
#include "common/SaveBoxes.h"
#include "common/PrintGlobals.h"
#include "common/PrintTitle.h"
#include "core/FieldSearch.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/BillHeader.h"
#include "save/ProductWrite.h"
#include "save/ProductLineName.h"
#include "save/StockModel.h"
#include "stock/ProductFillWorker.h"
#include "stock/StockBillProduct.h"
#include "stock/StockRights.h"

#include <QColor>

#include <algorithm>

extern QString g_strDefaultUnit;

using namespace StockModel;

namespace {

// Display column → product field position for the first 30 columns.
constexpr int kProductOrder[30] = {1, 2, 3, 6, 7, 17, 12, 19, 16, 15, 23, 27, 5, 8, 9,
                                   10, 11, 4, 13, 14, 26, 18, 22, 20, 24, 25, 21, 28, 29, 30};
// Field positions, not columns, that get width 0. The columns still exist and hold their text, so
// PickProduct can read hidden fields such as the prices at positions 12 and 25.
constexpr int kProductHidden[] = {1, 2, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 21, 22, 24, 25,
                                  27, 28, 29, 30, 31, 32, 33, 34};
// Display column → movement field position for the first 17 columns.
constexpr int kLineOrder[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 17, 14, 15, 16, 13};
// Hidden the same way: code, date and warehouse code of a line are still written into these cells
// and collected by BillData.
constexpr int kLineHidden[] = {1, 2, 3, 4, 5, 14, 16};

const QColor kProductBk(255, 255, 224);
const QColor kLineBk(70, 160, 80);
constexpr int kRowHeight = 18;

// Ten pixels per byte of the longer of field size and GBK name, at most 150. A size of 0 or less,
// or of 100000 and more, counts as unknown, so the name decides: 产品名称 is 8 bytes and gives 80,
// while a field of size 50 is cut to 150.
int FieldWidth(const CDbField& f)
{
    const int size = f.definedSize > 0 && f.definedSize < 100000 ? f.definedSize : 0;
    return 10 * std::min(15, std::max(size, Gbk::ByteLength(f.name)));
}

// Builds both directions of the map: colField gives the field position shown in a column, fieldCol
// the column showing a position. With the product order, column 4 shows position 6, so colField[4]
// is 6 and fieldCol[6] is 4. Zero means no mapping in either array, which works because column 0
// carries the row numbers.
void SetUpLayout(StockGridLayout& layout, const QVector<CDbField>& fields, const int* order, int orderCount)
{
    layout.names.clear();
    for (const CDbField& f : fields)
        layout.names << f.name;
    layout.colField.fill(0);
    layout.fieldCol.fill(0);
    const int n = std::min(int(fields.size()), STOCK_GRID_FIELDS - 1);
    // Columns past the given order show the field of the same position, so fields appended to the
    // table still appear, behind the ordered ones.
    for (int c = 1; c <= n; ++c)
        layout.colField[size_t(c)] = c <= orderCount ? order[c - 1] : c;
    for (int c = 1; c <= n; ++c)
        if (layout.colField[size_t(c)] <= n)
            layout.fieldCol[size_t(layout.colField[size_t(c)])] = c;
}

bool Centred(const QString& field)
{
    return field != T("产品名称") && field != T("产品类别") && field != T("规格型号");
}

unsigned CellFormat(const QString& field)
{
    return (Centred(field) ? DT_CENTER : DT_LEFT) | DT_WORDBREAK | DT_NOPREFIX | DT_VCENTER;
}

// Makes a category match literally in LIKE: A_1% becomes A\_1\%. The backslash is escaped as well
// because ProductQuery names it as the ESCAPE character; the two must change together.
QString EscapeLike(const QString& text)
{
    QString s;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            s += QLatin1Char('\\');
        s += c;
    }
    return s;
}

} // namespace

CStockBillModel::CStockBillModel()
{
    // Only a starting value: ReadSettings replaces it when the settings file can be read.
    m_bLineDialog = theApp.m_bTradingEdition ? 1 : 0;
}

CStockBillModel::~CStockBillModel() = default;

// ---- Opening ----------------------------------------------------------------------------------

bool CStockBillModel::CheckOpenRights()
{
    const CSaveOutcome allowed = StockRights::CheckOpen(RIGHT_STOCK_BILLS, g_nRights, theApp.m_bTradingEdition != 0);
    if (!allowed) {
        AfxMessageBox(allowed.message, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // Set only once opening is allowed. BuildProductFilter works from these flags, so it has to
    // run after this check.
    m_bWarehouseRight = WarehouseFlags(g_nRights);
    return true;
}

// ProductQuery puts this condition directly behind WHERE and its parameters first, so the filter
// must be built before the first product query and must not be empty.
void CStockBillModel::BuildProductFilter()
{
    m_productFilter = WarehouseCondition(g_nRights, m_bWarehouseRight);
}

// The columns follow the fields the 产品 table has at run time, and the field names kept in the
// layout later form the SELECT list of ProductColumns. Run it before any product query.
void CStockBillModel::SetUpProductGrid(CDbConnection& conn)
{
    const QVector<CDbField> fields = conn.Columns(T("产品"));
    SetUpLayout(m_productLayout, fields, kProductOrder, 30);
    CGridCtrl& g = *m_pProductGrid;
    const int n = std::min(int(fields.size()), STOCK_GRID_FIELDS - 1);
    g.ResizeRows(1);
    // One column more than the fields, for the row numbers in column 0.
    g.ResizeCols(n + 1);
    g.SetHeaderRows(1);
    // the row numbers stay fixed; the grid's fixed columns show as one header column, so
    // the name and model scroll with the others
    g.SetHeaderCols(1);
    g.SetCellsEditable(false);
    g.SetBodyBkColor(kProductBk);
    g.SetRowPixels(0, kRowHeight);
    g.SetCellText(0, 0, T("序号"));
    g.SetColPixels(0, 40);
    for (int c = 1; c <= n; ++c) {
        const int pos = m_productLayout.colField[size_t(c)];
        const CDbField& f = fields[pos - 1];
        g.SetCellText(0, c, f.name);
        int width = FieldWidth(f);
        if (std::find(std::begin(kProductHidden), std::end(kProductHidden), pos) != std::end(kProductHidden))
            width = 0;
        // Position 16 is absent from the hidden list because its visibility depends on the
        // edition; this overrides the width computed above.
        if (pos == 16)
            width = theApp.m_bTradingEdition ? 80 : 0;
        g.SetColPixels(c, width);
        // the rows read by a fill take their column's format; the title keeps none
        GRID_CELL title;
        title.nMask = GRID_MASK_FORMAT;
        title.nRow = 0;
        title.nCol = c;
        title.nFormat = 0;
        g.SetCell(&title);
        g.SetColumnFormat(c, CellFormat(f.name));
    }
}

void CStockBillModel::SetUpLineGrid(CDbConnection& conn, const QString& appDir)
{
    const QVector<CDbField> fields = conn.Columns(T("出入库明细"));
    SetUpLayout(m_lineLayout, fields, kLineOrder, 17);
    CChoiceGridCtrl& g = *m_pLineGrid;
    const int n = std::min(int(fields.size()), STOCK_GRID_FIELDS - 1);
    g.ResizeRows(1);
    g.ResizeCols(n + 1);
    g.SetHeaderRows(1);
    g.SetHeaderCols(1);
    g.SetCellsEditable(true);
    g.SetBodyBkColor(kLineBk);
    g.SetRowPixels(0, kRowHeight);
    g.SetCellText(0, 0, T("序号"));
    g.SetColPixels(0, 40);
    bool ok = false;
    const QStringList titles = TextFile::ReadLines(appDir + T("出入库明细显示字段.txt"), &ok);
    for (int c = 1; c <= n; ++c) {
        const int pos = m_lineLayout.colField[size_t(c)];
        const CDbField& f = fields[pos - 1];
        // The titles file is read by field position, not by column: column 10 shows position 11
        // and so takes the file's 11th line. When the file can't be read or is too short, the
        // database field name stands in.
        g.SetCellText(0, c, ok && pos - 1 < titles.size() ? titles[pos - 1] : f.name);
        int width = FieldWidth(f);
        if (std::find(std::begin(kLineHidden), std::end(kLineHidden), pos) != std::end(kLineHidden))
            width = 0;
        if (pos == SL_INTERNAL)
            width = 50;
        g.SetColPixels(c, width);
    }
}

// Fills the drop-down entries of the reason column and the two warehouse columns. It looks the
// columns up in the line layout and the reason by m_nMode, so both must be set before. Columns
// outside the choice table are passed over.
void CStockBillModel::FillChoices()
{
    CChoiceGridCtrl& g = *m_pLineGrid;
    auto clear = [&](int col) {
        if (col > 0 && col < CHOICE_COLUMNS)
            for (int e = 0; e < CHOICE_ENTRIES; ++e)
                g.m_strChoices[col][e].clear();
    };
    const int reasonCol = m_lineLayout.fieldCol[SL_REASON];
    clear(reasonCol);
    if (reasonCol > 0 && reasonCol < CHOICE_COLUMNS) {
        // Entry 1 is also what DefaultReason offers on a stock-out line, so the order of these
        // entries matters.
        g.m_strChoices[reasonCol][1] = m_nMode == 2 ? kOut : kIn;
        g.m_strChoices[reasonCol][2] = kTransfer;
    }
    for (int pos : {int(SL_WAREHOUSE), int(SL_OTHER)}) {
        const int col = m_lineLayout.fieldCol[size_t(pos)];
        clear(col);
        if (col <= 0 || col >= CHOICE_COLUMNS)
            continue;
        g.m_strChoices[col][1] = kShop;
        if (g_nWarehouseCount == 0)
            g.m_strChoices[col][2] = T("仓库");
        // Entry 1 is the shop, so warehouse i goes to entry i + 2; warehouses that no longer fit
        // into CHOICE_ENTRIES are left out of the list.
        for (int i = 0; i < g_nWarehouseCount && i + 2 < CHOICE_ENTRIES; ++i)
            g.m_strChoices[col][i + 2] = g_strWarehouseName[i];
    }
}

// Starts a new bill under the current user and keeps the code of the header taken. The line
// methods copy m_strBillCode and m_strBillDate into their rows, so this comes before the first
// line.
void CStockBillModel::TakeHeader(CDbConnection& conn)
{
    m_strHandler = theApp.m_strUser;
    m_strBillDate = HeaderToday();
    m_strBillCode = TakeBillHeader(conn, BillHeaderKind::StockBill(),
                                   StockBillHeaderFields(m_nMode, theApp.m_strUser, theApp.m_strWarehouseCode));
}

// Each mode has its own settings file, so m_nMode must be set before settings are read or written.
QString CStockBillModel::SettingsPath(const QString& appDir) const
{
    return appDir + (m_nMode == 2 ? T("出库配置.txt") : T("入库配置.txt"));
}

// Without a readable file both flags keep their values and false is returned. A file that is read
// but too short sets the flag of the missing line to 0.
bool CStockBillModel::ReadSettings(const QString& appDir)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(SettingsPath(appDir), &ok);
    if (!ok)
        return false;
    m_bStockChanges = lines.size() > 0 ? int(Atof(lines[0])) : 0;
    m_bLineDialog = lines.size() > 1 ? int(Atof(lines[1])) : 0;
    return true;
}

bool CStockBillModel::WriteSettings(const QString& appDir) const
{
    // The line order, stock changes first and line dialog second, is the one ReadSettings expects.
    return TextFile::WriteLines(SettingsPath(appDir),
                                {m_bStockChanges ? T("1") : T("0"), m_bLineDialog ? T("1") : T("0")},
                                LineEnd::CrCrLf);
}

QString CStockBillModel::StockChangesCaption() const
{
    return StockBill::StockChangesCaption(m_nMode);
}

// ---- Product list --------------------------------------------------------------------------------

QString CStockBillModel::ProductColumns() const
{
    QStringList cols;
    // Pictures are not loaded with the list. Selecting NULL under the same name, instead of
    // dropping the field, keeps every later field at its table position, on which the layout
    // depends; ShowFound reads one picture separately.
    for (const QString& name : m_productLayout.names)
        cols << (name == T("图片") ? T("NULL AS 图片") : name);
    return cols.join(T(", "));
}

SqlText CStockBillModel::ProductQuery(const QString& category, bool ordered) const
{
    SqlText q{T("SELECT ") + ProductColumns() + T(" FROM 产品 WHERE ") + m_productFilter.sql, m_productFilter.params};
    if (!category.isEmpty()) {
        // A prefix match: choosing a category also lists those whose names begin with it. The
        // parameter is added after the filter's own, in the order of the question marks.
        q.sql += T(" AND (产品类别 LIKE ? ESCAPE '\\')");
        q.params << EscapeLike(category) + QLatin1Char('%');
    }
    if (ordered)
        q.sql += T(" order by 序号, 产品编码");
    return q;
}

// The three lists describe the same rows and must be emptied together. Found rows left from a
// search would make ProductSourceText look up the rows of the next fill through the old search.
void CStockBillModel::ClearProductGrid()
{
    m_pProductGrid->ResizeRows(1);
    m_productParts.clear();
    m_productPartEnds.clear();
    m_foundRows.clear();
}

// Adds one more recordset to the list without copying its texts into the grid. m_productPartEnds
// holds running totals: parts of 100 and 50 rows give 100 and 150. Empty parts are dropped, so the
// totals always rise, as the binary search in ProductSourceText needs.
void CStockBillModel::AppendProductPart(std::shared_ptr<CRecordset> rows, CDbConnection& conn)
{
    const int count = rows ? rows->GetRecordCount() : 0;
    if (count == 0)
        return;
    rows->MoveTo(conn);
    // the part's rows follow the rows read before it (the screen stops a fill before it
    // adds a row by hand)
    const int before = m_productPartEnds.empty() ? 0 : m_productPartEnds.back();
    m_productParts.push_back(std::move(rows));
    m_productPartEnds.push_back(before + count);
    // The grid is given the new total and asks for texts through this callback, which captures the
    // model; the model must outlive the grid's use of it.
    m_pProductGrid->SetRowSource(1, before + count, [this](int src, int col) { return ProductSourceText(src, col); },
                                 kRowHeight);
}

// Finds the text for a zero-based source row. With part ends 100 and 150, row 120 falls into the
// second part as its row 20, and row 100 is that part's row 0, because upper_bound looks for the
// first end greater than the row. Rows or columns without data give an empty text.
QString CStockBillModel::ProductSourceText(int src, int col) const
{
    if (col == 0)
        return QString::number(src + 1);
    const int pos = col < STOCK_GRID_FIELDS ? m_productLayout.colField[size_t(col)] : 0;
    const auto end = std::upper_bound(m_productPartEnds.begin(), m_productPartEnds.end(), src);
    if (end == m_productPartEnds.end())
        return {};
    const size_t part = size_t(end - m_productPartEnds.begin());
    const CRecordset& rows = *m_productParts[part];
    if (pos < 1 || pos > rows.GetFieldCount())
        return {};
    int row = src - (part == 0 ? 0 : m_productPartEnds[part - 1]);
    // After a search there is a single part, and m_foundRows picks from it: with found rows 4 and
    // 9, the second grid row shows recordset row 9.
    if (!m_foundRows.empty())
        row = m_foundRows[size_t(row)]; // a search shows the rows it found of its recordset
    return CProductFillWorker::Text(rows, row, pos - 1);
}

// Adds a real row, with its own texts and formats, below those served by the row source. The
// values come in table field order and are spread over the columns by the layout; fields beyond
// the end of the list stay blank.
void CStockBillModel::AppendProductRow(const QStringList& values)
{
    CGridCtrl& g = *m_pProductGrid;
    const int row = g.GetRows();
    g.ResizeRows(row + 1);
    g.SetRowPixels(row, kRowHeight);
    g.SetCellText(row, 0, QString::number(row));
    const int cols = g.GetCols();
    for (int c = 1; c < cols; ++c) {
        const int pos = m_productLayout.colField[size_t(c)];
        if (pos < 1 || pos > values.size())
            continue;
        GRID_CELL cell;
        cell.nMask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        cell.nRow = row;
        cell.nCol = c;
        cell.strText = values[pos - 1];
        cell.nFormat = CellFormat(m_productLayout.names[pos - 1]);
        g.SetCell(&cell);
    }
}

std::vector<int> CStockBillModel::FindRows(const CRecordset& rs, const QString& text)
{
    // every field's text (hidden ones included) as the grid shows it
    const CShownTextTerm term(text);
    std::vector<int> rows;
    const int count = rs.GetRecordCount(), n = rs.GetFieldCount();
    for (int row = 0; row < count; ++row)
        for (int i = 0; i < n; ++i)
            if (term.In(rs, row, i)) {
                // Leaving the field loop at the first match lists a row once even if several
                // fields contain the text. The result is ascending, so matches keep the
                // recordset's order.
                rows.push_back(row);
                break;
            }
    return rows;
}

// Replaces the list by the given rows of the recordset and returns their number; with no match
// only the title row remains and the picture is empty.
int CStockBillModel::ShowFound(CDbConnection& conn, std::shared_ptr<CRecordset> rs, std::vector<int> rows)
{
    ClearProductGrid();
    m_baPicture.clear();
    const int found = int(rows.size());
    if (found > 0) {
        // Only the first match gets its picture, as the list query returned NULL for it. The
        // lookup takes the recordset's first field as the product code, so that field must stay
        // first in the table.
        m_baPicture = conn.QueryValue(T("SELECT 图片 FROM 产品 WHERE 产品编码=?"), {rs->GetValueAt(rows[0], 0)}).toByteArray();
        // the grid reads the found products' texts when it shows them
        m_foundRows = std::move(rows);
        m_productParts.push_back(std::move(rs));
        m_productPartEnds.push_back(found);
        m_pProductGrid->SetRowSource(1, found, [this](int src, int col) { return ProductSourceText(src, col); },
                                     kRowHeight);
    }
    return found;
}

// Searches all categories the filter allows. Returns -1 for an empty search text, else the matches
// shown so far: the final count if everything was read at once, or that of the first rows while
// the full read goes on for FindStep to finish.
int CStockBillModel::Find(CDbConnection& conn, int firstRows)
{
    if (m_strFind.isEmpty())
        return -1;
    m_strCategory.clear();
    // An earlier search must be given up first, or its result could later replace the list of this
    // one.
    m_finder.Abandon();
    m_found.reset();
    const SqlText q = ProductQuery({}, false);
    const bool beside = firstRows > 0 && CRecordsetReader::CanReadBeside(conn);
    auto rs = std::make_shared<CRecordset>();
    rs->Open(conn, beside ? FirstRowsSql(q.sql, firstRows) : q.sql, q.params, adOpenStatic);
    const int found = ShowFound(conn, rs, FindRows(*rs, m_strFind));
    // Fewer rows than asked for means the table ended there: 30 rows of a requested 50 are all
    // products. Exactly 50 may hide more, so the full read is started.
    if (!beside || rs->GetRecordCount() < firstRows)
        return found; // every product was searched
    // every product read and searched beside the window; the first screen's matches show meanwhile
    auto rows = std::make_shared<std::vector<int>>();
    m_found = rows;
    CReadBesideOptions read;
    // The callback holds its own copy of the search text and a share of the result list. It
    // doesn't touch the model, so m_strFind may change and the search may be abandoned while it
    // runs.
    read.then = [rows, text = m_strFind](CRecordset& all) { *rows = FindRows(all, text); };
    m_finder.Start(conn, q.sql, q.params, std::move(read));
    return found;
}

// Returns true while the full search is still being read, so the caller should come again, and
// false when it is finished or none was started. With wait set it goes straight to taking the
// result.
bool CStockBillModel::FindStep(CDbConnection& conn, bool wait)
{
    if (!m_finder.IsStarted())
        return false;
    if (!wait && !m_finder.IsReady())
        return true;
    std::shared_ptr<CRecordset> rs;
    try {
        rs = m_finder.Take(conn);
    } catch (...) {
        m_found.reset(); // the first screen's matches stay
        throw;
    }
    // The match list is filled by the reader's callback, so it is looked at only after Take has
    // handed over the recordset it belongs to.
    const std::shared_ptr<std::vector<int>> rows = std::move(m_found);
    ShowFound(conn, std::move(rs), std::move(*rows));
    return false;
}

// Ends the pending read but leaves the matches already shown in the list.
void CStockBillModel::AbandonFind()
{
    m_finder.Abandon();
    m_found.reset();
}

QString CStockBillModel::ProductCell(int row, const QString& field) const
{
    const int pos = m_productLayout.Position(field);
    if (pos < 1 || pos >= STOCK_GRID_FIELDS)
        return {};
    return m_pProductGrid->GetCellText(row, m_productLayout.fieldCol[size_t(pos)]);
}

QString CStockBillModel::LineCell(int row, int pos) const
{
    if (pos < 1 || pos >= STOCK_GRID_FIELDS)
        return {};
    return m_pLineGrid->GetCellText(row, m_lineLayout.fieldCol[size_t(pos)]);
}

void CStockBillModel::SetLineCell(int row, int pos, const QString& text)
{
    // A field without a column maps to 0, which is the row number column; writing there would
    // overwrite the number.
    if (pos < 1 || pos >= STOCK_GRID_FIELDS || m_lineLayout.fieldCol[size_t(pos)] == 0)
        return;
    m_pLineGrid->SetCellText(row, m_lineLayout.fieldCol[size_t(pos)], text);
}

int CStockBillModel::LineCount() const
{
    return std::max(0, m_pLineGrid->GetRows() - 1);
}

// ---- Lines --------------------------------------------------------------------------------------

bool CStockBillModel::PickProduct(int row)
{
    // The search text and category follow the row clicked, while m_pick is replaced only at the
    // end: a row without a product code returns false and leaves the former pick in place.
    m_strFind = ProductCell(row, T("产品名称"));
    StockProductPick p;
    p.row = row;
    p.code = ProductCell(row, T("产品编码"));
    if (p.code.isEmpty()) {
        AfxMessageBox(T("编码为空，请检查数据"), MB_OK);
        return false;
    }
    p.category = ProductCell(row, T("产品类别"));
    m_strCategory = p.category;
    p.name = ProductCell(row, T("产品名称"));
    p.spec = ProductCell(row, T("规格型号"));
    p.unit = ProductCell(row, T("单位"));
    p.unitMid = ProductCell(row, T("中间单位"));
    p.unitMax = ProductCell(row, T("最大单位"));
    p.factor1 = Atof(ProductCell(row, T("系数1")));
    p.factor2 = Atof(ProductCell(row, T("系数2")));
    p.alias = ProductCell(row, T("产品代号"));
    p.productNo = ProductCell(row, T("产品编号"));
    p.warehouseCode = ProductCell(row, T("仓库代号"));
    // The price field depends on the direction: position 25 for stock-out, 12 for stock-in. If the
    // table has fewer fields, the price keeps its default.
    const int pricePos = m_nMode == 2 ? 25 : 12;
    if (pricePos <= m_productLayout.FieldCount())
        p.price = m_pProductGrid->GetCellText(row, m_productLayout.fieldCol[size_t(pricePos)]);
    m_pick = p;
    return true;
}

// Row 0 is the title, so the new row's index is also its line number. The caller fills the
// remaining cells.
int CStockBillModel::AppendLine()
{
    CChoiceGridCtrl& g = *m_pLineGrid;
    const int row = g.GetRows();
    g.ResizeRows(row + 1);
    g.SetRowPixels(row, kRowHeight);
    g.SetCellText(row, 0, QString::number(row));
    return row;
}

// Stock-in always gets the plain stock-in reason. On stock-out the first drop-down entry applies,
// unless it is empty or the user's warehouse name contains 成品库; then the plain stock-out reason is
// used.
QString CStockBillModel::DefaultReason() const
{
    if (m_nMode != 2)
        return kIn;
    const int col = m_lineLayout.fieldCol[SL_REASON];
    const QString first = col > 0 && col < CHOICE_COLUMNS ? m_pLineGrid->m_strChoices[col][1] : QString();
    if (!first.isEmpty() && !theApp.m_strWarehouseName.contains(T("成品库")))
        return first;
    return kOut;
}

namespace {
QString NameWithSpec(const QString& name, const QString& spec)
{
    return ProductLineName::Of(name, spec, {}, false);
}
} // namespace

// Adds the picked product without a dialog, with quantity 1 in its base unit. PickProduct must
// have succeeded before.
int CStockBillModel::AddDirectLine()
{
    const StockProductPick& p = m_pick;
    const int r = AppendLine();
    SetLineCell(r, SL_BILL, m_strBillCode);
    SetLineCell(r, SL_DATE, m_strBillDate);
    SetLineCell(r, SL_CODE, p.code);
    SetLineCell(r, SL_CATEGORY, p.category);
    SetLineCell(r, SL_NAME, NameWithSpec(p.name, p.spec));
    SetLineCell(r, SL_QTY, T("1"));
    SetLineCell(r, SL_UNIT, p.unit);
    SetLineCell(r, SL_REASON, DefaultReason());
    if (m_nMode == 2) {
        QString list = p.productNo;
        // The product's numbers form a comma list that may begin with commas. They are stripped so
        // that the first section is a real number: ,,A1,A2 gives A1.
        while (list.startsWith(QLatin1Char(',')))
            list.remove(0, 1);
        SetLineCell(r, SL_PRODUCT_NO, list.section(QLatin1Char(','), 0, 0));
    } else {
        SetLineCell(r, SL_PRODUCT_NO, m_strDocNo);
    }
    SetLineCell(r, SL_DIRECTION, m_nMode == 2 ? kOut : kIn);
    SetLineCell(r, SL_INTERNAL, m_bStockChanges ? kNo : kYes);
    // The user's own warehouse takes precedence; only without one does the product's warehouse
    // code decide the name.
    SetLineCell(r, SL_WAREHOUSE,
                theApp.m_strWarehouseName.isEmpty() ? theApp.GetWarehouseName(p.warehouseCode)
                                                    : theApp.m_strWarehouseName);
    SetLineCell(r, SL_WH_CODE, p.warehouseCode);
    SetLineCell(r, SL_DOC_NO,
                m_nMode == 2 && m_bOrderNo ? T("订单[") + m_strDocNo + T("]") : m_strDocNo);
    SetLineCell(r, SL_PRICE, p.price);
    return r;
}

// Adds the picked product with the values entered in the line editor. The quantity is stored in
// the product's base unit, whatever unit was chosen, which is why the unit cell takes p.unit and
// not res.unit.
int CStockBillModel::AddEditorLine(const StockLineResult& res)
{
    const StockProductPick& p = m_pick;
    double qty = res.qty, recovered = res.recovered;
    if (!res.unit.isEmpty()) {
        // a zero factor leaves the quantity unconverted
        if (res.unit == p.unitMid && !p.unitMid.isEmpty()) {
            // Factor 1 counts middle units and factor 2 base units in one largest unit. With 10
            // and 100, 3 middle units become 3 * 100 / 10 = 30 base units, and 2 largest units
            // become 200. The quantity taken back is converted alike.
            if (p.factor1 != 0 && p.factor2 != 0) {
                qty *= p.factor2 / p.factor1;
                recovered *= p.factor2 / p.factor1;
            }
        } else if (res.unit == p.unitMax && !p.unitMax.isEmpty()) {
            if (p.factor2 != 0) {
                qty *= p.factor2;
                recovered *= p.factor2;
            }
        }
    }
    if (LineCount() > 0) {
        const int last = m_pLineGrid->GetRows() - 1;
        m_pLineGrid->SetCellText(last, 0, QString::number(last));
        SetLineCell(last, SL_BILL, m_strBillCode);
        SetLineCell(last, SL_DATE, m_strBillDate);
    }
    const int r = AppendLine();
    SetLineCell(r, SL_DATE, m_strBillDate);
    SetLineCell(r, SL_CODE, p.code);
    SetLineCell(r, SL_CATEGORY, p.category);
    SetLineCell(r, SL_NAME, NameWithSpec(p.name, p.spec));
    SetLineCell(r, SL_QTY, FormatQuantity(qty));
    SetLineCell(r, SL_UNIT, p.unit);
    SetLineCell(r, SL_REASON, res.reason);
    SetLineCell(r, SL_PRODUCT_NO, res.productNo);
    SetLineCell(r, SL_DIRECTION, m_nMode == 2 ? kOut : kIn);
    SetLineCell(r, SL_INTERNAL, res.transfer ? kYes : kNo);
    QString remark = res.remark;
    // Goods taken back exist only on stock-out. The amount is put both into the remark, after a
    // comma if there is text already, and into SL_BALANCE as a number cell.
    if (m_nMode == 2 && recovered != 0) {
        if (!remark.isEmpty())
            remark += QLatin1Char(',');
        remark += T("回收:") + TrimNumber(recovered);
        SetLineCell(r, SL_BALANCE, FormatQuantity(recovered));
    }
    SetLineCell(r, SL_REMARK, remark);
    SetLineCell(r, SL_WAREHOUSE, res.store);
    SetLineCell(r, SL_WH_CODE, theApp.GetWarehouseCode(res.store));
    SetLineCell(r, SL_DOC_NO, m_nMode == 2 && m_bOrderNo ? T("订单[") + m_strDocNo + T("]") : m_strDocNo);
    if (res.transfer)
        SetLineCell(r, SL_OTHER, res.otherStore);
    // The bill has one transfer flag and one warehouse code, so the line added last decides both.
    m_bStockChanges = res.transfer ? 0 : 1;
    m_strBillWarehouseCode = theApp.GetWarehouseCode(res.store);
    m_strFind.clear();
    return r;
}

// Takes its texts from the detail data just entered, not from m_pick. The category is
// m_strCategory, the same value WriteNewProduct passes on for the product itself.
int CStockBillModel::AddNewProductLine(const QString& code, const CProductDetailData& d)
{
    const int r = AppendLine();
    SetLineCell(r, SL_BILL, m_strBillCode);
    SetLineCell(r, SL_DATE, m_strBillDate);
    SetLineCell(r, SL_CODE, code);
    SetLineCell(r, SL_CATEGORY, m_strCategory);
    SetLineCell(r, SL_NAME, NameWithSpec(d.m_strName, d.m_strModel));
    SetLineCell(r, SL_QTY, T("1"));
    SetLineCell(r, SL_UNIT, d.m_strUnit);
    SetLineCell(r, SL_REASON, DefaultReason());
    SetLineCell(r, SL_PRODUCT_NO, d.m_strProductNo);
    SetLineCell(r, SL_DIRECTION, m_nMode == 2 ? kOut : kIn);
    SetLineCell(r, SL_INTERNAL, m_bStockChanges ? kNo : kYes);
    SetLineCell(r, SL_REMARK, d.m_strRemark);
    SetLineCell(r, SL_WAREHOUSE, theApp.GetWarehouseName(d.m_strWarehouseCode));
    SetLineCell(r, SL_WH_CODE, d.m_strWarehouseCode);
    SetLineCell(r, SL_DOC_NO, m_strDocNo);
    return r;
}

void CStockBillModel::SetLineRowNumbers(int fromRow)
{
    for (int r = std::max(1, fromRow); r < m_pLineGrid->GetRows(); ++r)
        m_pLineGrid->SetCellText(r, 0, QString::number(r));
}

// A row past the end means the last line; the title row and an empty grid are left alone.
void CStockBillModel::DeleteLine(int row)
{
    if (LineCount() == 0)
        return;
    if (row >= m_pLineGrid->GetRows())
        row = m_pLineGrid->GetRows() - 1;
    if (row < 1)
        return;
    m_pLineGrid->RemoveRow(row);
    // Entry row - 1 belongs to grid row row, so it must go with it or later lines would refer to
    // the wrong order line. The list may be shorter than the grid. m_orderChanges stays whole,
    // because the remaining entries are indexes into it.
    if (row - 1 < m_lineOrderChange.size())
        m_lineOrderChange.remove(row - 1);
    SetLineRowNumbers(row);
}

double CStockBillModel::TotalQty() const
{
    double total = 0;
    for (int r = 1; r < m_pLineGrid->GetRows(); ++r)
        total += Atof(LineCell(r, SL_QTY));
    return total;
}

// SL_INTERNAL is the inverse of the box: with stock changes on, every line is marked as not
// internal.
void CStockBillModel::OnStockChangesChanged()
{
    for (int r = 1; r < m_pLineGrid->GetRows(); ++r)
        SetLineCell(r, SL_INTERNAL, m_bStockChanges ? kNo : kYes);
}

// A refused number shows its message and returns false before any line is touched. Otherwise every
// line takes it over, and on stock-in into a 成品库 warehouse it becomes the product number too.
bool CStockBillModel::OnDocNoChanged()
{
    const CSaveOutcome docNo = StockBill::CheckDocNo(m_strDocNo, m_bOrderNo);
    if (!docNo) {
        AfxMessageBox(docNo.message, MB_OK);
        return false;
    }
    for (int r = 1; r < m_pLineGrid->GetRows(); ++r) {
        SetLineCell(r, SL_DOC_NO, m_strDocNo);
        if (m_nMode == 1 && theApp.m_strWarehouseName.contains(T("成品库")))
            SetLineCell(r, SL_PRODUCT_NO, m_strDocNo);
        // Only the cell gets the 订单[ ] wrapping; m_strDocNo stays bare, so the length check
        // applies to the number alone.
        if (m_nMode == 2 && m_bOrderNo)
            SetLineCell(r, SL_DOC_NO, T("订单[") + m_strDocNo + T("]"));
    }
    return true;
}

void CStockBillModel::OnDateChanged()
{
    for (int r = 1; r < m_pLineGrid->GetRows(); ++r)
        SetLineCell(r, SL_DATE, m_strBillDate);
}

// Brings the number into the form of an order number, 3 to 6 characters: 12 becomes 012, an empty
// box 000, and 12345678 is cut to 123456, the longest CheckDocNo accepts. The lines are not
// updated here; OnDocNoChanged does that.
void CStockBillModel::OnOrderNoTicked()
{
    if (!m_bOrderNo)
        return;
    m_strDocNo = m_strDocNo.left(6);
    while (m_strDocNo.size() < 3)
        m_strDocNo.prepend(QLatin1Char('0'));
}

StockBillData CStockBillModel::BillData() const
{
    StockBillData b;
    b.mode = m_nMode;
    b.stockChanges = m_bStockChanges != 0;
    b.billCode = m_strBillCode;
    b.billDate = m_strBillDate;
    b.docNo = m_strDocNo;
    b.handler = m_strHandler;
    b.approver = m_strApprover;
    b.remark = m_strRemark;
    b.billWarehouseCode = m_strBillWarehouseCode;
    b.stockChangesCaption = StockChangesCaption();
    for (int r = 1; r < m_pLineGrid->GetRows(); ++r) {
        StockBillLine line;
        // Cells are collected by field position, so neither the display order nor hidden columns
        // affect what is saved.
        for (int p = 1; p <= SL_FIELD_COUNT; ++p)
            line[p] = LineCell(r, p);
        // Lines beyond the end of the list have no order line behind them and get -1.
        line.orderChange = r - 1 < m_lineOrderChange.size() ? m_lineOrderChange[r - 1] : -1;
        b.lines << line;
    }
    b.orderChanges = m_orderChanges;
    return b;
}

// Save works on a copy and may change it; only the warehouse code is taken back, and only on
// success, so a refused or failed save leaves the model as it was.
CSaveOutcome CStockBillModel::SaveBill(CSaveQuestions& ask)
{
    StockBillData bill = BillData();
    const CSaveOutcome outcome = StockBill::Save(theApp.SaveContext(), bill, ask);
    if (outcome)
        m_strBillWarehouseCode = bill.billWarehouseCode;
    return outcome;
}

// Saves and begins the next bill. Without lines it returns false and leaves the outcome untouched;
// if the save doesn't succeed, lines and header stay for another try.
bool CStockBillModel::Continue(CDbConnection& conn, CSaveQuestions& ask, CSaveOutcome* outcome)
{
    if (LineCount() == 0)
        return false;
    const CSaveOutcome saved = SaveBill(ask);
    if (outcome)
        *outcome = saved;
    if (!saved)
        return false;
    TakeHeader(conn);
    m_pLineGrid->ResizeRows(1);
    // The order changes belong to the saved bill; kept, they would be handed over again with the
    // next one.
    m_orderChanges.clear();
    m_lineOrderChange.clear();
    m_strDocNo.clear();
    return true;
}

// ---- New product --------------------------------------------------------------------------------

void CStockBillModel::PrefillNewProduct(CProductDetailData& d) const
{
    d.m_strCategory = m_strCategory;
    d.m_strName.clear();
    // The name is still blank at this point, so the pinyin code starts from the category.
    d.m_strPinyin = theApp.GetPinyinCode(m_strCategory);
    d.m_strUnitOne = T("1");
    d.m_strUnitMidQty = T("1");
    d.m_strUnitBaseQty = T("1");
    d.m_strUnit = g_strDefaultUnit;
}

QString CStockBillModel::WriteNewProduct(CDbConnection& conn, const CProductDetailData& d)
{
    // after the product the list shows chosen, else after the first
    const int chosen = m_pProductGrid ? m_pProductGrid->GetChosenRow() : -1;
    const int baseRow = chosen > 0 ? chosen : 1;
    // The new product is numbered right behind the base row: 序号 7 gives 8.
    const int order = int(Atof(ProductCell(baseRow, T("序号")))) + 1;
    QString code;
    QStringList values;
    const CSaveOutcome written =
        StockBillProduct::Write(conn, theApp.SaveContext().warehouseName, d, m_strCategory, order, &code, &values);
    if (!written) {
        ShowSaveOutcome(written, {0, 0, MB_ICONWARNING});
        return {};
    }
    // The values written are shown at once, without reading the list again. The returned code is
    // empty if the write was refused, after its message was shown.
    AppendProductRow(values);
    return code;
}

// ---- Printing ------------------------------------------------------------------------------------

QString CStockBillModel::PrintTitle(const QString& dataDir) const
{
    QString title = CompanyTitle(TextFile::ReadFirstLine(dataDir + T("Info.txt")));
    const bool moved = LineCell(1, SL_INTERNAL) == kYes;
    if (!moved)
        title += m_nMode == 2 ? T("出库单") : T("入库单");
    else
        title += m_nMode == 2 ? T("移库单(出库)") : T("移库单(入库)");
    return title;
}

QString CStockBillModel::PrintText1() const
{
    const QString a = LineCell(1, SL_WAREHOUSE);
    const QString b = LineCell(1, SL_OTHER);
    QString t = T("仓库:") + a;
    if (!b.isEmpty())
        t += (m_nMode == 2 ? T("->") : T("<-")) + b;
    t += T(" No:") + m_strBillCode.rightJustified(6, QLatin1Char('0'));
    if (!m_strDocNo.isEmpty())
        t += T("-") + m_strDocNo;
    return t;
}

QString CStockBillModel::FormPhone(const QString& dataDir)
{
    return TextFile::TrimRight(TextFile::ReadFirstLine(dataDir + T("Ostrel电话.txt")));
}

QString CStockBillModel::PrintText2(const QString& dataDir) const
{
    if (m_nMode == 1 && theApp.m_strCompany.contains(T("Ostrel")))
        return T("采购：         财务：         制表人:") + m_strHandler + T("        电话：") + FormPhone(dataDir);
    // Both names are filled in by one call, so a percent mark and digit inside a name are not
    // taken for a placeholder.
    return T("   制表人：%1             批准人：%2          经手人：").arg(m_strHandler, m_strApprover);
}

void CStockBillModel::PreparePrint(const QString& dataDir)
{
    m_pLineGrid->SetWindowText(PrintTitle(dataDir));
    // The print settings are global, so columns left over from an earlier print are reset before
    // this bill's are set.
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    auto set = [&](int pos, int value) {
        // The settings go by grid column, hence the way through the layout; a field without a
        // column is skipped.
        const int col = m_lineLayout.fieldCol[size_t(pos)];
        if (col > 0 && col < PRINT_COLUMNS)
            g_nPrintColumn[col] = value;
    };
    set(SL_NAME, 350);
    set(SL_QTY, 1);
    set(SL_UNIT, 1);
    set(SL_REASON, 0);
    set(SL_REMARK, 350);
    const QString remark = TextFile::TrimTrailingBlanks(m_strRemark);
    // The label is printed only if something remains of the remark after trailing blanks are cut.
    g_strPrintRemark = remark.isEmpty() ? QString() : T("备注:") + remark;
}
