#include "db/PgEngine.h"

#include "db/DbErrors.h"

#include "db/PgDialect.h"
#include "db/PgColumnTypes.h"
#include "db/PgQueryCheck.h"
#include "db/QueryErrorText.h"
#include "db/PgQueryRoles.h"
#include "db/SqlDialect.h"
#include "db/ValueText.h"

#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>

#include <libpq-fe.h>

#include <charconv>
#include <clocale>
#include <mutex>
#include <ctime>

#include <cstdlib>
#include <cstring>

namespace {

// Type oids of the values the layer reads.
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26,
    kFloat4 = 700, kFloat8 = 701, kNumeric = 1700,
};

// A number as the server writes it ("12.5", "-3", "1e+20", "NaN", "Infinity"), read the same
// whatever the process's locale.
double ParseNumber(const char* text, int len)
{
    return ValueText::ReadStored(text, len).value_or(0.0);
}

qlonglong ParseInteger(const char* text, int len)
{
    return ValueText::ReadStoredInteger(text, len).value_or(0);
}

// Every unit of work takes this transaction lock first: a plain one alone, so that it runs
// apart from every other unit of work; one that locks the rows it changes itself shares
// it, so that such units run side by side but never beside a plain one.
constexpr const char* kWorkLock = "SELECT pg_advisory_xact_lock(7206010701)";
constexpr const char* kRowWorkLock = "SELECT pg_advisory_xact_lock_shared(7206010701)";
// A commit that does not wait for the disk: the server writes its log in order, so any later
// commit that waits makes it durable too.
constexpr const char* kNoDiskWait = "SET LOCAL synchronous_commit TO OFF";

// Statements kept prepared on the server by their text (those built with their values
// inside would fill it: past this many, the rest run unnamed).
constexpr qsizetype kMaxPrepared = 1000;
// Writes sent ahead before their answers are read: the answers wait in the socket's
// buffers meanwhile, which must not fill up.
constexpr size_t kMaxPending = 200;

const QString kWorkLost = QStringLiteral("保存失败，所有修改已撤消");

// A connection over the network without encryption is noted for the administrator; a
// local socket needs none.
void NotePlainConnection(PGconn* conn)
{
    const QString host = QString::fromUtf8(PQhost(conn));
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')))
        return;
    if (PQsslInUse(conn) || PQgssEncInUse(conn))
        return;
    DbNotePlainConnection(host + QLatin1Char(':') + QString::fromUtf8(PQport(conn)));
}

QString CleanMessage(const char* msg)
{
    QString s = QString::fromUtf8(msg ? msg : "").trimmed();
    static const QRegularExpression prefix(QStringLiteral("^(ERROR|FATAL|错误|致命错误):\\s*"));
    s.remove(prefix);
    return s;
}

QString DeclaredFromPgType(const QString& pgType)
{
    const QString t = pgType.trimmed().toLower();
    if (t == QLatin1String("bigint") || t == QLatin1String("integer"))
        return QStringLiteral("INTEGER");
    if (t == QLatin1String("smallint"))
        return QStringLiteral("SMALLINT");
    if (t == QLatin1String("double precision") || t == QLatin1String("real") || t.startsWith(QLatin1String("numeric")))
        return QStringLiteral("DOUBLE");
    if (t.startsWith(QLatin1String("character varying(")) || t.startsWith(QLatin1String("character(")))
        return QStringLiteral("VARCHAR") + t.mid(t.indexOf(QLatin1Char('(')));
    if (t == QLatin1String("bytea"))
        return QStringLiteral("BLOB");
    if (t == QLatin1String("boolean"))
        return QStringLiteral("BOOLEAN");
    if (t.startsWith(QLatin1String("timestamp")) || t == QLatin1String("date"))
        return QStringLiteral("DATETIME");
    return QStringLiteral("TEXT");
}

QString DeclaredFromOid(Oid oid)
{
    switch (oid) {
    case kInt2: return QStringLiteral("SMALLINT");
    case kInt4: case kInt8: case kOid: return QStringLiteral("INTEGER");
    case kFloat4: case kFloat8: case kNumeric: return QStringLiteral("DOUBLE");
    case kBytea: return QStringLiteral("BLOB");
    case kBool: return QStringLiteral("BOOLEAN");
    default: return {};
    }
}

// The default of a column as the catalogue writes it ("'abc'::character varying", "(-1)")
// in the plain form the layer reads ("'abc'", "-1").
QString PlainDefault(QString d)
{
    static const QRegularExpression cast(QStringLiteral("::[a-z ]+(\\(\\d+(,\\d+)?\\))?$"));
    for (;;) {
        d = d.trimmed();
        const QString before = d;
        d.remove(cast);
        if (d.startsWith(QLatin1Char('(')) && d.endsWith(QLatin1Char(')')))
            d = d.mid(1, d.size() - 2);
        if (d == before)
            return d;
    }
}

int CountParams(const QString& sql)
{
    int maxParam = 0;
    static const QRegularExpression re(QStringLiteral("\\$(\\d+)"));
    // Placeholders never stand inside quotes: skip quoted stretches.
    QString plain;
    QChar quote;
    for (QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            plain += QLatin1Char(' ');
            continue;
        }
        plain += c;
    }
    for (auto it = re.globalMatch(plain); it.hasNext();)
        maxParam = std::max(maxParam, it.next().captured(1).toInt());
    return maxParam;
}

// True when the server ended the session with this answer (an error of severity FATAL or
// PANIC: an administrator ended it, the server shuts down), or libpq found the connection
// closed.
bool SessionEnded(PGconn* conn, PGresult* res)
{
    if (PQstatus(conn) == CONNECTION_BAD)
        return true;
    const char* severity = res ? PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
    return severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0);
}

DbErrorKind KindOf(PGresult* res)
{
    if (!res)
        return DbErrorKind::Other;
    return DbServerErrorKind(PQresultErrorField(res, PG_DIAG_SQLSTATE),
                             QString::fromUtf8(PQresultErrorMessage(res)));
}

// Refuses a text holding more than one statement.
void CheckOneStatement(const QString& sql)
{
    const QStringList parts = PgDialect::SplitScript(sql);
    if (parts.size() > 1)
        throw CDbException(DbSecondStatementText(parts.mid(1).join(QStringLiteral("; "))));
}

// A value as the server reads a parameter's text: false for null (out then untouched).
bool ParamText(const QVariant& v, QByteArray& out)
{
    if (v.isNull() || !v.isValid())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        out = v.toBool() ? QByteArrayLiteral("-1") : QByteArrayLiteral("0");
        break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
        out = QByteArray::number(v.toLongLong());
        break;
    case QMetaType::Double: case QMetaType::Float:
        out = QByteArray::number(v.toDouble(), 'g', 17);
        break;
    case QMetaType::QDate:
        out = SqlDialect::FormatStoredDate(QDateTime(v.toDate(), QTime(0, 0))).toUtf8();
        break;
    case QMetaType::QDateTime:
        out = SqlDialect::FormatStoredDate(v.toDateTime()).toUtf8();
        break;
    case QMetaType::QByteArray:
        out = QByteArrayLiteral("\\x") + v.toByteArray().toHex();
        break;
    default:
        out = v.toString().toUtf8();
        break;
    }
    return true;
}

// The parameters' texts as libpq takes them: null where nulls marks the parameter null.
QVarLengthArray<const char*, 32> ParamPointers(const QList<QByteArray>& params, const QList<bool>* nulls)
{
    QVarLengthArray<const char*, 32> values(params.size());
    for (int i = 0; i < params.size(); ++i)
        values[i] = (nulls && i < nulls->size() && (*nulls)[i]) ? nullptr : params[i].constData();
    return values;
}

class CPgStatement final : public CDbStatement {
public:
    CPgStatement(CPgEngine& engine, const QString& sql, bool readOnly = false, const QStringList& readable = {},
                 bool maySlice = false)
        : m_engine(engine), m_strSql(sql), m_nParams(CountParams(sql)), m_bReadOnly(readOnly),
          m_bMaySlice(maySlice && (!readOnly || !readable.isEmpty())), m_readable(readable)
    {
        m_params.resize(m_nParams);
        m_nulls.fill(true, m_nParams);
    }
    ~CPgStatement() override { Clear(); }

    int ParamCount() const override { return m_nParams; }

    void Bind(int index, const QVariant& v) override
    {
        if (index < 1 || index > m_nParams)
            throw CDbException(QStringLiteral("参数序号%1超出范围").arg(index));
        m_nulls[index - 1] = !ParamText(v, m_params[index - 1]);
    }

