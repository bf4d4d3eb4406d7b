#pragma once
// The rules of the bill query screen without a window: per mode the tables and columns,
// who may open it, the list and line queries (warehouse, party and direction filters, date
// ranges, open credit; every outside value bound), the month buttons, and the grid rows the
// two lists show (reserved headers skipped, amounts formatted, line colours).

#include "core/Rights.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QVariant>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CDbConnection;
class CKeyedPages;
class CRawRow;
class CRecordset;

namespace SlipQuery {

struct ModeInfo {
    QString mode;     // 销售单查询 …
    QString head;     // header table
    QString lines;    // line table
    QString code;     // code column of header and lines
    QString date;     // header date column
    QString party;    // 客户名 / 供应商; empty for purchase orders and stock bills
    QString due, paid; // empty where the bills carry no money
    int right = 0;    // the rights bit that opens the mode
    bool Settles() const { return !due.isEmpty(); }
};

// The five modes; false for any other text.
bool ModeOf(const QString& mode, ModeInfo* info);

// The refusal text when the operator may not open the mode (empty when he may): the mode's
// rights bit, and in the production edition at least one warehouse bit.
QString OpenRefusal(const ModeInfo& info, int rights, bool tradingEdition);

// Dates typed into the range boxes: a text IsDate accepts and that is a real day.
bool ParseDay(const QString& text, QDate* day);

struct Range {
    bool on = false;   // 日期范围 ticked
    QDate from, to;    // the whole of day `to` is included
};

class Queries {
public:
    // filter: the party name (销售, 进货, 外购) or the direction 入库/出库 (出入库单查询).
    Queries(const ModeInfo& info, const QString& filter, int rights = g_nRights,
            const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed = WarehouseFlags());

    const SqlText& ListBase() const { return m_list; }
    const SqlText& LineBase() const { return m_lines; }

    SqlText OpeningList() const;
    // 内容查询: the list (no ordering) and the lines it searches.
    SqlText ContentList(const Range& range, bool onlyCredit) const;
    SqlText ContentLines(const Range& range, bool onlyCredit) const;
    // 只看赊帐: the list; the lines of the first listed bill come from BillLinesAll.
    SqlText CreditList(const Range& range, bool onlyCredit) const;
    SqlText BillLinesAll(const QString& code) const;
    // 日期查询
    SqlText DateList(const Range& range, bool onlyCredit) const;
    SqlText DateLines(const Range& range, bool onlyCredit) const;
    // 供应商查询 / 客户查询
    SqlText PartyList(const Range& range, const QString& party, bool onlyCredit) const;
    SqlText PartyLines(const Range& range, const QString& party, bool onlyCredit) const;
    // The lines of a clicked bill (within the filters), and the list of one bill (加货).
    SqlText BillLines(const QString& code) const;
    SqlText OneBill(const QString& code) const;

private:
    SqlText DateCondition(const QString& column, const Range& range) const;
    SqlText Ordered() const;
    ModeInfo m_info;
    SqlText m_list, m_lines;
};

// The month buttons: "<" and ">" from the range start text; false when it does not begin
// with a year, "-", a month and "-".
bool PrevMonth(const QString& from, QString* newFrom, QString* newTo);
bool NextMonth(const QString& from, QString* newFrom, QString* newTo);

// ---- Grid rows ------------------------------------------------------------------------------
//
// A fill walks the recordset once for what the screen needs at once (which rows show, the
// sums, the line colours) and keeps the rows' positions; a cell's text is made when it is
// asked for. The recordset must stay open and unchanged while its fill is used; reading a
// fill's rows leaves its cursor where it is. A fill may be made where the recordset is read
// (beside the window) and used once the recordset is handed over.

class RowSource {
public:
    RowSource() = default;
    explicit RowSource(CRecordset* rs);
    // The rows of pages read by their keys when asked for: row r is the list's row r.
    explicit RowSource(std::shared_ptr<CKeyedPages> pages);
    bool IsNull() const { return !m_rs && !m_pages; }
    // The field's text as the grids show it (RecordFields::Text), and its value; empty for
    // a row gone since its list was read.
    QString Text(int row, int index) const;
    QVariant Value(int row, int index) const;
    // The same rows for a job beside the window: rows read by their keys go on pages of their
    // own (pageRows a page, the keys copied), read apart from the window's; rows of a
    // recordset stay on it (the window keeps it and does not change it while the job runs).
    RowSource ForJob(CDbConnection& conn, const QString& table, const QString& keyField, int pageRows) const;

private:
    bool Locate(int row, const CRecordset** rs, int* at) const;
    CRecordset* m_rs = nullptr;
    std::shared_ptr<CKeyedPages> m_pages;
};

struct ListFill {
    RowSource source;
    std::vector<int> rows; // the recordset row of each listed bill
    std::vector<qint64> keys; // a walked list: the code of each listed bill
    int fields = 0;        // the header's fields
    double balance = 0;    // due − paid over the rows, kept to two decimals
    double profit = 0;     // 利润 of sales bills

