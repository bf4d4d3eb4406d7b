// Bill-of-materials files: item lines, depths, units and the safe file path.
#include "common/BomFile.h"

#include "core/Gbk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Feeds GBK text to the line parser and to the file reader and checks the items that come back. G
// turns this source's UTF-8 literals into the GBK bytes both of them read. The table goes through
// ParseBomLine alone; the later tests write files into a temporary home and call ReadBomItems,
// which finds its file from a folder, a product name and a code.
QByteArray G(const char* utf8) { return Gbk::Encode(QString::fromUtf8(utf8)); }

// One line and what it should parse to; the columns after item count only when item is true.
struct LineCase {
    const char* line; // UTF-8, written as GBK
    bool item;
    const char* name;
    qint64 code;
    double quantity;
    const char* unit;
    int depth;
};

const LineCase kLines[] = {
    {"腿[12]:4", true, "腿", 12, 4, "", 0},
    {"腿[12]:4个", true, "腿", 12, 4, "个", 0},
    {" 腿[12]:2.5个 另注", true, "腿", 12, 2.5, "个", 1},
    {"    座[7]:1 ", true, "座", 7, 1, "", 4},
    {"　座[7]:1", true, "座", 7, 1, "", 2},            // a full-width blank is two levels
    {" 　座[7]:1", true, "座", 7, 1, "", 3},
    {"座[ 7 ]: 3张", true, "座", 7, 3, "张", 0},
    {"座[7]:张", true, "座", 7, 0, "张", 0},           // no number: quantity 0
    {"座[7]:1.2.3", true, "座", 7, 1.2, "", 0},         // the number as far as it reads
    {"木料类", false, "", 0, 0, "", 0},                 // category line
    {"木料类:3", false, "", 0, 0, "", 0},
    {"座[7]", false, "", 0, 0, "", 0},                  // no ":"
    {"座:[7]1", false, "", 0, 0, "", 0},                // brackets after ":"
    {"座[x7]:1", false, "", 0, 0, "", 0},               // code is no number
    {"座[1 OR 1=1]:1", false, "", 0, 0, "", 0},
    {"座]7[:1", false, "", 0, 0, "", 0},
    {"", false, "", 0, 0, "", 0},
};

} // namespace

TEST(BomFile, ParsesLinesTable)
{
    for (const LineCase& c : kLines) {
        BomItem item;
        const bool ok = ParseBomLine(G(c.line), item);
        ASSERT_EQ(ok, c.item) << c.line;
        if (!ok)
            continue;
        EXPECT_EQ(item.name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(item.code, c.code) << c.line;
        EXPECT_DOUBLE_EQ(item.quantity, c.quantity) << c.line;
        EXPECT_EQ(item.unit, QString::fromUtf8(c.unit)) << c.line;
        EXPECT_EQ(item.depth, c.depth) << c.line;
    }
}

TEST(BomFile, ReadsFileSkippingRootAndCategories)
{
    CTempHome home;
    QDir(home.Dir()).mkpath(QStringLiteral("成本核算"));
    // The first line reads like an item but becomes the root, and 木料 and the empty line are passed
    // over, so three items remain: codes 12, 30 and 7.
    home.WriteBytes(QStringLiteral("成本核算/沙发[5].txt"),
                    G("沙发[5]:1\r\n木料\r\n 腿[12]:4个\r\n  螺钉[30]:8\r\n\r\n 座[7]:1\r\n"));
    const BomItems bom = ReadBomItems(home.Dir(), QStringLiteral("沙发"), QStringLiteral("5"));
    ASSERT_TRUE(bom.found);
    EXPECT_EQ(bom.root, QStringLiteral("沙发[5]:1"));
    ASSERT_EQ(bom.items.size(), 3);
    EXPECT_EQ(bom.items[0].code, 12);
    EXPECT_EQ(bom.items[1].code, 30);
    EXPECT_EQ(bom.items[1].depth, 2);
    EXPECT_EQ(bom.items[2].name, QStringLiteral("座"));
    EXPECT_EQ(bom.items[2].depth, 1);
}

TEST(BomFile, NoFileForMissingOrUnsafeNames)
{
    CTempHome home;
    QDir(home.Dir()).mkpath(QStringLiteral("成本核算"));
    // This file really exists one level above 成本核算, where "../outside" would lead; found is
    // therefore false because the name is refused, not because the file is absent.
    home.WriteBytes(QStringLiteral("outside[5].txt"), G("x\r\n腿[12]:4\r\n"));
    EXPECT_FALSE(ReadBomItems(home.Dir(), QStringLiteral("沙发"), QStringLiteral("5")).found);
    EXPECT_FALSE(ReadBomItems(home.Dir(), QStringLiteral("../outside"), QStringLiteral("5")).found);
    EXPECT_FALSE(ReadBomItems(home.Dir(), QStringLiteral("a/b"), QStringLiteral("5")).found);
    EXPECT_FALSE(ReadBomItems(home.Dir(), QStringLiteral("a\\b"), QStringLiteral("5")).found);
    EXPECT_FALSE(ReadBomItems(home.Dir(), QStringLiteral(".."), QStringLiteral("5")).found);
    EXPECT_TRUE(BomFilePath(home.Dir(), QStringLiteral("x/y"), QStringLiteral("5")).isEmpty());
    // Blanks around the name are trimmed, and the folder's closing slash is not doubled.
    EXPECT_EQ(BomFilePath(QStringLiteral("/d/"), QStringLiteral(" 沙发 "), QStringLiteral("5")),
              QStringLiteral("/d/成本核算/沙发[5].txt"));
}
