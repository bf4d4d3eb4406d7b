#pragma once
// The production, decoration and parts order query screen: the orders of the operator's
// warehouses above, the lines of the focused order below and, for decoration orders, the
// door sizes of the focused line. Orders are found by status, dates, content or number;
// edits are saved with 保存订单 and 保存明细; 详细 shows a line's card, 派工情况 its jobs;
// orders, lines and size rows are deleted, products added through the order-entry screen;
// a focused line draws its warehouse's processes on the main window. The opener sets
// m_strMode before the modal run. The rules live in ProdOrderQuery, ProdOrderSave and
// ProcessDiagram.

#include "common/ResizableDlg.h"
#include "db/RecordsetReader.h"
#include "production/OrderQueryPrint.h"
#include "production/ProdOrderQuery.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CChoiceGridCtrl;
class CGridCtrl;
class CRecordset;
class CSplitterBar;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class CProdOrderQueryDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 1020 };
    explicit CProdOrderQueryDlg(QWidget* parent = nullptr);
    ~CProdOrderQueryDlg() override;

    // "生产单", "装修单" or "配件单"
    QString m_strMode;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 保存订单
    void OnCancel() override;

    // Handlers (public for the tests).
    void OnStatus();
    void OnSortByDelivery();
    void OnDateQuery();
    void OnContentQuery();
    void OnNumberQuery();
    void OnPrevDay();
    void OnNextDay();
    void OnSaveLines();
    void OnLineDetail();
    void OnPrintMulti();
    void OnPrintSingle();
    void OnPrintCertificate();
    void OnSelectAll();
    void OnDispatchState();
    void OnDelete();
    void OnAddProduct();
    void OnExcel();
    void OnRelease();      // 下生产单
    void OnCalcMaterial(); // 用料计算
    void OnOrderFocus(int row, int col);
    void OnLineFocus(int row, int col);
    void OnSizeFocus(int row, int col);
    void OnSplitterMoved(int nDelta);
    void UpdateData(bool save);

    // A content query reads and searches its rows beside the window; they show when read.
    bool IsFillPending() const { return m_orderRead.IsStarted() || m_lineRead.IsStarted(); }
    void FinishFill(); // waits for them and shows them

    // Grid refills from the current results.
    void FillOrderGrid(const std::vector<int>* records = nullptr);
    void FillLineGrid(const std::vector<int>* records = nullptr);
    void FillSizeGrid();

    int m_nActiveGrid = 0;
    std::array<bool, RIGHTS_WAREHOUSE_SLOTS> m_bWarehouse{};
    QWidget* m_pParentWnd = nullptr;
    QString m_strOrderCode;
    int m_nStatus = -1;
    QString m_strDateFrom, m_strDateTo, m_strQuery, m_strReleaseDate;
    bool m_bSortByDelivery = false, m_bMultiLine = false, m_bSelectAll = false;

    CChoiceGridCtrl* m_wndOrderGrid = nullptr;
    CChoiceGridCtrl* m_wndLineGrid = nullptr;
    CChoiceGridCtrl* m_wndSizeGrid = nullptr;
    CSplitterBar* m_wndSplitter = nullptr;
    QProgressBar* m_wndProgress = nullptr;

    const ProdOrderQuery::Layout& OrderLayout() const { return m_orderLayout; }
    const ProdOrderQuery::Layout& LineLayout() const { return m_lineLayout; }
    const ProdOrderQuery::Layout& SizeLayout() const { return m_sizeLayout; }
    // The text of a cell by the field it shows (grid 1 orders, 2 lines, 3 door sizes).
    QString CellOfField(int grid, int row, int field) const;
    // Sets a cell by its field as if the operator had typed it (it is saved with the grid).
    void EditCellOfField(int grid, int row, int field, const QString& text);
    QPushButton* Button(int id) const;

    // The material result of each line of the last line fill (1 short, 2 none, 3 enough).
    const std::vector<int>& LineMaterialResults() const { return m_lineResults; }

private:
    void BuildControls();
    void Show(int id, bool shown);
    void Enable(int id, bool enabled);
    CChoiceGridCtrl* Grid(int grid) const;
    const ProdOrderQuery::Layout& LayoutOf(int grid) const;
    std::map<std::pair<int, int>, QString>& EditsOf(int grid);
    void BuildGrid(CChoiceGridCtrl& grid, const ProdOrderQuery::Layout& layout, const QColor& background);
    std::shared_ptr<CRecordset> Open(const SqlText& q);
    void SetEdited(int grid, int row, int col, const QString& text);
    void RunBoth(const std::pair<SqlText, SqlText>& q);
    void DropPendingFill();
    void TakeFound(bool wait);
    void FillGrid(int grid, std::shared_ptr<CRecordset> rs, const std::vector<int>& records);
    void ClearGrid(int grid);
    void OpenSizes(int lineRow);
    void DropSizes();
    bool CheckChangeRight();
    std::vector<int> PriceColumns() const;
    void CheckLineMaterials();
    // What the prints read: the line grid, its field columns, the focused line and order.
    // The prints act on the order and the line the grids show as chosen; a grid with none
    // chosen (after a fill) takes its first row, which then shows as chosen.
    void ChooseFirstRows();
    ORDER_PRINT PrintInput() const;
    void PrintManufacturingSheet();

    ProdOrderQuery::Mode m_mode;
    std::optional<ProdOrderQuery::Queries> m_queries;
    ProdOrderQuery::Layout m_orderLayout, m_lineLayout, m_sizeLayout;
    QStringList m_orderIndex, m_lineIndex; // the server's trigram indexes of the two tables
    std::shared_ptr<CRecordset> m_orders, m_rsLines, m_sizes;
    std::shared_ptr<ProdOrderQuery::RowTexts> m_texts[3];
    // The order lines' texts for a job beside the window (none without a list).
    std::function<QString(int row, int col)> LineTextForJob() const;
    int m_nRows[3] = {1, 1, 1}; // rows of each grid, title row included
    // the text each edited cell showed after the fill, by (row, column), per grid
    std::map<std::pair<int, int>, QString> m_edits[3];
    // the key (序号) of the line whose door sizes are shown; empty when none are: a refill
    // of the lines drops them
    QString m_strSizeLineKey;
    bool m_bFilling = false;
    std::vector<int> m_lineResults;
    std::vector<ANCHOR_RULE> m_rules;
    // the content query's two reads beside the window and the records each keeps
    CRecordsetReader m_orderRead, m_lineRead;
    std::shared_ptr<std::vector<int>> m_foundOrders, m_foundLines;
    QTimer* m_fillTimer = nullptr;

    QLineEdit* m_pDateFrom = nullptr;
    QLineEdit* m_pDateTo = nullptr;
    QLineEdit* m_pQuery = nullptr;
    QLineEdit* m_pReleaseDate = nullptr;
    QCheckBox* m_pSort = nullptr;
    QCheckBox* m_pMultiLine = nullptr;
    QCheckBox* m_pSelectAll = nullptr;
    QButtonGroup* m_pStatus = nullptr;
    QGroupBox* m_pOrderBox = nullptr;
    QGroupBox* m_pLineBox = nullptr;
};
