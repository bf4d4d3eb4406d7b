/*
 * Builds the parameterised SQL of the bill query and turns the rows it yields into what the two
 * grids show: kept rows, sums, colours, widths and column order. ModeOf chooses the tables and
 * columns; Queries fixes two base statements at construction, and its methods append date, credit,
 * party and code conditions to copies of them. The rows then pass through ListWalk or LineWalk,
 * from an open recordset or one raw row at a time through ListWalker and LineWalker. A fill keeps
 * row numbers, not texts, and reads its cells later through its RowSource, so a recordset behind
 * it must stay open as long as the fill is used. WriteAfterSales stands apart and writes one
 * register row.
 */
#include "settlement/SlipQuery.h"

#include "core/Utf8.h"
#include "db/ValueText.h"

#include "save/StockModel.h"

#include "core/FieldSearch.h"
#include "core/Gbk.h"
#include "core/RowStream.h"
#include "db/KeyedPages.h"
#include "core/TextFile.h"
#include "core/RecordFields.h"
#include "db/Recordset.h"
#include "db/DbValues.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace SlipQuery {

namespace {

// Text and parameters grow in one step, which keeps the "?" marks and their values in the same
// order.
void Add(SqlText& q, const QString& sql, const QVariantList& params = {})
{
    q.sql += sql;
    q.params += params;
}

void Add(SqlText& q, const SqlText& more)
{
    Add(q, more.sql, more.params);
}

// At most 18 digits are accepted, so toLongLong cannot overflow. For anything else the callers
// bind -1, and the query still runs with a number.
std::optional<qlonglong> CodeKey(const QString& code)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,18}$"));
    const QString c = code.trimmed();
    if (!digits.match(c).hasMatch())
        return std::nullopt;
    return c.toLongLong();
}

// The number at the start of a text ("12.5元" → 12.5; none → 0).
// The leading numeric part of a text ("12.5元" → 12.5, "" → 0), as the C library reads it.
double Lead(const QString& text)
{
    return StockModel::Atof(text);
}

// Ten pixels per byte, capped at 15 bytes: a field of size 4 whose name has four Chinese
// characters (8 bytes) gets 80, a field of size 50 gets 150.
int WidthOf(const CDbField& f)
{
    const int nameBytes = int(Gbk::Encode(f.name).size());
    return 10 * std::min(15, std::max(f.definedSize, nameBytes));
}

} // namespace

// The two modes without settlement leave party, due and paid empty, and Queries must not build a
// condition from those names. For an unknown mode *info is left untouched.
bool ModeOf(const QString& mode, ModeInfo* info)
{
    ModeInfo m;
    m.mode = mode;
    if (mode == T("销售单查询"))
        m = {mode, T("销货单"), T("销货明细"), T("销货单编码"), T("销货日期"), T("客户名"), T("应收金额"), T("已收金额"),
             RIGHT_SALES_QUERY};
    else if (mode == T("进货单查询"))
        m = {mode, T("进货单"), T("进货明细"), T("进货单编码"), T("进货日期"), T("供应商"), T("应付金额"), T("已付金额"),
             RIGHT_RECEIPT_QUERY};
    else if (mode == T("外购单查询"))
        m = {mode, T("外购单"), T("外购明细"), T("外购单编码"), T("进货日期"), T("供应商"), T("应付金额"), T("已付金额"),
             RIGHT_PURCHASE};
    else if (mode == T("采购单查询"))
        m = {mode, T("采购单"), T("采购明细"), T("采购单编码"), T("日期"), {}, {}, {}, RIGHT_PURCHASE};
    else if (mode == T("出入库单查询"))
        m = {mode, T("出入库单"), T("出入库明细"), T("出入库单编码"), T("日期"), {}, {}, {}, RIGHT_STOCK_QUERY};
    else
        return false;
    if (info)
        *info = m;
    return true;
}

// An empty text means the screen may open. An administrator passes before the other tests; outside
// the trading edition the mode's right alone is not enough, and some warehouse right is needed as
// well.
QString OpenRefusal(const ModeInfo& info, int rights, bool tradingEdition)
{
    if (IsAdministrator(rights))
        return {};
    if (!(rights & info.right))
        return NoRightText();
    if (!tradingEdition && !HasAnyWarehouseRight(rights))
        return NoRightText();
    return {};
}

