// Backup, restore and compaction of the account set's database: the commands' questions and
// reports, the settings files beside a backup, the refusals that leave the database as it
// was, and the shut-down after a compaction. On a server the copies are pg_dump files.
#include "admin/AdminCommands.h"
#include "admin/Compaction.h"
#include "admin/DataBackup.h"
#include "admin/FreeQuery.h"
#include "core/Backup.h"
#include "core/Rights.h"
#include "core/SchemaUpgrade.h"
#include "core/WeekdayBackup.h"
#include "db/ConnectionArchive.h"
#include "db/DbOpen.h"
#include "db/PgEngine.h"
#include "db/Recordset.h"
#include "support/AppFixture.h"
#include "support/FileSizeLimit.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kSettingsFiles[] = {"Config.txt",     "字体.dat",     "字体2.dat",    "产品类别.txt", "消费类别.txt",
                                      "客户类别.txt",   "供应商类别.txt", "员工类别.txt", "银行名称.txt", "Info.txt"};

// 数据恢复 given while the program's own copy of the day runs (RestoreRightAfterTheStart).
struct RestoreAfterStart {
    DataBackup::Result result;
    QStringList stages;
    QString today;
};

class DataBackupTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_nRights = RIGHTS_ADMIN;
        theApp.m_strUser = U("管理员");
        Db().Execute(U("INSERT INTO 用户密码 (用户名, 权限, 备注) VALUES ('管理员', '99', '在线')"));
        Db().Execute(U("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('01', '总仓')"));
        AddAsset("桌子");
    }
    void AddAsset(const char* name) { Db().Execute(U("INSERT INTO 固定资产 (物品名称) VALUES (?)"), {U(name)}); }
    QStringList Assets()
    {
        QStringList names;
        CRecordset rs;
        rs.Open(Db(), U("SELECT 物品名称 FROM 固定资产 ORDER BY 编号"));
        for (; !rs.IsEOF(); rs.MoveNext())
            names << rs.GetValue(0).toString();
        return names;
    }
    AdminContext Context()
    {
        AdminContext ctx{theApp, nullptr, [this] { ++m_nStops; }, [this] { ++m_nEnds; }, [this] { ++m_nStarts; },
                         [this](bool save, const QString& initial) {
                             m_chooser << (save ? U("save:") : U("open:")) + initial;
                             return m_strChosen;
                         }};
        return ctx;
    }
    void TearDown() override
    {
        // the sets a restore replaced on the server, and any new set a restore left
        if (TestEngine::IsPg())
            for (const QString& name : ServerDatabases(TestEngine::MarkerDatabase(m_live) + U(":")))
                CPgEngine::DropDatabase(TestEngine::AdminConninfo(), name);
        AppFixture::TearDown();
    }
    // The server's databases whose names begin with prefix.
    static QStringList ServerDatabases(const QString& prefix)
    {
        QStringList names;
        if (prefix.isEmpty())
            return names;
        CDbConnection admin;
        admin.Open(DbServerLocation(TestEngine::AdminConninfo()));
        CRecordset rs;
        rs.Open(admin, U("SELECT datname FROM pg_database ORDER BY datname"));
        for (; !rs.IsEOF(); rs.MoveNext())
            if (rs.GetValue(0).toString().startsWith(prefix))
                names << rs.GetValue(0).toString();
        return names;
    }
    // The name a restore of this test program gives its new database begins with this (other
    // test programs restore on the same server at the same time).
    static QString FreshPrefix()
    {
        return U("vendaron_restore:%1:").arg(QCoreApplication::applicationPid());
    }
    // The copies a restore kept of the sets it replaced: files beside the database, or
    // databases on the server.
    QStringList Kept()
    {
        if (TestEngine::IsPg())
            return ServerDatabases(TestEngine::MarkerDatabase(m_live) + U(":"));
        return QDir(m_home.Dir()).entryList({U("Qelvo.mdb.*.bak")}, QDir::Files, QDir::Name);
    }
    // 数据恢复 given while the program's own copy of the day runs: the copy is held inside its
    // work until the restore's first job begins (a file's in its copy step, a server's dump
    // behind another session's lock on one table), then let go. lingerMs keeps one more
    // session on the server's set that long after the copy ended, as the copy's own sessions
    // end a moment after it.
    void RestoreRightAfterTheStart(RestoreAfterStart& out, int lingerMs);
    QString m_strChosen;
    QStringList m_chooser;
    int m_nStops = 0, m_nStarts = 0, m_nEnds = 0;
    QString m_live = m_home.File(U("Qelvo.mdb"));
};

} // namespace

