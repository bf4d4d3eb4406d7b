// The income and expense entry as a window: the category tree and the accounts it opens
// with, the transfer entry (boxes disabled, labels 转入/转出, named after the accounts), the
// loan options, the category editor on the account set's copy, and the ledger's entry
// point (Cancel writes nothing, OK posts, a failure shows one message and writes nothing).
#include "PostingFixture.h"

#include "common/DlgItem.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "core/Gbk.h"
#include "finance/AddIncomeDlg.h"
#include "finance/LedgerActions.h"
#include "support/TestEngine.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Each test installs a hook, and DoModal hands it the opened dialog in place of a user. The hook's
// return value plays the button: IDOK still goes through the entry's own checks and its question,
// IDCANCEL leaves without them.
class AddIncomeDlgTest : public PostingFixture {
protected:
    void SetUp() override
    {
        PostingFixture::SetUp();
        // One leading space is one level down, so 收入 hangs below the root and 工资 below 收入. 借款
        // stands under both 收入 and 支出 on purpose: a leaf is known only together with its parent.
        WriteCategories(theApp.m_strDataDir + U("消费类别.txt"),
                        "收支\r\n 收入\r\n  工资\r\n  借款\r\n 支出\r\n  借款\r\n  固定资产\r\n 有收有支\r\n  杂项\r\n");
        // The answer given to the confirmation question. Yes is the usual case here; a test that
        // wants the question declined sets IDNO itself.
        m_nAnswer = IDYES;
    }
    void TearDown() override
    {
        // The hooks are static and mostly capture locals of the test body by reference. Left
        // installed, they would refer to variables that are gone by the next test.
        CAddIncomeDlg::SetModalHook({});
        CTreeTextEditDlg::SetModalHook({});
        PostingFixture::TearDown();
    }
    // Returns void because ASSERT_TRUE needs that. A file that can't be opened ends this helper
    // only, and the caller goes on with the failure recorded. The text is stored as GBK, not as
    // the UTF-8 of the source.
    static void WriteCategories(const QString& path, const char* text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Gbk::Encode(U(text)));
    }
    // Looks two levels below the root. An empty text asks for the parent node itself; a missing
    // tree, parent or leaf gives nullptr, so a result passed straight to setCurrentItem relies on
    // the category file written in SetUp.
    static QTreeWidgetItem* Find(CAddIncomeDlg& dlg, const char* parent, const char* text)
    {
        QTreeWidgetItem* root = dlg.Root();
        for (int i = 0; root && i < root->childCount(); ++i) {
            QTreeWidgetItem* p = root->child(i);
            if (p->text(0) != U(parent))
                continue;
            if (!*text)
                return p;
            for (int j = 0; j < p->childCount(); ++j)
                if (p->child(j)->text(0) == U(text))
                    return p->child(j);
        }
        return nullptr;
    }
    // The cast gives nullptr when the id is unknown or belongs to another widget class. Callers
    // use the pointer at once, so the type named must match the control.
    template <class W>
    static W* Ctrl(CAddIncomeDlg& dlg, int id)
    {
        return qobject_cast<W*>(dlg.GetDlgItem(id));
    }
    // Setting the text from code isn't typing, so QLineEdit sends no textEdited. The amount
    // handler is therefore called by hand; it keeps the second amount box in step with the first.
    static void Type(CAddIncomeDlg& dlg, int id, const char* text)
    {
        Ctrl<QLineEdit>(dlg, id)->setText(U(text));
        if (id == CAddIncomeDlg::IDC_AMOUNT)
            dlg.OnAmountChanged();
    }
    // A choice made from code doesn't send the combo box's activated signal, hence the direct call
    // of the handler. Index 0 is 现金 and the banks follow, so 工行 is 1 and 交行 is 5.
    static void Choose(CAddIncomeDlg& dlg, int comboId, int index)
    {
        Ctrl<QComboBox>(dlg, comboId)->setCurrentIndex(index);
        dlg.OnAccountChanged();
    }
};

} // namespace

