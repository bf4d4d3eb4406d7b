#pragma once
// The stock movement query without its window: the movements of the operator's
// warehouses (or of one product) in a grid, with the totals of the rows read, the chart
// arrays, the text and date searches, the in/out switches, the month buttons, cell edits
// saved back, deletion, printing and the Excel copy; for one product also the running
// balance, stepping through the opener's list, the production plan entry, reconcile
// (补平) and stocktake (盘点(初始化)).
//
// The screen (CStockQueryDlg) derives from this class and adds the window; tests drive it
// with a bare grid. Button states are kept here (the screen shows them after each
// command). Messages go through AfxMessageBox. Every outside value in a query is a bound
// parameter.
//
// Fields by slot: slot k is field k of 出入库明细 (1 序号 … 19 对方仓库); display column c
// shows slot m_nColumnField[c]; row 0 holds the titles, column 0 the row numbers.
//
// All movements (m_nFirstScreen set) are a list read as it is looked at: the first screen
// of rows is read at once, then the keys (序号) of the whole list in its order, beside the
// window; the grid then takes the rows m_nRowsPerStep at a step (the rest at once when a
// command needs the whole list), and a row's fields are read, a page of m_nPageRows rows
// at a time by their keys, when the grid shows it (a few pages are kept).
// Print and Excel take the list at the press (its keys, the cells edited) and read its rows in
// their job beside the window, a page at a time on pages of their own; 保存 and 删除 work by key. One product
// reads its rows at once. 内容查询 searches the first screen of rows at once, then the whole
// list beside the window (read and searched on a connection and thread of their own), and
// shows its matches, totals and days in a step of the window's thread.

#include "common/SearchTerms.h"
#include "common/BoxDate.h"
#include "core/Rights.h"
#include "core/RowStream.h"
#include "db/Recordset.h"
#include "stock/MovementChart.h"
#include "stock/MovementEdits.h"
#include "stock/MovementFigures.h"
#include "stock/ProductReconcile.h"
#include "stock/StockQueryKeys.h"
#include "stock/StockQueryPages.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CGridCtrl;
class CGridRowsTaken;
class QWidget;
struct MovementSearch; // the matches of 内容查询 with their totals and days

constexpr int QUERY_MAX_SLOTS = 39;

// Slots of 出入库明细 addressed by position.
enum MovementSlot : int {
    MS_KEY = 1,       // 序号
    MS_BILL = 2,      // 出入库单编码
    MS_DATE = 3,      // 日期
    MS_CODE = 4,      // 产品编码
    MS_CATEGORY = 5,  // 产品类别
    MS_NAME = 6,      // 产品名称
    MS_QTY = 7,       // 数量
    MS_UNIT = 8,      // 单位
    MS_REASON = 9,    // 理由
    MS_DIRECTION = 11, // 出入库
    MS_REMARK = 13,   // 备注
    MS_BALANCE = 14,  // 库存余数
    MS_WAREHOUSE_CODE = 16, // 仓库代号
};

// A search text split at its separator: f alone, f AND g, or f OR g.
using MovementSearchTerms = SearchTerms;

// ParseBoxDate (a date typed in a box) is common/BoxDate.h's.
// A running balance as the list shows it: "%f" without ".000000", trailing zeros and a
// trailing point; "-0" is "0".
QString BalanceText(double value);

class CStockQueryModel {
public:
    CStockQueryModel();
    virtual ~CStockQueryModel();

    void SetGrid(CGridCtrl* grid) { m_pGrid = grid; }

    // ---- Opening -----------------------------------------------------------------------
    // The rights test, the base query, the fields and grid set-up and the first fill (with
    // the running balance for one product). False (message shown) when the operator may
    // not open the screen.
    bool Open();
    // The base query of the operator's warehouses, or of one product.
    void BuildBaseQuery();
    void LoadFields();
    // Titles from appDir + "出入库明细显示字段.txt" (missing lines keep the field name).
    void ReadTitlesFile();
    void SetUpGrid();

