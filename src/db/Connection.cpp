/*
 * Holds one open engine, SQLite or Postgres, and runs SQL on it: text is translated, prepared or
 * taken from a cache, bound, stepped, and the statement is given back for reuse. Translations,
 * statements and column lists are cached; the last two are dropped when the schema may have
 * changed. Units of work nest by a depth count, and only the outermost one begins, commits or
 * rolls back on the engine. The same recursive mutex guards the caches and is kept locked for the
 * length of a unit. A server database can also be copied to a file through pg_dump.
 */
#include "db/Connection.h"

#include "db/DbOpen.h"
#include "db/DbValues.h"
#include "db/OpenUnits.h"
#include "db/PgEngine.h"
#include "db/PgFunctions.h"
#include "db/PgQueryRoles.h"
#include "db/SqliteEngine.h"
#include "db/TempName.h"
#include "db/TypedStatements.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QFile>
#include <QProcess>

#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Only the first word counts, in any case of letters; the eight characters kept are enough for
// CREATE, the longest of the three.
bool IsSchemaStatement(const QString& sql)
{
    const QString head = sql.trimmed().left(8).toUpper();
    return head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER"))
        || head.startsWith(QLatin1String("DROP"));
}
} // namespace

// Maps a declared column type to an ADO type and size. The order of the tests matters: TEXT(20) is
// a sized text of 20 while plain TEXT is a long one, and an empty or unknown type becomes text of
// 255.
void DbClassifyDeclaredType(const QString& declaredIn, int& type, int& definedSize)
{
    const QString declared = declaredIn.trimmed().toUpper();
    definedSize = 0;
    // Takes the first number after a bracket: VARCHAR(50) gives 50, DECIMAL(10,2) gives 10. Only
    // the text branches use it; the others set a fixed size.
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
        // 2^30 - 1, used for long texts and long binaries alike.
        definedSize = 1073741823;
    } else if (declared.startsWith(QLatin1String("SMALLINT")) || declared == QLatin1String("SHORT")) {
        type = adSmallInt;
        definedSize = 2;
    } else if (declared.startsWith(QLatin1String("BIGINT"))) {
        type = adBigInt;
        // This test finds INT anywhere in the name, so SMALLINT and BIGINT must have been taken by
        // the branches above. INTEGER and TINYINT end here as four-byte integers.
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

// Yes/no counts as numeric here; a date does not.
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

CDbConnection::CDbConnection() = default;

namespace {
// The connections this thread holds a unit of work open on (their outermost units).
thread_local int t_openUnits = 0;
} // namespace

// Answers for the calling thread alone. Nested units on one connection count once, since the
// counter moves only with the outermost unit.
bool AnyUnitOfWorkOpen()
{
    return t_openUnits > 0;
}

// Goes past Close(), which throws inside a unit of work; an exception leaving a destructor would
// end the program.
CDbConnection::~CDbConnection()
{
    CloseHandle();
}

void CDbConnection::Open(const QString& path)
{
    OpenHandle(path, false);
}

void CDbConnection::OpenAs(const QString& path, const CDbLogin& login)
{
    OpenHandle(path, false, login);
}

void CDbConnection::Create(const QString& path)
{
    OpenHandle(path, true);
}

// The path is set only after the engine has opened. If opening throws, the former database is
// already closed and the connection stays without an engine.
void CDbConnection::OpenHandle(const QString& path, bool create, const CDbLogin& login)
{
    Close(); // refused inside a unit of work
    m_engine = DbOpenEngine(path, create, login);
    // A new server database gets the helpers of typed queries; an account set's database
    // gets them from its template and the schema upgrade.
    if (auto* pg = dynamic_cast<CPgEngine*>(m_engine.get()); pg && create)
        PgFunctions::Install(*pg);
    m_strPath = path;
    m_nWorkDepth = 0;
    m_bWorkFailed = false;
}

// Null when nothing is open or the engine is not SQLite, so the caller must test it.
sqlite3* CDbConnection::Handle() const
{
    const auto* lite = dynamic_cast<const CSqliteEngine*>(m_engine.get());
    return lite ? lite->Handle() : nullptr;
}

// The name stays in the same directory, hence on the same file system, which rename(2) needs to
// replace a file in one step. For a.bak and process 1234 it is a.bak.1234.<16 hex digits>.tmp, the
// random number padded with zeros.
QString DbTemporaryNameBeside(const QString& path)
{
    return path + QStringLiteral(".%1.%2.tmp")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

namespace {

// pg_dump's failure in the operator's words (its own lines go to the log): a full disk, a
// copy that did not end in time, or any other failure.
QString DumpFailureText(const QString& said, bool timedOut)
{
    // A full disk is looked for first, so it is the reason given even when the time also ran out.
    for (const char* full : {"No space left on device", "File too large", "Disk quota exceeded"})
        if (said.contains(QLatin1String(full)))
            return DbDiskFullCopyText();
    if (timedOut)
        return QStringLiteral("备份在10分钟内没有完成，已停止；数据没有改变");
    return QStringLiteral("pg_dump没有做成备份(原因见程序的日志)；数据没有改变");
}

} // namespace

QString DbDiskFullCopyText()
{
    return QStringLiteral("磁盘已满(或超出了磁盘配额、文件大小的限制)，复制没有完成；数据没有改变，"
                          "原有的文件也没有改变。请腾出空间后再试。");
}

// Writes the archive to a temporary name and renames it to file only at the end, so a failure
// before that leaves the old copy alone. tableDone gets each table's name as its copying is
// announced, and an empty name after each wait; returning false stops the dump. False comes back
// with the reason in error, if given.
bool CDbConnection::DumpServerDatabase(const QString& file, QString* error,
                                       const std::function<bool(const QString& table)>& tableDone) const
{
    const auto* pg = dynamic_cast<const CPgEngine*>(m_engine.get());
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!pg)
        return fail(QStringLiteral("不是服务器上的数据库"));
    const QString tmp = DbTemporaryNameBeside(file);
    {
        // made the owner's only before the tool writes into it (it keeps the mode): the
        // archive holds the operators' password hashes
        const int fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // O_EXCL makes open fail on a name that already exists, a symbolic link included.
        if (fd < 0)
            return fail(QStringLiteral("无法写入“%1”").arg(file));
        ::close(fd);
    }
    QProcess dump;
    QStringList args{QStringLiteral("-Fc"), QStringLiteral("-f"), tmp};
    if (tableDone)
        args << QStringLiteral("--verbose");
    // the query roles' passwords stay in the database (db/PgQueryRoles.h); large objects,
    // which the program makes none of and any role may write without a grant, stay out
    args << QStringLiteral("--exclude-schema=") + QLatin1String(PgQueryRoles::kSchema) << QStringLiteral("--no-blobs");
    args << QStringLiteral("--dbname=") + pg->Conninfo();
    dump.start(QStringLiteral("pg_dump"), args, QIODevice::ReadOnly);
    // with --verbose the tool names each table as it copies its rows
    static const QRegularExpression table(QStringLiteral("dumping contents of table \"?public\\.([^\"\\n]+)\"?"));
    QByteArray said;
    QStringList errors;
    bool stopped = false;
    // Runs only when progress is wanted. Each pass waits up to 200 ms, so tableDone can stop the
    // dump even while the tool is silent.
    while (tableDone && !stopped && dump.state() != QProcess::NotRunning) {
        dump.waitForReadyRead(200);
        said += dump.readAllStandardError();
        qsizetype nl;
        // Output comes in pieces, so only whole lines are cut off: from "ab\ncd" the line "ab" is
        // handled and "cd" waits in said for the next read.
        while (!stopped && (nl = said.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(said.left(nl));
            said.remove(0, nl + 1);
            const auto m = table.match(line);
            if (m.hasMatch())
                stopped = !tableDone(m.captured(1));
            else if (line.contains(QLatin1String("error:")) || line.contains(QLatin1String("could not")))
                errors << line; // the tool's reason, kept for the end
        }
        if (!stopped)
            stopped = !tableDone(QString());
    }
    if (stopped) {
        dump.kill();
        // kill() only sends the signal; this gives the tool up to five seconds to end before its
        // file is removed.
        dump.waitForFinished(5000);
        QFile::remove(tmp);
        return fail(QStringLiteral("已停止"));
    }
    // The limit is 600,000 ms, ten minutes as the message says. With tableDone the loop above has
    // already waited for the end, so the limit counts only without it.
    const bool finished = dump.state() == QProcess::NotRunning || dump.waitForFinished(600000);
    if (!finished || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0) {
        QString why = QString::fromLocal8Bit(said + dump.readAllStandardError()).trimmed();
        // With progress on, only the last line is taken from the remaining output; it joins the
        // error lines collected in the loop.
        if (tableDone) // the tool's own account of each step is no reason
            why = why.section(QLatin1Char('\n'), -1).trimmed();
        errors << why;
        why = errors.join(QLatin1Char('\n')).trimmed();
        if (!finished)
            dump.kill();
        QFile::remove(tmp);
        qWarning("pg_dump: %s", qUtf8Printable(why.isEmpty() ? dump.errorString() : why));
        return fail(DumpFailureText(why, !finished));
    }
    // pg_dump has flushed its file to the disk; rename(2) puts it over the old copy in one
    // step, so that the old copy stays until the new one is whole
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(file).constData()) != 0) {
        QFile::remove(tmp);
        return fail(QStringLiteral("无法写入“%1”").arg(file));
    }
    return true;
}

