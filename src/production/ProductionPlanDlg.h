#pragma once
// The production plan screen (生产计划单): the plan rows released on a day, accepted on a
// day, or of one order; edited in the grid and saved (only the cells edited since the
// fill), deleted, exported to a workbook; the administrator edits the process names that
// title the process columns; 自动排单 writes the product's process start dates into a row
// (CProcessScheduleDlg). Rows are painted red or green by whether their materials are in
// stock (MaterialCheck). The rules live in ProductionPlan, ProcessSchedule and
// MaterialCheck.

#include "common/ResizableDlg.h"
#include "production/ProductionPlan.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class CChoiceGridCtrl;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

class CProductionPlanDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 180 };
    explicit CProductionPlanDlg(QWidget* parent = nullptr);
    ~CProductionPlanDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 保存
    void OnCancel() override;

    // Handlers (public for the tests).
    void FillGrid();
    void OnDateChange();
    void OnPrevDay();
    void OnNextDay();
    void OnDateKind();
    void OnFind();
    void OnExcel();
    void OnProcessNames();
    void OnDelete();
    void OnAutoSchedule();
    void OnCalcMaterial();
    void OnGridFocus(int row, int col);
    void OnPrintSheet();
    void OnPrintFlowCards();
    void UpdateData(bool save);

    CChoiceGridCtrl* m_wndGrid = nullptr;
    int m_nRows = 1;   // grid rows including the title row
    int m_nFields = 0; // fields of 生产计划单 (grid columns 1..m_nFields)
    QDate m_timeDay;
    int m_nDateKind = 0; // 0 下单日期, 1 验收日期
    QString m_strFind;
    bool m_bAll = false;
    QWidget* m_pParentWnd = nullptr;

    const ProductionPlan::Layout& Layout() const { return m_layout; }
    // The material result of each grid row of the last fill (1 short, 2 none, 3 enough).
    const std::vector<int>& MaterialResults() const { return m_results; }
    QPushButton* Button(int id) const;

private:
    void BuildControls();
    void Requery(const SqlText& q);
    void Show(const SqlText& q);

    ProductionPlan::Layout m_layout;
    SqlText m_query;
    std::shared_ptr<std::vector<QStringList>> m_rows; // the texts of the fill
    std::vector<int> m_src;                           // grid row - 1 -> index in m_rows
    std::vector<int> m_results;
    bool m_bFilling = false;
    std::vector<ANCHOR_RULE> m_rules;

    QDateEdit* m_pDay = nullptr;
    QButtonGroup* m_pKind = nullptr;
    QLineEdit* m_pFind = nullptr;
    QCheckBox* m_pAll = nullptr;
};