TEST_F(AddIncomeDlgTest, OpensWithTheCategoriesAndTheAccounts)
{
    // Set inside the hook and checked after DoModal. Without it, a hook that didn't run would
    // leave its expectations untested and unnoticed.
    bool ran = false;
    CAddIncomeDlg::SetModalHook([&](CAddIncomeDlg& dlg) -> int {
        ran = true;
        EXPECT_EQ(dlg.windowTitle(), U("增加收支"));
        // The comma operator records the failure first and then yields IDCANCEL as the hook's
        // result, so the lines below don't dereference a missing root.
        if (!dlg.Root())
            return ADD_FAILURE() << "no tree", IDCANCEL;
        EXPECT_EQ(dlg.Root()->text(0), U("收支"));
        EXPECT_TRUE(dlg.Root()->isExpanded());
        QComboBox* pay = Ctrl<QComboBox>(dlg, CAddIncomeDlg::IDC_PAY_WAY);
        // Cash plus the five banks, which puts the bank at position i at index i + 1.
        EXPECT_EQ(pay->count(), 6);
        EXPECT_EQ(pay->itemText(0), U("现金"));
        EXPECT_EQ(pay->itemText(5), U("交行"));
        EXPECT_EQ(pay->currentText(), U("现金"));
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_DATE)->text(),
                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_TRUE(Ctrl<QComboBox>(dlg, CAddIncomeDlg::IDC_SPEND_WAY)->isHidden());
        EXPECT_TRUE(dlg.Tree()->isEnabled());

        // One tree choice fills three things: the leaf gives the name, its parent gives the
        // category, and the parent also sets the matching radio button.
        dlg.Tree()->setCurrentItem(Find(dlg, "收入", "工资"));
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_CATEGORY)->text(), U("收入"));
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_NAME)->text(), U("工资"));
        EXPECT_TRUE(Ctrl<QRadioButton>(dlg, CAddIncomeDlg::IDC_INCOME)->isChecked());

        // the expense radio: labels and the kind words follow
        Ctrl<QRadioButton>(dlg, CAddIncomeDlg::IDC_EXPENSE)->click();
        EXPECT_EQ(Ctrl<QLabel>(dlg, CAddIncomeDlg::IDC_AMOUNT_LABEL)->text(), U("支出金额"));
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_CATEGORY)->text(), U("支出"));
        // Only the kind changes with the radio button. The name 工资 stays, although the tree has no
        // such leaf under 支出.
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_NAME)->text(), U("工资"));
        Ctrl<QRadioButton>(dlg, CAddIncomeDlg::IDC_INCOME)->click();
        Choose(dlg, CAddIncomeDlg::IDC_PAY_WAY, 1);
        Type(dlg, CAddIncomeDlg::IDC_AMOUNT, "88");
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_AMOUNT2)->text(), U("88"));
        return IDOK;
    });
    CAddIncomeDlg dlg;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_TRUE(ran);
    // This one question shows that returning IDOK ran the real acceptance. Its text joins the
    // chosen account, the kind and the amount: 工行, 收入, 88.
    EXPECT_EQ(m_messages, QStringList{U("确实“工行”收入88元吗?")});
    EXPECT_EQ(dlg.Form().m_strPayWay, U("工行"));
    EXPECT_EQ(dlg.Form().m_nKind, CAddIncomeForm::Income);
    EXPECT_EQ(Rows(), 0); // the entry writes nothing itself
}

TEST_F(AddIncomeDlgTest, TransferEntry)
{
    CAddIncomeDlg::SetModalHook([&](CAddIncomeDlg& dlg) -> int {
        // A transfer has no category to pick and a single amount, so the tree, the kind buttons,
        // the texts derived from the accounts and the second amount are all locked.
        for (int id : {int(CAddIncomeDlg::IDC_TREE), int(CAddIncomeDlg::IDC_INCOME), int(CAddIncomeDlg::IDC_EXPENSE),
                       int(CAddIncomeDlg::IDC_BOTH), int(CAddIncomeDlg::IDC_AMOUNT2),
                       int(CAddIncomeDlg::IDC_EDIT_CATEGORIES), int(CAddIncomeDlg::IDC_CATEGORY),
                       int(CAddIncomeDlg::IDC_NAME)})
            EXPECT_FALSE(dlg.GetDlgItem(id)->isEnabled()) << id;
        EXPECT_EQ(Ctrl<QLabel>(dlg, CAddIncomeDlg::IDC_PAY_LABEL)->text(), U("转入"));
        EXPECT_EQ(Ctrl<QLabel>(dlg, CAddIncomeDlg::IDC_SPEND_LABEL)->text(), U("转出"));
        EXPECT_FALSE(Ctrl<QComboBox>(dlg, CAddIncomeDlg::IDC_SPEND_WAY)->isHidden());
        EXPECT_TRUE(Ctrl<QRadioButton>(dlg, CAddIncomeDlg::IDC_BOTH)->isChecked());
        // The accounts decide this word. With 现金 on both sides it is the neutral 转帐; it turns into
        // 取款 once the money comes from a bank into cash.
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_CATEGORY)->text(), U("转帐"));

        // both on 现金: refused, the entry stays
        Type(dlg, CAddIncomeDlg::IDC_AMOUNT, "200");
        // Called directly, OnOK reports the refusal and returns to the hook with the dialog still
        // usable. The messages are cleared afterwards so that the last check sees the final
        // question alone.
        dlg.OnOK();
        EXPECT_EQ(m_messages, QStringList{U("收支方式不能相同！")});
        m_messages.clear();

        Choose(dlg, CAddIncomeDlg::IDC_SPEND_WAY, 1);
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_CATEGORY)->text(), U("取款"));
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_NAME)->text(), U("从工行取现"));
        return IDOK;
    });
    CAddIncomeDlg dlg;
    // Must be set before DoModal, because the hook already finds the boxes locked and the labels
    // changed when it starts.
    dlg.m_nMode = 1;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(m_messages, QStringList{U("确实“现金”收入200元，“工行”支出200元吗?")});
    // The name box showed 从工行取现; accepting the entry appends the amount, 200, to the stored name.
    EXPECT_EQ(dlg.Form().m_strName, U("从工行取现200"));
}

