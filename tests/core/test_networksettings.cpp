// Network settings: the server text check, "服务器IP.txt" and "DataSql.UDL" bytes, the right.
#include "core/NetworkSettings.h"
#include "core/Rights.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace NetworkSettings;

namespace {

// One row of the table below. The text is UTF-8, which the test decodes before the check, and
// accepted says whether CheckServerText must return an empty message.
struct ServerCase {
    const char* text;
    bool accepted;
};

class ServerTextTest : public ::testing::TestWithParam<ServerCase> {};

// An empty message means the text is accepted, so the rows fix only acceptance or refusal and
// leave the wording of a refusal open. The failing row's text is printed with the failure.
TEST_P(ServerTextTest, AcceptsHostsAddressesAndPortsOnly)
{
    const ServerCase c = GetParam();
    EXPECT_EQ(CheckServerText(QString::fromUtf8(c.text)).isEmpty(), c.accepted) << c.text;
}

// Rows sit on both sides of each limit: port 5432 passes while 0 and 65536 fail. An IPv6 address
// takes a port only in brackets, so "fe80::1:2" is read as an address alone. "10.1" is refused
// although it has the letters-digits-dots form of a name. The literal "serv\x01" "er" is split
// because the hex escape would otherwise take the following "e" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerTextTest,
    ::testing::Values(
        // local mode
        ServerCase{"", true}, ServerCase{"   ", true},
        // names
        ServerCase{"server", true}, ServerCase{"db-1.shop.example", true}, ServerCase{"SERVER_PC", true},
        ServerCase{"服务器", true}, ServerCase{"  server  ", true}, ServerCase{"server.", true},
        // IPv4 and IPv6, with and without a port
        ServerCase{"192.168.1.10", true}, ServerCase{"192.168.1.10:5432", true}, ServerCase{"server:5432", true},
        ServerCase{"::1", true}, ServerCase{"fe80::1:2", true}, ServerCase{"[fe80::1]:5432", true},
        ServerCase{"[::1]", true},
        // refused: separators, paths, blanks inside, control characters, bad numbers
        ServerCase{"..", false}, ServerCase{"../etc", false}, ServerCase{"a..b", false}, ServerCase{"/srv/share", false},
        ServerCase{"\\\\server\\Qelvo", false}, ServerCase{"ser ver", false}, ServerCase{"ser\tver", false},
        ServerCase{"server\nother", false}, ServerCase{"serv\x01" "er", false}, ServerCase{"ser;ver", false},
        ServerCase{"host'--", false}, ServerCase{"server:0", false}, ServerCase{"server:65536", false},
        ServerCase{"server:", false}, ServerCase{"server:54a", false}, ServerCase{"192.168.1.300", false},
        ServerCase{"10.1", false}, ServerCase{"-server", false}, ServerCase{"server-", false},
        ServerCase{"[fe80::1", false}, ServerCase{"[server]:5432", false}, ServerCase{"fe80::1:2:5432x", false},
        ServerCase{"服务器　二", false}, ServerCase{"host=evil dbname=x", false}, ServerCase{"한국", false}));

TEST(NetworkSettingsTest, ServerFileHoldsTheTextWithoutLineEnd)
{
    CTempHome home;
    ASSERT_TRUE(SaveNetworkSettings(home.Dir(), "  服务器:5432 ", RIGHTS_ADMIN, false).isEmpty());
    // Each of the three Chinese characters takes two GBK bytes and ":5432" is plain ASCII, 11
    // bytes in all. Reading the file back must decode them to the same text.
    EXPECT_EQ(home.ReadBytes("服务器IP.txt"), QByteArray("\xB7\xFE\xCE\xF1\xC6\xF7:5432")) << "GBK, trimmed, no line end";
    EXPECT_EQ(ReadServerText(home.Dir()), "服务器:5432");

    ASSERT_TRUE(SaveNetworkSettings(home.Dir(), "", RIGHTS_ADMIN, false).isEmpty());
    EXPECT_TRUE(home.ReadBytes("服务器IP.txt").isEmpty()) << "an empty file means local mode";
    // Saving an empty text must leave an empty file in place, not remove it.
    EXPECT_TRUE(QFileInfo::exists(home.File("服务器IP.txt")));
}

