// The stock list: layout, width file, queries, filling, marks, totals and search.
#include "stock/StockList.h"

#include "core/Utf8.h"
#include "db/ValueText.h"
#include "save/StockModel.h"

#include "common/ListGrid.h"
#include "common/GridCtrl.h"
#include "common/LikePattern.h"
#include "common/ProductListScope.h"
#include "common/ShownTermsMatch.h"
#include "core/FieldSearch.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/SqlDialect.h"
#include "db/DbValues.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Display column -> field slot; columns after the table's last field keep their own slot.
constexpr int kDisplayOrder[] = {0,  1,  2,  3,  6,  7,  16, 17, 15, 23, 26, 22, 31, 29, 34, 30, 32, 33,
                                 5,  8,  9,  10, 11, 12, 13, 14, 18, 19, 21, 24, 25, 27, 28, 4,  20};

constexpr unsigned kCentred = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
constexpr unsigned kLeft = DT_WORDBREAK | DT_NOPREFIX;

bool IsTextColumnName(const QString& name)
{
    return name == T("产品名称") || name == T("产品类别") || name == T("规格型号") || name == T("产品编号")
           || name == T("供应商") || name == T("备注");
}

// atoi of a widths line: the text before ";" (blanks and a sign allowed; 0 without digits).
int WidthOfLine(QString line)
{
    const int semi = line.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        line = line.left(semi);
    return int(std::clamp<qlonglong>(ValueText::LeadingInteger(line), 0, 10000));
}

void Report(const std::function<void(int)>& hook, int percent)
{
    if (hook)
        hook(percent);
    ReportProgress(percent);
}

} // namespace

QString StockCountText(double value)
{
    QString s = QString::number(value, 'f', 4);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

CStockList::CStockList()
{
    for (int k = 0; k < STOCK_MAX_FIELDS; ++k)
        m_nColumnField[k] = m_nFieldColumn[k] = k;
}

CStockList::~CStockList() = default;

// ---- Set-up -------------------------------------------------------------------------------

bool CStockList::InitRights(int rights)
{
    return ProductListRights(rights, m_bWarehouse);
}

void CStockList::BuildBaseQuery(int rights)
{
    SqlText base = ProductListBaseQuery(rights, m_bWarehouse, T("where"));
    m_strBaseSQL = base.sql;
    m_baseParams = base.params;
}

void CStockList::LoadFields()
{
    const QVector<CDbField>& fields = theApp.m_pConnection->Columns(T("产品"));
    m_nFieldCount = std::min<int>(int(fields.size()), STOCK_MAX_FIELDS - 1);
    m_strFieldName[0] = T("序号");
    m_nColWidth[0] = 40;
    for (int k = 1; k <= m_nFieldCount; ++k) {
        const CDbField& f = fields[k - 1];
        m_strFieldName[k] = f.name;
        m_nFieldType[k] = f.type;
        m_nFieldSize[k] = f.type == adDate ? 8 : f.definedSize;
        m_nColWidth[k] = 10 * std::min(15, std::max(m_nFieldSize[k], Gbk::ByteLength(f.name)));
        m_bLeftAligned[k] = IsTextColumnName(f.name);
    }
    for (int c = 0; c < STOCK_MAX_FIELDS; ++c)
        m_nColumnField[c] = c < int(std::size(kDisplayOrder)) ? kDisplayOrder[c] : c;
    // a table with fewer fields than the display order names keeps the identity there
    for (int c = 0; c <= m_nFieldCount; ++c)
        if (m_nColumnField[c] > m_nFieldCount)
            m_nColumnField[c] = c;
    for (int c = 0; c < STOCK_MAX_FIELDS; ++c)
        m_nFieldColumn[m_nColumnField[c]] = c;
}

bool CStockList::ReadWidthFile(const QString& path, bool materialWarehouse, bool tradingEdition)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    if (ok) {
        for (int k = 0; k <= m_nFieldCount && k < lines.size(); ++k)
            m_nColWidth[k] = WidthOfLine(lines[k]);
        return true;
    }
    auto set = [&](std::initializer_list<int> which, int width) {
        for (int k : which)
            if (k <= m_nFieldCount)
                m_nColWidth[k] = width;
    };
    set({1, 2, 4, 5, 8, 9, 10, 11, 13, 14, 18, 21, 24, 25, 27, 28}, 0);
    if (!materialWarehouse)
        set({12}, 0);
    if (tradingEdition) {
        set({6}, 140);
        set({7}, 40);
        set({15, 16, 17}, 60);
        set({19, 22, 26, 32}, 0);
    }
    return false;
}