    bool Step() override
    {
        if (!m_res) {
            // a query limited to some tables is checked before it runs (with the opening of its
            // slices when it is read in slices)
            const bool limited = (m_bReadOnly && !m_readable.isEmpty()) || m_engine.TypedStatements();
            try {
                if (m_bMaySlice && m_engine.CanReadInSlices())
                    m_res = m_engine.OpenSlices(m_strSql, m_params, m_nulls);
                m_bSlices = m_res != nullptr;
                if (!m_res)
                    m_res = m_engine.Run(m_strSql, m_params, m_nulls, m_bReadOnly);
            } catch (const CDbException& e) {
                if (limited)
                    throw m_engine.OperatorsFailure(e, m_strSql);
                throw;
            }
            m_nRows = PQntuples(m_res);
            m_nRow = -1;
            const int cols = PQnfields(m_res);
            m_types.resize(cols);
            for (int c = 0; c < cols; ++c)
                m_types[c] = PQftype(m_res, c);
            EndSlicesAfterLast();
        }
        if (m_nRow < m_nRows)
            ++m_nRow;
        if (m_nRow == m_nRows && m_bSlices) {
            // the slice is read: the next one takes its place
            PGresult* next = nullptr;
            try {
                next = m_engine.NextSlice(m_strSql);
            } catch (const CDbException& e) {
                m_bSlices = false; // the engine has ended the read's transaction
                if ((m_bReadOnly && !m_readable.isEmpty()) || m_engine.TypedStatements())
                    throw m_engine.OperatorsFailure(e, m_strSql);
                throw;
            }
            PQclear(m_res);
            m_res = next;
            m_nRows = PQntuples(m_res);
            m_nRow = 0;
            EndSlicesAfterLast();
        }
        return m_nRow < m_nRows;
    }

    int ColumnCount() const override { return m_res ? PQnfields(m_res) : 0; }
    QString ColumnName(int col) const override
    {
        return m_res ? QString::fromUtf8(PQfname(m_res, col)) : QString();
    }
    QString ColumnDeclType(int col) const override
    {
        if (!m_res)
            return {};
        const Oid table = PQftable(m_res, col);
        if (table != InvalidOid) {
            const QString d = m_engine.DeclaredTypeOf(table, PQftablecol(m_res, col));
            if (!d.isEmpty())
                return d;
        }
        return DeclaredFromOid(m_types[col]);
    }

    QVariant Value(int col, int kind) const override
    {
        if (PQgetisnull(m_res, m_nRow, col))
            return {};
        const char* text = PQgetvalue(m_res, m_nRow, col);
        const int len = PQgetlength(m_res, m_nRow, col);
        switch (m_types[col]) {
        case kInt2: case kInt4: case kInt8: case kOid: {
            const qlonglong v = ParseInteger(text, len);
            if (kind == adBoolean)
                return QVariant(v != 0);
            if (kind == adDouble || kind == adSingle || kind == adCurrency)
                return QVariant(double(v));
            return QVariant(v);
        }
        case kFloat4: case kFloat8: case kNumeric: {
            const double v = ParseNumber(text, len);
            if (kind == adBoolean)
                return QVariant(v != 0);
            return QVariant(v);
        }
        case kBool:
            return QVariant(text[0] == 't');
        case kBytea: {
            size_t n = 0;
            unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
            QByteArray b(reinterpret_cast<const char*>(raw), qsizetype(n));
            PQfreemem(raw);
            return b;
        }
        default:
            return QString::fromUtf8(text, len);
        }
    }

    void RawValue(int col, int kind, CDbRawValue& out) const override
    {
        if (PQgetisnull(m_res, m_nRow, col)) {
            out.kind = CDbRawValue::Null;
            return;
        }
        const char* text = PQgetvalue(m_res, m_nRow, col);
        const int len = PQgetlength(m_res, m_nRow, col);
        switch (m_types[col]) {
        case kInt2: case kInt4: case kInt8: case kOid: {
            out.SetInteger(ParseInteger(text, len), kind);
            return;
        }
        case kFloat4: case kFloat8: case kNumeric:
            out.SetDouble(ParseNumber(text, len), kind);
            return;
        case kBool:
            out.kind = CDbRawValue::Bool;
            out.b = text[0] == 't';
            return;
        case kBytea: {
            if (m_unescaped)
                PQfreemem(m_unescaped);
            size_t n = 0;
            m_unescaped = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
            out.kind = CDbRawValue::Blob;
            out.data = reinterpret_cast<const char*>(m_unescaped);
            out.size = qsizetype(n);
            return;
        }
        default:
            out.kind = CDbRawValue::Text;
            out.data = text;
            out.size = len;
            return;
        }
    }

    int ValueKind(int col) const override
    {
        if (PQgetisnull(m_res, m_nRow, col))
            return adEmpty;
        switch (m_types[col]) {
        case kInt2: case kInt4: case kInt8: case kOid: case kBool: return adInteger;
        case kFloat4: case kFloat8: case kNumeric: return adDouble;
        case kBytea: return adLongVarBinary;
        default: return adVarWChar;
        }
    }

    void Reset() override
    {
        Clear();
        m_nulls.fill(true, m_nParams);
    }

    std::shared_ptr<CDbLaterWrite> StepLater(const QString& noRowText) override
    {
        if (m_bReadOnly || m_res)
            return nullptr;
        return m_engine.SendLater(m_strSql, m_params, m_nulls, noRowText);
    }

private:
    // A slice shorter than a whole one is the last: the read's transaction ends at once.
    void EndSlicesAfterLast()
    {
        if (m_bSlices && m_nRows < m_engine.SliceRows()) {
            m_bSlices = false;
            m_engine.EndSlices(true);
        }
    }

    void Clear()
    {
        if (m_bSlices) {
            // left before its last row: the cursor and its transaction go
            m_bSlices = false;
            m_engine.EndSlices(false);
        }
        if (m_unescaped)
            PQfreemem(m_unescaped);
        m_unescaped = nullptr;
        if (m_res)
            PQclear(m_res);
        m_res = nullptr;
        m_nRows = 0;
        m_nRow = -1;
    }

    CPgEngine& m_engine;
    QString m_strSql;
    int m_nParams = 0;
    bool m_bReadOnly = false;
    bool m_bMaySlice = false; // may be read in slices (CPgEngine::ReadInSlices)
    bool m_bSlices = false;   // being read in slices: more may follow m_res
    QStringList m_readable;
    QList<QByteArray> m_params;
    QList<bool> m_nulls;
    PGresult* m_res = nullptr;
    int m_nRows = 0;
    int m_nRow = -1;
    QVector<Oid> m_types;
    mutable unsigned char* m_unescaped = nullptr; // the bytes RawValue gave last
};

void NoticeSink(void*, const PGresult*) {}

// libpq's texts are told apart by their English words (DbErrors), and the operator reads the
// program's own Chinese messages; libpq translates its texts to the language of the
// process's LC_MESSAGES (a German or Chinese desktop), so the process keeps its messages
// untranslated before the first connection.
void KeepLibpqMessagesUntranslated()
{
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_MESSAGES, "C"); });
}

} // namespace

CPgEngine::CPgEngine(const QString& conninfo, const CDbLogin& login)
    : m_strConninfo(conninfo)
{
    KeepLibpqMessagesUntranslated();
    if (login.IsEmpty() && login.application.isEmpty()) {
        m_conn = PQconnectdb(conninfo.toUtf8().constData());
    } else {
        // conninfo as the first dbname, expanded; the role, its password and the session's
        // name after it win
        const QByteArray info = conninfo.toUtf8(), user = login.user.toUtf8(),
                         application = login.application.toUtf8();
        std::vector<const char*> keys{"dbname"}, values{info.constData()};
        if (!login.IsEmpty()) {
            keys.insert(keys.end(), {"user", "password"});
            values.insert(values.end(), {user.constData(), login.password.constData()});
        }
        if (!application.isEmpty()) {
            keys.push_back("application_name");
            values.push_back(application.constData());
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        m_conn = PQconnectdbParams(keys.data(), values.data(), 1);
    }
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString err = m_conn ? CleanMessage(PQerrorMessage(m_conn)) : QStringLiteral("内存不足");
        if (m_conn)
            PQfinish(m_conn);
        m_conn = nullptr;
        throw DbEngineError(DbConnectErrorKind(err), QStringLiteral("无法连接数据库服务器: %1").arg(err));
    }
    PQsetNoticeReceiver(m_conn, NoticeSink, nullptr);
    NotePlainConnection(m_conn);
    m_bOwnLogin = !login.IsEmpty();
    try {
        ExecRaw(Settings());
    } catch (...) {
        // no engine is made: its session goes with it (no destructor runs for it)
        PQfinish(m_conn);
        m_conn = nullptr;
        throw;
    }
    if (m_bOwnLogin)
        m_nTimeLimitMs = 0;
}

