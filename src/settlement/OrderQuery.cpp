#include "settlement/OrderQuery.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/TypedCondition.h"
#include "save/PartyFigures.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace OrderQuery {

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

QDateTime DayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0, 0));
}

QDateTime DayEnd(const QDate& d)
{
    return QDateTime(d, QTime(23, 59, 59));
}

double Num(const CRecordset& rs, int index)
{
    return index < 0 ? 0.0 : rs.GetDouble(index);
}

// The field indices (from 0) a fill reads by name.
struct Names {
    int key, price, qty, cost, remark, settle;
    explicit Names(const CRecordset& rs)
        : key(rs.FieldIndex(T("序号")))
        , price(rs.FieldIndex(T("单价")))
        , qty(rs.FieldIndex(T("数量")))
        , cost(rs.FieldIndex(T("进价")))
        , remark(rs.FieldIndex(T("备注")))
        , settle(rs.FieldIndex(T("结帐情况")))
    {
    }
    bool Void(const CRecordset& rs) const
    {
        return remark >= 0 && TextFile::TrimTrailingBlanks(rs.GetText(remark)) == T("无效");
    }
};

// The field that a grid column of the lines shows, as an index from 0 into the recordset.
std::vector<int> RecordsetIndex(const Layout& layout)
{
    std::vector<int> out(layout.fieldAt.size(), -1);
    for (size_t c = 1; c < layout.fieldAt.size(); ++c)
        out[c] = layout.fieldAt[c] - 1;
    return out;
}

void Progress(const std::function<void(int)>& progress, int n, int* last)
{
    if (!progress)
        return;
    const int v = ProgressValue(n);
    if (v != *last) {
        *last = v;
        progress(v);
    }
}

int FieldWidth(const CDbField& f)
{
    const int chars = std::min(std::max(f.definedSize, Gbk::ByteLength(f.name)), 15);
    return chars * 10;
}

} // namespace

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
    if (rights != RIGHTS_ADMIN && !tradingEdition && !HasAnyWarehouseRight(rights))
        return NoRightText();
    return {};
}

bool ParseRange(const QString& from, const QString& to, QDate* dFrom, QDate* dTo)
{
    if (!theApp.IsDate(from) || !theApp.IsDate(to))
        return false;
    *dFrom = PartyFigures::ParsePeriodDate(from.trimmed().section(QLatin1Char(' '), 0, 0));
    *dTo = PartyFigures::ParsePeriodDate(to.trimmed().section(QLatin1Char(' '), 0, 0));
    return dFrom->isValid() && dTo->isValid();
}

// ---- Queries ---------------------------------------------------------------------------------------

Queries::Queries(const ModeInfo& info, int rights, const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed)
    : m_info(info)
{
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
    q.params << DayStart(from) << DayEnd(to);
    return q;
}

SqlText Queries::PartyLines(const QString& name, const QDate& from, const QDate& to) const
{
    SqlText q = m_base;
    q.sql += T(" AND ") + m_info.partyField + T("=? AND (日期>=?) AND (日期<=?) ORDER By 日期");
    q.params << name << DayStart(from) << DayEnd(to);
    return q;
}

Queries::Exact Queries::ExactQuery(const QString& condition, const QVector<CDbField>& lineColumns,
                                   const QDate* from, const QDate* to) const
{
    Exact out;
    QStringList names;
    for (const CDbField& f : lineColumns)
        names << f.name;
    if (!TypedCondition::IsAllowed(condition, names)) {
        out.refused = true;
        return out;
    }
    // a text in double quotes is a text on both engines, as in single quotes
    const QString typed = TypedCondition::ToSql(condition);
    SqlText inner = m_base;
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
    const int k = int(fields.indexOf(name));
    return k < 1 || k >= int(columnOf.size()) ? -1 : columnOf[k];
}

