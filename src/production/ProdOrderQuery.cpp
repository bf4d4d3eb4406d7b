/*
 * Builds the SQL for listing and searching production, decoration and parts orders, and prepares
 * the records for display. ModeOf picks the tables and key field, and Queries combines them with
 * the warehouse condition into two base statements that most of its methods extend. A Layout maps
 * fields to grid columns and serves both the display and the content search. That search narrows
 * rows in SQL through ContentCondition and tests them exactly in ContentRecords. Record indexes
 * from ContentRecords or ValidOrders then feed RowTexts, which produces the cell texts.
 */
#include "production/ProdOrderQuery.h"

#include "core/Gbk.h"
#include "core/SchemaUpgrade.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "db/DbValues.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <map>

namespace ProdOrderQuery {

namespace {

QDateTime DayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0, 0));
}

// Appends a clause and its values together. Parameters are positional, so values must be added in
// the order of their question marks. The statement is taken by value, which leaves m_orders and
// m_lines unchanged for the next query.
SqlText Join(SqlText a, const QString& sql, const QVariantList& params = {})
{
    a.sql += sql;
    a.params += params;
    return a;
}

const char* const kStatus[] = {"未下单", "已下单", "已完成", "已取消", "已发货"};

} // namespace

// Decoration orders share the tables and key of production orders and differ only in the
// decoration flag. An unknown text returns false and leaves the target untouched; a null target
// merely tests the text.
bool ModeOf(const QString& text, Mode* mode)
{
    Mode m;
    m.mode = text;
    if (text == T("生产单") || text == T("装修单")) {
        m.orders = T("生产单");
        m.lines = T("生产明细");
        m.key = T("生产单编码");
        m.decoration = text == T("装修单");
    } else if (text == T("配件单")) {
        m.orders = T("配件单");
        m.lines = T("配件明细");
        m.key = T("配件单编码");
        m.parts = true;
    } else {
        return false;
    }
    if (mode)
        *mode = m;
    return true;
}

// An empty answer means the window may open. Anyone but an administrator needs both the query
// right and at least one warehouse right.
QString OpenRefusal(int rights)
{
    if (IsAdministrator(rights))
        return {};
    if ((rights & RIGHT_PRODUCTION_QUERY) == 0 || !HasAnyWarehouseRight(rights))
        return NoRightText();
    return {};
}

bool MayChange(int rights)
{
    return HasRight(RIGHT_PRODUCTION, rights);
}

bool MaySeePrices(int rights)
{
    return HasRight(RIGHT_FINANCE, rights);
}

// The company name picks the table of pairs, and a code without a pair comes back unchanged. The
// loops go on after a hit, so no target may equal the source of a later pair, or the code would be
// replaced twice. With the second table, 003 becomes 004 and stays so.
QString SubstituteWarehouse(const QString& code, const QString& company)
{
    static const std::pair<const char*, const char*> ostrel[] = {{"001", "003"}, {"006", "004"}};
    static const std::pair<const char*, const char*> others[] = {
        {"001", "002"}, {"003", "004"}, {"005", "006"}, {"007", "008"}};
    QString out = code;
    if (company.contains(QLatin1String("Ostrel"))) {
        for (const auto& [from, to] : ostrel)
            if (out == QLatin1String(from))
                out = QLatin1String(to);
    } else {
        for (const auto& [from, to] : others)
            if (out == QLatin1String(from))
                out = QLatin1String(to);
    }
    return out;
}

SqlText WarehouseFilter(int rights, const QString& company)
{
    SqlText cond = WarehouseCondition(rights, WarehouseFlags(rights));
    // Only a condition with exactly one bound value has its code replaced; one with none or
    // several passes unchanged.
    if (cond.params.size() == 1)
        cond.params[0] = SubstituteWarehouse(cond.params[0].toString(), company);
    return cond;
}

std::optional<qlonglong> KeyOf(const QString& text)
{
    return ValueText::ReadStoredInteger(QStringView(text));
}

