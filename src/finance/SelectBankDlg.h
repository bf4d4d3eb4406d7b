#pragma once
// The bank choice: one radio button per bank display name (CVendaronApp::m_strBankName).
// m_nBank is -1 while nothing is chosen, else the index 0..4 of the chosen name; 确定
// refuses with "请选择一个银行" until a bank is chosen, so IDOK always comes with a bank.

#include "common/ResizableDlg.h"

#include <functional>

class QRadioButton;

class CSelectBankDlg : public CResizableDlg {
    Q_OBJECT
public:
    enum { IDD = 182 };
    explicit CSelectBankDlg(QWidget* pParent = nullptr);
    ~CSelectBankDlg() override;

    // IDOK with a bank chosen, IDCANCEL after 取消.
    int DoModal();
    bool OnInitDialog() override;
    void OnOK() override;
    QRadioButton* Radio(int i) const { return m_pRadio[i]; }

    int m_nBank = -1;

    // Tests answer the dialog through a hook, called after OnInitDialog instead of the
    // modal loop; it returns IDOK (then 确定 runs) or IDCANCEL. Returns the previous hook.
    using ModalHook = std::function<int(CSelectBankDlg& dlg)>;
    static ModalHook SetModalHook(ModalHook hook);

private:
    QRadioButton* m_pRadio[5] = {};
    bool m_bOk = false;
};
