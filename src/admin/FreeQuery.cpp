// The free query: running the query for its operator beside the window, the result as
// texts, searches, and saving and deleting rows by their key.
#include "admin/FreeQuery.h"

#include "core/RecordFields.h"

#include "core/Gbk.h"
#include "core/Rights.h"
#include "core/TableRights.h"
#include "core/TextFile.h"
#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/DbTypes.h"
#include "db/FreshConnection.h"
#include "db/QueryDepth.h"
#include "db/QueryRun.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"
#include "db/ValueText.h"

#include <QByteArrayView>

#include <algorithm>
#include <atomic>

namespace {

// One limit for the whole process, in milliseconds. Begin and OpenNextConnection each read it
// anew, so a new value counts from the next statement or connection and leaves a run already
// started alone.
std::atomic<int> g_timeLimitMs{60000};

// Only the beginning counts, without regard to leading blanks or case: "  Select 1" passes, while
// a statement opening with "with" does not and is therefore treated by MayWrite as one that may
// write.
bool StartsWithSelect(const QString& sql)
{
    return sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive);
}

// Whether a field of this kind shows a stored text as it is (trailing blanks cut).
bool ShowsTextAsStored(int type)
{
    // The kinds listed here show a text formatted from the value, so even a text stored in such a
    // column cannot be compared by its raw bytes.
    return type != adDate && type != adBoolean && type != adSingle && type != adDouble && type != adCurrency;
}

// Whether the text a number, a yes/no or an empty cell of this kind shows (ASCII, or 是/否)
// can hold word at all.
bool MayShowWord(int type, const QString& word)
{
    // One impossible character settles it: "总" can never stand in a number. U+662F and U+5426 are
    // 是 and 否, allowed for yes/no columns only. A false lets CellContains drop the cell without
    // building its text; a true proves nothing yet.
    for (QChar ch : word)
        if (ch.unicode() > 0x7f && !(type == adBoolean && (ch == QChar(0x662F) || ch == QChar(0x5426))))
            return false;
    return true;
}

} // namespace

CFreeQuery::CFreeQuery(CDbConnection& conn, int rights)
    : m_conn(conn), m_bAdministrator(::IsAdministrator(rights))
{
    // An administrator's table list stays unfilled, because SetRestrictions does not hand it on
    // for them.
    if (!m_bAdministrator)
        m_readable = TableRights::Readable(rights);
}

CFreeQuery::~CFreeQuery() = default;

QString CFreeQuery::StoredQuery(const QString& appDir)
{
    bool ok = false;
    const QString line = TextFile::TrimRight(TextFile::ReadFirstLine(appDir + QStringLiteral("我的查询.txt"), &ok));
    // A file that cannot be read and one whose first line is blank both lead to the default query,
    // so the caller has a statement either way.
    return ok && !line.trimmed().isEmpty() ? line : DefaultQuery();
}

QString CFreeQuery::QueryFileText(const QString& path)
{
    bool ok = false;
    const QString line = TextFile::TrimRight(TextFile::ReadFirstLine(path, &ok));
    // Unlike StoredQuery there is no default here: an unreadable file gives an empty text, which
    // Begin would refuse with its message.
    return ok ? line : QString();
}

bool CFreeQuery::MayWrite(const QString& sql)
{
    // This looks at the statement only. Begin also demands an administrator and a run of kind
    // Query before it lets anything write.
    return !StartsWithSelect(sql);
}

bool CFreeQuery::IsTypedQuery(const QString& text)
{
    // Stricter than StartsWithSelect: no blanks are cut and mixed case does not count, so "Select"
    // and " select" are not taken for a typed query.
    return text.startsWith(QLatin1String("select")) || text.startsWith(QLatin1String("SELECT"));
}

QString CFreeQuery::WriteStoppedText(const QString& sql)
{
    return QStringLiteral("已停止，没有写入任何数据：%1").arg(sql);
}

