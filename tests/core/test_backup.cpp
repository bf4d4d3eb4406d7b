// The weekday copy of the database: a consistent copy made with the online copy, never
// the live file's bytes; a failed copy leaves nothing behind and is made at the next start.
#include "core/Backup.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "db/Recordset.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

class BackupTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // these are copies of the database file; a server database is dumped with pg_dump
        if (TestEngine::IsPg())
            GTEST_SKIP() << "file copies of SQLite account sets";
        const char* const days[7] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
        for (int i = 0; i < 7; ++i)
            theApp.m_strWeekday[i] = QString::fromUtf8(days[i]);
        theApp.m_timeStart = QDateTime::currentDateTime();
        m_oldOptions = theApp.m_backupOptions;
        theApp.m_backupOptions.maxWaitMs = 100;
        Db().Execute("INSERT INTO 操作记录 (操作员, 操作模块, 操作内容) VALUES ('甲', '登录', 'committed')");
    }
    void TearDown() override
    {
        Backup::SetStepHookForTests({});
        theApp.m_backupOptions = m_oldOptions;
        AppFixture::TearDown();
    }
    QString Today() const
    {
        const int n = theApp.m_timeStart.date().dayOfWeek() % 7;
        return m_home.File(QStringLiteral("Qelvo备份(") + theApp.m_strWeekday[n] + QStringLiteral(").mdb"));
    }
    // quick_check of a copy and the number of its 操作记录 rows (-1 when it cannot be read)
    static int CheckedRows(const QString& path)
    {
        CDbConnection copy;
        copy.Open(path);
        if (copy.QueryValue("PRAGMA quick_check").toString() != "ok")
            return -1;
        return copy.QueryValue("SELECT COUNT(*) FROM 操作记录").toInt();
    }
    // files the copy left beside the day's copy
    QStringList Leftovers() const
    {
        return QDir(m_home.Dir()).entryList({QStringLiteral("Qelvo备份(*).mdb.*")}, QDir::Files);
    }
    Backup::CopyOptions m_oldOptions;
};

} // namespace

TEST_F(BackupTest, WriterMidSaveGivesAConsistentCopyOrNoneWithAMessage)
{
    // another workstation in the middle of a long save: its pages already spill into the
    // database file, its journal holds the old ones
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Db().Path()).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA cache_size=4; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(sqlite3_exec(writer,
                               "INSERT INTO 操作记录 (操作员, 操作模块, 操作内容) VALUES ('乙', '记帐', "
                               "'uncommitted uncommitted uncommitted uncommitted uncommitted uncommitted')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);

    theApp.MakeWeekdayBackup();
    if (QFileInfo::exists(Today())) {
        EXPECT_EQ(CheckedRows(Today()), 1) << "only committed rows";
    } else {
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages[0].contains(QStringLiteral("没有做成")));
    }
    EXPECT_FALSE(QFileInfo::exists(Today() + ".part"));

    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    // the next start makes the day's copy
    theApp.MakeWeekdayBackup();
    ASSERT_TRUE(QFileInfo::exists(Today()));
    EXPECT_EQ(CheckedRows(Today()), 1);
}

TEST_F(BackupTest, FailedWriteLeavesNoCopyAndTheNextStartMakesIt)
{
    {
        CUnitOfWork work(Db());
        for (int i = 0; i < 300; ++i)
            Db().Execute("INSERT INTO 操作记录 (操作员, 操作模块, 操作内容) VALUES ('甲', '登录', ?)", {QString(200, 'x')});
        work.Commit();
    }
    // the disk fills up while the copy is written
    Backup::SetStepHookForTests([](int step, int rc) { return step == 1 ? SQLITE_FULL : rc; });
    theApp.MakeWeekdayBackup();
    EXPECT_FALSE(QFileInfo::exists(Today())) << "no empty or partial copy under the day's name";
    EXPECT_FALSE(QFileInfo::exists(Today() + ".part"));
    EXPECT_EQ(Leftovers(), QStringList());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("没有做成")));

    Backup::SetStepHookForTests({});
    theApp.MakeWeekdayBackup();
    ASSERT_TRUE(QFileInfo::exists(Today()));
    EXPECT_EQ(CheckedRows(Today()), 301);
    EXPECT_EQ(m_messages.size(), 1);
}