    // ---- The list ------------------------------------------------------------------------
    // Reopens the list on the base query + extra condition + order. With firstScreen and
    // m_nFirstScreen set, only the first screen of rows is read (all-movements mode); the
    // rest follows with FinishFill.
    void OpenList(const QString& condition = {}, const QVariantList& params = {}, const QString& order = {},
                  bool firstScreen = false, int firstRows = 0);
    // Fills the grid from the list: totals and chart arrays from aggregate queries over
    // the list's condition (equal to adding up its rows), rows with a valid 日期, the
    // reconcile switch and the estimate.
    void FillGrid();
    // The rest of a list whose first screen is shown, one step at a time on the window's
    // thread: the first step starts reading the keys of the whole list beside the window
    // (on a connection of its own, where the database allows) and returns at once; a later
    // step takes them when they are there and gives the grid every row of the list, read
    // when shown. The cells edited in the rows shown stay. False when the list is complete.
    bool FillStep();
    // The keys of the list at once (waiting for a read beside the window). Every command
    // that works on the whole list calls it first.
    void FinishFill();
    bool IsFillPending() const { return m_bListPending || m_searchReader.IsStarted() || RowsToGive(); }
    // Closing: a read beside the window is dropped (the grid keeps the rows shown).
    void AbandonFill();
    // The keys are being read beside the window (the screen looks for them less often).
    bool IsReadingList() const
    {
        return (m_bListPending && m_keyReader.IsStarted() && !m_keyReader.IsReady())
               || (m_searchReader.IsStarted() && !m_searchReader.IsReady());
    }
    // The list is read as it is looked at: the grid's rows show the keys' movements.
    bool IsReadWhenShown() const { return m_bLazy; }
    // The rows of a list read when shown that were read whole are let go (the pages are read
    // again when shown).
    void ReleaseWholeList();
    // The totals and chart arrays of the list's condition from aggregate queries (for a list
    // whose first screen only is read), and the rows of the list (those after keptRows
    // written), with the totals and chart arrays added up row by row when withTotals.
    void ComputeTotals();
    void ListRows(int keptRows = 0, bool withTotals = false);
    // What the totals and chart of a list whose first screen only is read are computed
    // from, on a connection of the location's own.
    struct FiguresRequest {
        QString location, from, condition;
        QVariantList params;
        QDate today;
        int generation = 0;
    };
    // The figures read for a request, back on the window's thread: taken (and true) unless
    // another list was opened since.
    bool ApplyFigures(int generation, const MovementFigures& figures);
    bool FiguresPending() const { return m_bFiguresPending; }
    // 内容查询 / 日期查询 / 入库 / 出库 / < / >.
    bool ContentQuery();
    bool DateQuery();
    void InOnly(bool ticked);
    void OutOnly(bool ticked);
    void PrevMonth();
    void NextMonth();
    static MovementSearchTerms SplitQuery(const QString& text);
    // The focus cell moved to (row, col): the cell's text is joined to the query text.
    void CellEntered(int row, int col);
    // An in-place edit ended: the cell is remembered for 保存.
    void CellEdited(int row, int col);
    // 保存: the edited cells of every row, paired with the movements by 序号, in one
    // transaction. False when refused or failed (message shown).
    bool Save();
    // 删除 of the focused row (administrator only; asks first).
    bool DeleteRow(int row);
    // 打印: widths from the print width file, the print columns, the title "出入库单".
    void PreparePrint();
    // The list as print and Excel read it beside the window, taken now (the list's keys and
    // the cells edited, the columns and widths): the rows of a list read when shown are read
    // in the job, a page at a time by their keys, on a reader of their own; the rows of a list
    // read at once are taken now. A list still read is not waited for: its rows shown at the
    // press are taken.
    std::shared_ptr<CGridRowsTaken> TakeList();
    // EXCEL: the visible columns to an .xlsx workbook, written beside the window (stage, rows,
    // 停止) row by row. False when stopped (the old file stays) or not written (message shown).
    // Of a list still read at the press: its rows shown then, and it says so.
    bool ExportExcel(const QString& path, QWidget* parent = nullptr);
    // Closing: the column widths to appDir + "出入库查询列表宽.txt".
    void WriteWidthFile() const;

