#pragma once
// The rules of the order query screen without a window: per mode the tables, who may open
// it, the line queries (warehouse filter, credit lines, date ranges, a party's lines, the
// typed 精确查询 condition run read-only, every outside value bound), the grid columns,
// the lines as the grid shows them with 金额, 成本 and 毛利, the keyword filter, the focus
// text of the query box, saving edited cells and deleting one line.

#include "core/Rights.h"
#include "db/DbTypes.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDbConnection;
class CKeyedPages;
class CRawRow;
class CRecordset;

namespace OrderQuery {

struct ModeInfo {
    QString mode;       // 进货查询, 应付帐款, 外购查询, 销售查询 or 应收帐款
    QString lines;      // 进货明细, 外购明细 or 销货明细
    QString parties;    // 供应商 or 客户
    QString partyField; // the party's name in the line table: 供应商 or 客户名
    QString billCode;   // 进货单编码, 外购单编码 or 销货单编码
    bool sales = false;   // 销售查询 and 应收帐款
    bool settles = false; // 应付帐款 and 应收帐款: credit lines only, 结帐 offered
};

// The mode of a screen text; false for a text that is no mode.
bool ModeOf(const QString& mode, ModeInfo* info);

// The refusal when the operator may not open the mode (empty when he may): the
// administrator and the finance right pass; otherwise 进货查询 and 应付帐款 need 进货查询,
// 外购查询 and 应付帐款 need 采购, the sales modes 销售查询; in the production edition an
// operator without any warehouse bit is refused as well.
QString OpenRefusal(const ModeInfo& info, int rights, bool tradingEdition);
// The right that 结帐 and the balance button check again.
bool MayUseMode(const ModeInfo& info, int rights);

// A date range typed into the two boxes: both must pass IsDate and be real days.
bool ParseRange(const QString& from, const QString& to, QDate* dFrom, QDate* dTo);

class Queries {
public:
    Queries(const ModeInfo& info, int rights = g_nRights,
            const std::array<bool, RIGHTS_WAREHOUSE_SLOTS>& allowed = WarehouseFlags());

    // The lines of the mode within the operator's warehouses, unordered.
    const SqlText& Base() const { return m_base; }
    SqlText Ordered() const;
    // The lines from the first day 00:00:00 through the whole last day, by date.
    SqlText Range(const QDate& from, const QDate& to) const;
    // One party's lines of the period, by date.
    SqlText PartyLines(const QString& name, const QDate& from, const QDate& to) const;

    // 精确查询: the typed condition within the base query (and the range when given), by
    // date. Only a condition over the line table's columns passes (see TypedCondition);
    // field='text' on one of them is bound (bound true); any other condition is applied to
    // the rows of the base query only, and must then run through OpenLines with Readable(),
    // which takes it only as one read-only statement reading the line table.
    struct Exact {
        SqlText query;
        bool bound = false;
        bool refused = false; // not a condition over the columns: "请输入精确查询条件!"
        QString message;      // … or, when not empty, why not (brackets nested too deep)
    };
    Exact ExactQuery(const QString& condition, const QVector<CDbField>& lineColumns, const QDate* from = nullptr,
                     const QDate* to = nullptr) const;

