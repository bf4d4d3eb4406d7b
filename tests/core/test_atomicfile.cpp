// Files written whole: with writes failing past a few bytes (a full disk, a quota), every
// writer of settings files reports the failure and the old file stays as it was, with no
// new file left beside it; without the limit the same writers replace the file.
#include "core/AccountSets.h"
#include "core/AtomicFile.h"
#include "core/CompanyInfo.h"
#include "core/FontFile.h"
#include "core/Gbk.h"
#include "core/NetworkSettings.h"
#include "core/Passwords.h"
#include "core/TextFile.h"
#include "core/VendaronApp.h"
#include "support/EndedProcess.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct Writer {
    const char* what;
    const char* file;                                   // the file it replaces, in the home
    std::function<bool(const QString& home)> write;    // true when it reports success
};

QByteArray Big(char c)
{
    return QByteArray(8192, c);
}

FontFileData AFont()
{
    FontFileData d;
    d.font.lfHeight = -20;
    d.font.faceName = QStringLiteral("宋体");
    return d;
}

std::vector<Writer> Writers()
{
    return {
        {"bytes", "产品类别.txt", [](const QString& h) { return TextFile::WriteBytes(h + "产品类别.txt", Big('x')); }},
        {"category tree lines", "客户类别.txt",
         [](const QString& h) {
             return TextFile::WriteLines(h + "客户类别.txt", {QStringLiteral("全部客户"), QStringLiteral(" 批发") + QString(4000, u'甲')},
                                         LineEnd::CrLf);
         }},
        {"bank names", "银行名称.txt",
         [](const QString& h) {
             return TextFile::WriteLines(h + "银行名称.txt", {QStringLiteral("工商银行活期账户一号"), QStringLiteral("建设银行")},
                                         LineEnd::CrLf);
         }},
        {"document number", "销售单编号.txt",
         [](const QString& h) { return TextFile::WriteText(h + "销售单编号.txt", QStringLiteral("2026031500001")); }},
        {"copy", "Qelvo产品类别.txt",
         [](const QString& h) { return TextFile::CopyFile(h + "大文件.txt", h + "Qelvo产品类别.txt"); }},
        {"font", "字体.dat", [](const QString& h) { return FontFile::Write(h + "字体.dat", AFont()); }},
        {"password settings", "密码设置.txt",
         [](const QString& h) {
             return Passwords::SaveSettings(h, {QString(), QStringLiteral("12345678901234567890"), {}});
         }},
        {"set list", "当前套帐.txt", [](const QString& h) { return AccountSets::AppendToSetList(h, QStringLiteral("2026年度帐")); }},
        {"server address", "服务器IP.txt",
         [](const QString& h) {
             return NetworkSettings::SaveNetworkSettings(h, QStringLiteral("192.168.100.200:5432"), RIGHTS_ADMIN, true)
                 .isEmpty();
         }},
        {"company information", "Info.txt",
         [](const QString& h) {
             return CompanyInfo::Save(h, QStringLiteral("某某家具有限公司第一分公司"), QStringLiteral("地址"), RIGHTS_ADMIN)
                 .isEmpty();
         }},
    };
}

