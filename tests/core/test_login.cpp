// The login check and what a login writes; password hashing and its settings.
#include "core/LoginService.h"
#include "core/Operators.h"
#include "core/Passwords.h"
#include "core/Rights.h"
#include "core/TextFile.h"

#include "core/Gbk.h"
#include "LoginFixture.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <thread>

#include "db/SqliteEngine.h"

#include <sqlite3.h>

// Runs logins through CLoginService and then reads back what they left behind: operator rows, the
// log table, text files in the home directory, and the globals of the running program. SetUp adds
// four operators on top of the base fixture, and tests add their own rows, files or settings
// before they log in. Wrong passwords are counted per name in the database and soon bring a
// waiting time, so the order and number of tries within a test matter. Other tests call Passwords
// directly on the settings file, and the last one logs in from a second connection on its own
// thread.
class Login : public LoginFixture {
protected:
    // The rows differ in what the tests lean on: 李四 is stored with two trailing blanks, 王五 has no
    // online mark, and the rights are 4, 8, 16388 and 99. Adding, removing or reordering rows here
    // changes the strings expected from Remarks().
    void SetUp() override
    {
        LoginFixture::SetUp();
        AddOperator(QStringLiteral("张三"), Passwords::Hash(QStringLiteral("111")), QStringLiteral("4"), QStringLiteral("在线"));
        AddOperator(QStringLiteral("李四  "), Passwords::Hash(QStringLiteral("222")), QStringLiteral("8"), QStringLiteral("在线"));
        AddOperator(QStringLiteral("王五"), Passwords::Hash(QStringLiteral("333")), QStringLiteral("16388"));
        AddOperator(QStringLiteral("赵六"), Passwords::Hash(QStringLiteral("444")), QStringLiteral("99"), QStringLiteral("在线"));
        // A fixed old date lets a test tell the previous login date from the one that a new login
        // writes.
        Conn().Execute(QStringLiteral("UPDATE 用户密码 SET 登录日期='2011-03-05 00:00:00' WHERE 用户名='王五'"));
    }
    // Joins the marks of all operators with commas, in the order the table returns them, as the
    // query has no ORDER BY. An empty mark still takes its place: the four rows of SetUp give
    // "在线,在线,,在线".
    QString Remarks()
    {
        QStringList r;
        CRecordset rs;
        rs.Open(Conn(), QStringLiteral("SELECT * FROM 用户密码"));
        for (; !rs.IsEOF(); rs.MoveNext())
            r << rs.GetValue(QStringLiteral("备注")).toString();
        return r.join(QLatin1Char(','));
    }
};

TEST_F(Login, RefusalsWriteNothing)
{
    CLoginService login(theApp);
    struct Case {
        QString name, password, message;
        CLoginService::Status status;
    };
    // Blanks alone count as an empty name, and the master password does not help a name that has
    // no row. An empty password is simply a wrong one. 王五 fails twice here, which is still checked
    // both times because the first mistake brings no wait; a third failing row for him would come
    // back as Throttled instead.
    const Case cases[] = {
        {QString(), QStringLiteral("1"), QStringLiteral("用户名不能为空!"), CLoginService::Status::EmptyName},
        {QStringLiteral("   "), QStringLiteral("1"), QStringLiteral("用户名不能为空!"), CLoginService::Status::EmptyName},
        {QStringLiteral("孙七"), QStringLiteral("1"), QStringLiteral("无此用户!"), CLoginService::Status::NoSuchUser},
        {QStringLiteral("孙七"), QStringLiteral("729154802"), QStringLiteral("无此用户!"), CLoginService::Status::NoSuchUser},
        {QStringLiteral("王五"), QStringLiteral("111"), QStringLiteral("密码错误!"), CLoginService::Status::WrongPassword},
        {QStringLiteral("王五"), QString(), QStringLiteral("密码错误!"), CLoginService::Status::WrongPassword},
    };
    // Taken before the loop, so the comparison afterwards covers all the refusals together.
    const QString remarksBefore = Remarks();
    for (const Case& c : cases) {
        const auto r = login.Login(c.name, c.password);
        EXPECT_EQ(r.status, c.status) << c.name.toStdString();
        EXPECT_EQ(r.message, c.message);
    }
    // the third operator's wrong password leaves the rows before him as they were
    EXPECT_EQ(Remarks(), remarksBefore);
    // Refused logins leave no entry in the log table, and the current user file is not created
    // either.
    EXPECT_EQ(Count(QStringLiteral("操作记录")), 0);
    EXPECT_FALSE(QFile::exists(home.File(QStringLiteral("当前用户.txt"))));
}

