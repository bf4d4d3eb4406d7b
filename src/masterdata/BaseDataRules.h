#pragma once
// The rules of the base-data editor (customers, suppliers, employees, processes and the
// stock rows per warehouse), without a window: the columns and their files, the list
// queries, the checks and the storing of 存盘, deleting, searching, the period buttons,
// ages and years of service, new parties and the renaming of categories.
//
// The editor's grid is mirrored in a CBaseDataSheet: column c of the sheet is grid column
// c (0 = row numbers, 1 = the table's key, c = field c-1). Rows are paired with records by
// their key, never by position, so a searched or partly edited grid writes each row into
// its own record.

#include "core/Rights.h"
#include "db/Connection.h"
#include "db/Recordset.h"
#include "save/NewParty.h"
#include "save/SaveOutcome.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

struct CSaveContext;

constexpr int BASEDATA_MAX_COLUMNS = 39; // grid columns, row numbers included

struct BaseDataColumn {
    QString field;       // empty for column 0
    QString title;       // the field name, or the line of the title file
    int type = 0;        // DbFieldType
    int definedSize = 0; // characters (VARCHAR) or bytes (CHAR)
    int width = 40;      // pixels
};

struct CBaseDataSheet {
    QString table;                  // 客户, 供应商, 员工, 工序 or 产品仓库分布
    QVector<BaseDataColumn> cols;   // cols[0] is the row-number column
    QVector<QStringList> rows;      // each row holds cols.size() cells; cell 0 = row number
    // the cells of each record as the list read them (or as a save stored them since), by
    // key: 存盘 writes only the cells that differ, and only while the record still holds them
    QHash<QString, QStringList> read;
    // the widths of the columns as loaded (the width file's, else the mode's) or as stored since
    QVector<int> storedWidths;

    int FieldCount() const { return int(cols.size()) - 1; }
    int RowCount() const { return int(rows.size()); }
    // Grid column of a field, -1 when the table has no such field.
    int ColumnOf(const QString& field) const;
    const QString& KeyField() const { return cols[1].field; }
    QString& Cell(int row, int col) { return rows[row][col]; }
    const QString& Cell(int row, int col) const { return rows[row][col]; }
    // Appends an empty row numbered after the last; returns its index.
    int AppendRow();
    void RemoveRow(int row, bool renumber = true);
};