bool CStockList::WriteWidthFile(const QString& path) const
{
    QStringList lines;
    for (int k = 0; k <= m_nFieldCount; ++k)
        lines << QString::number(m_pGrid ? std::max(0, m_pGrid->GetColPixels(m_nFieldColumn[k])) : m_nColWidth[k]);
    return TextFile::WriteLines(path, lines, LineEnd::CrLf);
}

void CStockList::SetUpGrid()
{
    if (!m_pGrid)
        return;
    m_nRowCount = 1;
    SetUpListGrid(
        *m_pGrid, m_nFieldCount + 1, [this](int c) { return m_strFieldName[m_nColumnField[c]]; },
        [this](int c) { return m_nColWidth[m_nColumnField[c]]; });
    for (int c = 0; c <= m_nFieldCount; ++c) {
        // data cells: centred, the text columns left-aligned
        m_pGrid->SetColumnFormat(c, m_bLeftAligned[m_nColumnField[c]] ? kLeft : kCentred);
    }
}

// ---- Queries -----------------------------------------------------------------------------------

SqlText CStockList::OpeningQuery(const QString& currentWarehouseCode) const
{
    SqlText q{m_strBaseSQL, m_baseParams};
    if (!currentWarehouseCode.isEmpty()) {
        q.sql += T(" AND 仓库代号=? ");
        q.params << currentWarehouseCode;
    }
    q.sql += T(" Order by 序号");
    return q;
}

SqlText CStockList::CategoryPart(SqlText q) const
{
    if (!m_strCategory.isEmpty()) {
        q.sql += T(" AND (产品类别 LIKE ? ESCAPE '\\')");
        q.params << EscapeLike(m_strCategory) + QLatin1Char('%');
    }
    return q;
}

SqlText CStockList::FilterQuery() const
{
    SqlText q = CategoryPart({m_strBaseSQL, m_baseParams});
    if (m_bHideZeroIn)
        q.sql += T(" AND 入库数<>0 ");
    if (m_bHideZeroStock)
        q.sql += T(" AND 库存数<>0");
    if (m_bHideZeroOut)
        q.sql += T(" AND 出库数<>0");
    if (m_bHideZeroWarehouse)
        q.sql += T(" AND 仓库数<>0");
    q.sql += T(" order by 序号");
    return q;
}

SqlText CStockList::StockInDateQuery(const QDate& from, const QDate& to) const
{
    SqlText q = CategoryPart({m_strBaseSQL, m_baseParams});
    q.sql += T(" AND 库存数>0 AND 入库日期>=? AND 入库日期<? order by 序号");
    q.params << QDateTime(from, QTime(0, 0)) << QDateTime(to.addDays(1), QTime(0, 0));
    return q;
}

StockSearchTerms CStockList::SplitSearch(const QString& text)
{
    return SplitSearchTerms(text);
}

// ---- The list ----------------------------------------------------------------------------------

void CStockList::OpenList(const SqlText& query)
{
    m_storedTexts.clear();
    m_nFillNext = -1;
    m_bListPending = false;
    m_reader.Abandon();
    m_search.reset();
    if (!m_pRecordset)
        m_pRecordset = std::make_unique<CRecordset>();
    m_pRecordset->Open(*theApp.m_pConnection, query.sql, query.params);
    m_listQuery = query;
    m_shownRows.clear();
}