TEST_F(Login, SuccessMarksOnlineAndWritesTheLogin)
{
    AddWarehouses({QStringLiteral("001"), QStringLiteral("002")});
    // Zeroed so that the 2 expected below can only come from the login counting the two warehouses
    // just added.
    g_nWarehouseCount = 0;
    // The blank line in the middle is skipped and takes no slot: Bank2 lands in m_strBankName[1],
    // not [2].
    home.WriteBytes(QStringLiteral("银行名称.txt"), QByteArray("\xb9\xa4\xd0\xd0\r\n\r\nBank2\r\n")); // 工行
    CLoginService login(theApp);
    const auto r = login.Login(QStringLiteral("王五"), QStringLiteral("333"));
    ASSERT_EQ(r.status, CLoginService::Status::Ok);
    EXPECT_EQ(r.rights, 16388);
    EXPECT_EQ(r.operatorName, QStringLiteral("王五"));
    // he is online; the other operators' marks are theirs and stay
    EXPECT_EQ(Remarks(), QStringLiteral("在线,在线,在线,在线"));
    // The program keeps the date of the login before this one, so the old value has to be read
    // before the row is overwritten with today's date.
    EXPECT_EQ(theApp.m_strLastLoginDate, QStringLiteral("2011-03-05"));
    EXPECT_EQ(Field(QStringLiteral("王五"), QStringLiteral("登录日期")),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    // The name is written in GBK, two bytes for each character, so the whole file is four bytes
    // long.
    EXPECT_EQ(home.ReadBytes(QStringLiteral("当前用户.txt")), QByteArray("\xcd\xf5\xce\xe5")); // 王五, no line end
    EXPECT_EQ(Count(QStringLiteral("操作记录")), 1);
    EXPECT_EQ(Conn().QueryValue(QStringLiteral("SELECT 操作模块 FROM 操作记录")).toString(), QStringLiteral("登录"));
    EXPECT_TRUE(Conn().QueryValue(QStringLiteral("SELECT 操作内容 FROM 操作记录")).toString().startsWith(QLatin1String("IP:")));
    EXPECT_EQ(g_nWarehouseCount, 2);
    EXPECT_EQ(theApp.m_strBankName[0], QStringLiteral("工行"));
    EXPECT_EQ(theApp.m_strBankName[1], QStringLiteral("Bank2"));
    // the stored hash stays a hash and still verifies
    EXPECT_TRUE(Passwords::Verify(Field(QStringLiteral("王五"), QStringLiteral("密码")), QStringLiteral("333")));
}

// The row holds two trailing blanks and the typed name has one, so they match only when blanks at
// the end are ignored. The mark was already 在线 before the login; the second check is about finding
// the row under the bare name.
TEST_F(Login, NameWithTrailingBlanksIsStoredTrimmed)
{
    CLoginService login(theApp);
    EXPECT_EQ(login.Login(QStringLiteral("李四 "), QStringLiteral("222")).status, CLoginService::Status::Ok);
    EXPECT_EQ(Field(QStringLiteral("李四"), QStringLiteral("备注")), QStringLiteral("在线"));
}

TEST_F(Login, MasterPasswordLogsInAnyOperatorAndKeepsHisPassword)
{
    // Kept for comparison: a login by master password must not replace the operator's own stored
    // password with a hash of what was typed.
    const QString before = Field(QStringLiteral("张三"), QStringLiteral("密码"));
    CLoginService login(theApp);
    const auto r = login.Login(QStringLiteral("张三"), QStringLiteral("729154802"));
    EXPECT_EQ(r.status, CLoginService::Status::Ok);
    EXPECT_EQ(Field(QStringLiteral("张三"), QStringLiteral("密码")), before);
    // the clear master password put into the settings by hand is now stored as a hash
    const QString settings = TextFile::ReadFirstLine(home.File(Passwords::SettingsFileName()));
    EXPECT_TRUE(settings.startsWith(QStringLiteral("万能密码=$argon2id$"))) << settings.toStdString();
    EXPECT_FALSE(settings.contains(QLatin1String("729154802")));
}

TEST_F(Login, EmptyMasterSettingTurnsTheMasterPasswordOff)
{
    // The first argument is the master password, the second the default password. With the master
    // value empty, the text that opened 张三 in the test above is an ordinary wrong password, while
    // the default password is still read from the same file.
    WriteSettings(QString(), QStringLiteral("1234"));
    CLoginService login(theApp);
    EXPECT_EQ(login.Login(QStringLiteral("张三"), QStringLiteral("729154802")).status, CLoginService::Status::WrongPassword);
    EXPECT_EQ(login.DefaultPassword(), QStringLiteral("1234"));
}

// A settings file saved with CR-only line ends (an old editor) is read line by line: its
// default password stays, nothing is written over it.
TEST_F(Login, SettingsWithLoneCrLineEndsKeepTheirValues)
{
    // No line feed occurs in these bytes. A reader that split only at LF would see one long line
    // and miss the default password behind the first CR.
    const QByteArray bytes = Gbk::Encode(QStringLiteral("万能密码=") + Passwords::Hash(QStringLiteral("4711"))
                                         + QStringLiteral("\r默认密码=123456\r"));
    home.WriteBytes(Passwords::SettingsFileName(), bytes);
    EXPECT_TRUE(Passwords::PrepareSettings(home.Dir()).isEmpty());
    EXPECT_EQ(Passwords::DefaultPassword(home.Dir()), QStringLiteral("123456"));
    EXPECT_TRUE(Passwords::IsMasterPassword(home.Dir(), QStringLiteral("4711")));
    // Comparing the raw bytes shows that neither preparing nor reading rewrote the file, line ends
    // included.
    EXPECT_EQ(home.ReadBytes(Passwords::SettingsFileName()), bytes);
    // a master password put there in the clear is hashed, the default password kept
    home.WriteBytes(Passwords::SettingsFileName(), Gbk::Encode(QStringLiteral("万能密码=4711\r默认密码=123456\r")));
    // PrepareSettings is not called for this second file, so the reading calls themselves must
    // replace the clear text with a hash.
    EXPECT_TRUE(Passwords::IsMasterPassword(home.Dir(), QStringLiteral("4711")));
    EXPECT_EQ(Passwords::DefaultPassword(home.Dir()), QStringLiteral("123456"));
    EXPECT_FALSE(home.ReadBytes(Passwords::SettingsFileName()).contains("4711"));
}

TEST_F(Login, NoMasterPasswordWithoutSettingsFile)
{
    QFile::remove(home.File(Passwords::SettingsFileName()));
    EXPECT_FALSE(Passwords::IsMasterPassword(home.Dir(), QStringLiteral("729154802")));
    EXPECT_FALSE(Passwords::IsMasterPassword(home.Dir(), QStringLiteral("729154803")));
    // With no file to read, the default password falls back to a built-in value, while the master
    // password has no such fallback.
    EXPECT_EQ(Passwords::DefaultPassword(home.Dir()), QStringLiteral("907281"));
}

TEST_F(Login, LegacyClearTextIsAcceptedOnceAndRehashed)
{
    // The clear text is stored with two trailing blanks, which the comparison has to ignore for
    // "5678" to match.
    AddOperator(QStringLiteral("老王"), QStringLiteral("5678  "), QStringLiteral("4"));
    CLoginService login(theApp);
    EXPECT_EQ(login.Login(QStringLiteral("老王"), QStringLiteral("9999")).status, CLoginService::Status::WrongPassword);
    // A failed try must leave the old clear text as it was; only a successful login turns it into
    // a hash. The next try follows without moving the clock because a first mistake brings no
    // wait.
    EXPECT_EQ(Field(QStringLiteral("老王"), QStringLiteral("密码")), QStringLiteral("5678  "));
    EXPECT_EQ(login.Login(QStringLiteral("老王"), QStringLiteral("5678")).status, CLoginService::Status::Ok);
    const QString stored = Field(QStringLiteral("老王"), QStringLiteral("密码"));
    EXPECT_TRUE(Passwords::IsHash(stored));
    EXPECT_TRUE(Passwords::Verify(stored, QStringLiteral("5678")));
    // a hash text typed as the password does not match the hash
    EXPECT_EQ(login.Login(QStringLiteral("老王"), stored).status, CLoginService::Status::WrongPassword);
}

TEST_F(Login, NamedSetWritesItsOwnCurrentUserFile)
{
    // The prefix goes in front of the file name, so each set of data remembers its own last user
    // and the plain file stays absent.
    theApp.m_strSetPrefix = QStringLiteral("2010");
    CLoginService login(theApp);
    EXPECT_EQ(login.Login(QStringLiteral("赵六"), QStringLiteral("444")).status, CLoginService::Status::Ok);
    EXPECT_EQ(home.ReadBytes(QStringLiteral("2010当前用户.txt")), QByteArray("\xd5\xd4\xc1\xf9")); // 赵六
    EXPECT_FALSE(QFile::exists(home.File(QStringLiteral("当前用户.txt"))));
}

TEST_F(Login, OpeningSeedsAdministratorAndPreselectsLastUser)
{
    // PrepareOpening adds the administrator when it finds no operators, so the table has to be
    // emptied first.
    Conn().Execute(QStringLiteral("DELETE * FROM 用户密码"));
    home.WriteBytes(QStringLiteral("默认单位.txt"), QByteArray("\xcc\xd7\r\n")); // 套
    CLoginService login(theApp);
    login.PrepareOpening();
    EXPECT_EQ(g_strDefaultUnit, QStringLiteral("套"));
    const QStringList names = login.OperatorNames();
    ASSERT_EQ(names, QStringList{QStringLiteral("管理员")});
    EXPECT_EQ(Field(QStringLiteral("管理员"), QStringLiteral("权限")), QStringLiteral("99"));
    // The administrator is created with the default password. The text 99 in his rights column
    // comes back from Login as RIGHTS_ADMIN.
    EXPECT_EQ(login.Login(QStringLiteral("管理员"), QStringLiteral("907281")).rights, RIGHTS_ADMIN);

    // The last user is chosen if he is still in the list, otherwise the first name; an empty list
    // gives an empty string.
    EXPECT_EQ(CLoginService::Preselect({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("b")), QStringLiteral("b"));
    EXPECT_EQ(CLoginService::Preselect({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("c")), QStringLiteral("a"));
    EXPECT_EQ(CLoginService::Preselect({}, QStringLiteral("c")), QString());
}

TEST_F(Login, CurrentWarehouseFile)
{
    struct Case {
        QByteArray bytes;
        QString code;
        // In file order from the third line on: stock in, stock out, purchase, sale.
        int switches[4];
    };
    // The first line is the code, the second is not a switch, and the switches follow. A file
    // without any switch line turns all four on, but once one is present the missing ones are 0,
    // as in the second case. That case also ends its lines with CR CR LF: counting the extra CR as
    // a blank line would move X into the first switch and the 1 into the third.
    const Case cases[] = {
        {QByteArray("001\r\n\xd4\xad\xc1\xcf\xbf\xe2\r\n"), QStringLiteral("001"), {1, 1, 1, 1}}, // two lines
        {QByteArray("002\r\r\nX\r\r\n1\r\r\n"), QStringLiteral("002"), {1, 0, 0, 0}},
        {QByteArray("003\r\nX\r\n0\r\n1\r\n0\r\n1\r\n"), QStringLiteral("003"), {0, 1, 0, 1}},
    };
    CLoginService login(theApp);
    for (const Case& c : cases) {
        home.WriteBytes(QStringLiteral("当前仓库.txt"), c.bytes);
        login.ReadCurrentWarehouse();
        EXPECT_EQ(theApp.m_strWarehouseCode, c.code);
        EXPECT_EQ(theApp.m_bStockInAdds, c.switches[0]) << c.code.toStdString();
        EXPECT_EQ(theApp.m_bStockOutSubtracts, c.switches[1]);
        EXPECT_EQ(theApp.m_bPurchaseAdds, c.switches[2]);
        EXPECT_EQ(theApp.m_bSaleSubtracts, c.switches[3]);
    }
    QFile::remove(home.File(QStringLiteral("当前仓库.txt")));
    login.ReadCurrentWarehouse();
    EXPECT_EQ(theApp.m_bSaleSubtracts, 1);
}

TEST(LocalAddress, DottedQuadOrEmpty)
{
    // A machine without a network may have no address at all, so an empty result passes. An index
    // outside the list, on either side, must give an empty string.
    const QString ip = GetLocalIPAddress(0);
    if (!ip.isEmpty()) {
        EXPECT_EQ(ip.split(QLatin1Char('.')).size(), 4);
    }
    EXPECT_TRUE(GetLocalIPAddress(1000).isEmpty());
    EXPECT_TRUE(GetLocalIPAddress(-1).isEmpty());
}

TEST_F(Login, LoginTouchesOnlyTheOperatorsOwnRow)
{
    AddOperator(QStringLiteral("甲"), Passwords::Hash(QStringLiteral("1")), QStringLiteral("99"), QStringLiteral("编辑类别"));
    AddOperator(QStringLiteral("乙"), Passwords::Hash(QStringLiteral("2")), QStringLiteral("4"), QStringLiteral("在线"));
    AddOperator(QStringLiteral("丙"), Passwords::Hash(QStringLiteral("3")), QStringLiteral("4"), QStringLiteral("编辑类别"));
    CLoginService login(theApp);
    ASSERT_EQ(login.Login(QStringLiteral("丙"), QStringLiteral("3")).status, CLoginService::Status::Ok);
    EXPECT_EQ(Field(QStringLiteral("甲"), QStringLiteral("备注")), QStringLiteral("编辑类别"));
    EXPECT_EQ(Field(QStringLiteral("乙"), QStringLiteral("备注")), QStringLiteral("在线"));
    EXPECT_EQ(Field(QStringLiteral("丙"), QStringLiteral("备注")), QStringLiteral("在线")) << "his own stale mark counts as free";
    // Seven places for seven rows: only the last one, 丙, has changed. The empty third place is 王五,
    // who was added without a mark.
    EXPECT_EQ(Remarks(), QStringLiteral("在线,在线,,在线,编辑类别,在线,在线"));
}

TEST_F(Login, MasterPasswordLoginIsLoggedAsSuch)
{
    CLoginService login(theApp);
    ASSERT_EQ(login.Login(QStringLiteral("张三"), QStringLiteral("729154802")).status, CLoginService::Status::Ok);
    ASSERT_EQ(login.Login(QStringLiteral("王五"), QStringLiteral("333")).status, CLoginService::Status::Ok);
    CRecordset rs;
    // The expected order goes by code point, 张 (U+5F20) before 王 (U+738B); a pinyin collation
    // would turn the two rows round.
    rs.Open(Conn(), QStringLiteral("SELECT 操作员, 操作内容 FROM 操作记录 ORDER BY 操作员"));
    QStringList rows;
    // Each row becomes the name and 1 or 0, depending on whether the log text mentions the master
    // password.
    for (; !rs.IsEOF(); rs.MoveNext())
        rows << rs.GetValue(0).toString() + QLatin1Char(':') + QString::number(rs.GetValue(1).toString().contains(QStringLiteral("万能密码")));
    EXPECT_EQ(rows.join(QLatin1Char(',')), QStringLiteral("张三:1,王五:0"));
}

// The password settings file decides the master password once it exists.
TEST_F(Login, MasterPasswordSettingsTable)
{
    const QString path = home.File(Passwords::SettingsFileName());
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool on;
        // Whether PrepareSettings must return a notice, that is, a non-empty text.
        bool reported;
    };
    // None of these files may switch the master password on. A missing file, an empty value or a
    // missing key is a normal state and passes silently; a directory in place of the file, or text
    // that is not GBK, must be reported. The UTF-8 file does hold the right password, yet it must
    // not be accepted from there.
    const Case cases[] = {
        {"no file at the first start", [&] { QFile::remove(path); }, false, false},
        {"empty value", [&] { WriteSettings(QString(), QStringLiteral("907281")); }, false, false},
        {"no master key", [&] { TextFile::WriteLines(path, {QStringLiteral("默认密码=1")}, LineEnd::CrLf); }, false, false},
        {"unreadable file", [&] { QFile::remove(path); QDir().mkdir(path); }, false, true},
        {"UTF-8 file",
         [&] {
             QFile f(path);
             // A failed ASSERT returns from the lambda only, so the test itself would go on with
             // the case.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QStringLiteral("万能密码=729154802\r\n默认密码=907281\r\n").toUtf8());
         },
         false, true},
    };
    for (const Case& c : cases) {
        // The previous case may have left a directory or a file under this name, and each of the
        // two calls removes only one kind.
        QDir(path).removeRecursively();
        QFile::remove(path);
        c.prepare();
        const QString notice = Passwords::PrepareSettings(home.Dir());
        EXPECT_EQ(!notice.isEmpty(), c.reported) << c.what;
        EXPECT_TRUE(QFileInfo::exists(path)) << c.what << ": the first start writes the file";
        EXPECT_EQ(Passwords::IsMasterPassword(home.Dir(), QStringLiteral("729154802")), c.on) << c.what;
        CLoginService login(theApp);
        // Only Ok is told apart from the rest. The refusals for 张三 add up over the cases, so later
        // ones may come back as Throttled; a new case with on = true would need the clock moved
        // forward first.
        EXPECT_EQ(login.Login(QStringLiteral("张三"), QStringLiteral("729154802")).status == CLoginService::Status::Ok, c.on)
            << c.what;
    }
    // the file written at the first start holds no master password, for the administrator
    // to fill in
    QDir(path).removeRecursively();
    QFile::remove(path);
    Passwords::PrepareSettings(home.Dir());
    EXPECT_EQ(TextFile::ReadFirstLine(path), QStringLiteral("万能密码="));
    QDir(path).removeRecursively();
}

TEST_F(Login, RepeatedWrongPasswordsAreSlowedDown)
{
    CLoginService login(theApp);
    QList<int> waits;
    for (int i = 0; i < 6; ++i) {
        const auto r = login.Login(QStringLiteral("王五"), QStringLiteral("x"));
        EXPECT_EQ(r.status, CLoginService::Status::WrongPassword);
        waits << r.waitMs;
        // One second more than the wait, so the next try is checked and counted instead of being
        // refused as too early.
        clockAhead += r.waitMs + 1000;
    }
    // From the second mistake the wait doubles, starting at one second, and stops growing at
    // eight.
    EXPECT_EQ(waits, (QList<int>{0, 1000, 2000, 4000, 8000, 8000})) << "the first mistake is answered at once";
    // a try within the wait is refused at once, unchecked: even the right password
    clockAhead -= 3000;
    const auto early = login.Login(QStringLiteral("王五"), QStringLiteral("333"));
    EXPECT_EQ(early.status, CLoginService::Status::Throttled);
    EXPECT_TRUE(early.message.endsWith(QStringLiteral("秒后再试!"))) << early.message.toStdString();
    EXPECT_GT(early.waitMs, 0);
    EXPECT_LE(early.waitMs, 9000);
    clockAhead += 3000;
    // the count is the database's: a restart (a new connection) keeps it
    theApp.OpenConnection();
    // Still six: the throttled try above was not counted as a mistake.
    EXPECT_EQ(LoginThrottle::Failures(Conn(), QStringLiteral("王五")), 6);
    // The seventh mistake, made through a new service object, stays at the upper limit; a count
    // lost with the old connection would give 0 here.
    EXPECT_EQ(CLoginService(theApp).Login(QStringLiteral("王五"), QStringLiteral("x")).waitMs, 8000);
    clockAhead += 9000;
    // another name has its own count; a success clears the count
    EXPECT_EQ(login.Login(QStringLiteral("张三"), QStringLiteral("x")).waitMs, 0);
    EXPECT_EQ(login.Login(QStringLiteral("王五"), QStringLiteral("333")).status, CLoginService::Status::Ok);
    EXPECT_EQ(LoginThrottle::Failures(Conn(), QStringLiteral("王五")), 0);
    EXPECT_EQ(login.Login(QStringLiteral("王五"), QStringLiteral("x")).waitMs, 0);
}

// Wrong logins on one workstation (its own connection, full-strength hashes) while another
// workstation posts: the postings neither fail nor wait for the password checks (on SQLite
// a held write lock would make them fail after the busy timeout; on the server it would
// hold them up on the operator rows).
TEST_F(Login, WrongLoginsDoNotHoldTheWriteLock)
{
    // Both hashes are made at full strength, then the switch goes back. An argon2 hash text
    // carries its own cost settings, so checking these two stays slow regardless of the switch.
    Passwords::UseMinimalStrengthForTests(false);
    const QString strong = Passwords::Hash(QStringLiteral("secret"));
    WriteSettings(Passwords::Hash(QStringLiteral("729154802")), QStringLiteral("907281"));
    Passwords::UseMinimalStrengthForTests(true);
    AddOperator(QStringLiteral("钱八"), strong, QStringLiteral("4"));
    // The timeout applies to the posting connection only, and the cast skips it when the tests run
    // on another engine.
    if (auto* file = dynamic_cast<CSqliteEngine*>(Conn().Engine()))
        sqlite3_busy_timeout(file->Handle(), 250); // shorter than two full-strength checks

    std::atomic<bool> ready{false}, done{false};
    std::atomic<int> refused{0};
    // A plain string is enough: the thread writes it, and it is read only after join().
    QString otherError;
    std::thread other([&] {
        try {
            CVendaronApp station;
            station.m_strAppDir = home.Dir();
            station.m_strDataDir = home.Dir();
            station.OpenConnection(false); // the schema is current
            CLoginService login(station);
            // Set just before the login, so that the postings start while the slow password checks
            // are running.
            ready = true;
            // one wrong login checks two full-strength hashes (his and the master password)
            if (login.Login(QStringLiteral("钱八"), QStringLiteral("wrong")).status == CLoginService::Status::WrongPassword)
                ++refused;
            station.m_pConnection->Close();
        } catch (const CDbException& e) {
            // An exception that left the thread function would end the whole process, so a
            // database error is kept as text and shown with the check on refused.
            otherError = e.what();
        }
        // Set again for the case that opening the connection threw before the first assignment;
        // without this the main thread would spin forever.
        ready = true;
        done = true;
    });
    while (!ready)
        std::this_thread::yield();
    int postings = 0, failures = 0;
    qint64 longest = 0;
    while (!done) {
        QElapsedTimer t;
        t.start();
        // A failed posting is counted and the loop goes on, so that join() is still reached;
        // destroying a thread that has not been joined ends the process.
        try {
            CUnitOfWork work(Conn());
            Conn().Execute(QStringLiteral("INSERT INTO 操作记录 (操作员, 操作模块, 操作内容) VALUES ('甲', '记帐', 'x')"));
            work.Commit();
            ++postings;
        } catch (const CDbException&) {
            ++failures;
        }
        longest = std::max(longest, t.elapsed());
        // a real workstation posts a bill now and then, not back to back; a loop without pauses
        // would keep the other connection from ever reading on a two-core machine
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    other.join();
    EXPECT_EQ(refused, 1) << otherError.toStdString();
    // Guards the next check: if the loop never ran, zero failures would prove nothing.
    EXPECT_GT(postings, 0);
    EXPECT_EQ(failures, 0) << "longest posting " << longest << " ms";
}
