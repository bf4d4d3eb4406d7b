#pragma once
// The base-data tables to and from Excel workbooks.
//
// EXCEL导出 writes the grid's visible columns (width 5 pixels or more; the key column is
// hidden) packed from column A: the titles in row 1, the rows from A2 on, every text as
// typed (leading zeros kept: "007" stays a text cell).
// Excel导入 reads the sheet "sheet1" of a .xlsx or .xls file: row 1 holds titles, which
// are matched with the grid's titles; rows 2 and below are parties, columns A to N only,
// up to the first row whose fourteen cells are all empty. A row whose category and name
// match a party updates it; any other row adds one. A sheet column titled like the key
// column is skipped (the key belongs to the table).

#include "db/Connection.h"
#include "masterdata/BaseDataRules.h"

#include <QString>
#include <QVector>

#include <functional>

class CJobProgress;

namespace BaseDataExcel {

// Writes the sheet's titles and rows, row after row (a long sheet never waits in memory
// whole); widths[c] is grid column c's width. False with a message in *error when the file
// cannot be written. job, when given (the export runs beside the window), hears the rows
// written and may stop it (CJobStopped) until the file takes the old one's place.
bool Export(const CBaseDataSheet& sheet, const QVector<int>& widths, const QString& path, QString* error,
            CJobProgress* job = nullptr);
// The same, the sheet's rows read one by one as they are written: cell(r, c) is the text of
// grid column c of row r (0 … rows - 1); sheet gives the columns only.
bool Export(const CBaseDataSheet& sheet, int rows, const std::function<QString(int r, int c)>& cell,
            const QVector<int>& widths, const QString& path, QString* error, CJobProgress* job = nullptr);

// Reads the parties of a workbook into the table of the sheet (客户 or 供应商), all in one
// unit of work. Returns the rows read, or -1 with the message for the screen in *message
// when the file ("打开Excel文件失败!") or its sheet ("打开 sheet1 失败!") could not be reached.
// job, when given (the import runs beside the window), hears the rows read and may stop it
// (CJobStopped) until the unit of work commits.
int Import(CDbConnection& conn, const CBaseDataSheet& sheet, const QString& path, QString* message,
           CJobProgress* job = nullptr);

} // namespace BaseDataExcel