int CFreeQuery::TimeLimitMs()
{
    return g_timeLimitMs.load();
}

void CFreeQuery::SetTimeLimitMs(int ms)
{
    g_timeLimitMs.store(ms);
}

// ---- Runs ----------------------------------------------------------------------------------

void CFreeQuery::Begin(const QString& sql, const QVariantList& params, RunKind kind)
{
    // a search started while the screen's query has not shown its result yet searches that
    // query: it becomes the screen's query with the search's result
    const bool searchesPending = kind != RunKind::Query && m_pending && m_bPendingSetsSql;
    // The statement the screen will stand for if this run succeeds. Example: A is shown, B is
    // still pending and a search starts; the base is then B, and TakeResult later makes B the
    // screen's query. It has to be worked out before m_pending is replaced below.
    const QString base = kind == RunKind::Query ? sql : searchesPending ? m_strPendingBase : m_strSql;
    // a run still going is given up; the result it shows so far stays until the new one runs
    if (m_pending)
        m_pending->Stop();
    // Clearing m_bReading keeps Poll from taking more rows of the old run, while m_result itself
    // stays, so its rows can still be shown.
    if (m_result && m_bReading) {
        m_result->Stop();
        m_bReading = false;
    }
    m_pending = std::make_unique<CQueryRun>();
    m_pendingKind = kind;
    m_strPendingBase = base;
    m_bPendingNewQuery = kind == RunKind::Query || searchesPending;
    m_strMessage.clear();
    m_strNotice.clear();
    m_strStopNote.clear();
    CQueryRunOptions options;
    options.timeLimitMs = TimeLimitMs();
    // Both refusals below come after the earlier run has been given up. They drop the new run and
    // clear m_bPendingSetsSql, so that the refused text never becomes the screen's query; the
    // reason is left in m_strMessage.
    if (sql.trimmed().isEmpty()) {
        m_pending.reset();
        m_bPendingSetsSql = false;
        m_strMessage = QStringLiteral("查询语句是空的");
        return;
    }
    // a text nested too deep (from a file or a box) is refused before anything reads it
    if (const QString deep = QueryDepth::Refusal(sql); !deep.isEmpty()) {
        m_pending.reset();
        m_bPendingSetsSql = false;
        m_strMessage = deep;
        return;
    }
    SetRestrictions(options);
    // All three conditions are needed. Searches and Reopen come with another kind, so they run
    // without permission to write whatever the text says.
    options.write = m_bAdministrator && kind == RunKind::Query && MayWrite(sql);
    m_bPendingWrite = options.write;
    // a statement that writes does not become the screen's query: searching again would run it again
    m_bPendingSetsSql = m_bPendingNewQuery && !options.write;
    // The move leaves m_next empty, which lets OpenNextConnection prepare another one when this
    // run ends. Without a connection opened ahead, an empty pointer is passed.
    options.connection = std::move(m_next);
    m_pending->Start(m_conn, sql, params, options);
}

void CFreeQuery::OpenConnectionsAhead(bool on)
{
    // Switching on during a run opens nothing yet; Poll does it when that run ends. Switching off
    // drops a connection that is waiting.
    m_bOpenAhead = on;
    if (!on)
        m_next.reset();
    else if (!IsRunning())
        OpenNextConnection();
}

void CFreeQuery::OpenNextConnection()
{
    // only where the statement runs on a connection of its own (see CQueryRun)
    if (!m_bOpenAhead || m_next || !CRecordsetReader::CanReadBeside(m_conn))
        return;
    // the next statement most likely reads the table of the screen's query again (a search)
    CQueryRunOptions options;
    // The connection gets the same limit and restrictions Begin would give a statement now, since
    // Begin will hand it to the next run.
    options.timeLimitMs = TimeLimitMs();
    SetRestrictions(options);
    m_next = CQueryRun::OpenAhead(m_conn, m_strTable, options);
}

