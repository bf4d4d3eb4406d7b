#include "settlement/SlipQuery.h"

#include "db/ValueText.h"

#include "save/StockModel.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "db/Recordset.h"
#include "db/DbValues.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace SlipQuery {

namespace {

QString T(const char* s)
{
    return QString::fromUtf8(s);
}

void Add(SqlText& q, const QString& sql, const QVariantList& params = {})
{
    q.sql += sql;
    q.params += params;
}

void Add(SqlText& q, const SqlText& more)
{
    Add(q, more.sql, more.params);
}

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

QString Cell(const CRecordset& rs, int index)
{
    return theApp.GetFieldText(rs, index);
}

int WidthOf(const CDbField& f)
{
    const int nameBytes = int(Gbk::Encode(f.name).size());
    return 10 * std::min(15, std::max(f.definedSize, nameBytes));
}

} // namespace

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

bool ParseDay(const QString& text, QDate* day)
{
    if (!theApp.IsDate(text))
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
    const SqlText cond = WarehouseCondition(rights, allowed);
    m_list.sql = T("SELECT * FROM ") + info.head + T(" WHERE ");
    Add(m_list, cond);
    m_lines.sql = T("SELECT * FROM ") + info.lines + T(" WHERE ");
    Add(m_lines, cond);
    if (info.Settles() && !filter.isEmpty()) {
        Add(m_list, T(" AND ") + info.party + T("=?"), {filter});
        Add(m_lines, T(" AND ") + info.party + T("=?"), {filter});
    } else if (info.head == T("出入库单")) {
        Add(m_list, T(" AND 出入库=?"), {filter});
        Add(m_lines, T(" AND 出入库=?"), {filter});
    }
    if (info.head == T("出入库单"))
        Add(m_lines, T(" AND 出入库单编码>0 "));
}

SqlText Queries::DateCondition(const QString& column, const Range& range) const
{
    SqlText q;
    if (!range.on)
        return q;
    Add(q, T(" AND (") + column + T(">=? AND ") + column + T("<?) "),
        {QDateTime(range.from, QTime(0, 0)), QDateTime(range.to.addDays(1), QTime(0, 0))});
    return q;
}

SqlText Queries::Ordered() const
{
    SqlText q;
    q.sql = T(" ORDER BY ") + m_info.date + T(", ") + m_info.code;
    return q;
}

SqlText Queries::OpeningList() const
{
    SqlText q = m_list;
    Add(q, T(" ORDER BY ") + m_info.code);
    return q;
}

SqlText Queries::ContentList(const Range& range, bool onlyCredit) const
{
    SqlText q = m_list;
    Add(q, DateCondition(m_info.date, range));
    if (onlyCredit && m_info.Settles())
        Add(q, T(" AND ") + m_info.due + T("<>") + m_info.paid);
    return q;
}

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

SqlText Queries::BillLinesAll(const QString& code) const
{
    SqlText q;
    q.sql = T("SELECT * FROM ") + m_info.lines + T(" WHERE ") + m_info.code + T("=?");
    q.params << QVariant(CodeKey(code).value_or(-1));
    return q;
}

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

SqlText Queries::BillLines(const QString& code) const
{
    SqlText q = m_lines;
    Add(q, T(" AND ") + m_info.code + T("=?"), {QVariant(CodeKey(code).value_or(-1))});
    return q;
}

SqlText Queries::OneBill(const QString& code) const
{
    SqlText q = m_list;
    Add(q, T(" AND ") + m_info.code + T("=?"), {QVariant(CodeKey(code).value_or(-1))});
    return q;
}

// ---- Month buttons ------------------------------------------------------------------------------

namespace {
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

void MonthTexts(int y, int m, QString* from, QString* to)
{
    *from = QString::asprintf("%d-%d-1", y, m);
    *to = QString::asprintf("%d-%d-%d", y, m, QDate(y, m, 1).daysInMonth());
}
} // namespace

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
    : m_cursor(std::make_shared<Cursor>())
{
    m_cursor->rs = rs;
}

CRecordset& RowSource::Seek(int row) const
{
    Cursor& c = *m_cursor;
    const int last = c.rs->GetRecordCount() - 1;
    // from the nearest of the current row and the two ends
    if (c.pos < 0 || std::abs(row - c.pos) > std::min(row, last - row)) {
        if (row <= last - row) {
            c.rs->MoveFirst();
            c.pos = 0;
        } else {
            c.rs->MoveLast();
            c.pos = last;
        }
    }
    if (row != c.pos) {
        c.rs->Move(row - c.pos);
        c.pos = row;
    }
    return *c.rs;
}

QString RowSource::Text(int row, int index) const
{
    return Cell(Seek(row), index);
}

QVariant RowSource::Value(int row, int index) const
{
    return Seek(row).GetValue(index);
}

namespace {

// Lead(GetFieldText(rs, index)) of the current row, without making the text where the
// number can be taken as it is: a stored double that is the nearest one to a number of at
// most four decimals reads back from its text as itself.
double LeadOf(const CRecordset& rs, int index)
{
    const QVariant v = rs.GetValue(index);
    if (v.isNull())
        return 0; // "" or "否"
    const int type = rs.GetField(index).type;
    if ((type == adDouble || type == adSingle) && v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::fabs(d) < 1e11 && std::round(d * 1e4) / 1e4 == d)
            return d;
    }
    return Lead(Cell(rs, index));
}

