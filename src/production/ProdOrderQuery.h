#pragma once
// The rules of the production order query screen without a window: per mode the tables,
// who may open it, the warehouse condition (with its one-warehouse substitution), the
// queries of the screen (every outside value bound), the column arrangements of the order,
// line and door-size grids, the rows a fill shows, the door-size totals and summary, the
// line amounts, the day steps and the default dates.

#include "core/Rights.h"
#include "db/DbTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CDbConnection;
class CRecordset;

namespace ProdOrderQuery {

struct Mode {
    QString mode;      // 生产单, 装修单 or 配件单
    QString orders;    // 生产单 or 配件单
    QString lines;     // 生产明细 or 配件明细
    QString key;       // 生产单编码 or 配件单编码
    bool decoration = false; // 装修单: only 装修工程 lines, with door sizes
    bool parts = false;      // 配件单
};
// The mode of a screen text; false for a text that is no mode.
bool ModeOf(const QString& text, Mode* mode);

// "无此操作权限!" when the operator may not open the screen, empty when he may: the
// administrator, or the 生产查询 right with at least one warehouse.
QString OpenRefusal(int rights);
// 保存, 删除 and 增加产品: the administrator or the 生产 right.
bool MayChange(int rights);
// The price columns and the amount sum: the administrator or the 财务 right.
bool MaySeePrices(int rights);

// The warehouse that an operator whose only warehouse is code sees instead (the firm's
// own arrangement of its sites); the code itself when there is none.
QString SubstituteWarehouse(const QString& code, const QString& company);
// The condition on 仓库代号 for the operator: "1=1" for the administrator or when no
// warehouse is defined (g_nWarehouseCount); the bound codes of the allowed warehouses (one allowed warehouse
// substituted as above); "1=0" when none is allowed.
SqlText WarehouseFilter(int rights, const QString& company);

// A key typed or read from a cell: a whole number, nothing for any other text.
std::optional<qlonglong> KeyOf(const QString& text);
// "2011-3-5": a day as the date boxes show it.
QString DayText(const QDate& day);
// A date box: a date text that passes IsDate and names a real day.
std::optional<QDate> BoxDate(const QString& text);
// The day before (delta -1) or after (delta 1) the first date box; nothing when the box
// holds no date.
std::optional<QString> StepDay(const QString& from, int delta);

struct Layout;

// The search of a content query done by the engine: the rows of which at least one shown
// text (columns 1 …, but skipColumns) may contain text. A superset of what ContentRecords
// keeps, never less: ContentRecords then picks the rows exactly from the few found.
struct ContentSearch {
    QString text;
    const Layout* orderLayout = nullptr;
    const Layout* lineLayout = nullptr;
    std::vector<int> skipLineColumns; // the hidden price columns of operators without the right
    bool server = false;              // the server's SQL, else the file's
    // The columns of the server's trigram indexes of the two tables (TextIndexColumns), empty
    // where there is none.
    QStringList orderIndex = {}, lineIndex = {};
};
// The columns of the server's trigram index of a table, to be asked once when the screen opens.
QStringList TextIndexColumns(CDbConnection& conn, const QString& table);

class Queries {
public:
    Queries(const Mode& mode, const SqlText& warehouse);

    const Mode& Info() const { return m_mode; }
    const SqlText& OrderBase() const { return m_orders; }
    const SqlText& LineBase() const { return m_lines; }