// The way to the engine for methods that need an open database: it throws instead of returning
// null.
CDbEngine& CDbConnection::Eng() const
{
    if (!m_engine)
        throw CDbException(QStringLiteral("数据库未打开"));
    return *m_engine;
}

// Deletes the cached and the held statements, but not those checked out, which their users still
// have to release. The raised generation tells ReleaseHeld that older pointers are dead; an
// address alone would not do, as a new statement may get the same one.
void CDbConnection::ClearStatements()
{
    for (CDbStatement* s : std::as_const(m_statements))
        delete s;
    m_statements.clear();
    for (CDbStatement* s : std::as_const(m_held))
        delete s;
    m_held.clear();
    ++m_nGeneration;
}

// Takes a statement out of the cache's keeping for long use. It expects SQL already translated,
// and the holder gives it back through ReleaseHeld with the generation in force when it was taken.
CDbStatement* CDbConnection::HoldStatement(const QString& sql)
{
    CDbStatement* stmt = PrepareTranslated(sql);
    m_checkedOut.remove(stmt);
    m_held.insert(stmt);
    return stmt;
}

// The generation is compared before the pointer is used, so a statement deleted by ClearStatements
// is not deleted again.
void CDbConnection::ReleaseHeld(CDbStatement* stmt, quint64 generation)
{
    QMutexLocker lock(&m_mutex);
    if (generation != m_nGeneration || !m_held.remove(stmt))
        return; // already finalized with the old schema or file
    delete stmt;
}

