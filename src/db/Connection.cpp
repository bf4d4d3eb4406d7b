#include "db/Connection.h"

#include "db/DbValues.h"
#include "db/SqlDialect.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {
QAtomicInt g_nextConnection;

// True when the text from p to end holds nothing but blanks, ';' and comments.
bool OnlyBlanksAndComments(const char* p, const char* end)
{
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/'))
                ++p;
            p = p + 1 < end ? p + 2 : end;
        } else {
            return false;
        }
    }
    return true;
}

// What a read-only query may do while it is prepared: read tables and call functions;
// of the pragmas only those that describe the schema, and none that sets a value.
int ReadOnlyAuthorizer(void*, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_PRAGMA: {
        if (arg2 || !arg1)
            return SQLITE_DENY;
        static const char* const allowed[] = {"table_info", "table_xinfo", "index_list", "index_info",
                                              "foreign_key_list", "table_list"};
        for (const char* name : allowed)
            if (sqlite3_stricmp(arg1, name) == 0)
                return SQLITE_OK;
        return SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

const QString kReadOnlyRefused = QStringLiteral("只读查询只能执行一条查询语句，不能修改数据");

bool IsSchemaStatement(const QString& sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER"))
        || head.startsWith(QLatin1String("DROP"));
}
} // namespace

void DbClassifyDeclaredType(const QString& declaredIn, int& type, int& definedSize)
{
    const QString declared = declaredIn.trimmed().toUpper();
    definedSize = 0;
    static const QRegularExpression sized(QStringLiteral("\\(\\s*(\\d+)"));
    const auto m = sized.match(declared);
    const int size = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (declared.isEmpty() || declared.startsWith(QLatin1String("VARCHAR"))
        || declared.startsWith(QLatin1String("NVARCHAR")) || declared.startsWith(QLatin1String("TEXT("))) {
        type = adVarWChar;
        definedSize = size > 0 ? size : 255;
    } else if (declared.startsWith(QLatin1String("CHAR")) || declared.startsWith(QLatin1String("NCHAR"))) {
        type = adWChar;
        definedSize = size > 0 ? size : 255;
    } else if (declared == QLatin1String("TEXT") || declared == QLatin1String("MEMO")
               || declared == QLatin1String("LONGTEXT")) {
        type = adLongVarWChar;
        definedSize = 1073741823;
    } else if (declared.startsWith(QLatin1String("SMALLINT")) || declared == QLatin1String("SHORT")) {
        type = adSmallInt;
        definedSize = 2;
    } else if (declared.startsWith(QLatin1String("BIGINT"))) {
        type = adBigInt;
        definedSize = 8;
    } else if (declared.contains(QLatin1String("INT")) || declared == QLatin1String("LONG")
               || declared == QLatin1String("COUNTER") || declared == QLatin1String("AUTOINCREMENT")) {
        type = adInteger;
        definedSize = 4;
    } else if (declared.startsWith(QLatin1String("FLOAT")) || declared == QLatin1String("SINGLE")
               || declared == QLatin1String("REAL4")) {
        type = adSingle;
        definedSize = 4;
    } else if (declared.startsWith(QLatin1String("DOUBLE")) || declared == QLatin1String("REAL")
               || declared.startsWith(QLatin1String("NUMERIC")) || declared.startsWith(QLatin1String("DECIMAL"))) {
        type = adDouble;
        definedSize = 8;
    } else if (declared.startsWith(QLatin1String("CURRENCY")) || declared == QLatin1String("MONEY")) {
        type = adCurrency;
        definedSize = 8;
    } else if (declared.startsWith(QLatin1String("DATE")) || declared.startsWith(QLatin1String("TIME"))) {
        type = adDate;
        definedSize = 8;
    } else if (declared.startsWith(QLatin1String("BOOL")) || declared == QLatin1String("BIT")
               || declared == QLatin1String("YESNO") || declared == QLatin1String("LOGICAL")) {
        type = adBoolean;
        definedSize = 2;
    } else if (declared.startsWith(QLatin1String("BLOB")) || declared.startsWith(QLatin1String("IMAGE"))
               || declared.startsWith(QLatin1String("LONGBINARY")) || declared.startsWith(QLatin1String("OLE"))) {
        type = adLongVarBinary;
        definedSize = 1073741823;
    } else {
        type = adVarWChar;
        definedSize = size > 0 ? size : 255;
    }
}

bool DbIsNumericType(int type)
{
    switch (type) {
    case adSmallInt: case adInteger: case adSingle: case adDouble: case adCurrency:
    case adBoolean: case adBigInt:
        return true;
    default:
        return false;
    }
}

CDbConnection::CDbConnection()
    : m_strConnectionName(QStringLiteral("vendaron-%1").arg(g_nextConnection.fetchAndAddRelaxed(1)))
{
}

CDbConnection::~CDbConnection()
{
    CloseHandle();
}

void CDbConnection::Open(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw CDbException(QStringLiteral("找不到文件“%1”。").arg(path));
    OpenHandle(path, false);
}

void CDbConnection::Create(const QString& path)
{
    if (QFileInfo::exists(path))
        throw CDbException(QStringLiteral("文件“%1”已存在。").arg(path));
    OpenHandle(path, true);
}

void CDbConnection::OpenHandle(const QString& path, bool create)
{
    Close();
    {
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_strConnectionName);
        qdb.setDatabaseName(path);
        qdb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QString err;
        if (!qdb.open())
            err = qdb.lastError().text();
        const QVariant h = err.isEmpty() ? qdb.driver()->handle() : QVariant();
        if (err.isEmpty() && (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0))
            err = QStringLiteral("数据库驱动不可用");
        if (!err.isEmpty()) {
            qdb.close();
            qdb = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_strConnectionName);
            throw CDbException(QStringLiteral("无法打开数据库“%1”: %2").arg(path, err));
        }
        m_db = *static_cast<sqlite3* const*>(h.constData());
        JetSql::RegisterSqliteFunctions(m_db);
    }
    m_strPath = path;
    m_nWorkDepth = 0;
    m_bWorkFailed = false;
    try {
        // A file that is not a database fails here, before any screen sees it.
        sqlite3_exec(m_db, "PRAGMA foreign_keys=OFF", nullptr, nullptr, nullptr);
        if (create)
            ExecuteScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
        QueryValue(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const CDbException& e) {
        CloseHandle();
        throw CDbException(QStringLiteral("无法打开数据库“%1”: %2").arg(path, e.Description()));
    }
}