TEST(DataBackupNames, DefaultNamesAndTheSettingsFilesBesideABackup)
{
    EXPECT_EQ(DataBackup::DefaultBackupName(QString(), QDate(2013, 11, 19)), U("Qelvo备份(2013年11月19日).mdb"));
    EXPECT_EQ(DataBackup::DefaultBackupName(U("A"), QDate(2013, 1, 2)), U("AQelvo备份(2013年01月02日).mdb"));
    EXPECT_EQ(DataBackup::DefaultRestoreName(U("A"), 2026), U("AQelvo备份(2026).mdb"));
    EXPECT_EQ(DataBackup::DefaultServerBackupName(U("A"), QDate(2013, 1, 2)), U("AQelvo服务器备份(2013年01月02日).dump"));

    const DataBackup::Folders folders{U("/p/"), U("/d/"), U("S")};
    const auto copies = DataBackup::SettingsCopies(folders, U("/bak/AQelvo.mdb"));
    ASSERT_EQ(copies.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(copies[i].second, U("/bak/A") + U(kSettingsFiles[i]));
    EXPECT_EQ(copies[0].first, U("/p/Config.txt"));
    EXPECT_EQ(copies[2].first, U("/p/字体2.dat"));
    EXPECT_EQ(copies[3].first, U("/d/S产品类别.txt"));
    EXPECT_EQ(copies[9].first, U("/d/SInfo.txt"));
    for (const char* chosen : {"/bak/Qelvo备份(2013年11月19日).mdb", "Qelvo.mdb", "/bak/aqelvo.MDB"})
        EXPECT_TRUE(DataBackup::SettingsCopies(folders, U(chosen)).isEmpty()) << chosen;
}

TEST_F(DataBackupTest, BackupNamedLikeTheDatabaseTakesTheSettingsFilesAndIsLogged)
{
    for (const char* name : kSettingsFiles)
        m_home.WriteBytes(U(name), QByteArray("content of ") + name);
    QDir(m_home.Dir()).mkdir(U("bak"));
    m_strChosen = m_home.File(U("bak/AQelvo.mdb"));
    AdminBackup(Context());
    ASSERT_EQ(m_messages, QStringList{U("数据已经保存到文件") + m_strChosen + U("中!")});
    ASSERT_EQ(m_chooser.size(), 1);
    EXPECT_TRUE(m_chooser[0].startsWith(U("save:") + m_home.Dir() + (TestEngine::IsPg() ? U("Qelvo服务器备份(") : U("Qelvo备份("))))
        << m_chooser[0].toStdString();
    for (const char* name : kSettingsFiles)
        EXPECT_EQ(m_home.ReadBytes(U("bak/A") + U(name)), QByteArray("content of ") + name) << name;
    QString why;
    EXPECT_TRUE(DataBackup::CheckRestoreSource(Db(), m_strChosen, &why)) << why.toStdString();
    EXPECT_EQ(Db().QueryValue(U("SELECT 操作内容 FROM 操作记录 WHERE 操作模块='数据备份'")).toString(), m_strChosen);
    EXPECT_EQ(m_nStops, 0); // the home view keeps refreshing
    EXPECT_TRUE(Db().IsOpen());
}

// The name proposed says what the copy is: a server set's copy is the server's archive, not
// an SQLite file; taken as proposed, it is restored.
TEST_F(DataBackupTest, TheProposedNameSaysWhatTheCopyIsAndTheRestoreTakesIt)
{
    AdminContext ctx = Context();
    ctx.chooseFile = [this](bool save, const QString& initial) {
        m_chooser << initial;
        return save ? initial : m_strChosen;
    };
    AdminBackup(ctx);
    ASSERT_EQ(m_chooser.size(), 1);
    const QString proposed = m_chooser[0];
    const QString day = QDate::currentDate().toString(U("yyyy年MM月dd日"));
    if (TestEngine::IsPg())
        EXPECT_EQ(proposed, theApp.m_strDataDir + U("Qelvo服务器备份(") + day + U(").dump"));
    else
        EXPECT_EQ(proposed, theApp.m_strAppDir + U("Qelvo备份(") + day + U(").mdb"));
    ASSERT_TRUE(QFileInfo(proposed).isFile());
    ASSERT_EQ(m_messages, QStringList{U("数据已经保存到文件") + proposed + U("中!")});
    AddAsset("椅子");
    m_messages.clear();
    m_nAnswer = IDYES;
    m_strChosen = proposed;
    AdminRestore(ctx);
    EXPECT_EQ(m_messages, (QStringList{U("确实要从备份中恢复数据吗？"), U("数据已经恢复为") + proposed + U("!")}));
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
    // the restore opens where the backup went: on a server on that archive itself
    ASSERT_EQ(m_chooser.size(), 2);
    if (TestEngine::IsPg())
        EXPECT_EQ(m_chooser[1], proposed);
    else
        EXPECT_EQ(m_chooser[1], theApp.m_strAppDir + DataBackup::DefaultRestoreName(QString(), QDate::currentDate().year()));
}

// 数据恢复 on a server without an archive of the set in the data folder proposes that
// folder, no file of another kind; the newest archive of the set when there are several.
TEST_F(DataBackupTest, ARestoreOnAServerProposesTheNewestArchiveOfTheSet)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's archives";
    struct Case {
        const char* name;
        std::vector<const char*> files; // written oldest first
        const char* proposed;           // relative to the data folder
    };
    const Case cases[] = {
        {"none", {}, ""},
        {"one", {"Qelvo服务器备份(2026年01月02日).dump"}, "Qelvo服务器备份(2026年01月02日).dump"},
        {"the newest", {"Qelvo服务器备份(2026年03月01日).dump", "Qelvo服务器备份(2026年01月05日).dump", "其他.dump"},
         "Qelvo服务器备份(2026年01月05日).dump"},
    };
    QDateTime when = QDateTime::currentDateTime().addDays(-10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(theApp.m_strDataDir).entryList({U("*.dump")}, QDir::Files))
            QFile::remove(theApp.m_strDataDir + f);
        for (const char* f : c.files) {
            QFile file(theApp.m_strDataDir + U(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("PGDMP");
            when = when.addSecs(3600);
            file.setFileTime(when, QFileDevice::FileModificationTime);
        }
        m_chooser.clear();
        m_strChosen.clear(); // cancelled
        m_nAnswer = IDYES;
        AdminRestore(Context());
        ASSERT_EQ(m_chooser.size(), 1);
        EXPECT_EQ(m_chooser[0], U("open:") + theApp.m_strDataDir + U(c.proposed));
    }
}

// A file that is no archive is refused in the operator's words: pg_restore's own English
// lines are not shown.
TEST_F(DataBackupTest, AFileThatIsNoArchiveIsRefusedInChinese)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's archives";
    for (const QByteArray& bytes : {QByteArray("not an archive at all"), QByteArray("PGDMP broken"), QByteArray()}) {
        m_home.WriteBytes(U("bad.dump"), bytes);
        m_strChosen = m_home.File(U("bad.dump"));
        m_messages.clear();
        m_nAnswer = IDYES;
        AdminRestore(Context());
        ASSERT_EQ(m_messages.size(), 2);
        QString told = m_messages[1];
        told.remove(m_strChosen);
        EXPECT_TRUE(told.startsWith(U("数据恢复失败："))) << told.toStdString();
        EXPECT_FALSE(told.contains(QRegularExpression(U("[A-Za-z]{4,}")))) << told.toStdString();
        EXPECT_EQ(Assets(), QStringList{U("桌子")});
    }
}