// The pattern has no end anchor, so a time behind the day is ignored: "2024-3-5 10:20" gives 5
// March. A day the calendar lacks, such as 2024-2-30, is refused and *day stays as it was.
bool ParseDay(const QString& text, QDate* day)
{
    if (!RecordFields::IsDateText(text))
        return false;
    static const QRegularExpression re(QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return false;
    if (day)
        *day = d;
    return true;
}

// ---- Queries ----------------------------------------------------------------------------------

Queries::Queries(const ModeInfo& info, const QString& filter, int rights,
                 const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed)
    : m_info(info)
{
    // The warehouse condition comes directly after WHERE, so each later piece can begin with AND.
    // Both statements carry it, which keeps the list and the lines to the same warehouses.
    const SqlText cond = WarehouseCondition(rights, allowed);
    m_list.sql = T("SELECT * FROM ") + info.head + T(" WHERE ");
    Add(m_list, cond);
    m_lines.sql = T("SELECT * FROM ") + info.lines + T(" WHERE ");
    Add(m_lines, cond);
    // An empty filter means all parties here, while for stock bills the direction is compared even
    // when the filter is empty.
    if (info.Settles() && !filter.isEmpty()) {
        Add(m_list, T(" AND ") + info.party + T("=?"), {filter});
        Add(m_lines, T(" AND ") + info.party + T("=?"), {filter});
    } else if (info.head == T("出入库单")) {
        Add(m_list, T(" AND 出入库=?"), {filter});
        Add(m_lines, T(" AND 出入库=?"), {filter});
    }
    // Stock lines that belong to no bill have no header in the upper list, so they are kept out of
    // the lower one.
    if (info.head == T("出入库单"))
        Add(m_lines, T(" AND 出入库单编码>0 "));
}

SqlText Queries::DateCondition(const QString& column, const Range& range) const
{
    SqlText q;
    if (!range.on)
        return q;
    // The end is the midnight after the last day and is itself excluded, so bills with a time on
    // the last day count: 1 to 31 March becomes >= 1 March 00:00 and < 1 April 00:00.
    Add(q, T(" AND (") + column + T(">=? AND ") + column + T("<?) "),
        {QDateTime(range.from, QTime(0, 0)), QDateTime(range.to.addDays(1), QTime(0, 0))});
    return q;
}

// The code breaks ties between bills of the same date, so their order is fixed.
SqlText Queries::Ordered() const
{
    SqlText q;
    q.sql = T(" ORDER BY ") + m_info.date + T(", ") + m_info.code;
    return q;
}

// Sorted by code alone and without a period, unlike the lists that use Ordered.
SqlText Queries::OpeningList() const
{
    SqlText q = m_list;
    Add(q, T(" ORDER BY ") + m_info.code);
    return q;
}

// Credit here is due<>paid, which also keeps bills paid beyond the amount due; CreditList and
// DateList use due>paid and drop those. No order is set.
SqlText Queries::ContentList(const Range& range, bool onlyCredit) const
{
    SqlText q = m_list;
    Add(q, DateCondition(m_info.date, range));
    if (onlyCredit && m_info.Settles())
        Add(q, T(" AND ") + m_info.due + T("<>") + m_info.paid);
    return q;
}

// The lines call their date 日期 in every mode, whereas the header's date column comes from the
// mode. Credit is read from the line's own 结帐情况, since the amounts due and paid are header
// columns.
SqlText Queries::ContentLines(const Range& range, bool onlyCredit) const
{
    SqlText q = m_lines;
    Add(q, DateCondition(T("日期"), range));
    if (onlyCredit && m_info.Settles())
        Add(q, T(" AND 结帐情况='赊帐'"));
    return q;
}

SqlText Queries::CreditList(const Range& range, bool onlyCredit) const
{
    SqlText q = m_list;
    Add(q, DateCondition(m_info.date, range));
    if (onlyCredit && m_info.Settles())
        Add(q, T(" AND ") + m_info.due + T(">") + m_info.paid);
    Add(q, Ordered());
    return q;
}

// Starts from the bare table and not from m_lines, so neither the warehouse rights nor the filter
// narrow the result: it has all lines of the bill. Use BillLines where those limits must hold.
SqlText Queries::BillLinesAll(const QString& code) const
{
    SqlText q;
    q.sql = T("SELECT * FROM ") + m_info.lines + T(" WHERE ") + m_info.code + T("=?");
    q.params << QVariant(CodeKey(code).value_or(-1));
    return q;
}

// Switches the period on in a copy, so the dates apply even if the caller's range is off.
SqlText Queries::DateList(const Range& range, bool onlyCredit) const
{
    Range r = range;
    r.on = true;
    SqlText q = m_list;
    if (onlyCredit && m_info.Settles())
        Add(q, T(" AND ") + m_info.due + T(">") + m_info.paid);
    Add(q, DateCondition(m_info.date, r));
    Add(q, Ordered());
    return q;
}

SqlText Queries::DateLines(const Range& range, bool onlyCredit) const
{
    Range r = range;
    r.on = true;
    return ContentLines(r, onlyCredit);
}

// In a mode without a party column the party argument is ignored, and the period alone narrows the
// list.
SqlText Queries::PartyList(const Range& range, const QString& party, bool onlyCredit) const
{
    SqlText q = m_list;
    Add(q, DateCondition(m_info.date, range));
    if (!m_info.party.isEmpty())
        Add(q, T(" AND ") + m_info.party + T("=?"), {party});
    if (onlyCredit && m_info.Settles())
        Add(q, T(" AND ") + m_info.due + T("<>") + m_info.paid);
    Add(q, T(" ORDER BY ") + m_info.date + T(", ") + m_info.code);
    return q;
}

// The party is compared in the line table itself, under the same column name as in the header. The
// lines come in the order of 序号, not of date.
SqlText Queries::PartyLines(const Range& range, const QString& party, bool onlyCredit) const
{
    SqlText q = m_lines;
    Add(q, DateCondition(T("日期"), range));
    if (!m_info.party.isEmpty())
        Add(q, T(" AND ") + m_info.party + T("=?"), {party});
    if (onlyCredit && m_info.Settles())
        Add(q, T(" AND 结帐情况='赊帐'"));
    Add(q, T(" ORDER BY 序号"));
    return q;
}

// Keeps the warehouse and filter conditions of m_lines, so a bill partly outside them shows only
// some of its lines.
SqlText Queries::BillLines(const QString& code) const
{
    SqlText q = m_lines;
    Add(q, T(" AND ") + m_info.code + T("=?"), {QVariant(CodeKey(code).value_or(-1))});
    return q;
}

// Gives no row for a bill outside the allowed warehouses or the current filter, even if it exists.
SqlText Queries::OneBill(const QString& code) const
{
    SqlText q = m_list;
    Add(q, T(" AND ") + m_info.code + T("=?"), {QVariant(CodeKey(code).value_or(-1))});
    return q;
}

// ---- Month buttons ------------------------------------------------------------------------------

namespace {
// Needs dashes and a second dash after the month, so "2024/5/1" is refused although ParseDay's own
// pattern takes slashes. *y and *m may already be written when a month such as 13 is refused.
bool YearMonth(const QString& from, int* y, int* m)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-"));
    const auto match = re.match(from.trimmed());
    if (!match.hasMatch())
        return false;
    *y = match.captured(1).toInt();
    *m = match.captured(2).toInt();
    return *m >= 1 && *m <= 12;
}

// Written without leading zeros, the last day taken from the calendar: 2024 and 2 give "2024-2-1"
// and "2024-2-29".
void MonthTexts(int y, int m, QString* from, QString* to)
{
    *from = QString::asprintf("%d-%d-1", y, m);
    *to = QString::asprintf("%d-%d-%d", y, m, QDate(y, m, 1).daysInMonth());
}
} // namespace

