#pragma once
// The production workshop screen (生产车间): open order lines of the operator's warehouses,
// processes with their category tree, employees, the work records of the selected line (the
// job grid, coloured by state), the composition of the line's product and its semi-finished
// product. In the dispatch modes an employee clicked after a line and a process gets a job
// row (Dispatch.h); 保存 and 派工 write the rows and their stock-outs (JobSave.h).
//
// The opener sets m_nMode: 1 派工, 2 验收, 3 配件派工, 4 配件验收. The rules live in the
// window-free modules beside it; this class reads the grids and shows the outcomes.

#include "common/BomTree.h"
#include "common/ResizableDlg.h"
#include "workshop/GridBinding.h"
#include "workshop/JobSave.h"
#include "workshop/WorkRecord.h"

#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class CChoiceGridCtrl;
class QCheckBox;
class QDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CWorkshopDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 172 };
    enum {
        IDC_FIND_TEXT = 1098, IDC_ORDER_LINES = 1176, IDC_WORKERS = 1175, IDC_JOBS = 1177, IDC_PROCESSES = 1174,
        IDC_PROCESS_TREE = 1173, IDC_ACCEPT = 1178, IDC_DISPATCH = 1179, IDC_DELETE = 1013, IDC_NO_ORDER = 1075,
        IDC_NO_ORDER_ACCEPT = 1095, IDC_JOB_GROUP = 1011, IDC_SEMI_OUT = 1180, IDC_DETAILS = 1181,
        IDC_PROCESS_WAGES = 1015, IDC_PRINT = 1018, IDC_COMPOSITION_TREE = 1182, IDC_SEMI = 1183,
        IDC_COMPOSITION = 1082, IDC_FOUR_ROWS = 1096, IDC_FIND = 5, IDC_COUNT_QUALIFIED = 1097, IDC_EXCEL = 1036
    };

    explicit CWorkshopDlg(QWidget* parent = nullptr);
    ~CWorkshopDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    // 保存: writes the job grid and keeps the screen open.
    void OnOK() override;

    // set by the opener: 1 派工, 2 验收, 3 配件派工, 4 配件验收
    int m_nMode = 0;

    // ---- state ------------------------------------------------------------------------
    std::array<bool, 8> m_bWarehouse{};
    bool m_bNoOrder = false, m_bNoOrderAccept = false, m_bFourRows = false, m_bCountQualified = false;
    QString m_strFind;
    int m_nSemiRows = 0;
    // The rows the lists show chosen (0 = none): what a command on a line, a process or a work
    // record acts on. A list filled again chooses none.
    int ChosenOrderLine() const;
    int ChosenProcess() const;
    int ChosenJob() const;
    QTreeWidgetItem* m_hProcessRoot = nullptr;
    QTreeWidgetItem* m_hCompositionRoot = nullptr;
    CBomTree m_composition; // the composition the tree shows
    CGridBinding m_orderLines, m_processes, m_workers, m_jobs, m_semi;
    JobSave::Result m_lastSave; // what the last save wrote (read by tests and benches)

    CChoiceGridCtrl* m_gridOrderLines = nullptr;
    CChoiceGridCtrl* m_gridProcesses = nullptr;
    CChoiceGridCtrl* m_gridWorkers = nullptr;
    CChoiceGridCtrl* m_gridJobs = nullptr;
    CChoiceGridCtrl* m_gridSemiProducts = nullptr;
    QTreeWidget* m_treeProcessCategories = nullptr;
    QTreeWidget* m_treeComposition = nullptr;

    // ---- handlers -----------------------------------------------------------------------
    void OnOrderLineEnterCell(int row);
    void OnProcessEnterCell(int row);
    void OnWorkerEnterCell(int row);
    void OnJobEnterCell(int row);
    void OnJobEndEdit(int row);
    void OnDispatch();
    void OnCountQualified();
    void OnNoOrder();
    void OnNoOrderAccept();
    void OnProcessWages();
    // 验收: accepts the selected work record (Acceptance.h).
    void OnAccept();
    // 详细: the selected job row on the work-record card.
    void OnJobDetails();
    // ---- commands: 删除, 半成品出库, category narrowing, 产品构成, 查找, EXCEL, 打印 ----------
    void OnDeleteJob();
    void OnSemiStockOut();
    void OnProcessCategorySelChanging(QTreeWidgetItem* item);
    void OnComposition();
    void OnFind();
    void OnExcel();
    void OnPrintDispatchSheet();

    // Tests run the screens that 工序工资 and 产品构成 open through a hook (it gets the
    // screen set up and returns its answer) and choose the EXCEL workbook through one more.
    // Each returns the previous hook.
    using ScreenHook = std::function<int(QDialog& screen)>;
    static ScreenHook SetScreenHook(ScreenHook hook);
    using ChooseWorkbookHook = std::function<QString()>;             // "" cancels
    static ChooseWorkbookHook SetChooseWorkbookHook(ChooseWorkbookHook hook);

    // ---- fills and trees ---------------------------------------------------------------
    void FillOrderLineGrid();
    void FillProcessGrid();
    void FillWorkerGrid();
    void FillJobGrid();
    void FillSemiProductGrid();
    void LoadProcessCategoryTree(const QString& path);
    // The composition of a product (name and code as in its file name) into tree 1182.
    void LoadCompositionTree(const QString& productName, const QString& productCode);
    // The process category path of a tree item: the texts below the root, outermost first.
    QString GetCategoryPath(QTreeWidgetItem* item) const;
    // Shows text in a box after the current handler has returned, in posting order.
    void PostNotice(const QString& text);
    void OnWorkshopNotice(const QString& text);

    QPushButton* Button(int id) const;

private:
    void ShowError(const QString& text);
    // The save of 保存 and 派工; true when written.
    bool SaveJobs();
    // The job rows a save looks at (those with texts of their own), with their grid rows.
    std::vector<int> JobRowsToSave(std::vector<JobSave::Row>* rows) const;
    // A job row's record as it was read (empty for a row not saved yet).
    QStringList JobFilled(int row) const;
    // The job row holds accepted work (its 验收时间 is set).
    bool JobAccepted(int row) const;
    // Recomputes 工资 and 合格率 of every job row with the box's state, and repaints.
    void RecomputeJobGrid();
    // Appends a row to the job grid (numbered, not yet saved).
    void AppendJobRow(const JobRow& job);
    int RunScreen(QDialog& screen);
    bool m_bEndedEarly = false;
    QGroupBox* m_jobGroup = nullptr;
    QCheckBox* m_noOrder = nullptr;
    QCheckBox* m_noOrderAccept = nullptr;
    QCheckBox* m_countQualified = nullptr;
    QCheckBox* m_fourRows = nullptr;
    QLineEdit* m_findText = nullptr;
};
