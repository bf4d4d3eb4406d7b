// Settings text files: GBK and an operator's UTF-8, their line ends, and files written together.
#include "core/Backup.h"
#include "core/Gbk.h"
#include "core/TextFile.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Writing what a file holds already leaves the file itself in place (a rewrite would put a
// new file there); other bytes replace it.
TEST(TextFile, AFileThatHoldsTheBytesAlreadyIsNotWrittenAgain)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("w.txt"));
    auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ASSERT_TRUE(TextFile::WriteLines(path, {QStringLiteral("40"), QStringLiteral("75")}, LineEnd::CrLf));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    ASSERT_TRUE(TextFile::WriteLines(path, {QStringLiteral("40"), QStringLiteral("75")}, LineEnd::CrLf));
    EXPECT_EQ(inode(), first);
    // the same lines with other line ends, a longer and a shorter text are written
    struct Case {
        QStringList lines;
        LineEnd end;
        QByteArray bytes;
    } cases[] = {
        {{QStringLiteral("40"), QStringLiteral("75")}, LineEnd::CrCrLf, "40\r\r\n75\r\r\n"},
        {{QStringLiteral("40"), QStringLiteral("76")}, LineEnd::CrCrLf, "40\r\r\n76\r\r\n"},
        {{QStringLiteral("40"), QStringLiteral("75"), QStringLiteral("0")}, LineEnd::CrLf, "40\r\n75\r\n0\r\n"},
        {{QStringLiteral("4")}, LineEnd::None, "4"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TextFile::WriteLines(path, c.lines, c.end));
        EXPECT_EQ(home.ReadBytes(QStringLiteral("w.txt")), c.bytes);
    }
    // an empty file that is missing is made
    ASSERT_TRUE(TextFile::WriteText(home.File(QStringLiteral("e.txt")), QString()));
    EXPECT_TRUE(QFile::exists(home.File(QStringLiteral("e.txt"))));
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

// A setting stored again unchanged leaves its file as it is (the same file, no new one put
// in its place); a changed one is written as WriteLines writes it, a text outside GBK refused.
TEST(TextFile, LinesWrittenIfChangedLeaveAnUnchangedFileAsItIs)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("出库配置.txt"));
    const auto inode = [&] {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_ino) : qint64(-1);
    };
    ASSERT_TRUE(TextFile::WriteLines(path, {QStringLiteral("1"), QStringLiteral("0")}, LineEnd::CrCrLf));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("出库配置.txt")), QByteArray("1\r\r\n0\r\r\n"));
    const qint64 first = inode();
    ASSERT_GE(first, 0);
    EXPECT_TRUE(TextFile::WriteLines(path, {QStringLiteral("1"), QStringLiteral("0")}, LineEnd::CrCrLf));
    EXPECT_EQ(inode(), first) << "unchanged: not written again";
    EXPECT_TRUE(TextFile::WriteLines(path, {QStringLiteral("1"), QStringLiteral("0")}, LineEnd::CrLf));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("出库配置.txt")), QByteArray("1\r\n0\r\n")) << "other line ends: written";
    EXPECT_TRUE(TextFile::WriteLines(path, {QStringLiteral("0"), QStringLiteral("0")}, LineEnd::CrLf));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("出库配置.txt")), QByteArray("0\r\n0\r\n"));
    QString error;
    EXPECT_FALSE(TextFile::WriteLines(path, {QStringLiteral("한국")}, LineEnd::CrLf, &error));
    EXPECT_EQ(error, QStringLiteral("文本中有不能存盘的字符：한국"));
    EXPECT_EQ(home.ReadBytes(QStringLiteral("出库配置.txt")), QByteArray("0\r\n0\r\n"));
}

// Closing a screen writes its widths file each time: one that holds the same bytes keeps its
// time, one with other bytes (of the same size or not) is written.
TEST(TextFile, AnUnchangedWidthsFileKeepsItsTime)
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

