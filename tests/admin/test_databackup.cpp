// Backup, restore and compaction of the account set's database: the commands' questions and
// reports, the settings files beside a backup, the refusals that leave the database as it
// was, and the shut-down after a compaction. On a server the copies are pg_dump files.
#include "admin/AdminCommands.h"
#include "admin/Compaction.h"
#include "admin/DataBackup.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const char* const kSettingsFiles[] = {"Config.txt",     "字体.dat",     "字体2.dat",    "产品类别.txt", "消费类别.txt",
                                      "客户类别.txt",   "供应商类别.txt", "员工类别.txt", "银行名称.txt", "Info.txt"};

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
    QString m_strChosen;
    QStringList m_chooser;
    int m_nStops = 0, m_nStarts = 0, m_nEnds = 0;
};

} // namespace

TEST(DataBackupNames, DefaultNamesAndTheSettingsFilesBesideABackup)
{
    EXPECT_EQ(DataBackup::DefaultBackupName(QString(), QDate(2013, 11, 19)), U("Qelvo备份(2013年11月19日).mdb"));
    EXPECT_EQ(DataBackup::DefaultBackupName(U("A"), QDate(2013, 1, 2)), U("AQelvo备份(2013年01月02日).mdb"));
    EXPECT_EQ(DataBackup::DefaultRestoreName(U("A"), 2026), U("AQelvo备份(2026).mdb"));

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
    EXPECT_TRUE(m_chooser[0].startsWith(U("save:") + m_home.Dir() + U("Qelvo备份(")));
    for (const char* name : kSettingsFiles)
        EXPECT_EQ(m_home.ReadBytes(U("bak/A") + U(name)), QByteArray("content of ") + name) << name;
    QString why;
    EXPECT_TRUE(DataBackup::CheckRestoreSource(Db(), m_strChosen, &why)) << why.toStdString();
    EXPECT_EQ(Db().QueryValue(U("SELECT 操作内容 FROM 操作记录 WHERE 操作模块='数据备份'")).toString(), m_strChosen);
    EXPECT_EQ(m_nStops, 0); // the home view keeps refreshing
    EXPECT_TRUE(Db().IsOpen());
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
    EXPECT_TRUE(m_chooser.last().startsWith(U("open:") + m_home.Dir() + U("Qelvo备份(")));
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
    EXPECT_EQ(g_nWarehouseCount, 1); // the lists were loaded again
    EXPECT_EQ(m_nStops, 1);
    EXPECT_EQ(m_nStarts, 1);
    if (!TestEngine::IsPg())
        EXPECT_TRUE(QFileInfo(Db().Path() + U(".bak")).isFile()); // the old database kept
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
    EXPECT_EQ(QDir(m_home.Dir()).entryList({U("Qelvo.mdb*")}, QDir::Files, QDir::Name),
              (QStringList{U("Qelvo.mdb"), U("Qelvo.mdb.bak")}));
    theApp.OpenConnection();
    EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("椅子")}));
}

// Another connection keeps the set open in the log's mode: the file is not replaced under
// it (its log would go on into the restored file); once it is closed the restore goes on.
TEST_F(DataBackupTest, ARestoreWaitsForTheSetToBeClosedElsewhere)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "the server restores inside its own transaction";
    m_strChosen = m_home.File(U("copy.mdb"));
    AdminBackup(Context());
    AddAsset("柜子");
    auto other = std::make_unique<CDbConnection>();
    other->Open(Db().Path());
    m_messages.clear();
    m_nAnswer = IDYES;
    AdminRestore(Context());
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_TRUE(m_messages[1].startsWith(U("数据恢复失败："))) << m_messages[1].toStdString();
    EXPECT_TRUE(m_messages[1].contains(U("正被其他连接使用"))) << m_messages[1].toStdString();
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(Assets(), (QStringList{U("桌子"), U("柜子")}));
    other.reset();
    m_messages.clear();
    AdminRestore(Context());
    EXPECT_EQ(m_messages.size(), 2);
    EXPECT_EQ(Assets(), QStringList{U("桌子")});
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
    if (!TestEngine::IsPg())
        ASSERT_EQ(::stat(QFile::encodeName(live).constData(), &before), 0);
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

TEST_F(DataBackupTest, CompactingAnotherAccountSetUsesItsOwnTemporaryName)
{
    EXPECT_EQ(Compaction::TemporaryPath(U("/d/"), U("A")), U("/d/AQelvo_1.mdb"));
    EXPECT_EQ(Compaction::TemporaryPath(U("/d/"), QString()), U("/d/Qelvo_1.mdb"));
}