    // ---- One product ------------------------------------------------------------------------
    // The running balance of the listed movements into the 库存余数 column.
    void ComputeBalance();
    // 保存库存余数: the balances of the listed rows stored, in one transaction.
    bool SaveBalance();
    // 下一个 / 上一个 through the opener's list; false when nothing moved.
    bool NextProduct();
    bool PrevProduct();
    // 加入计划: the estimate into 生产计划表 and 生产计划月表 (next month's column), in
    // one transaction. False when nothing was written.
    bool AddToPlan();
    // 补平 and 盘点(初始化).
    bool Reconcile();
    bool Stocktake();

    // ---- Cells ---------------------------------------------------------------------------------
    QString CellText(int row, int slot) const;
    void SetCellText(int row, int slot, const QString& text);
    int SlotOf(const QString& fieldName) const; // 0 when the table has no such field
    // The 数量 of the current movement as its cell shows it (0 when empty), and of a value of
    // a field of that kind.
    static double ShownQuantity(const CRecordset& rs, int qtyIndex);
    static double ShownQuantity(const QVariant& q, int type);

    // ---- Opening members (set by the opener) ---------------------------------------------
    QString m_strCallerMode;
    QString m_strProductCode;
    QString m_strCategory, m_strProductName, m_strUnit, m_strWarehouseCode;
    double m_dStoreBase = 0;
    double m_dWarehouseCount = 0, m_dShopCount = 0;
    // the opener's list; 下一个/上一个 step its choice (the row of the product shown)
    CGridCtrl* m_pSourceGrid = nullptr;

    // ---- Working members ---------------------------------------------------------------------
    std::array<bool, 8> m_bWarehouse{};
    QString m_strBaseSQL;
    QVariantList m_baseParams;
    std::unique_ptr<CRecordset> m_pRecordset;
    int m_nRowCount = 1;
    int m_nFieldCount = 0;
    QString m_szFieldName[QUERY_MAX_SLOTS];
    QString m_strColumnTitle[QUERY_MAX_SLOTS];
    int m_nColWidth[QUERY_MAX_SLOTS] = {};
    int m_nColumnField[QUERY_MAX_SLOTS] = {};
    int m_nFieldColumn[QUERY_MAX_SLOTS] = {};
    QDateTime m_timeOpened;
    QDate m_today; // today's date (tests set it)
    QString m_strQuery, m_strFrom, m_strTo;
    bool m_bInOnly = false, m_bOutOnly = false;
    double m_dInQty = 0, m_dOutQty = 0, m_dInAmount = 0, m_dOutAmount = 0;
    bool m_bDayLine = false, m_bWeekLine = false, m_bMonthLine = true;
    int m_nPlanNextMonth = 0;
    CMovementChart m_chart;
    int m_nFirstScreen = 0; // rows listed at once in all-movements mode (0: the whole list)
    int m_nPageRows = 300;  // rows of a list read when shown that are read together
    int m_nRowsPerStep = 50000; // rows of a list read when shown that the grid takes in a step

    // ---- Control states (the screen shows them) ------------------------------------------
    struct Controls {
        bool countsVisible = false;   // 入库数/出库数/仓库数/门店数 boxes, 下一个, 上一个, 补平, 盘点
        bool shopVisible = false;     // 门店数
        bool deleteVisible = false, deleteEnabled = false;
        bool saveEnabled = false;
        bool reconcileVisible = false, reconcileEnabled = false;
        bool stocktakeVisible = false, stocktakeEnabled = true;
        bool saveBalanceEnabled = true;
        bool nextEnabled = true, prevEnabled = true;
        bool planVisible = false;
    } m_ctl;

