#include "db/SqliteEngine.h"

#include "db/DbErrors.h"
#include "db/IdleConnections.h"
#include "db/JetFunctions.h"
#include "db/QueryAllowList.h"
#include "db/QueryErrorText.h"
#include "db/RecordsetReader.h"
#include "db/SqlDialect.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <cerrno>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
QAtomicInt g_nextConnection;

// Whether a failure of this kind is the statement's own (its text, its values, a rule of a
// table it breaks), not a lock, a full disk or a stop.
bool IsStatementsOwn(DbErrorKind kind)
{
    return kind == DbErrorKind::Other || kind == DbErrorKind::DuplicateKey || kind == DbErrorKind::StaleSchema;
}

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
// of the pragmas only those that describe the schema, and none that sets a value. A query
// limited to some tables (an operator's typed query) reads only those, calls only the
// functions of the allow-list (QueryAllowList.h) and no pragma; what was refused is noted
// for the message.
struct ReadableTables {
    std::vector<QByteArray> names; // UTF-8; empty: any table, any function
    std::vector<QByteArray> tables; // every table of the file (a name not among them is a named subquery)
    QString refusal;               // the first thing refused, named
};

bool Among(const std::vector<QByteArray>& names, const char* name)
{
    for (const QByteArray& n : names)
        if (sqlite3_stricmp(name, n.constData()) == 0)
            return true;
    return false;
}