// The row-number column followed by every field of the recordset at its default width.
static Layout BaseLayout(const CRecordset& rs)
{
    Layout l;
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

Layout LineLayout(const ModeInfo& info, const CRecordset& rs, bool tradingEdition)
{
    Layout l = BaseLayout(rs);
    const int n = rs.GetFieldCount();
    auto setWidth = [&](int k, int w) {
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
    if (info.sales && n >= 21) {
        for (auto [c, k] : {std::pair{6, 21}, {7, 6}, {8, 7}, {9, 8}, {10, 9}, {11, 20}, {20, 11}, {21, 10}})
            l.fieldAt[c] = k;
    } else if (purchase && n >= 19) {
        l.fieldAt[10] = 19;
        l.fieldAt[19] = 10;
    }
    l.columnOf.assign(n + 1, 0);
    for (int c = 0; c <= n; ++c)
        l.columnOf[l.fieldAt[c]] = c;
    return l;
}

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
    const int v = n / 10;
    return v == 0 ? 0 : (v - 1) % 100 + 1;
}

namespace {

bool IsAscii(const QString& s)
{
    for (const QChar ch : s)
        if (ch.unicode() >= 0x80)
            return false;
    return true;
}

// The one loop of both fills: keyword filter when words are given. Only keys, colours and
// totals are made here; the texts stay in rs.
Fill Lines(CRecordset& rs, const ModeInfo& info, const Layout& layout, const Keywords* words,
           const std::function<void(int)>& progress)
{
    Fill fill;
    const Names names(rs);
    const std::vector<int> index = RecordsetIndex(layout);
    const bool cost = info.mode == T("销售查询");
    const int cols = int(index.size());
    const int count = rs.GetRecordCount();
    fill.records.reserve(size_t(count));
    fill.keys.reserve(size_t(count));
    fill.colours.reserve(size_t(count));
    // A number's text (GetFieldText of a real-number field, or of a numeric value in an
    // integer field) is plain ASCII: a keyword with any other character cannot be in it,
    // and the cell's text need not be made.
    enum Kind : char { Other, Real, Whole };
    std::vector<char> kind(size_t(cols), Other);
    for (int c = 1; c < cols; ++c) {
        if (index[c] < 0 || index[c] >= rs.GetFieldCount())
            continue;
        switch (rs.GetField(index[c]).type) {
        case adSingle:
        case adDouble:
        case adCurrency:
            kind[size_t(c)] = Real;
            break;
        case adSmallInt:
        case adInteger:
        case adBigInt:
            kind[size_t(c)] = Whole;
            break;
        default:
            break;
        }
    }
    const bool firstAscii = words && IsAscii(words->first);
    const bool secondAscii = words && IsAscii(words->second);
    auto mayHold = [&](int i, int word) {
        const int c = i + 1;
        if (kind[size_t(c)] == Other || (word == 0 ? firstAscii : secondAscii))
            return true;
        if (kind[size_t(c)] == Real)
            return false;
        const QVariant v = rs.GetValue(index[c]); // a whole-number field may hold a text
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double:
            return false;
        default:
            return !v.isNull();
        }
    };
    auto cellText = [&](int i) { return theApp.GetFieldText(rs, index[i + 1]); };
    int last = -1, read = 0;
    if (count > 0)
        rs.MoveFirst();
    for (int record = 0; !rs.IsEOF(); rs.MoveNext(), ++record) {
        if (words)
            Progress(progress, ++read, &last);
        if (names.Void(rs))
            continue;
        if (words && !words->Matches(cols - 1, cellText, mayHold))
            continue;
        Colour colour = Colour::Credit;
        if (!words && names.settle >= 0 && TextFile::TrimTrailingBlanks(rs.GetText(names.settle)) == T("现金"))
            colour = Colour::Cash;
        const double qty = Num(rs, names.qty);
        fill.amount += Num(rs, names.price) * qty;
        if (cost)
            fill.cost += Num(rs, names.cost) * qty;
        fill.records.push_back(record);
        fill.keys.push_back(names.key >= 0 ? rs.GetValue(names.key).toLongLong() : 0);
        fill.colours.push_back(colour);
        if (!words)
            Progress(progress, int(fill.keys.size()), &last);
    }
    if (progress)
        progress(0);
    return fill;
}

} // namespace

Fill FillLines(CRecordset& rs, const ModeInfo& info, const Layout& layout, const std::function<void(int)>& progress)
{
    return Lines(rs, info, layout, nullptr, progress);
}

Fill FilterLines(CRecordset& rs, const ModeInfo& info, const Layout& layout, const Keywords& words,
                 const std::function<void(int)>& progress)
{
    return Lines(rs, info, layout, &words, progress);
}

LineTexts::LineTexts(std::shared_ptr<CRecordset> rs, const Layout& layout, std::vector<int> records)
    : m_rs(std::move(rs)), m_field(RecordsetIndex(layout)), m_records(std::move(records))
{
    for (int& f : m_field)
        if (f >= m_rs->GetFieldCount())
            f = -1;
}

void LineTexts::Seek(int record)
{
    // The cursor moves one record at a time: from where it stands, or from the nearer end.
    // The recordset is read-only, so its records are all there and numbered in order.
    const int count = m_rs->GetRecordCount();
    if (m_pos < 0 || std::abs(record - m_pos) > std::min(record, count - 1 - record)) {
        if (record <= count - 1 - record) {
            m_rs->MoveFirst();
            m_pos = 0;
        } else {
            m_rs->MoveLast();
            m_pos = count - 1;
        }
    }
    if (record != m_pos)
        m_rs->Move(record - m_pos);
    m_pos = record;
}

QString LineTexts::Text(int row, int col)
{
    if (row < 0 || row >= Rows() || col < 1 || col >= int(m_field.size()) || m_field[size_t(col)] < 0)
        return QString();
    Seek(m_records[size_t(row)]);
    return theApp.GetFieldText(*m_rs, m_field[size_t(col)]);
}

QStringList LineTexts::Cells(int row)
{
    QStringList out;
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
        row.key = rs.GetValue(0).toLongLong();
        for (int c = 1; c < cols; ++c)
            row.cells << theApp.GetFieldText(rs, layout.fieldAt[c] - 1);
        rows.push_back(std::move(row));
    }
    return rows;
}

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
            if (field == T("图片") || field == T("序号") || !rs.HasField(field))
                continue;
            const QString refusal = theApp.SetFieldValue(rs, field, text);
            if (!refusal.isEmpty()) {
                if (refusals)
                    *refusals << refusal;
                rs.CancelUpdate();
                return 1;
            }
        }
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
    return conn.Execute(T("DELETE FROM ") + info.lines + T(" WHERE 序号=?"), {key}) > 0;
}

// ---- Widths file, Excel ---------------------------------------------------------------------------

std::vector<int> PrintWidths(const QString& path, std::vector<int> widths)
{
    if (TextFile::Exists(path)) {
        const QStringList lines = TextFile::ReadLines(path);
        for (int i = 0; i < lines.size() && i < int(widths.size()); ++i) {
            static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?\\d+)"));
            const auto m = lead.match(lines[i].section(QLatin1Char(';'), 0, 0));
            widths[i] = m.hasMatch() ? m.captured(1).toInt() : 0;
        }
        return widths;
    }
    QStringList lines;
    for (int w : widths)
        lines << QString::asprintf("%d", w);
    TextFile::WriteLines(path, lines, LineEnd::CrLf);
    return widths;
}

} // namespace OrderQuery
