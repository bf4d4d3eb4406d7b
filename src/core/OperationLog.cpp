// The operation log, written on the connection given.
#include "core/OperationLog.h"

#include "core/VendaronApp.h"
#include "db/Connection.h"
#include "db/SqlDialect.h"

#include <QDateTime>

void WriteOperationLog(CDbConnection& conn, const QString& oper, const QString& module, const QString& content)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString cutoff = now.addSecs(-OPLOG_RETENTION_SECONDS).toString(QStringLiteral("yyyy-MM-dd"));
    // written alone (an opening), the row does not wait for the disk: losing it in a crash
    // loses nothing, and the next save's commit makes it durable
    if (!conn.InWork() && conn.Engine())
        conn.Engine()->MarkNextWorkNoDiskWait();
    CUnitOfWork work(conn);
    // The oldest row past the retention is written again, picked and written in one
    // statement: of two saves at the same time that pick the same row, the second finds it
    // no longer old and adds a row, so neither overwrites the other nor fails. On a server
    // a row another save is writing over is passed by for the next old one: the save then
    // never waits for the other's commit (every save writes the log).
    const QVariant old = SqlDialect::NormalizeDateText(cutoff);
    const QString rowId = conn.Engine()->StoredOrder(QStringLiteral("操作记录"));
    const int reused =
        conn.Execute(QStringLiteral("UPDATE 操作记录 SET 日期=?, 操作员=?, 操作模块=?, 操作内容=? WHERE 日期<? AND "
                                    "%1=(SELECT %1 FROM 操作记录 WHERE 日期<? ORDER BY 日期 LIMIT 1%2)")
                         .arg(rowId, conn.IsServer() ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QString()),
                     {stamp, oper, module, content, old, old});
    if (reused == 0)
        conn.Execute(QStringLiteral("INSERT INTO 操作记录 (日期, 操作员, 操作模块, 操作内容) VALUES (?, ?, ?, ?)"),
                     {stamp, oper, module, content});
    work.Commit();
}
