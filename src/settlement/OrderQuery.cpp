/*
 * Lists, filters, edits and deletes the bill lines behind the purchase, sales and account screens.
 * ModeOf turns a mode name into a table and its field names, Queries builds SQL on one shared base
 * condition, and a Layout maps grid columns to recordset fields. A fill then walks the rows once
 * through LineWalk and keeps only record numbers, keys, colours and totals; LineTexts fetches cell
 * texts later from the same rows. Field numbers in a Layout count from 1, with 0 for the
 * row-number column, while recordset indexes count from 0.
 */
#include "settlement/OrderQuery.h"

#include "core/FieldSearch.h"
#include "core/Gbk.h"
#include "core/RowStream.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/KeyedPages.h"
#include "db/QueryDepth.h"
#include "db/Recordset.h"
#include "db/TypedCondition.h"
#include "save/PartyFigures.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <cstdlib>

namespace OrderQuery {

namespace {

QDateTime DayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0, 0));
}

QDateTime DayEnd(const QDate& d)
{
    // Together with DayStart this makes a range cover both end days in full, to the second.
    return QDateTime(d, QTime(23, 59, 59));
}

// The field that a grid column of the lines shows, as an index from 0 into the recordset.
std::vector<int> RecordsetIndex(const Layout& layout)
{
    // Column 0 is the row number and has no field, so it stays -1; readers of this index must skip
    // negative entries.
    std::vector<int> out(layout.fieldAt.size(), -1);
    for (size_t c = 1; c < layout.fieldAt.size(); ++c)
        out[c] = layout.fieldAt[c] - 1;
    return out;
}

void Progress(const std::function<void(int)>& progress, int n, int* last)
{
    if (!progress)
        return;
    // Reports only when the value changes, which is every ten rows. The caller starts last at -1
    // so that the first 0 is reported too.
    const int v = ProgressValue(n);
    if (v != *last) {
        *last = v;
        progress(v);
    }
}

int FieldWidth(const CDbField& f)
{
    // Wide enough for the field or its heading, capped at 15 characters: size 4 under the heading
    // 供应商 (6 bytes in GBK) gives 60, size 50 gives 150.
    const int chars = std::min(std::max(f.definedSize, Gbk::ByteLength(f.name)), 15);
    return chars * 10;
}

} // namespace

// Leaves *info untouched for an unknown mode. The two account modes share the tables of the query
// modes and differ by settles, which makes Queries list unsettled lines only.
bool ModeOf(const QString& mode, ModeInfo* info)
{
    ModeInfo m;
    m.mode = mode;
    if (mode == T("进货查询") || mode == T("应付帐款")) {
        m.lines = T("进货明细");
        m.billCode = T("进货单编码");
    } else if (mode == T("外购查询")) {
        m.lines = T("外购明细");
        m.billCode = T("外购单编码");
    } else if (mode == T("销售查询") || mode == T("应收帐款")) {
        m.lines = T("销货明细");
        m.billCode = T("销货单编码");
        m.sales = true;
    } else {
        return false;
    }
    m.parties = m.sales ? T("客户") : T("供应商");
    m.partyField = m.sales ? T("客户名") : T("供应商");
    m.settles = mode == T("应付帐款") || mode == T("应收帐款");
    *info = m;
    return true;
}

// Admin and finance rights open every mode. Otherwise 应付帐款 is named in two of the tests and so
// needs both the receipt query right and the purchase right, while 进货查询 needs only the first.
bool MayUseMode(const ModeInfo& info, int rights)
{
    if (rights == RIGHTS_ADMIN || (rights & RIGHT_FINANCE))
        return true;
    const QString& m = info.mode;
    if ((m == T("进货查询") || m == T("应付帐款")) && !(rights & RIGHT_RECEIPT_QUERY))
        return false;
    if ((m == T("外购查询") || m == T("应付帐款")) && !(rights & RIGHT_PURCHASE))
        return false;
    if (info.sales && !(rights & RIGHT_SALES_QUERY))
        return false;
    return true;
}

