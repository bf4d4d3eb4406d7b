// Start-up without windows: home preparation, schema upgrades, settings lists, caption table.
#include "core/AtomicFile.h"
#include "core/Backup.h"
#include "core/Gbk.h"
#include "core/LoginService.h"
#include "core/Operators.h"
#include "core/Passwords.h"
#include "core/Rights.h"
#include "core/SchemaUpgrade.h"
#include "core/TextFile.h"
#include "db/DbOpen.h"
#include "support/EndedProcess.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldHook = SetMessageBoxHook([this](const QString& t, unsigned) {
            messages << t;
            return IDOK;
        });
        theApp.m_strAppDir = home.Dir();
        theApp.m_strSetPrefix.clear();
        theApp.m_strCompany.clear();
        theApp.m_bTradingEdition = 1;
        g_nRights = 0;
    }
    void TearDown() override
    {
        theApp.ShutdownDatabase();
        theApp.m_pConnection.reset();
        SetMessageBoxHook(oldHook);
        g_nRights = 0;
        g_nWarehouseCount = 0;
        theApp.m_bTradingEdition = 1;
    }
    QString Item(int folder, int item) const { return theApp.m_strOutbarItem[folder * OUTBAR_ITEMS + item]; }
    CTempHome home;
    QStringList messages;
    MessageBoxHook oldHook;
};

} // namespace

TEST_F(StartupTest, FirstStartPreparesTheHomeAndUpgradesOnce)
{
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_TRUE(QFileInfo::exists(home.File(QStringLiteral("Qelvo空.mdb"))));
    EXPECT_TRUE(QFileInfo::exists(home.File(QStringLiteral("Qelvo.mdb"))));
    EXPECT_TRUE(QFileInfo::exists(home.File(QStringLiteral("py_gb.txt"))));
    EXPECT_GT(QFileInfo(home.File(QStringLiteral("尺寸模板.xlsx"))).size(), 0); // the cutting-list template
    EXPECT_GT(QFileInfo(home.File(QStringLiteral("成本核算表.xlsx"))).size(), 0); // the cost-sheet template
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(theApp.m_pConnection->Columns(QStringLiteral("产品")).size(), 34);
    EXPECT_EQ(theApp.m_pConnection->Columns(QStringLiteral("产品")).last().name, QStringLiteral("入库金额"));
    EXPECT_TRUE(theApp.TableExists(QStringLiteral("聊天记录")));
    EXPECT_GT(theApp.m_arrPinyin.size(), 6000);
    EXPECT_EQ(theApp.m_strLastBankColumn, QStringLiteral("活期"));
    // the template is made complete: a set copied from it needs no upgrade
    CDbConnection tmpl;
    tmpl.Open(home.File(QStringLiteral("Qelvo空.mdb")));
    EXPECT_EQ(tmpl.Columns(QStringLiteral("产品")).size(), 34);
    EXPECT_TRUE(tmpl.TableExists(QStringLiteral("聊天记录")));
    EXPECT_EQ(SchemaUpgrade::UpgradeSchema(tmpl), 0);
    // a second start runs no DDL
    EXPECT_EQ(theApp.UpgradeSchema(), 0);
}

// A home given an account set from elsewhere (the set there, the other files missing) gets
// every file of a first start, and the start says nothing.
TEST_F(StartupTest, ASetBroughtFromElsewhereGetsTheFirstStartFiles)
{
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    theApp.FinishWeekdayBackup(false);
    theApp.ShutdownDatabase();
    const char* const files[] = {"背景.jpg", "py_gb.txt", "尺寸模板.xlsx", "成本核算表.xlsx", "Qelvo空.mdb"};
    for (const char* f : files)
        ASSERT_TRUE(QFile::remove(home.File(QString::fromUtf8(f)))) << f;
    messages.clear();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    theApp.FinishWeekdayBackup(false);
    for (const char* f : files)
        EXPECT_GT(QFileInfo(home.File(QString::fromUtf8(f))).size(), 0) << f;
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("|")).toStdString();
}