// Only the year and month of the start text count; its day is dropped and a whole month comes
// back. "2024-1-15" gives "2023-12-1" to "2023-12-31". On false both outputs stay unchanged.
bool PrevMonth(const QString& from, QString* newFrom, QString* newTo)
{
    int y = 0, m = 0;
    if (!YearMonth(from, &y, &m))
        return false;
    if (m == 1)
        MonthTexts(y - 1, 12, newFrom, newTo);
    else
        MonthTexts(y, m - 1, newFrom, newTo);
    return true;
}

// The mirror of PrevMonth: "2024-12-1" gives "2025-1-1" to "2025-1-31".
bool NextMonth(const QString& from, QString* newFrom, QString* newTo)
{
    int y = 0, m = 0;
    if (!YearMonth(from, &y, &m))
        return false;
    if (m == 12)
        MonthTexts(y + 1, 1, newFrom, newTo);
    else
        MonthTexts(y, m + 1, newFrom, newTo);
    return true;
}

// ---- Rows by position ----------------------------------------------------------------------------

RowSource::RowSource(CRecordset* rs)
    : m_rs(rs)
{
}

RowSource::RowSource(std::shared_ptr<CKeyedPages> pages)
    : m_pages(std::move(pages))
{
}

// A paged source gets pages of its own on the job's connection, with the same keys in the same
// order, so row numbers keep their meaning. A recordset source is merely copied and still points
// at the same recordset.
RowSource RowSource::ForJob(CDbConnection& conn, const QString& table, const QString& keyField, int pageRows) const
{
    if (!m_pages)
        return *this;
    auto pages = std::make_shared<CKeyedPages>();
    pages->SetKeys(conn, table, keyField, m_pages->Keys(), pageRows);
    return RowSource(std::move(pages));
}

// Turns a row number into a recordset and a position in it. With pages these depend on the row;
// otherwise the row is itself the position. Callers must test the result before using *rs, which
// can be null.
bool RowSource::Locate(int row, const CRecordset** rs, int* at) const
{
    if (m_pages)
        return m_pages->Locate(row, rs, at);
    *rs = m_rs;
    *at = row;
    return m_rs != nullptr;
}

QString RowSource::Text(int row, int index) const
{
    const CRecordset* rs = nullptr;
    int at = -1;
    if (!Locate(row, &rs, &at) || index < 0 || index >= rs->GetFieldCount())
        return QString(); // a row gone since its list was read
    return RecordFields::TextOf(rs->GetValueAt(at, index), rs->GetField(index).type);
}

// The same lookup as Text, but with the type kept. A missing row or field gives an invalid
// QVariant, which toLongLong reads as 0.
QVariant RowSource::Value(int row, int index) const
{
    const CRecordset* rs = nullptr;
    int at = -1;
    if (!Locate(row, &rs, &at) || index < 0 || index >= rs->GetFieldCount())
        return QVariant();
    return rs->GetValueAt(at, index);
}