namespace BaseData {

// ---- Modes --------------------------------------------------------------------------------
bool IsPartyMode(const QString& table);     // 客户 or 供应商
bool HasPeriodControls(const QString& table); // 客户, 供应商, 员工
// The rights test of the opening: true when the operator may open the mode.
bool ModeAdmitted(const QString& table, int rights);
// The caption of the computing button for the mode (empty when the mode has none).
QString ComputeCaption(const QString& table);
// The category file the mode loads its tree from (file name in the data folder).
QString CategoryFileName(const QString& table);
// The column holding the category text of a row (grid column).
int CategoryColumn(const QString& table);
// The field holding the category text.
QString CategoryField(const QString& table);

// ---- Queries ------------------------------------------------------------------------------
// The mode's base query with its bound values: 工序 only the operator's warehouses,
// 产品仓库分布 only the current warehouse (every one when none is current), the others
// every row.
SqlText BaseQuery(const QString& table, int rights, const std::array<bool, 8>& warehouses,
                  const QString& currentWarehouseName);
// The base query narrowed to a category path (with its sub-categories); empty path = all.
SqlText CategoryQuery(const SqlText& base, const QString& table, const QString& category);
// The ordering of the mode's lists (" order by 排序号", " order by 工号" or empty).
QString ListOrder(const QString& table);
// The query of 金额为0不显示.
SqlText HideZeroQuery(const SqlText& base, const QString& table, bool hideZero);

// ---- Columns and files ----------------------------------------------------------------------
// Columns from the fields of an opened recordset: names, kinds, sizes, computed widths, the
// mode's default widths, then the width file and the title file of the program folder.
void LoadColumns(CBaseDataSheet& sheet, const CRecordset& rs, const QString& appDir);
QString TitleFilePath(const QString& appDir, const QString& table);
QString WidthFilePath(const QString& appDir, const QString& table);
// Writes the widths of columns 0..n, one "%d" line each (CR CR LF ends).
bool WriteWidthFile(const QString& path, const QVector<int>& widths);
// The width file of the sheet's mode on leaving: written only when a width differs from
// those the columns were loaded with (sheet.storedWidths, then updated): otherwise the next
// opening loads the same widths without it. True when written.
bool StoreWidths(CBaseDataSheet& sheet, const QString& appDir, const QVector<int>& widths);
// Fills the rows from the recordset's first record to its end.
void FillRows(CBaseDataSheet& sheet, CRecordset& rs);

// ---- 存盘 -----------------------------------------------------------------------------------
// 存盘 follows the save contract: first every value of every row is checked (dates, dots
// allowed, and numbers under the one reader, then the mode's required fields), the first
// refusal returned with its message, row and field; then the questions of over-long texts
// (Yes cuts on whole characters, No stops); then the pinyin codes of parties (the
// context's); nothing is written by the checks. The cells cut by the answers stay cut.
CSaveOutcome CheckRowValues(const CBaseDataSheet& sheet);
CSaveOutcome CheckRows(const CSaveContext& context, CBaseDataSheet& sheet, CSaveQuestions& ask);
// The write step of 存盘 after CheckRows passed: StoreRows in its one unit of work; a
// database error is the outcome's failure (nothing written), a cell SetFieldValue refused a
// notice.
CSaveOutcome WriteCheckedRows(CDbConnection& conn, CBaseDataSheet& sheet);
// CheckRows, then WriteCheckedRows on the context's connection.
CSaveOutcome SaveRows(const CSaveContext& context, CBaseDataSheet& sheet, CSaveQuestions& ask);
// Stores every row into its record (found by key; rows without a record become new
// records and get their keys), in one unit of work. A listed row writes only the cells
// edited since the list was read, and only when each of those fields still holds what was
// read: otherwise the save ends with "数据已被其他用户修改，请刷新后再试" (a CDbException) and
// nothing is written; another user's change of a field not edited here survives. A cell
// that SetFieldValue refuses keeps the field's value, its message added to *refusals for
// the screen to show after the save; the other fields are still written. Returns the
// number of rows written; database errors reach the caller (nothing written).
int StoreRows(CDbConnection& conn, CBaseDataSheet& sheet, QStringList* refusals);
// Stores only the given rows (by key, as StoreRows); rows without a key are skipped.
int StoreRowsByKey(CDbConnection& conn, CBaseDataSheet& sheet, const QVector<int>& rows, bool skipEmptyCells,
                   QStringList* refusals);

// Deletes the record whose key is given (nothing for an empty key). True when one went.
bool DeleteByKey(CDbConnection& conn, const QString& table, const QString& keyField, const QString& key);

// ---- Other commands ---------------------------------------------------------------------------
// The rows of 查询: those where some cell of columns 1..n contains the text (all for "").
QVector<int> SearchRows(const CBaseDataSheet& sheet, const QString& text);
// The < and > buttons. False (nothing changes) when from is not year-month-day.
bool PrevMonth(QString& from, QString& to);
bool NextMonth(QString& from, QString& to);
// Ages (年龄) and years of service (工龄) of every row of the recordset, for the day given;
// rows are stored as they are passed. Returns the rows changed.
int UpdateAgesAndService(CDbConnection& conn, CRecordset& rs, const QDate& today);
int AgeOn(const QDate& birth, const QDate& today);
int ServiceYearsOn(const QDate& joined, const QDate& today);

// The row added by 增加 in the 员工 and 工序 modes: the category in the category columns,
// 仓库代号 copied from the row above, the search text in column 3 when it is no date.
int AddGridRow(CBaseDataSheet& sheet, const QString& category, const QString& dateToText);

// Renaming or moving a category: every occurrence of the old path in the category cells is
// replaced by the new one; returns the rows changed.
QVector<int> RenameCategoryInRows(CBaseDataSheet& sheet, const QString& oldPath, const QString& newPath);

} // namespace BaseData

namespace BaseData {

// 查看工序: the processes of the category's warehouse are checked and placed for the
// diagram: a process outside the category gives "“类别-名称”需要重新归类(检查仓库号和排序号)！",
// a repeated 排序号 "n排序号有重复！", and a process on the box of an earlier one is moved
// to the next free column (ten per line) and stored. Returns the processes moved; the
// messages are added to *notices (for the screen to show after the write).
int PlaceProcesses(CDbConnection& conn, const QString& category, QStringList* notices);

} // namespace BaseData