int ReadOnlyAuthorizer(void* context, int action, const char* arg1, const char* arg2, const char* database,
                       const char*)
{
    auto* readable = static_cast<ReadableTables*>(context);
    const bool limited = readable && !readable->names.empty();
    auto refuse = [readable](const QString& why) {
        if (readable && readable->refusal.isEmpty())
            readable->refusal = why;
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_READ: {
        if (!limited || (arg1 && Among(readable->names, arg1)))
            return SQLITE_OK;
        // a named subquery (WITH) comes without a database, as a table of which no column
        // is read does: a name that is no table of the file is the query's own
        if (arg1 && !database && sqlite3_strnicmp(arg1, "sqlite_", 7) != 0 && !Among(readable->tables, arg1))
            return SQLITE_OK;
        return refuse(QueryAllowList::TableRefusedText(QString::fromUtf8(arg1 ? arg1 : "")));
    }
    case SQLITE_FUNCTION:
        if (limited && !(arg2 && QueryAllowList::IsFileFunction(QString::fromUtf8(arg2))))
            return refuse(QueryAllowList::FunctionRefusedText(QString::fromUtf8(arg2 ? arg2 : "")));
        return SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_PRAGMA: {
        if (arg2 || !arg1 || limited)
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

class CSqliteStatement final : public CDbStatement {
public:
    CSqliteStatement(CSqliteEngine& engine, sqlite3_stmt* stmt) : m_engine(engine), m_stmt(stmt) {}
    ~CSqliteStatement() override { sqlite3_finalize(m_stmt); }

    // Texts are bound as UTF-8 (the database's own encoding) from a buffer the statement
    // keeps until the parameter is bound again, so SQLite neither copies nor converts them.
    int BindUtf8(int index, const QString& text)
    {
        if (index < 1 || index > sqlite3_bind_parameter_count(m_stmt))
            return SQLITE_RANGE;
        if (m_texts.size() < size_t(index))
            m_texts.resize(size_t(index));
        QByteArray& bytes = m_texts[size_t(index) - 1];
        bytes = text.toUtf8();
        return sqlite3_bind_text(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }

    int ParamCount() const override { return sqlite3_bind_parameter_count(m_stmt); }

    void Bind(int index, const QVariant& v) override
    {
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(m_stmt, index, v.toBool() ? -1 : 0);
                break;
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
            case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
                rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
                break;
            case QMetaType::Double: case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
                break;
            case QMetaType::QDate: case QMetaType::QDateTime: {
                rc = BindUtf8(index, SqlDialect::FormatStoredDate(
                    v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime()));
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                rc = BindUtf8(index, v.toString());
                break;
            }
        }
        if (rc != SQLITE_OK)
            throw CDbException(QStringLiteral("参数绑定失败: ") + m_engine.ErrorText());
    }

    bool Step() override
    {
        if (!sqlite3_stmt_busy(m_stmt))
            m_engine.RefuseAfterUndo();
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        const QString err = m_engine.ErrorText();
        const DbErrorKind kind = m_engine.ErrorKind();
        // (a typed statement's broken rule of a table is its own mistake too)
        const bool typed = m_engine.TypedStatements() && !m_bOperators;
        const bool statementError = (rc & 0xff) == SQLITE_ERROR || (typed && (rc & 0xff) == SQLITE_CONSTRAINT);
        sqlite3_reset(m_stmt);
        // an operator's query or a typed statement: a mistake of the statement (a window
        // frame's offset that is no number) in his words; a stop, a time limit or a value too
        // large keep theirs
        const CDbException failure = (m_bOperators || typed) && statementError
                                             && (kind == DbErrorKind::Other || (typed && IsStatementsOwn(kind)))
                                         ? CDbException(QueryErrorText::FileError(
                                               err, QString::fromUtf8(sqlite3_sql(m_stmt)), -1,
                                               typed ? QueryErrorText::Reach::Everything : QueryErrorText::Reach::Limited))
                                         : DbEngineError(kind, err);
        m_engine.NoteFailure(failure);
        throw failure;
    }
    // The statement is an operator's query (see PrepareReadOnly).
    void SetOperators() { m_bOperators = true; }

    int ColumnCount() const override { return sqlite3_column_count(m_stmt); }
    QString ColumnName(int col) const override { return QString::fromUtf8(sqlite3_column_name(m_stmt, col)); }
    QString ColumnDeclType(int col) const override
    {
        const char* decl = sqlite3_column_decltype(m_stmt, col);
        return decl ? QString::fromUtf8(decl) : QString();
    }

    QVariant Value(int col, int type) const override
    {
        switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER: {
            const qlonglong v = sqlite3_column_int64(m_stmt, col);
            if (type == adBoolean)
                return QVariant(v != 0);
            if (type == adDouble || type == adSingle || type == adCurrency)
                return QVariant(double(v));
            return QVariant(v);
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(m_stmt, col);
            if (type == adBoolean)
                return QVariant(v != 0);
            return QVariant(v);
        }
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, col)),
                              sqlite3_column_bytes(m_stmt, col));
        default:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
                                     sqlite3_column_bytes(m_stmt, col));
        }
    }

    void RawValue(int col, int type, CDbRawValue& out) const override
    {
        switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_NULL:
            out.kind = CDbRawValue::Null;
            return;
        case SQLITE_INTEGER:
            out.SetInteger(sqlite3_column_int64(m_stmt, col), type);
            return;
        case SQLITE_FLOAT:
            out.SetDouble(sqlite3_column_double(m_stmt, col), type);
            return;
        case SQLITE_BLOB:
            out.kind = CDbRawValue::Blob;
            out.data = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
            out.size = sqlite3_column_bytes(m_stmt, col);
            return;
        default:
            out.kind = CDbRawValue::Text;
            out.data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
            out.size = sqlite3_column_bytes(m_stmt, col);
            return;
        }
    }

    int ValueKind(int col) const override
    {
        switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_INTEGER: return adInteger;
        case SQLITE_FLOAT: return adDouble;
        case SQLITE_TEXT: return adVarWChar;
        case SQLITE_BLOB: return adLongVarBinary;
        default: return adEmpty;
        }
    }

    void Reset() override
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    CSqliteEngine& m_engine;
    std::vector<QByteArray> m_texts; // bound texts, by parameter
    sqlite3_stmt* m_stmt;
    bool m_bOperators = false;
};

// True when the folder of path takes new files (the write-ahead log and its index go there).
bool FolderTakesFiles(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const QByteArray file = QFile::encodeName(path);
    return ::access(folder.constData(), W_OK) == 0 && ::access(file.constData(), W_OK) == 0;
}