namespace {

// A recordset's row as the fills read it.
struct RecordsetRow {
    // Held by reference, for the duration of one Add. It offers the same calls as WalkedRow, so
    // the templates below are written once for both sources.
    const CRecordset& rs;
    int row;
    int Fields() const { return rs.GetFieldCount(); }
    int Type(int i) const { return rs.GetField(i).type; }
    QVariant Value(int i) const { return rs.GetValueAt(row, i); }
    QString Text(int i) const { return RecordFields::TextOf(Value(i), Type(i)); }
    bool Holds(int i, const CShownTextTerm& term) const { return term.In(rs, row, i); }
};

// A row of a list being walked, as the fills read it.
struct WalkedRow {
    const CRawRow& raw;
    int Fields() const { return raw.Fields(); }
    int Type(int i) const { return raw.Field(i).type; }
    QVariant Value(int i) const { return raw.Value(i); }
    QString Text(int i) const { return raw.Text(i); }
    bool Holds(int i, const CShownTextTerm& term) const { return raw.Holds(i, term); }
};

// Lead(the field's text): the number a cell of the field starts with, without making the
// text where the number can be taken as it is: a stored double that is the nearest one to a
// number of at most four decimals reads back from its text as itself.
template <class Row>
double LeadOf(const Row& row, int index)
{
    const QVariant v = row.Value(index);
    if (v.isNull())
        return 0; // "" or "否"
    const int type = row.Type(index);
    if ((type == adDouble || type == adSingle) && v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // The bound keeps d × 10000 below 1e15, where a double still holds whole numbers exactly.
        // 12.5 passes and is returned; 1/3 becomes 0.3333, differs, and goes the way of its text.
        if (std::fabs(d) < 1e11 && std::round(d * 1e4) / 1e4 == d)
            return d;
    }
    return Lead(row.Text(index));
}

// The amount text "%.2f" of price × quantity read back as a number.
double LeadOfAmount(double pq)
{
    // A product with at most two decimals, such as 10.5, needs no text. 0.375 fails the comparison
    // and is rounded as the grid would show it, so that the sum agrees with the cells.
    if (std::fabs(pq) < 1e13 && std::round(pq * 100) / 100 == pq)
        return pq;
    return Lead(DbValues::CentsText(pq));
}

} // namespace

// ---- The bill list ---------------------------------------------------------------------------------

QStringList ListFill::Cells(int r) const
{
    QStringList cells;
    cells.reserve(fields);
    for (int f = 0; f < fields; ++f)
        cells << Text(r, f);
    return cells;
}

// The code is the header table's first field. A fill of rows without fields gives an empty code.
QString ListFill::Code(int r) const
{
    return fields > 0 ? TextFile::TrimTrailingBlanks(Text(r, 0)) : QString();
}

// The walk of the bill list, a row at a time: every header but reserved ones (备注 "无效")
// with their sums, or the headers a content search finds.
class ListWalk {
public:
    // Only-credit is dropped in modes without settlement, which have no amounts to compare.
    // Whether m_term is set decides between the two ways of working in Add and Result.
    ListWalk(const ModeInfo& info, const QString& search, bool onlyCredit)
        : m_info(info), m_onlyCredit(onlyCredit && info.Settles())
    {
        if (!search.isEmpty())
            m_term.emplace(search);
    }
    template <class Row>
    void Add(const Row& row, int record, qint64 key)
    {
        const int n = row.Fields();
        // The columns are looked up once, at the first row, and hold for the whole walk; all rows
        // must therefore come from the same query.
        if (!m_named) {
            m_fill.fields = n;
            for (int i = 0; i < n && m_remark < 0; ++i)
                if (RemarkField(row, i))
                    m_remark = i;
            m_profit = m_info.head == T("销货单") && n > 7 ? 7 : -1;
            m_money = m_info.Settles() && n > 3;
            m_named = true;
        }
        if (m_term) {
            bool found = false;
            // One field that holds the text is enough. A search does not test for reserved headers
            // and builds no sums.
            for (int i = 0; i < n && !found; ++i)
                found = row.Holds(i, *m_term);
            if (!found)
                return;
            auto cell = [&](int i) { return i < n ? row.Text(i) : QString(); };
            // Due and paid are compared as shown texts, so a bill counts as settled when both
            // cells read the same.
            if (m_onlyCredit && cell(2) == cell(3))
                return;
        } else {
            // Leaves before the sums, so a reserved header adds to neither the rows nor the
            // totals.
            if (m_remark >= 0 && row.Value(m_remark).toString().trimmed() == T("无效"))
                return;
            if (m_profit >= 0)
                m_fill.profit += LeadOf(row, m_profit);
            // Adds what is still owed: due 500 and paid 200 add 300, and an overpaid bill lowers
            // the balance.
            if (m_money)
                m_fill.balance += LeadOf(row, 2) - LeadOf(row, 3);
        }
        // Rows and keys grow together, so one index means the same bill in both.
        m_fill.rows.push_back(record);
        m_fill.keys.push_back(key);
    }
    // Moves the fill out, so it may be called once, after the last row. Rounding the finished sum
    // removes the binary residue of many additions.
    ListFill Result()
    {
        if (!m_term) {
            if (!m_info.Settles())
                m_fill.balance = 0;
            m_fill.balance = DbValues::RoundCents(m_fill.balance);
        }
        return std::move(m_fill);
    }

private:
    // Specialised for each row type, because the calls the two share do not include a field's
    // name.
    template <class Row>
    static bool RemarkField(const Row& row, int i);
    ModeInfo m_info;
    bool m_onlyCredit;
    std::optional<CShownTextTerm> m_term;
    bool m_named = false, m_money = false;
    int m_remark = -1, m_profit = -1;
    ListFill m_fill;
};

