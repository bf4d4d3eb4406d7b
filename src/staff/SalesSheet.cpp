/*
 * Holds the monthly sales statistics as numbers in parallel arrays, with kFigures figures per row
 * and the typed cells kept apart as texts until they are saved. Take fills the arrays and a second
 * copy of the figures as read, which later tells the changed rows and guards their updates.
 * Recounted builds a new sheet from the sales lines. Save runs Write, which changes the database
 * but not the sheet, and after a success Apply, which takes the result into the sheet.
 */
#include "staff/SalesSheet.h"

#include "core/Gbk.h"
#include "core/TextFile.h"
#include "core/Utf8.h"
#include "core/RecordFields.h"
#include "db/DbValues.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/ValueText.h"
#include "save/Values.h"
#include "staff/MonthTableRules.h"
#include "staff/SalesStatRules.h"

#include <QDate>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <functional>

namespace SalesStat {

namespace {

const QString kTable = QStringLiteral("产品类别月销售统计");
constexpr int kFirstFigureField = 2; // field of figure 0 (1日)
constexpr int kFields = kFirstFigureField + kFigures;

// A sum as "%f" shows it (保存's 小计).
double SixthsValue(double v)
{
    // 0.1 + 0.2 gives 0.30000000000000004 in binary; going through "0.300000" gives 0.3, so the
    // sum compares equal to a stored 0.3. Whole sums need no such detour.
    if (v == std::trunc(v))
        return v;
    return ValueText::ReadStored(QString::asprintf("%f", v)).value_or(v);
}

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The statement of 保存 that writes one row: its 产品类别 and its first figures figures,
// then its key, and 产品类别 and those figures as read. The row is written only while its
// fields still hold what was read; the same statement serves every row, prepared once.
QString RowUpdateSql(const QVector<CDbField>& fields, int figures)
{
    QStringList sets{Quoted(fields[1].name) + T("=?")};
    // A null field has to compare as an empty text or 0, because a plain = against null does not
    // hold and the row would be refused. The marks stand in the order new name, new figures, key,
    // old name, old figures, which Write follows when it binds.
    QStringList same{Quoted(fields[0].name) + T("=?"), T("COALESCE(%1,'')=?").arg(Quoted(fields[1].name))};
    for (int f = 0; f < figures; ++f) {
        const QString field = Quoted(fields[kFirstFigureField + f].name);
        sets << field + T("=?");
        same << T("COALESCE(%1,0)=?").arg(field);
    }
    return T("UPDATE ") + kTable + T(" SET ") + sets.join(T(",")) + T(" WHERE ") + same.join(T(" AND "));
}

// Runs sql, prepared once, for rows rows: bind binds the values of row i. Each row's write is
// sent ahead of its answer where the engine can; a write that changes no row fails the save
// with RowChangedByOthersText().
void WriteRows(CDbConnection& conn, const QString& sql, size_t rows,
               const std::function<void(size_t, CDbStatement&)>& bind, const std::function<void()>& tick)
{
    // The connection stays locked through the whole loop, so that no other thread's statement
    // comes between a write and the Changes() that checks it.
    QMutexLocker lock(&conn.Mutex());
    CDbStatement* stmt = conn.PrepareTranslated(conn.Translate(sql));
    try {
        for (size_t i = 0; i < rows; ++i) {
            tick();
            bind(i, *stmt);
            // A write sent ahead has no count to look at yet, so it takes the refusal text with
            // it. Otherwise the statement is run to its end here and its count checked at once.
            if (!stmt->StepLater(RowChangedByOthersText())) {
                while (conn.Step(stmt)) {
                }
                if (conn.Eng().Changes() == 0)
                    throw CDbException(RowChangedByOthersText());
            }
            stmt->Reset();
        }
    } catch (...) {
        conn.ReleaseStatement(stmt);
        throw;
    }
    conn.ReleaseStatement(stmt);
}

// The statement of 保存 that adds a row: its 产品类别 and every figure, the engine giving back
// the new key.
QString RowInsertSql(CDbConnection& conn, const QVector<CDbField>& fields)
{
    QStringList columns, marks;
    for (int f = 1; f < kFields; ++f) {
        columns << Quoted(fields[f].name);
        marks << T("?");
    }
    return conn.Translate(T("INSERT INTO ") + Quoted(kTable) + T(" (") + columns.join(T(",")) + T(") VALUES (") +
                          marks.join(T(",")) + T(")") + conn.Eng().InsertReturning(kTable));
}

// Runs the translated insert sql, prepared once, for rows rows (bind binds the values of row
// i), each sent ahead of its answer where the engine can; returns the new keys in order.
std::vector<qlonglong> AddRows(CDbConnection& conn, const QString& sql, size_t rows,
                               const std::function<void(size_t, CDbStatement&)>& bind,
                               const std::function<void()>& tick)
{
    QMutexLocker lock(&conn.Mutex());
    std::vector<qlonglong> keys(rows, 0);
    std::vector<std::pair<size_t, std::shared_ptr<CDbLaterWrite>>> later;
    CDbStatement* stmt = conn.PrepareTranslated(sql);
    try {
        for (size_t i = 0; i < rows; ++i) {
            tick();
            bind(i, *stmt);
            // The row index is kept with the pending write, whose key is read after the Flush
            // below.
            if (std::shared_ptr<CDbLaterWrite> w = stmt->StepLater(QString())) {
                later.emplace_back(i, std::move(w));
            } else {
                const bool returned = conn.Step(stmt);
                keys[i] = returned ? stmt->Value(0, adBigInt).toLongLong() : conn.Eng().LastInsertId();
            }
            stmt->Reset();
        }
    } catch (...) {
        conn.ReleaseStatement(stmt);
        throw;
    }
    conn.ReleaseStatement(stmt);
    if (!later.empty()) {
        conn.Eng().Flush();
        for (const auto& [i, w] : later) {
            if (!w->done)
                throw CDbException(T("保存失败，所有修改已撤消"));
            keys[i] = w->id;
        }
    }
    return keys;
}

} // namespace

void CSalesSheet::Clear()
{
    m_keys.clear();
    m_names.clear();
    m_storedNames.clear();
    m_values.clear();
    m_stored.clear();
    m_cents.clear();
    m_typed.clear();
    m_bSumsValid = false;
    m_nStoredRows = 0;
}

void CSalesSheet::Take(CRecordset& rs)
{
    // Checked before Clear, so a table with too few fields leaves the sheet's contents in place.
    if (rs.GetFieldCount() < kFields)
        throw CDbException(T("%1的字段不足%2个").arg(kTable).arg(kFields));
    Clear();
    const int n = rs.GetRecordCount();
    m_keys.reserve(size_t(n));
    m_names.reserve(n);
    m_storedNames.reserve(n);
    m_values.reserve(size_t(n) * kFigures);
    if (n > 0)
        rs.MoveFirst();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        m_keys.push_back(rs.GetValue(0).toLongLong());
        const QString name = rs.GetText(1);
        m_storedNames << name;
        // Both forms of the name are kept: the grid shows the trimmed one, while the condition of
        // the update needs the text exactly as read.
        m_names << TextFile::TrimTrailingBlanks(name);
        for (int f = 0; f < kFigures; ++f)
            m_values.push_back(rs.GetDouble(kFirstFigureField + f));
    }
    m_stored = m_values;
    m_cents.assign(m_keys.size(), 0);
    m_nStoredRows = Rows();
}