void CFreeQuery::SetRestrictions(CQueryRunOptions& options) const
{
    // Lifting readOnly for an administrator does not by itself allow a change: options.write, set
    // in Begin, decides that for each statement. Everybody else gets the list of readable tables
    // instead.
    if (m_bAdministrator)
        options.readOnly = false;
    else
        options.readable = m_readable;
}

bool CFreeQuery::IsNextConnectionReady() const
{
    return CQueryRun::IsReadyAhead(m_conn, m_next.get());
}

void CFreeQuery::WaitForNextConnection() const
{
    CQueryRun::WaitAhead(m_conn, m_next.get());
}

void CFreeQuery::Start(const QString& sql)
{
    // This only starts the run. The caller must go on calling Poll to see rows, or use Open, which
    // waits for the end.
    Begin(sql, {}, RunKind::Query);
}

QueryConditions::Outcome CFreeQuery::StartFieldSearch(const QueryConditions::Request& request)
{
    // Only an outcome of kind Query starts a run. A refusal leaves the current run and result
    // untouched and sets just the message; other outcomes are left to the caller, who can turn
    // them into a word search's scope with ScopeFor.
    QueryConditions::Outcome o = QueryConditions::Build(SearchBase(), request);
    if (o.kind == QueryConditions::Outcome::Refused)
        m_strMessage = o.message;
    else if (o.kind == QueryConditions::Outcome::Query)
        Begin(o.sql, o.params, RunKind::Field);
    return o;
}

void CFreeQuery::StartWordSearch(const QString& text, const QueryWords::Scope& scope)
{
    // Words and scope must be in place before Begin, because RowMatches reads them as the rows
    // arrive. Old rows are not mixed in, since Begin ends the reading of the earlier result.
    m_words = QueryWords::Split(text);
    m_scope = scope;
    // Encoded once per search, so that CellContains can compare stored bytes without converting
    // each cell.
    m_firstUtf8 = m_words.first.toUtf8();
    m_secondUtf8 = m_words.second.toUtf8();
    // the screen's query again; with words only the rows that hold them show
    Begin(SearchBase(), {}, text.isEmpty() ? RunKind::Field : RunKind::Words);
}

void CFreeQuery::TakeResult()
{
    // The move empties m_pending, so later Poll calls read on from m_result. The counters and row
    // maps reset below belong to the old result; m_nTaken at 0 makes AddRows start with the new
    // run's first row.
    m_result = std::move(m_pending);
    m_bReading = true;
    if (m_bPendingSetsSql)
        m_strSql = m_strPendingBase;
    m_bFiltered = m_pendingKind == RunKind::Words;
    m_columns.clear();
    for (const CQueryRun::Column& c : m_result->Columns())
        m_columns.push_back({c.name, c.type, c.definedSize});
    m_strTable = m_result->Table();
    // The first column serves as the key whenever the run names a table. Otherwise -1 makes Save
    // and DeleteRow refuse, as they could not find the stored row again.
    m_nKeyColumn = !m_strTable.isEmpty() && !m_columns.isEmpty() ? 0 : -1;
    m_nTaken = 0;
    m_bDeleted = false;
    m_live.clear();
    m_shown.clear();
}