template <>
bool ListWalk::RemarkField(const RecordsetRow& row, int i)
{
    return row.rs.GetField(i).name.compare(T("备注"), Qt::CaseInsensitive) == 0;
}

template <>
bool ListWalk::RemarkField(const WalkedRow& row, int i)
{
    return row.raw.Field(i).name.compare(T("备注"), Qt::CaseInsensitive) == 0;
}

// An empty search text means the full list with its sums.
ListFill FillList(CRecordset& rs, const ModeInfo& info)
{
    return SearchList(rs, info, QString(), false);
}

ListFill SearchList(CRecordset& rs, const ModeInfo& info, const QString& text, bool onlyCredit)
{
    ListWalk walk(info, text, onlyCredit);
    const int count = rs.GetRecordCount();
    for (int row = 0; row < count; ++row)
        walk.Add(RecordsetRow{rs, row}, row, 0);
    ListFill fill = walk.Result();
    fill.source = RowSource(&rs);
    // Set again from the recordset, because Add learns the field count from a row and an empty
    // recordset has none. The keys go, since these rows are read by position.
    fill.fields = rs.GetFieldCount();
    fill.keys.clear();
    return fill;
}

ListWalker::ListWalker(const ModeInfo& info, const QString& search, bool onlyCredit)
    : m_walk(std::make_unique<ListWalk>(info, search, onlyCredit))
{
}

ListWalker::~ListWalker() = default;

void ListWalker::Add(const CRawRow& row)
{
    // m_record counts each row walked, kept or not. The key is taken now, because the raw row is
    // used only during this call.
    m_walk->Add(WalkedRow{row}, m_record++, row.Key(0));
}

ListFill ListWalker::Result()
{
    ListFill fill = m_walk->Result();
    // The keys cover just the kept rows, so the row numbers must count within them: kept records
    // 2, 5 and 9 become 0, 1 and 2. The fill leaves here without a source.
    for (size_t i = 0; i < fill.rows.size(); ++i)
        fill.rows[i] = int(i); // the rows kept, read by their keys in order
    return fill;
}

// ---- The line grid ----------------------------------------------------------------------------------

std::vector<int> ListWidths(const ModeInfo& info, const CRecordset& rs, bool tradingEdition, bool financeRight)
{
    const int n = rs.GetFieldCount();
    // Slot 0 is the row-number column, so field i of the recordset has its width at i + 1.
    std::vector<int> w(n + 1, 0);
    w[0] = 40;
    for (int i = 0; i < n; ++i)
        w[i + 1] = WidthOf(rs.GetField(i));
    // Numbers beyond the table's last field are skipped, so a shorter table does no harm.
    auto hide = [&](std::initializer_list<int> fields) {
        for (int f : fields)
            if (f <= n)
                w[f] = 0;
    };
    if (info.head == T("销货单")) {
        hide({8, 11, 14});
        if (tradingEdition)
            hide({12});
        // Must come after the hiding above, which sets column 8 to 0.
        if (financeRight && 8 <= n)
            w[8] = 60;
    } else if (info.head == T("进货单")) {
        hide({10, 13});
        if (tradingEdition)
            hide({11});
    } else if (info.head == T("出入库单")) {
        hide({6, 7, 10});
    }
    return w;
}

