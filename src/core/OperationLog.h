#pragma once
// The operation log (操作记录): one row per logged action, written on a given connection
// without the application object (CVendaronApp::WriteOperationLog writes through it on the
// login's connection; window-free rules pass the connection they save on).

#include <QString>

class CDbConnection;

// Writes 日期 (now), 操作员, 操作模块 and 操作内容 in a unit of work of conn (joining an open
// one): over the oldest row past the week kept when there is one, else as a new row.
void WriteOperationLog(CDbConnection& conn, const QString& oper, const QString& module, const QString& content);