TEST_F(StartupTest, AnOldDefaultSetIsUpgradedAfterItsBackupCopy)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "older account sets are SQLite files";
    {
        // the first template's journal order: 活期, 定期, 信用卡 at 9, 10, 11
        CDbConnection old;
        old.Create(home.File(QStringLiteral("Qelvo.mdb")));
        old.ExecuteScript(QStringLiteral(
            "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY AUTOINCREMENT, 产品名称 VARCHAR(50));"
            "CREATE TABLE 仓库 (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 仓库代号 VARCHAR(255), 仓库名称 VARCHAR(255));"
            "CREATE TABLE 收支明细表 (收支编码 INTEGER PRIMARY KEY AUTOINCREMENT, 现金 DOUBLE, 活期 DOUBLE, 定期 DOUBLE,"
            " 信用卡 DOUBLE);"
            "INSERT INTO 收支明细表 (现金, 活期, 定期, 信用卡) VALUES (1, 2, 3, 4);"));
    }
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    CDbConnection& conn = *theApp.m_pConnection;
    EXPECT_EQ(SchemaUpgrade::StoredVersion(conn), SCHEMA_VERSION);
    EXPECT_EQ(conn.Columns(QStringLiteral("收支明细表")).value(8).name, QStringLiteral("信用卡"));
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 信用卡 FROM 收支明细表")).toDouble(), 4);
    EXPECT_TRUE(conn.TableExists(QStringLiteral("员工工资表")));
    // the day's backup copy holds the database as it was before
    const int n = theApp.m_timeStart.date().dayOfWeek() % 7;
    CDbConnection backup;
    backup.Open(home.File(QStringLiteral("Qelvo备份(") + theApp.m_strWeekday[n] + QStringLiteral(").mdb")));
    EXPECT_EQ(SchemaUpgrade::StoredVersion(backup), 0);
}

TEST_F(StartupTest, WeekdayBackupRotates)
{
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_EQ(theApp.FinishWeekdayBackup(false), QString());
    const int n = theApp.m_timeStart.date().dayOfWeek() % 7;
    const QString today = home.File(QStringLiteral("Qelvo备份(") + theApp.m_strWeekday[n] + QStringLiteral(").mdb"));
    const QString tomorrow =
        home.File(QStringLiteral("Qelvo备份(") + theApp.m_strWeekday[(n + 1) % 7] + QStringLiteral(").mdb"));
    EXPECT_TRUE(QFileInfo::exists(today));
    theApp.ShutdownDatabase();
    home.WriteBytes(QFileInfo(tomorrow).fileName(), "old");
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_EQ(theApp.FinishWeekdayBackup(false), QString());
    EXPECT_FALSE(QFileInfo::exists(tomorrow));
    EXPECT_TRUE(QFileInfo::exists(today));
}

// The day's first start: the login comes at once while the copy runs; a start that ends
// before the copy is done leaves neither a copy nor a partial file, and the next start makes it.
TEST_F(StartupTest, TheDaysCopyRunsBehindTheLogin)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "the copy of a SQLite account set";
    std::atomic<bool> entered{false}, release{false};
    Backup::SetStepHookForTests([&](int, int rc) {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return rc;
    });
    ASSERT_TRUE(theApp.StartupBeforeLogin()) << "the start-up does not wait for the copy";
    while (!entered)
        std::this_thread::yield();
    const int n = theApp.m_timeStart.date().dayOfWeek() % 7;
    const QString today = home.File(QStringLiteral("Qelvo备份(") + theApp.m_strWeekday[n] + QStringLiteral(").mdb"));
    EXPECT_TRUE(theApp.IsWeekdayBackupRunning());
    EXPECT_TRUE(theApp.WeekdayBackupStatus().startsWith(QStringLiteral("正在备份今天的数据")))
        << theApp.WeekdayBackupStatus().toStdString();
    EXPECT_FALSE(QFileInfo::exists(today));
    // the program ends before the copy is done
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    EXPECT_EQ(theApp.FinishWeekdayBackup(true), QString());
    releaser.join();
    Backup::SetStepHookForTests({});
    EXPECT_FALSE(QFileInfo::exists(today));
    EXPECT_EQ(QDir(home.Dir()).entryList({QStringLiteral("Qelvo备份*")}, QDir::Files), QStringList());
    theApp.ShutdownDatabase();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_EQ(theApp.FinishWeekdayBackup(false), QString());
    EXPECT_TRUE(QFileInfo::exists(today));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("|")).toStdString();
}

