#pragma once
// The stock list without its window: the product list (CCatalogList: layout, width file,
// rights, queries, filling and search) with the stock counts' own parts: its display order
// and widths, the zero-count switches and the stock-in date, the marks and totals of the
// filled rows, the period boxes and the save of the cells the operator edited.
//
// The screen (CStockDlg) derives from this class and adds the window; tests drive it with
// a bare grid. Messages go through AfxMessageBox. Every outside value in a query is a
// bound parameter.
//
// Rows and columns are those of the grid: row 0 titles, column 0 row numbers. Field slot k
// is field k of 产品 counted from 1 in the table's order (slot 0 = the row-number column);
// display column c shows slot m_nColField[c], and m_nFieldCol[k] is the column of slot k.

#include "common/CatalogList.h"
#include "stock/CountSheet.h"
#include "stock/StockListWrite.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CGridCtrl;
class CListedRows;

// The fields of 产品 the list addresses, by slot.
enum StockField : int {
    SF_CODE = 1,          // 产品编码
    SF_CATEGORY = 2,      // 产品类别
    SF_NAME = 3,          // 产品名称
    SF_MODEL = 6,         // 规格型号
    SF_UNIT = 7,          // 单位
    SF_UNIT_MID = 8,      // 中间单位
    SF_RATIO2 = 11,       // 系数2
    SF_RETAIL = 13,       // 零售价
    SF_STOCK = 15,        // 库存数
    SF_STORE = 16,        // 门店数
    SF_WAREHOUSE = 17,    // 仓库数
    SF_REMARK = 20,       // 备注
    SF_PICTURE = 24,      // 图片
    SF_COST = 25,         // 成本价
    SF_COLOR = 26,        // 颜色
    SF_ORDER = 28,        // 序号
    SF_IN = 29,           // 入库数
    SF_OUT = 30,          // 出库数
    SF_OPENING = 31,      // 上期盘存
    SF_OUT_AMOUNT = 32,   // the stock-out amount of the period
    SF_IN_AMOUNT = 34,    // 入库金额
};

// The colours of the list's marks on the 产品名称 cell.
inline QColor StockRedMark() { return QColor(255, 0, 0); }
inline QColor StockGreenMark() { return QColor(70, 160, 80); }
inline QColor StockGreyMark() { return QColor(233, 233, 233); }

// What a save wrote.
struct StockSaveResult {
    int rowsWritten = 0;
    int rowsRefused = 0;
    bool ok = true; // false when the database refused the save (nothing written)
};

// A save's checks in steps: the rows checked so far and what they give.
struct StockSaveCheck {
    StockSaveCheck();
    ~StockSaveCheck();
    std::unique_ptr<CRecordset> probe;
    std::unique_ptr<CListedRows> listed; // made when a row does not show its code's record
    int codeIndex = -1;
    QSet<QString> seen, refused;
    QVector<StockPendingRow> pending;
    int rowsRefused = 0;
};

class CStockList : public CCatalogList {
public:
    CStockList();
    ~CStockList() override;

    // ---- Set-up ---------------------------------------------------------------------
    // Widths from the width file (true), or the defaults (false when it is missing).
    bool ReadWidthFile(const QString& path, bool materialWarehouse, bool tradingEdition);
    // Columns, titles, widths and cell formats for the layout, and no data row.
    void SetUpGrid() override;

    // ---- Queries ----------------------------------------------------------------------
    // The first list: the current warehouse's products within the operator's warehouses
    // (the base query when no warehouse is current), ordered by 序号.
    SqlText OpeningQuery(const QString& currentWarehouseCode) const override;
    // The base query with the chosen category and the zero-count switches, by 序号.
    SqlText FilterQuery() const;
    // The base query with the chosen category, products in stock whose 入库日期 lies in
    // the period (whole days), by 序号.
    SqlText StockInDateQuery(const QDate& from, const QDate& to) const;

    // ---- The list ---------------------------------------------------------------------
    // Shows every row of the list recordset and marks the first firstRows rows; FillStep
    // marks the next rows (at most rows, and no longer than a short slice of time) and
    // adds them to the totals; false when the list is complete.
    bool BeginFill(int firstRows) override;
    // 查询: the base query's products in which the text occurs (no order, no switches,
    // no category). An empty text refills the grid from the list as it is. Returns the
    // rows listed. With firstRows, where the database allows: the matches among the first
    // firstRows products at once (without totals), the whole list read and searched beside
    // the window (FillStep shows it with its totals, FinishFill waits for it).
    int Search(const QString& text, int firstRows = 0) override;
    // The search text after a click on a cell whose text is cellText.
    static QString ClickSearchText(const QString& current, const QString& cellText);
    // The list recordset on the product of the code (the fill completed first); false when
    // it is not there.
    bool FindProduct(const QString& code, bool fromCurrent = false) override;

    // ---- Cells ------------------------------------------------------------------------
    // The mark of a row from its cells (invalid = none).
    QColor RowMark(int row) const;
    // Totals of the listed rows into the total members.
    void ComputeTotals();

    // The carried quantities of a carry-forward run shown in 上期盘存 (by 产品编码; a product
    // not among them shows 0): each row's cell shows its quantity when the grid shows the
    // row, nothing is written per row. Another list (or a fill of this one) shows the stored
    // figures again.
    void ShowCarriedOpenings(QHash<qlonglong, double> balances);
    bool ShowsCarriedOpenings() const { return m_bCarried; }
    // The counts a repair (盘点表) stored, shown in 门店数, 仓库数 and 库存数 of their products'
    // rows (by 产品编码) in place of the counts read: nothing is written per row. Another list
    // (or a fill of this one) shows the stored counts again.
    void ShowRepairedCounts(QHash<qlonglong, CountSheet::CountFix> counts);

