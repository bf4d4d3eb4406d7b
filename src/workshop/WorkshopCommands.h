#pragma once
// The smaller commands of the workshop screen, without a window: deleting a work record,
// the semi-finished stock-out row, narrowing the processes and employees by a process
// category, the search of the order lines, the composition hand-over file and the two
// sheets of EXCEL. (合格数计件 applies the wage rule of WorkRecord.h to every job row.)
//
// Rows are passed as the screen's grids hold them: index = field position, 0 = the row
// number; an empty list for no selection.

#include "common/GridWorkbook.h"
#include "core/Rights.h"
#include "save/SaveOutcome.h"
#include "workshop/WorkRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <vector>

class CDbConnection;

class CGridRowsTaken;

namespace WorkshopCommands {

inline QString SelectRowToDeleteText() { return QStringLiteral("请选择要删除的行！"); }
inline QString SelectLineText() { return QStringLiteral("请选择一个生产单!"); }
// "确实要删除“" + name + "”的这条记录吗？"
QString DeleteQuestion(const QString& workerName);
inline QString SemiStockOutName() { return QStringLiteral("半成品出库"); }

// ---- 删除 --------------------------------------------------------------------------------
// Deletes the saved record of a job row: key = the row's 序号 (trailing blanks removed).
// A row never saved (empty key) is nothing to delete: Done without a question. A key that
// is no whole number is refused. Otherwise the question names the worker (the record's
// 姓名 as filled); No stops with nothing written; Yes deletes that record by its key in one
// unit of work. Nothing else is undone (stock movements, line marks).
CSaveOutcome DeleteJob(CDbConnection& conn, const QString& keyText, const QString& workerName,
                       CSaveQuestions& questions);

// ---- 半成品出库 ----------------------------------------------------------------------------
// The stock-out row of the process's semi-finished product on the selected line: 姓名
// "半成品出库", the line's 序号, product name and model (规格), the process's code, name
// and warehouse, the counts "0", 备注 = the process's semi-finished name + "出库". None
// without a line (the screen says SelectLineText()).
std::optional<JobRow> SemiStockOutRow(const QStringList& line, const QStringList& process, const QDateTime& now);

// ---- category narrowing -----------------------------------------------------------------
// The processes and the employees of a category path (empty: the root, all of them); the
// path is bound as a LIKE prefix with its own %, _ and escape character taken literally.
SqlText ProcessesOfCategory(int rights, const QString& path);
SqlText WorkersOfCategory(int rights, const QString& path);

// ---- 查找 --------------------------------------------------------------------------------
// The first order-line row after currentRow (rows 1 .. lastRow) whose 产品名称 (position
// 5) or order number (position 2) contains text; 0 when none (no wrap to the first line).
// cell(row, position) gives a line's cell.
int FindLine(int currentRow, int lastRow, const QString& text, const std::function<QString(int, int)>& cell);

// ---- 产品构成 -----------------------------------------------------------------------------
// The hand-over file of the composition screen: P + "产品构成名称.txt".
QString CompositionNameFile(const QString& appDir);
// Writes name + "[" + code + "]" without line end (GBK); false when it cannot be written.
bool WriteCompositionName(const QString& appDir, const QString& productName, const QString& productCode);

// ---- EXCEL ------------------------------------------------------------------------------
// The sheets of the screen's workbook, of the two grids' rows taken at the press and read as
// they are written: sheet 1 every field column (1 and up) of the order lines, sheet 2 the job
// grid's field columns at least 5 pixels wide, left to right.
std::vector<GridSheetRows> WorkbookSheets(const CGridRowsTaken& lines, const CGridRowsTaken& jobs);

} // namespace WorkshopCommands
