#pragma once
// Piece rates as a cross table for Excel (EXCEL导出 and EXCEL导入 of the process wage screen):
// one row per product, one column per process, the cell holding the product's 计件工资 for
// that process. Only 计件工资 travels; 工时工资 stays as it is.
//
// Sheet layout: row 1 holds the titles of the product columns shown, then one title per
// listed process (its 名称); the rows below hold the products' texts and their rates (an
// empty cell where the product has no rate for the process). The sheet has as many
// columns as it needs (… AZ, BA, BB …).
//
// The import reads the sheet "sheet1" as the export writes it, however wide: column A is the
// 产品名称, B the 规格型号, C is not read; the processes are sought by name among the titles
// of column D and every column after it (E … AH for thirty processes after four product
// columns, and on). The rows run from row 2 to the first row whose cells are all empty. A row whose product is not found
// by name and model (规格型号) is passed over and named when the import is done; so is a process with no column or an empty
// cell. Every rate is checked before anything is written: a cell that is not a number stops
// the import with its row and column named, and nothing is imported. The rates are written
// in one unit of work: the product's first rate row for the process is updated (产品名称,
// 规格, 工序名称, 计件工资, 仓库代号 = the product's), or a new row is added.

#include "common/GridWorkbook.h"
#include "save/SaveOutcome.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

class CDbConnection;
struct CSheet;

namespace WageCrossTable {

// A process of the process list: its 工序编码 and 名称.
struct Process {
    QString code, name;
};

// A product of the product list: the texts of its shown columns and its 产品编码.
struct Product {
    QStringList shown;
    QString code;
};

// The columns the import finds the product by (from 0): 产品名称 and 规格型号, written as texts.
constexpr int kNameColumn = 0;
constexpr int kSpecColumn = 1;
// The first column that may name a process (from 0).
constexpr int kFirstProcessColumn = 3;
// The columns the import reads: every column the sheet uses, at least A to AC.
int ImportColumns(const CSheet& sheet);

// The sheet of the export: productTitles, then the process names; per product its shown
// texts (a code with a leading zero stays a text), then its rates. ExportRows reads it as the
// workbook is written: product(i) is asked for the products in order, and the rates of a page
// of them are read in one query, so that only that page is held however long the list (the
// rows are to be read in order; the connection must outlive the sheet). ExportSheet holds
// the whole sheet. Database failures throw CDbException.
GridSheetRows ExportRows(CDbConnection& conn, const QStringList& productTitles, int productCount,
                         std::function<Product(int i)> product, const std::vector<Process>& processes);
GridSheet ExportSheet(CDbConnection& conn, const QStringList& productTitles, const std::vector<Product>& products,
                      const std::vector<Process>& processes);

struct ImportResult {
    int products = 0;       // sheet rows whose product was found
    int rates = 0;          // rates written
    QVector<int> leftRows;  // the sheet rows (from 1, as the workbook numbers them) whose product was not found
};

// The notice of the rows left because no product has their name and model; empty when none.
QString LeftRowsNotice(const QVector<int>& rows);

// Imports the sheet (as read by ReadWorkbook). Refused (nothing written) for a rate that is
// not a number; failed and rolled back when the database refuses a write. Saved with the
// notice of LeftRowsNotice as its message when rows were left. job, when given (the import
// runs beside the window), hears the rows read and written and may stop it (CJobStopped)
// until its unit of work commits.
CSaveOutcome Import(CDbConnection& conn, const CSheet& sheet, const std::vector<Process>& processes,
                    ImportResult* result = nullptr, CJobProgress* job = nullptr);
// Reads the workbook at path (.xlsx or .xls) and imports its sheet "sheet1"; refused with
// "打开Excel文件失败!" or "打开 sheet1 失败!" when it cannot be had.
CSaveOutcome ImportFile(CDbConnection& conn, const QString& path, const std::vector<Process>& processes,
                        ImportResult* result = nullptr, CJobProgress* job = nullptr);

} // namespace WageCrossTable