QString CPgEngine::SessionSettings()
{
    // Now() and Date() of typed queries are the workstation's local time, as on a file: the
    // session runs at the workstation's present offset from UTC.
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const long offset = local.tm_gmtoff / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    // (a backslash in a quoted text is the backslash, as the program and the check of an
    // operator's statement read it, whatever the role or the database stores)
    return QStringLiteral("SET client_encoding='UTF8'; SET client_min_messages=warning; "
                          "SET standard_conforming_strings=on; "
                          "SET extra_float_digits=1; SET TIME ZONE INTERVAL '%1' HOUR TO MINUTE; "
                          "SET lock_timeout=%2")
        .arg(zone)
        .arg(DbLockWaitMs());
}

QString CPgEngine::Settings() const
{
    if (!m_bOwnLogin)
        return SessionSettings();
    // (no compiling of the statement's expressions: the server compiles a long expression for
    // minutes in a step that neither the stop nor the time limit reaches)
    return SessionSettings() + QStringLiteral("; SET default_transaction_read_only=on; SET statement_timeout=0; SET jit=off");
}

CPgEngine::~CPgEngine()
{
    if (m_conn)
        PQfinish(m_conn);
}

QString CPgEngine::Location() const
{
    if (!m_conn)
        return {};
    return QStringLiteral("%1:%2/%3").arg(QString::fromUtf8(PQhost(m_conn)), QString::fromUtf8(PQport(m_conn)),
                                          QString::fromUtf8(PQdb(m_conn)));
}

QString CPgEngine::ErrorText() const
{
    return m_conn ? CleanMessage(PQerrorMessage(m_conn)) : QStringLiteral("数据库未打开");
}

QString CPgEngine::Translate(const QString& sql, const QSet<QString>& dateColumns) const
{
    return PgDialect::Translate(sql, dateColumns);
}

QString CPgEngine::Translate(const QString& sql) const
{
    return PgDialect::Translate(sql);
}

QStringList CPgEngine::TranslateScript(const QString& script) const
{
    return PgDialect::TranslateScript(script);
}

std::unique_ptr<CDbStatement> CPgEngine::Prepare(const QString& sql)
{
    if (sql.trimmed().isEmpty())
        throw CDbException(QStringLiteral("空的SQL语句"));
    CheckOneStatement(sql);
    return std::make_unique<CPgStatement>(*this, sql, false, QStringList(), true);
}

std::unique_ptr<CDbStatement> CPgEngine::PrepareCatalog(const QString& sql)
{
    return std::make_unique<CPgStatement>(*this, sql);
}

std::unique_ptr<CDbStatement> CPgEngine::PrepareReadOnly(const QString& sql, const QStringList& readable)
{
    // the server's read-only transaction refuses every write
    if (sql.trimmed().isEmpty())
        throw CDbException(QStringLiteral("空的SQL语句"));
    // an operator's query: the text the server would receive, read by the server's own
    // parser here, before any of it is sent (a server plans a statement before it runs, and
    // planning already calls the functions whose arguments are constants)
    if (!readable.isEmpty()) {
        // (its columns as long as their types let them be; its check ends at the stop of
        // the read it is for)
        QString refused;
        try {
            refused = PgQueryCheck::Refusal(sql, readable, m_stopSlices, PgColumnTypes::Of(*this, readable));
        } catch (const PgValueBound::CheckStopped&) {
            throw CDbException(QStringLiteral("查询已停止"));
        }
        if (!refused.isEmpty())
            throw CDbException(refused);
    } else {
        CheckOneStatement(sql);
    }
    // a query limited to some tables (an operator's) may be read in slices, in the
    // read-only transaction of its cursor
    return std::make_unique<CPgStatement>(*this, sql, true, readable, true);
}

CDbException CPgEngine::OperatorsFailure(const CDbException& e, const QString& sql) const
{
    // the server's own text may quote what the statement computed: an error of the statement
    // is told by its SQLSTATE and place alone
    // (a typed statement's broken key or missing column is its own mistake too)
    const bool own = e.Kind() == DbErrorKind::Other
        || (m_bTyped && (e.Kind() == DbErrorKind::DuplicateKey || e.Kind() == DbErrorKind::StaleSchema));
    if (!own || !QueryErrorText::IsStatementError(m_strFailState))
        return e;
    return CDbException(QueryErrorText::ServerError(m_strFailState, sql, m_nFailPlace));
}

void CPgEngine::NoteFailure(const PGresult* res)
{
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char* place = res ? PQresultErrorField(res, PG_DIAG_STATEMENT_POSITION) : nullptr;
    m_strFailState = QString::fromLatin1(state ? state : "");
    m_nFailPlace = place ? QByteArray(place).toInt() : 0;
}

void CPgEngine::LimitStatementTime(int ms)
{
    ms = std::max(0, ms);
    if (ms == m_nTimeLimitMs)
        return;
    ExecRaw(QStringLiteral("SET statement_timeout = %1").arg(ms));
    m_nTimeLimitMs = ms;
}

QString CPgEngine::HiddenColumn() const
{
    return QLatin1String(PgDialect::kRowIdColumn);
}

PGresult* CPgEngine::Run(const QString& sql, const QList<QByteArray>& params, const QList<bool>& nulls,
                         bool readOnly)
{
    if (!m_conn)
        throw CDbException(QStringLiteral("数据库未打开"));
    RefuseAfterSessionLoss();
    if (readOnly) {
        // The server itself refuses every write of a read-only transaction (or of a
        // read-only stretch of the open one, undone afterwards).
        Flush();
        const bool inWork = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
        ExecRaw(inWork ? QStringLiteral("SAVEPOINT vendaron_ro; SET LOCAL transaction_read_only = on")
                       : QStringLiteral("BEGIN READ ONLY"));
        PGresult* res = nullptr;
        QString refused;
        try {
            res = Run(sql, params, nulls, false);
            if (PQnfields(res) == 0)
                refused = DbReadOnlyRefusedText() + QStringLiteral(" [") + sql + QLatin1Char(']');
        } catch (const CDbException& e) {
            refused = e.Description().contains(QLatin1String("read-only"))
                ? DbReadOnlyRefusedText() + QStringLiteral(" [") + sql + QLatin1Char(']')
                : e.Description();
        }
        try {
            ExecRaw(inWork ? QStringLiteral("ROLLBACK TO SAVEPOINT vendaron_ro; RELEASE SAVEPOINT vendaron_ro")
                           : QStringLiteral("ROLLBACK"));
        } catch (const CDbException& e) {
            // Inside a unit of work the read-only stretch that could not be undone (its
            // session ended with it, or the server refused) leaves the unit unable to go on:
            // its loss is the read's failure, whatever the read returned. Outside one the
            // read has its rows, and the next statement runs on a new session.
            if (inWork) {
                if (res)
                    PQclear(res);
                NoteLost(e);
                throw CDbException(m_strLost.isEmpty() ? e.Description() : m_strLost,
                                   m_strLost.isEmpty() ? e.Kind() : m_lostKind);
            }
        }
        if (!refused.isEmpty()) {
            if (res)
                PQclear(res);
            throw CDbException(refused);
        }
        return res;
    }
    PGresult* res = nullptr;
    if (m_bBatch) {
        // the writes sent ahead go first, in the same request
        res = EndBatch(sql, &params, &nulls);
    } else {
        ReplaceEndedSession();
        const auto values = ParamPointers(params, &nulls);
        ++m_nRoundTrips;
        auto known = m_prepared.constFind(sql);
        if (known != m_prepared.constEnd()) {
            res = PQexecPrepared(m_conn, known->constData(), int(params.size()), values.data(), nullptr, nullptr, 0);
        } else {
            res = RunNamed(sql, sql.toUtf8(), int(params.size()), values.data());
        }
    }
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        const QString err = res ? CleanMessage(PQresultErrorMessage(res)) : ErrorText();
        const DbErrorKind kind = FailureKind(res);
        const bool ended = SessionEnded(m_conn, res);
        NoteFailure(res);
        if (res)
            PQclear(res);
        if (ended)
            ThrowSessionEnded(err);
        throw DbEngineError(kind, err, sql);
    }
    NoteChanges(res);
    return res;
}

