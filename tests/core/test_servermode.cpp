// Network mode on a database server: start-up, connection failure and retry, account sets,
// leaving network mode, and the data folder's files kept on the server.
#include "ServerFixture.h"

#include "core/AccountSets.h"
#include "core/Backup.h"
#include "core/CompanyInfo.h"
#include "core/Gbk.h"
#include "core/LoginService.h"
#include "core/Passwords.h"
#include "core/Rights.h"
#include "core/SchemaUpgrade.h"
#include "core/SelfUpdate.h"
#include "core/TextFile.h"
#include "core/TreeFile.h"
#include "support/EndedProcess.h"
#include "support/FileSizeLimit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class ServerModeTest : public ServerFixture {};

QByteArray ServerRow(const QString& server, const QString& database, const QString& name)
{
    CDbConnection conn;
    conn.Open(DbServerLocation(ServerSets::Conninfo(server, database)));
    const QVariant v = conn.QueryValue(QStringLiteral("SELECT 内容 FROM 共享文件 WHERE 文件名=?"), {name});
    conn.Close();
    return v.toByteArray();
}

void SetServerRow(const QString& server, const QString& database, const QString& name, const QByteArray& bytes)
{
    CDbConnection conn;
    conn.Open(DbServerLocation(ServerSets::Conninfo(server, database)));
    conn.Execute(QStringLiteral("UPDATE 共享文件 SET 内容=? WHERE 文件名=?"), {bytes, name});
    conn.Close();
}

QByteArray DiskFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ServerModeTest, StartUpConnectsToTheSetsDatabaseOnTheServer)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin()) << m_messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(theApp.m_bNetwork, 1);
    ASSERT_TRUE(theApp.m_pConnection->IsServer());
    EXPECT_EQ(theApp.m_pConnection->QueryValue(QStringLiteral("SELECT current_database()")).toString(), m_prefix);
    // the first workstation made the template too; the set is current and needs no upgrade
    EXPECT_TRUE(ServerSets::Exists(m_server, QString()));
    EXPECT_TRUE(CPgEngine::DatabaseExists(ServerSets::Conninfo(m_server, QStringLiteral("postgres")),
                                          ServerSets::TemplateDatabaseName()));
    EXPECT_EQ(SchemaUpgrade::StoredVersion(*theApp.m_pConnection), SCHEMA_VERSION);
    EXPECT_EQ(theApp.UpgradeSchema(), 0);
    EXPECT_TRUE(theApp.TableExists(QStringLiteral("聊天记录")));
    // the pinyin table came with the program and is now a file of the server
    EXPECT_GT(theApp.m_arrPinyin.size(), 6000);
    EXPECT_FALSE(ServerRow(m_server, m_prefix, QStringLiteral("py_gb.txt")).isEmpty());
    // no local database was made for the set, and the data folder is the home's mirror
    EXPECT_EQ(theApp.m_strDataDir, CVendaronApp::NetworkDataDir(m_server));
    EXPECT_TRUE(theApp.m_strDataDir.startsWith(m_home.Dir()));
    // a second start finds everything in place
    theApp.ShutdownDatabase();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_TRUE(theApp.m_pConnection->IsServer());
}

TEST_F(ServerModeTest, ConnectionFailureShowsTheMessageThenTheSetupBoxAndRetries)
{
    // nothing listens on port 1; the password of the environment must not show
    PointAt(m_home, QStringLiteral("127.0.0.1:1"));
    qputenv("PGPASSWORD", "geheim-729");
    int boxes = 0;
    theApp.m_pfnNetworkSetup = [&](CVendaronApp& app) {
        ++boxes;
        // 确定 with the right address: the start-up begins again at the server file
        PointAt(m_home, m_server);
        EXPECT_EQ(app.m_bNetwork, 1);
        return true;
    };
    const bool started = theApp.StartupBeforeLogin();
    qunsetenv("PGPASSWORD");
    ASSERT_TRUE(started) << m_messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes, 1);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("127.0.0.1:1")));
    // what to do in Chinese, then the engine's text; no word of file shares
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("\r连接网络上的数据库失败!\r\r无法连接数据库服务器。请检查服务器是否开机")))
        << m_messages[0].toStdString();
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("错误信息:无法连接数据库服务器: ")));
    EXPECT_FALSE(m_messages[0].contains(QStringLiteral("网上邻居")));
    EXPECT_FALSE(m_messages[0].contains(QStringLiteral("Qelvo")));
    EXPECT_FALSE(m_messages[0].contains(QStringLiteral("geheim")));
    EXPECT_TRUE(theApp.m_pConnection->IsServer());

    // a server file that names no host (edited by hand): the same message; 取消 in the
    // setup box ends the start-up
    theApp.ShutdownDatabase();
    PointAt(m_home, QStringLiteral("a b"));
    theApp.m_pfnNetworkSetup = [](CVendaronApp&) { return false; };
    m_messages.clear();
    EXPECT_FALSE(theApp.StartupBeforeLogin());
    EXPECT_EQ(m_messages.size(), 1);
}