// Month and day carry no leading zeros: 5 March 2024 gives 2024-3-5.
QString DayText(const QDate& day)
{
    return QString::asprintf("%d-%d-%d", day.year(), day.month(), day.day());
}

std::optional<QDate> BoxDate(const QString& text)
{
    if (!RecordFields::IsDateText(text))
        return std::nullopt;
    const auto d = ValueText::ReadDate(QStringView(text).trimmed());
    if (!d || !d->date().isValid())
        return std::nullopt;
    return d->date();
}

// Steps over month ends by the calendar: 2024-2-28 with delta 2 gives 2024-3-1. Text that is no
// date gives nothing, so the caller can leave its box alone.
std::optional<QString> StepDay(const QString& from, int delta)
{
    const auto d = ValueText::ReadDate(QStringView(from).trimmed());
    if (!d || !d->date().isValid())
        return std::nullopt;
    return DayText(d->date().addDays(delta));
}

// ---- Queries ----------------------------------------------------------------------------------

Queries::Queries(const Mode& mode, const SqlText& warehouse)
    : m_mode(mode)
{
    // Both statements end inside their WHERE clause, so later conditions must start with AND, and
    // the warehouse values stay first in the parameter list. Latest also relies on the text
    // starting with exactly "SELECT *".
    m_orders.sql = T("SELECT * FROM ") + mode.orders + T(" WHERE ") + warehouse.sql + T(" ");
    m_orders.params = warehouse.params;
    m_lines.sql = T("SELECT * FROM ") + mode.lines + T(" WHERE ") + warehouse.sql + T(" ");
    m_lines.params = warehouse.params;
    if (mode.decoration)
        m_lines.sql += T(" AND 产品名称='装修工程' ");
}

QString Queries::OrderBy(bool byDelivery) const
{
    return byDelivery ? T(" ORDER BY 交货日期") : T(" ORDER BY 日期");
}

SqlText Queries::Latest() const
{
    SqlText q = m_orders;
    // Cuts the leading "SELECT *" (8 characters) off the base statement and puts a shorter field
    // list in its place. Two rows are fetched because OpeningFromDate may pass over the first. The
    // key settles the order of rows with the same date.
    q.sql = T("SELECT TOP 2 日期, 备注") + q.sql.mid(QStringLiteral("SELECT *").size()) +
            T(" AND 日期 IS NOT NULL ORDER BY 日期 DESC, ") + m_mode.key + T(" DESC");
    return q;
}

// A status outside 0 to 4 adds no condition and lists every status. Status 2 binds 已完成 for both
// the orders and the lines.
std::pair<SqlText, SqlText> Queries::Status(int status, bool byDelivery) const
{
    QString s;
    QVariantList p;
    if (status >= 0 && status < 5) {
        s = T(" AND 完成情况=?");
        p << T(kStatus[status]);
    }
    return {Join(m_orders, s + OrderBy(byDelivery) + T(",") + m_mode.key, p), Join(m_lines, s + OrderBy(byDelivery), p)};
}

// The range is half open: it ends before midnight of the day after the last one, so an order
// stamped 17:30 on the last day is still found. The dates are bound before the warehouse code, as
// their question marks come first.
std::pair<SqlText, SqlText> Queries::Dates(const QDate& from, const QDate& to, const QString& warehouse,
                                           bool byDelivery) const
{
    QString d = T(" AND (日期>=?) AND (日期<?) ");
    QVariantList p{DayStart(from), DayStart(to.addDays(1))};
    if (!warehouse.isEmpty()) {
        d += T(" AND 仓库代号=? ");
        p << warehouse;
    }
    const QString order = OrderBy(byDelivery) + T(",") + m_mode.key;
    return {Join(m_orders, d + order, p), Join(m_lines, d + order, p)};
}

// Limits by date alone; the searched text plays no part here, so finding it is left to
// ContentRecords.
std::pair<SqlText, SqlText> Queries::Content(const QDate& from, const QDate& to, bool byDelivery) const
{
    const QString d = T(" AND (日期>=?) AND (日期<?) ");
    const QVariantList p{DayStart(from), DayStart(to.addDays(1))};
    return {Join(m_orders, d + OrderBy(byDelivery) + T(",") + m_mode.key, p),
            Join(m_lines, d + (byDelivery ? OrderBy(true) : QString()), p)};
}

