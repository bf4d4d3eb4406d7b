#pragma once
// The monthly table screen: one of 员工考勤表, 员工加班表, 员工工资表, 生产计划表,
// 生产计划月表 and 产品类别月销售统计 in an editable grid beside its category tree, with
// 保存, 删除, 清零, the Excel export and import, and each mode's own commands (the day entry
// and 更新员工, 计算工资 with the insurance boxes, 自动分配 and 生成采购计划, 重新计算 and the
// percentage view). The opener sets m_strTable (also the window title) and runs it
// modally. The rules live in MonthTableRules, HrRules, PlanRules, SalesStatRules and
// MonthTableExcel; every write asks through this screen (CSaveQuestions).

#include "common/ChoiceGridCtrl.h"
#include "common/ResizableDlg.h"
#include "common/SaveBoxes.h"
#include "db/RecordsetReader.h"
#include "save/SaveOutcome.h"
#include "staff/HrRules.h"
#include "staff/MonthTableRules.h"
#include "staff/SalesSheet.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <climits>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CMonthTableDlg : public CResizableDlg, public CBoxQuestions {
    Q_OBJECT
public:
    enum { IDD = 145 };
    explicit CMonthTableDlg(QWidget* parent = nullptr);
    ~CMonthTableDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override;     // 清零
    void OnCancel() override; // 返回 (the payroll stores its boxes first)

    void OnSave();
    void OnDelete();
    void OnExcelExport();
    void OnExcelImport();
    void OnCalcOrPlan();     // 计算工资 or 生成采购计划
    void OnRefreshButton();  // 更新员工, 自动分配 or 重新计算
    void OnEntryRadio(int value);
    void OnPercentBox();
    void OnGridEnterCell(int row);
    void OnSelchangingCategory(QTreeWidgetItem* item);
    // Reads the table under the current filter and shows it. The monthly sales statistics
    // show their first rows at once and the whole list when it has been read beside the
    // window (see IsReadingList).
    void FillGrid();
    // The whole list of the sales statistics is still being read beside the window, or its
    // rows are still joining the grid (s_nListSlice at a step of the window).
    bool IsReadingList() const { return m_bReadingList || m_bJoiningRows; }
    // Waits for that list and shows it whole (every command that needs the rows does this
    // first).
    void FinishReadingList();

    QPushButton* Button(int id) const;
    QCheckBox* Box(int id) const;
    // The grid's data rows as texts of columns 0..fields (the working rows in the
    // percentage view, which shows percentages).
    QVector<QStringList> GridRows() const;

    // the table shown, also the window title
    QString m_strTable;
    QString m_strCategoryField;
    QString m_strCategoryPath;
    CChoiceGridCtrl m_grid;
    QTreeWidget* m_treeCategory = nullptr;
    QTreeWidgetItem* m_hCategoryRoot = nullptr;
    MonthTable::Mode m_mode = MonthTable::Mode::Unknown;
    MonthTable::Table m_table;
    QVector<QStringList> m_rows; // the working rows (every mode but the sales statistics)
    SalesStat::CSalesSheet m_sheet; // the sales statistics' rows
    int m_nRowCount = 1;
    int m_nFieldCount = 0;
    int m_nEntryValue = -1;
    int m_nDayOrMonth = 1;
    HrRules::Boxes m_boxes{}; // 养老, 医疗, 失业, 工伤, 住房, 工龄 (1075 is 百分比 in the sales mode)
    bool m_bPercent = false;

    // The rows the first screen of the sales statistics shows before the whole list is read.
    static constexpr int kFirstRows = 200;
    // The rows of the sales statistics that join the grid in one step of the window
    // (25,000; tests set fewer).
    static inline int s_nListSlice = 25000;

    // The workbook paths; tests set them (no file dialog). They get the file the dialog proposes.
    static QString (*s_pfnChooseExport)(const QString& proposed);
    static QString (*s_pfnChooseImport)(const QString& proposed);

private:
    bool IsSales() const { return m_mode == MonthTable::Mode::Sales; }
    void FillSales();
    void OnListTimer();
    void TakeList();
    // Shows the rows; the sales statistics' rows that the grid does not show yet join it at
    // most `join` at a time, the rest at the next steps of the list timer.
    void ShowRows(int join = s_nListSlice);
    void TakeGrid();
    bool ReadDayOrMonth(int low, int high);
    void LoadCategoryTree();
    bool MayWrite();
    QString BoxesPath() const;
    QLabel* m_pName = nullptr;
    QLineEdit* m_pDay = nullptr;
    QRadioButton* m_pRadio[3] = {};
    CRecordsetReader m_reader;
    // the sales statistics' whole list, taken from its rows in the reading thread
    std::shared_ptr<SalesStat::CSalesSheet> m_pReadSheet;
    QTimer* m_pListTimer = nullptr;
    bool m_bReadingList = false;
    bool m_bJoiningRows = false; // sheet rows wait to join the grid
    int m_nGridRows = 0;         // the sheet's rows the grid shows
};