bool Exists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

// Moves the log's pages into the file on a thread and a connection of its own, so that the
// save that fills the log does not wait for that copy and its syncs. It copies what no
// reader still needs and never waits for the other connections.
class CSqliteCheckpointer {
public:
    // the log holds this many pages: time to copy them into the file
    static constexpr int kDuePages = 1000;
    // so many pages: the thread has fallen behind and the committing connection copies them itself
    static constexpr int kOverduePages = 8 * kDuePages;

    explicit CSqliteCheckpointer(const QString& path) : m_path(QFile::encodeName(path)), m_thread([this] { Run(); }) {}
    ~CSqliteCheckpointer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    void Wake()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_due = true;
        }
        m_wake.notify_one();
    }
    // Waits until the thread has no checkpoint running or due, so that a checkpoint of the
    // caller's is not turned away by the thread's.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_stop || (!m_due && !m_running); });
    }

private:
    void Run()
    {
        sqlite3* db = nullptr;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_due; });
            if (m_stop)
                break;
            m_due = false;
            m_running = true;
            lock.unlock();
            if (!db) {
                if (sqlite3_open_v2(m_path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
                    sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
                else {
                    sqlite3_close(db);
                    db = nullptr;
                }
            }
            if (db)
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            m_running = false;
            m_idle.notify_all();
        }
        m_idle.notify_all();
        lock.unlock();
        sqlite3_close(db);
    }

    const QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_due = false;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread; // last: started once the others are made
};