// A default set emptied to 0 bytes is no account set: the start stops with a message instead
// of making a new empty set over it, and last week's good copy of the day stays.
TEST_F(StartupTest, AnEmptiedDatabaseStopsTheStartAndKeepsTheBackup)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "SQLite account-set files";
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_EQ(theApp.FinishWeekdayBackup(false), QString());
    theApp.ShutdownDatabase();
    const int n = theApp.m_timeStart.date().dayOfWeek() % 7;
    const QString today = home.File(QStringLiteral("Qelvo备份(") + theApp.m_strWeekday[n] + QStringLiteral(").mdb"));
    {
        QFile f(today);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-7), QFileDevice::FileModificationTime));
    }
    const QByteArray good = home.ReadBytes(QFileInfo(today).fileName());
    ASSERT_TRUE(QFile::resize(home.File(QStringLiteral("Qelvo.mdb")), 0));
    messages.clear();
    EXPECT_FALSE(theApp.StartupBeforeLogin());
    theApp.FinishWeekdayBackup(false);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("0字节"))) << messages[0].toStdString();
    EXPECT_EQ(home.ReadBytes(QFileInfo(today).fileName()), good);
    EXPECT_EQ(QFileInfo(home.File(QStringLiteral("Qelvo.mdb"))).size(), 0) << "not silently a new empty set";
}

// The home holds the databases and their copies (with the operators' password hashes): it is
// its owner's only, and so are the databases the program makes.
TEST_F(StartupTest, TheHomeAndItsDatabasesAreTheOwnersOnly)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "SQLite account-set files";
    // a home made by an earlier version, open to everyone
    QFile::setPermissions(home.Dir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther);
    const mode_t old = ::umask(022);
    const bool started = theApp.StartupBeforeLogin();
    ::umask(old);
    ASSERT_TRUE(started);
    EXPECT_EQ(theApp.FinishWeekdayBackup(false), QString());
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(home.Dir()), 0700);
    EXPECT_EQ(mode(home.File(QStringLiteral("Qelvo.mdb"))), 0600);
    EXPECT_EQ(mode(home.File(QStringLiteral("Qelvo空.mdb"))), 0600);
    const int n = theApp.m_timeStart.date().dayOfWeek() % 7;
    EXPECT_EQ(mode(home.File(QStringLiteral("Qelvo备份(") + theApp.m_strWeekday[n] + QStringLiteral(").mdb"))), 0600);
}

TEST_F(StartupTest, SettingsListsAreRead)
{
    ASSERT_TRUE(TextFile::WriteLines(home.File(QStringLiteral("工序名称.txt")),
                                     {QStringLiteral("一"), QString(), QStringLiteral("二"), QStringLiteral("三"),
                                      QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                      QStringLiteral("七"), QStringLiteral("八"), QStringLiteral("九")},
                                     LineEnd::CrLf));
    ASSERT_TRUE(TextFile::WriteLines(home.File(QStringLiteral("尺寸公式.txt")),
                                     {QStringLiteral("宽*2"), QStringLiteral("  "), QStringLiteral("高+5")},
                                     LineEnd::CrCrLf));
    ASSERT_TRUE(TextFile::WriteLines(home.File(QStringLiteral("Info.txt")), {QStringLiteral("某某家具厂  ")},
                                     LineEnd::CrLf));
    ASSERT_TRUE(TextFile::WriteLines(home.File(QStringLiteral("Qelvo银行名称.txt")), {QStringLiteral("工行")},
                                     LineEnd::CrLf));
    ASSERT_TRUE(TextFile::WriteLines(home.File(QStringLiteral("服务器IP.txt")), {QStringLiteral("   ")},
                                     LineEnd::CrLf));
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_EQ(theApp.m_bNetwork, 0);
    EXPECT_EQ(theApp.m_nProcessCount, 7);
    EXPECT_EQ(theApp.m_strProcessName[6], QStringLiteral("七"));
    EXPECT_EQ(theApp.m_strProcessName[7], QStringLiteral("入库"));
    EXPECT_EQ(theApp.m_nSizeFormulaCount, 2);
    EXPECT_EQ(theApp.m_strSizeFormula[1], QStringLiteral("高+5"));
    EXPECT_EQ(theApp.m_strCompany, QStringLiteral("某某家具厂"));
    EXPECT_TRUE(QFileInfo::exists(home.File(QStringLiteral("银行名称.txt"))));
}