    // The only table the mode's queries read.
    QStringList Readable() const { return {m_info.lines}; }

private:
    ModeInfo m_info;
    SqlText m_base;
};

// "请输入精确查询条件!"
QString ExactPromptText();

enum class RunResult { Ran, Refused, Failed };
// Opens rs on the query read-only, reading only the tables readable names (when not
// empty). A typed condition the engine does not take as one read-only statement of those
// tables gives Refused; any other engine error Failed with its message in *error.
RunResult OpenLines(CRecordset& rs, CDbConnection& conn, const SqlText& q, QString* error,
                    const QStringList& readable = {});

// ---- Grid columns -----------------------------------------------------------------------------------

struct Layout {
    QStringList fields;        // index k: the name of field k (index 0 "序号")
    std::vector<int> width;    // by field k, 0 hidden; [0] = 40
    std::vector<int> fieldAt;  // grid column c shows field fieldAt[c]
    std::vector<int> columnOf; // field k shows in column columnOf[k]
    int Fields() const { return int(fields.size()) - 1; }
    int ColumnOfName(const QString& name) const;
};
// The lines grid of the mode, from the line table's columns.
Layout LineLayout(const ModeInfo& info, const CRecordset& rs, bool tradingEdition);
// The party grid: column c shows field c.
Layout PartyLayout(const ModeInfo& info, const CRecordset& rs);

// ---- Lines ----------------------------------------------------------------------------------------

enum class Colour { Cash, Credit };
QColor ColourOf(Colour c); // pale green RGB(204,232,207) / green RGB(70,160,80)

// A party row (column c field c).
struct Row {
    qlonglong key = 0;  // the party's first field
    QStringList cells;  // columns 1 … n
};

// The rows of a fill: which records of the recordset they show, their keys, colours and
// totals. Their texts are not copied: LineTexts reads them from the recordset when asked.
struct Fill {
    std::vector<int> records;       // the record (from 0, in the recordset's order) of every row
    std::vector<qlonglong> keys;    // 序号 of every row, in order
    std::vector<Colour> colours;    // the colour of every row
    double amount = 0; // Σ 单价 × 数量
    double cost = 0;   // Σ 进价 × 数量 (销售查询 only)
    QString AmountText() const { return QString::asprintf("%.2f", amount); }
    QString CostText() const { return QString::asprintf("%.2f", cost); }
    QString ProfitText() const { return QString::asprintf("%.2f", amount - cost); }
};

// The keyword rule of the query box.
struct Keywords {
    enum Rule { One, Both, Either };
    QString first, second;
    Rule rule = One;
    bool Matches(const QStringList& cells) const;
    // The same rule over the n cells text(0) … text(n - 1), each read at most once and
    // only while the answer is open; mayHold(i, word) false (word 0 = first, 1 = second)
    // skips a cell whose text cannot contain that keyword.
    bool Matches(int n, const std::function<QString(int)>& text,
                 const std::function<bool(int, int)>& mayHold = {}) const;
};
Keywords SplitKeywords(const QString& box);

// The progress value after n rows: n / 10 folded into 1..100 (0 for the first nine).
int ProgressValue(int n);

// Every line of rs but those marked 无效, coloured by 结帐情况. progress(value) when the
// value changes, 0 at the end.
Fill FillLines(CRecordset& rs, const ModeInfo& info, const Layout& layout,
               const std::function<void(int)>& progress = {});
// The keyword filter over rs: the lines (but those marked 无效) whose texts hold the
// keywords, all green.
Fill FilterLines(CRecordset& rs, const ModeInfo& info, const Layout& layout, const Keywords& words,
                 const std::function<void(int)>& progress = {});

// The fields a fill reads of each line (序号, 单价, 数量, 进价, 备注, 结帐情况: those the table
// has), and the query of q with only them selected: the narrow read of a long list whose
// rows are read a page at a time when shown (FillLines over it gives the keys, colours and
// totals of the whole list).
QStringList FillFields(const QVector<CDbField>& lineColumns);
SqlText FillFieldsQuery(const SqlText& q, const QStringList& fields);

// The same fills walked row by row over the lines q reads on conn, its rows never held (a
// long list beside the window: its rows are then read by their keys when shown). q runs as
// an operator's query does (one statement that only reads, the mode's line table only).
// stop, asked now and then, ends the walk early.
Fill WalkLines(CDbConnection& conn, const ModeInfo& info, const Layout& layout, const SqlText& q,
               const Keywords* words, const std::function<bool()>& stop = {});

// The same fill made a row at a time from the rows of a list being walked (beside the
// window, see CRowStreamReader): Add each row in order, then take the Result.
class LineWalk;
class FillWalk {
public:
    FillWalk(const ModeInfo& info, const Layout& layout, const Keywords* words);
    ~FillWalk();
    FillWalk(const FillWalk&) = delete;
    FillWalk& operator=(const FillWalk&) = delete;
    void Add(const CRawRow& row);
    Fill Result();

private:
    std::unique_ptr<LineWalk> m_walk;
    int m_record = 0;
};

// The texts of a fill's rows as the grid shows them (GetFieldText of the column's field),
// read when asked: the lines grid's row source. Either the records of one recordset (kept
// alive; its cursor stays where it is), or the rows of pages read by the lines' keys (the
// fill's keys, one page at a time when shown).
class LineTexts {
public:
    LineTexts(std::shared_ptr<CRecordset> rs, const Layout& layout, std::vector<int> records);
    LineTexts(std::shared_ptr<CKeyedPages> pages, const Layout& layout);
    LineTexts(const LineTexts&) = delete;
    LineTexts& operator=(const LineTexts&) = delete;
    int Rows() const;
    // Grid column col (1 … fields) of row (from 0); "" outside.
    QString Text(int row, int col) const;
    // Columns 1 … fields of a row.
    QStringList Cells(int row) const;
    // The colour of a row by its stored 结帐情况 (现金: Cash, else Credit), as FillLines gives it.
    Colour ColourOf(int row) const;

private:
    std::shared_ptr<CRecordset> m_rs;
    std::shared_ptr<CKeyedPages> m_pages;
    // The recordset and row that row shows; false for a line gone since the list was read.
    bool Locate(int row, const CRecordset** rs, int* at) const;
    std::vector<int> m_field;   // per grid column, the recordset's field (-1 none)
    std::vector<int> m_records;
};
// The party rows (column c field c).
std::vector<Row> FillParties(CRecordset& rs, const Layout& layout);

// The query box after a click on a cell: with 精确查询 field='text', otherwise the last two
// texts joined by a comma.
QString FocusText(const QString& box, bool exact, const QString& field, const QString& text);

// ---- Save and delete ----------------------------------------------------------------------------------

// The cells of one line edited since the fill: field name → text.
struct Edit {
    qlonglong key = 0;
    std::map<QString, QString> fields;
};
struct SaveResult {
    int written = 0;  // lines stored
    int skipped = 0;  // lines not found, or with a refused cell
    QStringList refusals; // the refused cells' messages, for the screen to show after the save
};
// Writes the edited cells of each line found by its 序号, through SetFieldValue (its
// refusals are returned); a line with a refused cell is not written; nothing is inserted. One
// unit of work; database errors reach the caller and then nothing is stored.
SaveResult SaveEdits(CDbConnection& conn, const ModeInfo& info, const std::vector<Edit>& edits);
// Deletes the line of that 序号; false when there is none.
bool DeleteLine(CDbConnection& conn, const ModeInfo& info, qlonglong key);

// ---- Widths file ------------------------------------------------------------------------------

// "打印进货查询列表宽.txt": the widths it holds for columns 0.. (fewer lines leave the rest of
// widths as they are); a missing file is created from widths, one "%d\r\n" per column.
std::vector<int> PrintWidths(const QString& path, std::vector<int> widths);


} // namespace OrderQuery
