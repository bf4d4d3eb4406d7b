#pragma once
// The income and expense entry "增加收支": the category tree of 消费类别.txt, the kind
// (收入 / 支出 / 有收有支), the account or accounts, the amount or amounts, the date and
// the note. The opener sets m_nMode (1: the transfer entry of 存取款/转帐) and, on IDOK,
// posts Form() (AddIncome::Post). The rules of the boxes live in CAddIncomeForm; this
// window shows it and hands it the operator's clicks.

#include "common/ModalHook.h"
#include "common/ResizableDlg.h"
#include "finance/AddIncomeRules.h"

#include <functional>

class CTreeCtrlEx;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

class CAddIncomeDlg : public CResizableDlg, public CModalHook<CAddIncomeDlg> {
    Q_OBJECT
public:
    enum { IDD = 147 };
    enum : int {
        IDC_TREE = 1000,
        IDC_PAY_WAY = 1014,
        IDC_SPEND_WAY = 1015,
        IDC_AMOUNT = 1079,
        IDC_AMOUNT2 = 1082,
        IDC_CATEGORY = 1080,
        IDC_NAME = 1010,
        IDC_NOTE = 1011,
        IDC_DATE = 1131,
        IDC_INCOME = 1077,
        IDC_EXPENSE = 1078,
        IDC_BOTH = 1081,
        IDC_LOAN1 = 1083,
        IDC_LOAN2 = 1084,
        IDC_FIXED_ASSET = 1075,
        IDC_EDIT_CATEGORIES = 1076,
        IDC_PAY_LABEL = 1029,
        IDC_AMOUNT_LABEL = 1116,
        IDC_SPEND_LABEL = 1007,
        IDC_AMOUNT2_LABEL = 1008,
        IDC_NOTE_LABEL = 1067,
    };

    explicit CAddIncomeDlg(QWidget* pParent = nullptr);
    ~CAddIncomeDlg() override;

    int m_nMode = 0; // 0 ordinary entry, 1 transfer between accounts

    // IDOK with a checked and confirmed entry, IDCANCEL otherwise.
    // A test hook (SetModalHook) runs after OnInitDialog instead of the modal loop; its IDOK
    // runs 确定.
    int DoModal();
    bool OnInitDialog() override;
    void OnOK() override;

    // The handlers of the controls.
    void OnEditCategories();
    void OnTreeSelChanging(QTreeWidgetItem* item);
    void OnKindChanged();
    void OnAmountChanged();
    void OnAccountChanged();
    void OnLoanKindChanged();

    void LoadCategories(const QString& path);
    // The texts from the first level below the root down to the item (empty for the root).
    QStringList GetItemPath(QTreeWidgetItem* item) const;
    void ExpandAll(QTreeWidgetItem* item);

    // Members from the controls (save) or the controls from the members.
    void UpdateData(bool save);

    CAddIncomeForm& Form() { return m_form; }
    const CAddIncomeForm& Form() const { return m_form; }
    CTreeCtrlEx* Tree() const { return m_wndTree; }
    QTreeWidgetItem* Root() const { return m_hRoot; }

private:
    QWidget* Item(int id) const { return GetDlgItem(id); }
    void ShowSpendControls(bool show);

    CAddIncomeForm m_form;
    CTreeCtrlEx* m_wndTree = nullptr;
    QTreeWidgetItem* m_hRoot = nullptr;
    QComboBox* m_cbPayWay = nullptr;
    QComboBox* m_cbSpendWay = nullptr;
    QLineEdit* m_pAmount = nullptr;
    QLineEdit* m_pAmount2 = nullptr;
    QLineEdit* m_pCategory = nullptr;
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pNote = nullptr;
    QLineEdit* m_pDate = nullptr;
    QRadioButton* m_pKind[3] = {};
    QRadioButton* m_pLoan[2] = {};
    QButtonGroup* m_pKindGroup = nullptr;
    QButtonGroup* m_pLoanGroup = nullptr;
    QCheckBox* m_pFixedAsset = nullptr;
    QPushButton* m_pEditCategories = nullptr;
    QLabel* m_pPayLabel = nullptr;
    QLabel* m_pAmountLabel = nullptr;
    QLabel* m_pSpendLabel = nullptr;
    QLabel* m_pAmount2Label = nullptr;
    QLabel* m_pNoteLabel = nullptr;
    bool m_bUpdating = false;
    bool m_bOk = false;
};
