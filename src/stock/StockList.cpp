// The stock list: its display order and widths, queries, marks, totals and search tally.
#include "stock/StockList.h"

#include "stock/CarryForward.h"

#include "core/Utf8.h"
#include "save/StockModel.h"
#include "stock/StockPeriod.h"

#include "common/GridCtrl.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "db/DbValues.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {

// Display column -> field slot; columns after the table's last field keep their own slot.
constexpr int kDisplayOrder[] = {0,  1,  2,  3,  6,  7,  16, 17, 15, 23, 26, 22, 31, 29, 34, 30, 32, 33,
                                 5,  8,  9,  10, 11, 12, 13, 14, 18, 19, 21, 24, 25, 27, 28, 4,  20};

// The column count comes from the array itself, so a slot added to kDisplayOrder needs no second
// change here.
constexpr CCatalogList::Layout kStockLayout{kDisplayOrder, int(std::size(kDisplayOrder)), true, 8, false, true, true,
                                            LineEnd::CrLf};

// A search's sums: the stock of its rows, and the cost and market value of those in stock.
void StockSums(const CRecordset& rs, CCatalogList::Found& found)
{
    // Field slots count from 1 because slot 0 is the row-number column, while recordset fields
    // count from 0: SF_STOCK is 15 and reads field 14.
    const int stockIndex = SF_STOCK - 1, costIndex = SF_COST - 1, retailIndex = SF_RETAIL - 1;
    // A field the recordset does not have counts as 0. The others go through their field text, so
    // the sums add the figures as they are shown.
    auto number = [&rs](int at, int i) {
        return i < rs.GetFieldCount() ? StockModel::Atof(theApp.FieldValueText(rs.GetValueAt(at, i), rs.GetField(i).type))
                                      : 0.0;
    };
    // The order quantity, cost, market value is relied on by OnFound, which reads the sums as 0, 1
    // and 2.
    auto& [quantity, cost, marketValue] = found.sums;
    for (const int at : found.rows) {
        const double stock = number(at, stockIndex);
        quantity += stock;
        // A row at or below zero still changes the quantity but adds no money. Stock 5 at cost 2
        // and stock -3 at cost 4 give quantity 2 and cost 10. AddToTotals has no such test.
        if (stock > 0) {
            cost += stock * number(at, costIndex);
            marketValue += stock * number(at, retailIndex);
        }
    }
}

} // namespace

