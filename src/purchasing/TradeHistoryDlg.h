#pragma once
// The trade history screen "进销明细" of one product: its purchase lines above, its sales
// lines below, each with totals, a period query, the 外购 switch, the two prints and the
// deletion of cash lines. The lists live in CTradeHistoryModel.
//
//   CProductTradeDlg dlg(parent);
//   dlg.m_nProductCode = code;
//   dlg.exec();

#include "common/ResizableDlg.h"
#include "purchasing/TradeHistoryModel.h"

class CChoiceGridCtrl;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CProductTradeDlg : public CResizableDlg, public CTradeHistoryModel {
    Q_OBJECT
public:
    enum { IDD = 152 };
    explicit CProductTradeDlg(QWidget* parent = nullptr);
    ~CProductTradeDlg() override;

    int exec() override;
    bool OnInitDialog() override;
    void OnOK() override; // 删除
    void OnQuery();
    void OnOutsourcedSwitch();
    void OnPrintPurchases();
    void OnPrintSales();

    QPushButton* Button(int id) const;
    CChoiceGridCtrl* m_gridPurchase = nullptr;
    CChoiceGridCtrl* m_gridSales = nullptr;

private:
    void ReadBoxes();
    void WriteBoxes();
    QLineEdit* Edit(int id) const;
    QCheckBox* m_outsourcedBox = nullptr;
};
