#pragma once
// The engines under the data layer. CDbConnection and CRecordset talk to a database only
// through these two interfaces, so that every behaviour of the layer (dialect, dates,
// units of work, optimistic updates, stored order) is written once and works on both:
//   SQLite      one file per account set (the embedded default), see SqliteEngine.h
//   PostgreSQL  one server database per account set (server mode), see PgEngine.h
//
// Statements given to an engine are already in its own dialect (see Translate).

#include "db/DbTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

enum class DbEngineKind { Sqlite, Postgres };

// The outcome of a write sent with CDbStatement::StepLater, filled in when the engine reads
// it: done, and the new row's identity for an INSERT that returns it.
struct CDbLaterWrite {
    bool done = false;
    qint64 id = 0;
};

// One value of a result row as the engine holds it, for readers that store values without
// building a QVariant for each (see CDbStatement::RawValue). Texts are UTF-8 bytes;
// data points into the statement's own memory and stays valid until the statement steps
// on, resets or reads another value of the bytes kind.
struct CDbRawValue {
    enum Kind : unsigned char { Null, Integer, Double, Bool, Text, Blob };
    Kind kind = Null;
    union {
        qint64 i = 0;
        double d;
        bool b;
    };
    const char* data = nullptr; // Text, Blob (null only for a zero-length blob)
    qsizetype size = 0;         // bytes of data

    // A stored integer as a field of the given kind reads it: yes/no, a number with a
    // fraction, or an integer.
    void SetInteger(qint64 v, int fieldKind)
    {
        if (fieldKind == adBoolean) {
            kind = Bool;
            b = v != 0;
        } else if (fieldKind == adDouble || fieldKind == adSingle || fieldKind == adCurrency) {
            kind = Double;
            d = double(v);
        } else {
            kind = Integer;
            i = v;
        }
    }
    // A stored number with a fraction: yes/no for a yes/no field, else the number.
    void SetDouble(double v, int fieldKind)
    {
        if (fieldKind == adBoolean) {
            kind = Bool;
            b = v != 0;
        } else {
            kind = Double;
            d = v;
        }
    }
};

// One prepared statement. Parameters are numbered from 1.
class CDbStatement {
public:
    virtual ~CDbStatement() = default;
    virtual int ParamCount() const = 0;
    // Binds one value: integers, doubles, yes/no, texts, bytes; dates become their stored text.
    virtual void Bind(int index, const QVariant& value) = 0;
    // Runs the statement on the first call, then moves to the next row. True while a row is
    // available. Throws CDbException with the engine's message.
    virtual bool Step() = 0;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int col) const = 0;
    // The declared type of a result column that comes straight from a table column, in the
    // words of the table's definition ("VARCHAR(50)", "DATETIME" …); empty for computed ones.
    virtual QString ColumnDeclType(int col) const = 0;
    // A value of the current row, converted for a field of the given kind (adEmpty: the
    // value's own kind). Integers come back as qlonglong, numbers as double, yes/no as bool,
    // texts as QString, bytes as QByteArray, null as a null QVariant.
    virtual QVariant Value(int col, int kind) const = 0;
    // The same value as Value(col, kind), as the engine holds it: numbers and yes/no already
    // converted for the field's kind exactly as Value converts them, texts as their UTF-8
    // bytes, bytes as they are (dates are texts in the stored form "YYYY-MM-DD HH:MM:SS").
    virtual void RawValue(int col, int kind, CDbRawValue& out) const = 0;
    // The kind of a value of the current row (adInteger, adDouble, adVarWChar,
    // adLongVarBinary; adEmpty for null).
    virtual int ValueKind(int col) const = 0;
    // Ends the run and clears the bindings: the statement can run again.
    virtual void Reset() = 0;
    // Runs a write whose answer is not needed at once. Inside a transaction an engine may
    // send it and read its outcome later, together with the next statement that needs an
    // answer, and at the latest at commit (see CDbEngine::Flush); a failure then throws
    // there with the statement's own message, the transaction is lost and the commit
    // refused. noRowText: when not empty, a write that changes no row is such a failure,
    // with that text. Returns null when the engine does not wait: the caller then runs the
    // statement with Step as usual. The bindings may be reset as soon as it returns.
    virtual std::shared_ptr<CDbLaterWrite> StepLater(const QString& noRowText)
    {
        Q_UNUSED(noRowText);
        return nullptr;
    }
};