// Moves a run on by one step without waiting for its end. A pending run first has to show that it
// ran; then it replaces the result, and its rows are added until it ends. One call can do all of
// this for a short query, so the caller has to look at every field of the returned Step.
CFreeQuery::Step CFreeQuery::Poll()
{
    Step step;
    if (m_pending && m_bPendingWrite) {
        // a statement that writes shows no rows: done, failed or stopped, the result stays
        m_pending->Take();
        if (!m_pending->IsEnded())
            return step;
        switch (m_pending->Outcome()) {
        case CQueryRun::End::Done:
            m_strNotice = QStringLiteral("语句已执行，共%1行数据被修改").arg(m_pending->Changed());
            break;
        case CQueryRun::End::TimedOut:
            m_strMessage = m_pending->Failure();
            break;
        case CQueryRun::End::Stopped:
            m_strStopNote = WriteStoppedText(m_strPendingBase); // (its work is undone)
            break;
        default:
            m_strMessage = QStringLiteral("查询不能执行：") + m_pending->Failure();
            break;
        }
        m_pending.reset();
        step.ended = true;
        // Set however the statement ended. Whether data changed is told by the notice, the message
        // or the stop note.
        step.wrote = true;
        OpenNextConnection();
        return step;
    }
    if (m_pending) {
        m_pending->Take();
        // Columns are known before the last row is read, so the new result takes over as soon as
        // they are there. The second case covers a statement that finished without columns. A
        // failure after this point is handled by EndRun and keeps the rows read so far.
        const bool ran = m_pending->HasColumns()
            || (m_pending->IsEnded() && m_pending->Outcome() == CQueryRun::End::Done);
        if (ran) {
            step.newQuery = m_bPendingNewQuery;
            TakeResult();
            step.newResult = true;
        } else if (m_pending->IsEnded()) {
            // refused or failed before it ran: the result stays as it was
            const CQueryRun::End end = m_pending->Outcome();
            // A stop has three notes. Nothing shown yet: there is no result. A shown and B
            // stopped: the table still belongs to A, and B is named. A shown and a search of A
            // stopped: the last result simply remains.
            if (end == CQueryRun::End::TimedOut)
                m_strMessage = m_pending->Failure();
            else if (end != CQueryRun::End::Stopped)
                m_strMessage = QStringLiteral("查询不能执行：") + m_pending->Failure();
            else if (m_strSql.isEmpty() || m_strPendingBase != m_strSql)
                m_strStopNote = m_strSql.isEmpty()
                    ? QStringLiteral("已停止，没有结果：%1").arg(m_strPendingBase)
                    : QStringLiteral("已停止，表中仍是这条语句的结果，不是“%1”的").arg(m_strPendingBase);
            else
                m_strStopNote = QStringLiteral("已停止，表中仍是上次的结果");
            m_pending.reset();
            step.ended = true;
            OpenNextConnection();
            return step;
        } else {
            return step;
        }
    } else if (m_bReading) {
        m_result->Take();
    }
    if (!m_bReading)
        return step;
    // the columns of a computed column get their kind with its first value
    const auto& cols = m_result->Columns();
    for (int c = 0; c < cols.size() && c < m_columns.size(); ++c)
        m_columns[c].type = cols[c].type;
    // Rows have to be added before EndRun, whose stop note counts m_shown.
    AddRows(&step);
    if (m_result->IsEnded())
        EndRun(&step);
    return step;
}

void CFreeQuery::AddRows(Step* step)
{
    const int total = m_result->RowCount();
    const size_t before = m_shown.size();
    // m_nTaken counts rows of the run, while m_shown holds row numbers after deletions. Example:
    // 10 rows taken and one deleted leaves 9 entries in m_live; run row 10 is appended there and
    // becomes row 9.
    for (; m_nTaken < total; ++m_nTaken) {
        if (m_bDeleted)
            m_live.push_back(m_nTaken);
        const int row = m_bDeleted ? int(m_live.size()) - 1 : m_nTaken;
        if (!m_bFiltered || RowMatches(row))
            m_shown.push_back(row);
    }
    step->newShown += int(m_shown.size() - before);
}

void CFreeQuery::EndRun(Step* step)
{
    // The rows read up to a timeout, failure or stop stay in the result; only the message or note
    // tells that it is incomplete.
    m_bReading = false;
    step->ended = true;
    OpenNextConnection();
    switch (m_result->Outcome()) {
    case CQueryRun::End::Done:
        break;
    case CQueryRun::End::TimedOut:
        m_strMessage = m_result->Failure();
        break;
    case CQueryRun::End::Failed:
        m_strMessage = QStringLiteral("查询不能执行：") + m_result->Failure();
        break;
    case CQueryRun::End::Stopped:
        m_strStopNote = QStringLiteral("已停止，表中是停止前读到的%1行").arg(m_shown.size());
        break;
    default:
        break;
    }
}

