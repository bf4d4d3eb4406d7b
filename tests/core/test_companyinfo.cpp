// Company information: "Info.txt" and "公司地址.txt" bytes, loading, the administrator right.
#include "core/CompanyInfo.h"
#include "core/Rights.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The tests save a company name and address into a temporary directory and compare the bytes on
// disk, then load files written by hand and compare the texts. Save answers with an empty string
// on success and with the message for the user otherwise, so the tests check isEmpty() or the
// wording. A refused or failed save must leave both files as they were, which is why old contents
// are set up first and compared afterwards.
TEST(CompanyInfoTest, SaveWritesBothFilesWithTheirBytes)
{
    CTempHome home;
    ASSERT_TRUE(CompanyInfo::Save(home.Dir(), "示例家具", "一路1号\n二楼", RIGHTS_ADMIN).isEmpty());
    EXPECT_EQ(home.ReadBytes("Info.txt"), QByteArray("\xCA\xBE\xC0\xFD\xBC\xD2\xBE\xDF")) << "GBK, no line end";
    // The literal is split before the 1 because a hex escape takes in the hex digits that follow
    // it; joined, \xB71 would be read as one value.
    EXPECT_EQ(home.ReadBytes("公司地址.txt"), QByteArray("\xD2\xBB\xC2\xB7" "1\xBA\xC5\r\n\xB6\xFE\xC2\xA5"))
        << "lines separated by CR LF, no line end added";

    ASSERT_TRUE(CompanyInfo::Save(home.Dir(), "", "", RIGHTS_ADMIN).isEmpty());
    EXPECT_TRUE(home.ReadBytes("Info.txt").isEmpty());
    EXPECT_TRUE(QFileInfo::exists(home.File("Info.txt"))) << "an empty title is written, not removed";
}

TEST(CompanyInfoTest, LoadDropsEmptyAddressLinesAndKeepsOpenersNameWithoutFile)
{
    CTempHome home;
    // The caller's name is used only while Info.txt does not exist; an empty file, tested at the
    // end, wins over it.
    CompanyInfo::Info info = CompanyInfo::Load(home.Dir(), "opener");
    EXPECT_EQ(info.name, "opener");
    EXPECT_EQ(info.address, "");

    home.WriteBytes("Info.txt", "ACME\r\nsecond line");
    home.WriteBytes("公司地址.txt", "line 1\r\n\r\nline 2\r\nline 3");
    info = CompanyInfo::Load(home.Dir(), "opener");
    EXPECT_EQ(info.name, "ACME");
    EXPECT_EQ(info.address, "line 1\r\nline 2\r\nline 3\r\n");
    // saved so: the two non-empty lines and the third
    ASSERT_TRUE(CompanyInfo::Save(home.Dir(), info.name, info.address, RIGHTS_ADMIN).isEmpty());
    // Text that already has CR LF must not gain a second CR when saved again.
    EXPECT_EQ(home.ReadBytes("公司地址.txt"), "line 1\r\nline 2\r\nline 3\r\n");

    home.WriteBytes("Info.txt", "");
    EXPECT_EQ(CompanyInfo::Load(home.Dir(), "opener").name, "") << "an empty file gives an empty title";
}

TEST(CompanyInfoTest, RefusedToANonAdministratorAndForUnstorableText)
{
    CTempHome home;
    home.WriteBytes("Info.txt", "old");
    EXPECT_EQ(CompanyInfo::Save(home.Dir(), "new", "addr", 0x1000), "无此操作权限!");
    EXPECT_EQ(CompanyInfo::Save(home.Dir(), "new", "addr", 0), "无此操作权限!");
    EXPECT_EQ(CompanyInfo::Save(home.Dir(), "한국", "addr", RIGHTS_ADMIN), "文本中有不能存盘的字符：한국");
    EXPECT_EQ(CompanyInfo::Save(home.Dir(), "a\nb", "addr", RIGHTS_ADMIN), "公司名称只能有一行!");
    // Four refusals later the old bytes are still there and no address file was made, so the
    // checks come before the first write.
    EXPECT_EQ(home.ReadBytes("Info.txt"), "old");
    EXPECT_FALSE(QFileInfo::exists(home.File("公司地址.txt")));

    const QString msg = CompanyInfo::Save(home.Dir() + "missing/", "new", "", RIGHTS_ADMIN);
    EXPECT_TRUE(msg.startsWith("文件存盘失败：")) << msg.toStdString();
}

// A disk with room for the short name but not for the address: neither file changes, and
// the message says the disk is full.
TEST(CompanyInfoTest, AFullDiskSavesNeitherTheNameNorTheAddress)
{
    CTempHome home;
    ASSERT_TRUE(CompanyInfo::Save(home.Dir(), "旧公司", "旧地址", RIGHTS_ADMIN).isEmpty());
    const QByteArray oldName = home.ReadBytes("Info.txt");
    const QByteArray oldAddress = home.ReadBytes("公司地址.txt");
    QString message;
    {
        // The name needs 6 bytes in GBK and the address 200, so with 64 only the address fails.
        // The inner block lifts the limit before the files are read again.
        const CFileSizeLimit full(64);
        message = CompanyInfo::Save(home.Dir(), "新公司", QString(100, QChar(0x8DEF)), RIGHTS_ADMIN);
    }
    EXPECT_TRUE(message.startsWith("文件存盘失败：") && message.contains("磁盘已满") && message.contains("公司地址.txt"))
        << message.toStdString();
    EXPECT_EQ(home.ReadBytes("Info.txt"), oldName);
    EXPECT_EQ(home.ReadBytes("公司地址.txt"), oldAddress);
    // Hidden files are listed too, so a leftover with a leading dot would also be counted.
    EXPECT_EQ(QDir(home.Dir()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary left";
}

} // namespace