SqlText Queries::NumberOrders(const QString& number) const
{
    return Join(m_orders, T(" AND (单据编号=?) "), {number});
}

SqlText Queries::NumberLines(const std::vector<qlonglong>& orderKeys, bool byDelivery) const
{
    QString cond;
    QVariantList p;
    // Keys after the eleventh are not used. With no keys at all the condition becomes 1=0, since
    // leaving it out would return the lines of every order.
    for (size_t i = 0; i < orderKeys.size() && i < 11; ++i) {
        cond += (i ? T(" OR ") : QString()) + T("(") + m_mode.key + T("=?)");
        p << orderKeys[i];
    }
    const QString sql = cond.isEmpty() ? T(" AND 1=0") : T(" AND (") + cond + T(")");
    return Join(m_lines, sql + (byDelivery ? OrderBy(true) : QString()), p);
}

// Starts from the table instead of m_lines, so the decoration condition has to be repeated here.
// OrderLines is the variant that builds on m_lines and its warehouse condition.
SqlText Queries::LinesOfOrder(const QString& orderKey) const
{
    SqlText q;
    q.sql = T("SELECT * FROM ") + m_mode.lines + T(" WHERE ") + m_mode.key + T("=?");
    if (m_mode.decoration)
        q.sql += T(" AND 产品名称='装修工程' ");
    const auto key = KeyOf(orderKey);
    if (!key)
        q.sql += T(" AND 1=0");
    // A key that is no whole number still binds 0, because the statement keeps its question mark;
    // the added 1=0 makes sure no row matches it.
    q.params << (key ? *key : 0);
    q.sql += T(" ORDER BY 序号");
    return q;
}

SqlText Queries::OneOrder(const QString& orderKey) const
{
    const auto key = KeyOf(orderKey);
    return Join(m_orders, T(" AND ") + m_mode.key + T("=?") + (key ? QString() : T(" AND 1=0")), {key ? *key : 0});
}

SqlText Queries::OrderLines(const QString& orderKey) const
{
    const auto key = KeyOf(orderKey);
    return Join(m_lines, T(" AND (") + m_mode.key + T("=?)") + (key ? QString() : T(" AND 1=0")) + T(" ORDER BY 序号"),
                {key ? *key : 0});
}

SqlText Queries::SizesOfLine(const QString& lineKey)
{
    const auto key = KeyOf(lineKey);
    SqlText q;
    q.sql = T("SELECT * FROM 门窗尺寸 WHERE 生产明细序号=?") + (key ? QString() : T(" AND 1=0")) + T(" ORDER BY 编号");
    q.params << (key ? *key : 0);
    return q;
}

QStringList StatusChoices()
{
    return {T("未下单"), T("已下料"), T("已完成"), T("已取消"), T("已发货")};
}

// ---- Layouts ----------------------------------------------------------------------------------

int Layout::ColumnOf(int field) const
{
    return field >= 0 && field < int(columnOf.size()) ? columnOf[size_t(field)] : -1;
}

int Layout::ColumnOfName(const QString& name) const
{
    // Index 0 is the running row number and not a table field, so it counts as not found, like an
    // unknown name.
    const int k = int(fields.indexOf(name));
    return k <= 0 ? -1 : ColumnOf(k);
}

// Ten pixels a byte, taking the larger of field size and name and counting at most 15 bytes: size
// 4 under an 8-byte name gives 80, size 50 gives 150.
int DefaultWidth(const CDbField& f)
{
    return 10 * std::min(15, std::max(f.definedSize, Gbk::ByteLength(f.name)));
}

