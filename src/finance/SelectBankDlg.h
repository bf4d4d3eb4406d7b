#pragma once
// The bank choice: one radio button per bank display name (CVendaronApp::m_strBankName).
// m_nBank is -1 while nothing is chosen, else the index 0..4 of the chosen name; 确定
// refuses with "请选择一个银行" until a bank is chosen, so IDOK always comes with a bank.
//
// What the opener gets back besides m_nBank: after IDOK theApp.m_strLastBankColumn,
// m_strLastBankName and m_nLastBankIndex name the chosen account (its journal column, its
// display name, its position; of two equal names the first); after IDCANCEL m_nBank is -1
// and the column and the name are empty (the position stays). A display name 债权 or
// 债务 (which 修改银行 refuses, but an older file may hold) gives IDOK with no column.

#include "common/ModalHook.h"
#include "common/ResizableDlg.h"

#include <functional>

class QRadioButton;

class CSelectBankDlg : public CResizableDlg, public CModalHook<CSelectBankDlg> {
    Q_OBJECT
public:
    enum { IDD = 182 };
    enum : int { IDC_FIRST_BANK = 1077 }; // the radio buttons 1077..1081
    explicit CSelectBankDlg(QWidget* pParent = nullptr);
    ~CSelectBankDlg() override;

    // IDOK with a bank chosen, IDCANCEL after 取消.
    // A test hook (SetModalHook) runs after OnInitDialog instead of the modal loop; its IDOK
    // runs 确定.
    int DoModal();
    bool OnInitDialog() override;
    void OnOK() override;
    QRadioButton* Radio(int i) const { return m_pRadio[i]; }

    int m_nBank = -1;

private:
    QRadioButton* m_pRadio[5] = {};
    bool m_bOk = false;
};