TEST_F(ServerModeTest, AccountSetsAreDatabasesMadeFromTheServersTemplate)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    theApp.m_pConnection->Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES ('001', '成品仓')"));
    ASSERT_TRUE(TextFile::WriteLines(theApp.m_strDataDir + QStringLiteral("产品类别.txt"),
                                     {QStringLiteral("全部"), QStringLiteral(" 默认套帐")}, LineEnd::CrLf));
    for (const char* file : {"Info.txt", "银行名称.txt"})
        ASSERT_TRUE(TextFile::WriteBytes(theApp.m_strDataDir + QString::fromUtf8(file), QByteArray(file)));

    m_nAnswer = IDNO; // a missing set offered for creation and declined
    EXPECT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2025"), {}), AccountSets::SwitchResult::Declined);
    EXPECT_FALSE(ServerSets::Exists(m_server, QStringLiteral("2025")));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(ServerSets::DatabaseName(QStringLiteral("2025"))));

    m_nAnswer = IDYES;
    EXPECT_EQ(AccountSets::SwitchSet(theApp, true, QStringLiteral("2025"), {}), AccountSets::SwitchResult::Created);
    EXPECT_EQ(theApp.m_pConnection->QueryValue(QStringLiteral("SELECT current_database()")).toString(),
              ServerSets::DatabaseName(QStringLiteral("2025")));
    EXPECT_EQ(theApp.m_pConnection->QueryValue(QStringLiteral("SELECT count(*) FROM 仓库")).toInt(), 0);
    EXPECT_EQ(SchemaUpgrade::StoredVersion(*theApp.m_pConnection), SCHEMA_VERSION);
    EXPECT_EQ(AccountSets::ReadSetList(m_home.Dir()).last(), QStringLiteral("2025"));
    // the new set starts with the working files as a local one does, from then on its own
    EXPECT_EQ(TextFile::ReadLines(theApp.m_strDataDir + QStringLiteral("产品类别.txt")).value(1),
              QStringLiteral(" 默认套帐"));
    EXPECT_TRUE(TextFile::Exists(theApp.m_strDataDir + QStringLiteral("py_gb.txt")));
    for (const char* file : {"Info.txt", "银行名称.txt"})
        EXPECT_EQ(TextFile::ReadBytes(theApp.m_strDataDir + QString::fromUtf8(file)), QByteArray(file))
            << file;
    ASSERT_TRUE(TextFile::WriteLines(theApp.m_strDataDir + QStringLiteral("产品类别.txt"),
                                     {QStringLiteral("全部"), QStringLiteral(" 2025年")}, LineEnd::CrLf));

    // back to the default set: its rows and files
    EXPECT_EQ(AccountSets::SwitchSet(theApp, false, QString(), {}), AccountSets::SwitchResult::Switched);
    EXPECT_EQ(theApp.m_pConnection->QueryValue(QStringLiteral("SELECT count(*) FROM 仓库")).toInt(), 1);
    EXPECT_EQ(TextFile::ReadLines(theApp.m_strDataDir + QStringLiteral("产品类别.txt")).value(1),
              QStringLiteral(" 默认套帐"));
}

TEST_F(ServerModeTest, LeavingTheNetworkReturnsToTheLocalSet)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    ASSERT_TRUE(theApp.m_pConnection->IsServer());
    EXPECT_TRUE(AccountSets::LeaveNetwork(theApp));
    EXPECT_EQ(theApp.m_bNetwork, 0);
    EXPECT_EQ(theApp.m_strDataDir, m_home.Dir());
    EXPECT_EQ(theApp.m_pConnection->Path(), m_home.File(QStringLiteral("Qelvo.mdb")));
    EXPECT_FALSE(QFileInfo::exists(m_home.File(QStringLiteral("服务器IP.txt"))));
    EXPECT_FALSE(ServerFiles::IsAttached());
    // the local data folder's files are files again
    ASSERT_TRUE(TextFile::WriteText(m_home.File(QStringLiteral("Info.txt")), QStringLiteral("本机")));
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("Info.txt")), QByteArray("\xB1\xBE\xBB\xFA"));
}