// A disk that takes no more (here a file-size limit) under 数据备份: said in Chinese, with
// no file left and the set as it was.
TEST_F(DataBackupTest, ABackupOnAFullDiskSaysSoAndChangesNothing)
{
    QDir(m_home.Dir()).mkdir(U("bak"));
    m_strChosen = m_home.File(U("bak/copy.mdb"));
    m_messages.clear();
    {
        const CFileSizeLimit full(1);
        AdminBackup(Context());
    }
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(U("数据备份失败：磁盘已满"))) << m_messages[0].toStdString();
    EXPECT_TRUE(m_messages[0].contains(U("数据没有改变"))) << m_messages[0].toStdString();
    EXPECT_TRUE(QDir(m_home.File(U("bak"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
}

TEST_F(DataBackupTest, BackupUnderTheDefaultNameCopiesTheDatabaseAlone)
{
    m_home.WriteBytes(U("Config.txt"), "x");
    QDir(m_home.Dir()).mkdir(U("bak"));
    m_strChosen = m_home.File(U("bak/Qelvo备份(2013年11月19日).mdb"));
    AdminBackup(Context());
    EXPECT_EQ(m_messages, QStringList{U("数据已经保存到文件") + m_strChosen + U("中!")});
    EXPECT_EQ(QDir(m_home.File(U("bak"))).entryList(QDir::Files), QStringList{U("Qelvo备份(2013年11月19日).mdb")});
}

// A backup copy holds the operators' password hashes: the owner's only, on a server too.
// What a backup to the same file killed halfway left beside it goes at the next backup; a
// running program's stays.
TEST_F(DataBackupTest, ABackupIsTheOwnersOnlyAndWhatAKilledOneLeftGoesAtTheNext)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    QDir(m_home.Dir()).mkdir(U("bak"));
    m_strChosen = m_home.File(U("bak/copy.mdb"));
    const QString gone = U("copy.mdb.%1.00000000feedf00d.tmp").arg(child);
    const QString running = U("copy.mdb.%1.00000000feedf00d.tmp").arg(::getpid());
    m_home.WriteBytes(U("bak/") + gone, "half an archive");
    m_home.WriteBytes(U("bak/") + running, "being written");
    AdminBackup(Context());
    ASSERT_EQ(m_messages, QStringList{U("数据已经保存到文件") + m_strChosen + U("中!")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_strChosen).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QStringList expected{U("copy.mdb"), running};
    expected.sort();
    EXPECT_EQ(QDir(m_home.File(U("bak"))).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

TEST_F(DataBackupTest, BackupAsksBeforeReplacingAFileAndNeverTakesTheLiveDatabase)
{
    m_home.WriteBytes(U("old.mdb"), "keep me");
    m_strChosen = m_home.File(U("old.mdb"));
    m_nAnswer = IDNO;
    AdminBackup(Context());
    EXPECT_EQ(m_messages, QStringList{U("文件“%1”已经存在，要替换它吗？").arg(m_strChosen)});
    EXPECT_EQ(m_home.ReadBytes(U("old.mdb")), QByteArray("keep me"));

    // the rule itself refuses an existing file without the operator's yes
    const DataBackup::Folders folders{m_home.Dir(), m_home.Dir(), QString()};
    DataBackup::Result r = DataBackup::BackupDatabase(Db(), folders, m_strChosen, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(m_home.ReadBytes(U("old.mdb")), QByteArray("keep me"));

    // an account set's database in the data folder is no backup target
    for (const char* name : {"Qelvo.mdb", "BQelvo.mdb"}) {
        m_home.WriteBytes(U("B") + U("Qelvo.mdb"), "another set");
        r = DataBackup::BackupDatabase(Db(), folders, m_home.File(U(name)), true);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_TRUE(r.error.contains(U("帐套的数据库"))) << r.error.toStdString();
    }
    EXPECT_EQ(m_home.ReadBytes(U("BQelvo.mdb")), QByteArray("another set"));
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
}

TEST_F(DataBackupTest, RestoreIsForTheAdministratorOnly)
{
    g_nRights = 3;
    AdminRestore(Context());
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    EXPECT_TRUE(m_chooser.isEmpty());
}

TEST_F(DataBackupTest, RestoreBringsBackTheRowsAndRestartsTheHomeView)
{
    QDir(m_home.Dir()).mkdir(U("bak"));
    m_strChosen = m_home.File(U("bak/copy.mdb"));
    AdminBackup(Context());
    ASSERT_TRUE(QFileInfo(m_strChosen).isFile());
    AddAsset("椅子");
    Db().Execute(U("DELETE FROM 仓库"));
    theApp.LoadWarehouseTables();
    ASSERT_EQ(g_nWarehouseCount, 0);
    m_messages.clear();
    m_nAnswer = IDYES;
    AdminRestore(Context());
    ASSERT_EQ(m_messages, (QStringList{U("确实要从备份中恢复数据吗？"), U("数据已经恢复为") + m_strChosen + U("!")}));
    // a server's archives are proposed in the data folder (here no archive of the set there)
    if (TestEngine::IsPg())
        EXPECT_EQ(m_chooser.last(), U("open:") + theApp.m_strDataDir);
    else
        EXPECT_TRUE(m_chooser.last().startsWith(U("open:") + m_home.Dir() + U("Qelvo备份(")));
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
    EXPECT_EQ(g_nWarehouseCount, 1); // the lists were loaded again
    EXPECT_EQ(m_nStops, 1);
    EXPECT_EQ(m_nStarts, 1);
    EXPECT_EQ(Kept().size(), 1); // the old database kept
}

// A save backed up at once (its pages still in the log beside the open file) comes back
// whole with the restore of that copy; closed after it, the set is one file again.
TEST_F(DataBackupTest, ASaveBackedUpAtOnceComesBackWithItsRestore)
{
    {
        CUnitOfWork work(Db());
        AddAsset("椅子");
        work.Commit();
    }
    m_strChosen = m_home.File(U("copy.mdb"));
    AdminBackup(Context());
    ASSERT_TRUE(QFileInfo(m_strChosen).isFile());
    if (!TestEngine::IsPg()) {
        // the copy is a file of its own in the rollback journal's mode: it opens anywhere
        QFile copy(m_strChosen);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.read(20).mid(18, 2), QByteArray("\x01\x01", 2));
    }
    AddAsset("柜子");
    m_messages.clear();
    m_nAnswer = IDYES;
    AdminRestore(Context());
    ASSERT_EQ(m_messages, (QStringList{U("确实要从备份中恢复数据吗？"), U("数据已经恢复为") + m_strChosen + U("!")}));
    EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("椅子")}));
    if (TestEngine::IsPg())
        return;
    theApp.ShutdownDatabase();
    const QStringList files = QDir(m_home.Dir()).entryList({U("Qelvo.mdb*")}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(U(",")).toStdString();
    EXPECT_EQ(files[0], U("Qelvo.mdb"));
    EXPECT_EQ(files.mid(1), Kept());
    theApp.OpenConnection();
    EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("椅子")}));
}

// Another workstation with the set open: the restore refuses at once, before its question and
// before a copy is chosen, and names how many on a server; the set and the other
// workstation's connection stay as they were. Once it has gone the restore goes on.
TEST_F(DataBackupTest, ARestoreIsRefusedWhileAnotherWorkstationHasTheSetOpen)
{
    m_strChosen = m_home.File(U("copy.mdb"));
    AdminBackup(Context());
    AddAsset("柜子");
    auto other = std::make_unique<CDbConnection>();
    other->Open(Db().Path());
    m_nAnswer = IDYES;
    m_messages.clear();
    m_chooser.clear();
    AdminRestore(Context());
    const QString others = TestEngine::IsPg() ? DataBackup::OthersUsingText(1) : DataBackup::OthersUsingText(-1);
    EXPECT_EQ(m_messages, QStringList{others});
    EXPECT_TRUE(m_messages.value(0).contains(TestEngine::IsPg() ? U("有1个其他工作站") : U("其他工作站")));
    EXPECT_TRUE(m_chooser.isEmpty()) << "no copy is chosen";
    EXPECT_EQ(m_nStops, 0);
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("柜子")}));
    EXPECT_TRUE(Kept().isEmpty());
    // the restore's own check holds as well, for a copy chosen without the command
    const DataBackup::Result refused =
        DataBackup::RestoreDatabase(Db(), m_strChosen, [] { theApp.OpenConnection(); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, others);
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(other->QueryValue(U("SELECT COUNT(*) FROM 固定资产")).toInt(), 2);
    other.reset();
    // the server ends the other session a moment after it has gone
    for (int i = 0; TestEngine::IsPg() && i < 200 && PgArchive::OtherSessions(Db()) > 0; ++i)
        QThread::msleep(25);
    m_messages.clear();
    AdminRestore(Context());
    EXPECT_EQ(m_messages.size(), 2);
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
}

