#pragma once
// The server engine: one PostgreSQL database per account set, reached with libpq.
//
// Connection parameters follow libpq's own conventions: a conninfo text ("host=… port=…
// dbname=…"); user and password come from the environment, ~/.pgpass or a service file,
// never from the program; TLS as the environment or the service file set it (PGSSLMODE …).
#include "db/DbEngine.h"
#include "db/DbLogin.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

struct pg_conn;
struct pg_result;

class CPgEngine final : public CDbEngine {
public:
    // Connects; throws CDbException with the server's message (never a password). A login
    // (DbLogin.h) goes to libpq as parameters of their own, over those of conninfo.
    explicit CPgEngine(const QString& conninfo, const CDbLogin& login = {});
    ~CPgEngine() override;

    DbEngineKind Kind() const override { return DbEngineKind::Postgres; }
    QString Location() const override;
    QString Translate(const QString& sql) const override;
    // A statement a person typed (see TypedStatements.h).
    QString Translate(const QString& sql, const QSet<QString>& dateColumns) const;
    QStringList TranslateScript(const QString& script) const override;
    std::unique_ptr<CDbStatement> Prepare(const QString& sql) override;
    std::unique_ptr<CDbStatement> PrepareReadOnly(const QString& sql, const QStringList& readable = {}) override;
    QString HiddenColumn() const override;
    void ExecRaw(const QString& sql) override;
    // The statements that follow are a person's own (see TypedStatements.h).
    void SetTypedStatements(bool typed) { m_bTyped = typed; }
    bool TypedStatements() const { return m_bTyped; }
    qint64 Changes() const override { return m_nChanges; }
    void Begin() override;
    // The next Begin starts a unit of work that locks the rows it changes itself (see
    // db/RowLocks.h): it shares the work lock with others of its kind.
    void MarkNextWorkRowLocked() { m_bNextRowLocked = true; }
    // The next Begin starts a unit of work whose commit does not wait for the disk (see
    // CRowLockedWork::Reservation).
    void MarkNextWorkNoDiskWait() override { m_bNextNoDiskWait = true; }
    // Locks the rows a query ("SELECT … FOR UPDATE") selects until the transaction ends. A
    // deadlock or serialisation failure undoes the lock alone and tries it once more; a
    // second one, or any other failure, throws and loses the transaction. Returns, for each
    // statement of the text that returns rows, the first column of its rows (the keys it
    // locked).
    QVector<QVector<qlonglong>> LockRows(const QString& lockingQuery);
    // The keys of table this transaction has locked with LockRows (cleared at Begin).
    QSet<qlonglong>& LockedKeys(const QString& table) { return m_locked[table]; }
    void Commit() override;
    void Rollback() override;
    void Flush() override;
    // Waits for the answers of the writes sent ahead that must change a row (and all sent
    // before them), so that the commit needs no round trip of its own for them.
    void FlushCheckedWrites();
    // True when a statement of the last unit of work failed with a deadlock or a
    // serialisation failure (its locks met another transaction's in a circle): the server
    // undid it whole, and doing it again is safe. Kept after its rollback, until the next Begin.
    bool WorkLostToConflict() const { return m_bConflict; }
    QStringList TableNames() override;
    bool TableExists(const QString& name) override;
    QVector<CDbField> Columns(const QString& table) override;
    // The names of the date columns of every table, in lower case.
    QSet<QString> DateColumns();
    QString RowSelectList(const QString& table, const QVector<CDbField>& cols) override;
    QString StoredOrder(const QString& table) override;
    QString RowIdCondition(const QString& table) override;
    QString InsertReturning(const QString& table) override;
    qint64 LastInsertId() const override { return m_nLastId; }
    void SyncAutoNumber(const QString& table, const QString& column) override;
    QString FoldName(const QString& name) const override;
    QString SameValueOperator() const override { return QStringLiteral("IS NOT DISTINCT FROM"); }