TEST_F(ServerModeTest, DataFolderFilesKeepTheirBytesAcrossWorkstations)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    const QString tree = theApp.m_strDataDir + QStringLiteral("产品类别.txt");
    ASSERT_TRUE(TextFile::WriteLines(tree, {QStringLiteral("全部"), QStringLiteral(" 成品"), QStringLiteral("  沙发"),
                                            QStringLiteral(" 原料")},
                                     LineEnd::CrCrLf));
    const QByteArray bytes = TextFile::ReadBytes(tree).value();
    EXPECT_EQ(bytes, QByteArray("\xC8\xAB\xB2\xBF\r\r\n \xB3\xC9\xC6\xB7\r\r\n  \xC9\xB3\xB7\xA2\r\r\n \xD4\xAD\xC1\xCF\r\r\n"));
    EXPECT_EQ(ServerRow(m_server, m_prefix, QStringLiteral("产品类别.txt")), bytes);

    // a writer that opens the mirror file itself: its bytes reach the server at the next read
    const QByteArray edited = bytes + QByteArray(" \xB0\xEB\xB3\xC9\xC6\xB7\r\r\n");
    {
        QSaveFile f(tree);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(edited);
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(TextFile::ReadBytes(tree).value(), edited);
    EXPECT_EQ(ServerRow(m_server, m_prefix, QStringLiteral("产品类别.txt")), edited);

    // another workstation (another home) reads the same bytes, through the tree loader too
    theApp.ShutdownDatabase();
    CTempHome other;
    PointAt(other, m_server);
    theApp.m_strAppDir = other.Dir();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    const QString otherTree = theApp.m_strDataDir + QStringLiteral("产品类别.txt");
    EXPECT_TRUE(otherTree.startsWith(other.Dir()));
    EXPECT_EQ(TextFile::ReadBytes(otherTree).value(), edited);
    QFile mirror(otherTree);
    ASSERT_TRUE(mirror.open(QIODevice::ReadOnly)) << "the mirror holds the file for direct readers";
    EXPECT_EQ(mirror.readAll(), edited);
    const TreeFile::Tree read = TreeFile::Read(otherTree);
    ASSERT_EQ(read.Children(0).size(), 3);
    EXPECT_EQ(read.nodes[read.Children(read.Children(0).first()).first()].text, QStringLiteral("沙发"));

    // removed on one workstation: gone on the other at its next read
    EXPECT_TRUE(TextFile::Remove(otherTree));
    EXPECT_TRUE(ServerRow(m_server, m_prefix, QStringLiteral("产品类别.txt")).isNull());
    theApp.ShutdownDatabase();
    theApp.m_strAppDir = m_home.Dir();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_FALSE(TextFile::Exists(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    // files of sub-folders stay local
    EXPECT_FALSE(ServerFiles::Handles(theApp.m_strDataDir + QStringLiteral("备份/Qelvo.dump")));
}

// A full local disk (the file-size limit stands for it): the mirror cannot take new bytes.
// Its old bytes are never taken for a newer edit on disk and sent back to the server.
TEST_F(ServerModeTest, AMirrorThatCannotBeWrittenNeverTakesTheServersFileBack)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    const QString name = QStringLiteral("银行名称.txt");
    const QString path = theApp.m_strDataDir + name;
    const QByteArray old("\xBB\xEE\xC6\xDA\r\n");
    ASSERT_TRUE(TextFile::WriteBytes(path, old));
    const QByteArray large = QByteArray("\xB6\xA8\xC6\xDA\r\n").repeated(64); // past the limit
    const rlim_t limit = 100;

    // a save on this workstation fails whole, told as a full disk; the server keeps the old file
    {
        const CFileSizeLimit full(limit);
        QString error;
        EXPECT_FALSE(TextFile::WriteBytes(path, large, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("磁盘已满")) && error.contains(path)) << error.toStdString();
        EXPECT_EQ(ServerRow(m_server, m_prefix, name), old);
        EXPECT_EQ(TextFile::ReadBytes(path).value(), old);
    }
    EXPECT_EQ(TextFile::ReadBytes(path).value(), old);
    EXPECT_EQ(ServerRow(m_server, m_prefix, name), old);

    // another workstation's save, read while the disk is full: the server's bytes, and they
    // stay the server's at the next read and at the disconnect
    SetServerRow(m_server, m_prefix, name, large);
    {
        const CFileSizeLimit full(limit);
        EXPECT_EQ(TextFile::ReadBytes(path).value(), large);
        EXPECT_EQ(DiskFile(path), old) << "the mirror could not take them";
        EXPECT_EQ(TextFile::ReadBytes(path).value(), large);
        ServerFiles::Flush();
    }
    EXPECT_EQ(ServerRow(m_server, m_prefix, name), large);
    EXPECT_EQ(TextFile::ReadBytes(path).value(), large);
    EXPECT_EQ(DiskFile(path), large) << "the next read with room fills the mirror";

    // a start (attach) while the disk is full: the same
    theApp.ShutdownDatabase();
    SetServerRow(m_server, m_prefix, name, large + large);
    {
        const CFileSizeLimit full(limit);
        ASSERT_TRUE(theApp.StartupBeforeLogin());
        theApp.ShutdownDatabase();
    }
    EXPECT_EQ(ServerRow(m_server, m_prefix, name), large + large);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_EQ(TextFile::ReadBytes(path).value(), large + large);
    // a writer that edits the mirror itself still reaches the server
    {
        QSaveFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
        ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(TextFile::ReadBytes(path).value(), old);
    EXPECT_EQ(ServerRow(m_server, m_prefix, name), old);
}

// The company's name and address are saved together: a local disk with room for the short
// name only changes neither, on the server nor in the mirror, and says the disk is full.
TEST_F(ServerModeTest, CompanyInformationIsSavedWholeOrNotAtAll)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    const QString dir = theApp.m_strDataDir;
    ASSERT_EQ(CompanyInfo::Save(dir, QStringLiteral("旧公司"), QStringLiteral("旧地址"), RIGHTS_ADMIN), QString());
    const QByteArray oldName = ServerRow(m_server, m_prefix, QStringLiteral("Info.txt"));
    const QByteArray oldAddress = ServerRow(m_server, m_prefix, QStringLiteral("公司地址.txt"));
    ASSERT_EQ(oldName, Gbk::Encode(QStringLiteral("旧公司")));
    QString message;
    {
        const CFileSizeLimit full(64);
        message = CompanyInfo::Save(dir, QStringLiteral("新公司"), QString(100, QChar(0x8DEF)), RIGHTS_ADMIN);
    }
    EXPECT_TRUE(message.contains(QStringLiteral("磁盘已满"))) << message.toStdString();
    EXPECT_EQ(ServerRow(m_server, m_prefix, QStringLiteral("Info.txt")), oldName);
    EXPECT_EQ(ServerRow(m_server, m_prefix, QStringLiteral("公司地址.txt")), oldAddress);
    EXPECT_EQ(DiskFile(dir + QStringLiteral("Info.txt")), oldName);
    const CompanyInfo::Info now = CompanyInfo::Load(dir, QString());
    EXPECT_EQ(now.name, QStringLiteral("旧公司"));
    EXPECT_EQ(now.address, QStringLiteral("旧地址\r\n"));

    // with room both go
    EXPECT_EQ(CompanyInfo::Save(dir, QStringLiteral("新公司"), QStringLiteral("新地址"), RIGHTS_ADMIN), QString());
    EXPECT_EQ(ServerRow(m_server, m_prefix, QStringLiteral("Info.txt")), Gbk::Encode(QStringLiteral("新公司")));
    EXPECT_EQ(ServerRow(m_server, m_prefix, QStringLiteral("公司地址.txt")), Gbk::Encode(QStringLiteral("新地址")));
}

TEST_F(ServerModeTest, AnOlderServerSetGetsTheServersOwnObjectsOnceFromTheUpgrade)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_EQ(SchemaUpgrade::StoredServerObjectsVersion(*theApp.m_pConnection), SERVER_OBJECTS_VERSION);
    theApp.ShutdownDatabase();
    {
        // as a set made before the server's objects were versioned: the old stamp, no shared
        // files' table, no helper functions
        CDbConnection conn;
        conn.Open(DbServerLocation(ServerSets::Conninfo(m_server, m_prefix)));
        conn.Engine()->ExecRaw(QStringLiteral(
            "DROP TABLE 共享文件; DROP FUNCTION jet_val(text); DROP FUNCTION jet_val(double precision); "
            "DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), 'vendaron schema %1'); END $$")
                                   .arg(SCHEMA_VERSION));
        EXPECT_EQ(SchemaUpgrade::StoredVersion(conn), SCHEMA_VERSION);
        EXPECT_EQ(SchemaUpgrade::StoredServerObjectsVersion(conn), 0);
        conn.Close();
    }
    // the start-up makes them before the data folder's files are read, and stamps the set
    ASSERT_TRUE(theApp.StartupBeforeLogin()) << m_messages.join(QLatin1Char('|')).toStdString();
    CDbConnection& conn = *theApp.m_pConnection;
    EXPECT_TRUE(conn.TableExists(QStringLiteral("共享文件")));
    EXPECT_DOUBLE_EQ(conn.QueryValue(QStringLiteral("SELECT jet_val('12.5kg')")).toDouble(), 12.5);
    EXPECT_EQ(SchemaUpgrade::StoredVersion(conn), SCHEMA_VERSION);
    EXPECT_EQ(SchemaUpgrade::StoredServerObjectsVersion(conn), SERVER_OBJECTS_VERSION);
    EXPECT_EQ(SchemaUpgrade::CreateServerObjects(conn), 0);
    EXPECT_EQ(theApp.UpgradeSchema(), 0);
    // the shared files work again: a file written now is a row of the server
    ASSERT_TRUE(TextFile::WriteText(theApp.m_strDataDir + QStringLiteral("Info.txt"), QStringLiteral("公司")));
    EXPECT_FALSE(ServerRow(m_server, m_prefix, QStringLiteral("Info.txt")).isEmpty());
}