void CDbConnection::Close()
{
    QMutexLocker lock(&m_mutex);
    if (m_engine && m_nWorkDepth > 0)
        throw CDbException(QStringLiteral("工作单元(CUnitOfWork)尚未结束，不能关闭数据库“%1”：请先提交或撤消该工作单元")
                               .arg(m_strPath));
    CloseHandle();
}

// Does nothing when already closed. Statements are deleted while the engine that prepared them
// still exists, so ClearStatements must come before the reset.
void CDbConnection::CloseHandle()
{
    QMutexLocker lock(&m_mutex);
    if (!m_engine)
        return;
    if (m_nWorkDepth > 0) {
        // only when the connection object itself goes away inside a unit
        m_engine->Rollback();
        --t_openUnits;
        // BeginWork left one lock per level, and each must be undone: at depth 2 there is one
        // rollback on the engine but two unlocks. The locker's own lock remains until the end.
        while (m_nWorkDepth > 0) {
            --m_nWorkDepth;
            m_mutex.unlock();
        }
    }
    ClearStatements();
    m_columns.clear();
    m_translated.clear();
    m_nWorkDepth = 0;
    m_engine.reset();
    m_strPath.clear();
}

// Typed statements neither read nor fill the cache of translations. For other SQL the engine
// translates a text once and the result is reused.
QString CDbConnection::Translate(const QString& sql)
{
    // (a person's statement: see TypedStatements.h)
    if (m_engine && TypedStatements::Entered(*this))
        return TypedStatements::Translate(*this, sql);
    auto it = m_translated.constFind(sql);
    if (it != m_translated.constEnd())
        return *it;
    QString t = Eng().Translate(sql);
    // The whole cache is emptied once it has passed 2,000 entries; texts still in use are simply
    // translated again.
    if (m_translated.size() > 2000)
        m_translated.clear();
    m_translated.insert(sql, t);
    return t;
}

// take() removes the statement from the cache, so a second use of the same SQL before the release
// prepares its own and two readers never share one cursor. The caller must give it back through
// ReleaseStatement, also after an exception.
CDbStatement* CDbConnection::PrepareTranslated(const QString& sql)
{
    CDbEngine& engine = Eng();
    if (CDbStatement* cached = m_statements.take(sql)) {
        m_checkedOut.insert(cached, sql);
        return cached;
    }
    CDbStatement* stmt = engine.Prepare(sql).release();
    m_checkedOut.insert(stmt, sql);
    return stmt;
}