PGresult* CPgEngine::RunNamed(const QString& sql, const QByteArray& utf8, int nParams, const char* const* values)
{
    // Only statements that write rows: a query's result columns would be fixed at the
    // first run, and "SELECT *" must see columns added later.
    if (m_prepared.size() >= kMaxPrepared || !WritesRows(sql))
        return PQexecParams(m_conn, utf8.constData(), nParams, nullptr, values, nullptr, nullptr, 0);
    const QByteArray name = QByteArrayLiteral("vendaron_") + QByteArray::number(++m_nNames);
    ++m_nRoundTrips;
    PGresult* res = PQprepare(m_conn, name.constData(), utf8.constData(), nParams, nullptr);
    // A statement the server refuses fails here with the message and state it would have
    // failed with when run.
    if (!res || PQresultStatus(res) != PGRES_COMMAND_OK)
        return res;
    PQclear(res);
    m_prepared.insert(sql, name);
    return PQexecPrepared(m_conn, name.constData(), nParams, values, nullptr, nullptr, 0);
}

namespace {
constexpr const char* kSliceCursor = "vendaron_slices";

} // namespace

void CPgEngine::ReadInSlices(int sliceRows, std::function<bool()> stop, bool closedAfter)
{
    m_nSliceRows = std::max(0, sliceRows);
    m_stopSlices = std::move(stop);
    m_bClosedAfter = closedAfter;
}

bool CPgEngine::CanReadInSlices() const
{
    return m_nSliceRows > 0 && m_conn && !m_bSlicing && !m_bBatch && !m_bInWork
        && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

void CPgEngine::StopIfAsked() const
{
    // a read given up on or past its time limit is not run again whole
    if (m_stopSlices && m_stopSlices())
        throw CDbException(QStringLiteral("读取已停止"));
}

PGresult* CPgEngine::OpenSlices(const QString& sql, const QList<QByteArray>& params, const QList<bool>& nulls)
{
    if (!CanReadInSlices())
        return nullptr;
    const QByteArray query = sql.toUtf8();
    // One request opens the read-only transaction and gives it the plan the query has when
    // read whole (a cursor would otherwise favour plans that give the first rows early).
    const std::vector<Together> opening{{QByteArrayLiteral("BEGIN READ ONLY")},
                                        {QByteArrayLiteral("SET LOCAL cursor_tuple_fraction = 1")}};
    std::vector<PGresult*> opened = RunTogether(opening);
    bool begun = opened.size() == opening.size();
    for (PGresult* r : opened) {
        if (!r || PQresultStatus(r) != PGRES_COMMAND_OK)
            begun = false;
        if (r)
            PQclear(r);
    }
    if (!begun) {
        // the statement runs whole and meets its failure there
        EndSlices(false);
        StopIfAsked();
        return nullptr;
    }
    m_bSlicing = true;
    // the cursor and its first slice, in one request
    const QByteArray declare = QByteArrayLiteral("DECLARE ") + kSliceCursor + " NO SCROLL CURSOR FOR " + query;
    std::vector<PGresult*> first = RunTogether({{declare, &params, &nulls}, {FetchSliceText()}});
    const bool declared = !first.empty() && first[0] && PQresultStatus(first[0]) == PGRES_COMMAND_OK;
    PGresult* res = first.size() > 1 ? first[1] : nullptr;
    // planned again for the cursor, it may meet the time limit there: not run again whole
    const char* declareState = !declared && !first.empty() && first[0] ? PQresultErrorField(first[0], PG_DIAG_SQLSTATE)
                                                                        : nullptr;
    if (declareState && std::strcmp(declareState, "57014") == 0) {
        const QString err = CleanMessage(PQresultErrorMessage(first[0]));
        PQclear(first[0]);
        if (res)
            PQclear(res);
        EndSlices(false);
        throw DbEngineError(DbErrorKind::Timeout, err, sql);
    }
    if (!first.empty() && first[0])
        PQclear(first[0]);
    if (!declared) {
        // not a query a cursor takes, or one that fails: run whole, it fails as it always has
        if (res)
            PQclear(res);
        if (m_conn && PQstatus(m_conn) == CONNECTION_BAD) {
            m_bSlicing = false;
            LoseConnection(ErrorText());
        }
        EndSlices(false);
        StopIfAsked();
        return nullptr;
    }
    if (res && PQresultStatus(res) == PGRES_TUPLES_OK)
        return res;
    // a query cancelled or stopped by its time limit while it ran is not run again whole
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (state && std::strcmp(state, "57014") == 0) {
        const QString err = CleanMessage(PQresultErrorMessage(res));
        const DbErrorKind kind = FailureKind(res);
        PQclear(res);
        EndSlices(false);
        throw DbEngineError(kind, err, sql);
    }
    // the first slice fails (also for a query that must not run read-only): the same
    // holds as above
    if (res)
        PQclear(res);
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        m_bSlicing = false;
        LoseConnection(ErrorText());
    }
    EndSlices(false);
    StopIfAsked();
    return nullptr;
}

QByteArray CPgEngine::FetchSliceText() const
{
    return QByteArrayLiteral("FETCH FORWARD ") + QByteArray::number(m_nSliceRows) + " FROM " + kSliceCursor;
}

std::vector<PGresult*> CPgEngine::RunTogether(const std::vector<Together>& statements)
{
    std::vector<PGresult*> results;
    if (!m_conn || m_bBatch || PQenterPipelineMode(m_conn) != 1)
        return results;
    size_t sent = 0;
    for (const Together& s : statements) {
        const auto values = s.params ? ParamPointers(*s.params, s.nulls) : QVarLengthArray<const char*, 32>();
        if (PQsendQueryParams(m_conn, s.sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)
            != 1)
            break;
        ++sent;
    }
    ++m_nRoundTrips;
    if (PQpipelineSync(m_conn) != 1) {
        LoseConnection(ErrorText());
        return results;
    }
    // each answer is followed by an empty one; the sync's own comes last
    for (size_t i = 0; i < sent; ++i) {
        PGresult* r = PQgetResult(m_conn);
        if (!r)
            break;
        results.push_back(r);
        while (PGresult* extra = PQgetResult(m_conn))
            PQclear(extra);
    }
    bool synced = false;
    while (results.size() == sent) {
        PGresult* r = PQgetResult(m_conn);
        if (!r)
            break;
        synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (synced)
            break;
    }
    const bool ended = synced && PQexitPipelineMode(m_conn) == 1;
    if (ended && sent == statements.size())
        return results;
    // the connection broke on the way (or would not take every statement)
    const QString why = ErrorText();
    if (PQstatus(m_conn) == CONNECTION_BAD || !ended)
        LoseConnection(why);
    return results;
}

PGresult* CPgEngine::NextSlice(const QString& sql)
{
    if (m_stopSlices && m_stopSlices()) {
        EndSlices(false);
        throw CDbException(QStringLiteral("读取已停止"));
    }
    ++m_nRoundTrips;
    PGresult* res = PQexec(m_conn, FetchSliceText().constData());
    if (res && PQresultStatus(res) == PGRES_TUPLES_OK)
        return res;
    // the query's own failure, reported as a whole read reports it
    const QString err = res ? CleanMessage(PQresultErrorMessage(res)) : ErrorText();
    const DbErrorKind kind = FailureKind(res);
    const bool ended = SessionEnded(m_conn, res);
    NoteFailure(res);
    if (res)
        PQclear(res);
    if (ended) {
        m_bSlicing = false;
        ThrowSessionEnded(err);
    }
    EndSlices(false);
    throw DbEngineError(kind, err, sql);
}

void CPgEngine::EndSlices(bool complete)
{
    m_bSlicing = false;
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD || PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        return;
    if (complete && m_bClosedAfter)
        return; // a read-only transaction: it ends with the session, a moment later
    ++m_nRoundTrips;
    if (PGresult* res = PQexec(m_conn, complete ? "COMMIT" : "ROLLBACK"))
        PQclear(res);
}

void CPgEngine::NoteChanges(PGresult* res)
{
    const char* n = PQcmdTuples(res);
    m_nChanges = (n && *n) ? ParseInteger(n, int(std::strlen(n))) : 0;
}

void CPgEngine::ExecRaw(const QString& sql)
{
    if (!m_conn)
        throw CDbException(QStringLiteral("数据库未打开"));
    RefuseAfterSessionLoss();
    Flush();
    ReplaceEndedSession();
    ++m_nRoundTrips;
    PGresult* res = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && st != PGRES_EMPTY_QUERY) {
        const QString err = res ? CleanMessage(PQresultErrorMessage(res)) : ErrorText();
        const DbErrorKind kind = FailureKind(res);
        const bool ended = SessionEnded(m_conn, res);
        NoteFailure(res);
        if (res)
            PQclear(res);
        if (ended)
            ThrowSessionEnded(err);
        if (m_bTyped)
            throw OperatorsFailure(DbEngineError(kind, err), sql);
        throw DbEngineError(kind, err);
    }
    NoteChanges(res);
    PQclear(res);
}

