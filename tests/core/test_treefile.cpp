// Category tree files: reading the outline and the operator's filtered copy.
#include "core/AccountSets.h"
#include "core/Gbk.h"
#include "core/OperatorFiles.h"
#include "core/TreeFile.h"
#include "support/AppFixture.h"
#include "support/TreeOutlineCases.h"

#include <QDir>
#include <QDirIterator>

namespace {

// Checks how an indented category outline becomes a node tree, how an operator's copy is cut down
// by warehouse, that names used in paths stay inside their folder, and that writing the operation
// log clears old rows. Load puts an outline into the test's home folder as GBK and reads it back;
// Outline flattens the tree into one string to compare. The later tests work through the global
// theApp, whose user name, set prefix and data folder are shared state, so a test that changes
// them resets them at its end.
class TreeFileTest : public AppFixture {
protected:
    TreeFile::Tree Load(const QString& text)
    {
        m_home.WriteBytes(QStringLiteral("类别.txt"), Gbk::Encode(text));
        return TreeFile::Read(m_home.File(QStringLiteral("类别.txt")));
    }
    // "root(a(b),c)" style outline of the tree
    static QString Outline(const TreeFile::Tree& tree, int node = 0)
    {
        // Goes depth first from node 0, and a leaf gets no brackets: 全部 holding 一仓 (with 沙发 below
        // it) and 通用 gives 全部(一仓(沙发),通用).
        QString s = tree.nodes[node].text;
        const QVector<int> children = tree.Children(node);
        if (!children.isEmpty()) {
            QStringList kids;
            for (int child : children)
                kids << Outline(tree, child);
            s += QLatin1Char('(') + kids.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return s;
    }
};

} // namespace

// The reading needs no window (common/TreeWidgetFile.h shows the same tree in a widget).
TEST_F(TreeFileTest, ReadsTheIndentedOutline)
{
    for (const TreeOutlineCase& c : kTreeOutlineCases) {
        const TreeFile::Tree tree = Load(QString::fromUtf8(c.file));
        // Outline reads nodes[0] without a check, so an empty tree has to stop the test here.
        ASSERT_FALSE(tree.nodes.isEmpty());
        EXPECT_EQ(Outline(tree), QString::fromUtf8(c.outline)) << c.file;
        // Only the presence of a warning is compared, not its wording, so c.warnings has to be 0
        // or 1.
        EXPECT_EQ(tree.warning.isEmpty() ? 0 : 1, c.warnings) << c.file;
        // the same file saved as UTF-8 by an editor
        m_home.WriteBytes(QStringLiteral("类别.txt"), QByteArray(c.file));
        // Nothing tells Read which encoding it gets; it has to find out from the bytes and give
        // the same tree for both.
        EXPECT_EQ(Outline(TreeFile::Read(m_home.File(QStringLiteral("类别.txt")))), QString::fromUtf8(c.outline))
            << "UTF-8: " << c.file;
    }
    const TreeFile::Tree missing = TreeFile::Read(m_home.File(QStringLiteral("无此文件.txt")));
    // A missing file still gives a root without children, and no warning.
    EXPECT_EQ(Outline(missing), QStringLiteral("全部"));
    EXPECT_TRUE(missing.warning.isEmpty());
    EXPECT_TRUE(m_messages.isEmpty()); // reading shows nothing
}

TEST_F(TreeFileTest, OperatorCopyLeavesOutForbiddenWarehouses)
{
    // The outline below holds warehouse names, not codes, so the names set here must match its
    // lines.
    g_nWarehouseCount = 2;
    g_strWarehouseCode[0] = QStringLiteral("001");
    g_strWarehouseName[0] = QStringLiteral("一仓");
    g_strWarehouseCode[1] = QStringLiteral("002");
    g_strWarehouseName[1] = QStringLiteral("二仓");
    theApp.m_strUser = QStringLiteral("张三");
    m_home.WriteBytes(QStringLiteral("产品类别.txt"),
                      Gbk::Encode(QStringLiteral("全部\r\n 一仓\r\n  沙发\r\n\r\n 二仓\r\n  椅子\r\n   木椅\r\n 通用\r\n  配件\r\n")));
    // Flag i belongs to warehouse i: 一仓 is allowed, 二仓 is not. 二仓 goes with everything indented
    // deeper, down to 木椅, while 通用 names no warehouse and stays. The blank line is dropped too.
    theApp.WriteOperatorTreeCopy(QStringLiteral("产品类别.txt"), {true, false, false, false, false, false, false, false});
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("张三产品类别.txt")),
              Gbk::Encode(QStringLiteral("全部\r\n 一仓\r\n  沙发\r\n 通用\r\n  配件\r\n")));
    theApp.m_strUser.clear();
}