// Uses two numberings, both from 1 with 0 for the row number: field f in the table and column d in
// the grid. Names, titles and widths are held by field, fieldAt leads from column to field and
// columnOf back. Hiding sets a width to 0; the field stays and can still be read and searched.
LineLayout MakeLineLayout(const ModeInfo& info, const CRecordset& rs, bool tradingEdition,
                          const QStringList& stockTitles)
{
    LineLayout l;
    const int n = rs.GetFieldCount();
    l.fields << T("序号");
    l.width.assign(n + 1, 0);
    l.width[0] = 40;
    for (int i = 0; i < n; ++i) {
        l.fields << rs.GetField(i).name;
        l.width[i + 1] = WidthOf(rs.GetField(i));
    }
    l.titles = l.fields;
    l.fieldAt.resize(n + 1);
    for (int d = 0; d <= n; ++d)
        l.fieldAt[d] = d;
    auto hide = [&](std::initializer_list<int> fields) {
        for (int f : fields)
            if (f <= n)
                l.width[f] = 0;
    };
    auto width = [&](int f, int px) {
        if (f <= n)
            l.width[f] = px;
    };
    // Column d shows field f. The calls of one mode must form closed exchanges: on a sales bill 6
    // and 21 trade places, and 10, 20 and 18 move round in a ring. A field placed twice would push
    // another out of the grid.
    auto show = [&](int d, int f) {
        if (d <= n && f <= n)
            l.fieldAt[d] = f;
    };
    if (info.head == T("销货单")) {
        hide({1, 2, 3, 4, 6, 11, 12, 13, 14, 15, 17, 19, 23});
        if (!tradingEdition) {
            hide({16});
        } else {
            hide({22});
            width(10, 80);
            width(21, 80);
            width(16, 100);
        }
        show(6, 21);
        show(10, 20);
        show(18, 10);
        show(20, 18);
        show(21, 6);
    } else if (info.head == T("进货单")) {
        hide({1, 2, 3, 4, 6, 13, 14, 15, 16, 18});
        show(10, 19);
        show(17, 10);
        show(19, 17);
    } else if (info.head == T("外购单")) {
        hide({1, 2, 3, 4, 14});
    } else if (info.head == T("采购单")) {
        hide({1, 3, 4, 12, 13, 14});
        width(6, 50);
        show(10, 15);
        show(15, 10);
        show(11, 16);
        show(16, 11);
    } else if (info.head == T("出入库单")) {
        hide({1, 3, 4, 5, 11, 12, 14, 15, 16});
        width(6, 150);
        show(11, 17);
        show(17, 11);
        // Only the titles change. The field names stay as in the database, because LineColumns
        // finds the values by them.
        for (int f = 1; f <= n && f <= stockTitles.size(); ++f)
            l.titles[f] = stockTitles[f - 1];
    }
    // The reverse of fieldAt, so it must follow the last exchange: column 6 showing field 21 gives
    // columnOf[21] = 6.
    l.columnOf.assign(n + 1, 0);
    for (int d = 0; d <= n; ++d)
        l.columnOf[l.fieldAt[d]] = d;
    return l;
}

// Works on the text alone and never rounds: "12" → "12.00", "12.5" → "12.50", "12.345" stays, and
// an empty cell stays empty.
QString MoneyText(const QString& text)
{
    if (text.isEmpty())
        return text;
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return text + T(".00");
    if (text.size() - dot - 1 == 1)
        return text + T("0");
    return text;
}

// Runs from 1 to 100 and begins again: 100 → 100, 101 → 1, 200 → 100. It never gives 0 for a row,
// which leaves 0 free to mark the end.
int ProgressValue(int n)
{
    return n <= 100 ? n : ((n - 1) % 100) + 1;
}

// Cash and Credit also colour the stock lines, Cash for 出库 and Credit for the others. Lines found
// by a search carry None and get the default.
QColor ColourOf(LineColour c)
{
    switch (c) {
    case LineColour::Cash:
        return QColor(204, 232, 207);
    case LineColour::Credit:
        return QColor(70, 160, 80);
    default:
        return QColor(255, 255, 224);
    }
}

QString LineFill::Text(int r, int d) const
{
    const int row = rows[size_t(r)];
    // An index of -1 marks a column whose field the rows lack; it shows as empty.
    QString text = index[size_t(d)] >= 0 ? source.Text(row, index[size_t(d)]) : QString();
    // Lines found by a search show their cells as stored, in line with the sums LineWalk builds
    // for them.
    if (!formatted)
        return text;
    switch (kind[size_t(d)]) {
    case Price:
        return MoneyText(text);
    case Amount: {
        auto lead = [&](int col) {
            return col > 0 && index[size_t(col)] >= 0 ? Lead(source.Text(row, index[size_t(col)])) : 0.0;
        };
        // Price 2.5 × quantity 4 shows "10.00" whatever amount is stored. If either is 0 or
        // missing, the stored amount stands. LineWalk sums by the same rule, so change both
        // together.
        const double pq = lead(priceAt[size_t(d)]) * lead(qtyAt[size_t(d)]);
        if (pq != 0)
            text = DbValues::CentsText(pq);
        return MoneyText(text);
    }
    default:
        return text;
    }
}

QStringList LineFill::Cells(int r) const
{
    QStringList cells;
    cells.reserve(Columns());
    // Columns count from 1 here, so column d lands at index d - 1 of the list.
    for (int d = 1; d <= Columns(); ++d)
        cells << Text(r, d);
    return cells;
}

QString LineFill::Code(int r) const
{
    return codeIndex >= 0 ? source.Text(rows[size_t(r)], codeIndex).trimmed() : QString();
}

// 0 stands for rows without a 序号 field.
qlonglong LineFill::Key(int r) const
{
    return keyIndex >= 0 ? source.Value(rows[size_t(r)], keyIndex).toLongLong() : 0;
}

