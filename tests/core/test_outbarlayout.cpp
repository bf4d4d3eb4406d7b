// The outlook bar's navigation layout: the operator's file, the built-in layouts, and the
// captions the home-view buttons take.
#include "core/Gbk.h"
#include "core/OutbarLayout.h"
#include "core/OutbarModel.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace OutbarLayoutRules;

namespace {

// Gives the captions of a folder as a list, so that one comparison covers their order and number
// as well.
QStringList Texts(const OutbarLayoutFolder& f)
{
    QStringList out;
    for (const auto& i : f.items)
        out << i.text;
    return out;
}

QVector<int> Icons(const OutbarLayoutFolder& f)
{
    QVector<int> out;
    for (const auto& i : f.items)
        out << i.image;
    return out;
}

TEST(OutbarLayout, OperatorFileFoldersItemsAndCyclingIcons)
{
    // A line without indentation opens a folder, and an indented line adds an item to the folder
    // opened last. Empty and blank lines neither open a folder nor end one.
    const QStringList lines{
        "  孤儿",            // an item before any folder: ignored
        "进货",
        "  进货",
        "\u3000进货查询",     // full-width indentation
        "",
        "   ",
        "销售",
    };
    // 销售 is the last folder opened, so the nine extra lines all go into it. Nine is more than the
    // seven icons, which makes the numbering wrap.
    QStringList withNine = lines;
    for (int i = 1; i <= 9; ++i)
        withNine << QStringLiteral("  项%1").arg(i);
    const OutbarLayout layout = ParseLayoutLines(withNine);
    ASSERT_EQ(layout.folders.size(), 2);
    // The file already gives two folders, so no system folder is added. Each folder's data is its
    // position.
    EXPECT_FALSE(layout.addedSystemFolder);
    EXPECT_EQ(layout.folders[0].name, "进货");
    EXPECT_EQ(layout.folders[0].data, 0);
    EXPECT_EQ(Texts(layout.folders[0]), (QStringList{"进货", "进货查询"}));
    EXPECT_EQ(Icons(layout.folders[0]), (QVector<int>{0, 1}));
    EXPECT_EQ(layout.folders[1].name, "销售");
    EXPECT_EQ(layout.folders[1].data, 1);
    EXPECT_EQ(Icons(layout.folders[1]), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 0, 1}))
        << "icons start at 0 in each folder and cycle through the seven large icons";
    // Index 7 is the eighth item, the first one to get icon 0 again.
    EXPECT_EQ(layout.folders[1].items[7].text, "项8");
}

// The rule follows the GBK bytes. A leading run of ASCII blanks goes first, then characters whose
// first byte is A1, such as the full-width blank A1 A1. Removal then stops, so an ASCII blank
// behind a full-width one remains in the text.
TEST(OutbarLayout, IndentationRemovesOnlyLeadingBlanksAndA1Characters)
{
    struct Case {
        QString line;
        QString expected;
        bool indented;
    };
    const Case cases[] = {
        {"进货", "进货", false},
        {"进货  ", "进货  ", false},                 // trailing blanks stay
        {"  进货", "进货", true},
        {"\u3000\u3000进货", "进货", true},
        {"\u3000 进货", " 进货", true},             // an ASCII blank after a full-width one stays
        {"  \u3000进货 ", "进货 ", true},
        {"\u3001进货", "进货", true},               // "、" is led by 0xA1 too
        {"\u3000", "", true},
    };
    for (const Case& c : cases) {
        // Starts as false for every row, so a true from the row before cannot carry over.
        bool indented = false;
        EXPECT_EQ(StripLayoutIndent(c.line, indented), c.expected) << c.line.toStdString();
        EXPECT_EQ(indented, c.indented) << c.line.toStdString();
    }
}