QString OpenRefusal(const ModeInfo& info, int rights, bool tradingEdition)
{
    if (!MayUseMode(info, rights))
        return NoRightText();
    // The finance right gets past the mode test but not past this one: outside the trading
    // edition, everyone but the admin also needs a right to at least one warehouse.
    if (rights != RIGHTS_ADMIN && !tradingEdition && !HasAnyWarehouseRight(rights))
        return NoRightText();
    return {};
}

// Only the part before the first blank is parsed, so a typed time is dropped; the queries put
// their own day start and end on the dates. Use the two results only when this returns true, since
// they are assigned before their validity is known.
bool ParseRange(const QString& from, const QString& to, QDate* dFrom, QDate* dTo)
{
    if (!RecordFields::IsDateText(from) || !RecordFields::IsDateText(to))
        return false;
    *dFrom = PartyFigures::ParsePeriodDate(from.trimmed().section(QLatin1Char(' '), 0, 0));
    *dTo = PartyFigures::ParsePeriodDate(to.trimmed().section(QLatin1Char(' '), 0, 0));
    return dFrom->isValid() && dTo->isValid();
}

// ---- Queries ---------------------------------------------------------------------------------------

Queries::Queries(const ModeInfo& info, int rights, const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed)
    : m_info(info)
{
    // The condition completes the WHERE, so it must be a full condition even when it limits
    // nothing. The other methods append " AND …" to this text.
    const SqlText cond = WarehouseCondition(rights, allowed);
    m_base.sql = T("SELECT * FROM ") + info.lines + T(" WHERE ") +
                 (info.settles ? T("结帐情况='赊帐' AND ") : QString()) + cond.sql + T(" ");
    m_base.params = cond.params;
}

SqlText Queries::Ordered() const
{
    SqlText q = m_base;
    q.sql += T(" ORDER By 日期");
    return q;
}

SqlText Queries::Range(const QDate& from, const QDate& to) const
{
    SqlText q = m_base;
    q.sql += T(" AND (日期>=?) AND (日期<=?) ORDER By 日期");
    // Placeholders are filled by position: the base parameters come first, then these in the order
    // of their question marks.
    q.params << DayStart(from) << DayEnd(to);
    return q;
}

SqlText Queries::PartyLines(const QString& name, const QDate& from, const QDate& to) const
{
    SqlText q = m_base;
    // The party's name is bound as a parameter; the field name comes from ModeOf and not from the
    // operator.
    q.sql += T(" AND ") + m_info.partyField + T("=? AND (日期>=?) AND (日期<=?) ORDER By 日期");
    q.params << name << DayStart(from) << DayEnd(to);
    return q;
}

// Tries two forms. A condition of the shape 供应商='甲' on a known column becomes "AND 供应商=?" with the
// value converted to the column's type and bound set. Anything else is kept as typed and wrapped
// around the base query. When the condition is refused, the query stays empty, so test refused
// first.
Queries::Exact Queries::ExactQuery(const QString& condition, const QVector<CDbField>& lineColumns,
                                   const QDate* from, const QDate* to) const
{
    Exact out;
    QStringList names;
    for (const CDbField& f : lineColumns)
        names << f.name;
    if (!TypedCondition::IsAllowed(condition, names)) {
        out.refused = true;
        out.message = QueryDepth::Refusal(condition);
        return out;
    }
    // a text in double quotes is a text on both engines, as in single quotes
    const QString typed = TypedCondition::ToSql(condition);
    SqlText inner = m_base;
    // The period applies only when both ends are given.
    if (from && to) {
        inner.sql += T(" AND (日期>=?) AND (日期<=?)");
        inner.params << DayStart(*from) << DayEnd(*to);
    }
    static const QRegularExpression simple(QStringLiteral("^\\s*([^\\s=']+)\\s*=\\s*'([^']*)'\\s*$"));
    const auto m = simple.match(typed);
    if (m.hasMatch()) {
        for (const CDbField& f : lineColumns) {
            if (f.name.compare(m.captured(1), Qt::CaseInsensitive) != 0)
                continue;
            try {
                const QVariant value = CRecordset::ConvertForField(f, m.captured(2));
                out.query = inner;
                out.query.sql += T(" AND ") + f.name + T("=? ORDER By 日期");
                out.query.params << value;
                out.bound = true;
                return out;
            } catch (const CDbException&) {
                break; // a text the column cannot hold: compared as typed below
            }
        }
    }
    // the typed condition sees only the rows the base query lets through
    out.query.sql = T("SELECT * FROM (") + inner.sql + T(") q WHERE (") + typed + T(") ORDER By 日期");
    out.query.params = inner.params;
    return out;
}