TEST_F(ServerModeTest, AKeySyncTriggerThatLooksItsSequenceUpPerRowIsMadeAgainByTheUpgrade)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    theApp.ShutdownDatabase();
    const QString definition = QStringLiteral(
        "SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgname='采购单_keysync'");
    {
        // the trigger as sets of the first server objects have it, and their stamp
        CDbConnection conn;
        conn.Open(DbServerLocation(ServerSets::Conninfo(m_server, m_prefix)));
        conn.Engine()->ExecRaw(QStringLiteral(
            "DROP TRIGGER \"采购单_keysync\" ON \"采购单\"; "
            "CREATE TRIGGER \"采购单_keysync\" AFTER INSERT ON \"采购单\" FOR EACH ROW WHEN (NEW.\"采购单编码\" > "
            "COALESCE(pg_sequence_last_value(pg_get_serial_sequence('\"采购单\"', '采购单编码')::regclass), 0)) "
            "EXECUTE FUNCTION vendaron_key_sync('采购单编码'); "
            "DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), "
            "'vendaron schema %1 server 1'); END $$")
                                   .arg(SCHEMA_VERSION));
        EXPECT_TRUE(conn.QueryValue(definition).toString().contains(QStringLiteral("pg_get_serial_sequence")));
        conn.Close();
    }
    ASSERT_TRUE(theApp.StartupBeforeLogin()) << m_messages.join(QLatin1Char('|')).toStdString();
    CDbConnection& conn = *theApp.m_pConnection;
    const QString made = conn.QueryValue(definition).toString();
    EXPECT_FALSE(made.contains(QStringLiteral("pg_get_serial_sequence"))) << made.toStdString();
    EXPECT_TRUE(made.contains(QStringLiteral("regclass"))) << made.toStdString();
    // an explicit key still moves the autonumber past it
    conn.Execute(QStringLiteral("INSERT INTO 采购单 (采购单编码, 备注) VALUES (500, 'x')"));
    conn.Execute(QStringLiteral("INSERT INTO 采购单 (备注) VALUES ('y')"));
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 采购单编码 FROM 采购单 WHERE 备注='y'")).toLongLong(), 501);
}