namespace {

// Sets the numbering that the layouts share: index 0 is the row number, and index k in fields,
// titles and width belongs to columns[k - 1].
Layout Base(const QVector<CDbField>& columns)
{
    Layout l;
    l.fields << T("序号");
    l.titles << T("序号");
    l.defs = columns;
    l.width.push_back(40);
    for (const CDbField& f : columns) {
        l.fields << f.name;
        l.titles << f.name;
        l.width.push_back(DefaultWidth(f));
    }
    return l;
}

// Turns a wish list of field numbers into a full arrangement, skipping repeats and numbers the
// table does not have. With four fields and order {0, 3, 1}, fieldAt becomes {0, 3, 1, 2, 4},
// fields 2 and 4 get width 0, and columnOf becomes {0, 2, 3, 1, 4}. Field 0 must be in the list,
// because the second loop starts at 1. Run it after the widths are set, or a later width would
// show a hidden field again.
void Arrange(Layout& l, std::vector<int> order)
{
    const int n = l.Fields();
    std::vector<bool> used(size_t(n) + 1, false);
    l.fieldAt.clear();
    for (int k : order)
        if (k >= 0 && k <= n && !used[size_t(k)]) {
            used[size_t(k)] = true;
            l.fieldAt.push_back(k);
        }
    for (int k = 1; k <= n; ++k)
        if (!used[size_t(k)]) {
            l.fieldAt.push_back(k);
            l.width[size_t(k)] = 0; // fields the arrangement does not name stay hidden
        }
    l.columnOf.assign(size_t(n) + 1, -1);
    for (size_t c = 0; c < l.fieldAt.size(); ++c)
        l.columnOf[size_t(l.fieldAt[c])] = int(c);
}

// Ignores fields the table does not have, so the fixed number lists below also work with shorter
// tables.
void SetWidth(Layout& l, int field, int width)
{
    if (field >= 0 && field < int(l.width.size()))
        l.width[size_t(field)] = width;
}

} // namespace

Layout OrderLayout(const Mode& mode, const QVector<CDbField>& columns)
{
    Layout l = Base(columns);
    SetWidth(l, 1, 50);
    SetWidth(l, 3, 80);
    SetWidth(l, 4, 0);
    SetWidth(l, 5, 80);
    SetWidth(l, 8, 80);
    std::vector<int> order;
    if (mode.parts) {
        for (int k = 0; k <= l.Fields(); ++k)
            order.push_back(k);
    } else {
        // Field 9 moves behind 10 and 11. Fields from 12 on are added by the loop, since Arrange
        // would hide any that are not named.
        order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 9};
        for (int k = 12; k <= l.Fields(); ++k)
            order.push_back(k);
    }
    Arrange(l, order);
    return l;
}

Layout LineLayout(const Mode& mode, const QVector<CDbField>& columns, int rights, const QString& company)
{
    Layout l = Base(columns);
    // Replaces the default widths from Base, so a field missing from the list below is 50 wide if
    // Arrange names it. Fields above 34 are not named there and end up hidden.
    for (int k = 1; k <= l.Fields(); ++k)
        l.width[size_t(k)] = 50;
    static const std::pair<int, int> widths[] = {
        {1, 0},  {2, 50}, {3, 0},  {25, 100}, {29, 80}, {5, 110}, {22, 0},  {8, 100}, {21, 0},  {26, 0},
        {14, 100}, {15, 0}, {16, 0}, {17, 0},  {18, 0},  {19, 0},   {4, 0},  {28, 0},   {27, 0}, {20, 0},
        {32, 90}, {30, 90}, {31, 60}, {33, 0}, {34, 0}};
    for (const auto& [k, w] : widths)
        SetWidth(l, k, w);
    // Fields 23 and 24 show only with the finance right and outside parts mode. Width 0 hides a
    // column without removing it from the layout, so a content search still covers it unless its
    // column is in skipColumns.
    const int price = MaySeePrices(rights) && !mode.parts ? 80 : 0;
    SetWidth(l, 23, price);
    SetWidth(l, 24, price);
    if (company.contains(QLatin1String("Dorlun")))
        for (int k : {11, 12, 13})
            SetWidth(l, k, 0);
    Arrange(l, {0, 1, 2, 3, 25, 29, 5, 10, 6, 7, 23, 24, 13, 11, 12, 9, 22, 8, 21, 26, 14, 15, 16, 17, 18, 19, 4, 28,
                27, 20, 32, 30, 31, 33, 34});
    return l;
}