// On a server the restore counts workstations, not sessions: another workstation with 我的查询
// open (a clerk's and the administrator's) is one, and this workstation's own 我的查询 is none.
TEST_F(DataBackupTest, ARestoreOnAServerCountsWorkstationsNotSessions)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "sessions of a server's set";
    Db().Execute(U("INSERT INTO 产品 (产品名称) VALUES ('书桌')"));
    const auto clerksSessions = [this] {
        return Db()
            .QueryValue(U("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                          "AND usename ~ '^vq_'"))
            .toInt();
    };
    m_strChosen = m_home.File(U("copy.dump"));
    AdminBackup(Context());
    {
        // this workstation's own 我的查询, a clerk's and the administrator's
        CFreeQuery own(Db(), RIGHT_SALES | RIGHT_STOCK), administrators(Db(), RIGHTS_ADMIN);
        own.OpenConnectionsAhead(true);
        administrators.OpenConnectionsAhead(true);
        ASSERT_EQ(own.Open(U("SELECT * FROM 产品")), QString());
        ASSERT_EQ(administrators.Open(U("SELECT * FROM 产品")), QString());
        own.WaitForNextConnection();
        administrators.WaitForNextConnection();
        ASSERT_GE(clerksSessions(), 1);
        ASSERT_GE(Db().QueryValue(U("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                    "AND usename = current_user AND pid <> pg_backend_pid()"))
                      .toInt(),
                  1);
        EXPECT_EQ(PgArchive::OtherSessions(Db()), 0);
    }
    auto other = std::make_unique<CDbConnection>();
    other->Open(Db().Path());
    CFreeQuery theirs(*other, RIGHT_SALES | RIGHT_STOCK), theirAdministrators(*other, RIGHTS_ADMIN);
    theirs.OpenConnectionsAhead(true);
    theirAdministrators.OpenConnectionsAhead(true);
    ASSERT_EQ(theirs.Open(U("SELECT * FROM 产品")), QString());
    ASSERT_EQ(theirAdministrators.Open(U("SELECT * FROM 产品")), QString());
    theirs.WaitForNextConnection();
    theirAdministrators.WaitForNextConnection();
    ASSERT_GE(clerksSessions(), 1);
    m_nAnswer = IDYES;
    m_messages.clear();
    AdminRestore(Context());
    EXPECT_EQ(m_messages, QStringList{DataBackup::OthersUsingText(1)});
}

// A clerk's 我的查询, a copy, a restore of it, and the clerk's 我的查询 again, with the program
// logged in as the role the README makes (it may make databases and roles, and is no
// superuser): the copy leaves the roles' passwords out, and the program gives the clerk's role
// a new one on the restored set, which lets no other role connect.
TEST_F(DataBackupTest, AClerksQueryRunsAgainAfterACopyIsRestored)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a server's query roles";
    ASSERT_EQ(Db().QueryValue(U("SELECT CASE WHEN rolsuper THEN 1 ELSE 0 END FROM pg_roles WHERE rolname = current_user"))
                  .toInt(),
              0)
        << "the tests' server runs log in as a superuser";
    Db().Execute(U("INSERT INTO 产品 (产品名称) VALUES ('书桌')"));
    const auto clerksQuery = [this] {
        CFreeQuery clerk(Db(), RIGHT_SALES | RIGHT_STOCK);
        const QString why = clerk.Open(U("SELECT 产品名称 FROM 产品"));
        return why.isEmpty() ? clerk.Text(0, 0) : why;
    };
    EXPECT_EQ(clerksQuery(), U("书桌"));
    m_strChosen = m_home.File(U("copy.dump"));
    AdminBackup(Context());
    ASSERT_TRUE(QFileInfo(m_strChosen).isFile());
    m_nAnswer = IDYES;
    m_messages.clear();
    {
        // the administrator's own 我的查询 open, with its next connection opened ahead: its
        // sessions end with the old set
        CFreeQuery own(Db(), RIGHTS_ADMIN);
        own.OpenConnectionsAhead(true);
        ASSERT_EQ(own.Open(U("SELECT * FROM 产品")), QString());
        own.WaitForNextConnection();
        AdminRestore(Context());
    }
    ASSERT_EQ(m_messages, (QStringList{U("确实要从备份中恢复数据吗？"), U("数据已经恢复为") + m_strChosen + U("!")}));
    EXPECT_EQ(clerksQuery(), U("书桌"));
    EXPECT_EQ(clerksQuery(), U("书桌"));
    EXPECT_EQ(Db().QueryValue(U("SELECT CASE WHEN has_database_privilege('public', current_database(), 'CONNECT') "
                                "THEN 1 ELSE 0 END"))
                  .toInt(),
              0);
}

TEST_F(DataBackupTest, ABrokenBackupIsRefusedAndTheDatabaseStaysAsItWas)
{
    QByteArray broken;
    if (TestEngine::IsPg()) {
        broken = "PGDMP broken";
    } else {
        // a real database file with a page torn out of its middle
        const QString good = m_home.File(U("good.mdb"));
        ASSERT_TRUE(DataBackup::BackupDatabase(Db(), {m_home.Dir(), m_home.Dir(), QString()}, good, false).ok);
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        broken = f.readAll();
        for (int i = 0; i < 4096 && 8192 + i < broken.size(); ++i)
            broken[8192 + i] = char(0x5a);
    }
    for (const QByteArray& bytes : {broken, QByteArray("not a database"), QByteArray()}) {
        m_home.WriteBytes(U("bad.mdb"), bytes);
        m_strChosen = m_home.File(U("bad.mdb"));
        m_messages.clear();
        m_nAnswer = IDYES;
        AdminRestore(Context());
        ASSERT_EQ(m_messages.size(), 2);
        EXPECT_TRUE(m_messages[1].startsWith(U("数据恢复失败："))) << m_messages[1].toStdString();
        EXPECT_TRUE(Db().IsOpen());
        EXPECT_EQ(Assets(), QStringList{U("桌子")});
    }
    EXPECT_TRUE(QDir(m_home.Dir()).entryList({U("Qelvo.mdb.*")}, QDir::Files).isEmpty());
}

TEST_F(DataBackupTest, CompactionReplacesTheFileAndEndsThroughTheNormalShutdown)
{
    for (int i = 0; i < 200; ++i)
        AddAsset("旧");
    Db().Execute(U("DELETE FROM 固定资产 WHERE 物品名称='旧'"));
    const QString live = Db().Path();
    struct stat before {};
    if (!TestEngine::IsPg()) {
        ASSERT_EQ(::stat(QFile::encodeName(live).constData(), &before), 0);
    }
    // a temporary file left by an earlier run goes first
    if (!TestEngine::IsPg())
        m_home.WriteBytes(U("Qelvo_1.mdb"), "stale");
    AdminContext ctx = Context();
    ctx.endProgram = [this] {
        ++m_nEnds;
        theApp.ShutdownDatabase();
    };
    AdminCompact(ctx);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(U("|")).toStdString();
    ASSERT_EQ(m_nEnds, 1);
    EXPECT_FALSE(QFileInfo::exists(m_home.File(U("Qelvo_1.mdb"))));
    theApp.OpenConnection();
    if (!TestEngine::IsPg()) {
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(live).constData(), &after), 0);
        EXPECT_NE(before.st_ino, after.st_ino); // a new file took the name
        EXPECT_EQ(Db().QueryValue(U("PRAGMA integrity_check")).toString(), U("ok"));
    }
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
    EXPECT_EQ(Db().QueryValue(U("SELECT 备注 FROM 用户密码")).toString(), U("离线"));
    EXPECT_FALSE(Db().QueryValue(U("SELECT 登录日期 FROM 用户密码")).isNull());
}