bool CPgEngine::WritesRows(const QString& sql) const
{
    qsizetype i = 0;
    while (i < sql.size() && sql.at(i).isSpace())
        ++i;
    const QStringView head = QStringView(sql).mid(i, 7);
    return head.startsWith(QLatin1String("INSERT "), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("UPDATE "), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("DELETE "), Qt::CaseInsensitive);
}

void CPgEngine::ThrowSessionEnded(const QString& why)
{
    LoseConnection(why);
    if (m_bInWork)
        throw CDbException(m_strLost, m_lostKind);
    // no unit of work was open: the statement failed, and the next one runs on a new
    // session. When the server took the new session at once, the connection was lost and
    // is back: what the statement was part of did not complete, and doing it again works.
    if (PQstatus(m_conn) == CONNECTION_OK)
        throw CDbException(DbSessionLostText(why), DbErrorKind::Unreachable);
    throw DbEngineError(DbErrorKind::Unreachable, why);
}

void CPgEngine::RefuseAfterSessionLoss() const
{
    // The unit's session has gone with its transaction: a statement sent now would run on
    // the new session outside any transaction and be committed on its own.
    if (m_bInWork && m_bSessionLost)
        throw CDbException(m_strLost, m_lostKind);
}

void CPgEngine::ReplaceEndedSession()
{
    // a session found closed, or a pipeline an ended session left unfinished outside a batch
    if (!m_conn || m_bBatch
        || (PQstatus(m_conn) != CONNECTION_BAD && PQpipelineStatus(m_conn) == PQ_PIPELINE_OFF))
        return;
    if (m_bInWork)
        ThrowSessionEnded(ErrorText()); // the unit of work went with the session
    LoseConnection(ErrorText());
}

void CPgEngine::LoseConnection(const QString& why)
{
    // The server went away: one reconnect; the open transaction is lost with the old
    // session, and the new session knows none of the prepared statements.
    PQreset(m_conn);
    m_nTimeLimitMs = -1; // a new session
    m_prepared.clear();
    m_preparing.clear();
    m_pending.clear();
    m_bBatch = false;
    if (PQstatus(m_conn) == CONNECTION_OK) {
        // the new session gets the settings every session of the program has
        if (PGresult* res = PQexec(m_conn, Settings().toUtf8().constData())) {
            if (m_bOwnLogin && PQresultStatus(res) == PGRES_COMMAND_OK)
                m_nTimeLimitMs = 0;
            PQclear(res);
        }
    }
    if (m_bInWork)
        m_bSessionLost = true;
    if (m_bInWork && m_strLost.isEmpty()) {
        // what the operator reads: the save did not complete, and what to check
        m_strLostWhy = why;
        m_strLost = DbWorkLostText(why);
        m_lostKind = DbErrorKind::Unreachable;
    }
}

bool CPgEngine::StartBatch()
{
    if (m_bBatch)
        return true;
    if (!m_conn || PQenterPipelineMode(m_conn) != 1)
        return false;
    m_bBatch = true;
    return true;
}

void CPgEngine::SendPrepared(const QString& sql, int nParams, const char* const* values)
{
    QByteArray name = m_prepared.value(sql);
    if (name.isEmpty())
        name = m_preparing.value(sql);
    if (name.isEmpty() && WritesRows(sql) && m_prepared.size() + m_preparing.size() < kMaxPrepared) {
        name = QByteArrayLiteral("vendaron_") + QByteArray::number(++m_nNames);
        if (PQsendPrepare(m_conn, name.constData(), sql.toUtf8().constData(), nParams, nullptr) != 1)
            ThrowSendFailed(sql);
        m_preparing.insert(sql, name);
        Pending p;
        p.what = Pending::Prepare;
        p.sql = sql;
        p.name = name;
        m_pending.push_back(std::move(p));
    }
    const int sent = name.isEmpty()
        ? PQsendQueryParams(m_conn, sql.toUtf8().constData(), nParams, nullptr, values, nullptr, nullptr, 0)
        : PQsendQueryPrepared(m_conn, name.constData(), nParams, values, nullptr, nullptr, 0);
    if (sent != 1)
        ThrowSendFailed(sql);
}

void CPgEngine::ThrowSendFailed(const QString& sql)
{
    // a session found ended (the server or the network ended it after the last answer) is
    // the session's loss, told as every other statement that meets it tells it
    if (PQstatus(m_conn) == CONNECTION_BAD)
        ThrowSessionEnded(ErrorText());
    throw CDbException(ErrorText() + QStringLiteral(" [") + sql + QLatin1Char(']'));
}

std::shared_ptr<CDbLaterWrite> CPgEngine::SendLater(const QString& sql, const QList<QByteArray>& params,
                                                    const QList<bool>& nulls, const QString& noRowText)
{
    if (!m_conn || !m_bInWork || !WritesRows(sql))
        return nullptr;
    RefuseAfterSessionLoss();
    if (m_pending.size() >= kMaxPending)
        Flush();
    if (!StartBatch())
        return nullptr;
    const auto values = ParamPointers(params, &nulls);
    SendPrepared(sql, int(params.size()), values.data());
    Pending p;
    p.what = Pending::Write;
    p.sql = sql;
    p.noRowText = noRowText;
    p.out = std::make_shared<CDbLaterWrite>();
    m_pending.push_back(p);
    // on its way at once, so that the server works on it while the caller goes on
    PQflush(m_conn);
    return p.out;
}

namespace {

// A value's text in a row of COPY's text format: null as \N; a backslash, a tab, a line feed
// and a carriage return escaped, so that no value can end its field or row.
void AppendCopyValue(QByteArray& row, const QVariant& v, QByteArray& text)
{
    const int type = v.typeId();
    if ((type == QMetaType::Double || type == QMetaType::Float) && !v.isNull()) {
        // the shortest text that reads back as the same double (the columns it goes to are
        // doubles): no escape needed
        row += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    }
    if (!ParamText(v, text)) {
        row += "\\N";
        return;
    }
    for (const char c : std::as_const(text)) {
        switch (c) {
        case '\\': row += "\\\\"; break;
        case '\t': row += "\\t"; break;
        case '\n': row += "\\n"; break;
        case '\r': row += "\\r"; break;
        default: row += c; break;
        }
    }
}

// The pieces a COPY's text is sent in.
constexpr qsizetype kCopyChunk = 256 * 1024;

// One row of a COPY's text: the row's first columns values, a short row taking null for the
// rest.
void AppendCopyRow(QByteArray& data, const QVariantList& row, qsizetype columns, QByteArray& text)
{
    static const QVariant kNull;
    for (qsizetype c = 0; c < columns; ++c) {
        if (c > 0)
            data += '\t';
        AppendCopyValue(data, c < row.size() ? row[c] : kNull, text);
    }
    data += '\n';
}

} // namespace

void CPgEngine::AddRowsInBulk(const QString& table, const QStringList& columns, const QList<QVariantList>& rows)
{
    qsizetype next = 0;
    QByteArray data, text;
    data.reserve(kCopyChunk + 4096);
    CopyIn(table, columns, rows.isEmpty(), [&]() -> QByteArrayView {
        data.clear();
        for (; next < rows.size() && data.size() < kCopyChunk; ++next)
            AppendCopyRow(data, rows[next], columns.size(), text);
        return data;
    });
}

QByteArray CPgEngine::CopyText(const QList<QVariantList>& rows, qsizetype columns)
{
    QByteArray data, text;
    for (const QVariantList& row : rows)
        AppendCopyRow(data, row, columns, text);
    return data;
}

void CPgEngine::AddCopyText(const QString& table, const QStringList& columns, const QByteArray& text)
{
    qsizetype at = 0;
    CopyIn(table, columns, text.isEmpty(), [&]() -> QByteArrayView {
        const QByteArrayView piece(text.constData() + at, std::min(kCopyChunk, text.size() - at));
        at += piece.size();
        return piece;
    });
}