QStringList Listing(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

TEST(AtomicFileTest, AFailedWriteKeepsTheOldFileAndIsReported)
{
    Passwords::UseMinimalStrengthForTests(true);
    for (const Writer& w : Writers()) {
        CTempHome home;
        const QByteArray old = "old content, whole";
        home.WriteBytes(QString::fromUtf8(w.file), old);
        home.WriteBytes(QStringLiteral("大文件.txt"), Big('y'));
        const QStringList before = Listing(home.Dir());
        bool reported = false;
        {
            CFileSizeLimit limit(8); // every file ends at 8 bytes
            reported = !w.write(home.Dir());
        }
        EXPECT_TRUE(reported) << w.what << ": the failure is reported";
        EXPECT_EQ(home.ReadBytes(QString::fromUtf8(w.file)), old) << w.what << ": the old file stays";
        EXPECT_EQ(Listing(home.Dir()), before) << w.what << ": no new file is left";
        // with room on the disk the same writer replaces the file
        EXPECT_TRUE(w.write(home.Dir())) << w.what;
        EXPECT_NE(home.ReadBytes(QString::fromUtf8(w.file)), old) << w.what;
    }
}

TEST(AtomicFileTest, TheNewFileKeepsTheOldPermissionsOrTakesTheOnesAsked)
{
    CTempHome home;
    const QString path = home.File(QStringLiteral("a.txt"));
    home.WriteBytes(QStringLiteral("a.txt"), "1");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QString error;
    ASSERT_TRUE(AtomicFile::Write(path, "22", &error)) << error.toStdString();
    EXPECT_EQ(home.ReadBytes(QStringLiteral("a.txt")), "22");
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    // an executable file of that name becomes a plain file when asked
    QFile::setPermissions(path, QFileDevice::Permissions(0x7755));
    ASSERT_TRUE(AtomicFile::Write(path, "333", &error, 0600));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo(path).isExecutable());
    // a folder that does not exist, and no file name at all: refused with the reason
    EXPECT_FALSE(AtomicFile::Write(home.File(QStringLiteral("无此目录/a.txt")), "x", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("无此目录"))) << error.toStdString();
    EXPECT_FALSE(AtomicFile::Write(QString(), "x", &error));
    EXPECT_FALSE(TextFile::WriteBytes(QString(), "x"));
}

TEST(AtomicFileTest, TheReasonOfAFullDiskSaysSo)
{
    CTempHome home;
    home.WriteBytes(QStringLiteral("b.txt"), "old");
    QString error;
    {
        CFileSizeLimit limit(4);
        EXPECT_FALSE(AtomicFile::Write(home.File(QStringLiteral("b.txt")), Big('z'), &error));
    }
    EXPECT_TRUE(error.contains(QStringLiteral("磁盘已满"))) << error.toStdString();
    EXPECT_TRUE(error.contains(home.File(QStringLiteral("b.txt")))) << error.toStdString();
}

// A file a library writes (a workbook, an export) under TemporaryPath: what writers of that
// file that were killed left beside it goes with the next write of the file; what a writer
// still running writes there stays, and so do other files' temporaries.
TEST(AtomicFileTest, TheNextWriteOfAFileRemovesWhatKilledWritersOfItLeft)
{
    CTempHome home;
    const QString book = home.File(QStringLiteral("工资表.xlsx"));
    home.WriteBytes(QStringLiteral("工资表.xlsx"), "old book");
    const qint64 ended = EndedProcess();
    const qint64 own = QCoreApplication::applicationPid();
    const QStringList killed{QStringLiteral(".工资表.xlsx.%1.3fa.tmp").arg(ended),
                             QStringLiteral("工资表.xlsx.%1.3fb.tmp-journal").arg(ended)};
    const QStringList kept{QStringLiteral(".工资表.xlsx.%1.3fc.tmp").arg(own),
                           QStringLiteral(".其他.xlsx.%1.3fd.tmp").arg(ended), QStringLiteral("工资表.xlsx")};
    for (const QString& name : killed + kept)
        if (name != QStringLiteral("工资表.xlsx"))
            home.WriteBytes(name, "part of a workbook");
    const QString temporary = AtomicFile::TemporaryPath(book);
    {
        QFile f(temporary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("new book");
    }
    QString error;
    ASSERT_TRUE(AtomicFile::Install(temporary, book, &error)) << error.toStdString();
    EXPECT_EQ(home.ReadBytes(QStringLiteral("工资表.xlsx")), "new book");
    QStringList left = Listing(home.Dir()), expected = kept;
    expected.sort();
    EXPECT_EQ(left, expected);
}