// Making the compacted copy durable and giving it the database's name take a while on a large
// set: they run in the job beside the window, not on the window's thread after it.
TEST_F(DataBackupTest, TheCompactedFileTakesTheDatabasesNameInsideTheJob)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "the server's VACUUM has no file to rename";
    const QString live = Db().Path();
    auto inode = [&live] {
        struct stat st {};
        return ::stat(QFile::encodeName(live).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    ino_t afterTheJob = 0;
    const DataBackup::JobRunner beside = [&](const QString&, const JobWork& work) {
        const JobOutcome out = RunJobHere(work);
        afterTheJob = inode();
        return out;
    };
    const Compaction::Result compacted = Compaction::CompactDatabase(
        Db(), Compaction::TemporaryPath(m_home.Dir(), QString()), [] { theApp.OpenConnection(); }, beside);
    EXPECT_TRUE(compacted.ok) << compacted.error.toStdString();
    EXPECT_NE(afterTheJob, before);
    EXPECT_EQ(inode(), afterTheJob);
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
}

TEST_F(DataBackupTest, AFailedCompactionKeepsTheProgramAndItsConnection)
{
    g_nRights = 5;
    AdminCompact(Context());
    EXPECT_EQ(m_messages, QStringList{U("无此操作权限!")});
    g_nRights = RIGHTS_ADMIN;
    if (TestEngine::IsPg())
        GTEST_SKIP() << "the server's VACUUM has no temporary file";
    // the temporary name is taken by a folder: the copy cannot be written
    ASSERT_TRUE(QDir(m_home.Dir()).mkdir(U("Qelvo_1.mdb")));
    m_messages.clear();
    AdminCompact(Context());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_FALSE(m_messages[0].contains(U("Provider")));
    EXPECT_EQ(m_nEnds, 0);
    EXPECT_EQ(m_nStops, 1);
    EXPECT_EQ(m_nStarts, 1);
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
}

// Another workstation that writes into the set while a compaction or a restore makes the set
// that takes its place: what it wrote is never left in the replaced set only. A file is not
// replaced (the job is refused as for a workstation that has it open); on a server the writer
// waits for the job, whose swap it then refuses while connected (here it gives up first).
TEST_F(DataBackupTest, AWriteIntoTheSetWhileItIsReplacedIsNeverLost)
{
    const bool pg = TestEngine::IsPg();
    m_strChosen = m_home.File(U("copy.mdb"));
    AdminBackup(Context());
    AddAsset("柜子");
    const QString live = Db().Path();
    int tried = 0, written = 0;
    // the other workstation writes as the job starts
    const DataBackup::JobRunner writeFirst = [&](const QString&, const JobWork& work) {
        ++tried;
        CDbConnection other;
        other.Open(live);
        if (pg)
            other.Engine()->ExecRaw(U("SET lock_timeout = '300ms'"));
        try {
            other.Execute(U("INSERT INTO 固定资产 (物品名称) VALUES ('别处')"));
            ++written;
        } catch (const CDbException&) {
        }
        other.Close();
        // the server ends the other session a moment after it has gone
        for (int i = 0; pg && i < 200 && PgArchive::OtherSessions(Db()) > 0; ++i)
            QThread::msleep(25);
        return RunJobHere(work);
    };
    if (!pg) {
        const Compaction::Result compacted = Compaction::CompactDatabase(
            Db(), Compaction::TemporaryPath(m_home.Dir(), QString()), [] { theApp.OpenConnection(); }, writeFirst);
        EXPECT_FALSE(compacted.ok);
        EXPECT_TRUE(compacted.error.contains(U("其他工作站"))) << compacted.error.toStdString();
        ASSERT_TRUE(Db().IsOpen());
        EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("柜子"), U("别处")}));
        EXPECT_FALSE(QFileInfo::exists(Compaction::TemporaryPath(m_home.Dir(), QString())));
    }
    DataBackup::Result restored =
        DataBackup::RestoreDatabase(Db(), m_strChosen, [] { theApp.OpenConnection(); }, writeFirst);
    ASSERT_TRUE(Db().IsOpen());
    if (pg) {
        EXPECT_EQ(written, 0);
        EXPECT_TRUE(restored.ok) << restored.error.toStdString();
        EXPECT_EQ(Assets(), QStringList{U("桌子")});
        return;
    }
    EXPECT_EQ(written, 2);
    EXPECT_FALSE(restored.ok);
    EXPECT_EQ(restored.error, DataBackup::OthersUsingText(-1));
    EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("柜子"), U("别处"), U("别处")}));
    EXPECT_TRUE(Kept().isEmpty());
    // with no one else at work the restore goes through
    restored = DataBackup::RestoreDatabase(Db(), m_strChosen, [] { theApp.OpenConnection(); });
    EXPECT_TRUE(restored.ok) << restored.error.toStdString();
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
    EXPECT_EQ(tried, 2);
}

TEST_F(DataBackupTest, CompactingAnotherAccountSetUsesItsOwnTemporaryName)
{
    EXPECT_EQ(Compaction::TemporaryPath(U("/d/"), U("A")), U("/d/AQelvo_1.mdb"));
    EXPECT_EQ(Compaction::TemporaryPath(U("/d/"), QString()), U("/d/Qelvo_1.mdb"));
}

namespace {

// A second set beside the test's, changed by sql (the engine's own statements), and its copy
// as the backup makes it (a file, or a pg_dump archive on a server).
QString CopyOfChangedSet(CTempHome& home, const QString& name, const QString& sql)
{
    const QString path = home.File(name + U("set.mdb"));
    TestEngine::CreateSchemaDatabase(path);
    CDbConnection other;
    other.Open(path);
    other.Execute(U("INSERT INTO 用户密码 (用户名, 权限) VALUES ('外人', '1')"));
    if (!sql.isEmpty())
        other.Engine()->ExecRaw(sql);
    const QString copy = home.File(name + U(".mdb"));
    QString why;
    const bool ok = other.IsServer() ? other.DumpServerDatabase(copy, &why) : [&] {
        // VACUUM INTO keeps every object of the file
        other.Engine()->ExecRaw(U("VACUUM INTO '%1'").arg(copy));
        return true;
    }();
    EXPECT_TRUE(ok) << why.toStdString();
    return copy;
}

// A database that is no account set: a few tables of its own (the four names a loose check
// looked for, or another program's), and its copy.
QString CopyOfOtherDatabase(CTempHome& home, const QString& name, const QStringList& tables)
{
    const QString path = home.File(name + U("db.mdb"));
    CDbConnection other;
    other.Create(path);
    for (const QString& t : tables) {
        other.Execute(U("CREATE TABLE %1 (名称 VARCHAR(20))").arg(t));
        other.Execute(U("INSERT INTO %1 (名称) VALUES ('x')").arg(t));
    }
    const QString copy = home.File(name + U(".mdb"));
    QString why;
    if (other.IsServer())
        EXPECT_TRUE(other.DumpServerDatabase(copy, &why)) << why.toStdString();
    else
        other.Engine()->ExecRaw(U("VACUUM INTO '%1'").arg(copy));
    return copy;
}

} // namespace