QString ExactPromptText()
{
    return T("请输入精确查询条件!");
}

// Tells a statement that may not be run from one that failed by the beginning of the exception's
// text, so this test depends on the wording of those two messages. *error is filled only for
// Failed.
RunResult OpenLines(CRecordset& rs, CDbConnection& conn, const SqlText& q, QString* error,
                    const QStringList& readable)
{
    try {
        rs.OpenReadOnly(conn, q.sql, q.params, readable);
        return RunResult::Ran;
    } catch (const CDbException& e) {
        const QString text = e.Description();
        if (text.startsWith(DbReadOnlyRefusedText()) || text.startsWith(DbSecondStatementText(QString()).trimmed()))
            return RunResult::Refused;
        if (error)
            *error = text;
        return RunResult::Failed;
    }
}

// ---- Layout ----------------------------------------------------------------------------------------

int Layout::ColumnOfName(const QString& name) const
{
    // Entry 0 is the row-number heading 序号, so a field of that same name is found there first and
    // gives -1, as an unknown name does.
    const int k = int(fields.indexOf(name));
    return k < 1 || k >= int(columnOf.size()) ? -1 : columnOf[k];
}

// The row-number column followed by every field of the recordset at its default width.
static Layout BaseLayout(const CRecordset& rs)
{
    Layout l;
    // The arrays hold n + 1 entries because field k of the layout is recordset field k - 1.
    const int n = rs.GetFieldCount();
    l.fields << T("序号");
    l.width.assign(n + 1, 0);
    l.width[0] = 40;
    for (int k = 1; k <= n; ++k) {
        l.fields << rs.GetField(k - 1).name;
        l.width[k] = FieldWidth(rs.GetField(k - 1));
    }
    return l;
}

// Sets widths by field number, then decides which column shows which field. The trading edition's
// widths come after the common zeros on purpose: they bring back fields such as 2, which the first
// loop hides.
Layout LineLayout(const ModeInfo& info, const CRecordset& rs, bool tradingEdition)
{
    Layout l = BaseLayout(rs);
    const int n = rs.GetFieldCount();
    auto setWidth = [&](int k, int w) {
        // Ignores numbers beyond the recordset, so a table with fewer fields does not write past
        // the array.
        if (k <= n)
            l.width[k] = w;
    };
    for (int k : {1, 2, 3, 4, 13, 14, 15})
        setWidth(k, 0);
    const bool purchase = info.mode == T("进货查询") || info.mode == T("应付帐款");
    if (tradingEdition) {
        if (info.sales) {
            for (auto [k, w] : {std::pair{2, 60}, {10, 80}, {11, 0}, {15, 50}, {16, 100}, {19, 0}, {20, 70},
                                {21, 80}, {22, 0}, {23, 0}})
                setWidth(k, w);
            if (info.mode == T("销售查询"))
                setWidth(17, 0);
        } else if (purchase) {
            for (auto [k, w] : {std::pair{2, 60}, {10, 0}, {11, 0}, {15, 0}, {16, 0}, {18, 0}, {19, 60}})
                setWidth(k, w);
        }
    }
    l.fieldAt.resize(n + 1);
    for (int c = 0; c <= n; ++c)
        l.fieldAt[c] = c;
    // These pairs only permute columns 6 to 11, 20 and 21: field 21 moves to column 6, and fields
    // 6 to 9 each shift one to the right. Each field must keep exactly one column, or the inverse
    // below loses it. The count test keeps the indexes in range.
    if (info.sales && n >= 21) {
        for (auto [c, k] : {std::pair{6, 21}, {7, 6}, {8, 7}, {9, 8}, {10, 9}, {11, 20}, {20, 11}, {21, 10}})
            l.fieldAt[c] = k;
    } else if (purchase && n >= 19) {
        l.fieldAt[10] = 19;
        l.fieldAt[19] = 10;
    }
    // The inverse of fieldAt: with fieldAt[6] = 21, columnOf[21] becomes 6.
    l.columnOf.assign(n + 1, 0);
    for (int c = 0; c <= n; ++c)
        l.columnOf[l.fieldAt[c]] = c;
    return l;
}

