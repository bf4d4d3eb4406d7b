/*
 * Holds a query's whole result in memory as one flat run of cells, with a cursor over its rows.
 * Opening translates the text and loads the rows under the connection's lock; a SELECT * on one
 * known table also loads each row's identity, which makes the recordset updatable. SetValue and
 * AddNew change the cells alone, and Update then writes the changed fields by that identity,
 * provided they still hold what was read. Moving the cursor saves a pending edit first. Deleted
 * rows are marked rather than removed, so stored indexes stay valid while positions and counts go
 * by the live rows.
 */
#include "db/Recordset.h"

#include "db/CellStore.h"
#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/DbValues.h"
#include "db/SqlDialect.h"
#include "db/StoredOrder.h"
#include "db/ValueText.h"

#include <QAnyStringView>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Gives the table name only when the text after it ends or goes on with a semicolon, WHERE, ORDER
// or LIMIT. "SELECT * FROM [Order Items] WHERE a=1" gives Order Items, while "SELECT * FROM a, b"
// or a JOIN gives empty text, which makes the recordset read-only.
QString SingleTableText(const QString& sql)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*SELECT\\s+\\*\\s+FROM\\s+(\\[[^\\]]+\\]|\"[^\"]+\"|[^\\s,;()]+)\\s*"
                       "(?:$|;|WHERE\\b|ORDER\\b|LIMIT\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return {};
    QString t = m.captured(1);
    if ((t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        || (t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))))
        t = t.mid(1, t.size() - 2);
    return t;
}

