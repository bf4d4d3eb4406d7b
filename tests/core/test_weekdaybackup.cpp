// Weekday backup rotation with an injected clock and copy.
#include "core/WeekdayBackup.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
        return WeekdayBackup::Rotate(m_home.Dir(), now, Copy(), error);
    }
    QByteArray MondayCopy() const { return m_home.ReadBytes(QStringLiteral("Qelvo备份(星期一).mdb")); }

    CTempHome m_home;
    QByteArray m_database = "week 1";
    bool m_fail = false;
    int m_copies = 0;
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

} // namespace
