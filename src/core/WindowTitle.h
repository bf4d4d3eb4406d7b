#pragma once
// The main window's title: the edition's name, the current warehouse and the operator.
//   "Melcor专用进销存 (当前仓库:<name>) 当前操作员:<operator>"   with a current warehouse
//   "Melcor专用进销存  当前操作员:<operator>"                    without one

#include <QString>

class CVendaronApp;

QString MainWindowTitle(const QString& warehouseName, const QString& user);
QString MainWindowTitle(const CVendaronApp& app);