int CSqliteEngine::WalCommitted(void* engine, sqlite3* db, const char* name, int pages)
{
    auto* self = static_cast<CSqliteEngine*>(engine);
    if (pages >= CSqliteCheckpointer::kOverduePages && self->m_checkpointer && qstrcmp(name, "main") == 0) {
        // The thread has fallen behind (a loaded machine, a slow disk): this save copies the
        // log itself, after the thread's round, which would turn its checkpoint away. So the
        // log never grows much past kOverduePages, however slow the thread is.
        self->m_checkpointer->WaitIdle();
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (pages >= CSqliteCheckpointer::kOverduePages || !self->m_checkpointer || qstrcmp(name, "main") != 0)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    else if (pages >= CSqliteCheckpointer::kDuePages)
        self->m_checkpointer->Wake();
    return SQLITE_OK;
}

QStringList CSqliteEngine::SideFiles(const QString& path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

bool CSqliteEngine::SettleFile(const QString& path, QString* why)
{
    // this program's idle read connections are not another workstation's use
    IdleConnections::Release(path);
    // nor are its statements given up a moment ago (stopped, they end by themselves)
    for (int i = 0; i < 20 && ThreadsLeftRunning() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const QStringList side = SideFiles(path);
    if (!Exists(path)) {
        // what a file of this name left behind would otherwise apply to the next one
        for (const QString& f : side)
            QFile::remove(f);
        return true;
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QString mode;
    if (rc == SQLITE_OK) {
        // opening reads the file: a log is taken into it, a journal rolled back
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=DELETE", -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
            mode = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    const QString engineText = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    const bool busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    sqlite3_close(db);
    const bool ok = mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) == 0 && !Exists(side[0])
                    && !Exists(side[2]);
    if (ok) {
        QFile::remove(side[1]); // an index without its log is read by no one
        return true;
    }
    if (why && ThreadsLeftRunning() > 0)
        *why = QStringLiteral("本机停止的查询还没有结束，请稍后再试");
    else if (why)
        *why = busy || Exists(side[0]) ? QStringLiteral("数据库“%1”正被其他连接使用").arg(path)
                                       : QStringLiteral("数据库“%1”不能整理：%2").arg(path, engineText);
    return false;
}

CSqliteEngine::CSqliteEngine(const QString& path, bool create)
    : m_strConnectionName(QStringLiteral("vendaron-%1").arg(g_nextConnection.fetchAndAddRelaxed(1)))
    , m_strPath(path)
{
    Q_UNUSED(create); // a new file is opened as an existing one
    {
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_strConnectionName);
        qdb.setDatabaseName(path);
        // a lock held by another connection is waited for, but not for ever
        qdb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DbLockWaitMs()));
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
        m_qdb = std::make_unique<QSqlDatabase>(qdb);
        JetSql::RegisterSqliteFunctions(m_db);
    }
    try {
        // A file that is not a database fails here, before any screen sees it.
        sqlite3_exec(m_db, "PRAGMA foreign_keys=OFF", nullptr, nullptr, nullptr);
        // A save of a long bill changes some hundreds of pages of the large tables (their
        // rows and indexes): a page cache of 2 MB spilled them to the file before the commit
        // and read them again on the next bill. 16 MB holds a bill's pages to its commit;
        // every commit still goes through the rollback journal and syncs as before.
        sqlite3_exec(m_db, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
        ExecRaw(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        // While the file is open a commit appends the changed pages to a write-ahead log
        // beside it and syncs that log once (a rollback journal writes every changed page
        // twice and syncs four times); the pages go into the file at checkpoints. Every
        // commit stays durable (synchronous FULL). On close the file goes back to the
        // rollback journal, so that at rest it is one file that opens anywhere, also
        // read-only. A folder that takes no new files keeps the rollback journal.
        bool wal = false;
        if (FolderTakesFiles(path)) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &st, nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW)
                wal = sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
            sqlite3_finalize(st);
        }
        ExecRaw(QStringLiteral("PRAGMA synchronous=FULL"));
        // the log's pages go into the file beside the saves, not inside the commit that
        // happens to fill the log
        if (wal) {
            // a long job (a clearing, a carry-forward batch) grows the log to its own size:
            // after the checkpoint the log is cut back instead of keeping that size on disk
            sqlite3_exec(m_db, "PRAGMA journal_size_limit=67108864", nullptr, nullptr, nullptr);
            m_checkpointer = std::make_unique<CSqliteCheckpointer>(path);
            sqlite3_wal_hook(m_db, &CSqliteEngine::WalCommitted, this);
        }
    } catch (const CDbException& e) {
        const QString why = e.Description();
        m_db = nullptr;
        CloseQtConnection();
        throw CDbException(QStringLiteral("无法打开数据库“%1”: %2").arg(path, why));
    }
}

CSqliteEngine::~CSqliteEngine()
{
    m_checkpointer.reset(); // its connection closed first
    if (m_db) {
        // the last connection takes the file back to one file in the rollback journal's mode
        // (the log's pages go into the file first); while another connection still has it
        // open this is refused at once and the last one does it
        sqlite3_busy_timeout(m_db, 0);
        sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    m_db = nullptr;
    CloseQtConnection();
}

void CSqliteEngine::CloseQtConnection()
{
    if (m_qdb) {
        m_qdb->close();
        m_qdb.reset(); // the name's last holder goes before the name
    }
    QSqlDatabase::removeDatabase(m_strConnectionName);
}

QString CSqliteEngine::ErrorText() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("数据库未打开");
}

QString CSqliteEngine::Translate(const QString& sql) const
{
    return SqlDialect::Translate(sql);
}

QString CSqliteEngine::Translate(const QString& sql, const QSet<QString>& dateColumns) const
{
    return SqlDialect::Translate(sql, SqlEngine::SQLite, dateColumns);
}

QStringList CSqliteEngine::TranslateScript(const QString& script) const
{
    return {script};
}

sqlite3_stmt* CSqliteEngine::PrepareOne(const QString& sql)
{
    if (!m_db)
        throw CDbException(QStringLiteral("数据库未打开"));
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK) {
        const QString err = ErrorText();
        const DbErrorKind kind = ErrorKind();
        const int offset = sqlite3_error_offset(m_db);
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        if (m_bTyped && IsStatementsOwn(kind))
            throw CDbException(QueryErrorText::FileError(message, sql, offset, QueryErrorText::Reach::Everything));
        throw DbEngineError(kind, err, sql);
    }
    if (!stmt)
        throw CDbException(QStringLiteral("空的SQL语句"));
    if (tail && !OnlyBlanksAndComments(tail, utf8.constData() + utf8.size())) {
        sqlite3_finalize(stmt);
        throw CDbException(DbSecondStatementText(QString::fromUtf8(tail)));
    }
    return stmt;
}

