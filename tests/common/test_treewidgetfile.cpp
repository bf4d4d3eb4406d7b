// A category tree file shown in a tree widget, and the path of an item.
#include "common/TreeWidgetFile.h"
#include "core/Gbk.h"
#include "support/AppFixture.h"
#include "support/TreeOutlineCases.h"

#include <QTreeWidget>

namespace {

class TreeWidgetFileTest : public AppFixture {
protected:
    QTreeWidgetItem* Load(const QString& text)
    {
        // Every call overwrites the same file and loads it into the same tree member, so a test
        // can go through many cases with one widget.
        m_home.WriteBytes(QStringLiteral("类别.txt"), Gbk::Encode(text));
        QTreeWidgetItem* root = nullptr;
        LoadTreeFile(&tree, root, m_home.File(QStringLiteral("类别.txt")));
        return root;
    }
    // "root(a(b),c)" style outline of the tree
    static QString Outline(QTreeWidgetItem* item)
    {
        QString s = item->text(0);
        // A leaf gives its bare text, and children are added by recursion: 成品 holding 沙发, next to
        // 原材料, under 全部 gives "全部(成品(沙发),原材料)".
        if (item->childCount()) {
            QStringList kids;
            for (int i = 0; i < item->childCount(); ++i)
                kids << Outline(item->child(i));
            s += QLatin1Char('(') + kids.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return s;
    }
    QTreeWidget tree;
};

} // namespace

TEST_F(TreeWidgetFileTest, LoadsTheIndentedOutline)
{
    for (const TreeOutlineCase& c : kTreeOutlineCases) {
        // Cleared before each load so that the count below covers the warnings of this case alone.
        m_messages.clear();
        QTreeWidgetItem* root = Load(QString::fromUtf8(c.file));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Outline(root), QString::fromUtf8(c.outline)) << c.file;
        EXPECT_EQ(m_messages.size(), c.warnings) << c.file;
    }
    m_messages.clear();
    QTreeWidgetItem* root = nullptr;
    LoadTreeFile(&tree, root, m_home.File(QStringLiteral("无此文件.txt")));
    // A missing file is no error: the tree still gets a root named 全部, and no message is shown.
    EXPECT_EQ(Outline(root), QStringLiteral("全部"));
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(TreeWidgetFileTest, PathsJoinTheItemsBelowTheStop)
{
    QTreeWidgetItem* root = Load(QStringLiteral("全部\r\n 成品\r\n  沙发\r\n"));
    QTreeWidgetItem* sofa = root->child(0)->child(0);
    // Texts are joined from the top down with no separator. The stop item itself is left out, so
    // asking for the stop gives an empty path, and a null stop includes the root.
    EXPECT_EQ(GetTreeItemPath(sofa, root, &tree), QStringLiteral("成品沙发"));
    EXPECT_EQ(GetTreeItemPath(root, root, &tree), QString());
    EXPECT_EQ(GetTreeItemPath(sofa, nullptr, &tree), QStringLiteral("全部成品沙发"));
}
