// Weekday backup rotation with an injected clock and copy.
#include "core/Backup.h"
#include "core/WeekdayBackup.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class WeekdayBackupTest : public ::testing::Test {
protected:
    // a copy that writes the current "database" bytes under a temporary name, then renames
    WeekdayBackup::CopyFunction Copy()
    {
        return [this](const QString& target, QString* error) {
            ++m_copies;
            if (m_fail) {
                *error = QStringLiteral("磁盘已满");
                return false;
            }
            const QString tmp = target + QStringLiteral(".tmp");
            QFile f(tmp);
            if (!f.open(QIODevice::WriteOnly) || f.write(m_database) != m_database.size())
                return false;
            f.close();
            QFile::remove(target);
            return QFile::rename(tmp, target);
        };
    }
    WeekdayBackup::Result Start(const QDateTime& now, QString* error = nullptr)
    {
        return WeekdayBackup::Rotate(m_home.Dir(), now, Copy(), error, m_check);
    }
    // an "account set" here is a text that begins with "db"
    static bool HoldsSet(const QString& path, QString* why)
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.read(2) == "db")
            return true;
        *why = QStringLiteral("没有帐套的数据表");
        return false;
    }
    QByteArray MondayCopy() const { return m_home.ReadBytes(QStringLiteral("Qelvo备份(星期一).mdb")); }

    CTempHome m_home;
    QByteArray m_database = "week 1";
    bool m_fail = false;
    int m_copies = 0;
    WeekdayBackup::CheckFunction m_check;
    const QDateTime m_monday = QDateTime(QDate(2024, 5, 6), QTime(8, 0)); // a Monday
};

TEST_F(WeekdayBackupTest, NamesAndPaths)
{
    EXPECT_EQ(WeekdayBackup::WeekdayName(0), QStringLiteral("星期天"));
    EXPECT_EQ(WeekdayBackup::WeekdayName(6), QStringLiteral("星期六"));
    EXPECT_EQ(WeekdayBackup::WeekdayOf(m_monday), 1);
    EXPECT_EQ(WeekdayBackup::WeekdayOf(m_monday.addDays(6)), 0) << "Sunday";
    EXPECT_EQ(WeekdayBackup::CopyPath("/d/", 6), QStringLiteral("/d/Qelvo备份(星期六).mdb"));
}

TEST_F(WeekdayBackupTest, MondaysCopyIsMadeOnceKeptThroughTheDayAndReplacedNextMonday)
{
    EXPECT_EQ(Start(m_monday), WeekdayBackup::Result::Made);
    EXPECT_EQ(MondayCopy(), "week 1");
    m_database = "later on monday";
    EXPECT_EQ(Start(m_monday.addSecs(4 * 3600)), WeekdayBackup::Result::Kept);
    EXPECT_EQ(Start(QDateTime(m_monday.date(), QTime(23, 59, 59))), WeekdayBackup::Result::Kept);
    EXPECT_EQ(MondayCopy(), "week 1");
    EXPECT_EQ(m_copies, 1);

    // the other days make their own copies; each start removes tomorrow's copy
    m_home.WriteBytes(QStringLiteral("Qelvo备份(星期三).mdb"), "two weeks old");
    EXPECT_EQ(Start(m_monday.addDays(1)), WeekdayBackup::Result::Made);
    EXPECT_FALSE(QFileInfo::exists(m_home.File(QStringLiteral("Qelvo备份(星期三).mdb"))));
    for (int d = 2; d < 6; ++d)
        EXPECT_EQ(Start(m_monday.addDays(d)), WeekdayBackup::Result::Made) << d;
    EXPECT_EQ(MondayCopy(), "week 1");
    EXPECT_EQ(QDir(m_home.Dir()).entryList({QStringLiteral("Qelvo备份(*).mdb")}).size(), 6) << "Monday to Saturday";

    // Sunday's start removes Monday's copy; Monday's first start makes a fresh one
    EXPECT_EQ(Start(m_monday.addDays(6)), WeekdayBackup::Result::Made);
    EXPECT_TRUE(MondayCopy().isEmpty());
    m_database = "week 2";
    EXPECT_EQ(Start(m_monday.addDays(7)), WeekdayBackup::Result::Made);
    EXPECT_EQ(MondayCopy(), "week 2");
    EXPECT_EQ(Start(m_monday.addDays(7).addSecs(60)), WeekdayBackup::Result::Kept);
}

