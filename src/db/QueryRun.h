#pragma once
// A statement an operator typed (the free query, 我的查询), run beside the window on a
// connection of its own to the same database that is closed when the statement has ended,
// so that nothing it does (a session setting, a lock) outlives it; the connection may have
// been opened ahead for it (CQueryRunOptions::connection), never one an earlier statement
// used. Its rows reach the window a slice at a time: the first ones show while the rest is
// still read. A time limit holds for the whole run on both engines, from the press (Start):
// the check of a statement's text and the opening of its connection count too (a stop at the
// limit, which a check still at work takes between its steps, and the server's
// statement_timeout a little beyond it), a file's values are no longer than 64 MB,
// and Stop gives the statement up at once, on the server too. A server that does not take the
// stop loses the run's session (ended from a second connection). A run that still does not
// end (a step neither engine interrupts) is given up: its outcome is told at once, and its
// thread, which holds only what is its own, ends by itself; nothing waits for it on the
// window's thread, neither a new Start nor the destructor, nor the program's end for more
// than a moment. On a server a statement the check of an operator's query does not walk (the
// administrator's) is refused before it is sent when the parts of it that the bound knows alone
// make a value or a row's work beyond it (PgQueryCheck::ProvenRefusal). A check's refusal is
// told as a refusal; a check still at work at the limit or at 停止 is told as the limit, or
// as stopped, and ends there (nothing of it is left working).
//
//   CQueryRun run;
//   run.Start(conn, sql, params, options);
//   … from the window's timer …
//   run.Take();                              // the rows read meanwhile become readable here
//   for (int r = 0; r < run.RowCount(); ++r) … run.Value(r, c) …
//   if (run.IsEnded()) … run.Outcome(), run.Failure() …
//
// A statement on a file (a query, and one that writes) runs in a process of its own, which
// 停止 and the time limit kill (db/QueryProcess.h): a file's engine compares long values in
// one step that asks for no stop. A statement that writes and is killed leaves the file as it
// was: its engine rolls back what was not committed.
//
// Where no second connection can see what the caller's sees (a memory database, a unit of
// work open on it) the statement runs at once on the caller's connection, without a limit.
// Every member is for the window's thread.

#include "db/CellStore.h"
#include "db/RecordsetReader.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class CDbConnection;
class CFreshConnection;

struct CQueryRunOptions {
    // The statement writes (the administrator's): it runs with Execute and its changed rows
    // are counted. Otherwise it is a query whose rows are read.
    bool write = false;
    // A query that must not write (CDbConnection::PrepareReadOnly); readable, when not empty,
    // the only tables it may read, and then only the allow-list's functions.
    bool readOnly = true;
    QStringList readable;
    int timeLimitMs = 60000; // 0: none
    // A brand new connection to the same database opened ahead for this statement, which
    // takes it instead of opening one (when it could not be had, the statement opens its own).
    std::shared_ptr<CFreshConnection> connection;
};

class CQueryRun {
public:
    struct Column {
        QString name;
        int type = 0; // adEmpty while a computed column has shown no value yet
        int definedSize = 0;
    };
    enum class End { Running, Done, Failed, Stopped, TimedOut };

    CQueryRun();
    ~CQueryRun();
    CQueryRun(const CQueryRun&) = delete;
    CQueryRun& operator=(const CQueryRun&) = delete;

    // Starts sql (the classic dialect, '?' placeholders) on a connection of its own to conn's
    // database; a run still going is given up. The previous result is dropped.
    void Start(CDbConnection& conn, const QString& sql, const QVariantList& params,
               const CQueryRunOptions& options);
    bool IsStarted() const { return bool(m_job); }
    // Takes the rows read since the last call (and the columns, once known); returns the
    // number of rows taken.
    int Take();
    // The statement has ended and every row of it was taken.
    bool IsEnded() const;
    // Waits for the end and takes every row; a run still going a moment after its time limit
    // (in a step its engine does not interrupt) is given up then, as timed out.
    void Wait();
    // Gives the statement up: the run ends now, as stopped, with the rows read so far; the
    // statement is stopped beside the window, on the server too (its session ended when it
    // does not take the stop), and its thread is left to end by itself, never waited for.
    void Stop();

    End Outcome() const { return m_end; }
    // The failure's message (the engine's, a refusal naming a table or a function, or the
    // time limit's), empty unless Outcome() is Failed or TimedOut.
    const QString& Failure() const { return m_strFailure; }
    // The rows a statement that writes changed.
    int Changed() const { return m_nChanged; }
    // The columns are known: the query ran (they come with its first rows, or at its end).
    bool HasColumns() const { return m_bColumns; }
    const QVector<Column>& Columns() const { return m_columns; }
    // "SELECT * FROM <table> …" on one table: the table (its rows then come in the order
    // they were stored unless the query orders them), else empty.
    const QString& Table() const { return m_strTable; }

    int RowCount() const { return m_nRows; }
    const CCell& Cell(int row, int col) const;
    QVariant Value(int row, int col) const;
    // Replaces a value read (after the row was saved).
    void SetValue(int row, int col, const QVariant& value);

    // A connection opened ahead for the next statement on conn's database (options.connection
    // of its Start), made ready there as far as its statement would make it: when the next
    // statement will read table (the table of the screen's query, read with options), the
    // columns of table are asked for once, so that the statement finds them known. On a file
    // none (nullptr): its statements run in the query program, which is started ahead with the
    // file open instead.
    static std::shared_ptr<CFreshConnection> OpenAhead(const CDbConnection& conn, const QString& table,
                                                       const CQueryRunOptions& options);
    // What OpenAhead made ready for the next statement on conn's database (next: what it
    // returned) waits for it; WaitAhead waits until its opening has ended (tests, benches).
    static bool IsReadyAhead(const CDbConnection& conn, const CFreshConnection* next);
    static void WaitAhead(const CDbConnection& conn, const CFreshConnection* next);

    // The message of a statement stopped by the time limit.
    static QString TimeLimitText(int timeLimitMs);

    // The program vendaron-query: runs the one query on a file that in asks for, as a run's
    // thread would, and writes its columns, rows and end to out (db/QueryProcess.h); returns
    // the program's exit code. A query on a file runs there, so that the stop can end it
    // whatever its engine computes (one on the caller's connection runs in this process).
    static int ServeOneStatement(int in, int out);

private:
    struct Chunk;
    struct Job;
    const Chunk& ChunkOf(int row, int col, size_t* at) const;
    void GiveUp(End end, const QString& failure);

    std::shared_ptr<Job> m_job;
    CReadsBeside<Job> m_reads;
    QVector<Column> m_columns;
    bool m_bColumns = false;
    QString m_strTable;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<int> m_starts; // the first row of each chunk
    // the chunk last read: a hint only, which a job beside the window may read and set too
    mutable std::atomic<size_t> m_nLastChunk{0};
    int m_nRows = 0;
    End m_end = End::Running;
    QString m_strFailure;
    int m_nChanged = 0;
};