void CDbConnection::ClearStatements()
{
    for (sqlite3_stmt* s : std::as_const(m_statements))
        sqlite3_finalize(s);
    m_statements.clear();
    for (sqlite3_stmt* s : std::as_const(m_held))
        sqlite3_finalize(s);
    m_held.clear();
    ++m_nGeneration;
}

sqlite3_stmt* CDbConnection::HoldStatement(const QString& sql)
{
    sqlite3_stmt* stmt = PrepareTranslated(sql);
    m_checkedOut.remove(stmt);
    m_held.insert(stmt);
    return stmt;
}

void CDbConnection::ReleaseHeld(sqlite3_stmt* stmt, quint64 generation)
{
    QMutexLocker lock(&m_mutex);
    if (generation != m_nGeneration || !m_held.remove(stmt))
        return; // already finalized with the old schema or file
    sqlite3_finalize(stmt);
}

void CDbConnection::Close()
{
    QMutexLocker lock(&m_mutex);
    if (m_db && m_nWorkDepth > 0)
        throw CDbException(QStringLiteral("工作单元(CUnitOfWork)尚未结束，不能关闭数据库“%1”：请先提交或撤消该工作单元")
                               .arg(m_strPath));
    CloseHandle();
}

void CDbConnection::CloseHandle()
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        return;
    if (m_nWorkDepth > 0) {
        // only when the connection object itself goes away inside a unit
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        while (m_nWorkDepth > 0) {
            --m_nWorkDepth;
            m_mutex.unlock();
        }
    }
    ClearStatements();
    m_columns.clear();
    m_db = nullptr;
    m_nWorkDepth = 0;
    {
        QSqlDatabase qdb = QSqlDatabase::database(m_strConnectionName, false);
        qdb.close();
    }
    QSqlDatabase::removeDatabase(m_strConnectionName);
    m_strPath.clear();
}

QString CDbConnection::LastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("数据库未打开");
}

void CDbConnection::Fail(const QString& what)
{
    throw CDbException(what.isEmpty() ? LastError() : what + QStringLiteral(": ") + LastError());
}

QString CDbConnection::Translate(const QString& sql)
{
    auto it = m_translated.constFind(sql);
    if (it != m_translated.constEnd())
        return *it;
    QString t = SqlDialect::Translate(sql);
    if (m_translated.size() > 2000)
        m_translated.clear();
    m_translated.insert(sql, t);
    return t;
}

sqlite3_stmt* CDbConnection::PrepareTranslated(const QString& sql)
{
    if (!m_db)
        throw CDbException(QStringLiteral("数据库未打开"));
    if (sqlite3_stmt* cached = m_statements.take(sql)) {
        m_checkedOut.insert(cached, sql);
        return cached;
    }
    sqlite3_stmt* stmt = PrepareFresh(sql);
    m_checkedOut.insert(stmt, sql);
    return stmt;
}

