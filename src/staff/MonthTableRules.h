#pragma once
// The monthly table screen without its window: the six tables it shows (attendance,
// overtime, payroll, the day and month production plans, the monthly sales statistics),
// who may open them, the category filter, the rows as the grid shows them and the writes
// every mode shares: 保存 (grid rows paired with records by their key, only changed rows
// written), 删除 of one row and 清零. Every write checks first, asks through the screen's
// CSaveQuestions, then runs as one unit of work.
//
// Rows are the grid's texts: column 0 the row number, column 1 the record's key (field 0),
// column c the text of field c − 1. A number field holding 0 shows an empty text.

#include "db/DbTypes.h"
#include "save/SaveOutcome.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <array>

class CDbConnection;

namespace MonthTable {

enum class Mode { Attendance, Overtime, Payroll, DayPlan, MonthPlan, Sales, Unknown };

Mode ModeOf(const QString& table);
bool IsHr(Mode mode);   // 员工考勤表, 员工加班表, 员工工资表
bool IsPlan(Mode mode); // 生产计划表, 生产计划月表
// "员工类别" for the HR tables, "产品类别" otherwise.
QString CategoryField(Mode mode);
// The first field 清零 sets to 0 (up to the second-to-last field).
int FirstClearedField(Mode mode);
// The fixed grid columns: 3, or 5 in the HR and plan modes.
int FixedColumns(Mode mode);

// The refusal of opening (or of a writing command of) the table: "无此操作权限!", or empty.
// The HR tables are open to every operator; the others need 99 or 财务, and in the
// production edition a warehouse bit as well.
QString RightsRefusal(Mode mode, int rights, bool tradingEdition);
// The warehouses whose category sections the operator's copy of the category file keeps:
// his warehouse bits (all for 99), less every warehouse whose name lacks "成品".
std::array<bool, 8> CategoryWarehouses(int rights);

// A query with its bound values.
struct Query {
    QString sql;
    QVariantList params;
};
// A LIKE pattern matching the texts that begin with prefix: %, _ and the escape character
// '!' escaped (used with ESCAPE '!').
QString LikePrefix(const QString& prefix);
// The rows shown: the whole table, or those whose category begins with the path; the plan
// tables ordered by 排序号, the sales statistics by 小计 descending and 产品类别.
Query RowsQuery(const QString& table, const QString& categoryPath);

struct Table {
    QString name;
    Mode mode = Mode::Unknown;
    QString categoryPath;        // the filter the rows were read under
    QVector<CDbField> fields;
    QStringList titles;          // per grid column; [0] "序号"
    QVector<int> widths;         // per grid column
    QVector<QStringList> rows;   // as filled
    // by key (grid column 1): the texts of columns 0..fields as the record holds them (a
    // text's trailing blanks included), which an export of the unchanged cells writes
    QHash<QString, QStringList> stored;
    int Fields() const { return int(fields.size()); }
    int Columns() const { return Fields() + 1; }
    // The grid column of a field by name; -1 when missing.
    int Column(const QString& field) const;
};

// The text the grid shows for a stored value: GetFieldText, blanks at the end removed,
// and an empty text for a number 0.
QString CellText(const CDbField& f, const QString& fieldText);
// Reads the table under the filter. Throws CDbException (an unknown table too).
Table Load(CDbConnection& conn, const QString& table, const QString& categoryPath = {});
// The same without its rows: the fields, the column titles and widths (the monthly sales
// statistics keep their rows as numbers, see SalesSheet.h).
Table Layout(CDbConnection& conn, const QString& table, const QString& categoryPath = {});

// "%f" with ".000000" removed (12.500000 stays).
QString Sixths(double v);
// A cell read as a number by the one reader; an empty or unreadable text counts 0.
double CellValue(const QString& text);

// 保存: the mode's recomputation (row totals, pay, 小计) is done into grid first; then
// every grid row is paired with its record by the key in column 1: a row whose texts
// differ from the fill (typed, or changed by the recomputation) is written, a row without
// a key is added (its new key shown in column 1), the others are left. Every value is
// checked before anything is written. A record whose written fields another workstation
// changed since the fill is refused with "数据已被其他用户修改，请刷新后再试" and nothing
// is written. The plan tables then carry the month over to the other plan table in the
// same unit of work (month: 1..12, the current month).
CSaveOutcome Save(CDbConnection& conn, const Table& loaded, QVector<QStringList>& grid, int month);

// 删除 of grid row `row` (from 1): "请选择要删除的行！" without a row; asks "确实要删除吗？";
// deletes the row's own record (by its key), nothing for a row without a key.
CSaveOutcome DeleteRow(CDbConnection& conn, const Table& loaded, const QVector<QStringList>& grid, int row,
                       CSaveQuestions& ask);
// The same for grid row `row` (from 1; below 1: no row chosen) whose key is key.
CSaveOutcome DeleteRecord(CDbConnection& conn, const Table& loaded, int row, const QString& key, CSaveQuestions& ask);

// 清零: asks "确实要清空所有数据吗？"; sets the fields from FirstClearedField up to the
// second-to-last field of every row shown (the filter) to 0.
CSaveOutcome Clear(CDbConnection& conn, const Table& loaded, CSaveQuestions& ask);

} // namespace MonthTable