// An operator's name comes from the database (a restored copy, the server): a name that is
// no plain file name part puts no file anywhere, nor does the account set's name.
TEST_F(TreeFileTest, NamesFromTheDatabaseNeverLeadOutOfTheirFolder)
{
    // The data folder lies one level down, so a copy that escaped by one "../" would still land
    // where listing sees it.
    ASSERT_TRUE(QDir().mkpath(m_home.Dir() + QStringLiteral("数据")));
    theApp.m_strDataDir = m_home.Dir() + QStringLiteral("数据/");
    const QByteArray tree = Gbk::Encode(QStringLiteral("全部\r\n 通用\r\n"));
    m_home.WriteBytes(QStringLiteral("数据/产品类别.txt"), tree);
    const auto listing = [this] {
        QStringList all;
        QDirIterator it(m_home.Dir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        // The iterator promises no order; sorting makes two listings comparable.
        all.sort();
        return all;
    };
    const QStringList before = listing();
    // a copy's target is a file directly in the data folder or the program folder
    const auto InFolder = [](const QString& path) {
        // cleanPath folds ".." away first, so 数据/../../x is judged by the folder it ends in. Both
        // folders must end in a slash to match.
        const QString folder = QFileInfo(QDir::cleanPath(path)).absolutePath() + QLatin1Char('/');
        return folder == theApp.m_strDataDir || folder == theApp.m_strAppDir;
    };
    // Parent steps, both kinds of slash, a control character, a right-to-left override and no name
    // at all. With an empty name in front, the copy's path would be that of the shared tree
    // itself.
    for (const char* name : {"../逃逸", "..", "a/b", "x\\y", "..\\逃逸", "\x01控制", "\u202e反转", ""}) {
        theApp.m_strUser = QString::fromUtf8(name);
        EXPECT_TRUE(theApp.OperatorCopyPath(theApp.m_strDataDir, QStringLiteral("产品类别.txt")).isEmpty()) << name;
        theApp.WriteOperatorTreeCopy(QStringLiteral("产品类别.txt"), {true, true, true, true, true, true, true, true});
        EXPECT_EQ(listing(), before) << name;
        // The listing shows only new or missing files; the bytes show that the tree was not
        // overwritten.
        EXPECT_EQ(m_home.ReadBytes(QStringLiteral("数据/产品类别.txt")), tree) << name;
        EXPECT_TRUE(OperatorFiles::CreationCopies(theApp).isEmpty()) << name;
        // Unlike CreationCopies, this list may still hold entries for such a name, so only their
        // targets are checked.
        for (const auto& [from, to] : OperatorFiles::ExitCopies(theApp))
            EXPECT_TRUE(InFolder(to)) << name << " " << to.toStdString();
    }
    // a set name from the working files' owner file (a file the server may hand out)
    theApp.m_strUser = QStringLiteral("张三");
    m_home.WriteBytes(QStringLiteral("数据/") + AccountSets::OwnerFileName(), Gbk::Encode(QStringLiteral("../../逃逸")));
    EXPECT_EQ(AccountSets::WorkingFilesOwner(theApp), QString());
    EXPECT_TRUE(AccountSets::SetCopyPath(theApp, QStringLiteral("../逃逸"), QStringLiteral("Info.txt")).isEmpty());
    EXPECT_TRUE(AccountSets::DatabasePath(theApp, QStringLiteral("../逃逸")).isEmpty());
    // The set prefix is a second way into the targets, so the name must not appear in them at all.
    theApp.m_strSetPrefix = QStringLiteral("../逃逸");
    for (const auto& [from, to] : OperatorFiles::ExitCopies(theApp))
        EXPECT_TRUE(InFolder(to) && !to.contains(QStringLiteral("逃逸"))) << to.toStdString();
    theApp.m_strSetPrefix.clear();
    // a plain name gets its copy beside the tree
    theApp.WriteOperatorTreeCopy(QStringLiteral("产品类别.txt"), {true, true, true, true, true, true, true, true});
    // The user is still 张三 and every flag is true, so nothing is filtered and the copy equals the
    // tree.
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("数据/张三产品类别.txt")), tree);
    theApp.m_strUser.clear();
    theApp.m_strDataDir = m_home.Dir();
}

TEST_F(TreeFileTest, OperationLogRecyclesOldRows)
{
    theApp.WriteOperationLog(QStringLiteral("张三"), QStringLiteral("登录"), QStringLiteral("a"));
    theApp.WriteOperationLog(QStringLiteral("张三"), QStringLiteral("登录"), QStringLiteral("b"));
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 操作记录")).toInt(), 2);
    const QString old = QDateTime::currentDateTime().addDays(-8).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString recent = QDateTime::currentDateTime().addDays(-6).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // WriteOperationLog takes no time, so the rows are aged by hand: a to 8 days, b to 6.
    Db().Execute(QStringLiteral("UPDATE 操作记录 SET 日期=? WHERE 操作内容='a'"), {old});
    Db().Execute(QStringLiteral("UPDATE 操作记录 SET 日期=? WHERE 操作内容='b'"), {recent});
    theApp.WriteOperationLog(QStringLiteral("李四"), QStringLiteral("退出"), QStringLiteral("c"));
    // The third write removes a, keeps b and adds c, so the count is 2 again; the next two checks
    // tell which rows they are.
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 操作记录")).toInt(), 2);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT count(*) FROM 操作记录 WHERE 操作内容='b'")).toInt(), 1);
    EXPECT_EQ(Db().QueryValue(QStringLiteral("SELECT 操作员 FROM 操作记录 WHERE 操作内容='c'")).toString(),
              QStringLiteral("李四"));
}