// A text an operator saved as UTF-8 (with or without its mark) is read as UTF-8; what the
// program writes (GBK) reads as before, a short GBK text that is also valid UTF-8 included.
TEST(TextFile, AnOperatorsUtf8TextIsReadAsUtf8AndGbkAsBefore)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("t.txt"));
    const QString text = QStringLiteral("SELECT * FROM 产品");
    const QByteArray gbkPin = Gbk::Encode(QStringLiteral("品")); // C6 B7: valid UTF-8 too ("Ʒ")
    ASSERT_EQ(QString::fromUtf8(gbkPin).size(), 1);
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"UTF-8", text.toUtf8() + "\r\n" + QStringLiteral("沙发").toUtf8(), {text, QStringLiteral("沙发")}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text.toUtf8(), {text}},
        {"UTF-8 of Latin letters with its mark", "\xEF\xBB\xBF" + QStringLiteral("Café").toUtf8(), {QStringLiteral("Café")}},
        {"GBK", Gbk::Encode(text) + "\r\r\n", {text}},
        {"GBK that is valid UTF-8", gbkPin + "\r\n" + gbkPin + gbkPin, {QStringLiteral("品"), QStringLiteral("品品")}},
        {"GBK with a broken UTF-8 look", "\xE4\xBA" + Gbk::Encode(QStringLiteral("沙")), {Gbk::Decode("\xE4\xBA" + Gbk::Encode(QStringLiteral("沙")))}},
    };
    for (const Case& c : cases) {
        home.WriteBytes(QStringLiteral("t.txt"), c.bytes);
        EXPECT_EQ(TextFile::ReadLines(path), c.lines) << c.name;
    }
    // the readers of GBK bytes get GBK, the mark removed
    EXPECT_EQ(TextFile::AsGbk("\xEF\xBB\xBF" + text.toUtf8()), Gbk::Encode(text));
    EXPECT_EQ(TextFile::AsGbk(text.toUtf8()), Gbk::Encode(text));
    EXPECT_EQ(TextFile::AsGbk(gbkPin), gbkPin);
    // what the program writes reads back as it was written
    for (const QString& written : {QStringLiteral("品"), QStringLiteral("习品"), QStringLiteral("产品"), text}) {
        ASSERT_TRUE(TextFile::WriteText(path, written));
        EXPECT_EQ(TextFile::ReadFirstLine(path), written);
    }
}

