// The movement list: opening, queries, filling, searches, saving, deleting, print and
// Excel. Reconcile and stocktake are in ReconcileRules.cpp, the one-product commands in
// SingleProductRules.cpp.
#include "save/StockWriter.h"
#include "core/Utf8.h"
#include "stock/StockQueryModel.h"

#include "common/ListGrid.h"
#include "common/GridCtrl.h"
#include "common/GridRowsTaken.h"
#include "common/GridWorkbook.h"
#include "common/ListReadWait.h"
#include "common/PrintGlobals.h"
#include "common/Spreadsheet.h"
#include "core/Gbk.h"
#include "core/MessageBox.h"
#include "core/Progress.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "core/FieldSearch.h"
#include "core/RowStream.h"
#include "db/RecordsetReader.h"
#include "db/ValueText.h"
#include "save/StockModel.h"
#include "stock/StockPeriod.h"
#include "stock/StockRights.h"
#include "stock/MovementEdits.h"
#include "common/SaveBoxes.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <cmath>
#include <cstring>

namespace {

// Display column -> slot for the first 19 columns; later columns show their own slot.
constexpr int kDisplayOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 18, 9, 10, 11, 12, 17, 14, 15, 16, 13};

constexpr unsigned kCentred = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
constexpr unsigned kLeft = DT_WORDBREAK | DT_NOPREFIX;

const QColor kInRow(204, 232, 207);
// rows of a list read when shown that a print or an export reads together
constexpr int kJobPageRows = 1000;
const QColor kOutRow(70, 160, 80);

} // namespace

QString BalanceText(double value)
{
    // whole numbers, the usual balance, without a round trip through "%f"
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)); // -0.0 gives "0"
    QString s = QString::number(value, 'f', 6);
    s.replace(QStringLiteral(".000000"), QString());
    if (s.indexOf(QLatin1Char('.')) > 0) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QStringLiteral("-0"))
        s = QStringLiteral("0");
    return s;
}

CStockQueryModel::CStockQueryModel()
{
    for (int k = 0; k < QUERY_MAX_SLOTS; ++k)
        m_nColumnField[k] = m_nFieldColumn[k] = k;
}

CStockQueryModel::~CStockQueryModel() = default;

// ---- Opening ------------------------------------------------------------------------------

bool CStockQueryModel::CheckWriteRight()
{
    return CheckRight(RIGHT_STOCK_BILLS);
}

QVariant CStockQueryModel::ProductCodeParam() const
{
    bool ok = false;
    const qlonglong code = m_strProductCode.trimmed().toLongLong(&ok);
    return ok ? code : qlonglong(-1); // a code that is no number lists nothing
}