QString CStockList::SourceText(int src, int col) const
{
    if (col == 0)
        return QString::number(src + 1);
    const CRecordset* rs = m_pRecordset.get();
    if (!rs || !rs->IsOpen() || col > m_nFieldCount)
        return {};
    const int row = src < int(m_shownRows.size()) ? m_shownRows[size_t(src)] : (m_shownRows.empty() ? src : -1);
    const int k = m_nColumnField[col];
    if (row < 0 || row >= rs->GetRecordCount() || k <= 0 || m_nFieldType[k] == adLongVarBinary)
        return {};
    return theApp.FieldValueText(rs->GetValueAt(row, k - 1), rs->GetField(k - 1).type);
}

int CStockList::SourceRow(int gridRow) const
{
    const int src = gridRow - 1;
    if (src < 0)
        return -1;
    return src < int(m_shownRows.size()) ? m_shownRows[size_t(src)] : (m_shownRows.empty() ? src : -1);
}

void CStockList::ShowRows(int count)
{
    // the grid reads the texts from the list recordset when it shows them: no copy per cell
    m_pGrid->ResizeRows(1);
    m_pGrid->SetRowSource(1, count, [this](int src, int col) { return SourceText(src, col); }, kRowPixels);
    m_nRowCount = count + 1;
    m_bCellsWritten = false;
}

QColor CStockList::RowMark(int row) const
{
    const double stock = StockModel::Atof(CellText(row, SF_STOCK));
    const double store = StockModel::Atof(CellText(row, SF_STORE));
    const double warehouse = StockModel::Atof(CellText(row, SF_WAREHOUSE));
    if (std::trunc(stock - (store + warehouse)) != 0)
        return StockRedMark();
    const double expected =
        StockModel::Atof(CellText(row, SF_OPENING)) + StockModel::Atof(CellText(row, SF_IN)) - StockModel::Atof(CellText(row, SF_OUT));
    if (std::fabs(warehouse - expected) > 0.00000001)
        return StockGreenMark();
    return {};
}

void CStockList::MarkRow(int row)
{
    // a mark of its own per row: a cell record in every row would cost the list its rows' memory again
    const QColor mark = RowMark(row);
    if (mark.isValid() || m_pGrid->GetCellBkColor(row, m_nFieldColumn[SF_NAME]).isValid())
        m_pGrid->SetCellMark(row, m_nFieldColumn[SF_NAME], mark);
}

double CStockList::ShownNumber(int src, int field) const
{
    // what Atof reads from the cell's text, as SourceText makes it
    const int col = m_nFieldColumn[field];
    if (col < 1 || col > m_nFieldCount)
        return 0;
    const int k = m_nColumnField[col];
    if (k <= 0 || m_nFieldType[k] == adLongVarBinary)
        return 0;
    const CRecordset& rs = *m_pRecordset;
    const QVariant v = rs.GetValueAt(src, k - 1);
    const int type = rs.GetField(k - 1).type;
    if (v.isNull() && type != adBoolean)
        return 0;
    if (type == adDouble || type == adSingle) {
        // a whole number shows whole ("%.4f" without its zeros) and reads back as itself
        const double d = v.toDouble();
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return d;
    }
    return StockModel::Atof(theApp.FieldValueText(v, type));
}

void CStockList::MarkAndAddFromValues(int src)
{
    const int row = src + 1;
    const double stock = ShownNumber(src, SF_STOCK);
    const double store = ShownNumber(src, SF_STORE);
    const double warehouse = ShownNumber(src, SF_WAREHOUSE);
    QColor mark;
    if (std::trunc(stock - (store + warehouse)) != 0) {
        mark = StockRedMark();
    } else {
        const double expected = ShownNumber(src, SF_OPENING) + ShownNumber(src, SF_IN) - ShownNumber(src, SF_OUT);
        if (std::fabs(warehouse - expected) > 0.00000001)
            mark = StockGreenMark();
    }
    if (mark.isValid() || m_pGrid->GetCellBkColor(row, m_nFieldColumn[SF_NAME]).isValid())
        m_pGrid->SetCellMark(row, m_nFieldColumn[SF_NAME], mark);
    m_dOutAmount += ShownNumber(src, SF_OUT_AMOUNT);
    m_dQuantity += stock;
    m_dCost += stock * ShownNumber(src, SF_COST);
    m_dMarketValue += ShownNumber(src, SF_RETAIL) * stock;
}

