// The database file of an account set on disk: while it is open its commits go through a
// write-ahead log beside it; closed, it is one file that any reader opens; a file about to be
// copied or replaced is first brought to rest, so that nothing left beside it (a crash's
// log or journal) is lost from it or applied to the file that takes its name.
#include "db/Connection.h"
#include "db/SqliteEngine.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

class DatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TestEngine::IsPg())
            GTEST_SKIP() << "a server database has no file of its own";
        path = home.File(QStringLiteral("Qelvo.mdb"));
        CDbConnection conn;
        conn.Create(path);
        conn.ExecuteScript(QStringLiteral("CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY, 产品名称 VARCHAR(50))"));
        conn.Close();
    }
    QStringList Files() const { return QDir(home.Dir()).entryList(QDir::Files, QDir::Name); }
    // the rows as a plain read-only reader sees them
    int RowsSeenReadOnly(const QString& file) const
    {
        sqlite3* db = nullptr;
        int rows = -1;
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM 产品", -1, &st, nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW)
                rows = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return rows;
    }
    // bytes 18 and 19 of the header: 1 for the rollback journal, 2 for the log
    QByteArray FileFormat() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(20).mid(18, 2) : QByteArray();
    }
    static void Insert(CDbConnection& conn, int code)
    {
        CUnitOfWork work(conn);
        conn.Execute(QStringLiteral("INSERT INTO 产品 (产品编码, 产品名称) VALUES (?, '桌子')"), {code});
        work.Commit();
    }
    // A log left beside the file as a crash leaves it, holding the one committed row the
    // file itself lacks.
    void LeaveCrashLog(int code)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        const QByteArray insert = "INSERT INTO 产品 (产品编码, 产品名称) VALUES (" + QByteArray::number(code) + ", '椅子')";
        ASSERT_EQ(sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    }
    CTempHome home;
    QString path;
};

} // namespace

TEST_F(DatabaseFileTest, OpenItCommitsThroughALogAndClosedItIsOneFileAnyReaderOpens)
{
    {
        CDbConnection conn;
        conn.Open(path);
        EXPECT_EQ(conn.QueryValue(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(conn.QueryValue(QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL: every commit synced
        for (int code = 1; code <= 3; ++code)
            Insert(conn, code);
        // a second connection, as another workstation: the file stays in the log's mode
        // until the last one closes
        CDbConnection other;
        other.Open(path);
        EXPECT_EQ(other.QueryValue(QStringLiteral("SELECT count(*) FROM 产品")).toInt(), 3);
        other.Close();
        EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
        Insert(conn, 4);
        EXPECT_EQ(RowsSeenReadOnly(path), 4); // a reader beside the open set sees every commit
        conn.Close();
    }
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Qelvo.mdb")});
    EXPECT_EQ(FileFormat(), QByteArray("\x01\x01", 2));
    EXPECT_EQ(RowsSeenReadOnly(path), 4);
}

// Saves one after another while the set stays open: the log's pages go into the file beside
// them, so the log stays a bounded size, and nothing is lost on the way.
TEST_F(DatabaseFileTest, ALongRunOfSavesKeepsTheLogBoundedAndLosesNothing)
{
    constexpr int kSaves = 200, kRows = 30; // some 18,000 pages in all
    {
        CDbConnection conn;
        conn.Open(path);
        for (int save = 0; save < kSaves; ++save) {
            CUnitOfWork work(conn);
            for (int row = 0; row < kRows; ++row)
                conn.Execute(QStringLiteral("INSERT INTO 产品 (产品编码, 产品名称) VALUES (?, ?)"),
                             {save * kRows + row + 1, QString(4000, QChar(0x6728))});
            work.Commit();
        }
        EXPECT_LT(QFileInfo(path + QStringLiteral("-wal")).size(), 10000LL * 4096);
        EXPECT_EQ(RowsSeenReadOnly(path), kSaves * kRows);
    }
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Qelvo.mdb")});
    EXPECT_EQ(RowsSeenReadOnly(path), kSaves * kRows);
}

TEST_F(DatabaseFileTest, ALogGrownByOneLongJobIsCutBackAfterIt)
{
    CDbConnection conn;
    conn.Open(path);
    {
        CUnitOfWork work(conn); // some 90 MB in one unit of work, as a clearing writes
        for (int row = 1; row <= 2500; ++row)
            conn.Execute(QStringLiteral("INSERT INTO 产品 (产品编码, 产品名称) VALUES (?, ?)"),
                         {row, QString(12000, QChar(0x6728))});
        work.Commit();
    }
    EXPECT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 64LL << 20);
    Insert(conn, 9001);
    Insert(conn, 9002);
    EXPECT_LE(QFileInfo(path + QStringLiteral("-wal")).size(), 64LL << 20);
    EXPECT_EQ(RowsSeenReadOnly(path), 2502);
}

TEST_F(DatabaseFileTest, SettlingTakesACrashLogIntoTheFileAndLeavesOneFile)
{
    LeaveCrashLog(7);
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-wal")));
    QString why;
    ASSERT_TRUE(CSqliteEngine::SettleFile(path, &why)) << why.toStdString();
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Qelvo.mdb")});
    EXPECT_EQ(FileFormat(), QByteArray("\x01\x01", 2));
    // the copy of the settled file alone holds the committed row
    ASSERT_TRUE(QFile::copy(path, home.File(QStringLiteral("copy.mdb"))));
    EXPECT_EQ(RowsSeenReadOnly(home.File(QStringLiteral("copy.mdb"))), 1);
}

TEST_F(DatabaseFileTest, SettlingAMissingFileDropsWhatItsNameLeftBehind)
{
    LeaveCrashLog(7);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(CSqliteEngine::SettleFile(path));
    EXPECT_TRUE(Files().isEmpty()) << Files().join(QLatin1Char(' ')).toStdString();
}

TEST_F(DatabaseFileTest, SettlingIsRefusedWhileAnotherConnectionKeepsTheLog)
{
    CDbConnection conn;
    conn.Open(path);
    Insert(conn, 1);
    QString why;
    EXPECT_FALSE(CSqliteEngine::SettleFile(path, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("正被其他连接使用"))) << why.toStdString();
    Insert(conn, 2); // the open connection goes on
    conn.Close();
    EXPECT_TRUE(CSqliteEngine::SettleFile(path));
    EXPECT_EQ(RowsSeenReadOnly(path), 2);
}
