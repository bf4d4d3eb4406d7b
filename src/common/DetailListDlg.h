#pragma once
// The multi-mode list dialog ("客户订货"): the rows of one table that belong to a name or
// a code the opener passes, chosen by m_nMode (0..9):
//   0/1 a customer's open order lines (exact name / name contains), 2/3 the lines of a
//   purchase/sales bill with their total, 4 the stock of a product per warehouse
//   (editable, 保存 writes it back), 5 the stock of a warehouse, 6/7 the jobs dispatched
//   for an order line / parts-order line, 8/9 the purchase/sales history of a product
//   and/or a party.
// After a click on a row m_strCode holds that row's column 2; after OK in mode 9 it holds
// column 9 of the last row. The rules live in CDetailListRules.

#include "common/ChoiceGridCtrl.h"
#include "common/DetailListRules.h"
#include "common/ResizableDlg.h"

#include <memory>

class CRecordset;
class QLabel;
class QLineEdit;
class QPushButton;

class CDetailListDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 163 };
    enum : int { IDC_GRID = 1001, IDC_SAVE = 1002, IDC_TOTAL = 1006, IDC_TOTAL_LABEL = 1007 };

    explicit CDetailListDlg(QWidget* pParent = nullptr);
    ~CDetailListDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnGridNotify(const GRID_NOTIFY& notify);
    void OnSave();

    int m_nMode = 0;
    QString m_strName;
    QString m_strCode;
    double m_dTotal = 0;
    CChoiceGridCtrl m_wndGrid;
    std::unique_ptr<CRecordset> m_pRecordset;
    int m_nFields = 0;
    int m_nRows = 0;
    DetailListColumns m_columns; // titles, widths and order by source column

private:
    void ShowTotal();
    QLabel* m_pTotalLabel = nullptr;
    QLineEdit* m_pTotal = nullptr;
    QPushButton* m_pSave = nullptr;
};