void CFreeQuery::Stop()
{
    // This only asks the run to stop. Its end, and the note about it, come with a later Poll.
    if (m_pending)
        m_pending->Stop();
    if (m_result && m_bReading)
        m_result->Stop();
}

void CFreeQuery::Wait()
{
    if (m_pending)
        m_pending->Wait();
    else if (m_bReading)
        m_result->Wait();
}

QString CFreeQuery::Finish()
{
    // Wait alone changes nothing in the result, so each round needs a Poll to take what has
    // arrived and to notice the end.
    while (IsRunning()) {
        Wait();
        Poll();
    }
    return m_strMessage;
}

QString CFreeQuery::Open(const QString& sql)
{
    Start(sql);
    return Finish();
}

QString CFreeQuery::Reopen()
{
    // Run as kind Field, the statement gets no permission to write and its rows show without a
    // word filter.
    Begin(m_strSql, {}, RunKind::Field);
    return Finish();
}

QueryConditions::Outcome CFreeQuery::FieldSearch(const QueryConditions::Request& request, QString* error)
{
    QueryConditions::Outcome o = StartFieldSearch(request);
    if (o.kind == QueryConditions::Outcome::Query)
        Finish();
    *error = m_strMessage;
    return o;
}

std::vector<int> CFreeQuery::WordSearch(const QString& text, const QueryWords::Scope& scope)
{
    StartWordSearch(text, scope);
    Finish();
    // These are row numbers as Text and Row take them, not positions in the run.
    return m_shown;
}

// ---- The result ----------------------------------------------------------------------------

int CFreeQuery::ColumnIndex(const QString& name) const
{
    // Names are compared exactly, and the first of several equal names wins.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == name)
            return i;
    return -1;
}

int CFreeQuery::RowCount() const
{
    if (!m_result)
        return 0;
    // Rows hidden by a word search are counted too. Once a row has been deleted, m_live rather
    // than m_nTaken knows how many remain.
    return m_bDeleted ? int(m_live.size()) : m_nTaken;
}

QString CFreeQuery::Text(int row, int column) const
{
    // A position outside the result gives an empty text, so callers need not check the range
    // first.
    if (!m_result || row < 0 || row >= RowCount() || column < 0 || column >= m_columns.size())
        return {};
    return RecordFields::TextOf(m_result->Value(ResultRow(row), column), m_columns[column].type);
}

QStringList CFreeQuery::Row(int row) const
{
    QStringList cells;
    for (int c = 0; c < m_columns.size(); ++c)
        cells << Text(row, c);
    return cells;
}

QueryWords::Scope CFreeQuery::ScopeFor(const QueryConditions::Outcome& outcome, const QString& field1,
                                       const QString& field2) const
{
    QueryWords::Scope scope;
    scope.columnMatch = outcome.columnMatch;
    scope.anyColumnFirstOnly = outcome.anyColumn;
    // A field that is not among the result's columns goes into the scope as -1.
    scope.firstColumn = ColumnIndex(field1);
    scope.secondColumn = ColumnIndex(field2);
    return scope;
}

bool CFreeQuery::CellContains(int row, int column, const QString& word, const QByteArray& utf8) const
{
    // An absent word restricts nothing.
    if (word.isEmpty())
        return true;
    const int type = m_columns[column].type;
    const CCell& cell = m_result->Cell(ResultRow(row), column);
    if (cell.kind == CCell::Text && ShowsTextAsStored(type)) {
        // the stored bytes, trailing blanks cut as the grid shows them
        qsizetype n = qsizetype(cell.size);
        // Because of this cut, "ab  " does not contain "b ". Comparing bytes is sound for UTF-8,
        // where an encoded word can match only at character boundaries.
        while (n > 0 && cell.p[n - 1] == ' ')
            --n;
        return QByteArrayView(cell.p, n).contains(QByteArrayView(utf8));
    }
    // Text and variant cells are left out of this shortcut: what they hold is not bound to the
    // characters the column's kind would produce.
    if (cell.kind != CCell::Text && cell.kind != CCell::Variant && !MayShowWord(type, word))
        return false;
    return Text(row, column).contains(word, Qt::CaseSensitive);
}

