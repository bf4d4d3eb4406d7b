#pragma once
#include <functional>
// The stock list screen "库存管理": the category tree with the picture box under it, the
// list of products with their stock counts, the filters, the period boxes, the totals and
// the stock operations (出入库统计, 盘点表, 上年度盘点). The rules live in CStockList and the
// operation modules beside it; the screen adds the controls.

#include "common/ResizableDlg.h"
#include "stock/StockList.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSet>

#include <memory>

class CChoiceGridCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

struct StockListView;
class CStockStatJob;

class CStockDlg : public CResizableDlg, public CStockList {
    Q_OBJECT
public:
    enum { IDD = 137 };
    explicit CStockDlg(QWidget* parent = nullptr);
    ~CStockDlg() override;

    // The openers run the screen with exec(); it runs OnInitDialog first.
    int exec() override;

    bool OnInitDialog() override;
    void OnTimer();
    void OnOK() override;     // 出入库统计: runs beside the window (see StockStatJob)
    bool IsStatisticsRunning() const;
    // What the last 出入库统计 did; null before the first.
    const CStockStatJob* StatisticsJob() const { return m_statJob.get(); }
    // Stops a running 出入库统计: the batches written stay, a batch in work is undone.
    void AbandonStatistics();
    void OnCancel() override; // 返回: writes the column widths and closes
    void OnCategorySelChanging(QTreeWidgetItem* item);
    void OnHideZeroCheck();
    void OnQuery();
    void OnStockInDateQuery();
    void OnPrevMonth();
    void OnNextMonth();
    void OnGridCellEnter(int row, int col);
    void OnGridEndEdit(int row, int col);
    void OnSave();
    void OnCountSheet();
    void OnCarryForward();
    void OnSplitProduct();   // 拆分
    void OnCombineProduct(); // 组合
    void OnReinitialise();   // 初始化
    void OnPrint();                 // 打印
    void OnExcel();                 // EXCEL
    void OnWarehouseDistribution(); // 仓库分布
    void OnTradeHistory();          // 进销明细
    void OnMovementQuery();         // 出入库明细
    // Tests choose the workbook's file here instead of the file box.
    static inline std::function<QString()> s_pfnChooseExcelFile;

    QString GetCategoryPath(QTreeWidgetItem* item) const;
    // Starts filling the grid from a query: the first screen at once, the rest in steps from
    // the event loop while the progress bar moves.
    void StartFill(const SqlText& query);
    // The totals boxes from the total members.
    void ShowTotals();

    QTreeWidget* m_tree = nullptr;
    QTreeWidgetItem* m_hRoot = nullptr;
    CChoiceGridCtrl* m_grid = nullptr;
    QImage m_picture;

private:
    StockListView ListView(); // the list as the print, export and lookups read it
    QPushButton* Button(int id) const;
    void ShowPicture(const QByteArray& bytes);
    void TakeValues();
    // A job beside the window reads the grid: the list's own steps (the fill, the opening
    // list, the statistics' steps) wait meanwhile, and go on after.
    QList<QTimer*> HoldListSteps();
    void ResumeListSteps(const QList<QTimer*>& held);
    void RefillAfterSave();
    void SplitOrCombine(bool split);
    void RefreshCountCells(const QSet<qlonglong>& codes);
    void StatisticsStep();
    void StatisticsEnded();
    QLineEdit* m_searchEdit = nullptr;
    QLineEdit* m_fromEdit = nullptr;
    QLineEdit* m_toEdit = nullptr;
    QCheckBox* m_hideZero[4] = {};
    QLineEdit* m_totalBox[6] = {};
    QLabel* m_pictureBox = nullptr;
    QProgressBar* m_ctlProgress = nullptr;
    QTimer* m_fillTimer = nullptr;
    QTimer* m_statTimer = nullptr;
    QTimer* m_openTimer = nullptr; // the opening list, once, unless a list was asked for first
    std::unique_ptr<CStockStatJob> m_statJob;
    // what the statistics disabled while it runs, with the state to give back
    QList<QPair<QWidget*, bool>> m_statDisabled;
    bool m_bStatGridEditable = true;
    SqlText m_lastQuery;
    // quantities carried forward while the list was still read, by 产品编码: shown in its
    // 上期盘存 once the rows are there
    QHash<qlonglong, double> m_carried;
    bool m_bTreeBusy = false;
};