TEST_F(ServerModeTest, ASetWithoutTheTrigramIndexesOfTheOrderTextsGetsThemFromTheUpgrade)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    for (const auto& index : SchemaUpgrade::TextSearchIndexes())
        EXPECT_EQ(SchemaUpgrade::TextSearchColumns(*theApp.m_pConnection, index.table), index.columns)
            << index.name.toStdString();
    theApp.ShutdownDatabase();
    {
        // as a set of the server objects before them: no indexes, no extension, the old stamp
        CDbConnection conn;
        conn.Open(DbServerLocation(ServerSets::Conninfo(m_server, m_prefix)));
        for (const auto& index : SchemaUpgrade::TextSearchIndexes())
            conn.Engine()->ExecRaw(QStringLiteral("DROP INDEX \"%1\"").arg(index.name));
        conn.Engine()->ExecRaw(QStringLiteral(
            "DROP EXTENSION pg_trgm; "
            "DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), "
            "'vendaron schema %1 server 2'); END $$")
                                   .arg(SCHEMA_VERSION));
        EXPECT_TRUE(SchemaUpgrade::TextSearchColumns(conn, QStringLiteral("生产明细")).isEmpty());
        conn.Close();
    }
    ASSERT_TRUE(theApp.StartupBeforeLogin()) << m_messages.join(QLatin1Char('|')).toStdString();
    CDbConnection& conn = *theApp.m_pConnection;
    EXPECT_EQ(SchemaUpgrade::StoredServerObjectsVersion(conn), SERVER_OBJECTS_VERSION);
    for (const auto& index : SchemaUpgrade::TextSearchIndexes()) {
        EXPECT_EQ(SchemaUpgrade::TextSearchColumns(conn, index.table), index.columns) << index.name.toStdString();
        const QString definition =
            conn.QueryValue(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname=?"), {index.name}).toString();
        EXPECT_TRUE(definition.contains(QStringLiteral("gin_trgm_ops"))) << definition.toStdString();
    }
    // a table without one
    EXPECT_TRUE(SchemaUpgrade::TextSearchColumns(conn, QStringLiteral("聊天记录")).isEmpty());
}