bool CStockQueryModel::Open()
{
    m_timeOpened = QDateTime::currentDateTime();
    if (!m_today.isValid())
        m_today = QDate::currentDate();
    const CSaveOutcome allowed = StockRights::CheckOpen(RIGHT_STOCK_QUERY, g_nRights, theApp.m_bTradingEdition != 0);
    if (!allowed) {
        AfxMessageBox(allowed.message, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    m_bWarehouse = WarehouseFlags(g_nRights);
    m_ctl.deleteVisible = IsAdministrator();
    BuildBaseQuery();
    if (OneProduct()) {
        ShowProductControls();
        m_ctl.stocktakeVisible = m_ctl.reconcileVisible;
        m_strQuery = m_strProductName;
    }
    OpenList({}, {}, T(" Order by 日期,产品编码,序号"), true);
    if (OneProduct() && !m_pRecordset->IsEmpty()) {
        m_pRecordset->MoveFirst();
        const QString category = theApp.GetFieldText(*m_pRecordset, T("产品类别"));
        if (category.contains(T("成品")) && m_pSourceGrid && !theApp.m_bTradingEdition
            && HasRight(RIGHT_PRODUCTION))
            m_ctl.planVisible = true;
    }
    m_strFrom = QStringLiteral("%1-%2-01").arg(m_today.year()).arg(m_today.month());
    m_strTo = QStringLiteral("%1-%2-%3").arg(m_today.year()).arg(m_today.month()).arg(m_today.day());
    LoadFields();
    ReadTitlesFile();
    SetUpGrid();
    FillGrid();
    m_ctl.shopVisible = m_dShopCount != 0;
    if (OneProduct())
        ComputeBalance();
    return true;
}

void CStockQueryModel::ShowProductControls()
{
    // one rule at opening and after stepping: the counts and their repairs are offered
    // for one product unless a production order opened the screen
    m_ctl.countsVisible = m_strCallerMode != T("生产单");
    m_ctl.reconcileVisible = m_ctl.countsVisible;
}

void CStockQueryModel::BuildBaseQuery()
{
    m_baseParams.clear();
    if (OneProduct()) {
        m_strBaseSQL = T("SELECT * FROM 出入库明细 where 产品编码=? ");
        m_baseParams << ProductCodeParam();
        return;
    }
    if (IsAdministrator() || g_nWarehouseCount == 0) {
        m_strBaseSQL = T("SELECT * FROM 出入库明细 where 1=1 ");
        return;
    }
    QString sql;
    for (int i = 0; i < g_nWarehouseCount && i < 8; ++i) {
        if (!m_bWarehouse[size_t(i)])
            continue;
        sql += sql.isEmpty() ? T("SELECT * FROM 出入库明细 Where (仓库代号=? ") : T(" OR 仓库代号=? ");
        m_baseParams << g_strWarehouseCode[i];
    }
    // no warehouse of the operator's: an empty list instead of a malformed query
    m_strBaseSQL = sql.isEmpty() ? T("SELECT * FROM 出入库明细 where 1=0 ") : sql + T(") ");
}

void CStockQueryModel::LoadFields()
{
    const QVector<CDbField>& fields = theApp.m_pConnection->Columns(T("出入库明细"));
    m_nFieldCount = std::min<int>(int(fields.size()), QUERY_MAX_SLOTS - 1);
    m_szFieldName[0] = m_strColumnTitle[0] = T("序号");
    m_nColWidth[0] = 40;
    for (int k = 1; k <= m_nFieldCount; ++k) {
        const CDbField& f = fields[k - 1];
        m_szFieldName[k] = m_strColumnTitle[k] = f.name;
        const int size = f.type == adDate ? 255 : f.definedSize;
        m_nColWidth[k] = 10 * std::min(15, std::max(size, Gbk::ByteLength(f.name)));
    }
    auto width = [&](int slot, int w) {
        if (slot <= m_nFieldCount)
            m_nColWidth[slot] = w;
    };
    for (int k : {1, 2, 4, 5, 12})
        width(k, 0);
    width(14, m_pSourceGrid ? 60 : 0);
    width(16, 50);
    width(18, HasRight(RIGHT_FINANCE) ? 60 : 0);
    for (int c = 0; c < QUERY_MAX_SLOTS; ++c) {
        m_nColumnField[c] = c < int(std::size(kDisplayOrder)) ? kDisplayOrder[c] : c;
        if (m_nColumnField[c] > m_nFieldCount)
            m_nColumnField[c] = c;
    }
    for (int c = 0; c < QUERY_MAX_SLOTS; ++c)
        m_nFieldColumn[c] = c;
    for (int c = 0; c <= m_nFieldCount; ++c)
        m_nFieldColumn[m_nColumnField[c]] = c;
}

void CStockQueryModel::ReadTitlesFile()
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(theApp.m_strAppDir + T("出入库明细显示字段.txt"), &ok);
    if (!ok)
        return;
    for (int k = 1; k <= m_nFieldCount && k - 1 < lines.size(); ++k)
        m_strColumnTitle[k] = lines[k - 1];
}

void CStockQueryModel::SetUpGrid()
{
    if (!m_pGrid)
        return;
    m_nRowCount = 1;
    SetUpListGrid(
        *m_pGrid, m_nFieldCount + 1, [this](int c) { return m_strColumnTitle[m_nColumnField[c]]; },
        [this](int c) { return m_nColWidth[m_nColumnField[c]]; });
    // data cells centred, names and categories left-aligned; all wrapped, no prefix
    for (int c = 1; c <= m_nFieldCount; ++c) {
        const QString& name = m_szFieldName[m_nColumnField[c]];
        m_pGrid->SetColumnFormat(c, name == T("产品名称") || name == T("产品类别") || name == T("规格型号") ? kLeft : kCentred);
    }
}

// ---- The list ---------------------------------------------------------------------------------

void CStockQueryModel::OpenList(const QString& condition, const QVariantList& params, const QString& order,
                                bool firstScreen, int firstRows)
{
    if (!m_pRecordset)
        m_pRecordset = std::make_unique<CRecordset>();
    // the rest of the same list keeps the figures on their way; another list makes them stale
    const bool sameList = m_pRecordset->IsOpen() && condition == m_listCondition && params == m_listParams
                          && order == m_listOrder;
    if (!sameList) {
        m_bFiguresPending = false;
        ++m_nFiguresGeneration;
    }
    // the keys read for the list before, and its pages, are dropped, and so is a search
    m_keyReader.Abandon();
    m_searchReader.Abandon();
    m_searchFound.reset();
    DropLazy();
    m_listCondition = condition;
    m_listParams = params;
    m_listOrder = order;
    m_bListPending = firstScreen && m_nFirstScreen > 0 && !OneProduct();
    // a list read when shown has one order for its first screen and its keys: an unordered
    // one (入库 / 出库) takes the opening's
    const QString listOrder = m_bListPending && order.isEmpty() ? T(" Order by 日期,产品编码,序号") : order;
    QString sql = m_strBaseSQL + condition + listOrder;
    m_listSql = sql;
    m_listSqlParams = m_baseParams + params;
    if (m_bListPending)
        sql = FirstRowsSql(sql, m_nFirstScreen);
    else if (firstRows > 0)
        sql = FirstRowsSql(sql, firstRows);
    m_pRecordset->Open(*theApp.m_pConnection, sql, m_listSqlParams);
    m_edited.clear();
    m_memo = {};
    m_balance.clear();
}

void CStockQueryModel::Progress(int n)
{
    int p = n / 10;
    if (p > 100)
        p = (p - 1) % 100 + 1;
    if (m_pfnProgress)
        m_pfnProgress(p);
    else
        ReportProgress(p);
}

namespace {

// Two values of one field that read as the same text: same kind, both null or equal (a
// number bit for bit, so that -0 and 0 stay apart).
bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId() || a.isNull() != b.isNull())
        return false;
    if (a.isNull())
        return true;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = *static_cast<const double*>(a.constData()), y = *static_cast<const double*>(b.constData());
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case QMetaType::LongLong:
        return *static_cast<const qlonglong*>(a.constData()) == *static_cast<const qlonglong*>(b.constData());
    case QMetaType::Int:
        return *static_cast<const int*>(a.constData()) == *static_cast<const int*>(b.constData());
    case QMetaType::QString:
        return *static_cast<const QString*>(a.constData()) == *static_cast<const QString*>(b.constData());
    default:
        return false;
    }
}

} // namespace

namespace {
bool PlainText(const QVariant& v, int type)
{
    return v.typeId() == QMetaType::QString && type != adDate && type != adBoolean && type != adSingle
           && type != adDouble && type != adCurrency;
}
} // namespace

QString CStockQueryModel::FieldText(const QVariant& v, int type)
{
    if (PlainText(v, type))
        return TextFile::TrimTrailingBlanks(v.toString());
    return theApp.FieldValueText(v, type);
}

QString CStockQueryModel::ValueText(int slot, const QVariant& v, int type) const
{
    if (PlainText(v, type))
        return TextFile::TrimTrailingBlanks(v.toString());
    // numbers and dates: a list repeats its codes, prices, quantities and days row after
    // row, and a value equal to the last one of its column takes the text made for it
    CellMemo& memo = m_memo[size_t(slot)];
    if (memo.made && SameValue(v, memo.value))
        return memo.text;
    memo.value = v;
    memo.text = theApp.FieldValueText(v, type);
    memo.made = true;
    return memo.text;
}

QString CStockQueryModel::SourceText(int src, int col) const
{
    if (m_bLazy)
        return LazyText(src, col);
    if (col == 0)
        return QString::number(src + 1);
    if (col > m_nFieldCount || size_t(src) >= m_rowOf.size())
        return {};
    const int slot = m_nColumnField[col];
    if (slot == MS_BALANCE && size_t(src) < m_balance.size())
        return BalanceText(m_balance[size_t(src)]);
    const CRecordset* rs = m_pRecordset.get();
    const int row = m_rowOf[size_t(src)];
    // a movement deleted, or a list read again after a failed save, shows empty cells
    if (!rs || !rs->IsOpen() || row < 0 || row >= rs->GetRecordCount() || slot > rs->GetFieldCount())
        return {};
    try {
        return ValueText(slot, rs->GetValueAt(row, slot - 1), rs->GetField(slot - 1).type);
    } catch (const CDbException&) {
        return {};
    }
}