sqlite3_stmt* CDbConnection::PrepareFresh(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK) {
        const QString err = LastError();
        sqlite3_finalize(stmt);
        throw CDbException(err + QStringLiteral(" [") + sql + QLatin1Char(']'));
    }
    if (!stmt)
        throw CDbException(QStringLiteral("空的SQL语句"));
    if (tail && !OnlyBlanksAndComments(tail, utf8.constData() + utf8.size())) {
        sqlite3_finalize(stmt);
        throw CDbException(QStringLiteral("一次只能执行一条SQL语句，第一条之后还有: %1")
                               .arg(QString::fromUtf8(tail).trimmed().left(60)));
    }
    return stmt;
}

sqlite3_stmt* CDbConnection::PrepareReadOnly(const QString& sql)
{
    if (!m_db)
        throw CDbException(QStringLiteral("数据库未打开"));
    // Prepared fresh, never taken from the cache, so that every one passes the authorizer.
    sqlite3_set_authorizer(m_db, ReadOnlyAuthorizer, nullptr);
    sqlite3_stmt* stmt = nullptr;
    try {
        stmt = PrepareFresh(sql);
    } catch (const CDbException& e) {
        const bool denied = sqlite3_errcode(m_db) == SQLITE_AUTH;
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        if (denied)
            throw CDbException(kReadOnlyRefused + QStringLiteral(" [") + sql + QLatin1Char(']'));
        throw;
    }
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    if (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0) {
        sqlite3_finalize(stmt);
        throw CDbException(kReadOnlyRefused + QStringLiteral(" [") + sql + QLatin1Char(']'));
    }
    m_checkedOut.insert(stmt, sql);
    return stmt;
}

void CDbConnection::AfterExplicitKey(const QString&, qint64)
{
    // SQLite keeps sqlite_sequence at the largest key ever written, explicit ones
    // included, so later automatic keys already come after this one.
}

void CDbConnection::ReleaseStatement(sqlite3_stmt* stmt)
{
    if (!stmt)
        return;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    const QString sql = m_checkedOut.take(stmt);
    // Pragmas are evaluated when prepared, so a cached one would answer with an old schema.
    if (!m_db || sql.isEmpty() || m_statements.contains(sql) || m_statements.size() > 200
        || sql.startsWith(QLatin1String("PRAGMA"))) {
        sqlite3_finalize(stmt);
        return;
    }
    m_statements.insert(sql, stmt);
}

void CDbConnection::Bind(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (v.isNull() || !v.isValid()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, v.toBool() ? -1 : 0);
            break;
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QDate:
            rc = sqlite3_bind_text16(stmt, index,
                                     SqlDialect::FormatStoredDate(QDateTime(v.toDate(), QTime(0, 0))).utf16(),
                                     -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime: {
            const QString s = SqlDialect::FormatStoredDate(v.toDateTime());
            rc = sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString s = v.toString();
            rc = sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        Fail(QStringLiteral("参数绑定失败"));
}

void CDbConnection::BindAll(sqlite3_stmt* stmt, const QVariantList& params)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size())
        throw CDbException(QStringLiteral("参数个数不符: 需要%1个, 给出%2个").arg(expected).arg(params.size()));
    for (int i = 0; i < params.size(); ++i)
        Bind(stmt, i + 1, DbValues::NormalizeParameter(params[i]));
}

bool CDbConnection::Step(sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString err = LastError();
    sqlite3_reset(stmt);
    throw CDbException(err);
}

int CDbConnection::Execute(const QString& sql, const QVariantList& params)
{
    QMutexLocker lock(&m_mutex);
    const QString t = Translate(sql);
    sqlite3_stmt* stmt = PrepareTranslated(t);
    try {
        BindAll(stmt, params);
        while (Step(stmt)) {
        }
    } catch (...) {
        ReleaseStatement(stmt);
        throw;
    }
    ReleaseStatement(stmt);
    if (IsSchemaStatement(t))
        ForgetSchema();
    return sqlite3_changes(m_db);
}

void CDbConnection::ExecuteScript(const QString& script)
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        throw CDbException(QStringLiteral("数据库未打开"));
    char* err = nullptr;
    const QByteArray utf8 = script.toUtf8();
    if (sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        throw CDbException(msg);
    }
    ForgetSchema();
}

