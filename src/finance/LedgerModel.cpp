/*
 * Holds the data and rules behind the ledger window: balances, column layout, the rows of a view
 * with their sums, and the checked writes. Open on a view runs a query and computes sums and marks
 * in one pass; Filter then picks rows of the same recordset by words, so grid rows reach their
 * records through m_shown. The reader does both steps on a thread with its own connection, and
 * Take moves the finished view to the caller's connection. SaveEdits and DeleteRow take keys and
 * old values from a view and write through CJournalWriter inside a unit of work.
 */
#include "finance/LedgerModel.h"

#include "common/PrintFiles.h"
#include "common/PrintTitle.h"
#include "core/Rights.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/JournalWriter.h"
#include "save/Values.h"
#include "db/DbValues.h"

#include <QTime>

#include <atomic>
#include <exception>
#include <thread>

#include <cmath>

// The grid row whose bill TakeBillRequest granted last. Rows start at 1, so 0 matches none.
int g_nLastDetailRow = 0;

namespace {

// The order is that of the display names: position 0 to 4 here is the index into bankNames, so a
// reordering would put captions on the wrong accounts.
const char* const kBankFields[] = {"活期", "定期", "信用卡", "银行1", "银行2"};

} // namespace

// ---- small rules --------------------------------------------------------------------------

namespace Ledger {

int BankNameIndex(const QString& field)
{
    for (int i = 0; i < 5; ++i)
        if (field == T(kBankFields[i]))
            return i;
    return -1;
}

QString ColumnTitle(const QString& field, const QString (&bankNames)[5])
{
    const int i = BankNameIndex(field);
    return i >= 0 ? bankNames[i] : field;
}

// Turns the amounts into angles of a circle. Debts are expected as a negative amount, so
// subtracting them adds their size: funds 600, claims 300 and debts -100 give a total of 1000 and
// angles of 216, 108 and 36. Negative funds count as 0.
QVector<PieSlice> PieSlices(double funds, double claims, double debts)
{
    if (funds < 0)
        funds = 0;
    const double total = funds + claims - debts;
    // The total is cut to whole units before it divides, so an amount below 1 ends in the empty
    // list instead of a division by zero.
    const double t = std::fabs(std::trunc(total));
    if (t == 0)
        return {};
    auto angle = [t](double v) { return int(std::trunc(v * 360.0 / t)); };
    return {
        {T("债务"), angle(-debts), QColor(255, 0, 0), QColor(0, 0, 0)},
        {T("债权"), angle(claims), QColor(0, 255, 255), QColor(0, 0, 0)},
        {T("资金"), angle(funds), QColor(0, 0, 255), QColor(255, 255, 255)},
    };
}

// Reads the bill out of an entry's name: 进货单[12] gives mode 2 and code 12, 销售单[12] mode 3. Text
// after the closing bracket is ignored; a name without it has no bill.
std::optional<BillLink> BillOf(const QString& name)
{
    BillLink link;
    QString prefix;
    if (name.startsWith(T("进货单["))) {
        link.mode = 2;
        prefix = T("进货单[");
    } else if (name.startsWith(T("销售单["))) {
        link.mode = 3;
        prefix = T("销售单[");
    } else {
        return std::nullopt;
    }
    const int close = name.indexOf(QLatin1Char(']'), prefix.size());
    if (close < 0)
        return std::nullopt;
    link.code = name.mid(prefix.size(), close - prefix.size());
    bool ok = false;
    const qlonglong n = link.code.toLongLong(&ok); // digits only: the code is bound, never pasted
    // The number is turned back into text and compared, which refuses spellings toLongLong
    // accepts, such as 007 or +7.
    if (!ok || n <= 0 || link.code != QString::number(n))
        return std::nullopt;
    return link;
}

// Grants a request once per row: asking again for the same row is refused until another row was
// granted or g_nLastDetailRow is set back.
bool TakeBillRequest(int row, bool onNameColumn)
{
    if (row < 1 || !onNameColumn || row == g_nLastDetailRow)
        return false;
    g_nLastDetailRow = row;
    return true;
}

// The test is on the exact text 0: income 0 with expense 50 asks about 支50元, any other income text
// asks with 收.
QString DeleteQuestion(const QString& name, const QString& income, const QString& expense)
{
    if (income != T("0"))
        return T("删除后会导致数据不准，确实要删除:%1收%2元吗?").arg(name, income);
    return T("删除后会导致数据不准，确实要删除:%1支%2元吗?").arg(name, expense);
}

QString PrintTitle(const QString& infoLine)
{
    return CompanyTitle(infoLine) + T("收支明细表");
}

// The 余 figure is not passed in; it is income minus expense.
QString PrintLine(double income, double expense, double cash, const QTime& now)
{
    return T(" 收:%1  支:%2  余:%3  现金:%4      ")
               .arg(DbValues::CentsText(income, 8), DbValues::CentsText(expense, 8),
                    DbValues::CentsText(income - expense, 8), DbValues::CentsText(cash, 8)) +
           now.toString(QStringLiteral("HH:mm:ss")) + T("打印");
}

// The caller sizes widths beforehand, with one line of the file for each column. Only the part
// before the first semicolon counts. A shorter file leaves the remaining widths as they were,
// surplus lines are ignored, and an unreadable file changes nothing.
bool ReadWidths(const QString& path, QVector<int>& widths)
{
    bool ok = false;
    const QStringList lines = TextFile::ReadLines(path, &ok);
    if (!ok)
        return false;
    for (int c = 0; c < widths.size() && c < lines.size(); ++c)
        widths[c] = LeadingInt(lines[c].section(QLatin1Char(';'), 0, 0));
    return true;
}

bool WriteWidths(const QString& path, const QVector<int>& widths)
{
    QStringList lines;
    for (int w : widths)
        lines << QString::number(w);
    return TextFile::WriteLines(path, lines, LineEnd::CrLf);
}

QString ChangedText()
{
    return RowChangedByOthersText();
}

} // namespace Ledger