void CSalesSheet::Load(CDbConnection& conn)
{
    const MonthTable::Query q = MonthTable::RowsQuery(kTable, {});
    CRecordset rs;
    rs.Open(conn, q.sql, q.params);
    Take(rs);
}

QString CSalesSheet::KeyText(int row) const
{
    const qlonglong key = m_keys[size_t(row)];
    // A key of 0 marks a row that has not been stored yet.
    return key ? QString::number(key) : QString();
}

QString CSalesSheet::FigureText(int row, int figure) const
{
    const double v = Value(row, figure);
    if (v == 0)
        return {};
    if (m_cents[size_t(row)] && figure <= kSubtotalFigure)
        return DbValues::PlainCentsText(v);
    return RecordFields::TextOf(QVariant(v), adDouble);
}

QString CSalesSheet::Text(int row, int col, bool percent) const
{
    if (row < 0 || row >= Rows())
        return {};
    if (col == 0)
        return QString::number(row + 1);
    if (col == 1)
        return KeyText(row);
    if (!m_typed.isEmpty()) {
        const auto it = m_typed.constFind(CellKey(row, col));
        // In the percent view a typed figure is passed over here, because PercentText works out
        // its share from the typed number.
        if (it != m_typed.constEnd() && !(percent && col >= kFirstFigureColumn))
            return *it;
    }
    if (col == 2)
        return m_names[row];
    const int figure = col - kFirstFigureColumn;
    if (figure < 0 || figure >= kFigures)
        return {};
    return percent ? PercentText(row, figure) : FigureText(row, figure);
}