// Columns stay in field order here and unwanted fields only get width 0. For sales, fields 3, 14
// and those from 17 on stay visible.
Layout PartyLayout(const ModeInfo& info, const CRecordset& rs)
{
    Layout l = BaseLayout(rs);
    const int n = rs.GetFieldCount();
    std::vector<int> hidden{1, 2};
    if (info.sales)
        hidden.insert(hidden.end(), {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16});
    else
        hidden.insert(hidden.end(), {7, 8, 10, 11});
    for (int k : hidden)
        if (k <= n)
            l.width[k] = 0;
    l.fieldAt.resize(n + 1);
    l.columnOf.resize(n + 1);
    for (int c = 0; c <= n; ++c)
        l.fieldAt[c] = l.columnOf[c] = c;
    return l;
}

// ---- Lines -----------------------------------------------------------------------------------------

QColor ColourOf(Colour c)
{
    return c == Colour::Cash ? QColor(204, 232, 207) : QColor(70, 160, 80);
}

bool Keywords::Matches(const QStringList& cells) const
{
    return Matches(int(cells.size()), [&](int i) { return cells[i]; });
}

// Asks for a cell's text only while the outcome is open and the cell may still matter. mayHold(i,
// 0) speaks for the first keyword and mayHold(i, 1) for the second; it may answer true too often,
// but a wrong false loses a matching row.
bool Keywords::Matches(int n, const std::function<QString(int)>& text,
                       const std::function<bool(int, int)>& mayHold) const
{
    // an empty first keyword is found in any row, as an empty text is contained in every
    // cell; an empty second one in none
    bool one = first.isEmpty();
    bool two = false;
    const bool wantTwo = rule != One && !second.isEmpty();
    auto decided = [&] {
        switch (rule) {
        case One:
            return one;
        case Either:
            return one || two;
        case Both:
            // With an empty second keyword the answer can no longer change once the first is
            // found, so the walk stops; the final test below still gives false.
            return one && (two || !wantTwo);
        }
        return true;
    };
    for (int i = 0; i < n && !decided(); ++i) {
        const bool tryOne = !one && (!mayHold || mayHold(i, 0));
        const bool tryTwo = wantTwo && !two && (!mayHold || mayHold(i, 1));
        if (!tryOne && !tryTwo)
            continue;
        const QString cell = text(i);
        one = one || (tryOne && cell.contains(first));
        two = two || (tryTwo && cell.contains(second));
    }
    switch (rule) {
    case One:
        return one;
    case Either:
        return one || two;
    case Both:
        return one && two;
    }
    return false;
}

// Both splits read the whole box, and the later one wins: "甲,乙;丙" is first cut at the comma, then
// replaced by "甲,乙" or "丙" under Either. Each split prefers the full-width sign over the narrow
// one.
Keywords SplitKeywords(const QString& box)
{
    Keywords k;
    k.first = box;
    auto split = [&](const QString& wide, const QString& narrow, Keywords::Rule rule) {
        int at = int(box.indexOf(wide));
        int len = int(wide.size());
        if (at < 0) {
            at = int(box.indexOf(narrow));
            len = int(narrow.size());
        }
        // A separator at the very start does not split, so the box stays whole as one keyword.
        if (at > 0) {
            k.first = box.left(at);
            k.second = box.mid(at + len);
            k.rule = rule;
        }
    };
    split(T("，"), T(","), Keywords::Both);
    split(T("；"), T(";"), Keywords::Either);
    return k;
}