    // The latest orders by date, newest first (for the default first date).
    SqlText Latest() const;
    // status 0..4 (未下单, 已下单, 已完成, 已取消, 已发货), -1 none.
    std::pair<SqlText, SqlText> Status(int status, bool byDelivery) const;
    // From the first day 00:00 through the whole last day; warehouse not empty narrows
    // both lists to it.
    std::pair<SqlText, SqlText> Dates(const QDate& from, const QDate& to, const QString& warehouse,
                                      bool byDelivery) const;
    std::pair<SqlText, SqlText> Content(const QDate& from, const QDate& to, bool byDelivery) const;
    // The same with the search of a typed text in the statements (text not empty).
    std::pair<SqlText, SqlText> Content(const QDate& from, const QDate& to, bool byDelivery,
                                        const ContentSearch& search) const;
    SqlText NumberOrders(const QString& number) const;
    // The lines of the orders found by number (at most the first 11).
    SqlText NumberLines(const std::vector<qlonglong>& orderKeys, bool byDelivery) const;
    // The lines of one order (decoration: its 装修工程 lines); a key that is no number
    // finds nothing.
    SqlText LinesOfOrder(const QString& orderKey) const;
    // One order by its key within the operator's orders.
    SqlText OneOrder(const QString& orderKey) const;
    // The lines of one order within the operator's lines.
    SqlText OrderLines(const QString& orderKey) const;
    static SqlText SizesOfLine(const QString& lineKey);

private:
    QString OrderBy(bool byDelivery) const;
    Mode m_mode;
    SqlText m_orders, m_lines;
};

// The status words of the drop-down lists (已下单 is set by the release only).
QStringList StatusChoices();

// ---- Grid columns -----------------------------------------------------------------------------

struct Layout {
    QStringList fields;        // index k: the name of field k (index 0 "序号")
    QStringList titles;        // index k: the title of field k
    QVector<CDbField> defs;    // index k - 1: field k
    std::vector<int> width;    // by field k, 0 hidden
    std::vector<int> fieldAt;  // grid column c shows field fieldAt[c]
    std::vector<int> columnOf; // field k shows in column columnOf[k] (-1 none)
    int Fields() const { return int(fields.size()) - 1; }
    int Columns() const { return int(fieldAt.size()); }
    int ColumnOf(int field) const;
    int ColumnOfName(const QString& name) const;
};
// 10 × min(15, max(defined size, name length in GBK bytes)).
int DefaultWidth(const CDbField& f);
Layout OrderLayout(const Mode& mode, const QVector<CDbField>& columns);
// company: the firm title ("Dorlun" hides 颜色, 面料, 技术要求).
Layout LineLayout(const Mode& mode, const QVector<CDbField>& columns, int rights, const QString& company);
Layout SizeLayout(const QVector<CDbField>& columns);

// ---- Rows ---------------------------------------------------------------------------------

// The records (from 0) a fill shows: every record, or without the reserved headers (备注
// '无效'), or those whose shown texts contain a text.
std::vector<int> AllRecords(const CRecordset& rs);
std::vector<int> ValidOrders(const CRecordset& rs);
// The condition " AND (…)" of the rows that may hold text in a shown column (bound, never
// a piece of SQL), " AND 1=0" when no column can; empty when a column of a kind the
// statement cannot search might hold it (every row is then read and searched).
// indexColumns: the columns of the server's trigram index of the table; when every column
// searched is one of them and the text is long enough to give the index a trigram, the
// condition first tests the index's joined text, so that the server reads only the rows the
// index names.
SqlText ContentCondition(const Layout& layout, const QString& text, const std::vector<int>& skipColumns, bool server,
                         const QStringList& indexColumns = {});
// skipColumns: columns not searched (the hidden price columns of operators without the right).
std::vector<int> ContentRecords(const CRecordset& rs, const Layout& layout, const QString& text,
                                const std::vector<int>& skipColumns = {});

// The texts of the rows of a fill as the grid shows them, read from the recordset when
// asked. blankZero: a text "0" shows blank (the door sizes).
class RowTexts {
public:
    RowTexts(std::shared_ptr<CRecordset> rs, const Layout& layout, std::vector<int> records, bool blankZero = false);
    int Rows() const { return int(m_records.size()); }
    QString Text(int row, int col) const; // row from 0, col 1 … ; "" outside
    const CRecordset& Recordset() const { return *m_rs; }

private:
    std::shared_ptr<CRecordset> m_rs;
    std::vector<int> m_field; // per column, the recordset's field index (-1 none)
    std::vector<int> m_records;
    bool m_bBlankZero;
};

// ---- Figures ----------------------------------------------------------------------------

// 金额 of a line: 数量 × 单价 as "%8.2f" (texts without a number count 0).
QString LineAmountText(const QString& quantity, const QString& price);
// The door-size totals of rows given as column texts (7, 14, 17, 18, 21): the line's
// 数量 ("2.30") and the query box ("0,  0.00,  2.30").
struct SizeTotals {
    QString quantity;
    QString box;
};
struct SizeRow {
    QString c7, c14, c17, c18, c21;
};
SizeTotals SizeTotalsOf(const std::vector<SizeRow>& rows);
// Column 22 of every row: the distinct values of column 18 (greatest first) with the sums
// of their column 21, "%d*%d", one per row, "" past the last.
QStringList SizeSummary(const std::vector<std::pair<QString, QString>>& rows18and21);

// The text of a line field cut to its stored size: 技术要求 to 100 and 备注 to 50 GBK bytes,
// on whole characters; other texts as they are.
QString CutLineText(const QString& field, const QString& text);

// The first date box on opening: the date of the latest valid order (a reserved latest
// header steps back one), else today.
QString OpeningFromDate(CDbConnection& conn, const Queries& q, const QDate& today);

// 详细 and 派工情况: the row of the line grid they act on: 0 with no line, the only line,
// the focused row, or -1 when several lines and none focused ("请选择要查看的行！").
int CardRow(int lineRows, int focusRow);

} // namespace ProdOrderQuery