std::unique_ptr<CDbStatement> CSqliteEngine::Prepare(const QString& sql)
{
    return std::make_unique<CSqliteStatement>(*this, PrepareOne(sql));
}

std::unique_ptr<CDbStatement> CSqliteEngine::PrepareReadOnly(const QString& sql, const QStringList& readable)
{
    if (!m_db)
        throw CDbException(QStringLiteral("数据库未打开"));
    // SQLite asks while it prepares, before anything runs: every table the statement reads,
    // also in a subquery, a view or a UNION, is one of readable, and every function it calls
    // (also a window function, in a LIMIT, in a VALUES row) is on the allow-list.
    ReadableTables tables;
    for (const QString& name : readable)
        tables.names.push_back(name.toUtf8());
    if (!readable.isEmpty())
        for (const QString& name : TableNames())
            tables.tables.push_back(name.toUtf8());
    sqlite3_set_authorizer(m_db, ReadOnlyAuthorizer, &tables);
    sqlite3_stmt* stmt = nullptr;
    try {
        stmt = PrepareOne(sql);
    } catch (const CDbException& e) {
        const bool denied = sqlite3_errcode(m_db) == SQLITE_AUTH;
        const bool failed = sqlite3_errcode(m_db) != SQLITE_OK; // else a second statement followed
        const int offset = sqlite3_error_offset(m_db);
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        // what the authorizer refused, by name (a refused function fails as an error of the
        // statement, not as a refusal)
        if (!tables.refusal.isEmpty())
            throw CDbException(tables.refusal);
        if (denied)
            throw CDbException(DbReadOnlyRefusedText() + QStringLiteral(" [") + sql + QLatin1Char(']'));
        // an operator's mistake in his own words, never the engine's English
        if (!readable.isEmpty() && !failed)
            throw CDbException(QueryAllowList::OnlyOneQueryText());
        if (!readable.isEmpty() && e.Kind() == DbErrorKind::Other)
            throw CDbException(QueryErrorText::FileError(message, sql, offset));
        throw;
    }
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    if (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0) {
        sqlite3_finalize(stmt);
        throw CDbException(DbReadOnlyRefusedText() + QStringLiteral(" [") + sql + QLatin1Char(']'));
    }
    auto statement = std::make_unique<CSqliteStatement>(*this, stmt);
    if (!readable.isEmpty())
        statement->SetOperators();
    return statement;
}

DbErrorKind CSqliteEngine::ErrorKind() const
{
    // the system's error of the call that failed, read first: SQLite keeps no errno of a
    // failed write (sqlite3_system_errno stays 0 for it)
    const int failedCall = errno;
    if (!m_db)
        return DbErrorKind::Other;
    const int code = sqlite3_extended_errcode(m_db);
    // a write refused for want of room is told as SQLite's "disk I/O error" when the disk
    // said a quota or a file-size limit (ENOSPC itself SQLite tells as SQLITE_FULL)
    const int err = sqlite3_system_errno(m_db) ? sqlite3_system_errno(m_db) : failedCall;
    if ((code & 0xff) == SQLITE_IOERR && (err == ENOSPC || err == EFBIG || err == EDQUOT))
        return DbErrorKind::DiskFull;
    return DbSqliteErrorKind(code);
}

void CSqliteEngine::ExecRaw(const QString& sql)
{
    RefuseAfterUndo();
    char* err = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_exec(m_db, utf8.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        const CDbException failure = DbEngineError(ErrorKind(), msg);
        NoteFailure(failure);
        throw failure;
    }
}