double CSalesSheet::Figure(int row, int figure) const
{
    if (!m_typed.isEmpty()) {
        const auto it = m_typed.constFind(CellKey(row, kFirstFigureColumn + figure));
        if (it != m_typed.constEnd())
            return MonthTable::CellValue(*it);
    }
    return Value(row, figure);
}

QVector<QStringList> CSalesSheet::RowTexts() const
{
    QVector<QStringList> rows;
    rows.reserve(Rows());
    for (int r = 0; r < Rows(); ++r)
        rows << RowTexts(r);
    return rows;
}

QStringList CSalesSheet::RowTexts(int row) const
{
    QStringList texts;
    texts.reserve(kFirstFigureColumn + kFigures);
    for (int c = 0; c < kFirstFigureColumn + kFigures; ++c)
        texts << Text(row, c);
    return texts;
}

void CSalesSheet::Type(int row, int col, const QString& text)
{
    if (row < 0 || row >= Rows() || col < 2 || col >= kFirstFigureColumn + kFigures)
        return;
    const QString shown = col == 2 ? m_names[row] : FigureText(row, col - kFirstFigureColumn);
    // Typing back what the cell shows drops the entry, so a cell changed from 12 to 15 and back to
    // 12 no longer counts as typed. Emptying a cell that holds 0 does the same, as 0 shows as an
    // empty text.
    if (text == shown)
        m_typed.remove(CellKey(row, col));
    else
        m_typed.insert(CellKey(row, col), text);
    m_bSumsValid = false;
}

// Adds up each figure over the rows and keeps the result until Type, Clear or Apply marks it
// invalid. A value is cut to its whole part before it is added, so 2.5 and 1.5 sum to 3.
void CSalesSheet::ComputeSums() const
{
    if (m_bSumsValid)
        return;
    m_sums.assign(kFigures, 0);
    for (int r = 0; r < Rows(); ++r)
        for (int f = 0; f < kFigures; ++f)
            m_sums[size_t(f)] += qint64(std::trunc(Value(r, f)));
    // a typed cell counts with the whole number its text begins with
    for (auto it = m_typed.constBegin(); it != m_typed.constEnd(); ++it) {
        const int row = int(it.key() >> 8), f = int(it.key() & 0xFF) - kFirstFigureColumn;
        if (f < 0)
            continue;
        // The loop above counted the held value, so it is taken out again: a cell holding 7.9 and
        // typed as 12.6 changes the sum by 12 − 7 = 5.
        m_sums[size_t(f)] += ValueText::LeadingInteger(*it) - qint64(std::trunc(Value(row, f)));
    }
    m_bSumsValid = true;
}

QString CSalesSheet::PercentText(int row, int figure) const
{
    ComputeSums();
    const qint64 sum = m_sums[size_t(figure)];
    if (sum <= 0) {
        const auto it = m_typed.constFind(CellKey(row, kFirstFigureColumn + figure));
        return it != m_typed.constEnd() ? *it : FigureText(row, figure);
    }
    // The figure keeps its fraction while the sum is made of whole parts: 2.5 over a sum of 3
    // shows 83.3%. A share that rounds to 0.0%, such as 1 of 5000, shows as an empty cell.
    const QString t = QString::asprintf("%3.1f%%", Figure(row, figure) * 100.0 / double(sum));
    return t.trimmed() == T("0.0%") ? QString() : t;
}