TEST_F(StartupTest, WarehouseNamedShopIsReported)
{
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    theApp.m_pConnection->Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '门店')"));
    theApp.m_pConnection->Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('002', '成品仓')"));
    theApp.ShutdownDatabase();
    messages.clear();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_EQ(messages, QStringList{QStringLiteral("仓库名称不能叫“门店”，请改为“门店仓库或门头”！")});
    EXPECT_EQ(g_nWarehouseCount, 2);
    EXPECT_EQ(g_strWarehouseName[1], QStringLiteral("成品仓"));
}

TEST_F(StartupTest, BrokenDatabaseEndsTheStartWithAMessage)
{
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    theApp.ShutdownDatabase();
    home.WriteBytes(QStringLiteral("Qelvo.mdb"), QByteArray(8192, 'x'));
    messages.clear();
    EXPECT_FALSE(theApp.StartupBeforeLogin());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("连接数据库失败!\r\n错误信息:")));
}

TEST_F(StartupTest, CaptionTableFromConfigOrBuiltIn)
{
    const QByteArray config = Gbk::Encode(QStringLiteral("进货\r\n 进货\r\n\u3000进货查询  \r\n   \r\n销售\r\n  销售\r\n"));
    home.WriteBytes(QStringLiteral("Config.txt"), config);
    g_nRights = 1;
    theApp.LoadCaptionTable();
    EXPECT_EQ(Item(0, 0), QStringLiteral("进货"));
    EXPECT_EQ(Item(0, 1), QStringLiteral("进货查询"));
    EXPECT_EQ(Item(1, 0), QStringLiteral("销售"));
    EXPECT_EQ(Item(1, 1), QString());

    // the same layout indented with ASCII blanks gives the same table
    QString a[OUTBAR_FOLDERS * OUTBAR_ITEMS];
    std::copy(std::begin(theApp.m_strOutbarItem), std::end(theApp.m_strOutbarItem), a);
    home.WriteBytes(QStringLiteral("Config.txt"), Gbk::Encode(QStringLiteral("进货\r\n 进货\r\n   进货查询\r\n销售\r\n 销售\r\n")));
    theApp.LoadCaptionTable();
    EXPECT_TRUE(std::equal(std::begin(a), std::end(a), std::begin(theApp.m_strOutbarItem)));

    // items before the first folder are ignored; more than 20 items or 10 folders are dropped
    QString big = QStringLiteral(" 孤项\r\n");
    for (int f = 0; f < 12; ++f) {
        big += QStringLiteral("夹%1\r\n").arg(f);
        for (int i = 0; i < 25; ++i)
            big += QStringLiteral(" 项%1_%2\r\n").arg(f).arg(i);
    }
    home.WriteBytes(QStringLiteral("Config.txt"), Gbk::Encode(big));
    g_nRights = 1;
    theApp.LoadCaptionTable();
    EXPECT_EQ(Item(0, 0), QStringLiteral("项0_0"));
    EXPECT_EQ(Item(0, 19), QStringLiteral("项0_19"));
    EXPECT_EQ(Item(9, 19), QStringLiteral("项9_19"));

    g_nRights = RIGHTS_ADMIN; // the administrator always gets the built-in table
    theApp.LoadCaptionTable();
    EXPECT_EQ(Item(4, 0), QStringLiteral("物品名称"));
    EXPECT_EQ(Item(6, 1), QStringLiteral("订单查询"));

    theApp.m_bTradingEdition = 0;
    theApp.m_strCompany = QStringLiteral("Lumeo家居");
    theApp.LoadCaptionTable();
    EXPECT_EQ(Item(0, 3), QStringLiteral("装修单"));
    EXPECT_EQ(Item(0, 5), QStringLiteral("我的查询"));
    theApp.m_strCompany.clear();
    theApp.LoadCaptionTable();
    EXPECT_EQ(Item(0, 3), QStringLiteral("我的查询"));
    EXPECT_EQ(Item(9, 5), QStringLiteral("产品构成"));
}