Layout SizeLayout(const QVector<CDbField>& columns)
{
    Layout l = Base(columns);
    for (int k = 1; k <= l.Fields(); ++k) {
        const CDbField& f = columns[k - 1];
        // Only the heading is shortened; fields keeps the full name, so ColumnOfName and the
        // recordset lookups still work.
        QString& t = l.titles[k];
        if (t == T("内板宽") || t == T("套线宽") || t == T("挡条宽"))
            t = T("宽");
        else if (t == T("内板厚") || t == T("套线厚") || t == T("挡条厚"))
            t = T("厚");
        else if (t == T("内板数量") || t == T("套线数量") || t == T("挡条数量"))
            t = T("数");
        if (f.type == adInteger || f.type == adBigInt)
            l.width[size_t(k)] = 40;
    }
    // Comes after the loop because the integer rule there would otherwise give some of these
    // fields a width of 40.
    for (int k : {1, 2, 3, 4, 23, 24, 25, 26, 27})
        SetWidth(l, k, 0);
    SetWidth(l, 5, 60);
    std::vector<int> order;
    for (int k = 0; k <= l.Fields(); ++k)
        order.push_back(k);
    Arrange(l, order);
    return l;
}

// ---- Rows -------------------------------------------------------------------------------------

std::vector<int> AllRecords(const CRecordset& rs)
{
    std::vector<int> out(size_t(rs.GetRecordCount()));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int(i);
    return out;
}

// Leaves out orders whose remark, once trimmed, is exactly 无效; a longer remark containing the word
// stays. Without a remark field every record is kept. The result holds record indexes, as RowTexts
// expects.
std::vector<int> ValidOrders(const CRecordset& rs)
{
    const int remark = rs.FieldIndex(T("备注"));
    std::vector<int> out;
    const int n = rs.GetRecordCount();
    out.reserve(size_t(n));
    const QString reserved = T("无效");
    for (int r = 0; r < n; ++r) {
        if (remark >= 0) {
            const QVariant v = rs.GetValueAt(r, remark);
            if (v.typeId() == QMetaType::QString && v.toString().trimmed() == reserved)
                continue;
        }
        out.push_back(r);
    }
    return out;
}

