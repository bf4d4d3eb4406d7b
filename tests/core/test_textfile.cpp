// GBK settings files and their line ends.
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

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

TEST(TextFile, EveryLineEndReadsAsOne)
{
    CTempHome home;
    const QStringList want{QStringLiteral("一"), QStringLiteral("b"), QString(), QStringLiteral("c")};
    const QByteArray one = Gbk::Encode(QStringLiteral("一"));
    for (const QByteArray& eol : {QByteArray("\r"), QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r\r\n")}) {
        home.WriteBytes(QStringLiteral("f.txt"), one + eol + "b" + eol + eol + "c" + eol);
        EXPECT_EQ(TextFile::ReadLines(home.File(QStringLiteral("f.txt"))), want) << eol.toHex().toStdString();
    }
    // mixed ends in one file, the last line without one
    home.WriteBytes(QStringLiteral("f.txt"), one + "\rb\r\r\n\nc");
    EXPECT_EQ(TextFile::ReadLines(home.File(QStringLiteral("f.txt"))), want);
}

TEST(Gbk, ByteLimitsNeverSplitACharacter)
{
    EXPECT_EQ(Gbk::ByteLength(QStringLiteral("ab沙发")), 6);
    EXPECT_EQ(Gbk::LeftBytes(QStringLiteral("ab沙发"), 5), QStringLiteral("ab沙"));
    EXPECT_EQ(Gbk::LeftBytes(QStringLiteral("ab沙发"), 3), QStringLiteral("ab"));
    EXPECT_EQ(Gbk::LeftBytes(QStringLiteral("ab沙发"), 10), QStringLiteral("ab沙发"));
}

// A text that GBK cannot hold would come back with "?" in its place (a set named in Korean
// letters would then name another set): the writer refuses it and keeps the old file.
TEST(TextFile, TextsOutsideGbkAreRefusedAndTheOldFileStays)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("f.txt"));
    ASSERT_TRUE(TextFile::WriteText(path, QStringLiteral("旧公司")));
    for (const QString& text : {QStringLiteral("한국가구"), QStringLiteral("沙发\U0001F600")}) {
        EXPECT_FALSE(Gbk::CanEncode(text)) << text.toStdString();
        EXPECT_FALSE(TextFile::WriteLines(path, {QStringLiteral("一"), text}, LineEnd::CrLf)) << text.toStdString();
        EXPECT_FALSE(TextFile::WriteText(path, text));
        EXPECT_EQ(home.ReadBytes(QStringLiteral("f.txt")), Gbk::Encode(QStringLiteral("旧公司")));
        EXPECT_EQ(TextFile::CheckGbkText(text), QStringLiteral("文本中有不能存盘的字符：") + text);
    }
    EXPECT_TRUE(TextFile::CheckGbkText(QStringLiteral("示例家具 No.1")).isEmpty());
}

// Closing a screen writes its widths file each time: one that holds the same bytes is not
// written again (it keeps its time), one with other bytes is.
TEST(TextFile, AFileThatHoldsTheBytesAlreadyIsNotWrittenAgain)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("工序列表宽.txt"));
    ASSERT_TRUE(TextFile::WriteLines(path, {QStringLiteral("40"), QStringLiteral("0")}, LineEnd::CrCrLf));
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    auto stamp = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    };
    stamp();
    EXPECT_TRUE(TextFile::WriteLines(path, {QStringLiteral("40"), QStringLiteral("0")}, LineEnd::CrCrLf));
    EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // the same size, other bytes; then another size
    for (const QStringList& lines : {QStringList{QStringLiteral("41"), QStringLiteral("0")},
                                     QStringList{QStringLiteral("41"), QStringLiteral("0"), QStringLiteral("9")}}) {
        stamp();
        EXPECT_TRUE(TextFile::WriteLines(path, lines, LineEnd::CrCrLf));
        EXPECT_GT(QFileInfo(path).lastModified(), old.addDays(1));
        EXPECT_EQ(TextFile::ReadLines(path), lines);
    }
}