int ProgressValue(int n)
{
    // Rows 0 to 9 give 0, row 10 gives 1 and row 1000 gives 100; row 1010 starts again at 1, so
    // the bar runs round for lists of any length.
    const int v = n / 10;
    return v == 0 ? 0 : (v - 1) % 100 + 1;
}

namespace {

// A recordset's current row as a fill reads it.
struct RecordsetRow {
    CRecordset& rs;
    // Must be the position of the recordset's current row: Holds looks the row up by this number,
    // while the other readers use the current row.
    int record;
    int FieldIndex(const QString& name) const { return rs.FieldIndex(name); }
    int Fields() const { return rs.GetFieldCount(); }
    QString Stored(int i) const { return rs.GetText(i); }
    double Double(int i) const { return rs.GetDouble(i); }
    qint64 Key(int i) const { return rs.GetValue(i).toLongLong(); }
    bool Holds(int i, const CShownTextTerm& term) const { return term.In(rs, record, i); }
};

// A row of a list being walked, as a fill reads it.
struct WalkedRow {
    const CRawRow& row;
    int FieldIndex(const QString& name) const { return row.FieldIndex(name); }
    int Fields() const { return row.Fields(); }
    QString Stored(int i) const { return row.Value(i).toString(); }
    double Double(int i) const { return row.Double(i); }
    qint64 Key(int i) const { return row.Key(i); }
    bool Holds(int i, const CShownTextTerm& term) const { return row.Holds(i, term); }
};

} // namespace

// The one walk of both fills, a row at a time: the keyword filter when words are given.
// Only keys, colours and totals are made; the texts stay where the rows are.
class LineWalk {
public:
    // Without words the keyword terms stay empty, which Add takes as "no filter". Costs are summed
    // for 销售查询 only.
    LineWalk(const ModeInfo& info, const Layout& layout, const Keywords* words)
        : m_index(RecordsetIndex(layout)), m_cost(info.mode == T("销售查询"))
    {
        if (words) {
            m_words = *words;
            m_first.emplace(words->first);
            m_second.emplace(words->second);
        }
    }
    template <class Row>
    void Add(const Row& row, int record)
    {
        // The names are looked up at the first row and kept, so all rows of one walk must have the
        // same fields in the same order. A missing field stays -1 and counts as 0.
        if (!m_named) {
            m_key = row.FieldIndex(T("序号"));
            m_price = row.FieldIndex(T("单价"));
            m_qty = row.FieldIndex(T("数量"));
            m_costIndex = row.FieldIndex(T("进价"));
            m_remark = row.FieldIndex(T("备注"));
            m_settle = row.FieldIndex(T("结帐情况"));
            m_named = true;
        }
        // A line marked 无效 is left out entirely: no record, no key and no share in the totals.
        if (m_remark >= 0 && TextFile::TrimTrailingBlanks(row.Stored(m_remark)) == T("无效"))
            return;
        if (m_first && !Matches(row))
            return;
        Colour colour = Colour::Credit;
        // Cash lines are coloured only in an unfiltered list; once words are given, even empty
        // ones, every line gets the credit colour.
        if (!m_first && m_settle >= 0 && TextFile::TrimTrailingBlanks(row.Stored(m_settle)) == T("现金"))
            colour = Colour::Cash;
        const double qty = m_qty >= 0 ? row.Double(m_qty) : 0.0;
        // A line at 2.5 with quantity 4 adds 10 to the amount; the cost uses the same quantity
        // with 进价.
        m_fill.amount += (m_price >= 0 ? row.Double(m_price) : 0.0) * qty;
        if (m_cost)
            m_fill.cost += (m_costIndex >= 0 ? row.Double(m_costIndex) : 0.0) * qty;
        // The three lists grow together, so one index names the same line in each. The record
        // number is the row's place in the source, with dropped rows counted.
        m_fill.records.push_back(record);
        m_fill.keys.push_back(m_key >= 0 ? row.Key(m_key) : 0);
        m_fill.colours.push_back(colour);
    }
    // Moves the fill out, so call it once, after the last row.
    Fill Result() { return std::move(m_fill); }

private:
    // The keyword rule over the texts the grid shows of the row (its columns 1 … n).
    template <class Row>
    bool Matches(const Row& row) const
    {
        auto any = [&](const CShownTextTerm& term) {
            // Columns of width 0 are searched as well, since the index knows nothing of widths.
            for (size_t c = 1; c < m_index.size(); ++c)
                if (m_index[c] >= 0 && m_index[c] < row.Fields() && row.Holds(m_index[c], term))
                    return true;
            return false;
        };
        // an empty first keyword is found in any row, as an empty text is contained in every
        // cell; an empty second one in none
        const bool one = m_words.first.isEmpty() || any(*m_first);
        if (m_words.rule == Keywords::One)
            return one;
        if (m_words.rule == Keywords::Both && !one)
            return false;
        if (m_words.rule == Keywords::Either && one)
            return true;
        // Reached when only the second keyword decides: under Both the first was found, under
        // Either it was not.
        return !m_words.second.isEmpty() && any(*m_second);
    }
    std::vector<int> m_index;
    bool m_cost;
    Keywords m_words;
    std::optional<CShownTextTerm> m_first, m_second;
    bool m_named = false;
    int m_key = -1, m_price = -1, m_qty = -1, m_costIndex = -1, m_remark = -1, m_settle = -1;
    Fill m_fill;
};

