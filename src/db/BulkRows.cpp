/*
 * Adds many rows to one table by the route the open engine offers. A Postgres engine takes them in
 * one bulk call, and another engine gets one prepared INSERT run once per row. The connection's
 * mutex is held throughout, so other users of that mutex wait until the last row is in. Text made
 * beforehand goes in through AddText, on Postgres only.
 */
#include "db/BulkRows.h"

#include "db/Connection.h"
#include "db/DbErrors.h"
#include "db/PgEngine.h"

#include <QMutexLocker>

namespace DbBulk {

void AddRows(CDbConnection& conn, const QString& table, const QStringList& columns, const QList<QVariantList>& rows)
{
    if (rows.isEmpty() || columns.isEmpty())
        return;
    QMutexLocker lock(&conn.Mutex());
    CDbEngine& engine = conn.Eng();
    if (engine.Kind() == DbEngineKind::Postgres) {
        static_cast<CPgEngine&>(engine).AddRowsInBulk(table, columns, rows);
        return;
    }
    engine.Flush();
    QStringList quoted;
    for (const QString& c : columns)
        quoted << DbQuoteName(c);
    // Three columns give VALUES (?,?,?). The three-argument arg() fills all places in one pass, so
    // a %1 inside a name stays as it is.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(DbQuoteName(table), quoted.join(QLatin1Char(',')),
                                 QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    CDbStatement* stmt = conn.PrepareTranslated(sql);
    try {
        const QVariant null;
        for (const QVariantList& row : rows) {
            // Parameters count from 1. Each one is bound again for every row, so a short row gets
            // null and not the previous row's value; values beyond the columns are ignored.
            for (qsizetype c = 0; c < columns.size(); ++c)
                stmt->Bind(int(c + 1), c < row.size() ? row[c] : null);
            while (stmt->Step()) {
            }
            stmt->Reset();
        }
    } catch (...) {
        conn.ReleaseStatement(stmt);
        throw;
    }
    conn.ReleaseStatement(stmt);
}

QByteArray ServerText(const QList<QVariantList>& rows, qsizetype columns)
{
    return CPgEngine::CopyText(rows, columns);
}

void AddText(CDbConnection& conn, const QString& table, const QStringList& columns, const QByteArray& text)
{
    QMutexLocker lock(&conn.Mutex());
    CDbEngine& engine = conn.Eng();
    if (engine.Kind() != DbEngineKind::Postgres)
        throw CDbException(QStringLiteral("数据库不是服务器数据库"));
    static_cast<CPgEngine&>(engine).AddCopyText(table, columns, text);
}

} // namespace DbBulk