    pg_conn* Handle() const { return m_conn; }
    const QString& Conninfo() const { return m_strConninfo; }
    QString ErrorText() const;
    // Runs one statement with text parameters; throws on failure. The caller frees the result.
    pg_result* Run(const QString& sql, const QList<QByteArray>& params, const QList<bool>& nulls = {},
                   bool readOnly = false);
    void NoteChanges(pg_result* res);
    // The failure an operator's query (a read-only statement limited to some tables) or a
    // typed statement (SetTypedStatements) met, as he is told it: an error of the statement
    // itself by its SQLSTATE and place, never the server's text; any other (a lost
    // connection, a stop, a time limit) as it is.
    CDbException OperatorsFailure(const CDbException& e, const QString& sql) const;
    // Gives the session's statements a time limit of ms (the server's statement_timeout),
    // unless this session has it already.
    void LimitStatementTime(int ms);
    // Sends a write inside the open transaction without waiting for its answer (see
    // CDbStatement::StepLater); null outside a transaction, where it runs at once.
    std::shared_ptr<CDbLaterWrite> SendLater(const QString& sql, const QList<QByteArray>& params,
                                             const QList<bool>& nulls, const QString& noRowText);
    // Adds rows to table through one COPY … FROM STDIN: columns are the table's own names
    // (the program's, never input), each row's values in their order, sent as data (never as
    // SQL) in the text each would take as a bound parameter; a row short of values takes null
    // for the rest. The writes sent ahead are answered first. A failure throws the server's
    // message and, inside a unit of work, loses it (its commit is refused).
    void AddRowsInBulk(const QString& table, const QStringList& columns, const QList<QVariantList>& rows);
    // The rows as the text AddRowsInBulk sends for them (each row's first columns values),
    // made wherever the rows are, in any thread; AddCopyText then sends it as they would be.
    static QByteArray CopyText(const QList<QVariantList>& rows, qsizetype columns);
    void AddCopyText(const QString& table, const QStringList& columns, const QByteArray& text);
    // Reads a query's rows sliceRows at a time (0: whole, the default): a query run through
    // Prepare while no transaction is open goes through a cursor of a read-only transaction,
    // and only the slice being read is held here, so that a large result never exists whole
    // beside the copy its reader makes. The transaction ends with the last slice, when the
    // statement is reset before it, or when a slice fails (the failure reaches the caller
    // as the query's own). stop, when given, is asked before each slice after the first:
    // true ends the read with a failure. Meant for a connection that runs one read at a
    // time and nothing beside it (a list read on a connection of its own). closedAfter: the
    // connection is closed after its one read; a read to its last row leaves its transaction
    // to end with the session instead of waiting for its commit.
    void ReadInSlices(int sliceRows, std::function<bool()> stop = {}, bool closedAfter = false);
    int SliceRows() const { return m_nSliceRows; }
    // For the statements: whether a query may be read in slices now; its first slice (null
    // when the cursor cannot be opened or its first slice fails: the statement then runs
    // whole, as usual, and fails as it always has); the next one (throws the query's
    // failure, the transaction ended); the end of the read. A read whose stop was asked (or
    // the server's time limit met while it opened) is not run again whole: it fails.
    bool CanReadInSlices() const;
    pg_result* OpenSlices(const QString& sql, const QList<QByteArray>& params, const QList<bool>& nulls);
    pg_result* NextSlice(const QString& sql);
    void EndSlices(bool complete);
    void StopIfAsked() const;

    // Requests sent to the server and answered since the connection was made: each one is
    // a wait for the server (a batch of writes sent together counts once).
    qint64 RoundTrips() const { return m_nRoundTrips; }
    void SetLastId(qint64 id) { m_nLastId = id; }
    // Declared type of column attnum of the table with oid, as the layer reads it.
    QString DeclaredTypeOf(unsigned tableOid, int attnum);

