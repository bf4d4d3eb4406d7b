// The tree-file editor: its preview, the file it writes, and the files it refuses.
#include "core/Gbk.h"
#include "support/TreeDescribe.h"
#include "core/MessageBox.h"
#include "core/VendaronApp.h"
#include "common/TreeCtrlEx.h"
#include "common/TreeTextEditDlg.h"
#include "common/TreeTextRules.h"
#include "common/TreeWidgetFile.h"
#include "support/TempHome.h"

#include "common/DlgItem.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each node as "text<parent text" (the root as its text alone).
QStringList Describe(const TreeText::Preview& p)
{
    QStringList out;
    // A negative parent marks a root. Any other value is an index into the same node list, so an
    // item is told apart only by its own text and its parent's, as in "进货<进货".
    for (const TreeText::PreviewNode& n : p.nodes)
        out << (n.parent < 0 ? n.text : n.text + QLatin1Char('<') + p.nodes[n.parent].text);
    return out;
}


// Points the program folder at a temporary home for one test and restores it.
class AppDirScope {
public:
    explicit AppDirScope(const QString& dir) : m_app(theApp.m_strAppDir), m_data(theApp.m_strDataDir)
    {
        // The initialiser list has already copied both old paths by the time they are overwritten
        // here, so the order is fixed by the constructor itself.
        theApp.m_strAppDir = dir;
        theApp.m_strDataDir = dir;
    }
    // Runs on every way out of the test body, including the early return of a failed ASSERT, so
    // later tests find the real folders again.
    ~AppDirScope()
    {
        theApp.m_strAppDir = m_app;
        theApp.m_strDataDir = m_data;
    }

private:
    QString m_app, m_data;
};

// Stands in for the real message box while it lives: each text is recorded and answered with OK,
// so no box waits for a user. The hook keeps a pointer to this object, which must therefore stay
// where it is until the destructor puts the former hook back.
class MessageScope {
public:
    MessageScope()
    {
        m_old = SetMessageBoxHook([this](const QString& t, unsigned) {
            texts << t;
            return IDOK;
        });
    }
    ~MessageScope() { SetMessageBoxHook(m_old); }
    QStringList texts;

private:
    MessageBoxHook m_old;
};

struct PreviewCase {
    const char* name;
    const char* text;
    // Expected nodes in the form Describe gives, in the order of the lines that made them.
    QStringList expected;
    // False when the preview is expected to stop before the end of the text.
    bool complete;
};

} // namespace

TEST(TreeTextPreview, BuildsTheHierarchyTheIndentationGives)
{
    // The third line of the first case has three blanks below a line with one, yet 单人床 lands just
    // one level under 床. In the second case the full-width blank counts as two, so 丙 becomes a
    // sibling of 乙, which has two ordinary blanks, and both hang under 甲.
    const PreviewCase cases[] = {
        {"jump of several levels counts as one", "家具\n 床\n   单人床", {"家具", "床<家具", "单人床<床"}, true},
        {"full-width blank is two levels", "根\n 甲\n  乙\n\u3000丙", {"根", "甲<根", "乙<甲", "丙<甲"}, true},
        {"back to the first level", "根\n 甲\n  乙\n   丙\n 丁", {"根", "甲<根", "乙<甲", "丙<乙", "丁<根"}, true},
        {"empty and blank lines skipped, comma splits", "根\r\n 甲, 乙\n\n   \n 丙",
         {"根", "甲<根", "乙<根", "丙<根"}, true},
        {"unindented line stops the preview", "家具\n床\n 椅", {"家具"}, false},
        {"root keeps its indentation", "  全部\n 甲", {"  全部", "甲<  全部"}, true},
        {"empty text", "", {}, true},
    };
    for (const PreviewCase& c : cases) {
        // The previous text is empty here because these cases look at the structure alone; which
        // node gets selected is tested separately.
        const TreeText::Preview p = TreeText::BuildPreview(QString::fromUtf8(c.text), QString());
        EXPECT_EQ(Describe(p), c.expected) << c.name;
        EXPECT_EQ(p.complete, c.complete) << c.name;
    }
}

