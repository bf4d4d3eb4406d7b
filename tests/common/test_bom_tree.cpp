// The bill-of-materials tree: which line becomes whose child, and the root text.
#include "common/BomTree.h"

#include "core/Gbk.h"
#include "core/VendaronApp.h"
#include "support/Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// "root(a(b),c)" with each item's depth: "a1".
QString Describe(const CBomNode& n)
{
    // The root shows its whole text, an item only what stands before "[". The number is the level
    // in the tree, not the count of blanks: "    b[3]:1" below " a[2]:1" prints as b2.
    QString s = n.IsRoot() ? n.text : n.text.left(n.text.indexOf(QLatin1Char('['))) + QString::number(n.depth);
    if (n.HasChildren()) {
        QStringList kids;
        for (const auto& c : n.children)
            kids << Describe(*c);
        s += U("(") + kids.join(U(",")) + U(")");
    }
    return s;
}

// LoadBomTree takes no folder and reads below theApp.m_strDataDir, so each test points that shared
// setting at its own temporary folder and puts the old value back afterwards.
class BomTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDir = theApp.m_strDataDir;
        theApp.m_strDataDir = m_dir.path() + U("/");
        QDir().mkpath(theApp.m_strDataDir + U("成本核算"));
    }
    void TearDown() override { theApp.m_strDataDir = m_oldDir; }
    CBomTree Load(const QStringList& lines, const QString& fallback = U("柜子"), bool* opened = nullptr)
    {
        // The name and code in the file name must match the ones passed to LoadBomTree below. Each
        // call overwrites the file of the call before.
        QFile f(theApp.m_strDataDir + U("成本核算/柜子[1].txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Gbk::Encode(lines.join(U("\r\n")) + U("\r\n")));
        // Closed before loading, so that the buffered bytes are in the file when it is read.
        f.close();
        return LoadBomTree(U("柜子"), U("1"), fallback, opened);
    }
    QTemporaryDir m_dir;
    QString m_oldDir;
};

TEST_F(BomTreeTest, ParentIsTheNearestEarlierLineIndentedLess)
{
    // In the middle-indent case c has two blanks: b above it has four, which is not less, so the
    // search goes on to a with one, and c becomes a's child. d has one blank like a, so only the
    // root is left for it.
    struct Case {
        const char* what;
        QStringList lines;
        const char* tree;
    } cases[] = {
        {"two blanks after one: a child", {U("柜"), U(" a[2]:1"), U("  b[3]:1")}, "柜(a1(b2))"},
        {"four blanks after one: one level deeper", {U("柜"), U(" a[2]:1"), U("    b[3]:1")}, "柜(a1(b2))"},
        {"two full-width blanks alike after an unindented line: siblings",
         {U("柜"), U("a[2]:1"), U("　b[3]:1"), U("　c[4]:1")}, "柜(a1(b2,c2))"},
        {"alike after a jump: siblings", {U("柜"), U(" a[2]:1"), U("    b[3]:1"), U("    c[4]:1")}, "柜(a1(b2,c2))"},
        {"back to a middle indent: under the nearest line indented less",
         {U("柜"), U(" a[2]:1"), U("    b[3]:1"), U("  c[4]:1"), U(" d[5]:1")}, "柜(a1(b2,c2),d1)"},
        {"category lines skipped", {U("柜"), U("板材"), U(" a[2]:1"), U(" 五金"), U(" b[3]:1")}, "柜(a1,b1)"},
    };
    for (const Case& c : cases) {
        bool opened = false;
        const CBomTree tree = Load(c.lines, U("柜子"), &opened);
        EXPECT_TRUE(opened) << c.what;
        EXPECT_EQ(Describe(tree.Root()), U(c.tree)) << c.what;
    }
}

TEST_F(BomTreeTest, FallbackRootText)
{
    // The file opens but its first line is empty, so the root takes the fallback text.
    EXPECT_EQ(Load({U(""), U(" a[2]:1")}, U("衣柜")).Root().text, U("衣柜"));
    // Starts as true so that the false below must have been written by LoadBomTree.
    bool opened = true;
    const CBomTree none = LoadBomTree(U("没有"), U("9"), U("全部"), &opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(none.Root().text, U("全部"));
    EXPECT_FALSE(none.Root().HasChildren());
}

TEST(BomItemParse, HeadNameCodeQuantityAndUnitWord)
{
    const BomItemParts p = ParseBomItem(U("木板[12]:3.5张 备注"));
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.name, U("木板"));
    EXPECT_EQ(p.code, U("12"));
    EXPECT_DOUBLE_EQ(p.qty, 3.5);
    EXPECT_EQ(p.unitWord, U("张"));
    // Brackets after the ":" do not make an item, yet head still holds the text before the ":".
    const BomItemParts bad = ParseBomItem(U("木板:3[注]"));
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.head, U("木板"));
}

} // namespace