QString StockCountText(double value)
{
    // Four fixed decimals guarantee a point in the text of a finite number, so the loop cannot eat
    // the zeros of a whole number: 100 becomes "100.0000", then "100.", then "100", and 2.5 ends
    // as "2.5".
    QString s = QString::number(value, 'f', 4);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // A small negative remainder such as -0.00001 is rounded to "-0.0000" and trimmed to "-0",
    // which must not appear as a count.
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

CStockList::CStockList() : CCatalogList(kStockLayout) {}

CStockList::~CStockList() = default;

// ---- Set-up -------------------------------------------------------------------------------

bool CStockList::ReadWidthFile(const QString& path, bool materialWarehouse, bool tradingEdition)
{
    if (ReadWidthLines(path))
        return true;
    // An index beyond m_nFields is skipped, so a table with fewer fields gets no width outside its
    // own range. Columns named in none of the lists keep the width they already had.
    auto set = [&](std::initializer_list<int> which, int width) {
        for (int k : which)
            if (k <= m_nFields)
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

void CStockList::SetUpGrid()
{
    CCatalogList::SetUpGrid();
    if (m_pGrid)
        FormatColumns(0);
}

// ---- Queries -----------------------------------------------------------------------------------

SqlText CStockList::OpeningQuery(const QString& currentWarehouseCode) const
{
    // The conditions are appended with AND, so the base SQL must already end inside a WHERE
    // clause. Its parameters come first, because values are bound in the order of the question
    // marks.
    SqlText q{m_strBaseSql, m_baseParams};
    if (!currentWarehouseCode.isEmpty()) {
        q.sql += T(" AND 仓库代号=? ");
        q.params << currentWarehouseCode;
    }
    q.sql += T(" Order by 序号");
    return q;
}

SqlText CStockList::FilterQuery() const
{
    // Each switch adds its own condition, so a row must pass all those switched on. A negative
    // count passes "<>0", while a NULL count does not.
    SqlText q = CategoryQuery(m_strCategory, false, false);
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
    SqlText q = CategoryQuery(m_strCategory, false, false);
    q.sql += T(" AND 库存数>0 AND 入库日期>=? AND 入库日期<? order by 序号");
    // The upper bound is midnight after the last day and is itself excluded. A period ending on
    // the 5th therefore keeps an entry made on the 5th at 23:59 and drops one made on the 6th at
    // 00:00.
    q.params << QDateTime(from, QTime(0, 0)) << QDateTime(to.addDays(1), QTime(0, 0));
    return q;
}

// ---- Marks and totals ----------------------------------------------------------------------------

QColor CStockList::RowMark(int row) const
{
    const double stock = StockModel::Atof(CellText(row, SF_STOCK));
    const double store = StockModel::Atof(CellText(row, SF_STORE));
    const double warehouse = StockModel::Atof(CellText(row, SF_WAREHOUSE));
    // Red is tested first and wins over green. Only a gap of at least one whole unit counts: stock
    // 10 with 4 in the shop and 5.5 in the warehouse passes, with 4 and 5 it turns red.
    if (std::trunc(stock - (store + warehouse)) != 0)
        return StockRedMark();
    const double expected =
        StockModel::Atof(CellText(row, SF_OPENING)) + StockModel::Atof(CellText(row, SF_IN)) - StockModel::Atof(CellText(row, SF_OUT));
    // Opening 5, in 6 and out 3 expect 8 in the warehouse. The tiny tolerance absorbs the binary
    // rounding of fractions such as 0.1 + 0.2 - 0.3.
    if (std::fabs(warehouse - expected) > 0.00000001)
        return StockGreenMark();
    return {};
}

void CStockList::MarkRow(int row)
{
    // a mark of its own per row: a cell record in every row would cost the list its rows' memory again
    const QColor mark = RowMark(row);
    // An invalid mark is written only over a cell that already has a colour, to replace the mark
    // of its earlier figures.
    if (mark.isValid() || m_pGrid->GetCellBkColor(row, m_nFieldCol[SF_NAME]).isValid())
        m_pGrid->SetCellMark(row, m_nFieldCol[SF_NAME], mark);
}

void CStockList::ShowCarriedOpenings(QHash<qlonglong, double> balances)
{
    // The flag is kept apart from the hash because an empty result must still replace the stored
    // openings, with 0 in every row.
    m_carried = std::move(balances);
    m_bCarried = true;
    if (m_pGrid)
        m_pGrid->Invalidate();
}

void CStockList::ShowRepairedCounts(QHash<qlonglong, CountSheet::CountFix> counts)
{
    // No flag is needed here: a product missing from the hash keeps the count that was read, so an
    // empty hash changes nothing.
    m_repaired = std::move(counts);
    if (m_pGrid)
        m_pGrid->Invalidate();
}

QString CStockList::RowText(int src, int col) const
{
    // Leaving early for column 0 also keeps a field whose column is 0 from matching the row-number
    // column below.
    if (col <= 0)
        return CCatalogList::RowText(src, col);
    // The code is looked up only for the columns that need it. It calls the base class's RowText,
    // so the lookup does not come back into this method.
    const auto code = [&] { return CCatalogList::RowText(src, m_nFieldCol[SF_CODE]).trimmed().toLongLong(); };
    if (m_bCarried && col == m_nFieldCol[SF_OPENING])
        return CarryForward::QuantityText(m_carried.value(code()));
    if (!m_repaired.isEmpty()
        && (col == m_nFieldCol[SF_STORE] || col == m_nFieldCol[SF_WAREHOUSE] || col == m_nFieldCol[SF_STOCK])) {
        const auto fix = m_repaired.constFind(code());
        if (fix != m_repaired.constEnd())
            return StockCountText(col == m_nFieldCol[SF_STORE]       ? fix->store
                                  : col == m_nFieldCol[SF_WAREHOUSE] ? fix->warehouse
                                                                     : fix->stock);
    }
    return CCatalogList::RowText(src, col);
}

RowTextFn CStockList::TakeRowTexts() const
{
    // The returned function holds its own hash and column numbers. A later ShowCarriedOpenings or
    // a new fill therefore does not change what a running reader sees.
    RowTextFn list = CCatalogList::TakeRowTexts();
    const int opening = m_nFieldCol[SF_OPENING];
    if (!m_bCarried || opening <= 0)
        return list;
    // the carried quantities as they are now (shared, not copied)
    return [list, carried = m_carried, opening, code = m_nFieldCol[SF_CODE]](int src, int col) {
        if (col != opening)
            return list(src, col);
        return CarryForward::QuantityText(carried.value(list(src, code).trimmed().toLongLong()));
    };
}

double CStockList::ShownNumber(int src, int field) const
{
    // what Atof reads from the cell's text, as the list shows it
    const int col = m_nFieldCol[field];
    // A field without a display column counts as 0 in the marks and totals.
    if (col < 1 || col > m_nFields)
        return 0;
    const int k = m_nColField[col];
    if (k <= 0 || m_nFieldType[k] == adLongVarBinary)
        return 0;
    const CRecordset& rs = *m_pRecordset;
    const QVariant v = rs.GetValueAt(src, k - 1);
    const int type = rs.GetField(k - 1).type;
    // A null number is 0, but a null boolean goes on to its field text, which decides how it
    // reads.
    if (v.isNull() && type != adBoolean)
        return 0;
    if (type == adDouble || type == adSingle) {
        // a whole number shows whole ("%.4f" without its zeros) and reads back as itself
        const double d = v.toDouble();
        // This shortcut spares making a text for whole numbers, which a double holds exactly below
        // 1e15. A fraction takes the way through the text, so that it is rounded just as its cell
        // is.
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return d;
    }
    return StockModel::Atof(theApp.FieldValueText(v, type));
}

void CStockList::MarkAndAddFromValues(int src)
{
    // Source rows count from 0 and grid rows from 1, below the titles. The marks and sums here
    // must stay the same as those of RowMark, MarkRow and AddToTotals, since FillRows uses either
    // way for the same list.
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
    if (mark.isValid() || m_pGrid->GetCellBkColor(row, m_nFieldCol[SF_NAME]).isValid())
        m_pGrid->SetCellMark(row, m_nFieldCol[SF_NAME], mark);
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
    // The sums stay unrounded while rows are added; FinishTotals rounds them once, so rounding
    // errors do not pile up row by row.
    const double stock = StockModel::Atof(CellText(r, SF_STOCK));
    m_dOutAmount += StockModel::Atof(CellText(r, SF_OUT_AMOUNT));
    m_dQuantity += stock;
    m_dCost += stock * StockModel::Atof(CellText(r, SF_COST));
    m_dMarketValue += StockModel::Atof(CellText(r, SF_RETAIL)) * stock;
}

void CStockList::FinishTotals()
{
    // Profit and percentage are worked out before the cost is rounded below, so the order matters.
    // A market value of 150 and a cost of 120 give a profit of 30 and 25 percent.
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
    for (int r = 1; r < m_nRows; ++r)
        AddToTotals(r);
    FinishTotals();
}

// ---- The list ----------------------------------------------------------------------------------

bool CStockList::BeginFill(int firstRows)
{
    // The edits are cleared before the base class begins, because FillRows reads directly from the
    // values only while no edit is pending.
    m_edited.clear();
    return CCatalogList::BeginFill(firstRows);
}

bool CStockList::FillRows(int rows, bool wait)
{
    QElapsedTimer clock;
    clock.start();
    // At least one row is taken even when the caller asks for none, so repeated steps always reach
    // the end.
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
        // The clock is read once in 16 rows to keep its cost low. Row n is already added at this
        // point, so n moves on before the break; otherwise the next step would count it twice.
        if (!wait && (n & 15) == 15 && clock.elapsed() >= kStepMs) {
            ++n;
            break;
        }
    }
    m_nFillNext = n;
    if (m_nFillNext >= m_nFillTotal) {
        // -1 stands for no fill in progress, and only now are the totals rounded.
        m_nFillNext = -1;
        FinishTotals();
        ReportFill(0);
        return false;
    }
    // Progress grows by one per ten rows and starts again after 100: row 250 gives 25, row 1000
    // gives 100, row 1010 gives 1. It is kept at 1 or more because 0 reports the end.
    int p = m_nFillNext / 10;
    if (p > 100)
        p = ((p - 1) % 100) + 1;
    ReportFill(std::max(1, p));
    return true;
}

CCatalogList::Tally CStockList::SearchTally() const
{
    return &StockSums;
}

void CStockList::OnFound(const Found& found, bool complete)
{
    // the first screen's matches show without totals until the whole list is searched
    m_dQuantity = complete ? found.sums[0] : 0;
    m_dCost = complete ? found.sums[1] : 0;
    m_dMarketValue = complete ? found.sums[2] : 0;
}

int CStockList::Search(const QString& text, int firstRows)
{
    if (text.isEmpty()) {
        m_strQuery = text;
        FillGrid();
        // The title row is included in m_nRows and is not a listed row.
        return m_nRows - 1;
    }
    // a list still being read is given up: the search reads its own beside the window
    m_dQuantity = m_dCost = m_dMarketValue = 0;
    return CCatalogList::Search(text, firstRows);
}

QString CStockList::ClickSearchText(const QString& current, const QString& cellText)
{
    if (current.isEmpty())
        return cellText;
    // A click adds a term and drops the oldest once there are two: "A" and a click on "B" give
    // "A,B", then a click on "C" gives "B,C".
    QString kept = current;
    const int comma = kept.indexOf(QLatin1Char(','));
    if (comma >= 0)
        kept = kept.mid(comma + 1);
    return kept + QLatin1Char(',') + cellText;
}

bool CStockList::FindProduct(const QString& code, bool fromCurrent)
{
    if (code.isEmpty() || !m_pRecordset || !m_pRecordset->IsOpen() || m_pRecordset->IsEmpty())
        return false;
    // a list still read beside the window is searched whole
    FinishFill();
    return CCatalogList::FindProduct(code, fromCurrent);
}

// ---- Period --------------------------------------------------------------------------------------

bool CStockList::ParsePeriod(const QString& from, const QString& to, QDate& fromDate, QDate& toDate)
{
    const QString refusal = StockPeriod::Parse(from, to, fromDate, toDate);
    if (refusal.isEmpty())
        return true;
    AfxMessageBox(refusal);
    return false;
}