void CStockList::ResetTotals()
{
    m_dQuantity = m_dShopCount = m_dWarehouseCount = m_dCost = m_dMarketValue = m_dOutAmount = 0;
}

void CStockList::AddToTotals(int r)
{
    const double stock = StockModel::Atof(CellText(r, SF_STOCK));
    m_dOutAmount += StockModel::Atof(CellText(r, SF_OUT_AMOUNT));
    m_dQuantity += stock;
    m_dCost += stock * StockModel::Atof(CellText(r, SF_COST));
    m_dMarketValue += StockModel::Atof(CellText(r, SF_RETAIL)) * stock;
}

void CStockList::FinishTotals()
{
    m_dProfit = DbValues::RoundCents(m_dMarketValue - m_dCost);
    // without a cost the percentage has no meaning: it stays empty
    m_bProfitPercent = m_dCost != 0;
    m_dProfitPercent = m_bProfitPercent ? DbValues::RoundCents(m_dProfit * 100 / m_dCost) : 0;
    m_dCost = DbValues::RoundCents(m_dCost);
    m_dQuantity = DbValues::RoundCents(m_dQuantity);
    m_dOutAmount = DbValues::RoundCents(m_dOutAmount);
}

void CStockList::ComputeTotals()
{
    ResetTotals();
    for (int r = 1; r < m_nRowCount; ++r)
        AddToTotals(r);
    FinishTotals();
}

bool CStockList::BeginFill(int firstRows)
{
    m_pGrid->ResizeRows(1);
    m_edited.clear();
    m_nRowCount = 1;
    m_nFillTotal = m_pRecordset ? m_pRecordset->GetRecordCount() : 0;
    m_nFillNext = 0;
    m_shownRows.clear();
    if (m_nFillTotal > 0) {
        m_pRecordset->MoveFirst();
        ShowRows(m_nFillTotal);
    }
    ResetTotals();
    return Step(firstRows, true);
}

bool CStockList::BeginListFill(const SqlText& query, int firstRows)
{
    // the first screen comes from a query of its own; the next steps read the whole list
    // (beside the window where the database allows) and show it in place of the first screen
    OpenList({FirstRowsSql(query.sql, firstRows), query.params});
    m_listQuery = query;
    const int total = m_pRecordset->GetRecordCount();
    const bool more = BeginFill(std::max(1, firstRows));
    if (total < firstRows)
        return more; // the first screen was the whole list
    m_bListPending = true;
    m_nFillNext = total;
    return true;
}

bool CStockList::IsReadingList() const
{
    return m_bListPending && m_reader.IsStarted() && !m_reader.IsReady();
}

bool CStockList::FillStep(int rows)
{
    return Step(rows, false);
}

bool CStockList::Step(int rows, bool wait)
{
    if (m_nFillNext < 0)
        return false;
    if (m_bListPending) {
        CDbConnection& conn = *theApp.m_pConnection;
        std::unique_ptr<CRecordset> list;
        if (m_reader.Step(conn, m_listQuery.sql, m_listQuery.params, wait, list, [this] {
                m_nFillNext = -1;
                m_bListPending = false;
                m_search.reset();
            }))
            return true;
        // the whole list now; its rows replace the first screen
        if (list && m_search) {
            // a search: its rows and totals, found beside the window
            const std::shared_ptr<Found> found = std::move(m_search);
            m_storedTexts.clear();
            m_bListPending = false;
            m_nFillNext = -1;
            m_pRecordset = std::move(list);
            ShowFound(std::move(*found));
            Report(m_pfnProgress, 0);
            return false;
        }
        if (list) {
            m_storedTexts.clear();
            m_bListPending = false;
            m_pRecordset = std::move(list);
        } else {
            OpenList(m_listQuery);
        }
        m_shownRows.clear();
        m_nFillTotal = m_pRecordset->GetRecordCount();
        m_nRowCount = 1;
        m_pGrid->ResizeRows(1);
        if (m_nFillTotal > 0) {
            m_pRecordset->MoveFirst();
            ShowRows(m_nFillTotal);
        }
        m_nFillNext = 0;
        ResetTotals();
    }
    // the marks and the totals, a slice of rows at a time (a step keeps to its time unless
    // the caller waits for the whole list)
    QElapsedTimer clock;
    clock.start();
    const int end = std::min(m_nFillTotal, m_nFillNext + std::max(1, rows));
    int n = m_nFillNext;
    // rows as they were shown are read from their values; a written cell counts as it reads
    const bool fromValues = !m_bCellsWritten && m_edited.isEmpty() && m_shownRows.empty() && m_pRecordset
                            && m_pRecordset->GetRecordCount() == m_nFillTotal;
    for (; n < end; ++n) {
        if (fromValues) {
            MarkAndAddFromValues(n);
        } else {
            MarkRow(n + 1);
            AddToTotals(n + 1);
        }
        if (!wait && (n & 15) == 15 && clock.elapsed() >= kStepMs) {
            ++n;
            break;
        }
    }
    m_nFillNext = n;
    if (m_nFillNext >= m_nFillTotal) {
        m_nFillNext = -1;
        FinishTotals();
        m_nCurRow = 1;
        Report(m_pfnProgress, 0);
        return false;
    }
    int p = m_nFillNext / 10;
    if (p > 100)
        p = ((p - 1) % 100) + 1;
    Report(m_pfnProgress, std::max(1, p));
    return true;
}

