#pragma once
// The warehouse screen: the list of 仓库 (at most eight) kept by the administrator, the
// stock of a warehouse (查看), and the choice of the current warehouse of this
// workstation. The rules live in WarehouseRules.

#include "common/ResizableDlg.h"
#include "masterdata/BaseDataRules.h"

#include <QString>

#include <array>
#include <functional>

class CChoiceGridCtrl;
class CVendaronApp;
class QLineEdit;
class QPushButton;
struct GRID_NOTIFY;

namespace Warehouses {

// 存盘 as the screen runs it: Save, the messages of refused cells, the warehouse tables
// reloaded (with the 门店 message for each row so named), then FinishedGoodsNotice.
// Database errors reach the caller (nothing written).
void SaveAndReload(CVendaronApp& app, CDbConnection& conn, CBaseDataSheet& sheet);
// 设为当前仓库 as the screen runs it: SetCurrent with its message shown; when it wrote the
// file, the code, the name and the switches are taken into the application. True when the
// current warehouse changed.
bool SetCurrentOf(CVendaronApp& app, const QString& name, const std::array<bool, 8>& flags,
                  const std::array<int, 4>& switches);

} // namespace Warehouses

class CWarehouseDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 1018 };
    enum : int { IDC_GRID = 1004, IDC_ADD = 1149, IDC_DELETE = 1150, IDC_SAVE = 1002, IDC_SET_CURRENT = 1162,
                 IDC_CURRENT_NAME = 1186 };

    explicit CWarehouseDlg(QWidget* parent = nullptr);
    ~CWarehouseDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 查看: the stock of the focused warehouse
    void OnAdd();
    void OnDelete();
    void OnSave();
    void OnSetCurrent();
    void OnGridEnterCell(int nRow);
    void LoadGrid();

    CChoiceGridCtrl* m_grid = nullptr;
    int m_nRowCount = 1;
    int m_nFieldCount = 0;
    std::array<bool, 8> m_bWarehouseRight{};
    int m_bStockInAdds = 1, m_bStockOutSubtracts = 1, m_bPurchaseAdds = 0, m_bSaleSubtracts = 0;
    QString m_strCurrentName;
    CBaseDataSheet m_sheet;

private:
    void SheetFromGrid();
    QLineEdit* m_pCurrentName = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pSave = nullptr;
};