namespace {
// The columns of a line fill: which field each shows and what it is; fieldIndex gives the
// index of a field name in the rows (-1 none).
LineFill LineColumns(const std::function<int(const QString&)>& fieldIndex, const ModeInfo& info,
                     const LineLayout& layout)
{
    LineFill fill;
    const int cols = int(layout.fieldAt.size()) - 1;
    fill.index.assign(size_t(cols + 1), -1);
    fill.kind.assign(size_t(cols + 1), LineFill::Plain);
    fill.priceAt.assign(size_t(cols + 1), -1);
    fill.qtyAt.assign(size_t(cols + 1), -1);
    int price = -1, qty = -1;
    for (int d = 1; d <= cols; ++d) {
        // The field is found by name through fieldAt, so the exchange of columns in the layout
        // does not disturb the values.
        const QString name = layout.fields.value(layout.fieldAt[d]);
        fill.index[size_t(d)] = fieldIndex(name);
        const LineFill::Kind k = name == T("数量")       ? LineFill::Qty
                                 : name == T("单价")     ? LineFill::Price
                                 : name == T("金额")     ? LineFill::Amount
                                 : name == T("结帐情况") ? LineFill::Settle
                                 : name == T("出入库")   ? LineFill::Direction
                                                         : LineFill::Plain;
        fill.kind[size_t(d)] = k;
        // 金额 follows the price and quantity that stand left of it
        fill.priceAt[size_t(d)] = price;
        fill.qtyAt[size_t(d)] = qty;
        // Updated after the column was recorded. An amount left of price or quantity keeps -1 for
        // it, and its cell then shows the stored amount.
        if (k == LineFill::Price)
            price = d;
        else if (k == LineFill::Qty)
            qty = d;
    }
    fill.codeIndex = fieldIndex(info.code);
    fill.keyIndex = fieldIndex(QStringLiteral("序号"));
    return fill;
}
} // namespace

// The walk of the lines, a row at a time: every line with its sums and colour (formatted
// lines), or the lines a content search finds with the sums of their cells as stored.
class LineWalk {
public:
    // fieldIndex: the index of a field name in the rows (-1 none).
    LineWalk(const ModeInfo& info, const LineLayout& layout, const QString& search, bool onlyCredit,
             const std::function<int(const QString&)>& fieldIndex)
        : m_onlyCredit(onlyCredit && info.Settles())
    {
        if (!search.isEmpty())
            m_term.emplace(search);
        m_fill = LineColumns(fieldIndex, info, layout);
        // A search leaves the texts as stored; the full walk has them formatted.
        m_fill.formatted = !m_term;
        m_settle = fieldIndex(T("结帐情况"));
        m_qty = fieldIndex(T("数量"));
        m_amount = fieldIndex(T("金额"));
    }
    template <class Row>
    void Add(const Row& row, int record)
    {
        const int cols = m_fill.Columns();
        if (m_term) {
            bool found = false;
            // Goes over all columns, also those of width 0, so a line can be found by a text the
            // grid does not show.
            for (int d = 1; d <= cols && !found; ++d) {
                const int i = m_fill.index[size_t(d)];
                found = i >= 0 && row.Holds(i, *m_term);
            }
            if (!found)
                return;
            // Only 现金 drops a line; any other text, an empty one included, stays in.
            if (m_onlyCredit && m_settle >= 0 && row.Text(m_settle).trimmed() == T("现金"))
                return;
            if (m_qty >= 0)
                m_fill.quantity += Lead(row.Text(m_qty));
            if (m_amount >= 0)
                m_fill.amount += Lead(row.Text(m_amount));
            Keep(row, record, LineColour::None);
            return;
        }
        // the common texts compared as stored, the others as the grid shows them
        auto is = [&row](int i, const QString& text, const QString& other) {
            const QString stored = row.Value(i).toString();
            return stored == text || (stored != other && row.Text(i).trimmed() == text);
        };
        LineColour colour = LineColour::None;
        double q = 0, p = 0;
        // Goes in grid order, because an amount uses the price and quantity met before it in the
        // same line. Both start at 0 for each line, so nothing carries over from the line above.
        for (int d = 1; d <= cols; ++d) {
            const int i = m_fill.index[size_t(d)];
            switch (m_fill.kind[size_t(d)]) {
            case LineFill::Qty:
                q = i >= 0 ? LeadOf(row, i) : 0.0;
                m_fill.quantity += q;
                break;
            case LineFill::Price:
                p = i >= 0 ? LeadOf(row, i) : 0.0;
                break;
            case LineFill::Amount:
                // Quantity 3 and price 2.5 add 7.5; a product of 0 adds the stored amount instead.
                m_fill.amount += p * q != 0 ? LeadOfAmount(p * q) : i >= 0 ? LeadOf(row, i) : 0.0;
                break;
            case LineFill::Settle:
                // Whatever is not 现金, a missing field included, is coloured as credit. If a table
                // had both this column and 出入库, the one further right would decide.
                colour = i >= 0 && is(i, T("现金"), T("赊帐")) ? LineColour::Cash : LineColour::Credit;
                break;
            case LineFill::Direction:
                colour = i >= 0 && is(i, T("出库"), T("入库")) ? LineColour::Cash : LineColour::Credit;
                break;
            case LineFill::Plain:
                break;
            }
        }
        Keep(row, record, colour);
    }
    LineFill Result()
    {
        if (!m_term) {
            // Takes the sums through four decimals, so that 0.1 + 0.2 ends as 0.3; if the text
            // cannot be read back, the raw sum stays.
            m_fill.quantity = ValueText::ReadStored(QString::asprintf("%.4f", m_fill.quantity)).value_or(m_fill.quantity);
            m_fill.amount = ValueText::ReadStored(QString::asprintf("%.4f", m_fill.amount)).value_or(m_fill.amount);
        }
        return std::move(m_fill);
    }

private:
    template <class Row>
    void Keep(const Row& row, int record, LineColour colour)
    {
        // The three lists grow together, and one index means the same line in each.
        m_fill.rows.push_back(record);
        m_fill.colours.push_back(colour);
        m_fill.keys.push_back(m_fill.keyIndex >= 0 ? row.Value(m_fill.keyIndex).toLongLong() : 0);
    }
    bool m_onlyCredit;
    std::optional<CShownTextTerm> m_term;
    int m_settle = -1, m_qty = -1, m_amount = -1;
    LineFill m_fill;
};