// The navigation layout: every unindented line is a folder of its own, shown as a root.
TEST(TreeTextPreview, ALayoutShowsEveryFolderAsARoot)
{
    const PreviewCase cases[] = {
        {"folders and their items", "进货\n 进货\n 进货查询\n销售\n 销售\n系统\n 修改密码",
         {"进货", "进货<进货", "进货查询<进货", "销售", "销售<销售", "系统", "修改密码<系统"}, true},
        {"back from a deeper level to the folder", "甲\n 一\n  二\n 三\n乙\n 四",
         {"甲", "一<甲", "二<一", "三<甲", "乙", "四<乙"}, true},
        {"a folder with no items", "甲\n乙\n 一", {"甲", "乙", "一<乙"}, true},
    };
    for (const PreviewCase& c : cases) {
        // Roots::Several is what lets a second unindented line start a new root. Without it the
        // same line ends the preview, as the 家具/床 case above shows.
        const TreeText::Preview p =
            TreeText::BuildPreview(QString::fromUtf8(c.text), QString(), TreeText::Roots::Several);
        EXPECT_EQ(Describe(p), c.expected) << c.name;
        EXPECT_TRUE(p.complete) << c.name;
    }
    // the folder being typed is selected
    const TreeText::Preview p = TreeText::BuildPreview(QStringLiteral("甲\n 一\n乙"), QStringLiteral("甲\n 一"),
                                                       TreeText::Roots::Several);
    // Guards the index on the next line: a negative selection would read outside the node list.
    ASSERT_GE(p.selected, 0);
    EXPECT_EQ(p.nodes[p.selected].text, QStringLiteral("乙"));
}

TEST(TreeTextPreview, SelectsTheLineBeingTyped)
{
    const QString before = QStringLiteral("根\n 甲\n  乙");
    // The choice is made by comparing with the previous text: 根, 甲 and 乙 were all there before,
    // and the line " 丙" was not, so its node is selected.
    TreeText::Preview p = TreeText::BuildPreview(QStringLiteral("根\n 甲\n  乙\n 丙"), before);
    ASSERT_GE(p.selected, 0);
    EXPECT_EQ(p.nodes[p.selected].text, QStringLiteral("丙"));
    // nothing new: the root is selected
    p = TreeText::BuildPreview(before, before);
    EXPECT_EQ(p.selected, 0);
    // a line typed further ("  乙" → "  乙二") no longer occurs in the previous text
    p = TreeText::BuildPreview(QStringLiteral("根\n 甲\n  乙二"), before);
    EXPECT_EQ(p.nodes[p.selected].text, QStringLiteral("乙二"));
    // a line cut short still occurs in the previous text: the root stays selected
    p = TreeText::BuildPreview(QStringLiteral("根\n 甲\n  "), before);
    // The last line is now just two blanks, which the previous text contains at the start of "
    // 乙", so nothing counts as new and node 0 is selected.
    EXPECT_EQ(p.selected, 0);
}

TEST(TreeTextSave, DropsTrailingBlanksAndEmptyLinesKeepsIndentationWritesCrLfGbk)
{
    CTempHome home;
    // Each rule has its line: blanks after 家具 and 床, a tab after 单人床, one empty line and one of
    // blanks only, a leading full-width blank that must survive, and a last line without a line
    // break, which still gets CR LF in the file.
    const QString text = QStringLiteral("家具  \n 床 \n\n   \n   单人床\t\n\u3000沙发,茶几\n 柜");
    ASSERT_TRUE(TreeText::SaveFile(home.File("产品类别.txt"), text));
    EXPECT_EQ(home.ReadBytes("产品类别.txt"),
              Gbk::Encode(QStringLiteral("家具\r\n 床\r\n   单人床\r\n\u3000沙发,茶几\r\n 柜\r\n")));
}

TEST(TreeTextLoad, WholeFileRoundTripsByteForByte)
{
    CTempHome home;
    QByteArray bytes = Gbk::Encode(QStringLiteral("全部\r\n 成品\r\n  沙发\r\n 原材料\r\n"));
    for (int i = 0; i < 3000; ++i) // far beyond the 40960 bytes that once were the limit
        bytes += Gbk::Encode(QStringLiteral("  板材%1\r\n").arg(i));
    home.WriteBytes("产品类别.txt", bytes);
    // Loading turns CR LF into a bare line feed and saving turns it back. Comparing the copy with
    // the original bytes checks both directions at once.
    const TreeText::LoadResult r = TreeText::LoadFile(home.File("产品类别.txt"));
    ASSERT_EQ(r.status, TreeText::LoadStatus::Ok);
    EXPECT_FALSE(r.text.contains(QLatin1Char('\r')));
    EXPECT_TRUE(r.text.endsWith(QStringLiteral("板材2999\n")));
    ASSERT_TRUE(TreeText::SaveFile(home.File("copy.txt"), r.text));
    EXPECT_EQ(home.ReadBytes("copy.txt"), bytes);
}