TEST_F(ServerModeTest, ASetWithoutTheStartIndexOfTheCategoriesGetsItAnalysedFromTheUpgrade)
{
    const QString definition = QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname=?");
    const QString figures = QStringLiteral("SELECT count(*) FROM pg_stats WHERE tablename=?");
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    for (const auto& index : SchemaUpgrade::StartSearchIndexes())
        EXPECT_FALSE(theApp.m_pConnection->QueryValue(definition, {index.name}).isNull()) << index.name.toStdString();
    theApp.ShutdownDatabase();
    {
        // as a set of the server objects before it: products, no index, the old stamp
        CDbConnection conn;
        conn.Open(DbServerLocation(ServerSets::Conninfo(m_server, m_prefix)));
        for (const auto& index : SchemaUpgrade::StartSearchIndexes())
            conn.Engine()->ExecRaw(QStringLiteral("DROP INDEX \"%1\"").arg(index.name));
        conn.Engine()->ExecRaw(QStringLiteral(
            "INSERT INTO \"产品\" (\"产品编码\", \"产品类别\", \"产品名称\") VALUES (7, '成品沙发', '沙发'), (8, '原料', '布'); "
            "DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), "
            "'vendaron schema %1 server 4'); END $$")
                                   .arg(SCHEMA_VERSION));
        conn.Close();
    }
    ASSERT_TRUE(theApp.StartupBeforeLogin()) << m_messages.join(QLatin1Char('|')).toStdString();
    CDbConnection& conn = *theApp.m_pConnection;
    EXPECT_EQ(SchemaUpgrade::StoredServerObjectsVersion(conn), SERVER_OBJECTS_VERSION);
    for (const auto& index : SchemaUpgrade::StartSearchIndexes()) {
        const QString made = conn.QueryValue(definition, {index.name}).toString();
        EXPECT_TRUE(made.contains(QStringLiteral("lower")) && made.contains(QStringLiteral("text_pattern_ops")))
            << made.toStdString();
        // the server knows the figures of the indexed text
        EXPECT_GT(conn.QueryValue(figures, {index.name}).toInt(), 0) << index.name.toStdString();
    }
}

TEST_F(ServerModeTest, TheTablesSavesChangeInPlaceKeepRoomInTheirPagesAlsoOnAnOlderSet)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    const QString options = QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid=to_regclass(?)");
    for (const char* table : {"\"产品\"", "\"产品仓库分布\""})
        EXPECT_EQ(theApp.m_pConnection->QueryValue(options, {QString::fromUtf8(table)}).toString(), QStringLiteral("fillfactor=90"))
            << table;
    theApp.ShutdownDatabase();
    {
        // as a set of the server objects before: its tables packed full, the old stamp
        CDbConnection conn;
        conn.Open(DbServerLocation(ServerSets::Conninfo(m_server, m_prefix)));
        conn.Engine()->ExecRaw(QStringLiteral(
            "ALTER TABLE \"产品\" RESET (fillfactor); ALTER TABLE \"产品仓库分布\" RESET (fillfactor); "
            "INSERT INTO \"产品\" (\"产品编码\", \"产品名称\", \"仓库数\") VALUES (7, '沙发', 3); "
            "INSERT INTO \"产品仓库分布\" (\"产品编码\", \"仓库名称\", \"产品数量\") VALUES (7, '成品仓库', 3); "
            "DO $$ BEGIN EXECUTE format('COMMENT ON DATABASE %I IS %L', current_database(), "
            "'vendaron schema %1 server 3'); END $$")
                                   .arg(SCHEMA_VERSION));
        EXPECT_TRUE(conn.QueryValue(options, {QStringLiteral("\"产品\"")}).isNull());
        conn.Close();
    }
    ASSERT_TRUE(theApp.StartupBeforeLogin()) << m_messages.join(QLatin1Char('|')).toStdString();
    CDbConnection& conn = *theApp.m_pConnection;
    EXPECT_EQ(SchemaUpgrade::StoredServerObjectsVersion(conn), SERVER_OBJECTS_VERSION);
    for (const char* table : {"\"产品\"", "\"产品仓库分布\""})
        EXPECT_EQ(conn.QueryValue(options, {QString::fromUtf8(table)}).toString(), QStringLiteral("fillfactor=90")) << table;
    // the rows are kept, and later products still get keys after them
    EXPECT_DOUBLE_EQ(conn.QueryValue(QStringLiteral("SELECT 仓库数 FROM 产品 WHERE 产品编码=7")).toDouble(), 3.0);
    EXPECT_DOUBLE_EQ(
        conn.QueryValue(QStringLiteral("SELECT 产品数量 FROM 产品仓库分布 WHERE 产品编码=7 AND 仓库名称='成品仓库'")).toDouble(), 3.0);
    conn.Execute(QStringLiteral("INSERT INTO 产品 (产品名称) VALUES ('椅子')"));
    EXPECT_GT(conn.QueryValue(QStringLiteral("SELECT 产品编码 FROM 产品 WHERE 产品名称='椅子'")).toLongLong(), 7);
}

