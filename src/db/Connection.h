#pragma once
// The database connection of one account set: an SQLite file (the embedded default) or a
// PostgreSQL database on a server (server mode), reached through one of the engines of
// DbEngine.h. No caller knows which.
//
// Every statement of the program runs through this class (directly, or through a
// CRecordset opened on it), so that the dialect translation, parameter binding, the
// statement cache and the transaction rules live in one place.

#include "db/DbEngine.h"
#include "db/DbLogin.h"
#include "db/DbTypes.h"

#include <QHash>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class CRecordset;
struct sqlite3;

class CDbConnection {
public:
    CDbConnection();
    ~CDbConnection();
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    // Open and Create are refused inside a unit of work, as Close is.
    // Opens an existing database: a file path, or a server location "pgsql:<conninfo>"
    // (DbOpen.h). Throws CDbException when the file is missing or is not a database, or
    // the server cannot be reached.
    void Open(const QString& path);
    // Opens a server's database at path logged in as login's role (DbLogin.h), not with the
    // credentials libpq finds itself; an empty login is Open.
    void OpenAs(const QString& path, const CDbLogin& login);
    // Creates a new, empty database file (used to build templates); throws when it exists.
    void Create(const QString& path);
    // Closes the file. Refused (CDbException, nothing changes) while a unit of work is
    // open on the connection: commit or abandon the CUnitOfWork first.
    void Close();
    bool IsOpen() const { return m_engine != nullptr; }
    const QString& Path() const { return m_strPath; }
    // The engine under the connection (null while closed).
    CDbEngine* Engine() const { return m_engine.get(); }
    bool IsServer() const { return m_engine && m_engine->Kind() == DbEngineKind::Postgres; }

    // Runs one statement (or, with ExecuteScript, several separated by ';') and returns
    // the number of rows changed. '?' placeholders take params in order. A second
    // statement after the first is refused, not dropped (only blanks, ';' and comments
    // may follow). Parameters go through DbValues::NormalizeParameter (dates).
    int Execute(const QString& sql, const QVariantList& params = {});
    void ExecuteScript(const QString& script);
    // Runs a write whose count of changed rows the caller does not need. Inside a unit of
    // work the engine may send it ahead of its answer (see CDbStatement::StepLater): a
    // failure then throws at the next statement that waits for the server, at the latest
    // at commit, and the unit of work cannot commit. Outside one it is Execute. noRowText:
    // when not empty, a write that changes no row is such a failure, with that text.
    void ExecuteAhead(const QString& sql, const QVariantList& params = {}, const QString& noRowText = {});
    // First column of the first row, or a null QVariant when there is no row.
    QVariant QueryValue(const QString& sql, const QVariantList& params = {});

    // Schema
    bool TableExists(const QString& name);
    QStringList TableNames();
    // The columns of a table in their order; empty when the table does not exist.
    const QVector<CDbField>& Columns(const QString& table);
    void ForgetSchema(); // after DDL run outside Execute

    // Transactions (see CUnitOfWork). Nested calls join the outermost one.
    void BeginWork();
    void CommitWork();
    void RollbackWork();
    int WorkDepth() const { return m_nWorkDepth; }
    bool InWork() const { return m_nWorkDepth > 0; }

    // Low-level access for the recordset and benchmarks.
    QRecursiveMutex& Mutex() { return m_mutex; }
    // The engine under an open connection; throws when closed.
    CDbEngine& Eng() const;
    // The SQLite handle of a file's connection (null when closed or on a server), for
    // SQLite's own services such as its online backup.
    sqlite3* Handle() const;
    // A server database's copy in pg_dump's custom format (read back as data only, see
    // db/ConnectionArchive.h); the tool runs with an argument list, credentials as libpq finds
    // them. The copy is written under file + ".part" and renamed when whole. tableDone, when
    // given, is told each table whose rows are being copied (in the tool's order) and is asked
    // whether to go on: false ends the copy (a failure, "已停止"). False with a reason.
    bool DumpServerDatabase(const QString& file, QString* error,
                            const std::function<bool(const QString& table)>& tableDone = {}) const;