TEST_F(StartupTest, DatabaseOnANetworkShareIsRefusedWithAPointerToServerMode)
{
    for (const char* kind : {"nfs", "cifs"}) {
        DbSetFilesystemProbe([kind](const QString&) { return QString::fromLatin1(kind); });
        messages.clear();
        EXPECT_FALSE(theApp.StartupBeforeLogin()) << kind;
        ASSERT_EQ(messages.size(), 1) << kind;
        EXPECT_TRUE(messages[0].contains(QStringLiteral("网络文件系统(%1)").arg(QLatin1String(kind))));
        EXPECT_TRUE(messages[0].contains(QStringLiteral("PostgreSQL")));
        EXPECT_FALSE(theApp.m_pConnection && theApp.m_pConnection->IsOpen());
    }
    DbSetFilesystemProbe([](const QString&) { return QStringLiteral("local"); });
    messages.clear();
    EXPECT_TRUE(theApp.StartupBeforeLogin());
    DbSetFilesystemProbe({});
    EXPECT_FALSE(DbIsNetworkFilesystem(home.File(QStringLiteral("Qelvo.mdb")))); // a temporary folder
}

// A new installation has no master password: the number that older versions accepted for
// every operator opens neither the administrator nor a clerk. An installation whose settings
// still hold the hash those versions wrote loses it at the next start, with a word for the
// administrator; one the administrator set himself keeps working.
TEST_F(StartupTest, AFreshHomeHasNoMasterPassword)
{
    Passwords::UseMinimalStrengthForTests(true);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("|")).toStdString();
    CLoginService login(theApp);
    login.OperatorNames(); // the first administrator
    ASSERT_EQ(Operators::Add(*theApp.m_pConnection, QStringLiteral("店员"), RIGHT_SALES, theApp.m_strAppDir), QString());
    for (const char* name : {"管理员", "店员"})
        EXPECT_EQ(login.Login(QString::fromUtf8(name), QStringLiteral("729154802")).status,
                  CLoginService::Status::WrongPassword)
            << name;
    EXPECT_EQ(login.Login(QStringLiteral("店员"), QStringLiteral("907281")).status, CLoginService::Status::Ok);
    EXPECT_EQ(TextFile::ReadFirstLine(home.File(Passwords::SettingsFileName())), QStringLiteral("万能密码="));

    // the hash older versions wrote at their first start
    const QString former = QStringLiteral(
        "$argon2id$v=19$m=65536,t=2,p=1$inU8EeDvPRd9FEI1OoJjlA$zrr6irkf+i8b60YhtZE9ZmVkBcGKgv0UFEhTE0NwczY");
    ASSERT_TRUE(Passwords::Verify(former, QStringLiteral("729154802")));
    home.WriteBytes(Passwords::SettingsFileName(), Gbk::Encode(QStringLiteral("万能密码=") + former + QStringLiteral("\r\n默认密码=907281\r\n")));
    theApp.ShutdownDatabase();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("万能密码"))) << messages[0].toStdString();
    EXPECT_NE(CLoginService(theApp).Login(QStringLiteral("管理员"), QStringLiteral("729154802")).status,
              CLoginService::Status::Ok);
    EXPECT_FALSE(home.ReadBytes(Passwords::SettingsFileName()).contains("argon2id"));

    // the administrator's own: set by hand in the clear, kept as a hash, opens every operator
    home.WriteBytes(Passwords::SettingsFileName(), Gbk::Encode(QStringLiteral("万能密码=我的万能钥匙\r\n默认密码=907281\r\n")));
    messages.clear();
    theApp.ShutdownDatabase();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("|")).toStdString();
    theApp.m_pConnection->Execute(QStringLiteral("DELETE FROM 登录失败")); // no wait after the wrong tries
    EXPECT_EQ(CLoginService(theApp).Login(QStringLiteral("管理员"), QStringLiteral("我的万能钥匙")).status,
              CLoginService::Status::Ok);
    EXPECT_FALSE(home.ReadBytes(Passwords::SettingsFileName()).contains(Gbk::Encode(QStringLiteral("我的万能钥匙"))));
}