bool CFreeQuery::RowMatches(int row) const
{
    return QueryWords::RowMatches(
        int(m_columns.size()),
        [this, row](int column, const QString& word) {
            // The address tells which word is meant and so which encoded form fits. This needs
            // QueryWords::RowMatches to pass references to the strings inside m_words; a copy of
            // the first word would be paired with the bytes of the second.
            return CellContains(row, column, word, &word == &m_words.first ? m_firstUtf8 : m_secondUtf8);
        },
        m_words, m_scope);
}

// ---- Saving and deleting ---------------------------------------------------------------------

CSaveOutcome CFreeQuery::Save(const std::vector<Edit>& edits)
{
    if (!m_bAdministrator)
        return CSaveOutcome::Refusal(QStringLiteral("无此操作权限!"));
    if (m_nKeyColumn < 0)
        return CSaveOutcome::Refusal(QStringLiteral("查询结果没有关键字段，不能存盘"));
    // check: every value read once, the first refusal stops the save
    struct Write {
        int row;
        int column;
        QVariant value;
    };
    // All edits are read and converted before the database is touched, so a refused value means
    // that nothing has been written.
    std::vector<Write> writes;
    for (const Edit& e : edits) {
        if (e.row < 0 || e.row >= RowCount() || e.column < 0 || e.column >= m_columns.size())
            continue;
        const Column& c = m_columns[e.column];
        // The key must stay, since it finds the stored row. An empty text is passed over as well,
        // so an edit cannot clear a cell.
        if (e.column == m_nKeyColumn || e.text.isEmpty() || c.name == QLatin1String("图片"))
            continue;
        // a blank cell of a number, date or yes/no column is an empty one: the value stays
        if (!DbIsTextType(c.type) && ValueText::IsBlank(e.text))
            continue;
        // An unchanged cell is not written, which keeps the stored value from being replaced by
        // one read back from its shown text.
        if (e.text == Text(e.row, e.column))
            continue;
        QVariant value;
        if (DbIsTextType(c.type)) {
            // The size counts GBK bytes, two for a Chinese character: six of them entered in a
            // column of size 10 are cut to five. A size of 0, or of 65536 and more, means no cut.
            value = c.definedSize > 0 && c.definedSize < 65536 ? Gbk::LeftBytes(e.text, c.definedSize) : e.text;
        } else if (c.type == adDate) {
            // The refusal carries the row and the column name, so the caller can lead the user to
            // the cell.
            const std::optional<QDateTime> d = ValueText::ReadDate(e.text);
            if (!d)
                return CSaveOutcome::Refusal(c.name + QLatin1Char(' ') + e.text + QStringLiteral("失败"), e.row,
                                             c.name);
            value = *d;
        } else if (c.type == adBoolean) {
            // Just these three texts mean yes; any other text that is not blank is stored as no.
            value = e.text == QLatin1String("是") || e.text == QLatin1String("1") || e.text == QLatin1String("-1");
        } else {
            const ValueText::NumberReading n = ValueText::ReadDecimal(e.text);
            if (!n.Ok())
                return CSaveOutcome::Refusal(c.name + QLatin1Char(' ') + e.text + QStringLiteral("失败"), e.row,
                                             c.name);
            value = n.value;
        }
        writes.push_back({e.row, e.column, value});
    }
    if (writes.empty())
        return CSaveOutcome::Done();
    // Sorting brings the cells of one row together, so each row is opened and updated once: edits
    // in rows 5, 2, 5 become 2, 5, 5. Being stable, it keeps the caller's order within a row.
    std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.row < b.row; });
    // write: one unit of work; a row changed by another workstation stops everything
    const QString select = QStringLiteral("SELECT * FROM %1 WHERE %2=?")
                               .arg(DbQuoteName(m_strTable), DbQuoteName(m_columns[m_nKeyColumn].name));
    std::vector<QVariant> stored(writes.size());
    try {
        CUnitOfWork work(m_conn);
        size_t i = 0;
        while (i < writes.size()) {
            const int row = writes[i].row;
            CRecordset rs;
            // The key comes from the value held in the result, not from its shown text, which may
            // be formatted.
            rs.Open(m_conn, select, {m_result->Value(ResultRow(row), m_nKeyColumn)});
            if (rs.IsEOF())
                return CSaveOutcome::Failure(RowChangedByOthersText());
            for (; i < writes.size() && writes[i].row == row; ++i) {
                const int col = writes[i].column;
                const int field = rs.FieldIndex(m_columns[col].name);
                if (field < 0)
                    return CSaveOutcome::Failure(RowChangedByOthersText());
                // The stored value must still show the text the user saw before editing. Only
                // edited columns are compared, so another workstation's change to a different
                // column of the row does not stop the save.
                if (RecordFields::TextOf(rs.GetValue(field), m_columns[col].type) != Text(row, col))
                    return CSaveOutcome::Failure(RowChangedByOthersText());
                rs.SetValue(field, writes[i].value);
                // Read back from the recordset, so that the result later holds the value as the
                // field took it.
                stored[i] = rs.GetValue(field);
            }
            rs.Update();
        }
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // Done only after the commit; on any failure above the result keeps the old values, which the
    // next save compares with again.
    for (size_t i = 0; i < writes.size(); ++i)
        m_result->SetValue(ResultRow(writes[i].row), writes[i].column, stored[i]);
    return CSaveOutcome::Done();
}