// Both forms return product, specification, day and quantity in this order, which Recounted reads
// by position. The groups are listed by their earliest line, so rows added for new names follow
// the order of first sale. The upper bound is excluded: the caller passes the first day after the
// period.
QString CSalesSheet::RecountSql(bool server)
{
    // Stored dates are "yyyy-MM-dd HH:mm:ss" on both engines (the range compares them as
    // such): the day is read from its place instead of a date function per line.
    const QString day = T("CAST(substr(日期, 9, 2) AS INTEGER)");
    if (!server)
        return T("SELECT 产品, 规格, %1, SUM(数量) FROM 销货明细 WHERE 日期>=? AND 日期<? "
                 "GROUP BY 产品, 规格, %1 ORDER BY MIN(日期), MIN(序号)")
            .arg(day);
    // The server's names compare case-blind; grouping by their lower-case bytes makes the
    // same groups without lower-casing both names at every comparison of the grouping.
    return T("SELECT MIN(CAST(产品 AS text) COLLATE ucs_basic), MIN(CAST(规格 AS text) COLLATE ucs_basic), %1, SUM(数量) "
             "FROM 销货明细 WHERE 日期>=? AND 日期<? GROUP BY lower(CAST(产品 AS text)) COLLATE ucs_basic, "
             "lower(CAST(规格 AS text)) COLLATE ucs_basic, %1 ORDER BY MIN(日期), MIN(序号)")
        .arg(day);
}

// Appends a zero row to the parallel arrays and returns its index. Its key is 0, so Write inserts
// it; m_nStoredRows stays as it is, so the next recount drops the row unless it has been saved.
int CSalesSheet::AddRow(const QString& name)
{
    m_keys.push_back(0);
    m_names << name;
    m_storedNames << QString();
    m_values.insert(m_values.end(), kFigures, 0.0);
    m_stored.insert(m_stored.end(), kFigures, 0.0);
    m_cents.push_back(1);
    return Rows() - 1;
}

// The sheet is replaced once Recounted has returned, so an exception from the query leaves it as
// it was.
void CSalesSheet::Recount(CDbConnection& conn, int year, int month)
{
    *this = Recounted(conn, year, month);
}

// Empties the days and 小计 of the stored rows and fills them again from the grouped sales lines,
// adding a row for a name that has none. Figures after 小计 keep their stored values, and nothing is
// written to the database.
CSalesSheet CSalesSheet::Recounted(CDbConnection& conn, int year, int month) const
{
    // the rows as stored: typed cells and rows added since go
    CSalesSheet s;
    const size_t stored = size_t(m_nStoredRows);
    s.m_keys.assign(m_keys.begin(), m_keys.begin() + ptrdiff_t(stored));
    s.m_storedNames = m_storedNames.mid(0, m_nStoredRows);
    s.m_names.reserve(m_nStoredRows);
    for (const QString& name : std::as_const(s.m_storedNames))
        s.m_names << TextFile::TrimTrailingBlanks(name);
    s.m_stored.assign(m_stored.begin(), m_stored.begin() + ptrdiff_t(stored * kFigures));
    // m_stored stays as the baseline, so a Save after the recount writes the rows that differ from
    // it and the added ones.
    s.m_values = s.m_stored;
    s.m_cents.assign(stored, 1);
    s.m_nStoredRows = m_nStoredRows;
    for (int r = 0; r < s.Rows(); ++r)
        for (int f = 0; f <= kSubtotalFigure; ++f)
            s.Value(r, f) = 0;

    // When two rows bear the same name, the sales go to the first and the other is left with zero
    // days.
    QHash<QString, int> byName; // the first row of each 产品类别
    byName.reserve(s.Rows());
    for (int r = 0; r < s.Rows(); ++r)
        if (!byName.contains(s.m_names[r]))
            byName.insert(s.m_names[r], r);

    // Month 13 stands for the whole year. December 2024 and month 13 of 2024 both end before 1
    // January 2025.
    const QDate from = month == 13 ? QDate(year, 1, 1) : QDate(year, month, 1);
    const QDate to = month == 13 ? QDate(year + 1, 1, 1) : from.addMonths(1);
    CRecordset rs;
    rs.OpenReadOnly(conn, RecountSql(conn.IsServer()), {from.startOfDay(), to.startOfDay()});
    const int n = rs.GetRecordCount();
    for (int i = 0; i < n; ++i) {
        const int day = int(rs.GetValueAt(i, 2).toLongLong());
        // The day becomes an index into the row's figures, so a value outside the day range must
        // not get through.
        if (day < 1 || day > kDayFigures)
            continue;
        const QString name = KeyOf(rs.GetValueAt(i, 0).toString(), rs.GetValueAt(i, 1).toString());
        auto it = byName.constFind(name);
        const int r = it != byName.constEnd() ? *it : s.AddRow(name);
        if (it == byName.constEnd())
            byName.insert(name, r);
        s.Value(r, day - 1) += rs.GetValueAt(i, 3).toDouble();
    }
    for (int r = 0; r < s.Rows(); ++r) {
        double sum = 0;
        for (int f = 0; f < kDayFigures; ++f) {
            double& v = s.Value(r, f);
            // A day is rounded before it is added, so 小计 is the sum of the figures the row holds;
            // the second rounding removes what binary addition leaves behind.
            v = DbValues::RoundCents(v);
            sum += v;
        }
        s.Value(r, kSubtotalFigure) = DbValues::RoundCents(sum);
    }
    return s;
}