QVariant CDbConnection::QueryValue(const QString& sql, const QVariantList& params)
{
    QMutexLocker lock(&m_mutex);
    sqlite3_stmt* stmt = PrepareTranslated(Translate(sql));
    QVariant result;
    try {
        BindAll(stmt, params);
        if (Step(stmt)) {
            switch (sqlite3_column_type(stmt, 0)) {
            case SQLITE_INTEGER: result = qlonglong(sqlite3_column_int64(stmt, 0)); break;
            case SQLITE_FLOAT: result = sqlite3_column_double(stmt, 0); break;
            case SQLITE_NULL: break;
            case SQLITE_BLOB:
                result = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                    sqlite3_column_bytes(stmt, 0));
                break;
            default:
                result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                           sqlite3_column_bytes(stmt, 0));
            }
        }
    } catch (...) {
        ReleaseStatement(stmt);
        throw;
    }
    ReleaseStatement(stmt);
    return result;
}

QStringList CDbConnection::TableNames()
{
    QMutexLocker lock(&m_mutex);
    QStringList names;
    sqlite3_stmt* stmt = PrepareTranslated(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    try {
        while (Step(stmt))
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    } catch (...) {
        ReleaseStatement(stmt);
        throw;
    }
    ReleaseStatement(stmt);
    return names;
}

bool CDbConnection::TableExists(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    sqlite3_stmt* stmt = PrepareTranslated(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    bool found = false;
    try {
        Bind(stmt, 1, name);
        found = Step(stmt);
    } catch (...) {
        ReleaseStatement(stmt);
        throw;
    }
    ReleaseStatement(stmt);
    return found;
}

const QVector<CDbField>& CDbConnection::Columns(const QString& table)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_columns.constFind(table);
    if (it != m_columns.constEnd())
        return *it;
    QVector<CDbField> cols;
    if (TableExists(table)) {
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        sqlite3_stmt* stmt = PrepareTranslated(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
        try {
            int pkCount = 0;
            while (Step(stmt)) {
                CDbField f;
                f.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
                f.declaredType = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
                if (sqlite3_column_type(stmt, 4) != SQLITE_NULL)
                    f.defaultText = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4)));
                const int pk = sqlite3_column_int(stmt, 5);
                DbClassifyDeclaredType(f.declaredType, f.type, f.definedSize);
                if (pk > 0) {
                    ++pkCount;
                    f.autoNumber = f.declaredType.trimmed().toUpper() == QLatin1String("INTEGER");
                }
                cols << f;
            }
            if (pkCount > 1)
                for (CDbField& f : cols)
                    f.autoNumber = false;
            DbValues::MarkMoneyColumns(table, cols);
        } catch (...) {
            ReleaseStatement(stmt);
            throw;
        }
        ReleaseStatement(stmt);
    }
    return *m_columns.insert(table, cols);
}

void CDbConnection::ForgetSchema()
{
    m_columns.clear();
    ClearStatements();
}

void CDbConnection::BeginWork()
{
    QMutexLocker lock(&m_mutex);
    if (!m_db)
        throw CDbException(QStringLiteral("数据库未打开"));
    if (m_nWorkDepth == 0) {
        char* err = nullptr;
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : "error");
            sqlite3_free(err);
            throw CDbException(msg);
        }
        m_bWorkFailed = false;
    }
    ++m_nWorkDepth;
    m_mutex.lock(); // held until the outermost unit ends, so other threads wait for it
}

void CDbConnection::CommitWork()
{
    QMutexLocker lock(&m_mutex);
    if (m_nWorkDepth == 0)
        return;
    m_mutex.unlock();
    if (--m_nWorkDepth > 0)
        return;
    if (m_bWorkFailed) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        ForgetSchema();
        throw CDbException(QStringLiteral("保存失败，所有修改已撤消"));
    }
    char* err = nullptr;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        ForgetSchema();
        throw CDbException(msg);
    }
}

void CDbConnection::RollbackWork()
{
    QMutexLocker lock(&m_mutex);
    if (m_nWorkDepth == 0)
        return;
    m_mutex.unlock();
    m_bWorkFailed = true;
    if (--m_nWorkDepth > 0)
        return;
    if (m_db)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    ForgetSchema();
    m_bWorkFailed = false;
}

CUnitOfWork::CUnitOfWork(CDbConnection& conn)
    : m_conn(conn)
{
    m_conn.BeginWork();
}

CUnitOfWork::~CUnitOfWork()
{
    if (!m_bDone)
        m_conn.RollbackWork();
}

void CUnitOfWork::Commit()
{
    if (m_bDone)
        return;
    m_bDone = true;
    m_conn.CommitWork();
}
