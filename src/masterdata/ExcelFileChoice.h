#pragma once
// The file dialogs of the base data's Excel exchange (客户, 供应商 … in the base-data editor,
// and 产品名称管理): export and import start in one folder, the data folder, whichever
// screen asks.

#include <QString>

#include <functional>

class QWidget;

namespace ExcelFileChoice {

// The folder the dialogs start in (ends with "/").
QString Folder();

// Asks for the workbook to write (save) or to read, proposing name in Folder(); empty when
// cancelled.
QString Choose(QWidget* parent, bool save, const QString& title, const QString& name, const QString& filter);

// Tests answer the dialogs through this hook: it gets the path proposed (the folder alone
// for a read) and returns the chosen one.
using Hook = std::function<QString(bool save, const QString& proposed)>;
Hook SetHook(Hook hook);

} // namespace ExcelFileChoice