void CStockQueryModel::ShowList()
{
    const int n = int(m_rowOf.size());
    m_pGrid->ResizeRows(n + 1);
    // the grid asks for the texts of the rows it shows; nothing is copied per cell
    std::weak_ptr<char> alive = m_alive;
    m_pGrid->SetRowSource(1, n, [this, alive](int src, int col) {
        return alive.expired() ? QString() : SourceText(src, col);
    });
    m_nRowCount = n + 1;
    m_bRowsAsFilled = true;
}

void CStockQueryModel::AddListed(int liveRow, bool in, double shownQty)
{
    const int row = int(m_rowOf.size()) + 1;
    m_pGrid->SetRowPixels(row, 18);
    m_pGrid->SetRowBkColor(row, in ? kInRow : kOutRow);
    m_rowOf.push_back(liveRow);
    m_listed.push_back({shownQty, in});
}

void CStockQueryModel::ClearListed(int capacity)
{
    m_rowOf.clear();
    m_rowOf.reserve(size_t(capacity));
    m_listed.clear();
    m_listed.reserve(size_t(capacity));
    m_balance.clear();
}

double CStockQueryModel::ShownQuantity(const CRecordset& rs, int qtyIndex)
{
    return ShownQuantity(rs.GetValue(qtyIndex), rs.GetField(qtyIndex).type);
}

double CStockQueryModel::ShownQuantity(const QVariant& q, int type)
{
    if (q.isNull())
        return 0;
    if ((type == adDouble || type == adSingle) && q.typeId() != QMetaType::QString) {
        // the cell shows four decimals at most; the balance adds up what the list shows
        const double v = q.toDouble();
        return std::fabs(v) < 1e11 ? std::round(v * 10000) / 10000 : v;
    }
    return StockModel::Atof(theApp.FieldValueText(q, type));
}

void CStockQueryModel::ApplyReconcileSwitch()
{
    const double d = std::trunc(std::fabs(m_dWarehouseCount - (m_dInQty - m_dOutQty)));
    m_ctl.reconcileEnabled = d != 0 && !m_bInOnly && !m_bOutOnly;
}

namespace {

// A 日期 text as a date; invalid when it is not a date (IsDate). The forms a stored date
// reads as ("2024-03-01", "2024-03-01 08:30:00") are taken apart directly: a long list
// would otherwise spend most of its time parsing dates through the local time zone.
QDate TextDate(const QString& text)
{
    const qsizetype n = text.size();
    auto digits = [&](qsizetype from, qsizetype count) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t ch = text.at(i).unicode();
            if (ch < u'0' || ch > u'9')
                return -1;
            v = v * 10 + (ch - u'0');
        }
        return v;
    };
    if ((n == 10 || n == 19) && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')) {
        const bool timeForm = n == 19 && text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':')
                              && text.at(16) == QLatin1Char(':')
                              && QTime::isValid(digits(11, 2), digits(14, 2), digits(17, 2));
        const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
        if ((n == 10 || timeForm) && y >= 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    if (!theApp.IsDate(text))
        return {};
    return theApp.ParseDate(text).date();
}

// The 出入库 of the current movement as GetFieldText gives it; 入库 and 出库, nearly every
// movement, are recognised without making a text.
QString Direction(const CRecordset& rs, int dirIndex)
{
    if (rs.TextEquals(dirIndex, StockModel::kIn))
        return StockModel::kIn;
    if (rs.TextEquals(dirIndex, StockModel::kOut))
        return StockModel::kOut;
    return theApp.GetFieldText(rs, dirIndex);
}

// The 日期 of movement after movement as a date (invalid when its text is not a date): a
// day that repeats the one before is not read and parsed again.
struct RowDates {
    QString stored;
    QDate date;
    bool read = false;
    QDate Of(const CRecordset& rs, int dateIndex)
    {
        if (read && rs.TextEquals(dateIndex, stored))
            return date;
        const QVariant v = rs.GetValue(dateIndex);
        stored = v.toString();
        date = TextDate(theApp.FieldValueText(v, rs.GetField(dateIndex).type));
        read = true;
        return date;
    }
};

} // namespace

CStockQueryModel::FiguresRequest CStockQueryModel::PendingFigures() const
{
    FiguresRequest r;
    r.location = theApp.m_pConnection->Path();
    r.from = m_strBaseSQL.mid(m_strBaseSQL.indexOf(T(" FROM "), 0, Qt::CaseInsensitive));
    r.condition = m_listCondition;
    r.params = m_baseParams + m_listParams;
    r.today = m_today;
    r.generation = m_nFiguresGeneration;
    return r;
}

void CStockQueryModel::ComputeTotals()
{
    const FiguresRequest r = PendingFigures();
    ++m_nFiguresGeneration;
    m_bFiguresPending = false;
    UseFigures(ReadMovementFigures(*theApp.m_pConnection, r.from, r.condition, r.params, r.today));
}

bool CStockQueryModel::ApplyFigures(int generation, const MovementFigures& figures)
{
    if (generation >= 0 && generation == m_nWeeksGeneration) {
        // the fill's figures, come after a search: its weeks and months only
        m_nWeeksGeneration = -1;
        m_chart.m_dWeekIn = figures.chart.m_dWeekIn;
        m_chart.m_dWeekOut = figures.chart.m_dWeekOut;
        m_chart.m_dMonthIn = figures.chart.m_dMonthIn;
        m_chart.m_dMonthOut = figures.chart.m_dMonthOut;
        m_chart.m_dMaxWeekIn = figures.chart.m_dMaxWeekIn;
        m_chart.m_dMaxWeekOut = figures.chart.m_dMaxWeekOut;
        m_chart.m_dMaxMonthIn = figures.chart.m_dMaxMonthIn;
        m_chart.m_dMaxMonthOut = figures.chart.m_dMaxMonthOut;
        return true;
    }
    if (!m_bFiguresPending || generation != m_nFiguresGeneration)
        return false; // a list opened since
    m_bFiguresPending = false;
    UseFigures(figures);
    ApplyReconcileSwitch();
    m_nPlanNextMonth = m_chart.Estimate(m_today);
    return true;
}

void CStockQueryModel::UseFigures(const MovementFigures& f)
{
    m_chart = f.chart;
    m_dInQty = f.inQty;
    m_dOutQty = f.outQty;
    m_dInAmount = f.inAmount;
    m_dOutAmount = f.outAmount;
}

