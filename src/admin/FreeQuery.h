#pragma once
// The rules of the free query screen (我的查询), without a window: which query may run for
// whom, running it beside the window, the result as texts, the word and field searches,
// and saving and deleting rows.
//
// Who may run what: the administrator runs any statement (a statement that writes reports
// the rows it changed). Every other operator's query runs only through the data layer's
// read-only open (one statement that writes nothing), reads only the tables his rights
// open (core/TableRights.h), calls only the functions of the query language and casts only
// to plain types (db/QueryAllowList.h: on a server its text is read by the server's own
// parser before any of it is sent, db/PgQueryCheck.h; on a file the engine's authorizer
// checks it while it prepares); a refused table, function or type is named in the refusal. Typed
// queries are the administrator's and must start "select" or "SELECT"; a query from
// "我的查询.txt" or a ".Sql" file is text that the screen shows before it runs.
//
// Every statement runs on a connection of its own, closed after it, with a time limit
// (60 s, for the whole run) and a stop (db/QueryRun.h). The screen has each statement's connection opened
// beside the window ahead of it (OpenConnectionsAhead): a brand new one, never used by an
// earlier statement, so that the statement does not wait for the open. Start… begins a run,
// Poll takes the rows read meanwhile (the window's timer calls it), Finish waits for the end.
// A statement refused or failed before it ran leaves the previous result as it was; once it
// runs its rows replace the result as they come.
//
// Rows are counted over the result, deleted rows left out; ShownRows are those the grid
// shows (every row, or those a word search kept). Saving and deleting pair rows with records
// by the result's key column (the first field of a single-table query "SELECT * FROM table
// …"); without one they are refused.

#include "admin/QueryConditions.h"
#include "admin/QueryWords.h"
#include "save/SaveOutcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

class CDbConnection;
class CFreshConnection;
class CQueryRun;
struct CQueryRunOptions;

class CFreeQuery {
public:
    struct Column {
        QString name;
        int type = 0;
        int definedSize = 0;
    };
    // An edited cell: its row in the result, its column (0-based field index), its text.
    struct Edit {
        int row = 0;
        int column = 0;
        QString text;
    };

    CFreeQuery(CDbConnection& conn, int rights);
    ~CFreeQuery();
    CFreeQuery(const CFreeQuery&) = delete;
    CFreeQuery& operator=(const CFreeQuery&) = delete;

    static QString DefaultQuery() { return QStringLiteral("SELECT * FROM 固定资产"); }
    // The first line of "我的查询.txt" in the program folder, or the default query.
    static QString StoredQuery(const QString& appDir);
    // The first line of a query file (empty when it cannot be read).
    static QString QueryFileText(const QString& path);
    // True for a statement that is no SELECT (run, it may write: the administrator's only).
    static bool MayWrite(const QString& sql);
    // The note of a statement that writes stopped before it ended: nothing of it was written
    // (its engine undoes the statement's work).
    static QString WriteStoppedText(const QString& sql);
    // True for a text the administrator may run by typing it into the search box.
    static bool IsTypedQuery(const QString& text);
    // The time limit of a statement: 60 s unless set (tests shorten it).
    static int TimeLimitMs();
    static void SetTimeLimitMs(int ms);

    bool IsAdministrator() const { return m_bAdministrator; }
    // The tables the operator's query may read (empty for the administrator: any).
    const QStringList& Readable() const { return m_readable; }

    // ---- Runs beside the window ----------------------------------------------------------
    // From now on the next statement's connection is opened beside the window ahead of it: at
    // once, and again whenever a statement has ended (on a file the query program, started
    // with the file open, which ends when the file is released: see db/QueryProcess.h). Off:
    // each statement opens its own.
    void OpenConnectionsAhead(bool on);
    // The next statement's connection has been opened ahead and waits (tests, benches).
    bool IsNextConnectionReady() const;
    // Waits until the open of the next statement's connection has ended.
    void WaitForNextConnection() const;

    // Starts sql as the screen's query (field and word searches start from it again once it
    // has run).
    void Start(const QString& sql);
    // Starts a field search on the screen's query (see QueryConditions); the screen's query
    // stays. Outcome Query: started; Words: the caller starts the word search with the
    // words; Refused: message says why; Nothing: both values empty.
    QueryConditions::Outcome StartFieldSearch(const QueryConditions::Request& request);
    // Starts the word search: the screen's query runs again and only the rows that hold the
    // words are shown (every row for an empty text).
    void StartWordSearch(const QString& text, const QueryWords::Scope& scope = {});