// Whoever may write the shared files' table puts a "newer program" there, with a manifest
// that carries its own checksum. A start installs nothing from it and runs nothing: without
// VENDARON_UPDATE_DIR no update is looked for, and the mirrored files are plain data files.
TEST_F(ServerModeTest, AProgramInTheSharedFilesIsNeverInstalledNorRun)
{
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    theApp.ShutdownDatabase();

    const QString running = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(running).fileName();
    const QString ran = m_home.File(QStringLiteral("ran"));
    const QByteArray program = "#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\n" + ProgramVersionMark(QStringLiteral("999"));
    const QString sum = QString::fromLatin1(QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex());
    const QByteArray manifest = ("ProductVersion=999\nFileVersion=999\nSHA256=" + sum + "\n").toLatin1();
    {
        CDbConnection conn;
        conn.Open(DbServerLocation(ServerSets::Conninfo(m_server, m_prefix)));
        for (const auto& [file, bytes] : {std::pair{name, program}, std::pair{name + QStringLiteral(".manifest"), manifest}})
            conn.Execute(QStringLiteral("INSERT INTO 共享文件 (文件名, 内容, 修改时间) VALUES (?, ?, 1)"), {file, bytes});
        conn.Close();
    }
    const QByteArray before = FileSha256(running).toLatin1();
    const QByteArray setting = qgetenv("VENDARON_UPDATE_DIR");
    const bool wasSet = qEnvironmentVariableIsSet("VENDARON_UPDATE_DIR");
    qunsetenv("VENDARON_UPDATE_DIR");
    const bool started = theApp.StartupBeforeLogin();
    if (wasSet)
        qputenv("VENDARON_UPDATE_DIR", setting);
    ASSERT_TRUE(started) << m_messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(FileSha256(running).toLatin1(), before) << "the program file is unchanged";
    EXPECT_FALSE(QFileInfo::exists(ran)) << "nothing ran";
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    // the row is mirrored as data: never executable
    const QString mirrored = theApp.m_strDataDir + name;
    ASSERT_TRUE(QFileInfo::exists(mirrored));
    EXPECT_FALSE(QFileInfo(mirrored).isExecutable());
    EXPECT_EQ(QFile::permissions(mirrored) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // naming the mirror as the update folder does not make it one
    EXPECT_TRUE(UpdateFolder(theApp.m_strDataDir, QFileInfo(QDir::cleanPath(theApp.m_strDataDir)).absolutePath()).isEmpty());
}

// The password settings are the workstation's own: a settings file in the server's shared
// files (any workstation may write that table) sets no master password.
TEST_F(ServerModeTest, APasswordSettingsFileOnTheServerSetsNoMasterPassword)
{
    Passwords::UseMinimalStrengthForTests(true);
    PointAt(m_home, m_server);
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    const QByteArray planted = Gbk::Encode(QStringLiteral("万能密码=%1\r\n默认密码=1\r\n").arg(Passwords::Hash(QStringLiteral("4711"))));
    ASSERT_TRUE(TextFile::WriteBytes(theApp.m_strDataDir + Passwords::SettingsFileName(), planted));
    theApp.ShutdownDatabase();
    ASSERT_TRUE(theApp.StartupBeforeLogin());
    EXPECT_FALSE(Passwords::IsMasterPassword(theApp.m_strAppDir, QStringLiteral("4711")));
    EXPECT_FALSE(Passwords::IsMasterPassword(theApp.m_strDataDir, QStringLiteral("4711")));
    CLoginService login(theApp);
    login.OperatorNames(); // the administrator of the new set
    EXPECT_EQ(login.Login(QStringLiteral("管理员"), QStringLiteral("4711")).status, CLoginService::Status::WrongPassword);
    EXPECT_EQ(login.DefaultPassword(), QStringLiteral("907281"));
    // the workstation's own file is in the home, outside the shared folder
    EXPECT_TRUE(QFileInfo::exists(theApp.m_strAppDir + Passwords::SettingsFileName()));
    EXPECT_FALSE(ServerFiles::Handles(theApp.m_strAppDir + Passwords::SettingsFileName()));
}

// A restore killed halfway leaves the database it was filling on the server: the next start
// drops those of processes that no longer run and that no session uses, and keeps a running
// program's.
TEST_F(ServerModeTest, TheStartDropsWhatKilledRestoresLeftOnTheServer)
{
    const pid_t child = EndedProcess();
    const QString admin = ServerSets::Conninfo(m_server, QStringLiteral("postgres"));
    const QString gone = QStringLiteral("vendaron_restore:%1:00c0ffee").arg(child);
    const QString busy = QStringLiteral("vendaron_restore:%1:0000beef").arg(child);
    const QString running = QStringLiteral("vendaron_restore:%1:00c0ffee").arg(::getpid());
    for (const QString& name : {gone, running})
        CPgEngine::CreateDatabase(admin, name, QStringLiteral("template0"));
    {
        // a session in it: a restore running on some workstation (made again should another
        // test program's start or restore drop it before the session is in)
        std::unique_ptr<CDbConnection> user;
        for (int attempt = 0; attempt < 10 && !user; ++attempt) {
            if (!CPgEngine::DatabaseExists(admin, busy))
                CPgEngine::CreateDatabase(admin, busy, QStringLiteral("template0"));
            user = std::make_unique<CDbConnection>();
            try {
                user->Open(DbServerLocation(ServerSets::Conninfo(m_server, busy)));
            } catch (const CDbException&) {
                user.reset();
            }
        }
        ASSERT_TRUE(user);
        PointAt(m_home, m_server);
        ASSERT_TRUE(theApp.StartupBeforeLogin()) << m_messages.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(CPgEngine::DatabaseExists(admin, gone));
        EXPECT_TRUE(CPgEngine::DatabaseExists(admin, busy));
        EXPECT_TRUE(CPgEngine::DatabaseExists(admin, running));
    }
    for (const QString& name : {gone, busy, running})
        CPgEngine::DropDatabase(admin, name);
}

// A restore that comes into a left database after the start listed it as unused keeps it:
// the start's drop never ends another session.
TEST_F(ServerModeTest, ALeftRestoreDatabaseThatASessionCameIntoAfterTheListingStays)
{
    const pid_t child = EndedProcess();
    const QString admin = ServerSets::Conninfo(m_server, QStringLiteral("postgres"));
    const QString name = QStringLiteral("vendaron_restore:%1:00facade").arg(child);
    std::unique_ptr<CDbConnection> comer;
    Backup::SetLeftoverRestoresHookForTests([&](const QStringList& listed) {
        if (!listed.contains(name) || comer)
            return;
        auto session = std::make_unique<CDbConnection>();
        try {
            session->Open(DbServerLocation(ServerSets::Conninfo(m_server, name)));
            comer = std::move(session);
        } catch (const CDbException&) {
            // another test program's start dropped it meanwhile: made again below
        }
    });
    // (made again should another test program's start drop it before it is listed here)
    for (int attempt = 0; attempt < 10 && !comer; ++attempt) {
        try {
            if (!CPgEngine::DatabaseExists(admin, name))
                CPgEngine::CreateDatabase(admin, name, QStringLiteral("template0"));
        } catch (const CDbException&) {
        }
        Backup::RemoveLeftoverRestores(admin);
    }
    Backup::SetLeftoverRestoresHookForTests({});
    ASSERT_TRUE(comer) << "the left database was not listed";
    EXPECT_TRUE(CPgEngine::DatabaseExists(admin, name));
    EXPECT_EQ(comer->QueryValue(QStringLiteral("SELECT 1")).toInt(), 1) << "its session goes on";
    comer.reset();
    CPgEngine::DropDatabase(admin, name);
}