    // Progress of a long fill (the screen forwards it to the main window).
    std::function<void(int percent)> m_pfnProgress;
    // Repaint after a fill (the screen's chart).
    std::function<void()> m_pfnRepaint;
    // When set, the totals and chart of a list whose first screen only is read are handed
    // to it after the first rows are listed (the screen reads them on a thread of its own
    // once the list's keys are in, and returns them through ApplyFigures); else they are
    // read at once.
    std::function<void(const FiguresRequest&)> m_pfnFiguresLater;

protected:
    CGridCtrl* m_pGrid = nullptr;
    bool OneProduct() const { return !m_strProductCode.isEmpty(); }
    QVariant ProductCodeParam() const;
    // Rows matched to the recordset by 序号: the recordset positioned on the row's movement.
    bool FindMovement(const QString& key);
    // The list's rows go to the grid as a row source: per grid row (from row 1) the
    // recordset row it shows, its colour and height set here, its texts read when shown.
    void ClearListed(int capacity);
    void AddListed(int liveRow, bool in, double shownQty);
    void ShowList();
    // The text of a cell of the list: the row number, the running balance once computed,
    // else the field of its recordset row as GetFieldText gives it.
    QString SourceText(int src, int col) const;
    QString ValueText(int slot, const QVariant& value, int type) const;
    // The text a field's value shows (ValueText without its memo, for any thread).
    static QString FieldText(const QVariant& value, int type);
    void Progress(int n);
    void ApplyReconcileSwitch();
    // 补平 and 盘点 need the 出入库 right; the query right alone only reads.
    static bool CheckWriteRight();
    // The product and the figures of the list, for 补平 and 盘点.
    ProductReconcile::Product ReconcileProduct() const;

private:
    bool RangeFilter(bool contentQuery, QString* tail, QVariantList* params);
    FiguresRequest PendingFigures() const;
    void UseFigures(const MovementFigures& figures);
    int m_nFiguresGeneration = 0;
    // the figures of a fill whose weeks and months a search kept while they were on their
    // way (-1: none)
    int m_nWeeksGeneration = -1;
    bool m_bFiguresPending = false;
    void ShowProductControls();
    bool StepTo(int row);
    MovementEdits::Edit EditedCells(int row, const QString& key, const QSet<int>& editedSlots) const;
    // edited slots by movement key
    QHash<QString, QSet<int>> m_edited;
    QString m_listCondition, m_listOrder;
    QVariantList m_listParams;
    QString m_listSql; // the whole list's query and its parameters
    QVariantList m_listSqlParams;
    bool m_bListPending = false; // the recordset holds the first screen only
    // The list read when shown: the keys of the whole list, read beside the window, then
    // the rows a page at a time.
    bool Step(bool wait);
    void TakeKeys(MovementKeys keys);
    void DropLazy();
    // A long list's rows go to the grid a slice at a time, a step each, so that no step
    // of the window takes in a million rows at once; all: the rest at once.
    bool RowsToGive() const { return m_bLazy && m_nRowsGiven < m_rows.Count(); }
    bool GiveRows(bool all);
    int m_nRowsGiven = 0; // source rows of the list read when shown that the grid holds
    QString LazyText(int src, int col) const;
    QColor LazyColor(int src) const;
    bool SaveByKeys();
    bool DeleteByKey(int row);
    CMovementKeyReader m_keyReader;
    // 内容查询 over the whole list, walked and searched beside the window
    CRowStreamReader m_searchReader;
    std::shared_ptr<MovementSearch> m_searchFound;
    void ShowSearch(const MovementSearch& found, bool complete);
    void TakeSearch();
    bool m_bLazy = false;
    CMovementPages m_rows; // per source row its movement, read when shown
    QHash<QString, int> m_editedSrc; // edited movements' source rows, by key
    // Per listed row, as the fill read it: the 数量 its cell shows and whether it is a 入库;
    // the running balance adds them up without reading the cells back.
    struct ListedRow {
        double qty = 0;
        bool in = false;
    };
    std::vector<ListedRow> m_listed;
    std::vector<int> m_rowOf;       // per listed row its recordset row (-1: deleted)
    std::vector<double> m_balance;  // per listed row its running balance, once computed
    bool m_bRowsAsFilled = false;   // grid row i shows listed row i - 1 (no row removed since)
    std::shared_ptr<char> m_alive = std::make_shared<char>(); // the grid's source checks it
    // Per slot the last number or date given a text, and that text.
    struct CellMemo {
        QVariant value;
        QString text;
        bool made = false;
    };
    mutable std::array<CellMemo, QUERY_MAX_SLOTS> m_memo;
};