void CStockList::FinishFill()
{
    while (Step(4096, true)) {
    }
}

void CStockList::FillGrid()
{
    FinishFill();
    if (BeginFill(4096))
        FinishFill();
}

CStockList::Found CStockList::FindRows(const CRecordset& rs, const std::vector<int>& fields,
                                       const StockSearchTerms& terms)
{
    Found found;
    const CShownTermsMatch match(terms);
    const int stockIndex = SF_STOCK - 1, costIndex = SF_COST - 1, retailIndex = SF_RETAIL - 1;
    auto number = [&rs](int at, int i) {
        return i < rs.GetFieldCount() ? StockModel::Atof(theApp.FieldValueText(rs.GetValueAt(at, i), rs.GetField(i).type))
                                      : 0.0;
    };
    const int count = rs.GetRecordCount();
    for (int at = 0; at < count; ++at) {
        if (!match.Holds(rs, at, fields))
            continue;
        found.rows.push_back(at);
        const double stock = number(at, stockIndex);
        found.quantity += stock;
        if (stock > 0) {
            found.cost += stock * number(at, costIndex);
            found.marketValue += stock * number(at, retailIndex);
        }
    }
    return found;
}

void CStockList::ShowFound(Found found)
{
    m_dQuantity = found.quantity;
    m_dCost = found.cost;
    m_dMarketValue = found.marketValue;
    const int row = int(found.rows.size());
    m_pGrid->ResizeRows(1);
    // a search that finds nothing shows no row (an empty map would show every row)
    if (row > 0) {
        m_shownRows = std::move(found.rows);
        ShowRows(row);
    }
    m_nRowCount = row + 1;
    m_nCurRow = 1;
}

int CStockList::Search(const QString& text, int firstRows)
{
    m_strSearch = text;
    if (text.isEmpty()) {
        FillGrid();
        return m_nRowCount - 1;
    }
    FinishFill();
    m_strCategory.clear();
    m_edited.clear();
    m_dQuantity = m_dCost = m_dMarketValue = 0;
    const StockSearchTerms terms = SplitSearch(text);
    std::vector<int> fields; // every field but pictures, hidden ones too
    for (int c = 1; c <= m_nFieldCount; ++c)
        if (m_nFieldType[m_nColumnField[c]] != adLongVarBinary)
            fields.push_back(m_nColumnField[c] - 1);
    const SqlText base{m_strBaseSQL, m_baseParams};
    CDbConnection& conn = *theApp.m_pConnection;
    const bool beside = firstRows > 0 && CRecordsetReader::CanReadBeside(conn);
    OpenList(beside ? SqlText{FirstRowsSql(base.sql, firstRows), base.params} : base);
    ShowFound(FindRows(*m_pRecordset, fields, terms));
    const int shown = m_nRowCount - 1;
    if (!beside || m_pRecordset->GetRecordCount() < firstRows)
        return shown; // the whole list was searched
    // the whole list read and searched beside the window; the first screen's matches show
    // meanwhile, without totals
    m_dQuantity = m_dCost = m_dMarketValue = 0;
    auto found = std::make_shared<Found>();
    m_search = found;
    CReadBesideOptions read;
    read.then = [found, fields, terms](CRecordset& rs) { *found = FindRows(rs, fields, terms); };
    m_reader.Start(conn, base.sql, base.params, std::move(read));
    m_listQuery = base;
    m_bListPending = true;
    m_nFillNext = 0;
    return shown;
}