// A copy, a compaction or a restore killed halfway (or cut by a power loss) leaves its
// temporary copy of the whole set in the folder: the next start removes what processes that
// no longer run left, and keeps a running program's and every other file.
TEST_F(StartupTest, TheStartRemovesWhatKilledCopiesLeftAndKeepsARunningProgramsFiles)
{
    const QString gone = QString::number(EndedProcess());
    const QString running = QString::number(::getpid());
    const QStringList left{QStringLiteral("Qelvo.mdb.%1.00000000deadbeef.tmp"),
                           QStringLiteral("Qelvo.mdb.%1.00000000deadbeef.tmp-journal"),
                           QStringLiteral("Qelvo_1.mdb.%1.0123456789abcdef.tmp"),
                           QStringLiteral("A套Qelvo.mdb.%1.0123456789abcdef.tmp"),
                           QStringLiteral("Qelvo备份(星期一).mdb.%1.fedcba9876543210.tmp.part"),
                           QStringLiteral("Qelvo2.mdb.%1.00ff.tmp-wal")};
    const QStringList others{QStringLiteral("notes.%1.txt"), QStringLiteral("Qelvo.mdb.%1.bak"),
                             QStringLiteral("Qelvo.mdb.%1.tmp"), QStringLiteral("Qelvo.mdb.%1.xyz.tmp")};
    for (const QString& name : left + others) {
        home.WriteBytes(name.arg(gone), "x");
        home.WriteBytes(name.arg(running), "x");
    }
    ASSERT_TRUE(theApp.StartupBeforeLogin()) << messages.join(QStringLiteral("|")).toStdString();
    for (const QString& name : left) {
        EXPECT_FALSE(QFileInfo::exists(home.File(name.arg(gone)))) << name.arg(gone).toStdString();
        EXPECT_TRUE(QFileInfo::exists(home.File(name.arg(running)))) << name.arg(running).toStdString();
    }
    for (const QString& name : others) {
        EXPECT_TRUE(QFileInfo::exists(home.File(name.arg(gone)))) << name.arg(gone).toStdString();
        EXPECT_TRUE(QFileInfo::exists(home.File(name.arg(running)))) << name.arg(running).toStdString();
    }
}

// A file written whole (a product's composition, a mirrored settings file) goes to a hidden
// temporary beside it first; a writer killed halfway leaves it. The next start removes those
// of processes gone, in the subfolders too, and keeps a running program's.
TEST_F(StartupTest, TheStartRemovesWhatKilledFileWritersLeftInSubfolders)
{
    const QStringList files{home.File(QStringLiteral("产品构成/椅子[001].txt")),
                            home.File(QStringLiteral("网络数据/server/Info.txt")), home.File(QStringLiteral("Info.txt"))};
    for (const QString& file : files)
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    // the temporaries a writer that was killed made, each named by its own process
    const auto leave = [&files] {
        QStringList names;
        for (const QString& file : files) {
            const QString temporary = AtomicFile::TemporaryPath(file);
            QFile f(temporary);
            if (f.open(QIODevice::WriteOnly))
                f.write("half");
            names << temporary;
        }
        return names;
    };
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const QByteArray names = leave().join(QLatin1Char('\n')).toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], names.constData(), size_t(names.size()));
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QStringList killed = QString::fromUtf8(said).split(QLatin1Char('\n'));
    ASSERT_EQ(killed.size(), files.size());
    const QStringList mine = leave();
    for (const QString& name : killed + mine)
        ASSERT_TRUE(QFileInfo::exists(name)) << name.toStdString();

    ASSERT_TRUE(theApp.StartupBeforeLogin()) << messages.join(QStringLiteral("|")).toStdString();
    for (const QString& name : killed)
        EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
    for (const QString& name : mine)
        EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
}
