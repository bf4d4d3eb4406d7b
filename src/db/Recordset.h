#pragma once
// A recordset in the client-cursor manner: Open runs the query and keeps its rows in
// memory; the caller walks them with IsEOF/MoveNext, reads and sets fields by name or
// position, adds rows (AddNew … Update), changes the current row (set fields … Update)
// and deletes it (Delete). A recordset opened as "SELECT * FROM <table> …" on one table
// is updatable; its field order is the table's column order.
//
//   CRecordset rs;
//   rs.Open(conn, "SELECT * FROM 产品 WHERE 产品类别 LIKE ?", {path + "%"});
//   for (; !rs.IsEOF(); rs.MoveNext()) { … rs.GetValue("产品名称") … }
//
// Values come back as QVariant: integers as qlonglong, doubles as double, yes/no as bool,
// dates as their stored text "YYYY-MM-DD HH:MM:SS", texts as QString, pictures as QByteArray.
// The rows are held compactly (texts as the engine's UTF-8 bytes, see CellStore.h); a
// value becomes a QVariant when it is read.
//
// Fields by position: GetValue(int)/SetValue(int) count from 0 (GetValue(0) is the first
// field); GetValue1/SetValue1/GetField1 count from 1, as bills, grids and field lists
// number them (GetValue1(1) is the first field). Code that numbers fields from 1 uses
// the "1" forms only.
//
// Writing rows:
// - Update of a changed row is optimistic: it writes only when the fields being changed
//   still hold the values this recordset read; when another user (another connection,
//   or another recordset) changed one of them meanwhile, it throws "数据已被其他用户修改，
//   请刷新后再试" and writes nothing.
// - Amounts and balances (DbValues money columns) are rounded to cents when set.
// - On a new row the autonumber key may be set explicitly (re-creating a reserved row,
//   carrying keys across); later automatic keys come after it.

#include "db/DbTypes.h"

#include <QHash>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

class CDbConnection;
class CDbStatement;
class CCellStore;
struct CCell;
struct CDbLaterWrite;

// The refusal of a row that another connection changed since it was read:
// "数据已被其他用户修改，请刷新后再试".
QString RowChangedByOthersText();

class CRecordset {
public:
    CRecordset();
    ~CRecordset();
    CRecordset(const CRecordset&) = delete;
    CRecordset& operator=(const CRecordset&) = delete;

    // Runs sql (the classic dialect; '?' placeholders take params). The cursor and lock
    // kinds are accepted for the callers' sake; every recordset is a static client copy.
    void Open(CDbConnection& conn, const QString& sql, const QVariantList& params = {},
              int cursorType = adOpenDynamic, int lockType = adLockOptimistic);
    void Open(CDbConnection* conn, const QString& sql, const QVariantList& params = {},
              int cursorType = adOpenDynamic, int lockType = adLockOptimistic)
    {
        Open(*conn, sql, params, cursorType, lockType);
    }
    // Runs a query that must not write (the operator's typed queries): refused with a
    // CDbException, before anything runs, unless sql is a single statement that only reads.
    // The recordset cannot be updated. readable, when not empty, names the only tables the
    // query may read (on the file engine; the server runs it in a read-only transaction).
    void OpenReadOnly(CDbConnection& conn, const QString& sql, const QVariantList& params = {},
                      const QStringList& readable = {});
    void OpenReadOnly(CDbConnection* conn, const QString& sql, const QVariantList& params = {})
    {
        OpenReadOnly(*conn, sql, params);
    }
    bool IsReadOnly() const { return m_bReadOnly; }
    // Re-runs the last query with its parameters, keeping the position when possible.
    void Requery();
    void Close();
    bool IsOpen() const { return m_pConn != nullptr; }
    // Hands the rows to another connection to the same database (a list read on a
    // connection of its own, see RecordsetReader.h): later reads, writes and Requery go
    // through conn. Refused (CDbException) while a row is being edited.
    void MoveTo(CDbConnection& conn);

    // Navigation
    bool IsEOF() const;
    bool IsBOF() const;
    bool IsEmpty() const { return GetRecordCount() == 0; }
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    void Move(int offset); // relative to the current row
    int GetRecordCount() const;
    int GetAbsolutePosition() const;  // 1-based; 0 when on no row
    void SetAbsolutePosition(int pos); // 1-based

    // Fields
    int GetFieldCount() const { return int(m_fields.size()); }
    const CDbField& GetField(int index) const;
    int FieldIndex(const QString& name) const; // -1 when missing
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    // The index of a field that must exist; throws CDbException when it does not.
    int RequireField(const QString& name) const;
    QString GetFieldName(int index) const { return GetField(index).name; }
    int GetFieldType(int index) const { return GetField(index).type; }
    int GetFieldType(const QString& name) const { return GetField(RequireField(name)).type; }
    int GetDefinedSize(const QString& name) const { return GetField(RequireField(name)).definedSize; }
    const QString& GetTable() const { return m_strTable; }

