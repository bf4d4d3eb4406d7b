#pragma once
// The Excel exchange of the monthly tables without a window: the grid as a workbook sheet
// (titles of the fields 1.. in row 1, one table row per sheet row, the row key left out;
// a code with a leading zero stays a text), and the import of sheet "sheet1" (any case) of
// an .xlsx or .xls workbook: a sheet row updates the shown record whose field 1 (工号,
// 产品编码 or 产品类别) reads the same, or becomes a new record; empty cells leave their
// field alone; rows end at the first whose nine first cells are empty. Every cell is
// checked before anything is written: one that does not fit its field stops the import
// with a message naming its row and column, and nothing is imported.

#include "common/GridWorkbook.h"
#include "save/SaveOutcome.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <utility>

class CDbConnection;
class CJobProgress;
struct CWorkbook;
namespace MonthTable {
struct Table;
}

namespace MonthTableExcel {

// The workbook's name in the data folder that EXCEL导出 proposes and EXCEL导入 proposes back:
// the table's name with ".xlsx".
QString FileName(const QString& table);

// The grid as a sheet; the columns of text fields are string cells whatever they hold.
GridSheet ExportSheet(const MonthTable::Table& table, const QVector<QStringList>& grid);
// The same sheet read as it is written: row(i) gives the grid's texts of row i (0 … count - 1).
GridSheetRows ExportRows(const MonthTable::Table& table, int count, std::function<QStringList(int i)> row);

// The rows of a workbook checked for the import, ready to be written.
struct ImportRows {
    struct Row {
        qlonglong key = 0; // 0: a new record
        QVector<std::pair<int, QVariant>> values;
    };
    QVector<Row> rows;
};

// The checks of the import (no database): every cell of the sheet against its field. A
// refusal names the first cell that does not fit; else *rows holds what is to be written.
CSaveOutcome CheckImport(const MonthTable::Table& table, const CWorkbook& book, ImportRows* rows);
// The writes of the checked rows, in one unit of work. job, when given (the import runs beside
// the window), hears the rows written and may stop it (CJobStopped) until the unit commits.
// *added (when given): the records added.
CSaveOutcome WriteImport(CDbConnection& conn, const MonthTable::Table& table, const ImportRows& rows,
                         int* added = nullptr, CJobProgress* job = nullptr);

// CheckImport, then "确实要导入吗？", then WriteImport. *added (when given): the records added.
CSaveOutcome Import(CDbConnection& conn, const MonthTable::Table& table, const CWorkbook& book, CSaveQuestions& ask,
                    int* added = nullptr);

} // namespace MonthTableExcel