    // A prepared statement for translated SQL, taken from the cache. Release it with
    // ReleaseStatement (resets and returns it to the cache). Throws when the text holds
    // a second statement.
    CDbStatement* PrepareTranslated(const QString& translatedSql);
    // The same for a query that must not write: refused (CDbException, nothing runs)
    // unless the statement is one query that returns rows and changes nothing (no
    // DELETE, UPDATE, INSERT, REPLACE, DDL, ATTACH, transaction control or PRAGMA that
    // sets a value); readable, when not empty, names the only tables it may read, and the
    // query may then call only the functions of the allow-list (QueryAllowList.h): an
    // operator's typed query. A refused table or function is named in the CDbException.
    // Release it with ReleaseStatement.
    CDbStatement* PrepareReadOnly(const QString& translatedSql, const QStringList& readable = {});
    // Called after a row was written with an explicit value in the table's autonumber key,
    // so that later automatic keys come after it.
    void AfterExplicitKey(const QString& table, const QString& column);
    void ReleaseStatement(CDbStatement* stmt);
    // Binds one value as it is; dates (QDate/QDateTime) become their stored text.
    void Bind(CDbStatement* stmt, int index, const QVariant& value);
    // Binds the parameters of a statement, each through DbValues::NormalizeParameter.
    void BindAll(CDbStatement* stmt, const QVariantList& params);
    // Steps a statement, throwing a CDbException with the engine's message on error.
    // Returns true while a row is available.
    bool Step(CDbStatement* stmt);

    QString Translate(const QString& sql);

    // A statement a recordset keeps between its writes. It stays valid while Generation()
    // is unchanged; a schema change or closing the file finalizes it and moves the
    // generation on, so the holder must compare before use. AliveToken() expires when the
    // connection object goes away.
    CDbStatement* HoldStatement(const QString& sql);
    void ReleaseHeld(CDbStatement* stmt, quint64 generation);
    quint64 Generation() const { return m_nGeneration; }
    std::weak_ptr<char> AliveToken() const { return m_alive; }

private:
    void OpenHandle(const QString& path, bool create, const CDbLogin& login = {});
    void CloseHandle();
    void ClearStatements();

    QString m_strPath;
    std::unique_ptr<CDbEngine> m_engine;
    QHash<QString, CDbStatement*> m_statements;      // ready for reuse
    QHash<CDbStatement*, QString> m_checkedOut;      // in use, with their cache keys
    QSet<CDbStatement*> m_held;                      // kept by recordsets
    quint64 m_nGeneration = 1;
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
    QHash<QString, QString> m_translated;
    QHash<QString, QVector<CDbField>> m_columns;
    int m_nWorkDepth = 0;
    bool m_bWorkFailed = false;
    QRecursiveMutex m_mutex;
};

// A copy of a database (a backup, a compaction's copy) that the disk would not take (full,
// a quota or a file-size limit), in the operator's words: nothing changed.
QString DbDiskFullCopyText();

// A unit of work: everything written while it lives is committed together, or not at all.
// Create one on the stack around every save that writes more than one row; call Commit()
// when the save succeeded. Leaving the scope without Commit() (an exception, an early
// return after a refusal) rolls the whole outermost unit back. A unit opened while another
// is active joins it: an inner rollback dooms the outer one as well.
class CUnitOfWork {
public:
    explicit CUnitOfWork(CDbConnection& conn);
    explicit CUnitOfWork(CDbConnection* conn) : CUnitOfWork(*conn) {}
    ~CUnitOfWork();
    CUnitOfWork(const CUnitOfWork&) = delete;
    CUnitOfWork& operator=(const CUnitOfWork&) = delete;
    void Commit();

private:
    CDbConnection& m_conn;
    bool m_bDone = false;
};