void CStockQueryModel::ListRows(int keptRows, bool withTotals)
{
    CRecordset& rs = *m_pRecordset;
    if (withTotals) {
        m_chart.Reset();
        m_dInQty = m_dOutQty = m_dInAmount = m_dOutAmount = 0;
    }
    m_pGrid->ResizeRows(keptRows + 1);
    const int dirIndex = rs.RequireField(T("出入库")), dateIndex = rs.RequireField(T("日期"));
    const int qtyIndex = rs.RequireField(T("数量")), priceIndex = rs.FieldIndex(T("单价"));
    const int count = rs.GetRecordCount();
    m_pGrid->ResizeRows(std::max(keptRows, count) + 1);
    ClearListed(count);
    // one pass: each movement's direction, date and quantity read once, for its row's
    // colour, the totals, the chart and the running balance; the texts are read when the
    // grid shows them
    RowDates dates;
    int live = 0;
    if (!rs.IsEmpty())
        rs.MoveFirst();
    for (; !rs.IsEmpty() && !rs.IsEOF(); rs.MoveNext(), ++live) {
        Progress(int(m_rowOf.size()));
        const QString direction = Direction(rs, dirIndex);
        const QDate date = dates.Of(rs, dateIndex);
        if (withTotals) {
            const QVariant q = rs.GetValue(qtyIndex);
            const double qty = StockModel::NumberOf(q);
            if (!q.isNull()) {
                const double amount = qty * (priceIndex >= 0 ? StockModel::NumberOf(rs.GetValue(priceIndex)) : 0);
                if (direction == StockModel::kIn) {
                    m_dInQty += qty;
                    m_dInAmount += amount;
                } else if (direction == StockModel::kOut) {
                    m_dOutQty += qty;
                    m_dOutAmount += amount;
                }
            }
            if (date.isValid())
                m_chart.Add(date, direction, qty, m_today.year());
        }
        if (!date.isValid())
            continue; // counted, not listed
        AddListed(live, direction == StockModel::kIn, ShownQuantity(rs, qtyIndex));
    }
    ShowList();
    Progress(0);
}

void CStockQueryModel::FillGrid()
{
    m_nWeeksGeneration = -1; // the weeks and months are this fill's
    if (m_bListPending) {
        // only the first screen of rows is read: the totals and the chart come from
        // aggregates over the whole list, read after the first rows are shown (by the
        // screen on a thread of its own)
        ListRows();
        if (m_pfnFiguresLater) {
            m_chart.Reset();
            m_dInQty = m_dOutQty = m_dInAmount = m_dOutAmount = 0;
            m_bFiguresPending = true;
            m_pfnFiguresLater(PendingFigures());
        } else {
            ComputeTotals();
        }
    } else {
        ListRows(0, true);
    }
    ApplyReconcileSwitch();
    m_nPlanNextMonth = m_chart.Estimate(m_today);
    if (m_pfnRepaint)
        m_pfnRepaint();
}

bool CStockQueryModel::FillStep()
{
    return Step(false);
}

void CStockQueryModel::FinishFill()
{
    while (Step(true)) {
    }
}

void CStockQueryModel::AbandonFill()
{
    m_keyReader.Abandon();
    m_searchReader.Abandon();
    m_searchFound.reset();
    m_bListPending = false;
}

bool CStockQueryModel::Step(bool wait)
{
    CDbConnection& conn = *theApp.m_pConnection;
    if (RowsToGive())
        return GiveRows(wait);
    if (m_searchReader.IsStarted()) {
        if (!wait && !m_searchReader.IsReady())
            return true; // still searching beside the window
        try {
            m_searchReader.Take();
        } catch (...) {
            m_searchFound.reset(); // the first screen's matches stay
            throw;
        }
        TakeSearch();
        return RowsToGive();
    }
    if (!m_bListPending)
        return false;
    if (m_keyReader.IsStarted()) {
        if (!wait && !m_keyReader.IsReady())
            return true; // still reading beside the window
        MovementKeys keys;
        try {
            keys = m_keyReader.Take();
        } catch (...) {
            m_bListPending = false; // the first screen stays
            throw;
        }
        TakeKeys(std::move(keys));
        return RowsToGive();
    }
    if (!wait && CRecordsetReader::CanReadBeside(conn)) {
        m_keyReader.Start(conn, m_listSql, m_listSqlParams);
        return true;
    }
    MovementKeys keys;
    try {
        keys = ReadMovementKeys(conn, m_listSql, m_listSqlParams);
    } catch (...) {
        m_bListPending = false;
        throw;
    }
    TakeKeys(std::move(keys));
    return RowsToGive();
}

bool CStockQueryModel::GiveRows(bool all)
{
    if (!RowsToGive())
        return false;
    const int left = m_rows.Count() - m_nRowsGiven;
    const int more = all ? left : std::min(left, std::max(1, m_nRowsPerStep));
    m_pGrid->AppendSourceRows(more, 18);
    m_nRowsGiven += more;
    m_nRowCount += more;
    if (!RowsToGive())
        Progress(0);
    return RowsToGive();
}

void CStockQueryModel::DropLazy()
{
    m_bLazy = false;
    m_nRowsGiven = 0;
    m_rows.Clear();
    m_editedSrc.clear();
}

void CStockQueryModel::TakeKeys(MovementKeys read)
{
    // the cells edited in the rows shown, by their movement's key
    struct EditedCell {
        QString key;
        int col;
        QString text;
    };
    std::vector<EditedCell> kept;
    for (int i = 1; i < m_nRowCount && !m_edited.isEmpty(); ++i) {
        const QString key = CellText(i, MS_KEY).trimmed();
        const auto e = m_edited.constFind(key);
        if (e != m_edited.constEnd())
            for (int k : *e)
                kept.push_back({key, m_nFieldColumn[k], CellText(i, k)});
    }
    m_bListPending = false;
    m_rows.SetKeys(*theApp.m_pConnection, std::move(read.keys), m_nPageRows);
    m_memo = {};
    m_bLazy = true;
    m_bRowsAsFilled = false;
    ClearListed(0);
    const int n = m_rows.Count();
    // the edited cells' movements, found in the keys
    QHash<qint64, int> wanted;
    int lastWanted = -1;
    if (!kept.empty()) {
        for (const EditedCell& c : kept)
            wanted.insert(c.key.toLongLong(), -1);
        for (int src = 0; src < n; ++src) {
            const auto w = wanted.find(m_rows.Key(src));
            if (w != wanted.end()) {
                *w = src;
                lastWanted = src;
            }
        }
    }
    // the grid takes the first slice of the rows now (with every edited row), the rest
    // a slice at each later step (GiveRows)
    const int given = std::min(n, std::max(std::max(1, m_nRowsPerStep), lastWanted + 1));
    if (m_pGrid->GetRows() > given + 1)
        m_pGrid->ResizeRows(given + 1);
    std::weak_ptr<char> alive = m_alive;
    m_pGrid->SetRowSource(
        1, given, [this, alive](int src, int col) { return alive.expired() ? QString() : SourceText(src, col); }, 18);
    m_pGrid->SetRowSourceColor([this, alive](int src) { return alive.expired() ? QColor() : LazyColor(src); });
    m_pGrid->ReserveRows(n + 1);
    // the first screen's rows lose the colours they were listed with: their source gives them
    for (int r = 1; r <= given && r < m_nRowCount; ++r) {
        m_pGrid->SetRowBkColor(r, QColor());
        m_pGrid->SetRowPixels(r, 18);
    }
    m_nRowsGiven = given;
    m_nRowCount = given + 1;
    // the edited cells again in the rows of their movements
    if (!kept.empty()) {
        for (const EditedCell& c : kept) {
            const int src = wanted.value(c.key.toLongLong(), -1);
            if (src < 0)
                continue;
            m_pGrid->SetCellText(src + 1, c.col, c.text);
            m_editedSrc.insert(c.key, src);
        }
    }
    if (!RowsToGive())
        Progress(0);
    if (m_pfnRepaint)
        m_pfnRepaint();
}