void CPgEngine::CopyIn(const QString& table, const QStringList& columns, bool empty,
                       const std::function<QByteArrayView()>& next)
{
    if (!m_conn)
        throw CDbException(QStringLiteral("数据库未打开"));
    if (empty || columns.isEmpty())
        return;
    RefuseAfterSessionLoss();
    Flush(); // COPY takes no part in a batch: the writes sent ahead are answered first
    QStringList quoted;
    for (const QString& c : columns)
        quoted << DbQuoteName(FoldName(c));
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(DbQuoteName(FoldName(table)), quoted.join(QLatin1Char(',')));
    QString error;
    DbErrorKind kind = DbErrorKind::Other;
    ++m_nRoundTrips;
    PGresult* res = PQexec(m_conn, sql.toUtf8().constData());
    if (!res || PQresultStatus(res) != PGRES_COPY_IN) {
        error = res ? CleanMessage(PQresultErrorMessage(res)) : ErrorText();
        kind = FailureKind(res);
        if (res)
            PQclear(res);
    } else {
        PQclear(res);
        for (QByteArrayView piece = next(); !piece.isEmpty(); piece = next()) {
            if (PQputCopyData(m_conn, piece.data(), int(piece.size())) != 1) {
                error = ErrorText();
                break;
            }
        }
        if (PQputCopyEnd(m_conn, error.isEmpty() ? nullptr : "stopped") != 1 && error.isEmpty())
            error = ErrorText();
        while (PGresult* r = PQgetResult(m_conn)) {
            if (error.isEmpty() && PQresultStatus(r) != PGRES_COMMAND_OK) {
                error = CleanMessage(PQresultErrorMessage(r));
                kind = FailureKind(r);
            } else if (PQresultStatus(r) == PGRES_COMMAND_OK) {
                NoteChanges(r);
            }
            PQclear(r);
        }
    }
    if (error.isEmpty())
        return;
    if (PQstatus(m_conn) == CONNECTION_BAD || kind == DbErrorKind::Unreachable)
        ThrowSessionEnded(error);
    const CDbException failure = DbEngineError(kind, error, sql);
    NoteLost(failure);
    throw failure;
}

PGresult* CPgEngine::EndBatch(const QString& sql, const QList<QByteArray>* params, const QList<bool>* nulls)
{
    if (!m_bBatch)
        return nullptr;
    const bool own = params != nullptr;
    if (own) {
        const auto values = ParamPointers(*params, nulls);
        SendPrepared(sql, int(params->size()), values.data());
    }
    std::vector<Pending> pending;
    pending.swap(m_pending);
    m_preparing.clear();
    QString error;
    QString errorSql; // the statement that failed, when the server said which
    DbErrorKind kind = DbErrorKind::Other;
    bool lost = false;
    bool ended = false; // an answer that ended the session
    m_bEndedBeforeLast = false;
    if (PQpipelineSync(m_conn) != 1) {
        error = ErrorText();
        lost = true;
    } else {
        ++m_nRoundTrips;
    }
    // The answers come in the order sent, each followed by an empty one. After a failure
    // the server skips the rest up to the sync: they answer "aborted".
    for (Pending& p : pending) {
        if (lost)
            break;
        PGresult* r = PQgetResult(m_conn);
        if (!r) {
            if (error.isEmpty())
                error = ErrorText();
            lost = true;
            break;
        }
        const ExecStatusType st = PQresultStatus(r);
        if (SessionEnded(m_conn, r)) {
            ended = true;
            // the server's own word that it ended the session on this statement: what was
            // sent after it (the COMMIT) never ran
            if (PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED))
                m_bEndedBeforeLast = true;
        }
        if (error.isEmpty()) {
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                error = CleanMessage(PQresultErrorMessage(r));
                errorSql = p.sql;
                kind = FailureKind(r);
            } else if (p.what == Pending::Prepare) {
                m_prepared.insert(p.sql, p.name);
            } else if (p.what == Pending::Write) {
                const char* n = PQcmdTuples(r);
                const qint64 changed = (n && *n) ? ParseInteger(n, int(std::strlen(n))) : 0;
                if (!p.noRowText.isEmpty() && changed == 0) {
                    error = p.noRowText;
                } else {
                    if (PQntuples(r) > 0 && PQnfields(r) > 0)
                        p.out->id = ParseInteger(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
                    p.out->done = true;
                    m_nChanges = changed;
                }
            }
        }
        PQclear(r);
        while (PGresult* extra = PQgetResult(m_conn))
            PQclear(extra);
    }
    PGresult* res = nullptr;
    if (own && !lost) {
        res = PQgetResult(m_conn);
        if (res && SessionEnded(m_conn, res)) {
            ended = true;
            if (error.isEmpty())
                error = CleanMessage(PQresultErrorMessage(res));
        }
        while (PGresult* extra = PQgetResult(m_conn))
            PQclear(extra);
    }
    // the sync's own answer
    while (!lost) {
        PGresult* r = PQgetResult(m_conn);
        if (!r) {
            if (PQstatus(m_conn) == CONNECTION_BAD) {
                lost = true;
                if (error.isEmpty())
                    error = ErrorText();
            }
            break;
        }
        const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (sync)
            break;
    }
    // a session the server ended, or whose answers stopped short of the sync, leaves the
    // pipeline unfinished for good: it is replaced
    if (!lost && (ended || PQexitPipelineMode(m_conn) != 1)) {
        lost = true;
        if (error.isEmpty())
            error = ErrorText();
    }
    m_bBatch = false;
    if (lost) {
        if (res)
            PQclear(res);
        ThrowSessionEnded(error.isEmpty() ? kWorkLost : error);
    }
    if (!error.isEmpty()) {
        if (res)
            PQclear(res);
        // the transaction cannot be committed any more (the server aborted it, or a row
        // it had to change was changed by another user)
        if (m_bInWork && m_strLost.isEmpty()) {
            m_strLost = DbEngineError(kind, error, errorSql).Description();
            m_lostKind = kind;
        }
        throw DbEngineError(kind, error, errorSql);
    }
    return res;
}

void CPgEngine::Flush()
{
    if (m_bBatch)
        EndBatch();
}

DbErrorKind CPgEngine::FailureKind(PGresult* res)
{
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    if (m_bInWork && state && (std::strcmp(state, "40P01") == 0 || std::strcmp(state, "40001") == 0))
        m_bConflict = true; // deadlock, serialisation failure
    return KindOf(res);
}

void CPgEngine::FlushCheckedWrites()
{
    for (const Pending& p : m_pending)
        if (!p.noRowText.isEmpty()) {
            Flush();
            return;
        }
}

void CPgEngine::Begin()
{
    const bool rows = m_bNextRowLocked;
    const bool noDiskWait = m_bNextNoDiskWait;
    m_bNextRowLocked = false;
    m_bNextNoDiskWait = false;
    m_locked.clear();
    BeginWith(rows ? kRowWorkLock : kWorkLock, noDiskWait);
}

QVector<QVector<qlonglong>> CPgEngine::LockRows(const QString& lockingQuery)
{
    if (!m_conn)
        throw CDbException(QStringLiteral("数据库未打开"));
    // One round trip: a savepoint, the lock, the savepoint let go. A deadlock or a
    // serialisation failure undoes the lock alone (the server has already let the other
    // transaction go on) and asks it once more, behind the other.
    RefuseAfterSessionLoss();
    const QString sql = QStringLiteral("SAVEPOINT vendaron_lock; ") + lockingQuery
                        + QStringLiteral("; RELEASE SAVEPOINT vendaron_lock");
    Flush(); // the writes sent ahead answer first, with their own failures
    const QByteArray text = sql.toUtf8();
    for (int attempt = 0;; ++attempt) {
        ++m_nRoundTrips;
        QVector<QVector<qlonglong>> locked;
        PGresult* res = nullptr; // the first failure
        bool answered = false;
        if (PQsendQuery(m_conn, text.constData()) == 1) {
            while (PGresult* r = PQgetResult(m_conn)) {
                answered = true;
                const ExecStatusType st = PQresultStatus(r);
                if (st == PGRES_TUPLES_OK && !res) {
                    QVector<qlonglong> keys;
                    const int n = PQntuples(r);
                    keys.reserve(n);
                    for (int i = 0; i < n; ++i)
                        if (PQnfields(r) > 0 && !PQgetisnull(r, i, 0) && PQgetlength(r, i, 0) > 0)
                            keys << ParseInteger(PQgetvalue(r, i, 0), PQgetlength(r, i, 0));
                    locked << keys;
                    PQclear(r);
                } else if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && !res) {
                    res = r;
                } else {
                    PQclear(r);
                }
            }
        }
        if (answered && !res)
            return locked;
        const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
        const QString err = res ? CleanMessage(PQresultErrorMessage(res)) : ErrorText();
        const DbErrorKind kind = FailureKind(res);
        if (res)
            PQclear(res);
        const CDbException failure = DbEngineError(kind, err);
        if (PQstatus(m_conn) == CONNECTION_BAD || kind == DbErrorKind::Unreachable)
            ThrowSessionEnded(err);
        if (PQtransactionStatus(m_conn) != PQTRANS_INERROR) {
            NoteLost(failure);
            throw failure;
        }
        ExecRaw(QStringLiteral("ROLLBACK TO SAVEPOINT vendaron_lock; RELEASE SAVEPOINT vendaron_lock"));
        const bool conflict = state == "40P01" || state == "40001"; // deadlock, serialisation
        if (!conflict || attempt > 0) {
            NoteLost(failure);
            throw failure;
        }
    }
}