// ---- balances -----------------------------------------------------------------------------

QString CLedgerBalances::NetLabel() const
{
    // Debts are held as a negative amount, so net 1000 with claims 300 and debts -100 shows 1200.
    // Decimals are cut, not rounded.
    if (claims == 0 && debts == 0)
        return T("净资产");
    return T("净资产%1").arg(qlonglong(std::trunc(net + debts + claims)));
}

// Takes the balances from the journal writer's RoundBalances. When that gives nothing, found stays
// false, which callers must test before they trust the amounts.
CLedgerBalances CLedgerBalances::Load(CDbConnection& conn)
{
    CLedgerBalances b;
    const std::optional<CJournalBalances> r = CJournalWriter(conn).RoundBalances();
    if (!r)
        return b;
    b.found = true;
    b.cash = r->cash;
    b.demand = r->demand;
    b.fixed = r->fixed;
    b.card = r->card;
    b.bank1 = r->bank1;
    b.bank2 = r->bank2;
    b.claims = r->claims;
    b.debts = r->debts;
    b.net = r->net;
    return b;
}

// Reads the totals row without the journal writer and rounds in memory only, so the stored row
// stays as it is. The net figure comes from Funds() over the rounded amounts, not from a stored
// field.
CLedgerBalances CLedgerBalances::Read(CDbConnection& conn)
{
    CLedgerBalances b;
    CRecordset rs;
    rs.OpenReadOnly(conn, T("SELECT 现金, 活期, 定期, 信用卡, 银行1, 银行2, 债权, 债务 FROM 收支明细表0 "
                            "WHERE 收支类别='合计项'"));
    if (rs.IsEOF())
        return b;
    b.found = true;
    // The pointers follow the order of the fields in the SELECT above; change both together.
    double* const values[] = {&b.cash, &b.demand, &b.fixed, &b.card, &b.bank1, &b.bank2, &b.claims, &b.debts};
    for (int i = 0; i < 8; ++i)
        *values[i] = DbValues::RoundCents(rs.GetDouble(i));
    b.net = DbValues::RoundCents(b.Funds());
    return b;
}

// ---- columns ------------------------------------------------------------------------------

CLedgerColumns CLedgerColumns::Learn(CDbConnection& conn)
{
    CLedgerColumns c;
    c.m_fields = conn.Columns(T("收支明细表"));
    for (const CDbField& f : c.m_fields) {
        c.m_names << f.name;
        c.m_types << f.type;
        c.m_sizes << f.definedSize;
    }
    return c;
}