QString CStockQueryModel::LazyText(int src, int col) const
{
    if (col == 0)
        return QString::number(m_rows.RowNumber(src));
    if (col > m_nFieldCount)
        return {};
    const int slot = m_nColumnField[col];
    const CRecordset* rs = nullptr;
    int row = -1;
    if (!m_rows.Locate(src, &rs, &row) || slot > rs->GetFieldCount())
        return {};
    try {
        return ValueText(slot, rs->GetValueAt(row, slot - 1), rs->GetField(slot - 1).type);
    } catch (const CDbException&) {
        return {};
    }
}

QColor CStockQueryModel::LazyColor(int src) const
{
    const CRecordset* rs = nullptr;
    int row = -1;
    bool in = false;
    m_rows.Locate(src, &rs, &row, &in);
    return in ? kInRow : kOutRow;
}

void CStockQueryModel::ReleaseWholeList()
{
    m_rows.ReleaseWhole();
}

MovementSearchTerms CStockQueryModel::SplitQuery(const QString& text)
{
    return SplitSearchTerms(text);
}

bool CStockQueryModel::RangeFilter(bool contentQuery, QString* tail, QVariantList* params)
{
    QDate from, to;
    const QString refusal = StockPeriod::ParseRange(m_strFrom, m_strTo, contentQuery, from, to);
    if (!refusal.isEmpty()) {
        AfxMessageBox(refusal);
        return false;
    }
    tail->clear();
    params->clear();
    if (m_bOutOnly || m_bInOnly) {
        *tail += T(" AND 出入库=? ");
        *params << (m_bOutOnly ? StockModel::kOut : StockModel::kIn);
    }
    // the range ends at the end of its last day
    *tail += T(" AND (日期>=?) AND (日期<?) ");
    *params << QDateTime(from, QTime(0, 0)) << QDateTime(to.addDays(1), QTime(0, 0));
    return true;
}

// The matches of a search over a movement list: per listed row its recordset row (or, for a
// list walked beside the window, its key), the quantity its cell shows and whether it is a
// 入库; the totals of the matches and their days of this year.
struct MovementSearch {
    std::vector<int> rowOf;
    std::vector<qint64> keys;
    std::vector<double> shownQty;
    std::vector<char> in;
    double inQty = 0, outQty = 0, inAmount = 0, outAmount = 0;
    CMovementChart days;
};

namespace {

// A movement of a recordset, and one of a list being walked, as the search reads them.
struct MovementRecord {
    CRecordset& rs;
    int row;
    int FieldIndex(const QString& name) const { return rs.FieldIndex(name); }
    bool Holds(int i, const CShownTextTerm& term) const { return term.In(rs, row, i); }
    QVariant Value(int i) const { return rs.GetValueAt(row, i); }
    int Type(int i) const { return rs.GetField(i).type; }
};
struct WalkedMovement {
    const CRawRow& row;
    int FieldIndex(const QString& name) const { return row.FieldIndex(name); }
    bool Holds(int i, const CShownTextTerm& term) const { return row.Holds(i, term); }
    QVariant Value(int i) const { return row.Value(i); }
    int Type(int i) const { return row.Field(i).type; }
};

// The search of 内容查询, a movement at a time: the movements whose shown texts (fields
// 1 .. fields) hold the terms, with their totals and days. It reads only the movements and
// the application's field texts, so that a list walked beside the window is searched there.
class MovementSearchWalk {
public:
    MovementSearchWalk(int fields, const MovementSearchTerms& terms, int year)
        : m_fields(fields), m_terms(terms), m_year(year), m_f(terms.f), m_g(terms.g)
    {
    }
    template <class Row>
    void Add(const Row& row, int live, MovementSearch& found)
    {
        if (m_dir < 0) {
            m_dir = row.FieldIndex(T("出入库"));
            m_qty = row.FieldIndex(T("数量"));
            m_price = row.FieldIndex(T("单价"));
            m_date = row.FieldIndex(T("日期"));
            if (m_dir < 0 || m_qty < 0 || m_date < 0)
                throw CDbException(T("出入库明细缺少字段"));
        }
        auto holds = [&](const CShownTextTerm& term) {
            for (int k = 1; k <= m_fields; ++k)
                if (row.Holds(k - 1, term))
                    return true;
            return false;
        };
        const bool keep = m_terms.op == MovementSearchTerms::None ? holds(m_f)
                          : m_terms.op == MovementSearchTerms::And
                              ? holds(m_f) && (m_terms.g.isEmpty() || holds(m_g))
                              : holds(m_f) || m_terms.g.isEmpty() || holds(m_g);
        if (!keep)
            return;
        const QString direction =
            TextFile::TrimTrailingBlanks(theApp.FieldValueText(row.Value(m_dir), row.Type(m_dir)));
        const QVariant q = row.Value(m_qty);
        const double qty = StockModel::NumberOf(q);
        found.rowOf.push_back(live);
        found.keys.push_back(row.Value(0).toLongLong());
        found.in.push_back(direction == StockModel::kIn);
        found.shownQty.push_back(CStockQueryModel::ShownQuantity(q, row.Type(m_qty)));
        if (!q.isNull()) {
            const double price = m_price >= 0 ? StockModel::NumberOf(row.Value(m_price)) : 0;
            if (direction == StockModel::kIn) {
                found.inQty += qty;
                found.inAmount += qty * price;
            } else if (direction == StockModel::kOut) {
                found.outQty += qty;
                found.outAmount += qty * price;
            }
        }
        // a day that repeats the one before is not read and parsed again
        const QVariant stored = row.Value(m_date);
        if (!m_stored || *m_stored != stored.toString()) {
            m_stored = stored.toString();
            m_day = TextDate(theApp.FieldValueText(stored, row.Type(m_date)));
        }
        if (m_day.isValid())
            found.days.Add(m_day, direction, qty, m_year, true);
    }

private:
    int m_fields;
    MovementSearchTerms m_terms;
    int m_year;
    CShownTextTerm m_f, m_g;
    int m_dir = -1, m_qty = -1, m_price = -1, m_date = -1;
    std::optional<QString> m_stored; // the last stored date read
    QDate m_day;
};

MovementSearch SearchMovements(CRecordset& rs, int fields, const MovementSearchTerms& terms, int year)
{
    MovementSearch found;
    MovementSearchWalk walk(fields, terms, year);
    for (int live = 0; live < rs.GetRecordCount(); ++live)
        walk.Add(MovementRecord{rs, live}, live, found);
    return found;
}

} // namespace