    // The text of a source row's column as the grid shows it (what a cell written over shows
    // aside), for a job beside the window that reads the list's rows while the list's own
    // steps wait; the list must outlive the reader.
    std::function<QString(int src, int col)> SourceRowReader() const
    {
        return [this](int src, int col) { return RowText(src, col); };
    }

    // ---- Saving -----------------------------------------------------------------------
    // An edited cell (grid column) or a recomputed field (slot) to be written by Save.
    void MarkEdited(int row, int col);
    void MarkFieldEdited(int row, int field);
    // Several fields of a row at once (bit k = slot k).
    void MarkFieldsEdited(int row, quint64 fields);
    bool HasEdits() const { return !m_edited.isEmpty(); }
    // Room for the edits of that many rows (a job that marks every row).
    void ReserveEdits(int rows) { m_edited.reserve(rows); }
    void ResetEdits() { m_edited.clear(); }
    // 保存: writes the edited cells of the listed products, paired by 产品编码, in one
    // transaction; a row with a refused value is not written. Logs "库存"/"保存". The caller
    // refills the list.
    StockSaveResult Save();
    // The parts of a save, for a save whose writes run beside the window (the statistics):
    // the checks of the grid rows first .. end - 1 (a refusal's message shown; database
    // errors reach the caller) and what the list keeps of a committed unit of work and of
    // the end of the save. The checked rows are written by StockListWrite::WriteRows inside
    // the caller's unit of work, on any connection and thread.
    void BeginSaveCheck(StockSaveCheck& check);
    void CheckRows(StockSaveCheck& check, int first, int end);
    void EndSaveCheck(StockSaveCheck& check);
    // What the list read of a field of the product of code shown in a grid row.
    std::optional<QString> ListedText(StockSaveCheck& check, int row, const QString& code, int fieldIndex);
    void KeepWritten(const StockWriteResult& written, const QStringList& keys); // keys: the rows' StockPendingRow::key
    // The edits are done except those of the refused rows; logs "库存"/"保存".
    void EndSave(const QSet<QString>& refused);

    // ---- Period -------------------------------------------------------------------------
    // The period's dates (StockPeriod::Parse); false with "日期1格式不对！" or "日期2格式不对！" shown.
    static bool ParsePeriod(const QString& from, const QString& to, QDate& fromDate, QDate& toDate);

    // ---- Hooks ---------------------------------------------------------------------------
    std::function<void(int done, int rows)> m_pfnSaveProgress; // rows written by Save

    // ---- State ---------------------------------------------------------------------------
    // the texts saves stored since the list was read, by StoredTextKey(product code, slot)
    QHash<qlonglong, QString> m_storedTexts;
    static qlonglong StoredTextKey(qlonglong code, int slot) { return StockListWrite::StoredTextKey(code, slot); }
    bool m_bHideZeroIn = false, m_bHideZeroStock = false, m_bHideZeroOut = false, m_bHideZeroWarehouse = false;
    double m_dQuantity = 0, m_dCost = 0, m_dMarketValue = 0, m_dProfit = 0, m_dProfitPercent = 0;
    bool m_bProfitPercent = false; // false: % is shown empty (no cost)
    double m_dOutAmount = 0, m_dShopCount = 0, m_dWarehouseCount = 0;
    QString m_strFrom, m_strTo;

protected:
    void OnListOpened() override
    {
        m_storedTexts.clear();
        DropCarriedOpenings();
        m_repaired.clear();
    }
    void OnEditsDropped() override { m_edited.clear(); }
    void OnFillBegins() override
    {
        ResetTotals();
        DropCarriedOpenings();
        m_repaired.clear();
    }
    // 上期盘存 of a row while carried quantities are shown, the counts of a repaired row.
    QString RowText(int src, int col) const override;
    RowTextFn TakeRowTexts() const override;
    // The marks and the totals, a slice of rows at a time (a step keeps to its time unless
    // the caller waits for the whole list).
    bool FillRows(int rows, bool wait) override;
    // A search adds up the stock of its rows.
    Tally SearchTally() const override;
    // A search reads the whole base query and tests the shown texts.
    SqlText SearchListQuery(const CatalogSearchTerms&) const override { return {m_strBaseSql, m_baseParams}; }
    void OnFound(const Found& found, bool complete) override;

private:
    static constexpr int kStepMs = 20; // the longest slice of marks in one step
    void ResetTotals();
    void AddToTotals(int row);
    void FinishTotals();
    void MarkRow(int row);
    // The marks and totals of the rows not touched since they were shown, from the list
    // recordset's values (the numbers their cells show) without making their texts.
    void MarkAndAddFromValues(int src);
    double ShownNumber(int src, int field) const;
    QHash<QString, quint64> m_edited; // edited slots (bit k = slot k) by product code
    void DropCarriedOpenings()
    {
        m_bCarried = false;
        m_carried.clear();
    }
    bool m_bCarried = false;
    QHash<qlonglong, double> m_carried; // the carried quantities shown, by 产品编码
    QHash<qlonglong, CountSheet::CountFix> m_repaired; // the repaired counts shown, by 产品编码
};

// A count as the field text shows it: "%.4f" without trailing zeros and point.
QString StockCountText(double value);
// StockListWrite::ConvertCell with its refusal shown in a message box.
bool StockConvertCell(CRecordset& probe, const QString& field, const QString& text, QVariant& value, bool& skip);
