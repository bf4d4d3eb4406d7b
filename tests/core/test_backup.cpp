// The weekday copy of the database: a consistent copy made with the online copy, never
// the live file's bytes; a failed copy leaves nothing behind and is made at the next start.
#include "core/Backup.h"
#include "support/AppFixture.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

class BackupTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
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
    theApp.m_backupOptions.pagesPerStep = 5;
    // the disk fills up at the third step
    Backup::SetStepHookForTests([](int step, int rc) { return step == 3 ? SQLITE_FULL : rc; });
    theApp.MakeWeekdayBackup();
    EXPECT_FALSE(QFileInfo::exists(Today())) << "no empty or partial copy under the day's name";
    EXPECT_FALSE(QFileInfo::exists(Today() + ".part"));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("没有做成")));

    Backup::SetStepHookForTests({});
    theApp.MakeWeekdayBackup();
    ASSERT_TRUE(QFileInfo::exists(Today()));
    EXPECT_EQ(CheckedRows(Today()), 301);
    EXPECT_EQ(m_messages.size(), 1);
}

TEST_F(BackupTest, AnEmptyDayCopyLeftBehindIsRedone)
{
    QFile f(Today());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    theApp.MakeWeekdayBackup();
    EXPECT_EQ(CheckedRows(Today()), 1);
}