void CPgEngine::NoteLost(const CDbException& e)
{
    if (m_bInWork && m_strLost.isEmpty()) {
        m_strLost = e.Description();
        m_lostKind = e.Kind();
    }
}

void CPgEngine::BeginWith(const char* workLock, bool noDiskWait)
{
    m_strLost.clear();
    m_bSessionLost = false;
    m_bConflict = false;
    m_lostKind = DbErrorKind::Other;
    ReplaceEndedSession();
    const char* const commitWait = noDiskWait ? kNoDiskWait : nullptr;
    if (m_conn && !m_bBatch && PQtransactionStatus(m_conn) == PQTRANS_IDLE && StartBatch()) {
        // sent ahead: it goes to the server with the first statement that waits
        for (const char* sql : {"BEGIN", workLock, commitWait}) {
            if (!sql)
                continue;
            if (PQsendQueryParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
                DropBatch();
                throw CDbException(ErrorText());
            }
            Pending p;
            p.sql = QString::fromLatin1(sql);
            m_pending.push_back(p);
        }
        m_bInWork = true;
        return;
    }
    ExecRaw(QStringLiteral("BEGIN; ") + QLatin1String(workLock)
            + (commitWait ? QStringLiteral("; ") + QLatin1String(commitWait) : QString()));
    m_bInWork = true;
}

void CPgEngine::Commit()
{
    if (!m_conn)
        throw CDbException(QStringLiteral("数据库未打开"));
    // A write that had to change a row is checked before anything is committed.
    for (const Pending& p : m_pending)
        if (!p.noRowText.isEmpty()) {
            Flush();
            break;
        }
    if (!m_strLost.isEmpty())
        throw CDbException(m_strLost, m_lostKind);
    PGresult* res = nullptr;
    if (m_bBatch) {
        const QList<QByteArray> none;
        try {
            res = EndBatch(QStringLiteral("COMMIT"), &none, nullptr);
        } catch (const CDbException&) {
            // the connection broke with the COMMIT on its way: nobody knows whether it arrived,
            // unless the server ended the session on a statement before it
            if (m_lostKind == DbErrorKind::Unreachable && !m_bEndedBeforeLast)
                throw CDbException(DbCommitUnknownText(m_strLostWhy), DbErrorKind::Unreachable);
            throw;
        }
    } else {
        ++m_nRoundTrips;
        res = PQexec(m_conn, "COMMIT");
    }
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    const bool ok = st == PGRES_COMMAND_OK;
    const bool commitEnded = !ok && SessionEnded(m_conn, res);
    QString err = ok ? QString() : (res ? CleanMessage(PQresultErrorMessage(res)) : ErrorText());
    if (!ok && res)
        FailureKind(res);
    // A transaction that a failed statement left aborted "commits" as a rollback.
    if (ok && qstrcmp(PQcmdStatus(res), "ROLLBACK") == 0)
        err = m_strLost.isEmpty() ? kWorkLost : m_strLost;
    if (res)
        PQclear(res);
    if (!err.isEmpty()) {
        if (commitEnded || PQstatus(m_conn) == CONNECTION_BAD) {
            LoseConnection(err);
            throw CDbException(DbCommitUnknownText(err), DbErrorKind::Unreachable);
        }
        throw CDbException(err);
    }
    m_bInWork = false;
}

void CPgEngine::DropBatch()
{
    try {
        EndBatch();
    } catch (const CDbException&) {
    }
}

void CPgEngine::Rollback()
{
    if (!m_conn)
        return;
    DropBatch();
    // a unit whose session ended has nothing left to undo: the new session holds no
    // transaction of it
    if (!m_bSessionLost) {
        ++m_nRoundTrips;
        PGresult* res = PQexec(m_conn, "ROLLBACK");
        if (res)
            PQclear(res);
    }
    m_bInWork = false;
    m_bSessionLost = false;
    m_strLost.clear();
    m_strLostWhy.clear();
}

QString CPgEngine::FoldName(const QString& name) const
{
    return PgDialect::FoldName(name);
}

QStringList CPgEngine::TableNames()
{
    QStringList names;
    auto st = PrepareCatalog(QStringLiteral("SELECT c.relname FROM pg_class c WHERE c.relkind IN ('r','p') "
                                     "AND pg_table_is_visible(c.oid) AND c.relnamespace <> 'pg_catalog'::regnamespace "
                                     "AND c.relnamespace <> 'information_schema'::regnamespace ORDER BY 1"));
    while (st->Step())
        names << st->Value(0, adVarWChar).toString();
    return names;
}

bool CPgEngine::TableExists(const QString& name)
{
    auto st = PrepareCatalog(QStringLiteral("SELECT 1 FROM pg_class c WHERE c.relname=$1 AND c.relkind IN ('r','p') "
                                     "AND pg_table_is_visible(c.oid)"));
    st->Bind(1, FoldName(name));
    return st->Step();
}

QVector<CDbField> CPgEngine::Columns(const QString& table)
{
    QVector<CDbField> cols;
    auto st = PrepareCatalog(QStringLiteral(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), col_description(a.attrelid, a.attnum), "
        "pg_get_expr(d.adbin, d.adrelid), a.attidentity "
        "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE a.attrelid = (SELECT c.oid FROM pg_class c WHERE c.relname = $1 AND c.relkind IN ('r','p') "
        "AND pg_table_is_visible(c.oid) LIMIT 1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    st->Bind(1, FoldName(table));
    while (st->Step()) {
        CDbField f;
        f.name = st->Value(0, adVarWChar).toString();
        if (f.name == QLatin1String(PgDialect::kRowIdColumn))
            continue;
        const QString comment = st->Value(2, adVarWChar).toString();
        f.declaredType = comment.isEmpty() ? DeclaredFromPgType(st->Value(1, adVarWChar).toString()) : comment;
        f.defaultText = PlainDefault(st->Value(3, adVarWChar).toString());
        DbClassifyDeclaredType(f.declaredType, f.type, f.definedSize);
        f.autoNumber = !st->Value(4, adVarWChar).toString().isEmpty();
        if (f.autoNumber)
            f.defaultText.clear();
        cols << f;
    }
    return cols;
}

QSet<QString> CPgEngine::DateColumns()
{
    QSet<QString> dates;
    auto st = PrepareCatalog(QStringLiteral(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), col_description(a.attrelid, a.attnum) "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "WHERE c.relkind IN ('r','p') AND c.relnamespace = 'public'::regnamespace AND a.attnum > 0 "
        "AND NOT a.attisdropped"));
    while (st->Step()) {
        const QString comment = st->Value(2, adVarWChar).toString();
        int type = adEmpty, size = 0;
        DbClassifyDeclaredType(comment.isEmpty() ? DeclaredFromPgType(st->Value(1, adVarWChar).toString()) : comment,
                               type, size);
        if (type == adDate)
            dates.insert(st->Value(0, adVarWChar).toString().toLower());
    }
    return dates;
}

QString CPgEngine::RowIdColumn(const QString& table)
{
    const QString key = FoldName(table);
    auto it = m_rowIdColumn.constFind(key);
    if (it != m_rowIdColumn.constEnd())
        return *it;
    auto st = PrepareCatalog(QStringLiteral(
        "SELECT a.attname FROM pg_attribute a WHERE a.attrelid = (SELECT c.oid FROM pg_class c WHERE "
        "c.relname = $1 AND c.relkind IN ('r','p') AND pg_table_is_visible(c.oid) LIMIT 1) AND a.attnum > 0 "
        "AND NOT a.attisdropped AND a.attidentity <> '' ORDER BY (a.attname = '_rid') DESC, a.attnum LIMIT 1"));
    st->Bind(1, key);
    if (!st->Step())
        throw CDbException(QStringLiteral("表“%1”没有行标识，不能更新").arg(table));
    const QString col = st->Value(0, adVarWChar).toString();
    m_rowIdColumn.insert(key, col);
    return col;
}

QString CPgEngine::RowSelectList(const QString& table, const QVector<CDbField>&)
{
    return DbQuoteName(RowIdColumn(table)) + QStringLiteral(", *");
}

QString CPgEngine::StoredOrder(const QString& table)
{
    return DbQuoteName(RowIdColumn(table));
}

QString CPgEngine::RowIdCondition(const QString& table)
{
    return DbQuoteName(RowIdColumn(table)) + QStringLiteral("=?");
}