CSaveOutcome CFreeQuery::DeleteRow(int row)
{
    if (!m_bAdministrator)
        return CSaveOutcome::Refusal(QStringLiteral("无此操作权限!"));
    if (m_nKeyColumn < 0)
        return CSaveOutcome::Refusal(QStringLiteral("查询结果没有关键字段，不能删除"));
    if (row < 0 || row >= RowCount())
        return CSaveOutcome::Refusal(QStringLiteral("请选择要删除的行！"));
    try {
        CUnitOfWork work(m_conn);
        const int n = m_conn.Execute(QStringLiteral("DELETE FROM %1 WHERE %2=?")
                                         .arg(DbQuoteName(m_strTable), DbQuoteName(m_columns[m_nKeyColumn].name)),
                                     {m_result->Value(ResultRow(row), m_nKeyColumn)});
        // Zero means the row is already gone, more than one that the key value is not unique.
        // Either way the function returns without Commit.
        if (n != 1)
            return CSaveOutcome::Failure(RowChangedByOthersText());
        work.Commit();
    } catch (const CDbException& e) {
        return CSaveOutcome::Failure(e.Description());
    }
    // the row leaves the result: later rows move up one
    if (!m_bDeleted) {
        // Until the first deletion a row number equals its position in the run, so the map is
        // built only now, starting as 0, 1, 2 and so on.
        m_live.resize(size_t(m_nTaken));
        for (int i = 0; i < m_nTaken; ++i)
            m_live[size_t(i)] = i;
        m_bDeleted = true;
    }
    m_live.erase(m_live.begin() + row);
    // The run keeps its rows; only the maps change. Example: m_live 0, 1, 2, 3 and m_shown 1, 3;
    // deleting row 1 gives m_live 0, 2, 3 and m_shown 2, which still leads to run row 3. The erase
    // must come before the shift, or the following row, moved to the same number, would go too.
    std::erase(m_shown, row);
    for (int& r : m_shown)
        if (r > row)
            --r;
    return CSaveOutcome::Done();
}
