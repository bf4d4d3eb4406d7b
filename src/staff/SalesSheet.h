#pragma once
// The monthly sales statistics (产品类别月销售统计) as the monthly table screen works on them:
// per product as sold its record's key, its 产品类别 and its figures (the 31 days, 小计 and
// 合计) as numbers, taken once from the rows read and turned into texts only when the grid
// draws a row. The recount, the percentage view and 保存 work on the numbers; a cell typed
// in the grid stays a text until 保存 checks it.
//
//   CSalesSheet sheet;
//   sheet.Take(rs);                                // the table as read (SELECT * … order)
//   grid.SetRowSource(1, sheet.Rows(), [&](int r, int c) { return sheet.Text(r, c, percent); });
//   sheet.Recount(conn, year, month);              // 重新计算
//   const CSaveOutcome o = sheet.Save(conn, fields); // 保存: only the rows that changed
//
// Grid columns (column = field + 1): 0 the row number, 1 the key, 2 产品类别, 3..33 the days
// 1日..31日, 34 小计, 35 合计.

#include "db/DbTypes.h"
#include "save/SaveOutcome.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <utility>
#include <vector>

class CDbConnection;
class CRecordset;

namespace SalesStat {

constexpr int kFigures = 33;   // the days, 小计 and 合计
constexpr int kDayFigures = 31;
constexpr int kSubtotalFigure = 31;
constexpr int kTotalFigure = 32;
constexpr int kFirstFigureColumn = 3;

class CSalesSheet {
public:
    // The table's rows from a recordset of "SELECT * FROM 产品类别月销售统计 …" (field 0 the
    // key, 1 产品类别, 2.. the figures), as they are now and as stored. Typed cells go.
    void Take(CRecordset& rs);
    // Reads the whole table in the list's order (MonthTable::RowsQuery) and takes it.
    // Throws CDbException.
    void Load(CDbConnection& conn);
    // No row.
    void Clear();

    int Rows() const { return int(m_keys.size()); }
    // The text of grid column col of row (from 0): the number shown (a figure 0 shows
    // empty), or in the percentage view the figure's share of its column (see PercentText).
    // A typed cell shows as typed.
    QString Text(int row, int col, bool percent = false) const;
    // The key of a row; empty for a row that is not stored yet.
    QString KeyText(int row) const;
    // A figure (0..32) of a row as a number (a typed cell as it reads, 0 when it does not).
    double Figure(int row, int figure) const;
    // Every row as the grid's texts, columns 0..35 (the workbook export, the import's keys).
    QVector<QStringList> RowTexts() const;
    // The texts of one row as RowTexts gives them (read by a job row by row).
    QStringList RowTexts(int row) const;

    // A cell typed in the grid (column 2..35); checked and taken at 保存. A text the cell
    // already shows changes nothing.
    void Type(int row, int col, const QString& text);
    bool HasTypedCells() const { return !m_typed.isEmpty(); }

    // 重新计算: the rows back to their stored figures, the days and 小计 of every row
    // emptied (合计 stays), then the quantities of the sales lines of the month of year
    // (13: the whole year, each day column adding that day of every month) added up by the
    // engine per product as sold and day, and put into the row of that product (the first
    // row of that 产品类别); a product without a row gets a new row at the end, in the
    // order first sold. 小计 = the sum of the days. Rows that sum to 0 stay, empty, so that
    // 保存 stores their zeros. Throws CDbException.
    void Recount(CDbConnection& conn, int year, int month);
    // The same as a new sheet, this one left as it is: it reads only what this sheet holds
    // as stored (never its typed cells nor its column sums), so that a job beside the window
    // may recount while the grid goes on drawing this sheet.
    CSalesSheet Recounted(CDbConnection& conn, int year, int month) const;

    // 保存 (fields: the table's columns): every typed cell checked (the first refusal
    // names its row and field; nothing written), 小计 = the sum of the days in every row;
    // then, in one unit of work, each row whose 产品类别 or figures differ from what is
    // stored is written in one statement (new rows added and given their keys) on
    // condition that the fields it writes still hold what was read; a row another
    // workstation changed meanwhile refuses the save with "数据已被其他用户修改，请刷新后再试"
    // and nothing is written. Saved rows then count as stored: nothing is read again.
    CSaveOutcome Save(CDbConnection& conn, const QVector<CDbField>& fields);
    // The rows the last Save wrote (for tests and benches).
    int RowsWritten() const { return m_nWritten; }

    // Save in two halves, for a save beside the window: Write checks and writes as Save
    // does and leaves this sheet as it is (the grid may go on drawing it), putting what it
    // wrote into written; Apply, once Write has saved, takes that as stored, every row's
    // numbers and names handed over whole rather than copied.
    struct Written {
        std::vector<double> values;     // rows × kFigures, as saved
        std::vector<double> stored;     // the same, to compare the next save with
        QStringList names;
        QStringList storedNames;
        std::vector<std::pair<int, qlonglong>> newKeys; // the added rows' keys
        int rows = 0;                   // the rows written
    };
    // step, when given, is told the rows written so far and the rows to write, every
    // thousand rows and before the commit; what it throws (a stop asked for) leaves the unit
    // of work uncommitted, nothing written, and comes out of Write.
    using Step = std::function<void(qint64 done, qint64 total)>;
    CSaveOutcome Write(CDbConnection& conn, const QVector<CDbField>& fields, Written& written,
                       const Step& step = {}) const;
    void Apply(Written&& written);

    // The percentage view: a day, 小计 or 合计 figure as its share of its column's sum of
    // whole numbers ("%3.1f%%", a share that reads "0.0%" shown empty); a column whose whole
    // numbers sum to 0 or less keeps its numbers.
    QString PercentText(int row, int figure) const;

    // The query the recount runs: per product as sold (产品, and "(" 规格 ")" when it has
    // one) and day of the month, the quantity of the sales lines from the first bound date
    // to before the second, products in the order they were first sold; server: for the
    // server engine.
    static QString RecountSql(bool server);

private:
    double& Value(int row, int figure) { return m_values[size_t(row) * kFigures + size_t(figure)]; }
    double Value(int row, int figure) const { return m_values[size_t(row) * kFigures + size_t(figure)]; }
    double Stored(int row, int figure) const { return m_stored[size_t(row) * kFigures + size_t(figure)]; }
    QString FigureText(int row, int figure) const;
    void ComputeSums() const;
    static qint64 CellKey(int row, int col) { return (qint64(row) << 8) | col; }
    int AddRow(const QString& name);

    std::vector<qlonglong> m_keys;   // 0: not stored yet
    QStringList m_names;             // 产品类别 now (without trailing blanks)
    QStringList m_storedNames;       // as stored (as read)
    std::vector<double> m_values;    // rows × kFigures, now
    std::vector<double> m_stored;    // rows × kFigures, as stored (0 for a null)
    std::vector<char> m_cents;       // per row: its days and 小计 come from a recount ("%.2f")
    QHash<qint64, QString> m_typed;  // typed cells by CellKey
    mutable std::vector<qint64> m_sums; // per figure: the sum of the whole numbers (percent)
    mutable bool m_bSumsValid = false;
    int m_nStoredRows = 0;           // the rows read or saved; a recount's new rows follow them
    int m_nWritten = 0;
};

} // namespace SalesStat