namespace {

// Both fills over a recordset.
Fill Lines(CRecordset& rs, const ModeInfo& info, const Layout& layout, const Keywords* words,
           const std::function<void(int)>& progress)
{
    LineWalk walk(info, layout, words);
    int last = -1, record = 0;
    // An empty recordset is not moved; the loop below then ends at once and the fill stays empty.
    if (rs.GetRecordCount() > 0)
        rs.MoveFirst();
    for (; !rs.IsEOF(); rs.MoveNext(), ++record) {
        walk.Add(RecordsetRow{rs, record}, record);
        Progress(progress, record + 1, &last);
    }
    // Puts the bar back to 0 when the walk is done.
    if (progress)
        progress(0);
    return walk.Result();
}

} // namespace

FillWalk::FillWalk(const ModeInfo& info, const Layout& layout, const Keywords* words)
    : m_walk(std::make_unique<LineWalk>(info, layout, words))
{
}

// Defined here because the unique_ptr can destroy a LineWalk only where the class is complete.
FillWalk::~FillWalk() = default;

void FillWalk::Add(const CRawRow& row)
{
    // Counts every row handed in, also those the walk drops, so the record numbers match the
    // source's row order.
    m_walk->Add(WalkedRow{row}, m_record++);
}

Fill FillWalk::Result()
{
    return m_walk->Result();
}

Fill WalkLines(CDbConnection& conn, const ModeInfo& info, const Layout& layout, const SqlText& q,
               const Keywords* words, const std::function<bool()>& stop)
{
    LineWalk walk(info, layout, words);
    int record = 0;
    // Rows are taken one by one from the stream and not kept, so the fill holds just numbers and
    // totals, however long the list is.
    StreamRows(
        conn, q, info.lines, [&](const CRawRow& row) { walk.Add(WalkedRow{row}, record++); }, true, {info.lines},
        stop);
    return walk.Result();
}

Fill FillLines(CRecordset& rs, const ModeInfo& info, const Layout& layout, const std::function<void(int)>& progress)
{
    return Lines(rs, info, layout, nullptr, progress);
}

Fill FilterLines(CRecordset& rs, const ModeInfo& info, const Layout& layout, const Keywords& words,
                 const std::function<void(int)>& progress)
{
    return Lines(rs, info, layout, &words, progress);
}

// The fields LineWalk::Add looks up by name, limited to those the table has; an absent one would
// make the narrowed query fail.
QStringList FillFields(const QVector<CDbField>& lineColumns)
{
    QStringList fields;
    for (const char* name : {"序号", "单价", "数量", "进价", "备注", "结帐情况"})
        for (const CDbField& f : lineColumns)
            if (f.name == T(name)) {
                fields << f.name;
                break;
            }
    return fields;
}

