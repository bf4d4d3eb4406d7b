// GBK settings files and their line ends.
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(TextFile, LineEndsOnDisk)
{
    CTempHome home;
    struct Case {
        LineEnd end;
        QByteArray bytes;
    } cases[] = {
        {LineEnd::CrCrLf, Gbk::Encode(QStringLiteral("沙发")) + "\r\r\n" + "b\r\r\n"},
        {LineEnd::CrLf, Gbk::Encode(QStringLiteral("沙发")) + "\r\nb\r\n"},
        {LineEnd::None, Gbk::Encode(QStringLiteral("沙发")) + "b"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TextFile::WriteLines(home.File(QStringLiteral("f.txt")), {QStringLiteral("沙发"), QStringLiteral("b")}, c.end));
        EXPECT_EQ(home.ReadBytes(QStringLiteral("f.txt")), c.bytes);
    }
}

TEST(TextFile, ReadsEveryLineEndBack)
{
    CTempHome home;
    home.WriteBytes(QStringLiteral("f.txt"), Gbk::Encode(QStringLiteral("一")) + "\r\r\n\r\n  \r\n" + "two  \n" + "3");
    EXPECT_EQ(TextFile::ReadLines(home.File(QStringLiteral("f.txt"))),
              (QStringList{QStringLiteral("一"), QString(), QStringLiteral("  "), QStringLiteral("two  "), QStringLiteral("3")}));
    EXPECT_EQ(TextFile::ReadNonBlankLines(home.File(QStringLiteral("f.txt"))),
              (QStringList{QStringLiteral("一"), QStringLiteral("two"), QStringLiteral("3")}));
    bool ok = true;
    EXPECT_TRUE(TextFile::ReadLines(home.File(QStringLiteral("missing.txt")), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(Gbk, ByteLimitsNeverSplitACharacter)
{
    EXPECT_EQ(Gbk::ByteLength(QStringLiteral("ab沙发")), 6);
    EXPECT_EQ(Gbk::LeftBytes(QStringLiteral("ab沙发"), 5), QStringLiteral("ab沙"));
    EXPECT_EQ(Gbk::LeftBytes(QStringLiteral("ab沙发"), 3), QStringLiteral("ab"));
    EXPECT_EQ(Gbk::LeftBytes(QStringLiteral("ab沙发"), 10), QStringLiteral("ab沙发"));
}