// Grid column 0 is the row number and column c shows field c - 1. ColOf makes the opposite step,
// and the same shift is used by Text, Stored and Key.
QString CLedgerColumns::Field(int c) const
{
    return c >= 1 && c <= Fields() ? m_names[c - 1] : (c == 0 ? T("序号") : QString());
}

// The row number column and columns out of range count as text.
int CLedgerColumns::Type(int c) const
{
    return c >= 1 && c <= Fields() ? m_types[c - 1] : adVarWChar;
}

int CLedgerColumns::ColOf(const QString& field) const
{
    const int i = m_names.indexOf(field);
    return i < 0 ? -1 : i + 1;
}

// Ten units for each character, by the larger of the field's defined size and its name's length in
// GBK bytes, at most 15 characters. A field of size 4 named 收支名称 (8 bytes) gets 80, one of size 50
// gets 150.
QVector<int> CLedgerColumns::ComputedWidths() const
{
    QVector<int> w(Fields() + 1, 0);
    w[0] = 40;
    for (int c = 1; c <= Fields(); ++c) {
        const int nameBytes = std::min(20, Gbk::ByteLength(m_names[c - 1]));
        w[c] = 10 * std::min(15, std::max(m_sizes[c - 1], nameBytes));
    }
    return w;
}

QVector<int> CLedgerColumns::DefaultWidths() const
{
    QVector<int> w = ComputedWidths();
    const std::pair<const char*, int> table[] = {
        {"收支编码", 0}, {"日期", 75}, {"收支类别", 100}, {"收", 60},   {"支", 60},     {"支付方式", 40},
        {"现金", 76},    {"信用卡", 70}, {"活期", 70},     {"定期", 70}, {"债权", 0},    {"债务", 0},
        {"净资产", 0},   {"分店名称", 0}, {"原编码", 0},   {"银行1", 70}, {"银行2", 70},
    };
    // Fixed widths replace the computed ones by field name; a field missing from the journal is
    // skipped, and one missing from the table, such as 收支名称, keeps its computed width.
    for (const auto& [field, width] : table) {
        const int c = ColOf(T(field));
        if (c > 0)
            w[c] = width;
    }
    return w;
}

// ---- the view -----------------------------------------------------------------------------

CLedgerView::CLedgerView() = default;
CLedgerView::~CLedgerView() = default;
CLedgerView::CLedgerView(CLedgerView&&) noexcept = default;
CLedgerView& CLedgerView::operator=(CLedgerView&&) noexcept = default;

void CLedgerView::Open(CDbConnection& conn, const LedgerSql& query)
{
    // Opened into a local pointer first: if the query throws, the view still has its earlier rows.
    auto rs = std::make_unique<CRecordset>();
    // read only: every write of the journal goes through the journal writer
    rs->OpenReadOnly(conn, query.sql, query.params, {T("收支明细表")});
    m_rs = std::move(rs);
    m_query = query;
    // Columns come from the table, the indexes below from the recordset. Since column c is read as
    // field c - 1, a query must return the table's fields in the table's order. An index below 0
    // means the result lacks that field.
    m_columns = CLedgerColumns::Learn(conn);
    m_colKey = m_rs->FieldIndex(T("收支编码"));
    m_colDate = m_rs->FieldIndex(T("日期"));
    m_colCategory = m_rs->FieldIndex(T("收支类别"));
    m_colName = m_rs->FieldIndex(T("收支名称"));
    m_colIncome = m_rs->FieldIndex(T("收"));
    m_colExpense = m_rs->FieldIndex(T("支"));
    m_colCash = m_rs->FieldIndex(T("现金"));
    m_colOrigin = m_rs->FieldIndex(T("原编码"));
    m_moveCols.clear();
    for (const char* f : {"信用卡", "活期", "定期", "银行1", "银行2"})
        if (m_rs->FieldIndex(T(f)) >= 0)
            m_moveCols << m_rs->FieldIndex(T(f));
    // Keyed by source row, so entries of the previous query would show up on unrelated rows.
    m_originShown.clear();
    m_bFiltered = false;
    ComputeFull();
}