TEST(TreeTextLoad, RefusesWhatItCannotHoldWhole)
{
    CTempHome home;
    // The second argument of LoadFile lowers the size limit to 1000, so a file of 2000 bytes is
    // enough to go over it.
    home.WriteBytes("big.txt", QByteArray(2000, 'a'));
    EXPECT_EQ(TreeText::LoadFile(home.File("big.txt"), 1000).status, TreeText::LoadStatus::TooLarge);
    // 0x81 opens a two-byte GBK character, but 0x20 cannot be its second byte, so the file has no
    // valid decoding and is refused rather than loaded with a replacement character.
    home.WriteBytes("bad.txt", QByteArray("root\r\n \x81\x20x\r\n"));
    EXPECT_EQ(TreeText::LoadFile(home.File("bad.txt")).status, TreeText::LoadStatus::NotGbk);
    EXPECT_EQ(TreeText::LoadFile(home.File("none.txt")).status, TreeText::LoadStatus::Missing);
}

TEST(TreeTextEditDlg, TooLongFileIsRefusedWithAMessageAndLeftAsItIs)
{
    CTempHome home;
    MessageScope messages;
    // The ends add 6 and 3 bytes to a middle of exactly MAX_FILE_BYTES, so the file is 9 bytes
    // over the limit.
    const QByteArray bytes = QByteArray("root\r\n") + QByteArray(TreeText::MAX_FILE_BYTES, ' ') + "x\r\n";
    home.WriteBytes("产品类别.txt", bytes);
    CTreeTextEditDlg dlg;
    dlg.m_strFilePath = home.File("产品类别.txt");
    bool hookRan = false;
    // The hook would answer IDOK, so the IDCANCEL expected below can come only from the refusal,
    // which has to happen before the hook is reached.
    auto old = CTreeTextEditDlg::SetModalHook([&](CTreeTextEditDlg&) {
        hookRan = true;
        return IDOK;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    CTreeTextEditDlg::SetModalHook(old);
    EXPECT_FALSE(hookRan);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith(QStringLiteral("文件太大")));
    // A refused file must not be rewritten, since saving a shortened text over it would lose the
    // rest.
    EXPECT_EQ(home.ReadBytes("产品类别.txt"), bytes);
}

TEST(TreeTextEditDlg, SaveWritesTheFileAndTheScratchCopyReturnLeavesIt)
{
    CTempHome home;
    AppDirScope dirs(home.Dir());
    const QByteArray original = Gbk::Encode(QStringLiteral("全部\r\n 成品\r\n"));
    home.WriteBytes("客户类别.txt", original);

    // The loaded text ends in a line feed, so the added string starts a new line. It has trailing
    // blanks and an empty line, which the saved file and the scratch copy treat differently.
    auto old = CTreeTextEditDlg::SetModalHook([](CTreeTextEditDlg& dlg) {
        dlg.SetEditText(dlg.m_strText + QStringLiteral("  沙发  \n\n 原材料"));
        return IDCANCEL;
    });
    CTreeTextEditDlg back;
    back.m_strFilePath = home.File("客户类别.txt");
    EXPECT_EQ(back.DoModal(), IDCANCEL);
    // Returning without saving leaves the category file byte for byte as it was, although the text
    // had been edited.
    EXPECT_EQ(home.ReadBytes("客户类别.txt"), original);

    // The value returned here is the first test hook and is dropped on purpose: old still holds
    // the hook from before the test, and that is the one to put back.
    CTreeTextEditDlg::SetModalHook([](CTreeTextEditDlg& dlg) {
        dlg.SetEditText(dlg.m_strText + QStringLiteral("  沙发  \n\n 原材料"));
        return IDOK;
    });
    CTreeTextEditDlg save;
    save.m_strFilePath = home.File("客户类别.txt");
    EXPECT_EQ(save.DoModal(), IDOK);
    CTreeTextEditDlg::SetModalHook(old);
    EXPECT_EQ(home.ReadBytes("客户类别.txt"), Gbk::Encode(QStringLiteral("全部\r\n 成品\r\n  沙发\r\n 原材料\r\n")));
    // The scratch copy keeps the text as typed: blanks after 沙发, the empty line and no line break
    // at the end. Only the line ends become CR LF, while the category file gets the tidied form.
    EXPECT_EQ(home.ReadBytes("临时文件.txt"), Gbk::Encode(QStringLiteral("全部\r\n 成品\r\n  沙发  \r\n\r\n 原材料")));

    // the saved file loads into the tree that the text gives
    QTreeWidget tree;
    QTreeWidgetItem* root = nullptr;
    LoadTreeFile(&tree, root, home.File("客户类别.txt"));
    EXPECT_EQ(DescribeTree(&tree), (QStringList{"全部", "成品<全部", "沙发<成品", "原材料<全部"}));
}

TEST(TreeTextEditDlg, MissingFileOpensEmptyAndSavingCreatesIt)
{
    CTempHome home;
    CTreeTextEditDlg dlg;
    dlg.m_strFilePath = home.File("员工类别.txt");
    // Called directly, without a modal run, so the test can work on the dialog's members and call
    // SaveText itself.
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_TRUE(dlg.Edit()->toPlainText().isEmpty());
    EXPECT_EQ(dlg.m_wndTree->topLevelItemCount(), 0);
    dlg.SetEditText(QStringLiteral("全部\n 车间"));
    ASSERT_TRUE(dlg.SaveText());
    EXPECT_EQ(home.ReadBytes("员工类别.txt"), Gbk::Encode(QStringLiteral("全部\r\n 车间\r\n")));
}

TEST(TreeTextEditDlg, TextThatGbkCannotHoldIsNotSaved)
{
    CTempHome home;
    MessageScope messages;
    const QByteArray original = Gbk::Encode(QStringLiteral("全部\r\n"));
    home.WriteBytes("消费类别.txt", original);
    CTreeTextEditDlg dlg;
    dlg.m_strFilePath = home.File("消费类别.txt");
    ASSERT_TRUE(dlg.OnInitDialog());
    // The emoji lies outside what GBK can encode. Saving fails as a whole, with one message that
    // shows the character, instead of writing a file with a substitute in its place.
    dlg.SetEditText(QStringLiteral("全部\n 餐费\U0001F35C"));
    EXPECT_FALSE(dlg.SaveText());
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("\U0001F35C")));
    EXPECT_EQ(home.ReadBytes("消费类别.txt"), original);
}