QString CPgEngine::InsertReturning(const QString& table)
{
    return QStringLiteral(" RETURNING ") + DbQuoteName(RowIdColumn(table));
}

void CPgEngine::SyncAutoNumber(const QString& table, const QString& column)
{
    const QString t = DbQuoteName(FoldName(table));
    const QString c = DbQuoteName(FoldName(column));
    QString lit = t;
    lit.replace(QLatin1Char('\''), QLatin1String("''"));
    QString colLit = FoldName(column);
    colLit.replace(QLatin1Char('\''), QLatin1String("''"));
    ExecRaw(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), COALESCE((SELECT max(%3) FROM %4), 0) + 1, false)")
                .arg(lit, colLit, c, t));
}

QString CPgEngine::DeclaredTypeOf(unsigned tableOid, int attnum)
{
    const auto keyOf = [tableOid](int n) { return (quint64(tableOid) << 16) | quint64(n & 0xffff); };
    const quint64 key = keyOf(attnum);
    auto it = m_declared.constFind(key);
    if (it != m_declared.constEnd())
        return *it;
    // every column of the table in one round trip: a result's columns are asked one by one
    auto st = PrepareCatalog(QStringLiteral("SELECT attnum, col_description(attrelid, attnum), format_type(atttypid, atttypmod) "
                                     "FROM pg_attribute WHERE attrelid=$1::oid AND attnum > 0"));
    st->Bind(1, qlonglong(tableOid));
    while (st->Step()) {
        QString d = st->Value(1, adVarWChar).toString();
        if (d.isEmpty())
            d = DeclaredFromPgType(st->Value(2, adVarWChar).toString());
        m_declared.insert(keyOf(int(st->Value(0, adInteger).toLongLong())), d);
    }
    it = m_declared.constFind(key);
    if (it != m_declared.constEnd())
        return *it;
    m_declared.insert(key, QString());
    return {};
}

QString CPgEngine::QuoteIdent(const QString& name)
{
    return DbQuoteName(name);
}

namespace {
// One kept maintenance connection per conninfo: making and dropping databases is frequent
// in the tests, and a connection costs a server process each time.
QMutex g_maintenanceMutex;
QHash<QString, PGconn*> g_maintenance;
// Closes the kept connections when the program ends.
struct CloseMaintenanceAtExit {
    ~CloseMaintenanceAtExit() { CPgEngine::CloseMaintenanceConnections(); }
} g_closeMaintenanceAtExit;

PGconn* Maintenance(const QString& conninfo)
{
    if (PGconn* kept = g_maintenance.value(conninfo)) {
        if (PQstatus(kept) == CONNECTION_OK)
            return kept;
        PQfinish(kept);
        g_maintenance.remove(conninfo);
    }
    KeepLibpqMessagesUntranslated();
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    if (!c || PQstatus(c) != CONNECTION_OK) {
        const QString err = c ? CleanMessage(PQerrorMessage(c)) : QString();
        if (c)
            PQfinish(c);
        throw DbEngineError(DbConnectErrorKind(err), QStringLiteral("无法连接数据库服务器: %1").arg(err));
    }
    PQsetNoticeReceiver(c, NoticeSink, nullptr);
    NotePlainConnection(c);
    g_maintenance.insert(conninfo, c);
    return c;
}

// Runs sql, statements on whole databases, on the maintenance connection c: empty when it
// ran, else why not. A database another session is connected to (which the server refuses to
// rename, drop or copy) is told in the operator's words, whatever the server's own text says;
// *inUse tells that case apart.
QString RunOn(PGconn* c, const QString& sql, bool* inUse = nullptr)
{
    PGresult* res = PQexec(c, sql.toUtf8().constData());
    QString err;
    bool busy = false;
    if (!res || (PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK)) {
        const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        busy = state && qstrcmp(state, "55006") == 0; // object in use
        if (busy)
            err = CPgEngine::DatabaseInUseText();
        else
            err = res ? CleanMessage(PQresultErrorMessage(res)) : CleanMessage(PQerrorMessage(c));
    }
    if (res)
        PQclear(res);
    if (inUse)
        *inUse = busy;
    return err;
}
} // namespace

namespace {
// A database's comment stays with the database it was set on: a copy made from a template
// takes its template's comment here, so what the comment records holds for the copy too.
void CopyComment(PGconn* c, const QString& from, const QString& to)
{
    const QByteArray name = from.toUtf8();
    const char* values[] = {name.constData()};
    PGresult* res = PQexecParams(c, "SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname=$1",
                                 1, nullptr, values, nullptr, nullptr, 0);
    QString note;
    if (res && PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1 && !PQgetisnull(res, 0, 0))
        note = QString::fromUtf8(PQgetvalue(res, 0, 0));
    if (res)
        PQclear(res);
    if (note.isEmpty())
        return;
    char* literal = PQescapeLiteral(c, note.toUtf8().constData(), size_t(note.toUtf8().size()));
    if (!literal)
        return;
    const QString err = RunOn(c, QStringLiteral("COMMENT ON DATABASE %1 IS %2")
                                     .arg(CPgEngine::QuoteIdent(to), QString::fromUtf8(literal)));
    PQfreemem(literal);
    if (!err.isEmpty())
        throw CDbException(QStringLiteral("无法创建数据库“%1”: %2").arg(to, err));
}
} // namespace

void CPgEngine::CreateDatabase(const QString& conninfo, const QString& name, const QString& templateName)
{
    QMutexLocker lock(&g_maintenanceMutex);
    PGconn* c = Maintenance(conninfo);
    QString sql = QStringLiteral("CREATE DATABASE %1").arg(QuoteIdent(name));
    if (!templateName.isEmpty())
        // Copying the files is much quicker than logging the whole template for a small one.
        sql += QStringLiteral(" TEMPLATE %1 STRATEGY FILE_COPY").arg(QuoteIdent(templateName));
    QString err;
    // A template that another session is just copying or reading is busy for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        bool busy = false;
        err = RunOn(c, sql, &busy);
        if (!busy)
            break;
        QThread::msleep(100);
    }
    if (!err.isEmpty())
        throw CDbException(QStringLiteral("无法创建数据库“%1”: %2").arg(name, err));
    if (!templateName.isEmpty())
        CopyComment(c, templateName, name);
}

void CPgEngine::DropDatabase(const QString& conninfo, const QString& name, bool force)
{
    QMutexLocker lock(&g_maintenanceMutex);
    PGconn* c = Maintenance(conninfo);
    QString err = RunOn(c, QStringLiteral("DROP DATABASE IF EXISTS %1%2")
                               .arg(QuoteIdent(name), force ? QStringLiteral(" WITH (FORCE)") : QString()));
    if (!err.isEmpty() && force) {
        // FORCE refuses a role that is no superuser when the server's own worker (autovacuum)
        // is in the database at that moment; the plain drop ends such a worker itself and
        // waits a moment for sessions on their way out
        err = RunOn(c, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QuoteIdent(name)));
    }
    if (!err.isEmpty())
        throw CDbException(QStringLiteral("无法删除数据库“%1”: %2").arg(name, err));
}

void CPgEngine::RenameDatabases(const QString& conninfo, const QList<QPair<QString, QString>>& renames)
{
    QStringList sql;
    for (const auto& [from, to] : renames)
        sql << QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(QuoteIdent(from), QuoteIdent(to));
    QMutexLocker lock(&g_maintenanceMutex);
    // one statement text: the server runs it as one transaction, every rename or none
    const QString err = RunOn(Maintenance(conninfo), sql.join(QStringLiteral("; ")));
    if (!err.isEmpty())
        throw CDbException(err);
}

QString CPgEngine::DatabaseInUseText()
{
    return QStringLiteral("另一个会话仍在使用帐套的数据库（别的工作站、程序或查询还连接着它），服务器不能给它改名、"
                          "复制或删除它：请让这些连接先断开，再试一次。");
}

void CPgEngine::CloseMaintenanceConnections()
{
    QMutexLocker lock(&g_maintenanceMutex);
    for (PGconn* c : std::as_const(g_maintenance))
        PQfinish(c);
    g_maintenance.clear();
}

bool CPgEngine::DatabaseExists(const QString& conninfo, const QString& name)
{
    QMutexLocker lock(&g_maintenanceMutex);
    PGconn* c = Maintenance(conninfo);
    const QByteArray n = name.toUtf8();
    const char* values[1] = {n.constData()};
    PGresult* res = PQexecParams(c, "SELECT 1 FROM pg_database WHERE datname=$1", 1, nullptr, values, nullptr,
                                 nullptr, 0);
    const bool found = res && PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0;
    if (res)
        PQclear(res);
    return found;
}
