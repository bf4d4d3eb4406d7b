/*
 * Turns rows of values into INSERT statements with bound parameters and runs such statements on
 * the connection. AddRows checks the names against the table, converts each value for its column
 * and hands statements of several rows to Run, which either steps them at once or lets them go
 * ahead of their answer. AddRowsInBulk shares the checks and the conversion but passes the rows to
 * DbBulk. CHeldRows gathers rows until the field list changes or Send is called; rows still held
 * when it goes out of scope are not written.
 */
#include "save/BoundWrites.h"

#include "db/BulkRows.h"
#include "db/Connection.h"
#include "db/DbEngine.h"
#include "db/DbErrors.h"
#include "db/Recordset.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace BoundWrites {

// Field names come from the program, never from input; anything that is not a plain name is
// refused so that no text can change the statement.
void CheckName(const QString& name)
{
    if (name.isEmpty())
        throw CDbException(QStringLiteral("字段名为空"));
    // isLetterOrNumber also takes Chinese characters, so 产品编码 passes while a space, quote or comma
    // is refused.
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            throw CDbException(QStringLiteral("字段名不合法：") + name);
}

QVector<CDbField> FieldsOf(CDbConnection& conn, const QString& table, const QStringList& fields)
{
    const QVector<CDbField>& columns = conn.Columns(table);
    QVector<CDbField> out;
    out.reserve(fields.size());
    for (const QString& name : fields) {
        CheckName(name);
        const auto it = std::find_if(columns.cbegin(), columns.cend(),
                                     [&name](const CDbField& f) { return f.name == name; });
        if (it == columns.cend())
            throw CDbException(QStringLiteral("字段名不合法：") + name);
        out << *it;
    }
    return out;
}

void Run(CDbConnection& conn, const QString& sql, const QVariantList& values, Answer answer)
{
    // Held until the statement is released, so that no other holder of this mutex comes between
    // the update and the reading of Changes().
    QMutexLocker lock(&conn.Mutex());
    CDbStatement* stmt = conn.PrepareTranslated(conn.Translate(sql));
    try {
        if (stmt->ParamCount() != values.size())
            throw CDbException(QStringLiteral("参数个数不符: 需要%1个, 给出%2个").arg(stmt->ParamCount()).arg(values.size()));
        for (qsizetype i = 0; i < values.size(); ++i)
            conn.Bind(stmt, int(i + 1), values[i]);
        const bool rowUpdate = answer == Answer::RowAhead;
        // Sending ahead needs an answer that may wait, an open unit of work and a StepLater that
        // accepts; if one is lacking, the statement is stepped here, and a row update that changed
        // nothing throws at once.
        const bool ahead = answer != Answer::Awaited && conn.InWork()
                           && stmt->StepLater(rowUpdate ? RowChangedByOthersText() : QString());
        if (!ahead) {
            while (conn.Step(stmt)) {
            }
            if (rowUpdate && conn.Eng().Changes() == 0)
                throw CDbException(RowChangedByOthersText());
        }
    } catch (...) {
        conn.ReleaseStatement(stmt);
        throw;
    }
    conn.ReleaseStatement(stmt);
}

void AddRows(CDbConnection& conn, const QString& table, const QStringList& fields, const QList<QVariantList>& rows,
             Answer answer, int rowsPerStatement)
{
    if (rows.isEmpty() || fields.isEmpty())
        return;
    CheckName(table);
    const QVector<CDbField> defs = FieldsOf(conn, table, fields);
    const QString head = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + fields.join(QLatin1Char(','))
                         + QStringLiteral(") VALUES ");
    const QString one = QLatin1Char('(') + QStringList(defs.size(), QStringLiteral("?")).join(QLatin1Char(','))
                        + QLatin1Char(')');
    // At least 1, or the loop would not advance. 250 rows at 100 a statement go as 100, 100 and
    // 50.
    const qsizetype perStatement = std::max(1, rowsPerStatement);
    for (qsizetype i = 0; i < rows.size(); i += perStatement) {
        const qsizetype n = std::min(perStatement, rows.size() - i);
        QVariantList bound;
        bound.reserve(n * defs.size());
        // A row shorter than the fields gives an invalid QVariant for the rest, so the number of
        // bound values still matches the placeholders: 3 rows of 2 fields, 6 values.
        for (qsizetype r = i; r < i + n; ++r)
            for (qsizetype c = 0; c < defs.size(); ++c)
                bound << CRecordset::ConvertForField(defs[c], rows[r].value(c));
        Run(conn, head + QStringList(n, one).join(QLatin1Char(',')), bound, answer);
    }
}

void AddRowsInBulk(CDbConnection& conn, const QString& table, const QStringList& fields, const QList<QVariantList>& rows)
{
    if (rows.isEmpty() || fields.isEmpty())
        return;
    CheckName(table);
    QList<QVariantList> converted = rows;
    ConvertForFields(FieldsOf(conn, table, fields), converted);
    DbBulk::AddRows(conn, table, fields, converted);
}

void ConvertForFields(const QVector<CDbField>& defs, QList<QVariantList>& rows)
{
    for (QVariantList& row : rows) {
        QVariantList values;
        values.reserve(defs.size());
        for (qsizetype c = 0; c < defs.size(); ++c)
            values << CRecordset::ConvertForField(defs[c], row.value(c));
        row = std::move(values);
    }
}

CHeldRows::CHeldRows(CDbConnection& conn, QString table) : m_conn(conn), m_table(std::move(table)) {}

void CHeldRows::Hold(const QStringList& fields, QVariantList values)
{
    if (fields != m_fields) {
        Send();
        m_fields = fields;
    }
    m_rows << std::move(values);
}

void CHeldRows::Send()
{
    if (m_rows.isEmpty())
        return;
    // Emptied before the write, so the rows are not sent a second time if AddRows throws.
    const QList<QVariantList> rows = std::exchange(m_rows, {});
    AddRows(m_conn, m_table, m_fields, rows, Answer::Ahead);
}

} // namespace BoundWrites