// Fits a walk without keywords, which finds its fields by name. The keyword filter goes by the
// positions of the full layout and needs all fields. The parameters stay valid because the
// replaced field list holds no question mark.
SqlText FillFieldsQuery(const SqlText& q, const QStringList& fields)
{
    // the list's own text with only the fields selected (an operator's condition stays in
    // its inner query)
    const qsizetype from = q.sql.indexOf(T(" FROM "), 0, Qt::CaseInsensitive);
    if (from < 0 || fields.isEmpty())
        return q;
    return {T("SELECT ") + fields.join(T(", ")) + q.sql.mid(from), q.params};
}

// records are the numbers a fill collected: grid row 0 shows record records[0], so filtered-out
// rows are skipped without copying any text.
LineTexts::LineTexts(std::shared_ptr<CRecordset> rs, const Layout& layout, std::vector<int> records)
    : m_rs(std::move(rs)), m_field(RecordsetIndex(layout)), m_records(std::move(records))
{
    // Fields beyond the recordset become -1 and show as empty cells. With pages there is no
    // recordset to measure yet, so Text tests the field for each row.
    for (int& f : m_field)
        if (f >= m_rs->GetFieldCount())
            f = -1;
}

LineTexts::LineTexts(std::shared_ptr<CKeyedPages> pages, const Layout& layout)
    : m_pages(std::move(pages)), m_field(RecordsetIndex(layout))
{
}

int LineTexts::Rows() const
{
    return m_pages ? m_pages->Count() : int(m_records.size());
}

// Column 0 and anything out of range give an empty text, as does a row that its page can no longer
// supply.
QString LineTexts::Text(int row, int col) const
{
    if (row < 0 || row >= Rows() || col < 1 || col >= int(m_field.size()) || m_field[size_t(col)] < 0)
        return QString();
    const int field = m_field[size_t(col)];
    const CRecordset* rs = nullptr;
    int at = -1;
    if (!Locate(row, &rs, &at) || field >= rs->GetFieldCount())
        return QString(); // a line deleted since the list was read
    return RecordFields::TextOf(rs->GetValueAt(at, field), rs->GetField(field).type);
}

// The recordset handed out still belongs to this object or its pages; use the pointer at once and
// do not keep it.
bool LineTexts::Locate(int row, const CRecordset** rs, int* at) const
{
    if (row < 0 || row >= Rows())
        return false;
    if (m_pages)
        return m_pages->Locate(row, rs, at);
    *rs = m_rs.get();
    *at = m_records[size_t(row)];
    return true;
}

// Follows the rule of LineWalk::Add for an unfiltered list, read when needed. A row that cannot be
// located or a table without 结帐情况 counts as credit.
Colour LineTexts::ColourOf(int row) const
{
    const CRecordset* rs = nullptr;
    int at = -1;
    if (!Locate(row, &rs, &at))
        return Colour::Credit;
    const int settle = rs->FieldIndex(T("结帐情况"));
    if (settle < 0)
        return Colour::Credit;
    const QString text = RecordFields::TextOf(rs->GetValueAt(at, settle), rs->GetField(settle).type);
    return TextFile::TrimTrailingBlanks(text) == T("现金") ? Colour::Cash : Colour::Credit;
}

QStringList LineTexts::Cells(int row) const
{
    QStringList out;
    // Starts at column 1, so entry i of the result belongs to grid column i + 1.
    for (int c = 1; c < int(m_field.size()); ++c)
        out << Text(row, c);
    return out;
}

