#pragma once
// The embedded engine: one SQLite file per account set, opened through Qt SQL's driver
// (whose handle the layer then uses directly).
#include "db/DbEngine.h"

#include <QSet>

#include <memory>

struct sqlite3;
class CSqliteCheckpointer;
class QSqlDatabase;

class CSqliteEngine final : public CDbEngine {
public:
    // Opens an existing file, or creates a new one; throws CDbException.
    CSqliteEngine(const QString& path, bool create);
    ~CSqliteEngine() override;

    DbEngineKind Kind() const override { return DbEngineKind::Sqlite; }
    QString Location() const override { return m_strPath; }
    QString Translate(const QString& sql) const override;
    // A statement a person typed (see TypedStatements.h).
    QString Translate(const QString& sql, const QSet<QString>& dateColumns) const;
    QStringList TranslateScript(const QString& script) const override;
    std::unique_ptr<CDbStatement> Prepare(const QString& sql) override;
    std::unique_ptr<CDbStatement> PrepareReadOnly(const QString& sql, const QStringList& readable = {}) override;
    QString HiddenColumn() const override { return {}; }
    void ExecRaw(const QString& sql) override;
    // The statements that follow are a person's own (see TypedStatements.h).
    void SetTypedStatements(bool typed) { m_bTyped = typed; }
    bool TypedStatements() const { return m_bTyped; }
    qint64 Changes() const override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    void MarkNextWorkNoDiskWait() override { m_bNextNoDiskWait = true; }
    QStringList TableNames() override;
    bool TableExists(const QString& name) override;
    QVector<CDbField> Columns(const QString& table) override;
    // The names of the date columns of every table, in lower case.
    QSet<QString> DateColumns();
    QString RowSelectList(const QString&, const QVector<CDbField>&) override { return QStringLiteral("rowid, *"); }
    QString StoredOrder(const QString&) override { return QStringLiteral("rowid"); }
    QString RowIdCondition(const QString&) override { return QStringLiteral("rowid=?"); }
    QString InsertReturning(const QString&) override { return {}; }
    qint64 LastInsertId() const override;
    void SyncAutoNumber(const QString& table, const QString& column) override;
    QString FoldName(const QString& name) const override { return name; }
    QString SameValueOperator() const override { return QStringLiteral("IS"); }

    // The files SQLite keeps beside the database at path while it is open or after a crash:
    // the write-ahead log, its shared index and the rollback journal.
    static QStringList SideFiles(const QString& path);
    // Brings the file at path to rest as one file before it is copied, kept or replaced:
    // what a log or a journal beside it holds is taken into it or rolled back, and it is
    // left in the rollback journal's mode; a missing file loses what its name left behind.
    // False (why filled) while another connection keeps it in the log's mode (this program's
    // idle reads are let go first, and its statements given up are given a second to end).
    static bool SettleFile(const QString& path, QString* why = nullptr);

    sqlite3* Handle() const { return m_db; }
    QString ErrorText() const;
    DbErrorKind ErrorKind() const;
    // Inside a unit of work the file may undo the whole transaction by itself after some
    // failures (a full disk, an I/O error, an interrupt): a statement run then would be
    // committed on its own. The first such failure is kept (NoteFailure), and every statement
    // of the unit after it throws it (RefuseAfterUndo) until the unit ends.
    void NoteFailure(const CDbException& e);
    void RefuseAfterUndo() const;

private:
    struct sqlite3_stmt* PrepareOne(const QString& sql);
    QString m_strConnectionName;
    QString m_strPath;
    sqlite3* m_db = nullptr;
    // Qt's connection, held here: Qt finds a connection by its name only in the thread that
    // opened it, and a connection may be closed by another (a list's reader hands its
    // connection on to the next one)
    std::unique_ptr<QSqlDatabase> m_qdb;
    void CloseQtConnection();
    std::unique_ptr<CSqliteCheckpointer> m_checkpointer; // while the file is in the log's mode
    bool m_bNextNoDiskWait = false;
    bool m_bNoDiskWait = false; // the open unit of work commits without waiting for the disk
    bool m_bInWork = false;     // between Begin and the end of the unit
    bool m_bTyped = false;      // see SetTypedStatements
    QString m_strUndone;        // the failure after which the file undid the open unit
    DbErrorKind m_undoneKind = DbErrorKind::Other;
    // Every commit after this one waits for the disk again.
    void EndNoDiskWait();
    static int WalCommitted(void* engine, sqlite3* db, const char* name, int pages);
};
