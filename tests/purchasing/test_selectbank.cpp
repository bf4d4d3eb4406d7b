// The bank choice returns IDOK only with a bank chosen.
#include "PurchaseFixture.h"

#include "finance/SelectBankDlg.h"

#include <QRadioButton>

// Drives the bank dialog through a modal hook, which stands in for the operator: OK without a
// choice must warn and leave m_nBank at -1, and a checked radio button must become the chosen
// index.
class SelectBank : public PurchaseFixture {};

TEST_F(SelectBank, OkNeedsABank)
{
    CSelectBankDlg::SetModalHook([this](CSelectBankDlg& dlg) {
        EXPECT_EQ(dlg.Radio(1)->text(), U("农行"));
        dlg.OnOK();
        EXPECT_EQ(m_messages, QStringList{U("请选择一个银行")});
        EXPECT_EQ(dlg.m_nBank, -1);
        dlg.Radio(1)->setChecked(true);
        return IDOK;
    });
    CSelectBankDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nBank, 1);
    CSelectBankDlg::SetModalHook([](CSelectBankDlg&) { return IDCANCEL; });
    CSelectBankDlg other;
    EXPECT_EQ(other.DoModal(), IDCANCEL);
    // The hook is static and would otherwise answer dialogs in later tests.
    CSelectBankDlg::SetModalHook({});
}