bool CStockQueryModel::ContentQuery()
{
    QString tail;
    QVariantList params;
    if (!RangeFilter(true, &tail, &params))
        return false;
    // a search keeps the weeks and months of the fill before it: when they are still on
    // their way they are taken when they come, the search not waiting for them
    if (m_bFiguresPending)
        m_nWeeksGeneration = m_nFiguresGeneration;
    if (m_strQuery.isEmpty()) {
        // every movement of the period: listed as 日期查询 lists it, the first screen at once
        // and the rest read beside the window (日期 first; 序号 keeps the days' rows in one
        // order for the first screen and the keys read after it)
        OpenList(tail, params, T(" Order by 日期,序号"), true);
        FillGrid();
        return true;
    }
    // the first screen searched at once; the whole list read and searched beside the window
    CDbConnection& conn = *theApp.m_pConnection;
    const int firstRows = m_nFirstScreen > 0 ? m_nFirstScreen : 0;
    OpenList(tail, params, T(" Order by 日期"), false, firstRows);
    const bool more = firstRows > 0 && m_pRecordset->GetRecordCount() >= firstRows;
    const bool beside = more && CRecordsetReader::CanReadBeside(conn);
    if (more && !beside)
        m_pRecordset->Open(conn, m_listSql, m_listSqlParams);
    const MovementSearchTerms terms = SplitQuery(m_strQuery);
    const int fields = m_nFieldCount, year = m_today.year();
    ShowSearch(SearchMovements(*m_pRecordset, fields, terms, year), !beside);
    if (beside) {
        // the whole list walked beside the window, its rows never held: the matches' keys,
        // totals and days; the rows are then read by their keys when shown
        auto found = std::make_shared<MovementSearch>();
        auto walk = std::make_shared<MovementSearchWalk>(fields, terms, year);
        m_searchFound = found;
        m_searchReader.Start(conn, {m_listSql, m_listSqlParams}, T("出入库明细"),
                             [found, walk, live = 0](const CRawRow& row) mutable {
                                 walk->Add(WalkedMovement{row}, live++, *found);
                             });
    }
    m_ctl.reconcileEnabled = m_ctl.stocktakeEnabled = m_ctl.saveBalanceEnabled = false;
    if (m_pfnRepaint)
        m_pfnRepaint();
    return true;
}

void CStockQueryModel::ShowSearch(const MovementSearch& found, bool complete)
{
    m_rowOf = found.rowOf;
    m_listed.resize(found.rowOf.size());
    for (size_t i = 0; i < found.rowOf.size(); ++i)
        m_listed[i] = {found.shownQty[i], found.in[i] != 0};
    m_balance.clear();
    // the totals and the days of this year are those of the whole list: until it is searched
    // they stay empty (the weeks and months are those of the fill before)
    m_dInQty = complete ? found.inQty : 0;
    m_dOutQty = complete ? found.outQty : 0;
    m_dInAmount = complete ? found.inAmount : 0;
    m_dOutAmount = complete ? found.outAmount : 0;
    m_chart.ResetDays();
    if (complete) {
        m_chart.m_dDayIn = found.days.m_dDayIn;
        m_chart.m_dDayOut = found.days.m_dDayOut;
        m_chart.m_dMaxDayIn = found.days.m_dMaxDayIn;
        m_chart.m_dMaxDayOut = found.days.m_dMaxDayOut;
    }
    const int n = int(m_rowOf.size());
    m_pGrid->ResizeRows(1); // the rows before go with their colours
    std::weak_ptr<char> alive = m_alive;
    m_pGrid->SetRowSource(
        1, n, [this, alive](int src, int col) { return alive.expired() ? QString() : SourceText(src, col); }, 18);
    m_pGrid->SetRowSourceColor([this, alive](int src) {
        if (alive.expired() || size_t(src) >= m_listed.size())
            return QColor();
        return m_listed[size_t(src)].in ? kInRow : kOutRow;
    });
    m_nRowCount = n + 1;
    m_bRowsAsFilled = true;
}

void CStockQueryModel::TakeSearch()
{
    const std::shared_ptr<MovementSearch> found = std::move(m_searchFound);
    // the matches read by their keys when shown, as a long list's rows are
    TakeKeys(MovementKeys{std::move(found->keys)});
    m_dInQty = found->inQty;
    m_dOutQty = found->outQty;
    m_dInAmount = found->inAmount;
    m_dOutAmount = found->outAmount;
    m_chart.m_dDayIn = found->days.m_dDayIn;
    m_chart.m_dDayOut = found->days.m_dDayOut;
    m_chart.m_dMaxDayIn = found->days.m_dMaxDayIn;
    m_chart.m_dMaxDayOut = found->days.m_dMaxDayOut;
    if (m_pfnRepaint)
        m_pfnRepaint();
}

bool CStockQueryModel::DateQuery()
{
    QString tail;
    QVariantList params;
    if (!RangeFilter(false, &tail, &params))
        return false;
    OpenList(tail, params, T(" Order by 日期,序号"), true);
    FillGrid();
    m_ctl.reconcileEnabled = m_ctl.stocktakeEnabled = m_ctl.saveBalanceEnabled = false;
    return true;
}