    QVariant GetValue(int index) const;
    QVariant GetValue(const QString& name) const;
    // For loops over many rows: the same as GetValue(index).toDouble(), .toString() and
    // .toString() == text, without building a QVariant (TextEquals without decoding the
    // stored text either).
    double GetDouble(int index) const;
    QString GetText(int index) const;
    bool TextEquals(int index, QStringView text) const;
    // A value of any row without moving to it, for views that read rows on demand: row
    // counts from 0 over the rows GetRecordCount counts (deleted rows left out), in the
    // recordset's order; GetValueAt(GetAbsolutePosition() - 1, i) == GetValue(i). Throws
    // CDbException outside the rows or fields.
    QVariant GetValueAt(int row, int index) const;
    // For searches over many rows: whether the text value at (row, index) contains utf8 (its
    // UTF-8 bytes), without decoding it (a null value holds only the empty text); nullopt
    // when the value is no text (a number …), which the caller then reads with GetValueAt.
    std::optional<bool> TextContainsAt(int row, int index, QByteArrayView utf8) const;
    bool IsNull(const QString& name) const { return GetValue(name).isNull(); }
    // Fields counted from 1: GetValue1(1) == GetValue(0).
    QVariant GetValue1(int pos1) const { return GetValue(Index1(pos1)); }
    void SetValue1(int pos1, const QVariant& value) { SetValue(Index1(pos1), value); }
    const CDbField& GetField1(int pos1) const { return GetField(Index1(pos1)); }
    QString GetFieldName1(int pos1) const { return GetField(Index1(pos1)).name; }
    // Sets a field of the current (or new) row. The value is converted to the field's kind;
    // a value that does not convert (text in a number field, a date that does not exist,
    // a small integer out of range) throws CDbException and changes nothing.
    void SetValue(int index, const QVariant& value);
    void SetValue(const QString& name, const QVariant& value);

    // Editing
    void AddNew();
    void Update();
    void CancelUpdate();
    void Delete();
    bool IsEditing() const { return m_bNewRow || !m_dirty.isEmpty(); }

    // Converts a value to what a field of the given kind stores; throws on failure.
    static QVariant ConvertForField(const CDbField& field, const QVariant& value);
    // The table of a "SELECT * FROM <table> …" on one table (the statements that open
    // updatable recordsets), else empty.
    static QString SingleTableOf(const QString& sql);

private:
    int Index1(int pos1) const;
    void OpenWith(CDbConnection& conn, const QString& sql, const QVariantList& params, bool readOnly,
                  const QStringList& readable = {});
    void CheckRow() const;
    void CheckUpdatable() const;
    void FlushPending();
    int RowSlot() const;
    enum class Load { Done, StaleColumns };
    Load LoadRows(const QString& translated);
    void SkipDeletedForward();
    void SkipDeletedBackward();
    const CCell& CurrentCell(int index) const;
    void DropSaved();

    CDbConnection* m_pConn = nullptr;
    QString m_strSql;
    QVariantList m_params;
    QString m_strTable;
    bool m_bUpdatable = false;
    bool m_bReadOnly = false;
    QStringList m_readable; // the only tables a read-only query may read (empty: any)
    QVector<CDbField> m_fields;
    mutable QHash<QString, int> m_fieldIndex; // exact field names, filled on first lookup
    int m_nCols = 0;
    std::unique_ptr<CCellStore> m_store; // rows × cols (see CellStore.h)
    CCellStore& m_values;
    QVector<qint64> m_rowIds;     // per row; 0 = not yet stored
    QVector<char> m_deleted;      // per row
    int m_nLive = 0;              // rows not deleted
    int m_nPos = 0;               // index into rows; == size → EOF, -1 → BOF
    bool m_bNewRow = false;
    QVector<int> m_dirty;         // fields set since the last Update
    std::vector<CCell> m_saved;   // the current row before its first change
    mutable std::vector<int> m_liveRows; // GetValueAt: live row → stored row, when some are deleted
    mutable bool m_liveRowsValid = false;
    QVector<QVariant> m_defaults; // per field, for new rows
    QHash<QByteArray, QString> m_sqlCache; // insert/update statements by the columns they write
    QByteArray m_updateKey;
    // the write statement kept from the last Update (see CDbConnection::HoldStatement)
    CDbStatement* m_heldStmt = nullptr;
    QByteArray m_heldKey;
    quint64 m_heldGeneration = 0;
    std::weak_ptr<char> m_heldAlive;
    void ReleaseHeld();
    // new rows whose insert was sent ahead (CDbStatement::StepLater), by row: their
    // identity is filled in when first needed
    QHash<int, std::shared_ptr<CDbLaterWrite>> m_later;
    void ResolveLater();
};
