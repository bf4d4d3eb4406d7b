// The labels of the new-party card and its label files.
#include "masterdata/PartyCard.h"

#include "core/TextFile.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace PartyCard;

// An empty list of lines stands for a label file that is not there. The first eight labels are
// compared, and VisibleRows must give the same eight.
TEST(PartyCard, SupplierCardWithoutFileShowsEightBuiltInLabels)
{
    const QStringList l = Labels(QStringLiteral("供应商"), {});
    EXPECT_EQ(l.mid(0, 8).join(QLatin1Char(',')), QStringLiteral("供应商类别,供应商,电话,地址,联系人,职务,网址,备注"));
    EXPECT_EQ(VisibleRows(QStringLiteral("供应商")), 8);
}

TEST(PartyCard, CustomerFileLinesReachTheirLabels)
{
    QStringList lines = DefaultLines(QStringLiteral("客户"));
    lines[2] = QStringLiteral("姓名");
    lines[13] = QStringLiteral("说明");
    const QStringList l = Labels(QStringLiteral("客户"), lines);
    EXPECT_EQ(l[1], QStringLiteral("姓名"));
    EXPECT_EQ(l[2], QStringLiteral("单位"));
    EXPECT_EQ(l[10], QStringLiteral("说明"));

    // a short file changes only the first labels
    const QStringList s = Labels(QStringLiteral("客户"), {QStringLiteral("x"), QStringLiteral("类"), QStringLiteral("名")});
    // The first line, "x", reaches no label, so three lines change two labels and the third keeps
    // its built-in text.
    EXPECT_EQ(s[0], QStringLiteral("类"));
    EXPECT_EQ(s[1], QStringLiteral("名"));
    EXPECT_EQ(s[2], QStringLiteral("单位"));
}

TEST(PartyCard, EditingCreatesTheDefaultFileOnlyWhenMissing)
{
    CTempHome home;
    const QString path = LabelFilePath(home.Dir(), QStringLiteral("客户"));
    ASSERT_TRUE(EnsureLabelFile(path, QStringLiteral("客户")));
    const QStringList lines = TextFile::ReadLines(path);
    EXPECT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], QStringLiteral("客户编码(勿改)"));
    // The line ends are compared as raw bytes; ReadLines above still has to give the first line
    // without a stray carriage return.
    EXPECT_TRUE(home.ReadBytes(QStringLiteral("客户显示字段.txt")).endsWith("\r\r\n"));

    // A file that is already there counts as success and keeps its bytes, even though it has one
    // line and none of the default ones.
    home.WriteBytes(QStringLiteral("供应商显示字段.txt"), "mine\r\n");
    ASSERT_TRUE(EnsureLabelFile(LabelFilePath(home.Dir(), QStringLiteral("供应商")), QStringLiteral("供应商")));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("供应商显示字段.txt")), QByteArray("mine\r\n"));
}