// Walks the whole recordset once and sets the row map, marks, sums, loan sums and the list of rows
// that need an 原编码. Before a filter, grid row and record correspond one to one.
void CLedgerView::ComputeFull()
{
    const int n = m_rs->GetRecordCount();
    m_shown.resize(n);
    m_marks.fill(false, n);
    double income = 0, expense = 0;
    m_dBorrowIn = m_dBorrowOut = 0;
    double prevCash = 0;
    const QString total = T("合计项");
    const QChar borrow = T("借").at(0);
    m_originTodo.clear();
    int i = 0;
    for (m_rs->MoveFirst(); !m_rs->IsEOF(); m_rs->MoveNext(), ++i) {
        m_shown[i] = i;
        // an empty or "0" 原编码 of a row with a key
        if (m_colOrigin >= 0 && m_colKey >= 0 && m_rs->GetDouble(m_colOrigin) == 0) {
            const QVariant key = m_rs->GetValue(m_colKey);
            if (!key.isNull())
                m_originTodo.push_back({i, key.toLongLong()});
        }
        const double in = m_colIncome >= 0 ? m_rs->GetDouble(m_colIncome) : 0;
        const double out = m_colExpense >= 0 ? m_rs->GetDouble(m_colExpense) : 0;
        const double cash = m_colCash >= 0 ? m_rs->GetDouble(m_colCash) : 0;
        // The cash of a row should be the previous row's cash plus 收 minus 支 minus what went to
        // the bank accounts. With 100 before, 收 50, 支 20 and 银行1 30, 100 is expected: a stored 90
        // is marked, while 100 or more is not. The first row has no predecessor and stays
        // unmarked. The small addition to the one-cent tolerance absorbs floating-point noise.
        if (i > 0) {
            double expected = prevCash + in - out;
            for (int c : m_moveCols)
                expected -= m_rs->GetDouble(c);
            m_marks[i] = expected - cash > 0.01 + 1e-7;
        }
        prevCash = cash;
        // The totals row stays out of both sums, but its cash still serves as the previous cash of
        // the next row.
        if (m_colCategory < 0 || !m_rs->TextEquals(m_colCategory, total)) {
            income += in;
            expense += out;
        }
        // One 借 anywhere in the name is enough to count the row as a loan.
        if (m_colName >= 0 && m_rs->GetText(m_colName).contains(borrow)) {
            m_dBorrowIn += in;
            m_dBorrowOut += out;
        }
    }
    m_dIncome = DbValues::RoundCents(income);
    m_dExpense = DbValues::RoundCents(expense);
    // Taken from the rounded sums, so that the three figures shown agree to the cent.
    m_dBalance = DbValues::RoundCents(m_dIncome - m_dExpense);
}

