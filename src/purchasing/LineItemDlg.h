#pragma once
// The line-item card "进货明细" (sales: "销货明细"): one line of a purchase or sales bill
// is filled in before it goes into the bill's line grid.
//
//   CLineItemDlg dlg(this);
//   dlg.m_strProductCode = …; dlg.m_dPrice = …; …      // the line record (CLineItemData)
//   if (dlg.DoModal() == IDOK) { … dlg.m_dQuantity, dlg.m_dPrice, dlg.m_strUnit …
//                                line.credit = dlg.m_credit; }   // written by the bill's save
//
// The card writes nothing on 确定: the points and discount of the party travel in
// m_credit and the opener's save writes them (LineItem::ApplyPartyCredit). Only
// 增加新供应商 / 增加新客户 stores a new party at once.

#include "common/ModalHook.h"
#include "common/ResizableDlg.h"
#include "purchasing/LineItemRules.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class CLineItemDlg : public CResizableDlg, public CLineItemData, public CModalHook<CLineItemDlg> {
    Q_OBJECT
public:
    enum { IDD = 143 };
    enum : int {
        IDC_TREE = 1000, IDC_PRICE = 1010, IDC_AMOUNT = 1011, IDC_COST = 1012, IDC_PROFIT = 1013,
        IDC_PARTY = 1014, IDC_EMPLOYEE = 1015, IDC_DISCOUNT = 1016, IDC_SETTLE = 1038, IDC_STORE = 1039,
        IDC_UNIT = 1048, IDC_REMARK = 1066, IDC_CATEGORY = 1068, IDC_NAME = 1069, IDC_QUANTITY = 1070,
        IDC_MAKER = 1071, IDC_SPEC = 1072, IDC_PRODUCT_NO = 1073, IDC_PARTY_LABEL = 1074,
        IDC_KEEP_QUANTITY = 1077, IDC_KEEP_PRICE = 1078, IDC_KEEP_AMOUNT = 1079, IDC_PRODUCT_NO_CHOICE = 1087,
        IDC_COST_LABEL = 1093, IDC_PROFIT_LABEL = 1094, IDC_POINTS = 1132, IDC_POINTS_LABEL = 1207,
        IDC_DISCOUNT_LABEL = 1208, IDC_PIECES = 1254, IDC_PIECE_COUNT = 1255, IDC_PINYIN = 1258,
        IDC_HISTORY = 1264, IDC_NEW_PARTY = 1283,
    };

    explicit CLineItemDlg(QWidget* pParent = nullptr);
    ~CLineItemDlg() override;

    // IDOK after a successful 确定, IDCANCEL after 取消.
    // A test hook (SetModalHook) runs after OnInitDialog instead of the modal loop; its IDOK
    // runs 确定.
    int DoModal();
    bool OnInitDialog() override;
    void OnOK() override;

    void OnQuantityChange();
    void OnPriceChange();
    void OnCostChange();
    void OnAmountChange();
    void OnDiscountChange();
    void OnUnitChange();
    void OnPartyChange();
    void OnStoreChange();
    void OnPiecesChange();
    void OnTreeSelChanging(QTreeWidgetItem* item);
    void OnPinyinChange();
    void OnHistory();
    void OnNewParty();
    QString GetCategoryPath(QTreeWidgetItem* item) const;

    // The controls into the members (true) or the members into the controls (false).
    void UpdateData(bool bSaveAndValidate);
    QWidget* Item(int id) const { return GetDlgItem(id); }
    QLineEdit* Edit(int id) const;
    QComboBox* Combo(int id) const;

private:
    void Changed(LineItem::Edited field, int id);
    void FillParties(const QStringList& names);
    void ShowNumbers(int exceptId);
    QTreeWidget* m_pTree = nullptr;
    QTreeWidgetItem* m_hRoot = nullptr;
    QRadioButton* m_pKeep[3] = {};
    QPushButton* m_pNewParty = nullptr;
    QLabel* m_pPartyLabel = nullptr;
    bool m_bFilling = false;
    bool m_bOk = false;
};