void CSqliteEngine::NoteFailure(const CDbException& e)
{
    if (m_bInWork && m_strUndone.isEmpty() && m_db && sqlite3_get_autocommit(m_db)) {
        m_strUndone = e.Description();
        m_undoneKind = e.Kind();
    }
}

void CSqliteEngine::RefuseAfterUndo() const
{
    if (m_bInWork && m_db && sqlite3_get_autocommit(m_db))
        throw CDbException(m_strUndone.isEmpty() ? QStringLiteral("保存失败，所有修改已撤消") : m_strUndone,
                           m_undoneKind);
}

qint64 CSqliteEngine::Changes() const
{
    return sqlite3_changes64(m_db);
}

void CSqliteEngine::Begin()
{
    // In the log's mode a commit that does not sync stays whole after a crash, or is gone
    // whole; the next commit that syncs the log makes it durable too. Without the log the
    // file keeps syncing every commit.
    const bool noDiskWait = m_bNextNoDiskWait && m_checkpointer;
    m_bNextNoDiskWait = false;
    if (noDiskWait) {
        ExecRaw(QStringLiteral("PRAGMA synchronous=NORMAL"));
        m_bNoDiskWait = true;
    }
    try {
        ExecRaw(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (...) {
        EndNoDiskWait();
        throw;
    }
    m_bInWork = true;
    m_strUndone.clear();
    m_undoneKind = DbErrorKind::Other;
}

void CSqliteEngine::Commit()
{
    ExecRaw(QStringLiteral("COMMIT")); // a commit refused leaves the unit open, to its rollback
    m_bInWork = false;
    EndNoDiskWait();
}

void CSqliteEngine::Rollback()
{
    if (m_db)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_bInWork = false;
    m_strUndone.clear();
    EndNoDiskWait();
}

void CSqliteEngine::EndNoDiskWait()
{
    if (!m_bNoDiskWait)
        return;
    m_bNoDiskWait = false;
    if (m_db)
        sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
}

qint64 CSqliteEngine::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

QStringList CSqliteEngine::TableNames()
{
    QStringList names;
    auto st = Prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (st->Step())
        names << st->Value(0, adVarWChar).toString();
    return names;
}

bool CSqliteEngine::TableExists(const QString& name)
{
    auto st = Prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"));
    st->Bind(1, name);
    return st->Step();
}

QVector<CDbField> CSqliteEngine::Columns(const QString& table)
{
    QVector<CDbField> cols;
    if (!TableExists(table))
        return cols;
    auto st = Prepare(QStringLiteral("PRAGMA table_info(%1)").arg(DbQuoteName(table)));
    int pkCount = 0;
    while (st->Step()) {
        CDbField f;
        f.name = st->Value(1, adVarWChar).toString();
        f.declaredType = st->Value(2, adVarWChar).toString();
        f.defaultText = st->Value(4, adVarWChar).toString();
        const int pk = st->Value(5, adInteger).toInt();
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
    return cols;
}

QSet<QString> CSqliteEngine::DateColumns()
{
    QSet<QString> dates;
    auto st = Prepare(QStringLiteral("SELECT p.name, p.type FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                                     "WHERE m.type = 'table'"));
    while (st->Step()) {
        int type = adEmpty, size = 0;
        DbClassifyDeclaredType(st->Value(1, adVarWChar).toString(), type, size);
        if (type == adDate)
            dates.insert(st->Value(0, adVarWChar).toString().toLower());
    }
    return dates;
}

void CSqliteEngine::SyncAutoNumber(const QString& table, const QString& column)
{
    // AUTOINCREMENT keeps the highest key handed out in sqlite_sequence; a key written
    // explicitly above it moves it on by itself, so nothing is left to do.
    Q_UNUSED(table);
    Q_UNUSED(column);
}

QString DbReadOnlyRefusedText()
{
    return QStringLiteral("只读查询只能执行一条查询语句，不能修改数据");
}

QString DbSecondStatementText(const QString& rest)
{
    return QStringLiteral("一次只能执行一条SQL语句，第一条之后还有: %1").arg(rest.trimmed().left(60));
}

QString DbQuoteName(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}