namespace {

// The characters a field's text can hold by its kind: a word with any other character
// cannot occur in it, and the row's text of that field need not be made.
bool MayOccurIn(const QString& word, int type)
{
    // An empty word excludes no field.
    if (word.isEmpty())
        return true;
    // Number fields can hold digits, point and minus; dates also colon and blank. The word 现金
    // therefore rules out both kinds, while 12.5 rules out neither.
    const bool number = type == adDouble || type == adInteger || type == adSmallInt || type == adSingle ||
                        type == adCurrency || type == adBigInt;
    const bool date = type == adDate;
    if (!number && !date)
        return true;
    for (QChar ch : word) {
        const bool ok = ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char('-') ||
                        (date && (ch == QLatin1Char(':') || ch == QLatin1Char(' ')));
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

// Searches every record again rather than the rows shown, so a second filter replaces the first.
// The sums then cover just the matching rows, still without the totals row, while the loan sums
// keep the values of the full view.
void CLedgerView::Filter(const LedgerQuery::Terms& terms)
{
    const int n = m_rs ? m_rs->GetRecordCount() : 0;
    const int fields = m_rs ? m_rs->GetFieldCount() : 0;
    const QChar sep = LedgerQuery::JoinSeparator();
    const QString total = T("合计项");
    // only the fields in which one of the words can occur are looked at
    QVector<int> looked, plain;
    for (int f = 0; f < fields; ++f) {
        const int type = m_rs->GetFieldType(f);
        // The second word has a say only when the mode uses it. A field is kept if either word
        // could occur in it, because the match is made on the joined text of the whole row.
        if (MayOccurIn(terms.a, type) || (terms.mode != LedgerQuery::Terms::One && MayOccurIn(terms.b, type))) {
            looked << f;
            plain << (type == adVarWChar || type == adWChar || type == adLongVarWChar ? 1 : 0);
        }
    }
    m_shown.clear();
    m_marks.clear();
    m_bFiltered = true;
    double income = 0, expense = 0;
    QString joined;
    int src = 0;
    for (m_rs->MoveFirst(); src < n && !m_rs->IsEOF(); m_rs->MoveNext(), ++src) {
        joined.clear();
        for (int i = 0; i < looked.size(); ++i) {
            const int f = looked[i];
            if (plain[i]) {
                QString t = m_rs->GetText(f);
                // Trailing blanks go, so that padding in a text field does not become part of the
                // searched text.
                while (t.endsWith(QLatin1Char(' ')))
                    t.chop(1);
                joined += t;
            } else {
                joined += FieldText(src, f);
            }
            // Keeps the end of one field apart from the start of the next.
            joined += sep;
        }
        if (!terms.MatchesJoined(joined))
            continue;
        m_shown << src;
        if (m_colCategory < 0 || !m_rs->TextEquals(m_colCategory, total)) {
            income += m_colIncome >= 0 ? m_rs->GetDouble(m_colIncome) : 0;
            expense += m_colExpense >= 0 ? m_rs->GetDouble(m_colExpense) : 0;
        }
    }
    // The cash check compares neighbouring rows, and after a filter the neighbours may be missing,
    // so no row is marked.
    m_marks.fill(false, m_shown.size());
    m_dIncome = DbValues::RoundCents(income);
    m_dExpense = DbValues::RoundCents(expense);
    m_dBalance = DbValues::RoundCents(m_dIncome - m_dExpense);
}

QString CLedgerView::FieldText(int src, int fieldIndex) const
{
    return RecordFields::TextOf(m_rs->GetValueAt(src, fieldIndex), m_rs->GetFieldType(fieldIndex));
}

QString CLedgerView::Text(int row, int col) const
{
    if (row < 1 || row > Rows() || col < 0 || col > m_columns.Fields())
        return {};
    if (col == 0)
        return QString::number(row);
    const int src = Src(row);
    const int f = col - 1;
    if (f >= m_rs->GetFieldCount())
        return {};
    // FillOriginKeys wrote these values after the rows were read; the recordset still has the old
    // ones.
    if (f == m_colOrigin) {
        const auto it = m_originShown.constFind(src);
        if (it != m_originShown.constEnd())
            return *it;
    }
    QString text = FieldText(src, f);
    // In the full view a date is shown without its time, cut at the first blank; a filtered view
    // shows it whole. SaveEdits compares cells with this text, so the grid must be filled from
    // here.
    if (!m_bFiltered && f == m_colDate) {
        const int blank = text.indexOf(QLatin1Char(' '));
        if (blank > 0)
            text.truncate(blank);
    }
    return text;
}

// The value as read, not its display text; SaveEdits passes it on as the old value. Column 0 has
// none.
QVariant CLedgerView::Stored(int row, int col) const
{
    if (row < 1 || row > Rows() || col < 1 || col > m_rs->GetFieldCount())
        return {};
    return m_rs->GetValueAt(Src(row), col - 1);
}

// Gives 0 without a key field or for a null key; the writes below take 0 as a row they must not
// touch.
qlonglong CLedgerView::Key(int row) const
{
    return m_colKey < 0 ? 0 : Stored(row, m_colKey + 1).toLongLong();
}

// Writes the missing 原编码 of the rows ComputeFull listed, all in one unit of work, and returns how
// many the writer reported as filled. A filtered view is left alone.
int CLedgerView::FillOriginKeys(CDbConnection& conn)
{
    if (m_bFiltered || m_originTodo.isEmpty())
        return 0;
    CJournalWriter writer(conn);
    int filled = 0;
    {
        CUnitOfWork unit(conn);
        for (const auto& [src, key] : m_originTodo)
            if (writer.FillOriginKey(key))
                ++filled;
        unit.Commit();
    }
    // Reached only after the commit: if a write throws, the list stays whole and a later call can
    // try again.
    for (const auto& [src, key] : m_originTodo)
        m_originShown.insert(src, QString::number(key));
    m_originTodo.clear();
    return filled;
}

void CLedgerView::MoveTo(CDbConnection& conn)
{
    if (m_rs)
        m_rs->MoveTo(conn);
}

// ---- a view read beside the window ------------------------------------------------------

struct CLedgerViewReader::Job {
    QString location;
    LedgerSql query;
    std::optional<LedgerQuery::Terms> terms;
    std::unique_ptr<CDbConnection> conn; // the reading connection: the reader's spare, or a new one
    CLedgerView view;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    CStatementStop stop; // a read given up on is stopped at once (the server cancels it)
    std::thread thread;

    // Body of the reading thread. It opens a connection unless it was handed the spare one, reads
    // the view and filters it when terms are given; the flag is tested between the steps so that
    // an abandoned read does no further work.
    void Run()
    {
        try {
            MeetReadBesideFault(abandoned);
            if (!conn) {
                conn = std::make_unique<CDbConnection>();
                conn->Open(location);
            }
            // Attached before the flag is tested: a read given up earlier is skipped by the flag,
            // a later one can be stopped through Cancel while its statement runs.
            stop.Attach(*conn);
            // the rows come whole (not a slice at a time): a read given up on is stopped
            if (!abandoned.load(std::memory_order_acquire)) {
                view.Open(*conn, query);
                if (terms && !abandoned.load(std::memory_order_relaxed))
                    view.Filter(*terms);
            }
            stop.Detach();
        } catch (...) {
            // Detached before the connection is destroyed, so stop cannot act on a connection that
            // is gone.
            stop.Detach();
            conn.reset(); // a connection that failed is not kept
            // An exception that left the thread function would end the program, so it is kept here
            // instead.
            failure = std::current_exception();
        }
        // Must stay the last step: the release order makes view, conn and failure visible to a
        // thread that reads done with acquire order.
        done.store(true, std::memory_order_release);
    }
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }
    void Cancel() { stop.Stop(); }
};

CLedgerViewReader::CLedgerViewReader() = default;
CLedgerViewReader::~CLedgerViewReader() = default;

bool CLedgerViewReader::CanReadBeside(const CDbConnection& conn)
{
    return CRecordsetReader::CanReadBeside(conn);
}

// Prepares a job with its own copies of the query and terms, so the caller's may go away while the
// thread runs.
void CLedgerViewReader::Start(const CDbConnection& conn, const LedgerSql& query,
                              const std::optional<LedgerQuery::Terms>& terms)
{
    auto job = std::make_shared<Job>();
    job->location = conn.Path();
    job->query = query;
    job->terms = terms;
    // the connection of the last read, kept open: no new connection and a warm server session
    if (m_spare && m_spareLocation == job->location)
        job->conn = std::move(m_spare);
    // Closes a spare connection that belongs to another location; after the move above it is
    // already empty.
    m_spare.reset();
    m_reads.Start(std::move(job));
}

bool CLedgerViewReader::IsReading() const
{
    return m_reads.IsStarted();
}

bool CLedgerViewReader::IsReady() const
{
    return m_reads.IsReady();
}

// Hands over the finished view. It is moved to the caller's connection first, because the
// connection that read it becomes the spare one, which the next Start gives to another thread.
CLedgerView CLedgerViewReader::Take(CDbConnection& conn)
{
    std::shared_ptr<Job> job = m_reads.Take();
    job->view.MoveTo(conn);
    if (job->conn) {
        m_spareLocation = job->location;
        m_spare = std::move(job->conn);
    }
    return std::move(job->view);
}

void CLedgerViewReader::Abandon()
{
    m_reads.Abandon();
}

// ---- the writes ---------------------------------------------------------------------------

namespace Ledger {

// Works in two passes: first every changed cell is checked and collected, then all edits are
// written in one unit of work, so a bad date refuses the save before anything is written. Without
// typedInto every row is compared.
CSaveOutcome SaveEdits(CDbConnection& conn, const CLedgerView& view,
                       const std::function<QString(int row, int col)>& cellText,
                       const std::function<bool(int row)>& typedInto)
{
    if (view.Filtered())
        return CSaveOutcome::Refusal(T("查询结果不能保存"));
    const CLedgerColumns& cols = view.Columns();
    // Only these four fields can be saved; text typed into other columns is ignored.
    const char* const editable[] = {"日期", "收支类别", "收支名称", "备注"};
    struct RowEdit {
        int row;
        qlonglong key;
        QVector<CJournalWriter::FieldEdit> edits;
    };
    QVector<RowEdit> rows;
    // check every value first
    for (int r = 1; r <= view.Rows(); ++r) {
        if (typedInto && !typedInto(r))
            continue;
        const qlonglong key = view.Key(r);
        if (key == 0)
            continue;
        RowEdit e{r, key, {}};
        for (const char* field : editable) {
            const int c = cols.ColOf(T(field));
            if (c < 0)
                continue;
            const QString now = cellText(r, c);
            if (now == view.Text(r, c))
                continue;
            QVariant value;
            if (cols.Type(c) == adDate) {
                const QString typed = now.trimmed();
                if (typed.isEmpty())
                    continue; // an empty date leaves the stored one
                const std::optional<QDateTime> d = Values::Date(typed);
                // The refusal carries the row counted from 0, while grid rows count from 1.
                if (!d)
                    return CSaveOutcome::Refusal(Values::FieldDateMessage(T(field), now), r - 1, T(field));
                // Any time typed along is dropped and the day is stored at midnight.
                value = QDateTime(d->date(), QTime(0, 0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            } else {
                // A cell with nothing but blanks is stored as null; other text keeps its blanks.
                const QString t = now.trimmed().isEmpty() ? QString() : now;
                value = t.isEmpty() ? QVariant() : QVariant(t);
            }
            // The value as read goes with the new one; a row for which the writer answers Changed
            // is reported below as changed by others.
            e.edits.push_back({T(field), view.Stored(r, c), value});
        }
        if (!e.edits.isEmpty())
            rows.push_back(e);
    }
    if (rows.isEmpty())
        return CSaveOutcome::Done();
    QStringList changed;
    try {
        CJournalWriter writer(conn);
        CUnitOfWork unit(conn);
        // A row changed by others does not stop the rest: the remaining edits are committed, and
        // the message lists each such row by its grid number, as in 第3行.
        for (const RowEdit& e : rows)
            if (writer.EditRowFields(e.key, e.edits) == CJournalWriter::EditResult::Changed)
                changed << T("第%1行：").arg(e.row) + ChangedText();
        unit.Commit();
    } catch (const CDbException& ex) {
        return CSaveOutcome::Failure(ex.Description());
    }
    return CSaveOutcome::Done(changed.join(QLatin1Char('\n')));
}

// Right and row are checked before the question is asked, and the unit of work starts only after a
// yes. A no ends with Stop and leaves the journal as it was.
CSaveOutcome DeleteRow(CDbConnection& conn, int rights, const CLedgerView& view, int row, CSaveQuestions& questions)
{
    if (!IsAdministrator(rights))
        return CSaveOutcome::Refusal(NoRightText());
    if (row < 1 || row > view.Rows())
        return CSaveOutcome::Refusal(T("请选择要删除的行！"));
    const CLedgerColumns& cols = view.Columns();
    const QString question = DeleteQuestion(view.Text(row, cols.ColOf(T("收支名称"))),
                                            view.Text(row, cols.ColOf(T("收"))), view.Text(row, cols.ColOf(T("支"))));
    if (!questions.Confirm(question))
        return CSaveOutcome::Stop();
    const qlonglong key = view.Key(row);
    // A row without a key counts as done, with nothing deleted.
    if (key == 0)
        return CSaveOutcome::Done();
    try {
        CJournalWriter writer(conn);
        CUnitOfWork unit(conn);
        writer.DeleteRow(key);
        unit.Commit();
    } catch (const CDbException& ex) {
        return CSaveOutcome::Failure(ex.Description());
    }
    return CSaveOutcome::Done();
}

} // namespace Ledger