TEST_F(WeekdayBackupTest, LastWeeksCopyIsReplacedAndAFailedCopyLeavesItIntact)
{
    ASSERT_EQ(Start(m_monday), WeekdayBackup::Result::Made);
    // no start on Sunday: last week's Monday copy is still there next Monday
    m_database = "week 2";
    m_fail = true;
    QString error;
    EXPECT_EQ(Start(m_monday.addDays(7), &error), WeekdayBackup::Result::Failed);
    EXPECT_EQ(error, QStringLiteral("磁盘已满"));
    EXPECT_EQ(MondayCopy(), "week 1") << "last week's copy intact";
    m_fail = false;
    EXPECT_EQ(Start(m_monday.addDays(7).addSecs(600), &error), WeekdayBackup::Result::Made)
        << "the next start tries again and replaces it";
    EXPECT_EQ(MondayCopy(), "week 2");
}

TEST_F(WeekdayBackupTest, AnEmptyCopyCountsAsMissing)
{
    m_home.WriteBytes(QStringLiteral("Qelvo备份(星期一).mdb"), QByteArray());
    EXPECT_EQ(Start(m_monday), WeekdayBackup::Result::Made);
    EXPECT_EQ(MondayCopy(), "week 1");
}

// A copy of an emptied database holds no account set: it never replaces a good copy, and a
// file at today's path that is no account set is not kept.
TEST_F(WeekdayBackupTest, OnlyAWholeAccountSetReplacesACopy)
{
    m_check = HoldsSet;
    m_database = "db week 1";
    ASSERT_EQ(Start(m_monday), WeekdayBackup::Result::Made);
    m_database = "SQLite format 3 but no tables"; // the database file was emptied meanwhile
    QString error;
    EXPECT_EQ(Start(m_monday.addDays(7), &error), WeekdayBackup::Result::Failed);
    EXPECT_EQ(error, QStringLiteral("没有帐套的数据表"));
    EXPECT_EQ(MondayCopy(), "db week 1") << "last week's good copy stays";
    // something that is no account set at today's path, written today, is replaced
    m_home.WriteBytes(QStringLiteral("Qelvo备份(星期一).mdb"), "junk");
    m_database = "db week 2";
    EXPECT_EQ(Start(m_monday.addDays(7).addSecs(60)), WeekdayBackup::Result::Made);
    EXPECT_EQ(MondayCopy(), "db week 2");
    EXPECT_EQ(QDir(m_home.Dir()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

// The copies hold the whole database, password hashes included: only the owner reads them,
// whatever the umask; every copy is written under a name of its own.
TEST_F(WeekdayBackupTest, CopiesArePrivateAndWrittenUnderTheirOwnNames)
{
    const mode_t old = ::umask(022);
    QStringList targets;
    m_database = "db";
    auto copy = Copy();
    auto recording = [&](const QString& target, QString* error) {
        targets << target;
        return copy(target, error);
    };
    ASSERT_EQ(WeekdayBackup::Rotate(m_home.Dir(), m_monday, recording), WeekdayBackup::Result::Made);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_home.File(QStringLiteral("Qelvo备份(星期一).mdb"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // two starts at once: each its own temporary name
    const QString other = Backup::TemporaryNameBeside(m_home.File(QStringLiteral("Qelvo备份(星期一).mdb")));
    ASSERT_EQ(targets.size(), 1);
    EXPECT_NE(targets[0], other);
    EXPECT_TRUE(targets[0].startsWith(m_home.File(QStringLiteral("Qelvo备份(星期一).mdb."))));
    // a temporary file of a program that is gone is cleared by the next copy
    const QString leftover = m_home.File(QStringLiteral("Qelvo备份(星期二).mdb.999999999.ab.tmp"));
    m_home.WriteBytes(QFileInfo(leftover).fileName(), "half");
    EXPECT_EQ(Start(m_monday.addDays(1)), WeekdayBackup::Result::Made);
    EXPECT_FALSE(QFileInfo::exists(leftover));
}

} // namespace
