#pragma once
// The process wage screen (产品工序工资): pick a product, move processes into its wage
// standard with ">" and ">>", edit the hourly and piece wages, remove rows with "<" and "<<",
// and save; the save writes the rates and the product's labour cost into its cost file.
// The rules live in ProcessWage.h; this class reads the grids and shows the outcomes.
//
// The opener may set m_strProductCode (a 产品编码) to open on that product alone.

#include "common/ResizableDlg.h"
#include "workshop/CostListGrid.h"
#include "workshop/GridBinding.h"
#include "workshop/ProcessWage.h"
#include "workshop/WageCrossTable.h"

#include <QString>

#include <array>
#include <functional>
#include <vector>

class CChoiceGridCtrl;
class CGridRowsTaken;
class CCostProductList;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CProcessWageDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 176 };
    enum {
        IDC_PRODUCT_TREE = 1000, IDC_PRODUCTS = 1001, IDC_PROCESS_TREE = 1002, IDC_PROCESSES = 1003, IDC_RATES = 1004,
        IDC_FIND_TEXT = 1098, IDC_FIND = 5, IDC_ADD = 1189, IDC_ADD_ALL = 1190, IDC_REMOVE = 1192,
        IDC_REMOVE_ALL = 1191, IDC_TOTAL = 1274, IDC_EXPORT = 1036, IDC_IMPORT = 1037
    };

    explicit CProcessWageDlg(QWidget* parent = nullptr);
    ~CProcessWageDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    // 保存: the rates and the labour cost; the screen stays open.
    void OnOK() override;

    // set by the opener: the product shown alone (empty: every product)
    QString m_strProductCode;

    std::array<bool, 8> m_bWarehouse{};
    QString m_strCategory;
    double m_dTotalWage = 0;
    QString m_strFind;
    QTreeWidgetItem* m_hProductRoot = nullptr;
    QTreeWidgetItem* m_hProcessRoot = nullptr;
    // the product whose rows the wage grid shows
    ProcessWage::RateProduct m_rateProduct;
    CGridBinding m_products, m_processes, m_rates;
    CCostListGrid m_listGrid{m_products}; // the product list's rows
    // The whole product list read beside the window after the first products (the opening's);
    // any other list replaces it.
    CCostProductList* m_list = nullptr;
    // The products shown at once when the screen opens.
    int m_nFirstRows = 100;

    CChoiceGridCtrl* m_gridProducts = nullptr;
    CChoiceGridCtrl* m_gridProcesses = nullptr;
    CChoiceGridCtrl* m_gridRates = nullptr;
    QTreeWidget* m_treeProducts = nullptr;
    QTreeWidget* m_treeProcesses = nullptr;
    QLineEdit* m_findText = nullptr; // box 1098

    void OnProductCategorySelChanging(QTreeWidgetItem* item);
    void OnProcessCategorySelChanging(QTreeWidgetItem* item);
    void OnProductEnterCell(int row);
    void OnProcessEnterCell(int row);
    void OnRateEnterCell(int row);
    void OnAddProcess();
    void OnAddAllProcesses();
    void OnRemoveRate();
    void OnRemoveAllRates();
    void OnFind();
    // EXCEL导出: the listed products × the listed processes, their piece rates, into a workbook
    // the operator chooses; where it was saved is shown (ShowSavedWorkbook).
    void OnExcelExport();
    // EXCEL导入: the piece rates of such a workbook (.xlsx or .xls), in one unit of work; then
    // the product list is read again.
    void OnExcelImport();
    // The export's processes as the grid lists them.
    std::vector<WageCrossTable::Process> ListedProcesses() const;

    // Tests answer the file dialogs here (an empty path is a cancelled dialog).
    static std::function<QString(bool save, const QString& suggested)> s_pfnChooseFile;

    // The rows of the wage grid as the model holds them.
    std::vector<ProcessWage::Row> RateRows() const;
    QPushButton* Button(int id) const;

private:
    // Lists the products of query, read beside the window (the list shown meanwhile stays).
    void ReadProducts(const SqlText& query);
    void ShowRates(const std::vector<ProcessWage::Row>& rows);
    void FillRates(const QString& productCode);
    void ShowTotal();
    bool HasRateProduct();
    QString CategoryPath(QTreeWidgetItem* item, QTreeWidgetItem* root) const;
    std::vector<QStringList> m_rateFilled; // per wage row: as read; empty for a new row
    QLineEdit* m_total = nullptr;
    bool m_bInitRan = false;
    bool m_bEndedEarly = false;
};
