#pragma once
// The stock of one warehouse: the rows of 产品仓库分布 with that 仓库代号, read only.
// The opener sets the name (the window title) and the code before the modal run.

#include "common/ResizableDlg.h"

#include <QString>

class CGridCtrl;

class CWarehouseStockDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 164 };
    explicit CWarehouseStockDlg(QWidget* parent = nullptr);
    ~CWarehouseStockDlg() override;

    int exec() override;
    bool OnInitDialog() override;

    QString m_strWarehouseName;
    QString m_strWarehouseCode;
    CGridCtrl* m_grid = nullptr;

private:
    bool m_bInitRan = false;
};