std::vector<Row> FillParties(CRecordset& rs, const Layout& layout)
{
    std::vector<Row> rows;
    if (rs.GetRecordCount() > 0)
        rs.MoveFirst();
    const int cols = int(layout.fieldAt.size());
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Row row;
        // The key is read from the first field, so the query must select it first.
        row.key = rs.GetValue(0).toLongLong();
        for (int c = 1; c < cols; ++c)
            row.cells << RecordFields::Text(rs, layout.fieldAt[c] - 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Adds a clicked cell to the search box. In exact mode it builds 供应商='甲', the form ExactQuery can
// bind. Otherwise the box keeps its latest words: "甲" and 乙 give "甲,乙", and adding 丙 to that drops
// the first word and gives "乙,丙".
QString FocusText(const QString& box, bool exact, const QString& field, const QString& text)
{
    if (exact)
        return field + T("='") + text + T("'");
    if (box.isEmpty())
        return text;
    const int comma = int(box.indexOf(QLatin1Char(',')));
    if (comma < 0)
        return box + T(",") + text;
    return box.mid(comma + 1) + T(",") + text;
}

// ---- Save and delete ---------------------------------------------------------------------------------

SaveResult SaveEdits(CDbConnection& conn, const ModeInfo& info, const std::vector<Edit>& edits)
{
    // 0: no such line, 1: a cell refused (the record left as it was), 2: the cells set (and,
    // with write, stored)
    auto apply = [&](const Edit& e, bool write, QStringList* refusals) {
        CRecordset rs;
        rs.Open(conn, T("SELECT * FROM ") + info.lines + T(" WHERE 序号=?"), {e.key});
        if (rs.IsEOF())
            return 0;
        for (const auto& [field, text] : e.fields) {
            // The picture and the key are not changed from the grid, and fields the table lacks
            // are passed over without a refusal.
            if (field == T("图片") || field == T("序号") || !rs.HasField(field))
                continue;
            const QString refusal = RecordFields::Set(rs, field, text);
            if (!refusal.isEmpty()) {
                if (refusals)
                    *refusals << refusal;
                // One refused cell discards the whole edit, including cells already set, so a line
                // is never stored half changed.
                rs.CancelUpdate();
                return 1;
            }
        }
        // The checking pass sets the cells only to learn whether they are accepted, then throws
        // them away.
        if (!write)
            rs.CancelUpdate();
        else if (rs.IsEditing())
            rs.Update();
        return 2;
    };
    // every cell is checked before the unit of work opens: a refusal shows its message outside it
    SaveResult result;
    std::vector<bool> passed(edits.size(), false);
    for (size_t i = 0; i < edits.size(); ++i)
        passed[i] = apply(edits[i], false, &result.refusals) == 2;
    CUnitOfWork work(conn);
    for (size_t i = 0; i < edits.size(); ++i) {
        // The line is opened again for writing, so one deleted since the check counts as skipped.
        // Written and skipped together equal the number of edits.
        if (passed[i] && apply(edits[i], true, nullptr) == 2)
            ++result.written;
        else
            ++result.skipped;
    }
    work.Commit();
    return result;
}

bool DeleteLine(CDbConnection& conn, const ModeInfo& info, qlonglong key)
{
    // False means that no line had this key, for instance because it was already deleted.
    return conn.Execute(T("DELETE FROM ") + info.lines + T(" WHERE 序号=?"), {key}) > 0;
}

// ---- Widths file, Excel ---------------------------------------------------------------------------

std::vector<int> PrintWidths(const QString& path, std::vector<int> widths)
{
    // An existing file overrides the given widths line by line; surplus lines are ignored, and
    // columns without a line keep the width passed in.
    if (TextFile::Exists(path)) {
        const QStringList lines = TextFile::ReadLines(path);
        for (int i = 0; i < lines.size() && i < int(widths.size()); ++i) {
            static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?\\d+)"));
            // Only the number before the first ';' counts: "80;abc" gives 80, and a line that does
            // not start with a number gives 0.
            const auto m = lead.match(lines[i].section(QLatin1Char(';'), 0, 0));
            widths[i] = m.hasMatch() ? m.captured(1).toInt() : 0;
        }
        return widths;
    }
    // Without a file the given widths are written out, one per line, and later calls read them
    // from there.
    QStringList lines;
    for (int w : widths)
        lines << QString::asprintf("%d", w);
    TextFile::WriteLines(path, lines, LineEnd::CrLf);
    return widths;
}

} // namespace OrderQuery