namespace {

QStringList FilesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// A writer killed (SIGKILL, as a power loss ends it) at each step of a set of three files,
// two of them there before: once the folder is read again, the files are all old or all new,
// and the next start's clean-up leaves no other file.
TEST(TextFile, FilesWrittenTogetherAreAllOldOrAllNewAfterAKillAtAnyStep)
{
    bool sawOld = false, sawNew = false;
    int killAt = 1;
    for (; killAt < 40; ++killAt) {
        CTempHome home;
        home.WriteBytes(QStringLiteral("Info.txt"), "old name");
        home.WriteBytes(QStringLiteral("公司地址.txt"), "old address");
        const std::vector<std::pair<QString, QByteArray>> files = {
            {home.File(QStringLiteral("Info.txt")), "new name"},
            {home.File(QStringLiteral("公司地址.txt")), "new address"},
            {home.File(QStringLiteral("电话.txt")), "new phone"},
        };
        const pid_t child = ::fork();
        if (child == 0) {
            TextFile::SetTogetherStepHookForTests([killAt](int step) {
                if (step == killAt)
                    ::kill(::getpid(), SIGKILL);
            });
            ::_exit(TextFile::WriteTogether(files) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!killed) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(home.ReadBytes(QStringLiteral("电话.txt")), "new phone");
            break;
        }
        // the next read of the folder, then the next start's clean-up
        const std::optional<QByteArray> name = TextFile::ReadBytes(home.File(QStringLiteral("Info.txt")));
        const QByteArray address = home.ReadBytes(QStringLiteral("公司地址.txt"));
        const bool phone = QFileInfo::exists(home.File(QStringLiteral("电话.txt")));
        if (name == QByteArray("old name")) {
            sawOld = true;
            EXPECT_EQ(address, "old address") << "killed at step " << killAt;
            EXPECT_FALSE(phone) << "killed at step " << killAt;
        } else {
            sawNew = true;
            EXPECT_EQ(name, QByteArray("new name")) << "killed at step " << killAt;
            EXPECT_EQ(address, "new address") << "killed at step " << killAt;
            EXPECT_EQ(home.ReadBytes(QStringLiteral("电话.txt")), "new phone") << "killed at step " << killAt;
        }
        Backup::RemoveLeftoverTemporariesIn(home.Dir());
        const QStringList expected = phone ? QStringList{QStringLiteral("Info.txt"), QStringLiteral("公司地址.txt"),
                                                         QStringLiteral("电话.txt")}
                                           : QStringList{QStringLiteral("Info.txt"), QStringLiteral("公司地址.txt")};
        QStringList sorted = expected;
        sorted.sort();
        EXPECT_EQ(FilesIn(home.Dir()), sorted) << "killed at step " << killAt;
    }
    EXPECT_LT(killAt, 40);
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

// A set of three files, one of which cannot be replaced (it turned into a folder just before):
// the others are put back and nothing else is left in the folder, for each of the three.
TEST(TextFile, ASetOfThreeWithOneFailingLeavesOnlyItsThreeFiles)
{
    const QStringList names{QStringLiteral("Info.txt"), QStringLiteral("公司地址.txt"), QStringLiteral("电话.txt")};
    for (int failing = 0; failing < 3; ++failing) {
        CTempHome home;
        std::vector<std::pair<QString, QByteArray>> files;
        for (const QString& name : names) {
            home.WriteBytes(name, "old " + name.toUtf8());
            files.push_back({home.File(name), "new " + name.toUtf8()});
        }
        // steps: three staged, three kept, the note, then the replacements one by one
        TextFile::SetTogetherStepHookForTests([&](int step) {
            if (step == 8 + failing) {
                QFile::remove(home.File(names[failing]));
                QDir(home.Dir()).mkdir(names[failing]);
            }
        });
        QString error;
        EXPECT_FALSE(TextFile::WriteTogether(files, &error)) << failing;
        TextFile::SetTogetherStepHookForTests({});
        EXPECT_FALSE(error.isEmpty()) << failing;
        for (int i = 0; i < 3; ++i)
            if (i != failing)
                EXPECT_EQ(home.ReadBytes(names[i]), "old " + names[i].toUtf8()) << failing;
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(FilesIn(home.Dir()), sorted) << "the file failing: " << failing;
    }
}

// A set that cannot go in wholly replaces nothing: a file that is a folder, refused before
// any file is replaced, and a replacement that fails halfway, the files put in before it
// put back.
TEST(TextFile, ASetThatCannotGoInWhollyReplacesNothing)
{
    CTempHome home;
    home.WriteBytes(QStringLiteral("Info.txt"), "old name");
    ASSERT_TRUE(QDir(home.Dir()).mkdir(QStringLiteral("公司地址.txt")));
    QString error;
    EXPECT_FALSE(TextFile::WriteTogether(
        {{home.File(QStringLiteral("Info.txt")), "new name"}, {home.File(QStringLiteral("公司地址.txt")), "x"}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(home.ReadBytes(QStringLiteral("Info.txt")), "old name");
    EXPECT_EQ(FilesIn(home.Dir()), (QStringList{QStringLiteral("Info.txt"), QStringLiteral("公司地址.txt")}));

    // the second file turns into a folder just before it is replaced
    ASSERT_TRUE(QDir(home.Dir()).rmdir(QStringLiteral("公司地址.txt")));
    home.WriteBytes(QStringLiteral("公司地址.txt"), "old address");
    int replacing = 0;
    TextFile::SetTogetherStepHookForTests([&](int step) {
        // steps: two staged, two kept, the note, the first replacement, the second
        if (step == 7 && ++replacing == 1) {
            QFile::remove(home.File(QStringLiteral("公司地址.txt")));
            QDir(home.Dir()).mkdir(QStringLiteral("公司地址.txt"));
        }
    });
    error.clear();
    EXPECT_FALSE(TextFile::WriteTogether(
        {{home.File(QStringLiteral("Info.txt")), "new name"}, {home.File(QStringLiteral("公司地址.txt")), "new address"}},
        &error));
    TextFile::SetTogetherStepHookForTests({});
    EXPECT_EQ(replacing, 1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(home.ReadBytes(QStringLiteral("Info.txt")), "old name");
    EXPECT_EQ(FilesIn(home.Dir()), (QStringList{QStringLiteral("Info.txt"), QStringLiteral("公司地址.txt")}));
}