namespace {

// Whether the display text of a field of this kind can hold text at all: numbers show
// digits, a sign, a point; dates digits, '-', ':' and a blank; yes/no 是 or 否.
bool KindMayHold(int type, const QString& text)
{
    auto only = [&](const char* chars) {
        for (QChar c : text)
            if (c.unicode() > 127 || !std::strchr(chars, char(c.unicode())))
                return false;
        return true;
    };
    switch (type) {
    case adSmallInt: case adInteger: case adSingle: case adDouble: case adCurrency: case adBigInt:
        return only("0123456789.-");
    case adDate:
        return only("0123456789-: ");
    case adBoolean:
        return text == QStringLiteral("是") || text == QStringLiteral("否");
    default:
        return true;
    }
}

// '*' + text + '*' for GLOB on the file, '%' + text + '%' for LIKE on the server: both
// compare case by case, and their wildcards in the text stand for themselves (a bound
// pattern is never taken for a date either).
QString PatternAnywhere(const QString& text, bool server)
{
    QString p = server ? QStringLiteral("%") : QStringLiteral("*");
    for (QChar c : text) {
        // On the server 50% becomes %50\%%, and in the file a*b becomes *a[*]b*, so only the outer
        // signs act as wildcards.
        if (server && (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')))
            p += QLatin1Char('\\') + c;
        else if (!server && (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')))
            p += QLatin1Char('[') + c + QLatin1Char(']');
        else
            p += c;
    }
    return p + (server ? QLatin1Char('%') : QLatin1Char('*'));
}

// The server's LIKE itself: the layer turns the word LIKE into the case-blind ILIKE, which
// lowercases every text it looks at and costs about three times as much; the search wants
// the texts case by case anyway.
const char* const kServerLike = " ~~ ?";

// The term that finds text in a column of this kind, written so that every row the search
// keeps is found: a text or a date is searched in its stored text (case by case: on the
// server as text, not as its case-blind kind), a whole number in its digits, a number with
// decimals in its form to four places, of which the shown text is the start ("12.5" of
// "12.5000"). Empty for a kind it cannot search.
QString SearchTerm(int type, const QString& column, bool server)
{
    switch (type) {
    case adVarWChar: case adWChar: case adLongVarWChar: case adDate:
    case adSmallInt: case adInteger: case adBigInt:
        return server ? QStringLiteral("CAST(%1 AS text)").arg(column) + QLatin1String(kServerLike)
                      : column + QStringLiteral(" GLOB ?");
    // The term may find too much: 500 matches 12.5000 although 12.5 is shown, and ContentRecords
    // sorts such rows out. In the file, NULL needs its own test because printf would turn it into
    // 0.0000, which a search for 0 would match.
    case adSingle: case adDouble:
        return server ? QStringLiteral("to_char(%1, 'FM9999999999999990.0000')").arg(column) + QLatin1String(kServerLike)
                      : QStringLiteral("(%1 IS NOT NULL AND printf('%.4f', %1) GLOB ?)").arg(column);
    default:
        return {};
    }
}

} // namespace

// Joins one term per searchable column with OR. Columns whose kind cannot hold the text are left
// out, and if none remains the condition is 1=0. Column 0, the row number, is not searched.
SqlText ContentCondition(const Layout& layout, const QString& text, const std::vector<int>& skipColumns, bool server,
                         const QStringList& indexColumns)
{
    QStringList terms;
    const QVariant pattern = PatternAnywhere(text, server);
    SqlText cond;
    // a trigram needs three characters; a shorter text would make the index read all of itself
    bool indexed = server && !indexColumns.isEmpty() && text.size() >= 3;
    for (int c = 1; c < layout.Columns(); ++c) {
        if (std::find(skipColumns.begin(), skipColumns.end(), c) != skipColumns.end())
            continue;
        const int k = layout.fieldAt[size_t(c)];
        if (k < 1 || k > int(layout.defs.size()))
            continue;
        const CDbField& f = layout.defs[k - 1];
        if (!KindMayHold(f.type, text))
            continue;
        const QString term = SearchTerm(f.type, f.name, server);
        // Currency and yes/no fields have no term. If the text could stand in one, the whole
        // condition is dropped, because an OR over the other columns would lose rows that match
        // only there. The date range then decides alone which rows are read.
        if (term.isEmpty())
            return {}; // searched row by row
        terms << term;
        cond.params << pattern;
        // The index may help only if it covers each searched column; otherwise its test would drop
        // rows whose text stands in a column outside it.
        indexed = indexed && indexColumns.contains(f.name);
    }
    cond.sql = terms.isEmpty() ? T(" AND 1=0") : T(" AND (") + terms.join(T(" OR ")) + T(")");
    if (indexed && !terms.isEmpty()) {
        // every row that holds the text in one of the columns holds it in their joined text
        cond.sql = T(" AND (") + SchemaUpgrade::TextSearchExpression(indexColumns) + T(")") + QLatin1String(kServerLike) +
                   cond.sql;
        // The index test stands before the column terms, so its pattern has to be the first value.
        cond.params.prepend(pattern);
    }
    return cond;
}

QStringList TextIndexColumns(CDbConnection& conn, const QString& table)
{
    return SchemaUpgrade::TextSearchColumns(conn, table);
}

std::pair<SqlText, SqlText> Queries::Content(const QDate& from, const QDate& to, bool byDelivery,
                                             const ContentSearch& search) const
{
    const QString d = T(" AND (日期>=?) AND (日期<?) ");
    const QVariantList p{DayStart(from), DayStart(to.addDays(1))};
    // A null layout adds no condition, which leaves that table limited by date alone.
    auto in = [&](const Layout* layout, const std::vector<int>& skip, const QStringList& index) {
        return layout ? ContentCondition(*layout, search.text, skip, search.server, index) : SqlText{};
    };
    const SqlText orders = in(search.orderLayout, {}, search.orderIndex);
    const SqlText lines = in(search.lineLayout, search.skipLineColumns, search.lineIndex);
    // Values follow the question marks: warehouse, the two dates, then the search patterns.
    return {Join(m_orders, d + orders.sql + OrderBy(byDelivery) + T(",") + m_mode.key, p + orders.params),
            Join(m_lines, d + lines.sql + (byDelivery ? OrderBy(true) : QString()), p + lines.params)};
}

// Makes the exact, case-sensitive test on the text as displayed and returns the indexes of
// matching records in their order. Fields that the recordset lacks, or whose kind cannot hold the
// text, are dropped once before the loop.
std::vector<int> ContentRecords(const CRecordset& rs, const Layout& layout, const QString& text,
                                const std::vector<int>& skipColumns)
{
    std::vector<std::pair<int, int>> fields; // recordset index, kind
    for (int c = 1; c < layout.Columns(); ++c) {
        if (std::find(skipColumns.begin(), skipColumns.end(), c) != skipColumns.end())
            continue;
        const int i = rs.FieldIndex(layout.fields[layout.fieldAt[size_t(c)]]);
        if (i >= 0 && KindMayHold(rs.GetFieldType(i), text))
            fields.push_back({i, rs.GetFieldType(i)});
    }
    std::vector<int> out;
    if (fields.empty())
        return out;
    const QByteArray utf8 = text.toUtf8();
    const int n = rs.GetRecordCount();
    for (int r = 0; r < n; ++r) {
        for (const auto& [i, type] : fields) {
            const bool isText = type == adVarWChar || type == adWChar || type == adLongVarWChar;
            // For text fields the recordset may answer directly from the UTF-8 form; an empty
            // optional means it did not, and the value is then read and compared below. The break
            // after a hit lists a record once even if several fields match.
            if (const auto held = isText ? rs.TextContainsAt(r, i, utf8) : std::nullopt) {
                if (*held) {
                    out.push_back(r);
                    break;
                }
                continue;
            }
            const QVariant v = rs.GetValueAt(r, i);
            if (v.isNull())
                continue;
            const bool hit = v.typeId() == QMetaType::QString ? v.toString().contains(text)
                                                               : RecordFields::TextOf(v, type).contains(text);
            if (hit) {
                out.push_back(r);
                break;
            }
        }
    }
    return out;
}

RowTexts::RowTexts(std::shared_ptr<CRecordset> rs, const Layout& layout, std::vector<int> records, bool blankZero)
    : m_rs(std::move(rs)), m_records(std::move(records)), m_bBlankZero(blankZero)
{
    // Looks up each column's recordset index once, so Text need not search by name. Column 0 keeps
    // -1, as does a field the recordset lacks. The lookup uses m_rs because rs has already been
    // moved from.
    m_field.assign(layout.fieldAt.size(), -1);
    for (size_t c = 1; c < layout.fieldAt.size(); ++c)
        m_field[c] = m_rs->FieldIndex(layout.fields[layout.fieldAt[c]]);
}

QString RowTexts::Text(int row, int col) const
{
    if (row < 0 || row >= Rows() || col < 1 || col >= int(m_field.size()) || m_field[size_t(col)] < 0)
        return {};
    const int i = m_field[size_t(col)];
    QString text = RecordFields::TextOf(m_rs->GetValueAt(m_records[size_t(row)], i), m_rs->GetFieldType(i));
    if (m_bBlankZero && text == QLatin1String("0"))
        text.clear();
    return text;
}

// ---- Figures ----------------------------------------------------------------------------------

QString LineAmountText(const QString& quantity, const QString& price)
{
    return DbValues::CentsText(ValueText::Leading(quantity) * ValueText::Leading(price), 8);
}

// Sums c7, c14 times c17, and c18 times c21, the two products scaled by 0.001. One row with c7 =
// 2, c14 = 1500, c17 = 2, c18 = 1000 and c21 = 3 gives sums of 2, 3000 and 3000: quantity is 6.00,
// and box holds 2, 3.00 and 3.00, the last two padded to six characters.
SizeTotals SizeTotalsOf(const std::vector<SizeRow>& rows)
{
    auto n = [](const QString& t) { return ValueText::LeadingInteger(t); };
    qlonglong s7 = 0, s14 = 0, s18 = 0;
    for (const SizeRow& r : rows) {
        s7 += n(r.c7);
        s14 += n(r.c14) * n(r.c17);
        s18 += n(r.c18) * n(r.c21);
    }
    SizeTotals t;
    t.quantity = QString::asprintf("%8.2f", double(s18 + s14) * 0.001).trimmed();
    t.box = QString::asprintf("%d,%6.2f,%6.2f", int(s7), double(s14) * 0.001, double(s18) * 0.001);
    return t;
}

// Adds up the second values per distinct first value and lists the groups from the largest first
// value down. The rows (900, 2), (1200, 1), (900, 3) give 1200*1, 900*5 and an empty text. The
// answer has as many entries as there are rows, and groups can never outnumber rows, so each group
// finds a place. Empty, zero or negative first values are skipped.
QStringList SizeSummary(const std::vector<std::pair<QString, QString>>& rows18and21)
{
    std::vector<std::pair<qlonglong, qlonglong>> groups; // value, sum in order of first sight
    for (const auto& [c18, c21] : rows18and21) {
        if (c18.isEmpty())
            continue;
        const qlonglong v = ValueText::LeadingInteger(c18);
        if (v <= 0)
            continue;
        auto it = std::find_if(groups.begin(), groups.end(), [v](const auto& s) { return s.first == v; });
        if (it == groups.end())
            it = groups.insert(groups.end(), {v, 0});
        it->second += ValueText::LeadingInteger(c21);
    }
    QStringList out;
    for (size_t i = 0; i < rows18and21.size(); ++i) {
        if (groups.empty()) {
            out << QString();
            continue;
        }
        auto best = groups.begin();
        for (auto it = groups.begin(); it != groups.end(); ++it)
            if (it->first > best->first)
                best = it;
        out << QString::asprintf("%lld*%lld", best->first, best->second);
        groups.erase(best);
    }
    return out;
}

// The limits count GBK bytes, not characters: 100 bytes hold 50 Chinese characters. Other fields
// pass uncut.
QString CutLineText(const QString& field, const QString& text)
{
    if (field == T("技术要求"))
        return Gbk::LeftBytes(text, 100);
    if (field == T("备注"))
        return Gbk::LeftBytes(text, 50);
    return text;
}

// Proposes the date of the newest order as the start of the range. If that order is marked 无效 the
// next one is used; with no order or no readable date it falls back to today.
QString OpeningFromDate(CDbConnection& conn, const Queries& q, const QDate& today)
{
    CRecordset rs;
    const SqlText latest = q.Latest();
    rs.Open(conn, latest.sql, latest.params, adOpenStatic);
    if (rs.IsEOF())
        return DayText(today);
    if (rs.GetValue(T("备注")).toString().trimmed() == T("无效")) {
        rs.MoveNext();
        if (rs.IsEOF())
            return DayText(today);
    }
    const auto d = ValueText::ReadDate(RecordFields::Text(rs, T("日期")));
    return d ? DayText(d->date()) : DayText(today);
}

// Rows include the heading, so fewer than 2 means no line and gives 0. A single line is taken
// whatever the focus. With more, the focused row counts, and -1 says that no line is chosen: 5
// rows with focus 3 give 3, with focus 0 give -1.
int CardRow(int lineRows, int focusRow)
{
    if (lineRows < 2)
        return 0;
    if (lineRows == 2)
        return 1;
    if (focusRow >= 1 && focusRow < lineRows)
        return focusRow;
    return -1;
}

} // namespace ProdOrderQuery