// Another workstation posting all the time: the copy reads one snapshot and finishes; the
// postings neither fail nor get into the copy half-way.
TEST_F(BackupTest, ABusySiteStillGetsItsCopy)
{
    {
        CUnitOfWork work(Db());
        for (int i = 0; i < 3000; ++i)
            Db().Execute("INSERT INTO 操作记录 (操作员, 操作模块, 操作内容) VALUES ('甲', '登录', ?)", {QString(250, 'x')});
        work.Commit();
    }
    theApp.m_backupOptions.maxWaitMs = 5000;
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0}, failed{0};
    std::thread poster([&] {
        sqlite3* other = nullptr;
        sqlite3_open(QFile::encodeName(Db().Path()).constData(), &other);
        sqlite3_busy_timeout(other, 5000);
        while (!stop) {
            if (sqlite3_exec(other, "INSERT INTO 操作记录 (操作员, 操作模块, 操作内容) VALUES ('乙', '记帐', 'p')", nullptr,
                             nullptr, nullptr)
                == SQLITE_OK)
                ++posted;
            else
                ++failed;
        }
        sqlite3_close(other);
    });
    while (posted < 20)
        std::this_thread::yield();
    theApp.MakeWeekdayBackup();
    stop = true;
    poster.join();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(QFileInfo::exists(Today()));
    EXPECT_GE(CheckedRows(Today()), 3001);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Leftovers(), QStringList());
    // the copy is its owner's only
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Today()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A database without the account set's tables (an emptied or foreign file) makes no copy:
// the good copy at the target stays.
TEST_F(BackupTest, ACopyWithoutTheTablesReplacesNothing)
{
    const QString target = m_home.File(QStringLiteral("copy.mdb"));
    ASSERT_TRUE(Backup::CopyDatabase(Db(), target));
    const QByteArray good = m_home.ReadBytes(QStringLiteral("copy.mdb"));
    {
        CDbConnection empty;
        empty.Create(m_home.File(QStringLiteral("empty.mdb")));
        empty.Execute(QStringLiteral("CREATE TABLE x (a INTEGER)"));
    }
    QString error;
    EXPECT_FALSE(Backup::CopyDatabaseFile(m_home.File(QStringLiteral("empty.mdb")), target, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("没有帐套的数据表"))) << error.toStdString();
    m_home.WriteBytes(QStringLiteral("zero.mdb"), QByteArray());
    EXPECT_FALSE(Backup::CopyDatabaseFile(m_home.File(QStringLiteral("zero.mdb")), target, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("0字节"))) << error.toStdString();
    EXPECT_FALSE(Backup::HoldsAccountSet(m_home.File(QStringLiteral("zero.mdb"))));
    EXPECT_EQ(m_home.ReadBytes(QStringLiteral("copy.mdb")), good);
    EXPECT_TRUE(Backup::HoldsAccountSet(target));
}

TEST_F(BackupTest, AnEmptyDayCopyLeftBehindIsRedone)
{
    QFile f(Today());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    theApp.MakeWeekdayBackup();
    EXPECT_EQ(CheckedRows(Today()), 1);
}

// A server account set: pg_dump's custom format to the backup folder and pg_restore back.
namespace {

class ServerBackupTest : public AppFixture {
protected:
    static bool ToolsInstalled()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pg_dump")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("pg_restore")).isEmpty();
    }
    QStringList Warehouses()
    {
        QStringList names;
        CRecordset rs;
        rs.OpenReadOnly(Db(), QStringLiteral("SELECT 仓库名称 FROM 仓库 ORDER BY 仓库代号"));
        for (; !rs.IsEOF(); rs.MoveNext())
            names << rs.GetValue(0).toString();
        return names;
    }
};

} // namespace

// The dump of a server set (its restore, data only, is the administration's: see
// tests/admin/test_databackup.cpp).
TEST_F(ServerBackupTest, DumpWritesTheWholeCopyUnderItsNameOnly)
{
    const QString file = m_home.File(QStringLiteral("Qelvo备份.dump"));
    QString error;
    if (!Db().IsServer()) {
        // a file account set is copied with the online copy; this is refused
        EXPECT_FALSE(Db().DumpServerDatabase(file, &error));
        EXPECT_EQ(error, QStringLiteral("不是服务器上的数据库"));
        return;
    }
    if (!ToolsInstalled())
        GTEST_SKIP() << "pg_dump/pg_restore are not installed";
    for (const char* row : {"'001', '成品仓'", "'002', '原料仓'", "'003', '门市仓'"})
        Db().Execute(QStringLiteral("INSERT INTO 仓库 (仓库代号, 仓库名称) VALUES (%1)").arg(QString::fromUtf8(row)));
    ASSERT_TRUE(Db().DumpServerDatabase(file, &error)) << error.toStdString();
    ASSERT_TRUE(QFileInfo(file).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));

    // told each table as its rows are copied; a stop leaves no file behind
    QStringList told;
    const QString second = m_home.File(QStringLiteral("第二.dump"));
    ASSERT_TRUE(Db().DumpServerDatabase(second, &error, [&told](const QString& table) {
        if (!table.isEmpty())
            told << table;
        return true;
    })) << error.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("仓库"))) << told.join(QLatin1Char(',')).toStdString();
    const QString stopped = m_home.File(QStringLiteral("停止.dump"));
    EXPECT_FALSE(Db().DumpServerDatabase(stopped, &error, [](const QString&) { return false; }));
    EXPECT_EQ(error, QStringLiteral("已停止"));
    EXPECT_FALSE(QFileInfo::exists(stopped));
    EXPECT_FALSE(QFileInfo::exists(stopped + QStringLiteral(".part")));
    EXPECT_EQ(Warehouses().size(), 3);
}