CDbStatement* CDbConnection::PrepareReadOnly(const QString& sql, const QStringList& readable)
{
    // Prepared fresh and never cached, so that every one is checked.
    CDbStatement* stmt = Eng().PrepareReadOnly(sql, readable).release();
    // The empty text marks it as not to be kept: ReleaseStatement deletes it.
    m_checkedOut.insert(stmt, QString());
    return stmt;
}

void CDbConnection::AfterExplicitKey(const QString& table, const QString& column)
{
    Eng().SyncAutoNumber(table, column);
}

// Resets the statement and puts it back in the cache under its SQL. It is deleted instead when no
// SQL is noted for it, when an equal one is already cached, when the cache holds more than 200, or
// when the database has been closed.
void CDbConnection::ReleaseStatement(CDbStatement* stmt)
{
    if (!stmt)
        return;
    stmt->Reset();
    const QString sql = m_checkedOut.take(stmt);
    // Pragmas are evaluated when prepared, so a cached one would answer with an old schema.
    if (!m_engine || sql.isEmpty() || m_statements.contains(sql) || m_statements.size() > 200
        || sql.startsWith(QLatin1String("PRAGMA"))) {
        delete stmt;
        return;
    }
    m_statements.insert(sql, stmt);
}

// Binds the value as given; unlike BindAll it does not normalize it first.
void CDbConnection::Bind(CDbStatement* stmt, int index, const QVariant& v)
{
    DbValues::CheckStorable(v);
    stmt->Bind(index, v);
}