TEST(OutbarLayout, OneFolderGetsSystemFolderAndItsCaptionsAreEmptied)
{
    CTempHome home;
    // The file holds a single folder, which is the case that makes the loader add a second one.
    const QByteArray file = Gbk::Encode(QStringLiteral("订单\r\n  订单\r\n  订单查询\r\n"));
    home.WriteBytes(QStringLiteral("张三Config.txt"), file);

    // The loader works on the global application object, so the test keeps its folder and user and
    // puts them back at the end.
    CVendaronApp& app = theApp;
    const QString oldDir = app.m_strAppDir, oldUser = app.m_strUser;
    app.m_strAppDir = home.Dir();
    app.m_strUser = QStringLiteral("张三");
    // Fills all 200 captions with recognizable values, so that the test can tell which ones
    // loading empties.
    for (int i = 0; i < 200; ++i)
        app.m_strOutbarItem[i] = QStringLiteral("c%1").arg(i);

    // The rights value 5 is not the administrator's, so the file named after the user is read.
    const OutbarLayout layout = LoadLayoutForApp(app, 5);
    ASSERT_EQ(layout.folders.size(), 2);
    EXPECT_TRUE(layout.addedSystemFolder);
    EXPECT_EQ(layout.folders[1].name, "系统");
    EXPECT_EQ(layout.folders[1].data, 1);
    EXPECT_TRUE(layout.folders[1].items.isEmpty());
    // Each folder owns 20 captions, so folder 1 has entries 20 to 39. Their neighbours 19 and 40
    // must keep their text.
    for (int i = 20; i < 40; ++i)
        EXPECT_TRUE(app.m_strOutbarItem[i].isEmpty()) << i;
    EXPECT_EQ(app.m_strOutbarItem[19], "c19");
    EXPECT_EQ(app.m_strOutbarItem[40], "c40");
    EXPECT_EQ(HomeButtonCaptions(app.m_strOutbarItem, 1), QStringList(20, QString()));

    app.m_strAppDir = oldDir;
    app.m_strUser = oldUser;
    // Empties the filled captions, so that they do not reach a later test through the global
    // object.
    for (QString& s : app.m_strOutbarItem)
        s.clear();
}

TEST(OutbarLayout, AdministratorGetsBuiltInLayoutAlthoughFileExists)
{
    CTempHome home;
    home.WriteBytes(QStringLiteral("adminConfig.txt"), Gbk::Encode(QStringLiteral("甲\r\n  一\r\n乙\r\n")));
    // Both loads use the same folder and the same name "admin"; only the rights differ. With
    // RIGHTS_ADMIN the file is passed over, with 3 it is used, so the rights decide and not the
    // name.
    const OutbarLayout admin = LoadLayout(home.Dir(), "admin", RIGHTS_ADMIN, true, QString());
    const OutbarLayout builtIn = BuiltInLayout(true, QString());
    EXPECT_EQ(admin.folders, builtIn.folders);
    const OutbarLayout other = LoadLayout(home.Dir(), "admin", 3, true, QString());
    ASSERT_EQ(other.folders.size(), 2);
    EXPECT_EQ(other.folders[0].name, "甲");
    EXPECT_EQ(LoadLayout(home.Dir(), "nobody", 3, true, QString()).folders, builtIn.folders)
        << "no layout file: the built-in layout";
}