QString CStockList::ClickSearchText(const QString& current, const QString& cellText)
{
    if (current.isEmpty())
        return cellText;
    QString kept = current;
    const int comma = kept.indexOf(QLatin1Char(','));
    if (comma >= 0)
        kept = kept.mid(comma + 1);
    return kept + QLatin1Char(',') + cellText;
}

bool CStockList::FindProduct(const QString& code)
{
    if (code.isEmpty() || !m_pRecordset || !m_pRecordset->IsOpen() || m_pRecordset->IsEmpty())
        return false;
    FinishFill();
    CRecordset& rs = *m_pRecordset;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        if (TextFile::TrimTrailingBlanks(theApp.GetFieldText(rs, SF_CODE - 1)) == code)
            return true;
    return false;
}

// ---- Cells -------------------------------------------------------------------------------------

QString CStockList::CellText(int row, int field) const
{
    if (!m_pGrid || field < 0 || field >= STOCK_MAX_FIELDS)
        return {};
    return m_pGrid->GetCellText(row, m_nFieldColumn[field]);
}

void CStockList::SetCellText(int row, int field, const QString& text)
{
    if (m_pGrid && field > 0 && field < STOCK_MAX_FIELDS) {
        m_pGrid->SetCellText(row, m_nFieldColumn[field], text);
        m_bCellsWritten = true;
    }
}

int CStockList::FieldPosition(const QString& name) const
{
    for (int k = 1; k <= m_nFieldCount; ++k)
        if (m_strFieldName[k] == name)
            return k;
    return 0;
}

// ---- Period --------------------------------------------------------------------------------------

namespace {

bool MonthOf(const QString& from, int& year, int& month)
{
    if (!from.contains(QLatin1Char('-')))
        return false;
    year = int(ValueText::LeadingInteger(from.left(4)));
    const int dash = from.indexOf(QLatin1Char('-'), 5);
    month = int(std::clamp<qlonglong>(ValueText::LeadingInteger(dash < 0 ? from.mid(5) : from.mid(5, dash - 5)), -1, 100));
    return month >= 1 && month <= 12 && year >= 1;
}

void SetMonth(QString& from, QString& to, int year, int month)
{
    from = QString::asprintf("%d-%d-1", year, month);
    to = QString::asprintf("%d-%d-%d", year, month, QDate(year, month, 1).daysInMonth());
}

} // namespace

bool CStockList::PrevMonth(QString& from, QString& to)
{
    int year = 0, month = 0;
    if (!MonthOf(from, year, month))
        return false;
    if (month == 1)
        SetMonth(from, to, year - 1, 12);
    else
        SetMonth(from, to, year, month - 1);
    return true;
}

bool CStockList::NextMonth(QString& from, QString& to)
{
    int year = 0, month = 0;
    if (!MonthOf(from, year, month))
        return false;
    if (month == 12)
        SetMonth(from, to, year + 1, 1);
    else
        SetMonth(from, to, year, month + 1);
    return true;
}

bool CStockList::ParsePeriod(const QString& from, const QString& to, QDate& fromDate, QDate& toDate)
{
    const QDateTime f = SqlDialect::ParseDateText(from.trimmed());
    if (!f.isValid()) {
        AfxMessageBox(T("日期1格式不对！"));
        return false;
    }
    const QDateTime t = SqlDialect::ParseDateText(to.trimmed());
    if (!t.isValid()) {
        AfxMessageBox(T("日期2格式不对！"));
        return false;
    }
    fromDate = f.date();
    toDate = t.date();
    return true;
}
