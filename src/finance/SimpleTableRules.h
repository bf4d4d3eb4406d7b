#pragma once
// The rules of the one-table editor without its window: the six tables it edits, their
// columns, the rows as texts with their keys, 存盘 (grid rows paired with records by their
// key; removed rows deleted, added rows inserted, edited cells written, the profit of the
// report rows and the totals record computed), the opening's label blanks of the report
// tables, the workbook export and the import from a workbook. Every write is one unit of
// work, every value checked before it.

#include "common/GridWorkbook.h"
#include "db/DbTypes.h"
#include "save/SaveOutcome.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CJobProgress;

class CDbConnection;
struct CWorkbook;

namespace SimpleTable {

// 月支出, 月报表, 年报表, 固定资产, 售后登计表, 责任部门.
bool IsKnownTable(const QString& table);
bool IsReport(const QString& table); // 月报表 or 年报表
// 固定资产 is changed only by the administrator or with 财务; the others by everyone.
bool CanChange(const QString& table, int rights);

// " 7日" for "7日" (a one-digit label gets a blank in front); others unchanged.
QString PaddedLabel(const QString& label);
// The profit text of a report row: 收入 − 支出 − 平均成本 as "%.2f" without ".00".
QString ProfitText(const QString& income, const QString& expense, const QString& cost);

// The table's rows as the editor shows them: per row the texts of grid columns 0..fields
// (column 0 the row number, column 1 the hidden key, then the fields in table order).
struct Table {
    QString name;
    QVector<CDbField> fields;
    QStringList titles;             // per grid column; [0] "序号"
    QVector<int> widths;            // per grid column
    QVector<QStringList> rows;      // per data row, texts of columns 0..fields
    // by key (column 1): the texts of columns 0..fields as the record holds them (a text's
    // trailing blanks included), which an export of the unchanged cells writes
    QHash<QString, QStringList> stored;
    int Fields() const { return int(fields.size()); }
};
// Reads the table (月报表 and 年报表 by 日期, the others by key), or the records that a
// condition of the program's own chooses (" where … ORDER BY …", its values bound). Throws
// CDbException.
Table Load(CDbConnection& conn, const QString& table, const QString& condition = {},
           const QVariantList& params = {});

// Puts the blank in front of the one-digit labels of 月报表 and 年报表 (one unit of work).
CSaveOutcome PadLabels(CDbConnection& conn, const QString& table);

// 存盘: `loaded` is the table as filled, `grid` the grid's rows now (texts of columns 0..n,
// the key in column 1, empty for an added row). The report tables get their 利润 cells
// computed into grid first; 月支出 and the report tables get their totals record.
CSaveOutcome Save(CDbConnection& conn, const Table& loaded, QVector<QStringList>& grid);

// 删除 of grid row `row` (from 1): the refusal, or empty when the row may go.
QString DeleteRefusal(const QString& table, int row);

// The workbook sheet of the grid: the titles of columns 1..n in row 1, the texts under them.
GridSheet ExportSheet(const Table& table, const QVector<QStringList>& grid);
// The same sheet, its rows read one by one as the workbook is written: count rows, gridRow(i)
// the texts of columns 0..n of data row i (from 0).
GridSheetRows ExportSheetRows(const Table& table, int count, std::function<QStringList(int i)> gridRow);

// Imports sheet "sheet1" (any case) of a workbook: column A the key (empty: a new record),
// columns B.. the fields; rows up to the first whose nine first cells are empty. Every value
// is checked before anything is written; a refusal names the sheet row. One unit of work.
// job, when given, hears the rows written ("正在导入") and may stop them until the commit:
// a stop writes nothing.
CSaveOutcome Import(CDbConnection& conn, const Table& table, const CWorkbook& book, CJobProgress* job = nullptr);

} // namespace SimpleTable