TEST_F(AddIncomeDlgTest, LoanOptionsAndFixedAsset)
{
    CAddIncomeDlg::SetModalHook([&](CAddIncomeDlg& dlg) -> int {
        QRadioButton* first = Ctrl<QRadioButton>(dlg, CAddIncomeDlg::IDC_LOAN1);
        EXPECT_TRUE(first->isHidden());
        // The parent matters here: 借款 under 支出 offers the two wordings for money going out,
        // lending and paying back.
        dlg.Tree()->setCurrentItem(Find(dlg, "支出", "借款"));
        EXPECT_FALSE(first->isHidden());
        EXPECT_EQ(first->text(), U("我借钱给别人"));
        EXPECT_EQ(Ctrl<QRadioButton>(dlg, CAddIncomeDlg::IDC_LOAN2)->text(), U("我还钱给别人"));
        // Choosing a loan option also writes its text into the note.
        first->click();
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_NOTE)->text(), U("我借钱给别人"));
        EXPECT_TRUE(Ctrl<QCheckBox>(dlg, CAddIncomeDlg::IDC_FIXED_ASSET)->isHidden());

        dlg.Tree()->setCurrentItem(Find(dlg, "支出", "固定资产"));
        EXPECT_TRUE(first->isHidden());
        // Hiding isn't enough. A loan option left checked while invisible would still count as
        // chosen for a category that has no loan.
        EXPECT_FALSE(first->isChecked());
        EXPECT_FALSE(Ctrl<QCheckBox>(dlg, CAddIncomeDlg::IDC_FIXED_ASSET)->isHidden());
        return IDCANCEL;
    });
    CAddIncomeDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(AddIncomeDlgTest, RefusalsKeepTheEntryOpen)
{
    CAddIncomeDlg::SetModalHook([&](CAddIncomeDlg& dlg) -> int {
        // Each OnOK meets the next obstacle after the previous one was put right: no kind, no
        // amount, an amount that isn't a number, a bad date, and at last the question answered
        // with No.
        dlg.OnOK();
        Ctrl<QRadioButton>(dlg, CAddIncomeDlg::IDC_EXPENSE)->click();
        dlg.OnOK();
        Type(dlg, CAddIncomeDlg::IDC_AMOUNT, "12a");
        dlg.OnOK();
        Type(dlg, CAddIncomeDlg::IDC_AMOUNT, "12");
        Type(dlg, CAddIncomeDlg::IDC_DATE, "2024-5-1x");
        dlg.OnOK();
        // Switched only now, when every field is valid, so the No can only concern the
        // confirmation. A declined question keeps the entry and its typed values.
        m_nAnswer = IDNO;
        Type(dlg, CAddIncomeDlg::IDC_DATE, "2024-05-01 08:30:00");
        dlg.OnOK(); // No: stays open
        EXPECT_EQ(Ctrl<QLineEdit>(dlg, CAddIncomeDlg::IDC_AMOUNT)->text(), U("12"));
        return IDCANCEL;
    });
    CAddIncomeDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(m_messages, (QStringList{U("请选择收入/支出/有收有支!"), U("请输入金额!"), U("请输入金额!"),
                                       U("日期:2024-5-1x日期中有非法字符,正确的格式是2000-01-01 00:00:00!"),
                                       U("确实“现金”支出12元吗?")}));
}

TEST_F(AddIncomeDlgTest, CategoryEditorWorksOnTheAccountSetsCopy)
{
    // The prefix becomes part of the file name, so this account set has its own category file.
    // Removing that file first makes the test start without a copy.
    theApp.m_strSetPrefix = U("2号");
    const QString copy = theApp.m_strDataDir + U("2号消费类别.txt");
    QFile::remove(copy);
    CTreeTextEditDlg::SetModalHook([&](CTreeTextEditDlg& editor) {
        EXPECT_EQ(editor.m_strFilePath, copy);
        EXPECT_TRUE(QFile::exists(copy)); // copied from the data folder's file first
        // The new root text 新类别 differs from both 全部 and 收支, so finding it afterwards proves that
        // the tree was read again from the edited text.
        editor.SetEditText(U("新类别\n 收入\n  利息\n"));
        return IDOK;
    });
    CAddIncomeDlg::SetModalHook([&](CAddIncomeDlg& dlg) -> int {
        EXPECT_EQ(dlg.Root()->text(0), U("全部")); // no copy yet: the root alone
        dlg.OnEditCategories();
        EXPECT_EQ(dlg.Root()->text(0), U("新类别"));
        EXPECT_NE(Find(dlg, "收入", "利息"), nullptr);
        return IDCANCEL;
    });
    CAddIncomeDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // theApp outlives the test, so a prefix left here could redirect the file names of later ones.
    theApp.m_strSetPrefix.clear();
}

