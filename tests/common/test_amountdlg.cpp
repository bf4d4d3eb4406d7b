// The value prompt: what each mode shows and what comes back.
#include "core/MessageBox.h"
#include "common/AmountDlg.h"
#include "common/DlgItem.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

// Drives the value prompt by its mode number and checks its labels, its fields and the values it
// gives back. The mode has to be set before OnInitDialog, which dresses the controls for it, and
// OnOK carries what was typed back to the members. The last test goes through DoModal instead,
// with a hook answering in place of the user.
TEST(AmountDlg, FormOfEachMode)
{
    const struct {
        int mode;
        const char* caption;
        const char* label1;
        bool second;
        bool firstEnabled;
        bool focusSecond;
    } cases[] = {
        {0, "金额", "金额", false, true, false},
        {2, "数量", "数量", false, true, false},
        {3, "修改价格", "原价格", true, false, true},
        {7, "金额", "金额", false, true, false},
    };
    for (const auto& c : cases) {
        CAmountDlg dlg;
        dlg.m_nMode = c.mode;
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.caption)) << c.mode;
        EXPECT_EQ(static_cast<QLabel*>(FindDlgItem(&dlg, 1007))->text(), QString::fromUtf8(c.label1)) << c.mode;
        // isHidden is asked because the dialog is never shown here: isVisible would be false for
        // every control, whatever the mode.
        EXPECT_EQ(!FindDlgItem(&dlg, 1072)->isHidden(), c.second) << c.mode;
        EXPECT_EQ(!FindDlgItem(&dlg, 1083)->isHidden(), c.second) << c.mode;
        EXPECT_EQ(FindDlgItem(&dlg, 1006)->isEnabled(), c.firstEnabled) << c.mode;
        EXPECT_EQ(AmountFormFor(c.mode).focusSecond, c.focusSecond) << c.mode;
    }
    EXPECT_EQ(AmountFormFor(3).label2, QStringLiteral("新价格"));
}

TEST(AmountDlg, PriceChangeShowsTheOldPriceAndReturnsTheNewOne)
{
    CAmountDlg dlg;
    dlg.m_nMode = 3;
    dlg.m_strValue = QStringLiteral("12.50");
    dlg.OnInitDialog();
    auto* oldPrice = static_cast<QLineEdit*>(FindDlgItem(&dlg, 1006));
    auto* newPrice = static_cast<QLineEdit*>(FindDlgItem(&dlg, 1072));
    EXPECT_EQ(oldPrice->text(), QStringLiteral("12.50"));
    EXPECT_FALSE(oldPrice->isEnabled());
    newPrice->setText(QStringLiteral("13.8元")); // the prompt takes any text; the opener converts it
    dlg.OnOK();
    EXPECT_EQ(dlg.m_strValue, QStringLiteral("12.50"));
    EXPECT_EQ(dlg.m_strValue2, QStringLiteral("13.8元"));
}

TEST(AmountDlg, HookAnswersTheModalRun)
{
    // The hook finds the title of mode 2 already set, so DoModal prepares the dialog before it
    // calls the hook; the hook's result becomes DoModal's.
    auto old = CAmountDlg::SetModalHook([](CAmountDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("数量"));
        dlg.m_strValue = QStringLiteral("4");
        return IDOK;
    });
    CAmountDlg dlg;
    dlg.m_nMode = 2;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strValue, QStringLiteral("4"));
    // The hook is shared by all CAmountDlg objects, so the earlier one goes back for the tests
    // that follow.
    CAmountDlg::SetModalHook(old);
}