class CDbEngine {
public:
    virtual ~CDbEngine() = default;
    virtual DbEngineKind Kind() const = 0;
    // A short description of where the data are (file path, or server and database without
    // any credential), for messages.
    virtual QString Location() const = 0;

    // The layer's SQL (the classic desktop dialect, '?' placeholders) in this engine's
    // dialect; throws CDbException on a malformed date literal.
    virtual QString Translate(const QString& sql) const = 0;
    // Splits a script of the layer's SQL (CREATE TABLE … as the account-set template writes
    // it) into statements of this engine, data definitions included.
    virtual QStringList TranslateScript(const QString& script) const = 0;

    // One statement: a second one after it is refused (only blanks, ';' and comments may
    // follow).
    virtual std::unique_ptr<CDbStatement> Prepare(const QString& sql) = 0;
    // The same for a query that must not write: refused, at the latest when it runs and
    // before anything is written, unless it is one query that returns rows and changes
    // nothing. readable, when not empty, names the only tables it may read, and only the
    // functions of QueryAllowList.h may then be called.
    virtual std::unique_ptr<CDbStatement> PrepareReadOnly(const QString& sql, const QStringList& readable = {}) = 0;
    // Runs statements without parameters (already in this engine's dialect).
    virtual void ExecRaw(const QString& sql) = 0;
    // Rows changed by the last finished statement.
    virtual qint64 Changes() const = 0;

    // Transactions. Begin serialises writers: a second writer waits until the first ends.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0; // never throws
    // The next Begin starts a unit of work whose loss in a crash loses nothing (see
    // CRowLockedWork::Reservation): its commit does not wait for the disk where the engine
    // allows. The next commit that waits makes it durable too.
    virtual void MarkNextWorkNoDiskWait() {}
    // Reads the outcome of every write sent with StepLater; throws the first failure.
    virtual void Flush() {}

    // Catalogue
    virtual QStringList TableNames() = 0;
    virtual bool TableExists(const QString& name) = 0;
    // The columns of a table in their order; empty when the table does not exist.
    virtual QVector<CDbField> Columns(const QString& table) = 0;

    // Row identity for updatable single-table recordsets: the select list that puts the
    // row's identity in front of the table's columns (cols as Columns gives them), the
    // column that orders rows as stored, and the condition that finds one row by identity.
    virtual QString RowSelectList(const QString& table, const QVector<CDbField>& cols) = 0;
    virtual QString StoredOrder(const QString& table) = 0;
    virtual QString RowIdCondition(const QString& table) = 0;
    // What an INSERT of the layer appends so that Step returns the new row's identity as
    // its only column (empty: read it with LastInsertId after the step).
    virtual QString InsertReturning(const QString& table) = 0;
    virtual qint64 LastInsertId() const = 0;
    // Moves the autonumber of a table past its highest key (after keys written explicitly).
    virtual void SyncAutoNumber(const QString& table, const QString& column) = 0;

    // A column of the engine's own that "SELECT *" shows and recordsets leave out (empty:
    // none).
    virtual QString HiddenColumn() const = 0;
    // The comparison that also matches two nulls ("a IS b").
    virtual QString SameValueOperator() const = 0;

    // Names as the engine stores them (PostgreSQL folds Latin letters to lower case).
    virtual QString FoldName(const QString& name) const = 0;
};

// Quotes a name for SQL ("name", with inner quotes doubled).
QString DbQuoteName(const QString& name);

// The messages of refused statements, the same on every engine.
QString DbReadOnlyRefusedText();
QString DbSecondStatementText(const QString& rest);