    struct Step {
        bool newResult = false; // the run has replaced the result: its rows are new
        bool newQuery = false;  // … and it is another statement's: its columns are new too
        int newShown = 0;       // rows added to the shown rows
        bool ended = false;     // the run has ended (Message tells how, when not well)
        bool wrote = false;     // … and it was a statement that writes (it has no result of its
                                // own: the result stays as it was)
    };
    // Takes what the run has read since the last call.
    Step Poll();
    bool IsRunning() const { return bool(m_pending) || m_bReading; }
    // Gives the run up: it stops at once, also on the server; the rows read so far stay.
    void Stop();
    // Waits until the run has ended, or has been given up a moment after its time limit (its
    // thread then ends by itself); Poll then takes the rest.
    void Wait();
    // Waits for the run's end, taking everything; returns Message().
    QString Finish();
    // After a run: empty when it ran to its end (or was stopped), else the refusal, the
    // failure or the time limit's message.
    const QString& Message() const { return m_strMessage; }
    // A notice of the last run (a statement that wrote: the rows it changed).
    const QString& Notice() const { return m_strNotice; }
    // When the last run was stopped, the word for it beside the statement shown: that the rows
    // shown are those read before it stopped, or (stopped before its result) that the result
    // shown is still the screen's query's; else empty.
    const QString& StopNote() const { return m_strStopNote; }

    // ---- Window-free: start and wait -----------------------------------------------------
    // Runs sql as the screen's query; empty on success, else the message (the previous
    // result stays then).
    QString Open(const QString& sql);
    // Runs the screen's query again (all rows).
    QString Reopen();
    // A field search; *error receives the message of a refusal or a failure.
    QueryConditions::Outcome FieldSearch(const QueryConditions::Request& request, QString* error);
    // The word search; the rows kept, in order.
    std::vector<int> WordSearch(const QString& text, const QueryWords::Scope& scope = {});

    // ---- The result ------------------------------------------------------------------------
    const QString& Sql() const { return m_strSql; }
    // The statement the searches start from: the screen's query, or the statement started as
    // the screen's query that has not shown its result yet.
    const QString& SearchBase() const { return m_pending && m_bPendingSetsSql ? m_strPendingBase : m_strSql; }
    const QVector<Column>& Columns() const { return m_columns; }
    int ColumnIndex(const QString& name) const;
    int RowCount() const;
    // The text of a cell as the grid shows it.
    QString Text(int row, int column) const;
    QStringList Row(int row) const;
    // The rows shown: every row, or the rows a word search kept.
    const std::vector<int>& ShownRows() const { return m_shown; }
    bool IsWordSearchResult() const { return m_bFiltered; }
    // The scope for the words a join query's field search made.
    QueryWords::Scope ScopeFor(const QueryConditions::Outcome& outcome, const QString& field1,
                               const QString& field2) const;

    // The key column of the result (-1: none) and whether rows can be saved and deleted.
    int KeyColumn() const { return m_nKeyColumn; }
    bool CanEdit() const { return m_bAdministrator && m_nKeyColumn >= 0; }

    // Saves the edited cells: checked first (numbers, dates; texts cut to the column on whole
    // GBK characters), then written in one unit of work; a row whose edited cells changed
    // meanwhile is refused with "数据已被其他用户修改，请刷新后再试" and nothing is written.
    // Empty texts, the key column and "图片" are not written.
    CSaveOutcome Save(const std::vector<Edit>& edits);
    // Deletes the record of a result row (the caller asked first).
    CSaveOutcome DeleteRow(int row);

private:
    enum class RunKind { Query, Field, Words };
    void Begin(const QString& sql, const QVariantList& params, RunKind kind);
    void TakeResult();
    void AddRows(Step* step);
    void EndRun(Step* step);
    void OpenNextConnection();
    void SetRestrictions(CQueryRunOptions& options) const;
    int ResultRow(int row) const { return m_bDeleted ? m_live[size_t(row)] : row; }
    bool RowMatches(int row) const;
    bool CellContains(int row, int column, const QString& word, const QByteArray& utf8) const;

    CDbConnection& m_conn;
    bool m_bAdministrator;
    QStringList m_readable;
    QString m_strSql;

    // the result shown, and a run that has not replaced it yet
    std::unique_ptr<CQueryRun> m_result, m_pending;
    bool m_bOpenAhead = false;
    std::shared_ptr<CFreshConnection> m_next; // the next statement's connection, opened ahead
    RunKind m_pendingKind = RunKind::Query;
    QString m_strPendingBase;       // the statement the pending run's result belongs to
    bool m_bPendingSetsSql = false; // … which becomes the screen's query with that result
    bool m_bPendingNewQuery = false; // … whose columns are new
    bool m_bPendingWrite = false; // the run is a statement that writes
    bool m_bReading = false; // the result's run still reads rows
    QString m_strMessage;
    QString m_strNotice;
    QString m_strStopNote;

    QVector<Column> m_columns;
    int m_nKeyColumn = -1;
    QString m_strTable;
    int m_nTaken = 0;         // result rows looked at for the shown rows
    bool m_bDeleted = false;  // rows were deleted: m_live maps rows to result rows
    std::vector<int> m_live;
    std::vector<int> m_shown; // rows shown
    bool m_bFiltered = false;
    QueryWords::Words m_words;
    QueryWords::Scope m_scope;
    QByteArray m_firstUtf8, m_secondUtf8;
};