// A copy that is not this version's set, or holds what the program never makes (a trigger
// that would give a clerk rights 99, a view, a table or column of its own, a stub with the
// four table names, another database): refused naming it, before anything changes; nothing
// of it is kept and the set is as it was.
TEST_F(DataBackupTest, AForeignOrTamperedCopyIsRefusedNamingWhatIsWrong)
{
    const bool pg = TestEngine::IsPg();
    const struct {
        const char* name;
        QString sql;     // on the second set
        QStringList own; // or: a database of these tables only
        const char* named;
    } cases[] = {
        {"trigger",
         pg ? U("CREATE TRIGGER t_用户密码 AFTER INSERT ON 用户密码 FOR EACH ROW EXECUTE FUNCTION vendaron_key_sync('权限')")
            : U("CREATE TRIGGER t_用户密码 AFTER INSERT ON 用户密码 BEGIN UPDATE 用户密码 SET 权限='99'; END"),
         {}, "触发器"},
        {"function",
         pg ? U("CREATE FUNCTION 给权限() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN NEW.权限 := '99'; RETURN NEW; END $$")
            : QString(),
         {}, "函数"},
        {"view", U("CREATE VIEW v_密码 AS SELECT 用户名, 密码 FROM 用户密码"), {}, "视图“v_密码”"},
        {"table", U("CREATE TABLE 外来表 (a INTEGER)"), {}, "数据表“外来表”"},
        {"index", U("CREATE INDEX ix_外来 ON 产品 (备注)"), {}, "索引“ix_外来”"},
        {"column", U("ALTER TABLE 固定资产 DROP COLUMN 现价"), {}, "缺少列“现价”"},
        {"stub", QString(), {U("产品"), U("仓库"), U("用户密码"), U("收支明细表0")}, "不是本版本程序的帐套备份"},
        {"foreign", QString(), {U("其他程序的表")}, "其他程序的表"},
    };
    const QString before = Assets().join(U(","));
    m_nAnswer = IDYES;
    for (const auto& c : cases) {
        if (QString::fromUtf8(c.name) == U("function") && !pg)
            continue; // a file has no functions of its own
        m_strChosen = c.own.isEmpty() ? CopyOfChangedSet(m_home, U(c.name), c.sql)
                                      : CopyOfOtherDatabase(m_home, U(c.name), c.own);
        QString why;
        EXPECT_FALSE(DataBackup::CheckRestoreSource(Db(), m_strChosen, &why)) << c.name;
        EXPECT_TRUE(why.contains(U(c.named))) << c.name << ": " << why.toStdString();
        m_messages.clear();
        AdminRestore(Context());
        ASSERT_EQ(m_messages.size(), 2) << c.name;
        EXPECT_TRUE(m_messages[1].startsWith(U("数据恢复失败："))) << c.name << ": " << m_messages[1].toStdString();
        EXPECT_TRUE(m_messages[1].contains(U(c.named))) << c.name << ": " << m_messages[1].toStdString();
        ASSERT_TRUE(Db().IsOpen()) << c.name;
        EXPECT_EQ(Assets().join(U(",")), before) << c.name;
        EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 用户密码 WHERE 用户名='外人'")).toInt(), 0) << c.name;
        EXPECT_TRUE(Kept().isEmpty()) << c.name;
        if (pg)
            EXPECT_TRUE(ServerDatabases(FreshPrefix()).isEmpty()) << c.name;
        else
            EXPECT_TRUE(QDir(m_home.Dir()).entryList({U("Qelvo.mdb.*")}, QDir::Files).isEmpty()) << c.name;
    }
}

// A copy the version before made holds two indexes of 出入库明细 this version no longer makes:
// it is restored all the same, and the restored set holds only this version's indexes.
TEST_F(DataBackupTest, ACopyOfTheVersionBeforeWithItsIndexesIsRestored)
{
    const bool pg = TestEngine::IsPg();
    QString sql = U("CREATE INDEX ix_出入库明细_日期 ON 出入库明细 (日期); CREATE INDEX ix_出入库明细_日期_产品编码_单据编号 "
                    "ON 出入库明细 (日期, 产品编码, 单据编号, 仓库名称, 仓库代号); ");
    sql += pg ? U("DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), "
                  "'vendaron schema 9 server %1'); END $$").arg(SERVER_OBJECTS_VERSION)
              : U("PRAGMA user_version=9");
    m_strChosen = CopyOfChangedSet(m_home, U("older"), sql);
    QString why;
    EXPECT_TRUE(DataBackup::CheckRestoreSource(Db(), m_strChosen, &why)) << why.toStdString();
    m_nAnswer = IDYES;
    m_messages.clear();
    AdminRestore(Context());
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_EQ(m_messages[1], U("数据已经恢复为") + m_strChosen + U("!"));
    EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 用户密码 WHERE 用户名='外人'")).toInt(), 1);
    const QString held = pg ? U("SELECT COUNT(*) FROM pg_indexes WHERE indexname=?")
                            : U("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=?");
    for (const SchemaUpgrade::RetiredIndex& index : SchemaUpgrade::RetiredIndexes())
        EXPECT_EQ(Db().QueryValue(held, {index.name}).toInt(), 0) << index.name.toStdString();
    EXPECT_EQ(Db().QueryValue(held, {U("ix_出入库明细_日期_产品编码_序号")}).toInt(), 1);
}

// The rows come back, later keys follow the restored ones (on a file the counters of the
// copy, rows deleted at the end included), and every restore keeps the set it replaced under
// a name of its own: a second restore leaves the first one's.
TEST_F(DataBackupTest, ARestoreTakesTheRowsAndKeysAndKeepsEveryReplacedSet)
{
    for (const char* name : {"椅子", "柜子", "床"})
        AddAsset(name);
    Db().Execute(U("DELETE FROM 固定资产 WHERE 物品名称='床'"));
    m_strChosen = m_home.File(U("copy.mdb"));
    AdminBackup(Context());
    const int lastKey = Db().QueryValue(U("SELECT MAX(编号) FROM 固定资产")).toInt();
    AddAsset("后来的");
    m_nAnswer = IDYES;
    for (int round = 1; round <= 2; ++round) {
        m_messages.clear();
        AdminRestore(Context());
        ASSERT_EQ(m_messages.size(), 2);
        EXPECT_EQ(m_messages[1], U("数据已经恢复为") + m_strChosen + U("!"));
        EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("椅子"), U("柜子")}));
        EXPECT_EQ(Kept().size(), round);
        QThread::msleep(1100); // the next kept name has another second
    }
    AddAsset("新的");
    const int newKey = Db().QueryValue(U("SELECT 编号 FROM 固定资产 WHERE 物品名称='新的'")).toInt();
    EXPECT_GT(newKey, lastKey);
    if (!TestEngine::IsPg()) {
        EXPECT_GT(newKey, lastKey + 1); // the deleted row's key is not handed out again
    }
    // a kept set holds the rows it had
    const QString kept = Kept().first();
    CDbConnection old;
    old.Open(TestEngine::IsPg() ? DbServerLocation(TestEngine::Conninfo(kept)) : m_home.File(kept));
    EXPECT_EQ(old.QueryValue(U("SELECT COUNT(*) FROM 固定资产 WHERE 物品名称='后来的'")).toInt(), 1);
    old.Close();
}