// ---- the ledger's entry point ----------------------------------------------------------------

TEST_F(AddIncomeDlgTest, LedgerEntryCancelPostAndFailure)
{
    const QString before = Snapshot();
    CAddIncomeDlg::SetModalHook([](CAddIncomeDlg&) { return IDCANCEL; });
    CJournalBalances b;
    // The third argument becomes the dialog's mode: 0 is the ordinary entry, 1 the transfer. A
    // cancelled entry returns false.
    EXPECT_FALSE(LedgerActions::RunAddIncome(nullptr, Db(), 0, &b));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(m_messages.isEmpty());

    // Only the receiving account is changed, to 工行. The paying side keeps its opening choice 现金,
    // which makes this a deposit.
    auto deposit = [&](CAddIncomeDlg& dlg) -> int {
        EXPECT_EQ(dlg.m_nMode, 1);
        Choose(dlg, CAddIncomeDlg::IDC_PAY_WAY, 1);
        Type(dlg, CAddIncomeDlg::IDC_AMOUNT, "500");
        return IDOK;
    };
    CAddIncomeDlg::SetModalHook(deposit);
    ASSERT_TRUE(LedgerActions::RunAddIncome(nullptr, Db(), 1, &b));
    // The 500 only moves from 现金 to 工行, so the net amount is unaffected by it: 500 + 700 = 1200.
    EXPECT_EQ(b.cash, 500);
    EXPECT_EQ(b.demand, 700);
    EXPECT_EQ(b.net, 1200);
    EXPECT_EQ(Row("收支名称").toString(), U("工行存款500"));

    m_messages.clear();
    // From here on an UPDATE of this table fails with the given text. The snapshot is taken
    // afterwards, so it holds the first deposit and whatever the arrangement itself added.
    TestEngine::RefuseWrites(Db(), U("收支明细表0"), U("UPDATE"), QString(), U("写入失败"));
    const QString held = Snapshot();
    EXPECT_FALSE(LedgerActions::RunAddIncome(nullptr, Db(), 1, &b));
    // ASSERT, because the second message is indexed next. The deposit hook is still installed and
    // accepts the entry again, so the question comes before the failure.
    ASSERT_EQ(m_messages.size(), 2); // the question, then the one failure
    EXPECT_TRUE(m_messages[1].contains(U("写入失败")));
    EXPECT_EQ(Snapshot(), held);
}

// A picture of the transfer entry on this fixture, for scripts/screenshot-add-income.sh (run
// under a virtual X server with VENDARON_SHOTS naming the folder).
TEST_F(AddIncomeDlgTest, DISABLED_PictureOfTheTransferEntry)
{
    // The DISABLED_ prefix makes googletest skip this test unless disabled tests are asked for, so
    // ordinary runs don't need the variable.
    const QString dir = QString::fromLocal8Bit(qgetenv("VENDARON_SHOTS"));
    ASSERT_FALSE(dir.isEmpty()) << "VENDARON_SHOTS names the folder";
    QDir().mkpath(dir);
    const QString path = dir + U("/add-income-transfer.png");
    // A picture from an earlier run would otherwise satisfy the size check at the end.
    QFile::remove(path);
    CAddIncomeDlg::SetModalHook([&](CAddIncomeDlg& dlg) -> int {
        Choose(dlg, CAddIncomeDlg::IDC_PAY_WAY, 2);
        Choose(dlg, CAddIncomeDlg::IDC_SPEND_WAY, 1);
        Type(dlg, CAddIncomeDlg::IDC_AMOUNT, "100");
        dlg.show();
        dlg.raise();
        // Pending events are handled first, then a 300 ms event loop gives layout and painting
        // time to finish before the window is grabbed.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(dlg.grab().save(path));
        dlg.hide();
        return IDCANCEL;
    });
    CAddIncomeDlg dlg;
    dlg.m_nMode = 1;
    dlg.DoModal();
    // QFileInfo gives size 0 for a missing file too, so this covers both a failed save and an
    // empty one.
    EXPECT_GT(QFileInfo(path).size(), 0);
}