void CStockQueryModel::InOnly(bool ticked)
{
    m_bInOnly = ticked;
    if (ticked)
        m_bOutOnly = false;
    QVariantList params;
    if (m_bInOnly || m_bOutOnly)
        params << (m_bInOnly ? StockModel::kIn : StockModel::kOut);
    OpenList(params.isEmpty() ? QString() : T(" AND 出入库=?"), params, {}, true);
    FillGrid();
}

void CStockQueryModel::OutOnly(bool ticked)
{
    m_bOutOnly = ticked;
    if (ticked)
        m_bInOnly = false;
    QVariantList params;
    if (m_bInOnly || m_bOutOnly)
        params << (m_bOutOnly ? StockModel::kOut : StockModel::kIn);
    OpenList(params.isEmpty() ? QString() : T(" AND 出入库=?"), params, {}, true);
    FillGrid();
}

namespace {

// Year and month of a range box: the first 4 characters, and the text from the 6th
// character up to the next "-"; today's when the box holds no such date.
std::pair<int, int> BoxMonth(const QString& from, const QDate& today)
{
    const int year = from.left(4).toInt();
    const int dash = from.indexOf(QLatin1Char('-'), 5);
    const int month = from.mid(5, dash < 0 ? -1 : dash - 5).toInt();
    if (year < 1 || month < 1 || month > 12)
        return {today.year(), today.month()};
    return {year, month};
}

void SetMonth(int year, int month, QString& from, QString& to)
{
    from = QStringLiteral("%1-%2-1").arg(year).arg(month);
    to = QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(QDate(year, month, 1).daysInMonth());
}

} // namespace

void CStockQueryModel::PrevMonth()
{
    auto [year, month] = BoxMonth(m_strFrom, m_today);
    if (--month == 0) {
        month = 12;
        --year;
    }
    SetMonth(year, month, m_strFrom, m_strTo);
}

void CStockQueryModel::NextMonth()
{
    auto [year, month] = BoxMonth(m_strFrom, m_today);
    if (++month == 13) {
        month = 1;
        ++year;
    }
    SetMonth(year, month, m_strFrom, m_strTo);
}

void CStockQueryModel::CellEntered(int row, int col)
{
    if (row < 1)
        return;
    const QString text = m_pGrid->GetCellText(row, col);
    if (m_strQuery.isEmpty()) {
        m_strQuery = text;
    } else {
        const int comma = m_strQuery.indexOf(QLatin1Char(','));
        if (comma >= 0)
            m_strQuery = m_strQuery.mid(comma + 1);
        m_strQuery += QLatin1Char(',') + text;
    }
    m_ctl.deleteEnabled = true;
}

void CStockQueryModel::CellEdited(int row, int col)
{
    if (row < 0)
        return;
    m_ctl.saveEnabled = true;
    if (row < 1 || col < 1 || col > m_nFieldCount)
        return;
    const QString key = CellText(row, MS_KEY).trimmed();
    m_edited[key].insert(m_nColumnField[col]);
    if (m_bLazy)
        m_editedSrc.insert(key, m_pGrid->GetSourceRow(row));
}

bool CStockQueryModel::FindMovement(const QString& key)
{
    CRecordset& rs = *m_pRecordset;
    if (key.isEmpty() || rs.IsEmpty())
        return false;
    const int keyIndex = MS_KEY - 1;
    auto matches = [&] { return TextFile::TrimTrailingBlanks(theApp.GetFieldText(rs, keyIndex)) == key; };
    if (!rs.IsEOF() && !rs.IsBOF())
        for (; !rs.IsEOF(); rs.MoveNext())
            if (matches())
                return true;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
        if (matches())
            return true;
    return false;
}

// The edited cells of grid row `row` for the movement of key (a cleared cell keeps the
// stored value).
MovementEdits::Edit CStockQueryModel::EditedCells(int row, const QString& key, const QSet<int>& editedSlots) const
{
    MovementEdits::Edit e;
    e.key = key;
    for (int k : editedSlots) {
        const QString text = CellText(row, k);
        if (k >= 2 && !ValueText::IsBlank(text)) // an empty (or blank) cell leaves its field
            e.cells.append({m_szFieldName[k], text});
    }
    return e;
}

bool CStockQueryModel::Save()
{
    FinishFill();
    if (!CheckWriteRight())
        return false;
    m_ctl.saveEnabled = false;
    if (m_edited.isEmpty())
        return true;
    if (m_bLazy)
        return SaveByKeys();
    QList<MovementEdits::Edit> edits;
    for (int i = 1; i < m_nRowCount; ++i) {
        const QString key = CellText(i, MS_KEY).trimmed();
        const auto edited = m_edited.constFind(key);
        if (edited != m_edited.constEnd())
            edits << EditedCells(i, key, *edited);
    }
    const CSaveOutcome saved = MovementEdits::SaveListed(theApp.SaveContext(), *m_pRecordset, edits,
                                                         [this](const QString& key) { return FindMovement(key); });
    if (!saved) {
        AfxMessageBox(saved.message, MB_OK | MB_ICONWARNING);
        m_pRecordset->Requery();
        return false;
    }
    m_edited.clear();
    return true;
}

