#pragma once
// A command on a list still read beside the window never waits for the read on the window's
// thread. One that needs the whole list (a save over every row) waits for it in a job beside
// the window, with its stage and 停止; one that prints or exports takes the rows shown at the
// press and says so afterwards.
//
//   m_fillTimer->stop();                                   // the list stays as it is meanwhile
//   if (!WaitForListBeside(this, T("全部结单"), [this] { return m_reader.IsReady(); }))
//       return;                                            // 停止
//   TakeList(true);                                        // the rows (or the failure) at once

#include <QString>

#include <functional>

class QWidget;

// Waits, in a job beside the window, until ready() (asked in the job's thread: it only looks at
// a flag the read sets). True at once when ready already; false when 停止 was pressed.
bool WaitForListBeside(QWidget* parent, const QString& title, const std::function<bool()>& ready);

// A grid that keeps the rows of the earlier query while a new one is read shows a whole list,
// the earlier one: a print or an export of it says so afterwards (verb: 打印, 导出):
// "打印的是上一次查询的N行：新的查询还在读取，它的行没有打印。"
QString EarlierQueryText(const QString& verb, int rows);
void TellEarlierQuery(const QString& verb, int rows);

// After an export of a list still read at the press: "导出的是按下“command”时表中已有的N行；
// 表中的行还在读取，之后读到的行没有导出。"
QString ExportedRowsOfThePressText(const QString& command, int rows);
void TellExportedRowsOfThePress(const QString& command, int rows);