TEST(OutbarLayout, BuiltInLayoutsOfBothEditions)
{
    // The first argument chooses the edition: true gives seven folders, false gives ten.
    const OutbarLayout trading = BuiltInLayout(true, QString());
    ASSERT_EQ(trading.folders.size(), 7);
    EXPECT_EQ(trading.folders[3].name, "财务");
    EXPECT_EQ(trading.folders[3].items.size(), 4);
    EXPECT_EQ(trading.folders[4].items.size(), 8);
    EXPECT_EQ(trading.folders[4].items[7], (OutbarLayoutItem{"员工工资", 4}));

    const OutbarLayout production = BuiltInLayout(false, QString());
    ASSERT_EQ(production.folders.size(), 10);
    EXPECT_EQ(Texts(production.folders[0]), (QStringList{"订单", "订单查询", "生产单查询", "我的查询"}));
    // Built-in items carry their own icon numbers: the fourth item has icon 5, not the 3 that
    // counting by position in an operator's file would give.
    EXPECT_EQ(Icons(production.folders[0]), (QVector<int>{0, 1, 2, 5}));
    // The second argument can extend the production layout. With this value two items are inserted
    // before 我的查询, so the first folder grows from four items to six.
    const OutbarLayout lumeo = BuiltInLayout(false, "Lumeo家具");
    EXPECT_EQ(Texts(lumeo.folders[0]),
              (QStringList{"订单", "订单查询", "生产单查询", "装修单", "装修单查询", "我的查询"}));
    EXPECT_EQ(production.folders[9].data, 9);
}

TEST(OutbarLayout, FillModelAddsFoldersAndItems)
{
    COutbarModel model;
    FillModel(model, BuiltInLayout(true, QString()));
    EXPECT_EQ(model.FolderCount(), 7);
    // Item calls on the model refer to the selected folder, so folder 2 has to be selected before
    // its items are counted or read. Index 5 is the last of its six.
    model.SelectFolder(2);
    EXPECT_EQ(model.ItemCount(), 6);
    EXPECT_EQ(model.GetFolderItemText(5), "出入库查询");
    EXPECT_EQ(model.Item(5)->image, 5);
    EXPECT_EQ(model.Folder(2)->data, 2);
}

TEST(OutbarLayout, HomeButtonsTakeTheFolderCaptionsFromTheCaptionTable)
{
    QString table[200];
    // Folder 2 starts at entry 2 * 20 = 40. Only seven of its 20 entries are filled, so the
    // captions from index 7 on must come back empty.
    for (int i = 0; i < 7; ++i)
        table[40 + i] = QStringLiteral("钮%1").arg(i);
    const QStringList captions = HomeButtonCaptions(table, 2);
    ASSERT_EQ(captions.size(), 20);
    EXPECT_EQ(captions[0], "钮0");
    EXPECT_EQ(captions[6], "钮6");
    EXPECT_TRUE(captions[7].isEmpty());
    // Folder 10 would start at entry 200, just past the end of the table, and -1 before its
    // beginning. Both must give 20 empty captions without reading the table.
    EXPECT_EQ(HomeButtonCaptions(table, 10), QStringList(20, QString())) << "no captions beyond folder 9";
    EXPECT_EQ(HomeButtonCaptions(table, -1), QStringList(20, QString()));
}

} // namespace

// A "Config.txt" whose item is indented by 2 MB of full-width blanks (a mistyped
// indentation) still gives that item. (Its reading time is measured in
// bench/layout_bench.cpp.)
TEST(OutbarLayout, ItemIndentedByALongRunOfFullWidthBlanks)
{
    QByteArray blanks;
    // 1024 * 1024 blanks of two bytes each make the 2 MB.
    for (int i = 0; i < 1024 * 1024; ++i)
        blanks += "\xa1\xa1"; // "　"
    CTempHome home;
    home.WriteBytes(QStringLiteral("Config.txt"), QByteArray("\xbd\xf8\xbb\xf5\r\n") + blanks + "\xbd\xf8\xbb\xf5\r\n"); // 进货
    // Goes through the file reader as well as the parser, so the long line also has to survive
    // reading and GBK decoding.
    const OutbarLayout layout = ParseLayoutLines(TextFile::ReadLines(home.File(QStringLiteral("Config.txt"))));
    ASSERT_EQ(layout.folders.size(), 2); // and the system folder
    // The run of blanks must count as indentation only: one item with the bare caption, not a
    // folder and not an empty item.
    ASSERT_EQ(layout.folders[0].items.size(), 1);
    EXPECT_EQ(layout.folders[0].items[0].text, QStringLiteral("进货"));
}