namespace {
LineFill WalkRecordset(CRecordset& rs, const ModeInfo& info, const LineLayout& layout, const QString& text,
                       bool onlyCredit, const std::function<void(int)>& progress)
{
    LineWalk walk(info, layout, text, onlyCredit, [&rs](const QString& name) { return rs.FieldIndex(name); });
    const int count = rs.GetRecordCount();
    for (int row = 0; row < count; ++row) {
        // Called before the row is worked on, with a value that starts again after each hundred
        // rows; the 0 after the loop marks the end.
        if (progress)
            progress(ProgressValue(row + 1));
        walk.Add(RecordsetRow{rs, row}, row);
    }
    if (progress)
        progress(0);
    LineFill fill = walk.Result();
    fill.source = RowSource(&rs);
    // These lines are read by position in the recordset, so the keys collected on the way are not
    // needed.
    fill.keys.clear();
    return fill;
}
} // namespace

// An only-credit choice has no effect without a search, so the recordset must already be limited
// by its query.
LineFill FillLines(CRecordset& rs, const ModeInfo& info, const LineLayout& layout,
                   const std::function<void(int)>& progress)
{
    return WalkRecordset(rs, info, layout, QString(), false, progress);
}

LineFill SearchLines(CRecordset& rs, const ModeInfo& info, const LineLayout& layout, const QString& text,
                     bool onlyCredit)
{
    return WalkRecordset(rs, info, layout, text, onlyCredit, {});
}

LineWalker::LineWalker(const ModeInfo& info, const LineLayout& layout, const QString& search, bool onlyCredit)
    : m_walk(std::make_unique<LineWalk>(info, layout, search, onlyCredit, [&layout](const QString& name) {
        // the rows walked are the line table's every field, in the layout's order
        for (int f = 1; f < layout.fields.size(); ++f)
            if (layout.fields[f].compare(name, Qt::CaseInsensitive) == 0)
                return f - 1;
        return -1;
    }))
{
}

LineWalker::~LineWalker() = default;

void LineWalker::Add(const CRawRow& row)
{
    // Counts each row walked, also those a search drops; Result replaces the numbers.
    m_walk->Add(WalkedRow{row}, m_record++);
}

LineFill LineWalker::Result()
{
    LineFill fill = m_walk->Result();
    for (size_t i = 0; i < fill.rows.size(); ++i)
        fill.rows[i] = int(i); // the rows kept, read by their keys in order
    return fill;
}

// Enters a sales line in the after-sales register. The key is made of the bill and line numbers,
// "销售单:45-2", so a second call for the same line overwrites its row and adds no other.
void WriteAfterSales(CDbConnection& conn, const AfterSalesLine& line, const QDate& today)
{
    const QString key = T("销售单:") + line.billCode.trimmed() + T("-") + line.lineNo.trimmed();
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 售后登计表 where 产品编号=?"), {key}, adOpenStatic);
    if (rs.IsEOF())
        rs.AddNew();
    rs.SetValue(T("产品编号"), key);
    rs.SetValue(T("接单日期"), today.toString(T("yyyy-MM-dd")));
    // Takes the number at the start of the text, so a unit behind it does no harm: "3件" is stored
    // as 3.
    rs.SetValue(T("数量"), Lead(line.quantity));
    rs.SetValue(T("客户姓名"), line.customer);
    QDate bought;
    // A purchase date that cannot be read leaves the field as it is, and the rest of the row is
    // still written.
    if (ParseDay(line.bought, &bought))
        rs.SetValue(T("购买时间"), bought.toString(T("yyyy-MM-dd")));
    rs.SetValue(T("产品型号"), line.product);
    rs.Update();
}

} // namespace SlipQuery