    // The database names in a conninfo, quoted for SQL; used to create and drop databases.
    static QString QuoteIdent(const QString& name);
    // Server-side helpers on a maintenance connection (conninfo of any database).
    static void CreateDatabase(const QString& conninfo, const QString& name, const QString& templateName);
    // force: the sessions in it are ended first; without it a database some session uses
    // stays, and the drop fails
    static void DropDatabase(const QString& conninfo, const QString& name, bool force = true);
    static bool DatabaseExists(const QString& conninfo, const QString& name);
    // Renames databases (from, to), in order, all or none.
    static void RenameDatabases(const QString& conninfo, const QList<QPair<QString, QString>>& renames);
    // Why a database could not be renamed, dropped or copied by the helpers above: another
    // session is connected to it.
    static QString DatabaseInUseText();
    // Closes the maintenance connections the helpers above keep. The program's end
    // (CVendaronApp::ExitInstance) and the test programs' end call it; what is left at exit
    // (a program that ends otherwise) closes with the statics.
    static void CloseMaintenanceConnections();

private:
    // One COPY … FROM STDIN of table's columns, its text the pieces next gives until an empty
    // one (none when empty); failures as AddRowsInBulk's.
    void CopyIn(const QString& table, const QStringList& columns, bool empty, const std::function<QByteArrayView()>& next);
    // The engine's own catalogue queries: never read in slices.
    std::unique_ptr<CDbStatement> PrepareCatalog(const QString& sql);
    QByteArray FetchSliceText() const;
    // One statement of a request sent whole (RunTogether): its text and, where it has
    // them, its parameters.
    struct Together {
        QByteArray sql;
        const QList<QByteArray>* params = nullptr;
        const QList<bool>* nulls = nullptr;
    };
    // Sends the statements as one request and returns their results in the order sent (a
    // statement after a failed one answers "aborted"); the caller clears them. Empty when the
    // request could not be sent (nothing ran); shorter than statements when the connection
    // broke on the way. Not while writes sent ahead wait for their answers.
    std::vector<pg_result*> RunTogether(const std::vector<Together>& statements);
    // Keeps the SQLSTATE and place of a failed statement for OperatorsFailure.
    void NoteFailure(const pg_result* res);
    QString RowIdColumn(const QString& table);
    // Runs a statement not yet prepared: one that writes rows is prepared under a name of
    // its own first, so that later runs skip parsing and planning.
    pg_result* RunNamed(const QString& sql, const QByteArray& utf8, int nParams, const char* const* values);
    // Writes sent and not yet answered, in the order sent.
    struct Pending {
        enum What { Ignore, Prepare, Write } what = Ignore;
        QString sql;
        QByteArray name;       // Prepare: the statement's name
        QString noRowText;     // Write: changing no row fails with this text
        std::shared_ptr<CDbLaterWrite> out;
    };
    bool StartBatch();
    void SendPrepared(const QString& sql, int nParams, const char* const* values);
    // Throws for a statement libpq did not send: the session's loss when the session has ended.
    [[noreturn]] void ThrowSendFailed(const QString& sql);
    // Ends the batch: sends the sync (after the statement of send, if any, whose result is
    // returned), reads every answer and throws the first failure.
    pg_result* EndBatch(const QString& sql = {}, const QList<QByteArray>* params = nullptr,
                        const QList<bool>* nulls = nullptr);
    void DropBatch();
    void BeginWith(const char* workLock, bool noDiskWait = false);
    void NoteLost(const CDbException& e);
    void LoseConnection(const QString& why);
    // The session has ended (LoseConnection): inside a unit of work its loss, otherwise the
    // failure of the statement, in the operator's words.
    [[noreturn]] void ThrowSessionEnded(const QString& why);
    // Inside a unit of work whose session has ended: throws its loss, so that nothing of the
    // unit is sent to the session that replaced it (until the unit ends).
    void RefuseAfterSessionLoss() const;
    // The settings every session of the program starts with (time zone, lock wait …).
    static QString SessionSettings();
    // SessionSettings and, for a login of its own (an operator's query role, whatever the role
    // stores for its sessions), what its statements rely on: read-only, no time limit but the
    // program's (LimitStatementTime).
    QString Settings() const;
    // Replaces, before a statement or a unit of work, a session found closed or left in an
    // unfinished pipeline by a session that ended.
    void ReplaceEndedSession();
    bool WritesRows(const QString& sql) const;

    int m_nSliceRows = 0;
    bool m_bClosedAfter = false;               // see ReadInSlices
    int m_nTimeLimitMs = -1;                   // LimitStatementTime's; -1: the server's own
    std::function<bool()> m_stopSlices;
    bool m_bSlicing = false;                   // a read in slices holds its transaction open
    bool m_bNextRowLocked = false;
    bool m_bNextNoDiskWait = false;
    QHash<QString, QSet<qlonglong>> m_locked;
    std::vector<Pending> m_pending;
    bool m_bBatch = false;                     // in libpq's pipeline mode
    bool m_bInWork = false;                    // between Begin and Commit/Rollback
    QString m_strLost;                         // the failure that lost the open transaction
    QString m_strLostWhy;                      // the engine's text when the connection broke
    bool m_bSessionLost = false;               // the open unit's session ended (and was replaced)
    DbErrorKind m_lostKind = DbErrorKind::Other;
    bool m_bConflict = false;                  // see WorkLostToConflict
    bool m_bEndedBeforeLast = false;           // the last batch: the server ended the session
                                               // on a statement before the batch's own
    // The kind of a failure; notes a deadlock or a serialisation failure inside a unit of work.
    DbErrorKind FailureKind(pg_result* res);
    qint64 m_nRoundTrips = 0;
    QString m_strFailState; // the SQLSTATE of the last failed statement (NoteFailure)
    int m_nFailPlace = 0;   // its place in the statement, characters from 1 (0: none)
    qint64 m_nNames = 0;                       // prepared statement names given
    QHash<QString, QByteArray> m_preparing;    // sent in the batch, not yet answered

    pg_conn* m_conn = nullptr;
    QString m_strConninfo;
    bool m_bOwnLogin = false; // logged in as a role given to the constructor
    bool m_bTyped = false;    // see SetTypedStatements
    qint64 m_nChanges = 0;
    qint64 m_nLastId = 0;
    QHash<QString, QString> m_rowIdColumn;     // table → identity column
    QHash<quint64, QString> m_declared;        // (oid << 16 | attnum) → declared type
    QHash<QString, QByteArray> m_prepared;     // statement text → its name on the server
};