// A stop before the new set is in place leaves the set as it was and nothing beside it: asked
// before the job starts, and asked as the job reaches each of its stages (a job that ran past
// the stage before the stop came has restored the set whole).
TEST_F(DataBackupTest, AStoppedRestoreChangesNothing)
{
    for (int i = 0; i < 2000; ++i)
        AddAsset("旧");
    m_strChosen = m_home.File(U("copy.mdb"));
    AdminBackup(Context());
    Db().Execute(U("DELETE FROM 固定资产 WHERE 物品名称='旧'"));
    AddAsset("柜子");
    const QStringList now{U("桌子"), U("柜子")};
    const DataBackup::JobRunner stopFirst = [](const QString&, const JobWork& work) {
        CJobProgress job;
        job.AskStop();
        return RunJobHere(work, &job);
    };
    DataBackup::Result r = DataBackup::RestoreDatabase(Db(), m_strChosen, [] { theApp.OpenConnection(); }, stopFirst);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Assets(), now);
    EXPECT_TRUE(Kept().isEmpty());
    for (const char* stage : {"正在建立新的帐套", "正在复制数据", "正在读入数据", "正在建立索引"}) {
        const DataBackup::JobRunner stopAt = [stage](const QString&, const JobWork& work) {
            CJobProgress job;
            std::atomic<bool> done{false};
            std::thread watch([&] {
                while (!done) {
                    if (job.Read().stage.startsWith(U(stage)))
                        job.AskStop();
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            });
            const JobOutcome out = RunJobHere(work, &job);
            done = true;
            watch.join();
            return out;
        };
        r = DataBackup::RestoreDatabase(Db(), m_strChosen, [] { theApp.OpenConnection(); }, stopAt);
        ASSERT_TRUE(Db().IsOpen()) << stage;
        EXPECT_TRUE(r.error.isEmpty()) << stage << ": " << r.error.toStdString();
        if (r.ok) {
            EXPECT_EQ(Db().QueryValue(U("SELECT COUNT(*) FROM 固定资产")).toInt(), 2001) << stage;
            return;
        }
        EXPECT_TRUE(r.stopped) << stage;
        EXPECT_EQ(Assets(), now) << stage;
        EXPECT_TRUE(Kept().isEmpty()) << stage;
        if (TestEngine::IsPg())
            EXPECT_TRUE(ServerDatabases(FreshPrefix()).isEmpty()) << stage;
        else
            EXPECT_TRUE(QDir(m_home.Dir()).entryList({U("Qelvo.mdb.*")}, QDir::Files).isEmpty()) << stage;
    }
}

