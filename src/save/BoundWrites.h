#pragma once
// Writes with their values bound as they are, after the conversion a recordset makes
// (CRecordset::ConvertForField): so that a row written here ends as a recordset's AddNew and
// Update would have written it, save that a column not named takes the table's default. Table
// and field names are the program's own, checked to be plain names; values are always bound.
//
// Rows of a bill's lines go in a few statements of many rows each instead of one a row:
//   BoundWrites::CHeldRows lines(conn, QStringLiteral("销货明细"));
//   lines.Hold({"销货单编码", "产品编码", …}, {key, code, …}); // line after line
//   lines.Send();                                             // before the unit of work ends

#include "db/DbTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class CDbConnection;

namespace BoundWrites {

// Refuses (CDbException) a name that is not a plain name (letters, digits, '_').
void CheckName(const QString& name);

// The definitions of fields among the table's columns, in their order; a name that is not a
// plain name, or that the table lacks, is refused (CDbException).
QVector<CDbField> FieldsOf(CDbConnection& conn, const QString& table, const QStringList& fields);

// How a write waits for its answer.
enum class Answer {
    Awaited,  // stepped at once
    Ahead,    // inside a unit of work sent ahead of its answer where the engine can (a failure
              // then fails the unit of work); else stepped at once
    RowAhead, // a row's update: as Ahead, and a row gone meanwhile fails it with the
              // recordset's message that another user changed the data
};

// Runs sql with the values bound in their order (their number must match its parameters).
void Run(CDbConnection& conn, const QString& sql, const QVariantList& values, Answer answer);

// Adds the rows in their order (so their keys follow it), rowsPerStatement rows a statement at
// most; each row's values follow the fields' order and are converted for their fields.
void AddRows(CDbConnection& conn, const QString& table, const QStringList& fields, const QList<QVariantList>& rows,
             Answer answer, int rowsPerStatement = 100);

// The same in one stream (see db/BulkRows.h: the server's COPY, the file's one prepared
// INSERT), for a long job that does not need the rows' keys: answered before it returns, the
// writes sent ahead first.
void AddRowsInBulk(CDbConnection& conn, const QString& table, const QStringList& fields, const QList<QVariantList>& rows);
// Each row's values converted for defs (FieldsOf's), as AddRowsInBulk converts them: for rows
// made ready for the writer elsewhere (another thread), the fields read before.
void ConvertForFields(const QVector<CDbField>& defs, QList<QVariantList>& rows);

// Rows held and added together, sent ahead (Answer::Ahead): the rows of one set of fields in
// one go; a row with other fields sends those held first, so the rows keep their order.
class CHeldRows {
public:
    CHeldRows(CDbConnection& conn, QString table);
    void Hold(const QStringList& fields, QVariantList values);
    // Adds the rows held; the caller sends them before its unit of work ends.
    void Send();
    bool IsEmpty() const { return m_rows.isEmpty(); }

private:
    CDbConnection& m_conn;
    QString m_table;
    QStringList m_fields;
    QList<QVariantList> m_rows;
};

} // namespace BoundWrites