// Typed cells survive a refused or failed save, as Apply runs after a saved outcome alone;
// m_nWritten is then 0.
CSaveOutcome CSalesSheet::Save(CDbConnection& conn, const QVector<CDbField>& fields)
{
    m_nWritten = 0;
    Written written;
    const CSaveOutcome o = Write(conn, fields, written);
    if (o.Saved())
        Apply(std::move(written));
    return o;
}

// Checks the typed cells, works out 小计 and picks the rows to write, all on local copies, then
// writes them in one unit of work. The new state goes into written, which is filled after the
// commit and stays untouched on a refusal or failure.
CSaveOutcome CSalesSheet::Write(CDbConnection& conn, const QVector<CDbField>& fields, Written& written,
                                const Step& step) const
{
    if (fields.size() < kFields)
        return CSaveOutcome::Failure(T("%1的字段不足%2个").arg(kTable).arg(kFields));
    // the typed cells, checked in the order of the rows and columns
    std::vector<double> values = m_values;
    QStringList names = m_names;
    QList<qint64> typed = m_typed.keys();
    // A cell key holds the column in its low eight bits and the row above them, so ascending keys
    // run row by row, left to right, and the first refusal names the topmost cell at fault.
    std::sort(typed.begin(), typed.end());
    for (qint64 cell : std::as_const(typed)) {
        const int row = int(cell >> 8), col = int(cell & 0xFF);
        const CDbField& f = fields[col - 1];
        const QString text = m_typed.value(cell);
        if (col == 2) {
            QString name = TextFile::TrimTrailingBlanks(text);
            // The size counts GBK bytes, in which a Chinese character takes two. A longer name is
            // cut, not refused.
            if (f.definedSize > 0 && Gbk::ByteLength(name) > f.definedSize)
                name = Gbk::LeftBytes(name, f.definedSize);
            names[row] = name;
            continue;
        }
        const QString t = text.trimmed();
        if (const Values::CValueRefusal refusal = Values::CheckColumn(f, t, row); refusal)
            return CSaveOutcome::Refusal(refusal.Text(), row, f.name);
        values[size_t(row) * kFigures + size_t(col - kFirstFigureColumn)] =
            t.isEmpty() ? 0.0 : Values::ColumnValue(f, t).toDouble();
    }
    // 小计 of every row, and the rows that differ from what is stored
    std::vector<int> changed, added;
    std::vector<char> totalChanged(size_t(Rows()), 0);
    for (int r = 0; r < Rows(); ++r) {
        double* row = values.data() + size_t(r) * kFigures;
        double sum = 0;
        for (int f = 0; f < kDayFigures; ++f)
            sum += row[f];
        // This replaces a typed 小计 as well: the days decide it.
        row[kSubtotalFigure] = SixthsValue(sum);
        if (!m_keys[size_t(r)]) {
            added.push_back(r);
            continue;
        }
        // Trailing blanks in the stored name do not by themselves make a row count as changed.
        bool differs = names[r] != TextFile::TrimTrailingBlanks(m_storedNames[r]);
        for (int f = 0; f < kFigures && !differs; ++f)
            differs = row[f] != Stored(r, f);
        totalChanged[size_t(r)] = row[kTotalFigure] != Stored(r, kTotalFigure);
        if (differs)
            changed.push_back(r);
    }

    // the changed rows one statement each, sent ahead of their answers, each on condition
    // that the fields it writes still hold what was read (a row that is not written refuses
    // the save); 合计 (kept up to date by the sales) is written and compared only when typed
    std::vector<std::pair<int, qlonglong>> newKeys;
    const qint64 total = qint64(changed.size() + added.size());
    qint64 done = 0;
    auto tick = [&] {
        // With 2500 rows, step is called at 0, 1000 and 2000, and once more with 2500 just before
        // the commit. done runs on across both update passes and the inserts.
        if (step && done % 1000 == 0)
            step(done, total);
        ++done;
    };
    try {
        CUnitOfWork unit(conn);
        // Rows with and without a changed 合计 need statements with different columns, hence two
        // passes. Leaving 合计 out of the first keeps a total that sales have changed meanwhile from
        // refusing the save.
        for (const bool withTotal : {false, true}) {
            const int last = withTotal ? kFigures : kFigures - 1;
            std::vector<int> rows;
            for (int r : changed)
                if (bool(totalChanged[size_t(r)]) == withTotal)
                    rows.push_back(r);
            if (rows.empty())
                continue;
            WriteRows(conn, RowUpdateSql(fields, last), rows.size(), [&](size_t i, CDbStatement& stmt) {
                const int r = rows[i];
                int p = 1;
                stmt.Bind(p++, names[r]);
                for (int f = 0; f < last; ++f)
                    stmt.Bind(p++, values[size_t(r) * kFigures + size_t(f)]);
                stmt.Bind(p++, m_keys[size_t(r)]);
                stmt.Bind(p++, m_storedNames[r]);
                for (int f = 0; f < last; ++f)
                    stmt.Bind(p++, Stored(r, f));
            }, tick);
        }
        if (!added.empty()) {
            const std::vector<qlonglong> keys =
                AddRows(conn, RowInsertSql(conn, fields), added.size(), [&](size_t i, CDbStatement& stmt) {
                    const int r = added[i];
                    int p = 1;
                    stmt.Bind(p++, names[r]);
                    for (int f = 0; f < kFigures; ++f)
                        stmt.Bind(p++, values[size_t(r) * kFigures + size_t(f)]);
                }, tick);
            for (size_t i = 0; i < added.size(); ++i)
                newKeys.push_back({added[i], keys[i]});
        }
        if (step)
            step(total, total); // the last point where stopping loses nothing
        unit.Commit();
    } catch (const CDbException& e) {
        // A row changed by others is told from a database failure by this text alone, so both ways
        // of writing must raise exactly this one.
        if (e.Description() == RowChangedByOthersText())
            return CSaveOutcome::Refusal(RowChangedByOthersText());
        return CSaveOutcome::Failure(e.Description());
    }
    // what was written is what is stored now
    written.rows = int(changed.size() + added.size());
    written.newKeys = std::move(newKeys);
    // Rows that were not written keep their stored names with any trailing blanks, because the
    // next save compares against that exact text.
    written.storedNames = m_storedNames;
    for (int r : changed)
        written.storedNames[r] = names[r];
    for (int r : added)
        written.storedNames[r] = names[r];
    written.names = std::move(names);
    // Copied before values is moved from in the next statement; the two start equal, so the next
    // save compares against this one.
    written.stored = values;
    written.values = std::move(values);
    return CSaveOutcome::Done();
}

// Takes over the state that Write committed. Keys and arrays are matched by row index, so the
// sheet must not gain or lose rows between the two calls.
void CSalesSheet::Apply(Written&& written)
{
    m_nWritten = written.rows;
    for (const auto& [row, key] : written.newKeys)
        m_keys[size_t(row)] = key;
    m_values.swap(written.values);
    m_stored.swap(written.stored);
    m_names.swap(written.names);
    m_storedNames.swap(written.storedNames);
    m_typed.clear();
    m_cents.assign(m_keys.size(), 0);
    m_bSumsValid = false;
    // Rows just added now count as stored, so a later recount keeps them.
    m_nStoredRows = Rows();
}

} // namespace SalesStat