    int Count() const { return int(rows.size()); }
    // Row r (from 0), field f (from 0, the first field of the header).
    QString Text(int r, int f) const { return source.Text(rows[size_t(r)], f); }
    QStringList Cells(int r) const;
    // The bill's code, kept beside the row.
    QString Code(int r) const;
};

// Every header of the recordset but reserved ones (备注 "无效").
ListFill FillList(CRecordset& rs, const ModeInfo& info);
// The content search: every header, reserved ones too, whose cells contain the text (and,
// with onlyCredit in the money modes, whose due and paid texts differ).
ListFill SearchList(CRecordset& rs, const ModeInfo& info, const QString& text, bool onlyCredit);

// The lower grid's columns: field names, titles, widths by field and the display order.
struct LineLayout {
    QStringList fields;             // field f at index f (index 0 "序号")
    QStringList titles;             // the same, retitled
    std::vector<int> width;         // by field, 0 hidden
    std::vector<int> fieldAt;       // display column d shows field fieldAt[d]
    std::vector<int> columnOf;      // field f shows in display column columnOf[f]
};
// widths: the defined sizes of the fields (index 1…); stockTitles the lines of
// 出入库明细显示字段.txt, when there is one.
LineLayout MakeLineLayout(const ModeInfo& info, const CRecordset& rs, bool tradingEdition,
                          const QStringList& stockTitles = {});
// The upper grid's widths by field (index 0 the row number).
std::vector<int> ListWidths(const ModeInfo& info, const CRecordset& rs, bool tradingEdition, bool financeRight);

enum class LineColour { None, Cash, Credit };

struct LineFill {
    enum Kind { Plain, Qty, Price, Amount, Settle, Direction };
    RowSource source;
    std::vector<int> rows;           // the recordset row of each line
    std::vector<qint64> keys;        // a walked list: the 序号 of each line
    std::vector<LineColour> colours; // by line
    double amount = 0;               // sum of the shown 金额
    double quantity = 0;             // sum of 数量
    // The display columns 1 … n, decided at the fill.
    bool formatted = false;          // 单价 and 金额 formatted (FillLines), or texts as stored
    std::vector<int> index;          // display column d reads recordset field index[d] (-1 none)
    std::vector<Kind> kind;
    std::vector<int> priceAt, qtyAt; // for an amount column: the price and quantity columns left of it
    int codeIndex = -1, keyIndex = -1;

    int Count() const { return int(rows.size()); }
    int Columns() const { return int(index.size()) - 1; }
    // Row r (from 0), display column d (from 1).
    QString Text(int r, int d) const;
    QStringList Cells(int r) const; // display columns 1 … n
    QString Code(int r) const;      // the line's bill code
    qlonglong Key(int r) const;     // the line's 序号
    LineColour Colour(int r) const { return colours[size_t(r)]; }
};
// Formatted lines: 金额 follows 单价 × 数量 when both stand left of it and are not 0;
// 单价 and 金额 get two decimals. progress(n) as rows are added.
LineFill FillLines(CRecordset& rs, const ModeInfo& info, const LineLayout& layout,
                   const std::function<void(int)>& progress = {});
// The content search over the lines, cells unformatted.
LineFill SearchLines(CRecordset& rs, const ModeInfo& info, const LineLayout& layout, const QString& text,
                     bool onlyCredit);

QColor ColourOf(LineColour c);

// The same fills made a row at a time from the rows of a list being walked beside the
// window (see CRowStreamReader; a query of every field of the header or line table): Add
// each row in order, then take the Result, whose rows are read by their keys (the bills'
// codes, the lines' 序号) from pages the caller gives it as its source. search empty: the
// fill (FillList, FillLines), else the content search (SearchList, SearchLines).
class ListWalk;
class ListWalker {
public:
    ListWalker(const ModeInfo& info, const QString& search, bool onlyCredit);
    ~ListWalker();
    ListWalker(const ListWalker&) = delete;
    ListWalker& operator=(const ListWalker&) = delete;
    void Add(const CRawRow& row);
    ListFill Result();

private:
    std::unique_ptr<ListWalk> m_walk;
    int m_record = 0;
};
class LineWalk;
class LineWalker {
public:
    LineWalker(const ModeInfo& info, const LineLayout& layout, const QString& search, bool onlyCredit);
    ~LineWalker();
    LineWalker(const LineWalker&) = delete;
    LineWalker& operator=(const LineWalker&) = delete;
    void Add(const CRawRow& row);
    LineFill Result();

private:
    std::unique_ptr<LineWalk> m_walk;
    int m_record = 0;
};

// A sales line copied into the after-sales register (加入售后), under the key
// "销售单:" + bill code + "-" + 序号; an existing row of that key is rewritten.
struct AfterSalesLine {
    QString billCode, lineNo, quantity, customer, bought, product;
};
void WriteAfterSales(CDbConnection& conn, const AfterSalesLine& line, const QDate& today);
// Progress value shown for row n: n up to 100, then ((n − 1) mod 100) + 1.
int ProgressValue(int n);
// 单价/金额 text completed to two decimals ("7" → "7.00", "7.5" → "7.50").
QString MoneyText(const QString& text);

} // namespace SlipQuery