TEST(TreeTextEditDlg, PreviewStopsAtAnUnindentedLineUntilItIsIndented)
{
    CTempHome home;
    home.WriteBytes("产品类别.txt", Gbk::Encode(QStringLiteral("全部\r\n 成品\r\n")));
    CTreeTextEditDlg dlg;
    dlg.m_strFilePath = home.File("产品类别.txt");
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(DescribeTree(dlg.m_wndTree), (QStringList{"全部", "成品<全部"}));
    EXPECT_TRUE(dlg.m_hRoot->isExpanded());

    // 沙发 has no indentation, so the preview ends before it and 家具 is not shown either. The tree
    // stays collapsed with no current item until the text is whole again.
    dlg.SetEditText(QStringLiteral("全部\n 成品\n沙发\n 家具"));
    EXPECT_EQ(DescribeTree(dlg.m_wndTree), (QStringList{"全部", "成品<全部"})); // nothing after the line
    EXPECT_FALSE(dlg.m_hRoot->isExpanded());
    EXPECT_EQ(dlg.m_wndTree->currentItem(), nullptr);
    // Only the part up to the stopping line is remembered as previous text. That is why 沙发 still
    // counts as new once it is indented in the next step, and gets selected.
    EXPECT_EQ(dlg.m_strPrevText, QStringLiteral("全部\n 成品\n"));

    dlg.SetEditText(QStringLiteral("全部\n 成品\n  沙发"));
    EXPECT_EQ(DescribeTree(dlg.m_wndTree), (QStringList{"全部", "成品<全部", "沙发<成品"}));
    ASSERT_NE(dlg.m_wndTree->currentItem(), nullptr);
    EXPECT_EQ(dlg.m_wndTree->currentItem()->text(0), QStringLiteral("沙发"));
    EXPECT_EQ(dlg.m_wndTree->currentItem()->data(0, TVR_SELECTEDIMAGE).toInt(), 1);
}

TEST(TreeTextEditDlg, ModalRunEndsWithTheButtonPressed)
{
    CTempHome home;
    AppDirScope dirs(home.Dir());
    const QByteArray original = Gbk::Encode(QStringLiteral("全部\r\n 成品\r\n"));
    // These are the control ids of the two buttons: 2 ends the dialog with IDCANCEL and 1 with
    // IDOK. The file is written afresh for each pass so that both start from the same bytes.
    for (const int button : {2, 1}) {
        home.WriteBytes("供应商类别.txt", original);
        CTreeTextEditDlg dlg;
        dlg.m_strFilePath = home.File("供应商类别.txt");
        // No modal hook is set here, so DoModal runs a real event loop. The timer is queued
        // beforehand and fires inside that loop; without it nobody would press a button and the
        // call would not return.
        QTimer::singleShot(0, &dlg, [&dlg, button] {
            dlg.SetEditText(dlg.m_strText + QStringLiteral(" 原材料"));
            static_cast<QPushButton*>(FindDlgItem(&dlg, button))->click();
        });
        const int result = dlg.DoModal();
        EXPECT_EQ(result, button == 1 ? IDOK : IDCANCEL);
        EXPECT_EQ(home.ReadBytes("供应商类别.txt"),
                  button == 1 ? Gbk::Encode(QStringLiteral("全部\r\n 成品\r\n 原材料\r\n")) : original);
    }
}