// The amount text "%.2f" of price × quantity read back as a number.
double LeadOfAmount(double pq)
{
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

QString ListFill::Code(int r) const
{
    return fields > 0 ? TextFile::TrimTrailingBlanks(Text(r, 0)) : QString();
}

ListFill FillList(CRecordset& rs, const ModeInfo& info)
{
    ListFill fill;
    fill.source = RowSource(&rs);
    fill.fields = rs.GetFieldCount();
    const bool sales = info.head == T("销货单");
    fill.rows.reserve(size_t(std::max(0, rs.GetRecordCount())));
    if (rs.GetRecordCount() > 0)
        rs.MoveFirst();
    const int remark = rs.FieldIndex(T("备注"));
    const QString reserved = T("无效");
    const int n = rs.GetFieldCount();
    const int profitIndex = sales && n > 7 ? 7 : -1;
    const bool money = info.Settles() && n > 3;
    for (int row = 0; !rs.IsEOF(); rs.MoveNext(), ++row) {
        if (remark >= 0 && rs.GetText(remark).trimmed() == reserved)
            continue;
        fill.rows.push_back(row);
        if (profitIndex >= 0)
            fill.profit += LeadOf(rs, profitIndex);
        if (money)
            fill.balance += LeadOf(rs, 2) - LeadOf(rs, 3);
    }
    if (!info.Settles())
        fill.balance = 0;
    fill.balance = DbValues::RoundCents(fill.balance);
    return fill;
}

ListFill SearchList(CRecordset& rs, const ModeInfo& info, const QString& text, bool onlyCredit)
{
    ListFill fill;
    fill.source = RowSource(&rs);
    fill.fields = rs.GetFieldCount();
    if (rs.GetRecordCount() > 0)
        rs.MoveFirst();
    for (int row = 0; !rs.IsEOF(); rs.MoveNext(), ++row) {
        QStringList cells;
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            cells << Cell(rs, i);
        const bool found = std::any_of(cells.begin(), cells.end(), [&](const QString& c) { return c.contains(text); });
        if (!found)
            continue;
        if (onlyCredit && info.Settles() && cells.value(2) == cells.value(3))
            continue;
        fill.rows.push_back(row);
    }
    return fill;
}

// ---- The line grid ----------------------------------------------------------------------------------

std::vector<int> ListWidths(const ModeInfo& info, const CRecordset& rs, bool tradingEdition, bool financeRight)
{
    const int n = rs.GetFieldCount();
    std::vector<int> w(n + 1, 0);
    w[0] = 40;
    for (int i = 0; i < n; ++i)
        w[i + 1] = WidthOf(rs.GetField(i));
    auto hide = [&](std::initializer_list<int> fields) {
        for (int f : fields)
            if (f <= n)
                w[f] = 0;
    };
    if (info.head == T("销货单")) {
        hide({8, 11, 14});
        if (tradingEdition)
            hide({12});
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
        for (int f = 1; f <= n && f <= stockTitles.size(); ++f)
            l.titles[f] = stockTitles[f - 1];
    }
    l.columnOf.assign(n + 1, 0);
    for (int d = 0; d <= n; ++d)
        l.columnOf[l.fieldAt[d]] = d;
    return l;
}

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

int ProgressValue(int n)
{
    return n <= 100 ? n : ((n - 1) % 100) + 1;
}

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
    QString text = index[size_t(d)] >= 0 ? source.Text(row, index[size_t(d)]) : QString();
    if (!formatted)
        return text;
    switch (kind[size_t(d)]) {
    case Price:
        return MoneyText(text);
    case Amount: {
        auto lead = [&](int col) {
            return col > 0 && index[size_t(col)] >= 0 ? Lead(source.Text(row, index[size_t(col)])) : 0.0;
        };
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
    for (int d = 1; d <= Columns(); ++d)
        cells << Text(r, d);
    return cells;
}

QString LineFill::Code(int r) const
{
    return codeIndex >= 0 ? source.Text(rows[size_t(r)], codeIndex).trimmed() : QString();
}

qlonglong LineFill::Key(int r) const
{
    return keyIndex >= 0 ? source.Value(rows[size_t(r)], keyIndex).toLongLong() : 0;
}

namespace {
// The columns of a line fill: which field each shows and what it is.
LineFill LineColumns(CRecordset& rs, const ModeInfo& info, const LineLayout& layout)
{
    LineFill fill;
    fill.source = RowSource(&rs);
    const int cols = int(layout.fieldAt.size()) - 1;
    fill.index.assign(size_t(cols + 1), -1);
    fill.kind.assign(size_t(cols + 1), LineFill::Plain);
    fill.priceAt.assign(size_t(cols + 1), -1);
    fill.qtyAt.assign(size_t(cols + 1), -1);
    int price = -1, qty = -1;
    for (int d = 1; d <= cols; ++d) {
        const QString name = layout.fields.value(layout.fieldAt[d]);
        fill.index[size_t(d)] = rs.FieldIndex(name);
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
        if (k == LineFill::Price)
            price = d;
        else if (k == LineFill::Qty)
            qty = d;
    }
    fill.codeIndex = rs.FieldIndex(info.code);
    fill.keyIndex = rs.FieldIndex(QStringLiteral("序号"));
    return fill;
}
} // namespace

LineFill FillLines(CRecordset& rs, const ModeInfo& info, const LineLayout& layout,
                   const std::function<void(int)>& progress)
{
    LineFill fill = LineColumns(rs, info, layout);
    fill.formatted = true;
    const int cols = fill.Columns();
    const QString cash = T("现金"), credit = T("赊帐"), out = T("出库"), in = T("入库");
    // the common texts compared as stored, the others as the grid shows them
    auto is = [&rs](int i, const QString& text, const QString& other) {
        return rs.TextEquals(i, text) || (!rs.TextEquals(i, other) && Cell(rs, i).trimmed() == text);
    };
    fill.rows.reserve(size_t(std::max(0, rs.GetRecordCount())));
    fill.colours.reserve(size_t(std::max(0, rs.GetRecordCount())));
    if (rs.GetRecordCount() > 0)
        rs.MoveFirst();
    int n = 0;
    for (int row = 0; !rs.IsEOF(); rs.MoveNext(), ++row) {
        ++n;
        if (progress)
            progress(ProgressValue(n));
        LineColour colour = LineColour::None;
        double q = 0, p = 0;
        for (int d = 1; d <= cols; ++d) {
            const int i = fill.index[size_t(d)];
            switch (fill.kind[size_t(d)]) {
            case LineFill::Qty:
                q = i >= 0 ? LeadOf(rs, i) : 0.0;
                fill.quantity += q;
                break;
            case LineFill::Price:
                p = i >= 0 ? LeadOf(rs, i) : 0.0;
                break;
            case LineFill::Amount:
                fill.amount += p * q != 0 ? LeadOfAmount(p * q) : i >= 0 ? LeadOf(rs, i) : 0.0;
                break;
            case LineFill::Settle:
                colour = i >= 0 && is(i, cash, credit) ? LineColour::Cash : LineColour::Credit;
                break;
            case LineFill::Direction:
                colour = i >= 0 && is(i, out, in) ? LineColour::Cash : LineColour::Credit;
                break;
            case LineFill::Plain:
                break;
            }
        }
        fill.rows.push_back(row);
        fill.colours.push_back(colour);
    }
    if (progress)
        progress(0);
    fill.quantity = ValueText::ReadStored(QString::asprintf("%.4f", fill.quantity)).value_or(fill.quantity);
    fill.amount = ValueText::ReadStored(QString::asprintf("%.4f", fill.amount)).value_or(fill.amount);
    return fill;
}

LineFill SearchLines(CRecordset& rs, const ModeInfo& info, const LineLayout& layout, const QString& text,
                     bool onlyCredit)
{
    LineFill fill = LineColumns(rs, info, layout);
    const int cols = fill.Columns();
    const int settleIndex = rs.FieldIndex(T("结帐情况"));
    const int qtyIndex = rs.FieldIndex(T("数量"));
    const int amountIndex = rs.FieldIndex(T("金额"));
    if (rs.GetRecordCount() > 0)
        rs.MoveFirst();
    for (int row = 0; !rs.IsEOF(); rs.MoveNext(), ++row) {
        bool found = false;
        for (int d = 1; d <= cols && !found; ++d) {
            const int i = fill.index[size_t(d)];
            found = (i >= 0 ? Cell(rs, i) : QString()).contains(text);
        }
        if (!found)
            continue;
        if (onlyCredit && info.Settles() && settleIndex >= 0 && Cell(rs, settleIndex).trimmed() == T("现金"))
            continue;
        if (qtyIndex >= 0)
            fill.quantity += Lead(Cell(rs, qtyIndex));
        if (amountIndex >= 0)
            fill.amount += Lead(Cell(rs, amountIndex));
        fill.rows.push_back(row);
        fill.colours.push_back(LineColour::None);
    }
    return fill;
}

void WriteAfterSales(CDbConnection& conn, const AfterSalesLine& line, const QDate& today)
{
    const QString key = T("销售单:") + line.billCode.trimmed() + T("-") + line.lineNo.trimmed();
    CRecordset rs;
    rs.Open(conn, T("SELECT * FROM 售后登计表 where 产品编号=?"), {key}, adOpenStatic);
    if (rs.IsEOF())
        rs.AddNew();
    rs.SetValue(T("产品编号"), key);
    rs.SetValue(T("接单日期"), today.toString(T("yyyy-MM-dd")));
    rs.SetValue(T("数量"), Lead(line.quantity));
    rs.SetValue(T("客户姓名"), line.customer);
    QDate bought;
    if (ParseDay(line.bought, &bought))
        rs.SetValue(T("购买时间"), bought.toString(T("yyyy-MM-dd")));
    rs.SetValue(T("产品型号"), line.product);
    rs.Update();
}

} // namespace SlipQuery