bool CStockQueryModel::DeleteRow(int row)
{
    CBoxQuestions ask; // the question with the information icon
    const CSaveOutcome allowed = StockRights::CheckMovementDelete(g_nRights, row >= 1 && row < m_nRowCount, ask);
    if (!allowed) {
        if (!allowed.message.isEmpty())
            AfxMessageBox(allowed.message, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    m_ctl.deleteEnabled = false;
    FinishFill();
    if (m_bLazy)
        return DeleteByKey(row);
    const QString key = CellText(row, MS_KEY).trimmed();
    try {
        if (!FindMovement(key))
            return false;
        const int live = m_pRecordset->GetAbsolutePosition() - 1;
        StockWriter::DeleteMovementAt(*m_pRecordset);
        // the rows after it are read one place earlier now
        for (int& r : m_rowOf)
            r = r == live ? -1 : r > live ? r - 1 : r;
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    m_pGrid->RemoveRow(row);
    m_bRowsAsFilled = false;
    for (int r = row; r < m_pGrid->GetRows(); ++r)
        m_pGrid->SetCellText(r, 0, QString::number(r));
    --m_nRowCount;
    return true;
}

bool CStockQueryModel::SaveByKeys()
{
    // the edited movements in the list's order, read by their keys
    std::vector<std::pair<int, QString>> edited; // source row, key
    for (auto e = m_edited.constBegin(); e != m_edited.constEnd(); ++e) {
        const int src = m_editedSrc.value(e.key(), -1);
        if (src >= 0 && !m_rows.IsDeleted(src))
            edited.push_back({src, e.key()});
    }
    std::sort(edited.begin(), edited.end());
    QList<MovementEdits::Edit> edits;
    edits.reserve(qsizetype(edited.size()));
    for (const auto& [src, key] : edited) {
        edits << EditedCells(m_rows.RowNumber(src), key, m_edited.value(key));
        edits.back().keyValue = m_rows.Key(src);
    }
    const CSaveOutcome saved = MovementEdits::SaveByKeys(theApp.SaveContext(), edits);
    if (!saved) {
        AfxMessageBox(saved.message, MB_OK | MB_ICONWARNING);
        m_rows.DropPages();
        return false;
    }
    m_edited.clear();
    m_editedSrc.clear();
    m_rows.DropPages(); // the rows read again show what was saved
    return true;
}

bool CStockQueryModel::DeleteByKey(int row)
{
    const QString key = CellText(row, MS_KEY).trimmed();
    const int src = m_pGrid->GetSourceRow(row);
    if (key.isEmpty() || src < 0 || src >= m_rows.Count())
        return false;
    const CSaveOutcome deleted = MovementEdits::Delete(theApp.SaveContext(), m_rows.Key(src));
    if (!deleted) {
        if (!deleted.message.isEmpty())
            AfxMessageBox(deleted.message, MB_OK | MB_ICONWARNING);
        return false;
    }
    // the grid's row goes; the rows after it number one less (their source rows stay)
    m_pGrid->RemoveRow(row);
    m_rows.MarkDeleted(src);
    --m_nRowCount;
    return true;
}

void CStockQueryModel::PreparePrint()
{
    const QString widthFile = theApp.m_strDataDir + T("打印出入库查询列表宽.txt");
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(widthFile, &ok);
    if (ok) {
        for (int i = 0; i <= m_nFieldCount && i < lines.size(); ++i) {
            const int w = std::max(0, lines[i].section(QLatin1Char(';'), 0, 0).trimmed().toInt());
            m_nColWidth[m_nColumnField[i]] = w;
            m_pGrid->SetColPixels(i, w);
        }
    } else {
        QStringList widths;
        for (int i = 0; i <= m_nFieldCount; ++i)
            widths << QString::number(m_pGrid->GetColPixels(i));
        TextFile::WriteLines(widthFile, widths, LineEnd::CrCrLf);
    }
    m_pGrid->SetWindowText(T("出入库单"));
    std::fill(std::begin(g_nPrintColumn), std::end(g_nPrintColumn), 0);
    const std::pair<int, int> printed[] = {{MS_DATE, 300}, {MS_NAME, 300},   {MS_QTY, 150},    {MS_UNIT, 1},
                                           {MS_REASON, 200}, {MS_BALANCE, 200}, {MS_REMARK, 200}};
    for (const auto& [slot, width] : printed)
        if (slot <= m_nFieldCount)
            g_nPrintColumn[m_nFieldColumn[slot]] = width;
}

std::shared_ptr<CGridRowsTaken> CStockQueryModel::TakeList()
{
    // the rows whose keys are read all go to the grid (no reading: their texts are read when
    // shown, or by the job); a list still read is not waited for: the rows shown at the press
    // are taken (a print and an export say so)
    if (RowsToGive())
        GiveRows(true);
    if (!m_bLazy)
        return std::make_shared<CGridRowsTaken>(*m_pGrid);
    // the job's own pages of the list's keys: the grid's pages stay the window's
    auto pages = std::make_shared<CMovementPages>();
    pages->SetKeys(*theApp.m_pConnection, m_rows.Keys(), kJobPageRows);
    std::vector<int> fieldOf(size_t(m_nFieldCount) + 1, 0);
    for (int c = 1; c <= m_nFieldCount; ++c)
        fieldOf[size_t(c)] = m_nColumnField[c];
    return std::make_shared<CGridRowsTaken>(*m_pGrid, [pages, fieldOf](int src, int col) -> QString {
        if (col < 1 || size_t(col) >= fieldOf.size())
            return {};
        const int slot = fieldOf[size_t(col)];
        const CRecordset* rs = nullptr;
        int row = -1;
        if (!pages->Locate(src, &rs, &row) || slot < 1 || slot > rs->GetFieldCount())
            return {};
        try {
            return FieldText(rs->GetValueAt(row, slot - 1), rs->GetField(slot - 1).type);
        } catch (const CDbException&) {
            return {};
        }
    });
}

bool CStockQueryModel::ExportExcel(const QString& path, QWidget* parent)
{
    std::shared_ptr<CGridRowsTaken> rows;
    try {
        rows = TakeList();
    } catch (const CDbException& e) {
        AfxMessageBox(e.Description(), MB_OK | MB_ICONWARNING);
        return false;
    }
    // the visible columns under their fields' names; numbers and dates as such
    const std::vector<int> columns = rows->ColumnsOf(5);
    QStringList titles;
    for (int c : columns)
        titles << m_szFieldName[m_nColumnField[c]];
    if (!ExportWorkbookBesideWindow(parent, path, [rows, columns, titles] {
            GridSheetRows sheet = rows->Sheet(columns);
            sheet.titles = titles;
            sheet.dateCells = true;
            return std::vector<GridSheetRows>{sheet};
        }))
        return false;
    if (rows->IsStillFilling())
        TellExportedRowsOfThePress(T("EXCEL"), rows->GetRows() - 1);
    return true;
}

void CStockQueryModel::WriteWidthFile() const
{
    QStringList widths;
    for (int c = 0; c <= m_nFieldCount; ++c)
        widths << QString::number(m_pGrid ? std::max(0, m_pGrid->GetColPixels(c)) : m_nColWidth[m_nColumnField[c]]);
    TextFile::WriteLines(theApp.m_strAppDir + T("出入库查询列表宽.txt"), widths, LineEnd::CrCrLf);
}

// ---- Cells ------------------------------------------------------------------------------------

QString CStockQueryModel::CellText(int row, int slot) const
{
    if (!m_pGrid || slot < 0 || slot >= QUERY_MAX_SLOTS)
        return {};
    return m_pGrid->GetCellText(row, m_nFieldColumn[slot]);
}

void CStockQueryModel::SetCellText(int row, int slot, const QString& text)
{
    if (m_pGrid && slot > 0 && slot < QUERY_MAX_SLOTS)
        m_pGrid->SetCellText(row, m_nFieldColumn[slot], text);
}

int CStockQueryModel::SlotOf(const QString& fieldName) const
{
    for (int k = 1; k <= m_nFieldCount; ++k)
        if (m_szFieldName[k] == fieldName)
            return k;
    return 0;
}