// Without an order of its own a table is read in the order its rows were stored.
void AppendStoredOrder(QString& run, CDbEngine& engine, const QString& table)
{
    // A text with its own order is left alone, and so is one with LIMIT, since an ORDER BY added
    // behind LIMIT would not be valid SQL.
    static const QRegularExpression ordered(QStringLiteral("\\b(ORDER\\s+BY|LIMIT)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (ordered.match(run).hasMatch())
        return;
    // Closing semicolons and blanks go first, so that the added clause falls inside the statement:
    // "SELECT * FROM a ;" becomes "SELECT * FROM a" and then takes its ORDER BY.
    while (run.endsWith(QLatin1Char(';')) || run.endsWith(QLatin1Char(' ')))
        run.chop(1);
    run += QStringLiteral(" ORDER BY ") + engine.StoredOrder(table);
}

// Makes a name an SQL identifier; a quote inside it is doubled, so a"b becomes "a""b".
QString Quote(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Turns a column's declared default into the value a new row shows. What is neither a quoted text
// nor a number, such as a function call, gives null; Update leaves such an unset null field out of
// the INSERT, so the database still applies its own default.
QVariant DefaultValue(const CDbField& f)
{
    QString d = f.defaultText.trimmed();
    if (d.isEmpty() || d.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    if (d.size() >= 2 && d.startsWith(QLatin1Char('\'')) && d.endsWith(QLatin1Char('\''))) {
        // The outer quotes go and doubled ones inside become single: 'it''s' is read as it's.
        d = d.mid(1, d.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        // A default that does not fit the field's type counts as none, so that AddNew does not
        // fail over it.
        try {
            return CRecordset::ConvertForField(f, d);
        } catch (const CDbException&) {
            return {};
        }
    }
    const std::optional<double> number = ValueText::ReadStored(d);
    if (!number)
        return {};
    const double v = *number;
    try {
        return CRecordset::ConvertForField(f, v);
    } catch (const CDbException&) {
        return {};
    }
}

} // namespace

// Takes text that is already translated and gives it back unchanged unless it reads a single table
// whose columns the connection knows. Unlike LoadRows it leaves the star in place and adds no row
// identity.
QString WithStoredOrder(CDbConnection& conn, const QString& translated)
{
    const QString table = CRecordset::SingleTableOf(translated);
    if (table.isEmpty() || conn.Columns(table).isEmpty())
        return translated;
    QString run = translated;
    AppendStoredOrder(run, conn.Eng(), table);
    return run;
}

// m_values is built on *m_store, so m_store has to be declared ahead of it in the class: members
// are initialized in the order of their declaration, not of this list.
CRecordset::CRecordset() : m_store(std::make_unique<CCellStore>()), m_values(*m_store) {}

CRecordset::~CRecordset()
{
    Close();
}

// Brings a value to the form a field of this type is kept in, or throws a message naming the
// field. Blank text becomes null in number, yes/no and date fields but stays an empty text in text
// fields. SetValue calls it before it touches the row, so a refused value leaves the row as it
// was.
QVariant CRecordset::ConvertForField(const CDbField& f, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    auto fail = [&](const QString& why) -> CDbException {
        return CDbException(QStringLiteral("字段“%1”: %2").arg(f.name, why));
    };
    const bool isText = value.typeId() == QMetaType::QString;
    switch (f.type) {
    case adSmallInt: case adInteger: case adBigInt: {
        qlonglong v = 0;
        if (isText) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            // Whole numbers are read as integers first, because a double holds only 53 bits:
            // 9007199254740993 would come back as 9007199254740992. Other numeric text goes
            // through the double below.
            if (const std::optional<qlonglong> whole = ValueText::ReadStoredInteger(s)) {
                v = *whole;
            } else {
                const std::optional<double> d = ValueText::ReadStored(s);
                if (!d || !std::isfinite(*d) || std::fabs(*d) > 9.2e18)
                    throw fail(QStringLiteral("数据类型不匹配(%1)").arg(ValueText::Quoted(s)));
                v = DbValues::WholeNumber(*d);
            }
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double d = value.toDouble();
            // The bound lies just under the 64-bit limit of about 9.223e18, so the conversion to
            // qlonglong cannot overflow; infinity and NaN are refused by the same test.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                throw fail(QStringLiteral("数值溢出"));
            v = DbValues::WholeNumber(d);
        } else if (value.typeId() == QMetaType::Bool) {
            // Yes is kept as -1 in number fields, and as the text "-1" in text fields; only a
            // yes/no field keeps a bool.
            v = value.toBool() ? -1 : 0;
        } else {
            bool ok = false;
            v = value.toLongLong(&ok);
            if (!ok)
                throw fail(QStringLiteral("数据类型不匹配"));
        }
        // The value is worked out in 64 bits and narrowed by test only: 40000 passes as adInteger
        // and is refused as adSmallInt.
        if (f.type == adSmallInt && (v < -32768 || v > 32767))
            throw fail(QStringLiteral("数值溢出(%1)").arg(v));
        if (f.type == adInteger && (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()))
            throw fail(QStringLiteral("数值溢出(%1)").arg(v));
        return QVariant(v);
    }
    case adSingle: case adDouble: case adCurrency: {
        double d = 0;
        if (isText) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            const std::optional<double> read = ValueText::ReadStored(s);
            if (!read)
                throw fail(QStringLiteral("数据类型不匹配(%1)").arg(ValueText::Quoted(s)));
            d = *read;
        } else if (value.typeId() == QMetaType::Bool) {
            d = value.toBool() ? -1 : 0;
        } else {
            bool ok = false;
            d = value.toDouble(&ok);
            if (!ok)
                throw fail(QStringLiteral("数据类型不匹配"));
        }
        if (!std::isfinite(d))
            throw fail(QStringLiteral("数值溢出"));
        // Passing through float gives the value the precision of a single field at once: 0.1
        // becomes about 0.100000001490116. Rounding to cents comes after this, so that the
        // narrowing cannot disturb an amount already rounded.
        if (f.type == adSingle)
            d = double(float(d));
        if (f.money)
            d = DbValues::RoundCents(d);
        if (!std::isfinite(d)) // an amount too large to be kept to cents
            throw fail(QStringLiteral("数值溢出"));
        return QVariant(d);
    }
    case adBoolean: {
        if (isText) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return {};
            if (s == QStringLiteral("是") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                || s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
                return QVariant(true);
            if (s == QStringLiteral("否") || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0
                || s.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
                return QVariant(false);
            // Other text counts by its number: "0" is no, "-1" and "2" are yes, and what is no
            // number is refused.
            const std::optional<double> d = ValueText::ReadStored(s);
            if (!d)
                throw fail(QStringLiteral("数据类型不匹配(%1)").arg(ValueText::Quoted(s)));
            return QVariant(*d != 0);
        }
        return QVariant(value.toDouble() != 0 || value.toBool());
    }
    case adDate: {
        // Dates are kept as text in the stored form, and a date without a time gets midnight. Text
        // goes through NormalizeDateText, whose empty answer means that it is no date.
        if (value.typeId() == QMetaType::QDateTime)
            return SqlDialect::FormatStoredDate(value.toDateTime());
        if (value.typeId() == QMetaType::QDate)
            return SqlDialect::FormatStoredDate(QDateTime(value.toDate(), QTime(0, 0)));
        const QString s = value.toString().trimmed();
        if (s.isEmpty())
            return {};
        const QString stored = SqlDialect::NormalizeDateText(s);
        if (stored.isEmpty())
            throw fail(QStringLiteral("日期无效(%1)").arg(ValueText::Quoted(s)));
        return stored;
    }
    case adLongVarBinary:
        return value.toByteArray();
    default:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            return DbValues::NormalizeParameter(value); // a date kept in a text field
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
        return value.toString();
    }
}

// The two trailing integers are accepted and ignored; every recordset is read whole into memory.
void CRecordset::Open(CDbConnection& conn, const QString& sql, const QVariantList& params, int, int)
{
    OpenWith(conn, sql, params, false);
}

void CRecordset::OpenReadOnly(CDbConnection& conn, const QString& sql, const QVariantList& params,
                              const QStringList& readable)
{
    OpenWith(conn, sql, params, true, readable);
}

// Common to all ways of opening. The lock is held from the translation to the last row, so that no
// other thread using it comes between the steps on this connection. If loading fails the recordset
// is closed again and the exception passes on.
void CRecordset::OpenWith(CDbConnection& conn, const QString& sql, const QVariantList& params, bool readOnly,
                          const QStringList& readable)
{
    // Close has to come before the members are set, since it clears m_readable and m_bReadOnly
    // too.
    Close();
    m_readable = readOnly ? readable : QStringList();
    QMutexLocker lock(&conn.Mutex());
    const QString translated = conn.Translate(sql);
    m_pConn = &conn;
    m_strSql = sql;
    m_params = params;
    m_strTable = SingleTableText(translated);
    m_bReadOnly = readOnly;
    try {
        // Another connection may have changed the table since its columns were cached
        // (a column added by another workstation): read the columns again, once.
        if (LoadRows(translated) == Load::StaleColumns) {
            // One retry with fresh columns is enough for a change made elsewhere; a second
            // mismatch is reported instead of being tried forever.
            conn.ForgetSchema();
            if (LoadRows(translated) == Load::StaleColumns)
                throw CDbException(QStringLiteral("查询的列数与表“%1”不符").arg(m_strTable));
        }
    } catch (...) {
        // A null m_pConn is what the other methods take for closed: the recordset then reports no
        // rows, BOF and EOF.
        m_pConn = nullptr;
        m_bReadOnly = false;
        m_readable.clear();
        throw;
    }
    // Cleared only after loading, because LoadRows uses m_bUpdatable to know that a row identity
    // stands in front of the fields.
    if (m_bReadOnly)
        m_bUpdatable = false;
}

// Runs the statement and copies its rows into m_values and their identities into m_rowIds.
// StaleColumns means that the cached columns no longer match the table; OpenWith then forgets them
// and calls again. The statement is released on every way out, exceptions included.
CRecordset::Load CRecordset::LoadRows(const QString& translated)
{
    m_bUpdatable = false;
    CDbConnection& conn = *m_pConn;
    CDbEngine& engine = conn.Eng();
    QString run = translated;
    m_fields.clear();
    m_fieldIndex.clear();
    if (!m_strTable.isEmpty()) {
        const QVector<CDbField>& cols = conn.Columns(m_strTable);
        if (!cols.isEmpty()) {
            m_fields = cols;
            m_bUpdatable = true;
            // Ask for the row's identity in front of the table's own columns.
            static const QRegularExpression star(QStringLiteral("^\\s*SELECT\\s+\\*"),
                                                 QRegularExpression::CaseInsensitiveOption);
            run.replace(star, QStringLiteral("SELECT ") + engine.RowSelectList(m_strTable, cols));
            AppendStoredOrder(run, engine, m_strTable);
        }
    }
    // The read-only way hands over the list of readable tables too; the rewritten text is what
    // gets checked and run, not the caller's.
    CDbStatement* stmt = m_bReadOnly ? conn.PrepareReadOnly(run, m_readable) : conn.PrepareTranslated(run);
    try {
        conn.BindAll(stmt, m_params);
        // Step before asking for the columns: a statement re-prepared after a schema
        // change only reports its new columns then.
        bool row = false;
        try {
            row = conn.Step(stmt);
        } catch (const CDbException& e) {
            // A stale schema is worth a retry only when the fields came from the connection's
            // cache; otherwise the failure passes on.
            if (m_bUpdatable && e.Kind() == DbErrorKind::StaleSchema) {
                conn.ReleaseStatement(stmt);
                return Load::StaleColumns;
            }
            throw;
        }
        // With three table columns the result has the identity at 0 and the fields at 1, 2 and 3,
        // so source becomes 1, 2, 3; a hidden column of the engine is passed over wherever it
        // stands. Without an identity the fields start at 0.
        const int first = m_bUpdatable ? 1 : 0;
        const int total = stmt->ColumnCount();
        // The result columns that become fields: all but the row identity in front and
        // the engine's own hidden column.
        const QString hidden = engine.HiddenColumn();
        QVector<int> source;
        for (int c = first; c < total; ++c)
            if (hidden.isEmpty() || stmt->ColumnName(c) != hidden)
                source << c;
        if (!m_bUpdatable) {
            for (int c : std::as_const(source)) {
                CDbField f;
                f.name = stmt->ColumnName(c);
                f.declaredType = stmt->ColumnDeclType(c);
                // A column with no declared type is a computed one. It stays adEmpty until a row
                // shows a value whose kind can be taken.
                if (!f.declaredType.isEmpty())
                    DbClassifyDeclaredType(f.declaredType, f.type, f.definedSize);
                else
                    f.type = adEmpty;
                m_fields << f;
            }
        }
        m_nCols = int(m_fields.size());
        // Can differ only when the fields came from the cache, since otherwise they were just made
        // from source. Reading on would put values under the wrong fields.
        if (source.size() != m_nCols) {
            conn.ReleaseStatement(stmt);
            return Load::StaleColumns;
        }
        m_values.clear();
        m_rowIds.clear();
        m_fieldIndex.clear();
        // The loop reads kinds and sources from plain arrays: the fields may still share
        // their data with the connection's column cache.
        std::vector<int> types(static_cast<size_t>(m_nCols)), cols(static_cast<size_t>(m_nCols));
        int untyped = 0; // computed columns whose kind is not known yet
        for (int c = 0; c < m_nCols; ++c) {
            types[size_t(c)] = m_fields[c].type;
            cols[size_t(c)] = source[c];
            if (types[size_t(c)] == adEmpty)
                ++untyped;
        }
        CDbRawValue raw;
        // The first row was already fetched above, so the loop steps at its end; an empty result
        // leaves row false and the loop does not run.
        for (; row; row = conn.Step(stmt)) {
            qint64 id = 0;
            if (m_bUpdatable) {
                stmt->RawValue(0, adBigInt, raw);
                id = raw.kind == CDbRawValue::Integer ? raw.i : stmt->Value(0, adBigInt).toLongLong();
            }
            m_rowIds.append(id);
            // Each computed column takes the kind of its first integer, double or text value. With
            // nulls in rows 0 and 1 and 2.5 in row 2 the column is adDouble from row 2 on, and a
            // column of nulls alone stays adEmpty. Once every kind is known the scan is skipped.
            if (untyped > 0) {
                for (int c = 0; c < m_nCols; ++c) {
                    if (types[size_t(c)] != adEmpty)
                        continue;
                    // Computed column: take the value's own kind.
                    const int kind = stmt->ValueKind(cols[size_t(c)]);
                    if (kind == adInteger || kind == adDouble || kind == adVarWChar) {
                        types[size_t(c)] = kind;
                        m_fields[c].type = kind;
                        --untyped;
                    }
                }
            }
            for (int c = 0; c < m_nCols; ++c) {
                stmt->RawValue(cols[size_t(c)], types[size_t(c)], raw);
                m_values.Append(raw);
            }
        }
    } catch (...) {
        conn.ReleaseStatement(stmt);
        throw;
    }
    conn.ReleaseStatement(stmt);
    // m_deleted runs parallel to m_rowIds, one mark for each stored row. Position 0 is the first
    // row, or EOF when there are none.
    m_deleted = QVector<char>(m_rowIds.size(), 0);
    m_nLive = int(m_rowIds.size());
    m_nPos = 0;
    m_bNewRow = false;
    m_dirty.clear();
    m_saved.clear();
    m_liveRowsValid = false;
    return Load::Done;
}

// Runs the same query again and keeps the position by number, not by row: position 7 becomes 5
// (EOF) when only five rows come back. An edit not yet saved is dropped, not written.
void CRecordset::Requery()
{
    if (!m_pConn)
        throw CDbException(QStringLiteral("记录集未打开"));
    const int pos = m_nPos;
    CDbConnection& conn = *m_pConn;
    const QString sql = m_strSql;
    const QVariantList params = m_params;
    // A copy is needed, because Close empties m_readable before OpenWith reads its argument.
    const QStringList readable = m_readable;
    OpenWith(conn, sql, params, m_bReadOnly, readable);
    m_nPos = qBound(0, pos, int(m_rowIds.size()));
}

// Hands the kept write statement back to its connection. The alive token is asked before m_pConn
// is used, since the connection may have been destroyed in the meantime; then the statement is
// merely forgotten.
void CRecordset::ReleaseHeld()
{
    if (m_heldStmt && m_pConn && !m_heldAlive.expired())
        m_pConn->ReleaseHeld(m_heldStmt, m_heldGeneration);
    m_heldStmt = nullptr;
    m_heldKey.clear();
}

// Keeps the rows and sends later writes and Requery to conn. An edit in progress or an identity
// still awaited forbids it: ResolveLater would flush the new connection's engine for an answer
// that only the old one can give.
void CRecordset::MoveTo(CDbConnection& conn)
{
    if (!m_pConn)
        throw CDbException(QStringLiteral("记录集未打开"));
    if (IsEditing() || !m_later.isEmpty())
        throw CDbException(QStringLiteral("记录集正在编辑，不能转交"));
    // a statement kept from a write belongs to the old connection
    m_heldStmt = nullptr;
    m_heldKey.clear();
    m_pConn = &conn;
}

void CRecordset::Close()
{
    // Must come first, while m_pConn still says where the statement goes back to.
    ReleaseHeld();
    m_later.clear();
    m_pConn = nullptr;
    m_fields.clear();
    m_fieldIndex.clear();
    m_values.clear();
    m_rowIds.clear();
    m_deleted.clear();
    m_nLive = 0;
    m_nPos = 0;
    m_nCols = 0;
    m_bNewRow = false;
    m_dirty.clear();
    m_saved.clear();
    m_liveRowsValid = false;
    m_liveRows.clear();
    // Both depend on this table's columns, the defaults by position and the statement texts by the
    // columns they write, so neither may outlive the fields.
    m_defaults.clear();
    m_sqlCache.clear();
    m_bReadOnly = false;
    m_readable.clear();
}

// Valid positions run from -1 (before the first row) to the number of stored rows (EOF). A closed
// or empty recordset is at both ends at once.
bool CRecordset::IsEOF() const
{
    return !m_pConn || m_nPos >= m_rowIds.size();
}

bool CRecordset::IsBOF() const
{
    return !m_pConn || m_nPos < 0 || m_nLive == 0;
}

void CRecordset::SkipDeletedForward()
{
    while (m_nPos >= 0 && m_nPos < m_rowIds.size() && m_deleted[m_nPos])
        ++m_nPos;
}

void CRecordset::SkipDeletedBackward()
{
    while (m_nPos >= 0 && m_nPos < m_rowIds.size() && m_deleted[m_nPos])
        --m_nPos;
}

// The cursor methods call this before they change m_nPos, because Update writes the row at m_nPos.
// When Update throws, the cursor stays on the row with its edit pending.
void CRecordset::FlushPending()
{
    if (IsEditing())
        Update();
}

void CRecordset::MoveFirst()
{
    FlushPending();
    m_nPos = 0;
    SkipDeletedForward();
}

void CRecordset::MoveNext()
{
    if (IsEOF())
        throw CDbException(QStringLiteral("已到记录集末尾"));
    FlushPending();
    ++m_nPos;
    SkipDeletedForward();
}

void CRecordset::MovePrevious()
{
    if (m_nPos < 0)
        throw CDbException(QStringLiteral("已到记录集开头"));
    FlushPending();
    --m_nPos;
    SkipDeletedBackward();
}

// When no live row is left the backward search ends at -1, and the position is put at EOF instead.
void CRecordset::MoveLast()
{
    FlushPending();
    m_nPos = int(m_rowIds.size()) - 1;
    SkipDeletedBackward();
    if (m_nPos < 0)
        m_nPos = int(m_rowIds.size());
}

// Counts live rows only and stops at either end. An offset of 0 saves a pending edit and moves
// nothing.
void CRecordset::Move(int offset)
{
    FlushPending();
    int step = offset > 0 ? 1 : -1;
    for (int k = 0; k != offset; k += step) {
        m_nPos += step;
        if (m_nPos < 0 || m_nPos >= m_rowIds.size())
            break;
        // Taking the step back off k makes a deleted row not count. From position 1 with row 2
        // deleted, Move(2) passes 2 uncounted, counts 3 and 4, and ends at 4.
        if (m_deleted[m_nPos])
            k -= step;
    }
    // A move that starts at an end goes one too far before the loop breaks: Move(-1) from -1
    // reaches -2 and is brought back to -1.
    if (m_nPos < 0)
        m_nPos = -1;
    if (m_nPos > m_rowIds.size())
        m_nPos = int(m_rowIds.size());
}

int CRecordset::GetRecordCount() const
{
    return m_pConn ? m_nLive : 0;
}

// Numbers live rows from 1, with 0 for no current row. With row 0 deleted, stored row 2 is
// position 2. It counts from the start at every call, so its cost grows with the position.
int CRecordset::GetAbsolutePosition() const
{
    if (IsEOF() || m_nPos < 0)
        return 0;
    int n = 0;
    for (int i = 0; i <= m_nPos; ++i)
        if (!m_deleted[i])
            ++n;
    return n;
}

// Takes a position counted from 1, so 1 moves no further than the first live row and 0 ends before
// it, at BOF.
void CRecordset::SetAbsolutePosition(int pos)
{
    MoveFirst();
    Move(pos - 1);
}

int CRecordset::Index1(int pos1) const
{
    if (pos1 < 1 || pos1 > m_fields.size())
        throw CDbException(QStringLiteral("字段位置%1超出范围(从1数起，共%2个字段)").arg(pos1).arg(m_fields.size()));
    return pos1 - 1;
}

const CDbField& CRecordset::GetField(int index) const
{
    if (index < 0 || index >= m_fields.size())
        throw CDbException(QStringLiteral("字段序号%1超出范围").arg(index));
    return m_fields[index];
}

int CRecordset::FieldIndex(const QString& name) const
{
    // Names looked up once are kept, so that reading a field by name row after row
    // hashes the name instead of comparing it with every field's.
    if (m_fieldIndex.isEmpty() && !m_fields.isEmpty()) {
        m_fieldIndex.reserve(m_fields.size());
        // backwards, so that of two equal names the first field wins
        for (int i = int(m_fields.size()) - 1; i >= 0; --i)
            m_fieldIndex[m_fields[i].name] = i;
    }
    // The hash knows the fields' exact spelling. A name in another case misses it and is found by
    // the slower comparison below at each call.
    const auto hit = m_fieldIndex.constFind(name);
    if (hit != m_fieldIndex.constEnd())
        return hit.value();
    // Names compare without regard to Latin case, as the engines do.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int CRecordset::RequireField(const QString& name) const
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw CDbException(QStringLiteral("在对应所需名称或序数的集合中，未找到项目(%1)。").arg(name));
    return i;
}

void CRecordset::CheckRow() const
{
    if (!m_pConn)
        throw CDbException(QStringLiteral("记录集未打开"));
    if (m_nPos < 0 || m_nPos >= m_rowIds.size() || m_deleted[m_nPos])
        throw CDbException(QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前的记录已被删除"));
}

void CRecordset::CheckUpdatable() const
{
    if (!m_bUpdatable)
        throw CDbException(QStringLiteral("记录集不能更新"));
}

// Cells lie row after row: with five columns, row 3 starts at cell 15. Callers run CheckRow first,
// so that m_nPos is a real row.
int CRecordset::RowSlot() const
{
    return m_nPos * m_nCols;
}

QVariant CRecordset::GetValue(int index) const
{
    CheckRow();
    // The key of a row whose write was sent ahead is not known yet. Reading it waits for the
    // engine's answer, so this const method can fill in rows, and throw when that write failed.
    if (GetField(index).autoNumber && !m_later.isEmpty())
        const_cast<CRecordset*>(this)->ResolveLater();
    return m_values.Value(size_t(RowSlot() + index));
}

QVariant CRecordset::GetValue(const QString& name) const
{
    CheckRow();
    const int index = RequireField(name);
    if (!m_later.isEmpty() && m_fields[index].autoNumber)
        const_cast<CRecordset*>(this)->ResolveLater();
    return m_values.Value(size_t(RowSlot() + index));
}

// The reference points into m_values, so it is to be used before the cells change again.
const CCell& CRecordset::CurrentCell(int index) const
{
    CheckRow();
    if (GetField(index).autoNumber && !m_later.isEmpty())
        const_cast<CRecordset*>(this)->ResolveLater();
    return m_values[size_t(RowSlot() + index)];
}

// Null and text that is no number count as 0, so a caller who must tell them from a real zero has
// to read the value itself.
double CRecordset::GetDouble(int index) const
{
    const CCell& c = CurrentCell(index);
    switch (c.kind) {
    case CCell::Null: return 0;
    case CCell::Integer: return double(c.i);
    case CCell::Double: return c.d;
    default: {
        const QVariant v = m_values.Value(c);
        if (v.typeId() == QMetaType::QString)
            return ValueText::ReadStored(v.toString()).value_or(0.0);
        return v.toDouble();
    }
    }
}

QString CRecordset::GetText(int index) const
{
    const CCell& c = CurrentCell(index);
    if (c.kind == CCell::Text)
        return QString::fromUtf8(c.p, qsizetype(c.size));
    return m_values.Value(c).toString();
}

// Compares the stored UTF-8 with the text directly, without making a string for each row; upper
// and lower case differ.
bool CRecordset::TextEquals(int index, QStringView text) const
{
    const CCell& c = CurrentCell(index);
    if (c.kind == CCell::Text)
        return QAnyStringView::equal(QUtf8StringView(c.p, qsizetype(c.size)), text);
    return m_values.Value(c).toString() == text;
}

// Looks for the bytes as they are, so case matters. No answer (nullopt) is not "no": it means the
// cell cannot be judged here, and the value has to be read. Unlike GetValueAt it resolves no
// awaited key, so it leaves the recordset unchanged.
std::optional<bool> CRecordset::TextContainsAt(int row, int index, QByteArrayView utf8) const
{
    if (row < 0 || row >= m_nLive || index < 0 || index >= m_nCols || m_nLive != int(m_rowIds.size()) ||
        (GetField(index).autoNumber && !m_later.isEmpty()))
        return std::nullopt; // outside, or rows deleted: the caller reads the value
    const CCell& c = m_values[size_t(row) * size_t(m_nCols) + size_t(index)];
    if (c.kind == CCell::Null)
        return utf8.isEmpty();
    if (c.kind != CCell::Text)
        return std::nullopt;
    return QByteArrayView(c.p, qsizetype(c.size)).contains(utf8);
}

// Reads by number among the live rows, from 0, without moving the cursor.
QVariant CRecordset::GetValueAt(int row, int index) const
{
    if (!m_pConn)
        throw CDbException(QStringLiteral("记录集未打开"));
    if (GetField(index).autoNumber && !m_later.isEmpty())
        const_cast<CRecordset*>(this)->ResolveLater();
    if (row < 0 || row >= m_nLive)
        throw CDbException(QStringLiteral("行%1超出范围(共%2行)").arg(row).arg(m_nLive));
    int stored = row;
    // With five rows stored and row 1 deleted, m_liveRows is 0, 2, 3, 4, so live row 1 is stored
    // row 2. AddNew, Delete and cancelling a new row make the list invalid.
    if (m_nLive != int(m_rowIds.size())) {
        // some rows are deleted: map live rows to stored ones, once after each change
        if (!m_liveRowsValid) {
            m_liveRows.clear();
            m_liveRows.reserve(size_t(m_nLive));
            for (int i = 0; i < int(m_rowIds.size()); ++i)
                if (!m_deleted[i])
                    m_liveRows.push_back(i);
            m_liveRowsValid = true;
        }
        stored = m_liveRows[size_t(row)];
    }
    return m_values.Value(size_t(stored) * size_t(m_nCols) + size_t(index));
}

void CRecordset::SetValue(const QString& name, const QVariant& value)
{
    SetValue(RequireField(name), value);
}

// Changes the row in memory; nothing reaches the database before Update.
void CRecordset::SetValue(int index, const QVariant& value)
{
    CheckRow();
    CheckUpdatable();
    const CDbField& f = GetField(index);
    if (f.autoNumber && !m_bNewRow) // a new row may take an explicit key
        throw CDbException(QStringLiteral("字段“%1”不能更新").arg(f.name));
    const QVariant v = ConvertForField(f, value);
    // The first change of an edit keeps the whole row as it was read, for CancelUpdate to put back
    // and for Update to compare with what is stored. A new row needs none: cancelling removes it.
    if (m_dirty.isEmpty() && !m_bNewRow) {
        m_saved.clear();
        for (int c = 0; c < m_nCols; ++c)
            m_saved.push_back(m_values[size_t(RowSlot() + c)]);
    }
    const size_t at = size_t(RowSlot() + index);
    // a value set earlier in this edit is no longer needed; the one read stays saved
    const CCell& cur = m_values[at];
    // A Variant cell refers to a slot in the store. Setting a field read as A to B and then to C
    // frees B's slot, while A's is still referred to by m_saved and must survive.
    if (cur.kind == CCell::Variant
        && !(m_saved.size() == size_t(m_nCols) && m_saved[size_t(index)].kind == CCell::Variant
             && m_saved[size_t(index)].slot == cur.slot))
        m_values.Release(cur);
    m_values.Set(at, v);
    if (!m_dirty.contains(index))
        m_dirty.append(index);
}

// Appends a row to the cells and makes it current, with identity 0 until it is written. The
// defaults put in are not marked as set, yet Update writes them because they are not null.
void CRecordset::AddNew()
{
    if (!m_pConn)
        throw CDbException(QStringLiteral("记录集未打开"));
    CheckUpdatable();
    FlushPending();
    m_saved.clear();
    m_rowIds.append(0);
    m_deleted.append(0);
    if (m_defaults.size() != m_nCols) {
        m_defaults.clear();
        for (const CDbField& f : std::as_const(m_fields))
            m_defaults.append(f.autoNumber ? QVariant() : DefaultValue(f));
    }
    const size_t base = m_values.size();
    m_values.resize(base + size_t(m_nCols));
    for (int c = 0; c < m_nCols; ++c)
        if (!m_defaults[c].isNull())
            m_values.Set(base + size_t(c), m_defaults[c]);
    ++m_nLive;
    m_liveRowsValid = false;
    m_nPos = int(m_rowIds.size()) - 1;
    m_bNewRow = true;
    m_dirty.clear();
}

// A new row is the last one stored, so cutting off the end removes it, and the cursor is left at
// EOF. For a changed row the saved cells are put back.
void CRecordset::CancelUpdate()
{
    if (m_bNewRow) {
        m_rowIds.removeLast();
        m_deleted.removeLast();
        m_values.resize(m_values.size() - size_t(m_nCols));
        --m_nLive;
        m_liveRowsValid = false;
        m_bNewRow = false;
        m_nPos = int(m_rowIds.size());
    } else if (!m_dirty.isEmpty() && m_saved.size() == size_t(m_nCols)) {
        for (int c = 0; c < m_nCols; ++c) {
            const size_t at = size_t(RowSlot() + c);
            const CCell& now = m_values[at];
            const CCell& was = m_saved[size_t(c)];
            // The slot is freed before Restore, because now refers to the very cell Restore
            // overwrites. A slot that the saved cell shares is kept, since the restored cell needs
            // it.
            if (now.kind == CCell::Variant && !(was.kind == CCell::Variant && was.slot == now.slot))
                m_values.Release(now);
            m_values.Restore(at, was);
        }
    }
    m_dirty.clear();
    m_saved.clear();
}

// The counterpart of CancelUpdate's release: here the new values stay, and the saved ones that the
// row no longer refers to are freed. It needs m_nPos still on the edited row.
void CRecordset::DropSaved()
{
    // after a write: the values read before the edit are no longer needed
    if (m_saved.size() == size_t(m_nCols) && m_nPos >= 0 && m_nPos < int(m_rowIds.size())) {
        for (int c = 0; c < m_nCols; ++c) {
            const CCell& was = m_saved[size_t(c)];
            const CCell& now = m_values[size_t(RowSlot() + c)];
            if (was.kind == CCell::Variant && !(now.kind == CCell::Variant && now.slot == was.slot))
                m_values.Release(was);
        }
    }
    m_saved.clear();
}

// Writes the current row by INSERT or UPDATE. A failure in a write carried out at once leaves the
// edit pending, so the caller can correct it and try again or call CancelUpdate.
void CRecordset::Update()
{
    CheckRow();
    CheckUpdatable();
    if (!m_bNewRow && m_dirty.isEmpty())
        return;
    CDbConnection& conn = *m_pConn;
    QMutexLocker lock(&conn.Mutex());
    if (!m_bNewRow && m_later.contains(m_nPos))
        ResolveLater(); // the row's identity is needed to find it
    CDbEngine& engine = conn.Eng();
    // Which columns this statement writes, as the key of its cached text.
    QByteArray& key = m_updateKey;
    // One mark for each column, then the kind of statement: with three columns, changing the
    // second gives "010U". Equal keys mean equal SQL for this table.
    key.fill('0', m_nCols + 1);
    key[m_nCols] = m_bNewRow ? 'I' : 'U';
    const int slot = RowSlot();
    bool explicitKey = false;
    if (m_bNewRow) {
        for (int c = 0; c < m_nCols; ++c) {
            // A field set to null on purpose is written as null, while one left null is omitted
            // and gets the database's default.
            const bool set = m_dirty.contains(c);
            if (m_fields[c].autoNumber) {
                // written only when the caller set it (an explicit key)
                if (!set || m_values[size_t(slot + c)].kind == CCell::Null)
                    continue;
                explicitKey = true;
            } else if (!set && m_values[size_t(slot + c)].kind == CCell::Null) {
                continue;
            }
            key[c] = '1';
        }
    } else {
        // Only the fields whose value changes are written and checked: a field set to
        // the value it held keeps whatever another user stored in it meanwhile.
        const bool haveSaved = m_saved.size() == size_t(m_nCols);
        bool any = false;
        for (int c : std::as_const(m_dirty)) {
            if (haveSaved) {
                const QVariant was = m_values.Value(m_saved[size_t(c)]);
                const QVariant now = m_values.Value(size_t(slot + c));
                // The types must match too, so the integer 1 replaced by the double 1.0 counts as
                // a change.
                if (was.isNull() == now.isNull() && was.typeId() == now.typeId() && was == now)
                    continue;
            }
            key[c] = '1';
            any = true;
        }
        if (!any) {
            m_dirty.clear();
            DropSaved();
            return;
        }
    }
    // Saving row after row with the same columns reuses one prepared statement. Another set of
    // columns, a new generation of the connection or its end makes it unusable.
    if (m_heldStmt && (m_heldKey != key || m_heldGeneration != conn.Generation() || m_heldAlive.expired()))
        ReleaseHeld();
    if (!m_heldStmt) {
        QString& sql = m_sqlCache[key];
        if (sql.isEmpty()) {
            QStringList cols, marks, unchanged;
            for (int c = 0; c < m_nCols; ++c) {
                if (key[c] != '1')
                    continue;
                const QString col = Quote(m_fields[c].name);
                cols << col;
                marks << QStringLiteral("?");
                // The optimistic condition: the field still holds the value read. IS
                // matches nulls too; a yes/no field compares as yes/no, whatever
                // non-zero number stands for yes.
                unchanged << (m_fields[c].type == adBoolean
                                  ? QStringLiteral("((%1<>0) %2 ?)").arg(col, engine.SameValueOperator())
                                  : QStringLiteral("%1 %2 ?").arg(col, engine.SameValueOperator()));
            }
            if (!m_bNewRow) {
                for (QString& col : cols)
                    col += QStringLiteral("=?");
                // Fixes the order of the parameters: new values, the row's identity, then the old
                // values. The binding below has to follow it.
                sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 AND %4")
                          .arg(Quote(m_strTable), cols.join(QLatin1Char(',')), engine.RowIdCondition(m_strTable),
                               unchanged.join(QStringLiteral(" AND ")));
            } else if (cols.isEmpty()) {
                // With no field to write a column list would be empty, which is not valid SQL, so
                // the row is made from defaults alone.
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Quote(m_strTable))
                    + engine.InsertReturning(m_strTable);
            } else {
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(Quote(m_strTable), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))
                    + engine.InsertReturning(m_strTable);
            }
            sql = conn.Translate(sql);
        }
        m_heldStmt = conn.HoldStatement(sql);
        m_heldKey = key;
        m_heldGeneration = conn.Generation();
        m_heldAlive = conn.AliveToken();
    }
    CDbStatement* stmt = m_heldStmt;
    qint64 id = 0;
    {
        // For the key "010U" parameter 1 is the second field's new value, 2 the row's identity and
        // 3 the value read.
        int n = 0;
        for (int c = 0; c < m_nCols; ++c)
            if (key[c] == '1')
                conn.Bind(stmt, ++n, m_values.Value(size_t(slot + c)));
        if (!m_bNewRow) {
            conn.Bind(stmt, ++n, QVariant(m_rowIds[m_nPos]));
            const bool haveSaved = m_saved.size() == size_t(m_nCols);
            for (int c = 0; c < m_nCols; ++c) {
                if (key[c] != '1')
                    continue;
                const QVariant old = m_values.Value(haveSaved ? m_saved[size_t(c)] : m_values[size_t(slot + c)]);
                // The condition compares (field<>0), which yields 1 or 0, so a yes stored as -1
                // has to be bound as 1 to match.
                if (m_fields[c].type == adBoolean && !old.isNull())
                    conn.Bind(stmt, ++n, QVariant(old.toBool() ? 1 : 0));
                else
                    conn.Bind(stmt, ++n, old);
            }
        }
        try {
            // Inside a unit of work the engine may send the write ahead and read its answer
            // with the next statement that waits: a failure (or, for a changed row, another
            // user's change) then throws there, and the unit of work cannot commit. A new
            // row's identity is filled in when it is first needed.
            if (!explicitKey) {
                if (std::shared_ptr<CDbLaterWrite> later = stmt->StepLater(m_bNewRow ? QString() : RowChangedByOthersText())) {
                    stmt->Reset();
                    if (m_bNewRow)
                        m_later.insert(m_nPos, later);
                    m_bNewRow = false;
                    m_dirty.clear();
                    DropSaved();
                    return;
                }
            }
            const bool returned = conn.Step(stmt);
            // The identity comes back as a row where the INSERT returns one, otherwise from the
            // engine. For an UPDATE it is not used.
            id = returned ? stmt->Value(0, adBigInt).toLongLong() : engine.LastInsertId();
        } catch (const CDbException& e) {
            // The statement is kept for the next write, so it is reset before the exception
            // leaves.
            stmt->Reset();
            if (explicitKey && e.Kind() == DbErrorKind::DuplicateKey)
                for (int c = 0; c < m_nCols; ++c)
                    if (m_fields[c].autoNumber)
                        throw CDbException(QStringLiteral("“%1”为%2的记录已存在")
                                               .arg(m_fields[c].name, m_values.Value(size_t(slot + c)).toString()));
            throw;
        }
        stmt->Reset();
    }
    if (m_bNewRow) {
        m_rowIds[m_nPos] = id;
        for (int c = 0; c < m_nCols; ++c)
            if (m_fields[c].autoNumber)
                m_values.Set(size_t(slot + c), QVariant(qlonglong(id)));
        if (explicitKey)
            for (int c = 0; c < m_nCols; ++c)
                if (m_fields[c].autoNumber)
                    conn.AfterExplicitKey(m_strTable, m_fields[c].name);
    } else if (engine.Changes() == 0) {
        throw CDbException(RowChangedByOthersText());
    }
    m_bNewRow = false;
    m_dirty.clear();
    DropSaved();
}

// Fills in the identities of new rows whose INSERT was sent ahead. One flush brings every
// outstanding answer, so the first unfinished write is reason enough to call it.
void CRecordset::ResolveLater()
{
    if (m_later.isEmpty() || !m_pConn)
        return;
    QMutexLocker lock(&m_pConn->Mutex());
    for (const auto& later : std::as_const(m_later))
        if (!later->done) {
            m_pConn->Eng().Flush();
            break;
        }
    // All writes are checked before any row is touched, so a failure leaves the rows and m_later
    // as they were.
    for (auto it = m_later.cbegin(); it != m_later.cend(); ++it) {
        if (!it.value()->done) // its batch was dropped with a rolled-back unit of work
            throw CDbException(QStringLiteral("保存失败，所有修改已撤消"));
    }
    for (auto it = m_later.cbegin(); it != m_later.cend(); ++it) {
        // The key is the stored row index, which stays right because Delete marks rows without
        // moving those behind them.
        const int row = it.key();
        const qint64 id = it.value()->id;
        m_rowIds[row] = id;
        for (int c = 0; c < m_nCols; ++c)
            if (m_fields[c].autoNumber)
                m_values.Set(size_t(row) * size_t(m_nCols) + size_t(c), QVariant(qlonglong(id)));
    }
    m_later.clear();
}

// Deletes by identity alone, without comparing the values read as Update does. The cursor stays on
// the deleted row, so reading fails until it moves. A new row not yet written is simply cancelled.
void CRecordset::Delete()
{
    CheckRow();
    CheckUpdatable();
    if (m_bNewRow) {
        CancelUpdate();
        return;
    }
    if (m_later.contains(m_nPos))
        ResolveLater();
    CDbConnection& conn = *m_pConn;
    // Runs before the row is marked, so a refused delete, for example by a foreign key, leaves it
    // live here.
    conn.Execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Quote(m_strTable), conn.Eng().RowIdCondition(m_strTable)),
                 {m_rowIds[m_nPos]});
    m_dirty.clear();
    m_saved.clear();
    m_deleted[m_nPos] = 1;
    --m_nLive;
    m_liveRowsValid = false;
}

QString CRecordset::SingleTableOf(const QString& sql)
{
    return SingleTableText(sql);
}

// Shared by the write carried out at once and the one sent ahead, so that both report the conflict
// in the same words.
QString RowChangedByOthersText()
{
    return QStringLiteral("数据已被其他用户修改，请刷新后再试");
}
