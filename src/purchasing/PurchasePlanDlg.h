#pragma once
// 采购明细, the purchase plan editor: purchase orders of the operator's warehouses and their
// lines; products picked from the category tree and the product list are appended as
// lines of the plan order; 保存 stores appended and edited lines, 删除 removes one, the day
// picker lists one day's orders and EXCEL exports the lines. Rules in PurchasePlanEdit.h.

#include "common/ResizableDlg.h"
#include "db/RecordsetReader.h"
#include "purchasing/PurchasePlanEdit.h"

#include <QDate>
#include <QVector>

#include <array>
#include <memory>

class CChoiceGridCtrl;
class CGridCtrl;
class CRecordset;
class QDateEdit;
class QLineEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CPurchasePlanDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 171 };
    enum {
        IDC_TREE = 1000, IDC_PRODUCTS = 1001, IDC_LINES = 1002, IDC_ORDERS = 1003, IDC_DAY = 1187, IDC_AMOUNT = 1011,
        IDC_SAVE = 1012, IDC_DELETE = 1013, IDC_EXCEL = 1036
    };
    explicit CPurchasePlanDlg(QWidget* parent = nullptr);
    ~CPurchasePlanDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 确定 and Enter do nothing

    // false when the selection must not change (never: the message is all)
    void OnCategorySelChanging(QTreeWidgetItem* item);
    void OnProductGridEnterCell(int row);
    void OnOrderGridEnterCell(int row);
    void OnDayChange();
    void OnSaveLines();
    void OnDeleteLine();
    // Exports to the file given (the screen asks for one when empty).
    void OnExcel(const QString& path = QString());

    std::array<bool, 8> m_bWarehouse{};
    PlanQuery m_productQuery, m_orderQuery, m_lineQuery; // base queries
    PlanQuery m_lineShown;                                // the query of the lines shown
    QTreeWidgetItem* m_hCategoryRoot = nullptr;
    int m_nLineRows = 1, m_nOrderRows = 1;
    QDate m_timeDay;
    double m_dAmount = 0;

    QTreeWidget* m_wndTree = nullptr;
    CChoiceGridCtrl* m_wndProducts = nullptr;
    CChoiceGridCtrl* m_wndOrders = nullptr;
    CChoiceGridCtrl* m_wndLines = nullptr;
    QDateEdit* m_wndDay = nullptr;
    QLineEdit* m_wndAmount = nullptr;
    bool m_bEndedEarly = false;

    // display column of a field position, and back
    int LineColumn(int pos) const;
    int ProductColumn(int pos) const;

    // The product list shows its first rows at once and the whole list once it is read
    // beside the window; FinishProductFill waits for it (tests, benches).
    static constexpr int kFirstProductRows = 100;
    bool IsProductFillPending() const { return m_productReader.IsStarted(); }
    void FinishProductFill();

private:
    bool m_bInitRan = false;
    QVector<int> m_productPos, m_linePos; // display column → field position
    QVector<char> m_changed;              // per lines-grid row: appended or edited since the fill
    void LoadCategoryTree();
    void FillProductGrid(const PlanQuery& q);
    void ShowProducts(std::shared_ptr<CRecordset> rs);
    bool ProductStep(bool wait); // true while the whole list is being read
    std::shared_ptr<CRecordset> m_products; // the rows the product grid shows
    std::shared_ptr<CRecordset> m_lines;    // the rows the line grid shows as read
    CRecordsetReader m_productReader;
    QTimer* m_productTimer = nullptr;
    void FillOrderGrid(const PlanQuery& q);
    void FillLineGrid(const PlanQuery& q);
    QStringList LineCells(int row) const;
};