// Builds UTF-16LE by putting a zero byte after each character, so "Se" becomes 53 00 65 00. That
// holds for ASCII only, which is why the Chinese server name below is written out as bytes.
QByteArray Utf16Le(const char* ascii)
{
    QByteArray b;
    for (const char* p = ascii; *p; ++p)
        b.append(*p).append('\0');
    return b;
}

TEST(NetworkSettingsTest, DataLinkBytesForAnAsciiAddress)
{
    // FF FE is the little-endian byte order mark. It is added as raw bytes because Utf16Le would
    // widen each of them.
    const QByteArray expected = QByteArray("\xFF\xFE", 2)
        + Utf16Le("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                  "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"Driver={Sql Server};"
                  "Server=10.0.0.2;Database=QelvoSQL;UID=sa;\"\r\n");
    EXPECT_EQ(DataLinkBytes("10.0.0.2"), expected);

    CTempHome home;
    // One save writes both files, so the data link file on disk must match the bytes built in
    // memory.
    ASSERT_TRUE(SaveNetworkSettings(home.Dir(), "10.0.0.2", RIGHTS_ADMIN, false).isEmpty());
    EXPECT_EQ(home.ReadBytes("DataSql.UDL"), expected);
}

TEST(NetworkSettingsTest, DataLinkBytesForAChineseAddressAreItsUtf16Units)
{
    const QByteArray bytes = DataLinkBytes("服务器");
    // Everything up to "Server=" and everything from ";Database" on is fixed text; only the server
    // name between them varies. With an empty server the two parts meet and the size is their
    // plain sum.
    const QByteArray before = QByteArray("\xFF\xFE", 2)
        + Utf16Le("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                  "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"Driver={Sql Server};Server=");
    const QByteArray after = Utf16Le(";Database=QelvoSQL;UID=sa;\"\r\n");
    // 服 U+670D, 务 U+52A1, 器 U+5668, little-endian
    EXPECT_EQ(bytes, before + QByteArray("\x0D\x67\xA1\x52\x68\x56", 6) + after);
    EXPECT_EQ(DataLinkBytes("").size(), before.size() + after.size()) << "an empty server";
}

TEST(NetworkSettingsTest, OnlyTheAdministratorSaves)
{
    CTempHome home;
    home.WriteBytes("服务器IP.txt", "old");
    // These rights bits are not RIGHTS_ADMIN. The refusal has to come before either file is
    // touched: the old text stays and no data link file appears.
    EXPECT_EQ(SaveNetworkSettings(home.Dir(), "newserver", 1 | 0x200, false), "无此操作权限!");
    EXPECT_EQ(home.ReadBytes("服务器IP.txt"), "old");
    EXPECT_FALSE(QFileInfo::exists(home.File("DataSql.UDL")));

    // before anyone logged in the start-up offers the box to mend an unreachable server
    EXPECT_TRUE(SaveNetworkSettings(home.Dir(), "newserver", 0, true).isEmpty());
    EXPECT_EQ(home.ReadBytes("服务器IP.txt"), "newserver");
}

TEST(NetworkSettingsTest, BadTextOrUnwritableFolderIsReportedAndChangesNothing)
{
    CTempHome home;
    home.WriteBytes("服务器IP.txt", "old");
    // The rights are sufficient here, so the blank inside the text is what causes the refusal,
    // again before any writing.
    EXPECT_FALSE(SaveNetworkSettings(home.Dir(), "a b", RIGHTS_ADMIN, false).isEmpty());
    EXPECT_EQ(home.ReadBytes("服务器IP.txt"), "old");
    EXPECT_FALSE(QFileInfo::exists(home.File("DataSql.UDL")));

    const QString missing = home.Dir() + "no/such/folder/";
    const QString msg = SaveNetworkSettings(missing, "server", RIGHTS_ADMIN, false);
    // Only the start of the message is compared; what follows the colon is left free.
    EXPECT_TRUE(msg.startsWith("文件存盘失败：")) << msg.toStdString();
}

} // namespace
