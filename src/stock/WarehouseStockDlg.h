#pragma once
// "仓库库存", the stock of one warehouse: its rows of 产品仓库分布, filtered by quantity,
// completed (补齐产品), hidden from the view (删除), saved and printed. The opener (the
// warehouse list) sets the name (the window title) and the code before the modal run and
// checks the rights; the rules live in CWarehouseStockList.

#include "common/ResizableDlg.h"
#include "stock/WarehouseStock.h"

class CChoiceGridCtrl;
class QCheckBox;

class CWarehouseStockDlg : public CResizableDlg, public CWarehouseStockList {
    Q_OBJECT
public:
    enum { IDD = 164 };
    explicit CWarehouseStockDlg(QWidget* parent = nullptr);
    ~CWarehouseStockDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override {} // the hidden 确定 does nothing
    void OnFillMissing();
    void OnHideZero();
    void OnOnlyZero();
    void OnPrint();
    void OnDelete();
    void OnSave();

    CChoiceGridCtrl* m_grid = nullptr;

private:
    QCheckBox* m_hideZeroBox = nullptr;
    QCheckBox* m_onlyZeroBox = nullptr;
};