namespace {

// Runs job in a child process, which is killed (SIGKILL, as a power loss ends it) once
// killNow says so: asked with the job's stage as it goes, and with copied once the copy
// statement has written its file. The program's connection is closed meanwhile (the child
// opens its own) and open again when this returns, with the killed child's sessions gone.
// True when the child was killed inside the job.
bool KillInside(const std::function<void(const DataBackup::JobRunner&)>& job,
                const std::function<bool(const QString& stage, bool copied)>& killNow)
{
    theApp.m_pConnection->Close();
    CPgEngine::CloseMaintenanceConnections(); // the child must share no session
    const pid_t child = ::fork();
    if (child == 0) {
        theApp.OpenConnection();
        Backup::SetStepHookForTests([killNow](int, int rc) {
            if (killNow(QString(), true))
                ::kill(::getpid(), SIGKILL);
            return rc;
        });
        const DataBackup::JobRunner killing = [killNow](const QString&, const JobWork& work) {
            CJobProgress progress;
            std::atomic<bool> done{false};
            std::thread watch([&] {
                while (!done) {
                    if (killNow(progress.Read().stage, false))
                        ::kill(::getpid(), SIGKILL);
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
            const JobOutcome out = RunJobHere(work, &progress);
            done = true;
            watch.join();
            return out;
        };
        job(killing);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // the server ends the killed child's sessions a moment after it
    if (TestEngine::IsPg()) {
        CDbConnection admin;
        admin.Open(DbServerLocation(TestEngine::AdminConninfo()));
        for (int i = 0; i < 400; ++i) {
            if (admin.QueryValue(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid IN "
                                                "(SELECT pid FROM pg_stat_activity WHERE backend_type='client backend' "
                                                "AND (datname LIKE 'vendaron\\_restore:%' OR datname=?))"),
                                 {TestEngine::MarkerDatabase(QDir(theApp.m_strDataDir).filePath(QStringLiteral("Qelvo.mdb")))})
                    .toInt()
                == 0)
                break;
            QThread::msleep(25);
        }
    }
    theApp.OpenConnection();
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace

// A compaction or a restore killed halfway (or cut by a power loss) leaves its temporary
// copy of the whole set: a file beside the set, or a new database on the server. The next
// run of the job removes what processes that no longer run left; a running program's are kept.
TEST_F(DataBackupTest, WhatAKilledCompactionOrRestoreLeftIsRemovedByItsNextRun)
{
    const bool pg = TestEngine::IsPg();
    for (int i = 0; i < 3000; ++i)
        AddAsset("旧");
    // enough rows that the copy's stages last while a busy machine gets round to the watch
    for (int i = 0; i < 3; ++i)
        Db().Execute(U("INSERT INTO 固定资产 (物品名称) SELECT 物品名称 FROM 固定资产"));
    m_strChosen = m_home.File(U("copy.mdb"));
    AdminBackup(Context());
    ASSERT_TRUE(QFileInfo(m_strChosen).isFile());
    const QString temporary = Compaction::TemporaryPath(m_home.Dir(), QString());
    const QString live = Db().Path();
    // a running program's: this one's
    const QString mine = U(".%1.0123456789abcdef.tmp").arg(::getpid());
    m_home.WriteBytes(U("Qelvo.mdb") + mine, "running");
    m_home.WriteBytes(U("Qelvo_1.mdb") + mine + U("-journal"), "running");
    const QString myRestore = U("vendaron_restore:%1:0badf00d").arg(::getpid());
    if (pg)
        CPgEngine::CreateDatabase(TestEngine::AdminConninfo(), myRestore, U("template0"));
    const auto leftFiles = [&](const QString& of) {
        return QDir(m_home.Dir()).entryList({of + U(".*.tmp*")}, QDir::Files | QDir::Hidden, QDir::Name);
    };

    struct Case {
        const char* job;
        bool server;
        std::function<void(const DataBackup::JobRunner&)> run;
        std::function<bool(const QString&, bool)> killNow;
    };
    const auto reopen = [] { theApp.OpenConnection(); };
    const Case cases[] = {
        {"数据压缩", false,
         [&](const DataBackup::JobRunner& r) { Compaction::CompactDatabase(Db(), temporary, reopen, r); },
         [](const QString&, bool copied) { return copied; }}, // the copy is written, not yet checked
        {"数据恢复", pg,
         [&](const DataBackup::JobRunner& r) { DataBackup::RestoreDatabase(Db(), m_strChosen, reopen, r); },
         [pg](const QString& stage, bool) { return stage.startsWith(pg ? U("正在读入数据“") : U("正在复制数据“")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.job);
        if (pg && !c.server)
            continue; // the server's compaction writes no file
        // a file's job asks no server
        const QStringList restoresBefore = c.server ? ServerDatabases(U("vendaron_restore:")) : QStringList();
        ASSERT_TRUE(KillInside(c.run, c.killNow)) << "the child was not killed inside the job";
        // what the killed job left
        QStringList left;
        if (c.server) {
            for (const QString& name : ServerDatabases(U("vendaron_restore:")))
                if (!restoresBefore.contains(name))
                    left << name;
        } else {
            for (const QString& of : {U("Qelvo_1.mdb"), U("Qelvo.mdb")})
                for (const QString& name : leftFiles(of))
                    if (!name.contains(mine))
                        left << name;
        }
        // (on the server another test program's start or restore may have removed it already)
        if (!c.server) {
            ASSERT_FALSE(left.isEmpty()) << "the fixture's kill left nothing";
        }
        // the next run of the same job
        c.run({});
        ASSERT_TRUE(Db().IsOpen());
        for (const QString& name : left)
            EXPECT_FALSE(c.server ? ServerDatabases(name).contains(name) : QFileInfo::exists(m_home.File(name)))
                << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_home.File(U("Qelvo.mdb") + mine)));
        EXPECT_TRUE(QFileInfo::exists(m_home.File(U("Qelvo_1.mdb") + mine + U("-journal"))));
        if (pg) {
            EXPECT_EQ(ServerDatabases(myRestore), QStringList{myRestore});
        }
    }
    if (pg)
        CPgEngine::DropDatabase(TestEngine::AdminConninfo(), myRestore);
}

void DataBackupTest::RestoreRightAfterTheStart(RestoreAfterStart& out, int lingerMs)
{
    const bool pg = TestEngine::IsPg();
    m_strChosen = m_home.File(U("copy.mdb"));
    AdminBackup(Context());
    AddAsset("柜子");
    theApp.m_timeStart = QDateTime::currentDateTime();
    out.today = WeekdayBackup::CopyPath(m_home.Dir(), WeekdayBackup::WeekdayOf(theApp.m_timeStart));
    QFile::remove(out.today);

    std::atomic<bool> copying{false}, release{false};
    std::unique_ptr<CDbConnection> locker; // its transaction ends with its session
    std::unique_ptr<CDbConnection> lingering;
    std::thread ender;
    if (pg) {
        locker = std::make_unique<CDbConnection>();
        locker->Open(Db().Path());
        locker->Engine()->ExecRaw(U("BEGIN; LOCK TABLE 固定资产 IN ACCESS EXCLUSIVE MODE"));
        if (lingerMs > 0) {
            lingering = std::make_unique<CDbConnection>();
            lingering->Open(Db().Path());
        }
    } else {
        Backup::SetStepHookForTests([&](int, int rc) {
            copying = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return rc;
        });
    }
    const auto letGo = [&] {
        if (release.exchange(true))
            return;
        locker.reset();
        if (lingering)
            ender = std::thread([&] {
                while (WeekdayBackup::OwnCopyRunning())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
                lingering.reset();
            });
    };
    theApp.StartWeekdayBackup();
    // the copy has the set open now
    CDbConnection admin;
    if (pg)
        admin.Open(DbServerLocation(TestEngine::AdminConninfo()));
    for (int i = 0; i < 2000 && !copying; ++i) {
        if (pg)
            copying = admin.QueryValue(U("SELECT count(*) FROM pg_stat_activity WHERE application_name='pg_dump' "
                                         "AND wait_event_type='Lock' AND datname=?"),
                                       {TestEngine::MarkerDatabase(m_live)})
                          .toInt()
                > 0;
        if (!copying)
            QThread::msleep(10);
    }
    if (!copying)
        letGo();
    if (ender.joinable())
        ender.join();
    ASSERT_TRUE(copying) << "the day's copy did not start";

    const DataBackup::JobRunner runner = [&](const QString&, const JobWork& work) {
        CJobProgress progress;
        std::atomic<bool> done{false};
        std::thread watch([&] {
            QString seen;
            while (!done) {
                const QString stage = progress.Read().stage;
                if (stage != seen && !stage.isEmpty()) {
                    seen = stage;
                    out.stages << stage;
                    if (stage == U("正在等待今天的数据备份完成"))
                        letGo();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        const JobOutcome done_ = RunJobHere(work, &progress);
        done = true;
        watch.join();
        return done_;
    };
    out.result = DataBackup::RestoreDatabase(Db(), m_strChosen, [] { theApp.OpenConnection(); }, runner);
    letGo();
    if (ender.joinable())
        ender.join();
    EXPECT_EQ(theApp.FinishWeekdayBackup(false), QString());
    Backup::SetStepHookForTests({});
}

// 数据恢复 right after the day's first start: the program's own copy of the day still runs
// beside the window and holds the set. The restore waits for it (the copy is finished, not
// cut) and never takes it for another workstation.
TEST_F(DataBackupTest, ARestoreRightAfterTheStartWaitsForTheProgramsOwnCopy)
{
    RestoreAfterStart out;
    ASSERT_NO_FATAL_FAILURE(RestoreRightAfterTheStart(out, 0));
    const DataBackup::Result& r = out.result;
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains(U("其他工作站"))) << r.error.toStdString();
    ASSERT_FALSE(out.stages.isEmpty());
    EXPECT_EQ(out.stages.first(), U("正在等待今天的数据备份完成"));
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
    // the day's copy was made whole, of the set before the restore
    EXPECT_TRUE(QFileInfo(out.today).isFile());
    EXPECT_FALSE(WeekdayBackup::OwnCopyRunning());
}

// On a server the copy's sessions end a moment after the copy: the restore waits for them
// too, rather than taking the last of them for another workstation.
TEST_F(DataBackupTest, ARestoreRightAfterTheStartWaitsForTheCopysLastSessionOnTheServer)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "sessions of a server's set";
    RestoreAfterStart out;
    ASSERT_NO_FATAL_FAILURE(RestoreRightAfterTheStart(out, 400));
    EXPECT_TRUE(out.result.ok) << out.result.error.toStdString();
    EXPECT_FALSE(out.result.error.contains(U("其他工作站"))) << out.result.error.toStdString();
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
}

// A session on the server's set that the restore neither counts as a workstation nor may end
// (another role's, under the name the free query's sessions go by) makes the server refuse to
// put the new set in place: the restore says why in Chinese, and the set stays as it was.
TEST_F(DataBackupTest, ARestoreTheServerRefusesForASessionStillOnTheSetSaysWhyInChinese)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "sessions of a server's set";
    m_strChosen = m_home.File(U("copy.dump"));
    AdminBackup(Context());
    AddAsset("柜子");
    const QString live = PgArchive::DatabaseOf(PgArchive::ConninfoOf(Db()));
    CPgEngine outside(TestEngine::SuperuserConninfo(live) + U(" application_name=vendaron-query"));
    m_nAnswer = IDYES;
    m_messages.clear();
    AdminRestore(Context());
    EXPECT_EQ(m_messages,
              (QStringList{U("确实要从备份中恢复数据吗？"), U("数据恢复失败：") + CPgEngine::DatabaseInUseText()}));
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("柜子")}));
    EXPECT_TRUE(Kept().isEmpty());
}

// A drop or a rename of a database on the server that another session's connection refuses
// says why in Chinese.
TEST_F(DataBackupTest, AServerDatabaseAnotherSessionUsesIsNeitherDroppedNorRenamedAndSaysWhy)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "databases of a server";
    const QString admin = TestEngine::AdminConninfo();
    const QString used = U("vendaron_inuse:%1").arg(QCoreApplication::applicationPid());
    const QString other = used + U(":2");
    const struct {
        const char* change;
        std::function<void()> run;
    } changes[] = {
        {"drop", [&] { CPgEngine::DropDatabase(admin, used, false); }},
        {"forced drop", [&] { CPgEngine::DropDatabase(admin, used); }},
        {"rename", [&] { CPgEngine::RenameDatabases(admin, {{used, other}}); }},
    };
    CPgEngine::CreateDatabase(admin, used, U("template0"));
    {
        // another role's session, which the program's role may not end
        CPgEngine outside(TestEngine::SuperuserConninfo(used));
        for (const auto& c : changes) {
            try {
                c.run();
                ADD_FAILURE() << c.change << " done";
            } catch (const CDbException& e) {
                EXPECT_TRUE(e.Description().endsWith(CPgEngine::DatabaseInUseText())) << e.Description().toStdString();
            }
            EXPECT_TRUE(CPgEngine::DatabaseExists(admin, used)) << c.change;
            EXPECT_FALSE(CPgEngine::DatabaseExists(admin, other)) << c.change;
        }
    }
    CPgEngine::DropDatabase(admin, used);
}