// The count is checked before anything is bound: two places and three values throw. List positions
// start at 0 and parameters at 1, hence i + 1.
void CDbConnection::BindAll(CDbStatement* stmt, const QVariantList& params)
{
    const int expected = stmt->ParamCount();
    if (expected != params.size())
        throw CDbException(QStringLiteral("参数个数不符: 需要%1个, 给出%2个").arg(expected).arg(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        DbValues::CheckStorable(params[i]);
        stmt->Bind(i + 1, DbValues::NormalizeParameter(params[i]));
    }
}

bool CDbConnection::Step(CDbStatement* stmt)
{
    return stmt->Step();
}

// Returns the number of rows the engine reports as changed, or 0 for a data definition on
// Postgres, which takes no parameters.
int CDbConnection::Execute(const QString& sql, const QVariantList& params)
{
    QMutexLocker lock(&m_mutex);
    CDbEngine& engine = Eng();
    if (engine.Kind() == DbEngineKind::Postgres && IsSchemaStatement(sql)) {
        // Data definitions become several statements there (types, comments).
        if (!params.isEmpty())
            throw CDbException(QStringLiteral("数据定义语句不能带参数"));
        for (const QString& st : engine.TranslateScript(sql))
            engine.ExecRaw(st);
        ForgetSchema();
        return 0;
    }
    const QString t = Translate(sql);
    CDbStatement* stmt = PrepareTranslated(t);
    try {
        BindAll(stmt, params);
        // Rows the statement may yield are stepped over, so that it runs to its end.
        while (Step(stmt)) {
        }
    } catch (...) {
        ReleaseStatement(stmt);
        throw;
    }
    ReleaseStatement(stmt);
    // The statement was released first, so if it went into the cache it is cleared along with the
    // others.
    if (IsSchemaStatement(t))
        ForgetSchema();
    return int(engine.Changes());
}

// Inside a unit of work a write may be left to the engine to finish later; its row count is then
// not known here, so noRowText goes along with it. A non-empty noRowText makes a write that
// changes no row an error.
void CDbConnection::ExecuteAhead(const QString& sql, const QVariantList& params, const QString& noRowText)
{
    QMutexLocker lock(&m_mutex);
    // Outside a unit, or for a data definition, the statement runs at once through Execute.
    if (!InWork() || IsSchemaStatement(sql)) {
        if (Execute(sql, params) == 0 && !noRowText.isEmpty())
            throw CDbException(noRowText);
        return;
    }
    CDbStatement* stmt = PrepareTranslated(Translate(sql));
    try {
        BindAll(stmt, params);
        // False means the statement was not taken for later: it is stepped here and its changed
        // rows are checked at once.
        if (!stmt->StepLater(noRowText)) {
            while (Step(stmt)) {
            }
            if (!noRowText.isEmpty() && Eng().Changes() == 0)
                throw CDbException(noRowText);
        }
    } catch (...) {
        ReleaseStatement(stmt);
        throw;
    }
    ReleaseStatement(stmt);
}

// Runs the translated statements one by one, without parameters or the statement cache, then drops
// what was remembered of the schema.
void CDbConnection::ExecuteScript(const QString& script)
{
    QMutexLocker lock(&m_mutex);
    CDbEngine& engine = Eng();
    for (const QString& st : engine.TranslateScript(script))
        engine.ExecRaw(st);
    ForgetSchema();
}

// Gives the first column of the first row, or an invalid QVariant when there is no row. Further
// rows are not read; the reset on release ends the query.
QVariant CDbConnection::QueryValue(const QString& sql, const QVariantList& params)
{
    QMutexLocker lock(&m_mutex);
    CDbStatement* stmt = PrepareTranslated(Translate(sql));
    QVariant result;
    try {
        BindAll(stmt, params);
        if (Step(stmt))
            result = stmt->Value(0, adEmpty);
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
    return Eng().TableNames();
}

bool CDbConnection::TableExists(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    return Eng().TableExists(name);
}

// Asks the engine once per table and remembers the answer with its money columns marked. The
// reference points into that cache, so it must not be kept past ForgetSchema, which a rollback
// also calls.
const QVector<CDbField>& CDbConnection::Columns(const QString& table)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_columns.constFind(table);
    if (it != m_columns.constEnd())
        return *it;
    QVector<CDbField> cols = Eng().Columns(table);
    DbValues::MarkMoneyColumns(table, cols);
    return *m_columns.insert(table, cols);
}

// Translations stay, while column lists and prepared statements go.
void CDbConnection::ForgetSchema()
{
    m_columns.clear();
    ClearStatements();
}

// Only the first level begins a transaction; inner ones just raise the depth. If Begin() throws,
// neither the depth nor the extra lock has been taken, so there is nothing to undo.
void CDbConnection::BeginWork()
{
    QMutexLocker lock(&m_mutex);
    CDbEngine& engine = Eng();
    if (m_nWorkDepth == 0) {
        engine.Begin();
        m_bWorkFailed = false;
        ++t_openUnits;
    }
    ++m_nWorkDepth;
    m_mutex.lock(); // held until the outermost unit ends, so other threads wait for it
}

// An inner commit only lowers the depth; its changes become final with the outermost one. Without
// an open unit it does nothing.
void CDbConnection::CommitWork()
{
    QMutexLocker lock(&m_mutex);
    if (m_nWorkDepth == 0)
        return;
    // Gives back the lock BeginWork left for this level. The locker above still holds the mutex,
    // so other threads wait until the commit or rollback is over.
    m_mutex.unlock();
    if (--m_nWorkDepth > 0)
        return;
    --t_openUnits;
    // An inner unit was rolled back, so the outermost cannot commit: everything is undone and the
    // caller learns it by the exception.
    if (m_bWorkFailed) {
        m_engine->Rollback();
        ForgetSchema();
        throw CDbException(QStringLiteral("保存失败，所有修改已撤消"));
    }
    try {
        m_engine->Commit();
    } catch (const CDbException&) {
        // Ends the transaction on the engine before the error goes on, as the depth is already 0
        // and a later RollbackWork would return at once.
        m_engine->Rollback();
        ForgetSchema();
        throw;
    }
}

// An inner rollback undoes nothing yet; it marks the whole unit as failed. From depth 2 it goes to
// 1, and the outer CommitWork then rolls back and throws.
void CDbConnection::RollbackWork()
{
    QMutexLocker lock(&m_mutex);
    if (m_nWorkDepth == 0)
        return;
    m_mutex.unlock();
    m_bWorkFailed = true;
    if (--m_nWorkDepth > 0)
        return;
    --t_openUnits;
    if (m_engine)
        m_engine->Rollback();
    // Tables created or altered inside the unit are undone with it, so column lists and statements
    // made meanwhile may no longer fit.
    ForgetSchema();
    m_bWorkFailed = false;
}

// If BeginWork throws, the object was never built and its destructor does not run, so no level is
// taken off by mistake.
CUnitOfWork::CUnitOfWork(CDbConnection& conn)
    : m_conn(conn)
{
    m_conn.BeginWork();
}

// Leaving the scope without Commit, by a return or an exception, rolls the unit back.
CUnitOfWork::~CUnitOfWork()
{
    if (!m_bDone)
        m_conn.RollbackWork();
}

void CUnitOfWork::Commit()
{
    if (m_bDone)
        return;
    // Set before the call: CommitWork takes this unit's level off even when it throws, and the
    // destructor must not take off another.
    m_bDone = true;
    m_conn.CommitWork();
}
