// The database file of an account set on disk: while it is open its commits go through a
// write-ahead log beside it; closed, it is one file that any reader opens; a file about to be
// copied or replaced is first brought to rest, so that nothing left beside it (a crash's
// log or journal) is lost from it or applied to the file that takes its name.
#include "db/Connection.h"
#include "db/FreshConnection.h"
#include "db/IdleConnections.h"
#include "db/Recordset.h"
#include "db/SqliteEngine.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

// A disk on which every sync of a database file (as a checkpoint makes, not a commit to the
// log) takes a while: the default file system of SQLite, with that one call slowed, made the
// default for as long as the scope lives.
class SlowDiskScope {
public:
    explicit SlowDiskScope(int syncMs)
    {
        s_syncMs = syncMs;
        s_real = sqlite3_vfs_find(nullptr);
        m_vfs = *s_real;
        m_vfs.zName = "slow-disk";
        m_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        m_vfs.xOpen = &Open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SlowDiskScope()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_real, 1);
    }
    SlowDiskScope(const SlowDiskScope&) = delete;
    SlowDiskScope& operator=(const SlowDiskScope&) = delete;

private:
    struct File {
        sqlite3_file base;
        bool database;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* f = reinterpret_cast<File*>(file);
        f->base.pMethods = nullptr;
        f->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        const int rc = s_real->xOpen(s_real, name, f->real(), flags, outFlags);
        if (rc == SQLITE_OK && f->real()->pMethods) {
            s_methods = *f->real()->pMethods;
            s_methods.xClose = &Close;
            s_methods.xRead = [](sqlite3_file* p, void* b, int n, sqlite3_int64 o) {
                return R(p)->pMethods->xRead(R(p), b, n, o);
            };
            s_methods.xWrite = [](sqlite3_file* p, const void* b, int n, sqlite3_int64 o) {
                return R(p)->pMethods->xWrite(R(p), b, n, o);
            };
            s_methods.xTruncate = [](sqlite3_file* p, sqlite3_int64 n) { return R(p)->pMethods->xTruncate(R(p), n); };
            s_methods.xSync = [](sqlite3_file* p, int flags) {
                if (reinterpret_cast<File*>(p)->database)
                    std::this_thread::sleep_for(std::chrono::milliseconds(s_syncMs));
                return R(p)->pMethods->xSync(R(p), flags);
            };
            s_methods.xFileSize = [](sqlite3_file* p, sqlite3_int64* n) { return R(p)->pMethods->xFileSize(R(p), n); };
            s_methods.xLock = [](sqlite3_file* p, int l) { return R(p)->pMethods->xLock(R(p), l); };
            s_methods.xUnlock = [](sqlite3_file* p, int l) { return R(p)->pMethods->xUnlock(R(p), l); };
            s_methods.xCheckReservedLock = [](sqlite3_file* p, int* r) {
                return R(p)->pMethods->xCheckReservedLock(R(p), r);
            };
            s_methods.xFileControl = [](sqlite3_file* p, int op, void* a) {
                return R(p)->pMethods->xFileControl(R(p), op, a);
            };
            s_methods.xSectorSize = [](sqlite3_file* p) { return R(p)->pMethods->xSectorSize(R(p)); };
            s_methods.xDeviceCharacteristics = [](sqlite3_file* p) {
                return R(p)->pMethods->xDeviceCharacteristics(R(p));
            };
            s_methods.xShmMap = [](sqlite3_file* p, int pg, int sz, int ext, void volatile** out) {
                return R(p)->pMethods->xShmMap(R(p), pg, sz, ext, out);
            };
            s_methods.xShmLock = [](sqlite3_file* p, int off, int n, int flags) {
                return R(p)->pMethods->xShmLock(R(p), off, n, flags);
            };
            s_methods.xShmBarrier = [](sqlite3_file* p) { R(p)->pMethods->xShmBarrier(R(p)); };
            s_methods.xShmUnmap = [](sqlite3_file* p, int del) { return R(p)->pMethods->xShmUnmap(R(p), del); };
            s_methods.xFetch = [](sqlite3_file* p, sqlite3_int64 o, int n, void** out) {
                return R(p)->pMethods->xFetch(R(p), o, n, out);
            };
            s_methods.xUnfetch = [](sqlite3_file* p, sqlite3_int64 o, void* ptr) {
                return R(p)->pMethods->xUnfetch(R(p), o, ptr);
            };
            f->base.pMethods = &s_methods;
        }
        return rc;
    }
    static sqlite3_file* R(sqlite3_file* p) { return reinterpret_cast<File*>(p)->real(); }
    static int Close(sqlite3_file* p)
    {
        return R(p)->pMethods->xClose(R(p));
    }

    static inline sqlite3_vfs* s_real = nullptr;
    static inline sqlite3_io_methods s_methods{};
    static inline int s_syncMs = 0;
    sqlite3_vfs m_vfs{};
};

} // namespace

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
// them, so the log stays a bounded size, and nothing is lost on the way. The bound holds
// however far the thread that copies the log lags behind the saves (a loaded machine, a slow
// disk): here every sync of the database file takes 300 ms, so that the thread's copy holds
// the file's checkpoint for a good part of the run.
TEST_F(DatabaseFileTest, ALongRunOfSavesKeepsTheLogBoundedAndLosesNothing)
{
    constexpr int kSaves = 200, kRows = 30; // some 18,000 pages in all
    SlowDiskScope slow(300);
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

// A read connection this program keeps idle for its next read beside the window is not another
// workstation: settling the file (before a restore, a compaction, a replacement) closes it and
// goes on. Before, one walk of a long list was enough to refuse every later restore with "其他工
// 作站正在使用帐套" until the program ended.
TEST_F(DatabaseFileTest, SettlingClosesThisProgramsIdleReadConnections)
{
    {
        CDbConnection conn;
        conn.Open(path);
        Insert(conn, 1);
    }
    std::unique_ptr<CDbConnection> reader = IdleConnections::Take(path);
    CRecordset rs;
    rs.Open(*reader, QStringLiteral("SELECT * FROM 产品"));
    rs.Close();
    IdleConnections::Give(path, std::move(reader));
    ASSERT_EQ(IdleConnections::KeptCount(), 1);
    // another holder of an idle connection is told, with the file's path
    QStringList told;
    const int releaser = IdleConnections::AddReleaser([&](const QString& p) { told << p; });

    QString why;
    EXPECT_TRUE(CSqliteEngine::SettleFile(path, &why)) << why.toStdString();
    EXPECT_EQ(IdleConnections::KeptCount(), 0);
    EXPECT_EQ(told, QStringList{path});
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Qelvo.mdb")});
    IdleConnections::RemoveReleaser(releaser);

    // a connection in use (not given back) is still another user of the file
    std::unique_ptr<CDbConnection> busy = IdleConnections::Take(path);
    Insert(*busy, 2);
    EXPECT_FALSE(CSqliteEngine::SettleFile(path, &why));
    busy.reset();
    EXPECT_TRUE(CSqliteEngine::SettleFile(path));
    EXPECT_EQ(RowsSeenReadOnly(path), 2);
}

// A connection opened ahead for the next statement waits idle: settling the file closes it like
// any idle read connection of this program (also one still opening), and it is then not handed
// out. Taken, it is the statement's, and another user of the file until it closes.
TEST_F(DatabaseFileTest, SettlingClosesAConnectionOpenedAheadThatWaits)
{
    {
        CDbConnection conn;
        conn.Open(path);
        Insert(conn, 1);
    }
    const std::shared_ptr<CFreshConnection> waiting = CFreshConnection::Open(path);
    waiting->Wait();
    ASSERT_TRUE(waiting->IsReady());
    const std::shared_ptr<CFreshConnection> opening = CFreshConnection::Open(path);
    QString why;
    EXPECT_TRUE(CSqliteEngine::SettleFile(path, &why)) << why.toStdString();
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Qelvo.mdb")});
    EXPECT_FALSE(waiting->IsReady());
    EXPECT_EQ(waiting->Take(), nullptr);
    EXPECT_EQ(opening->Take(), nullptr);

    const std::shared_ptr<CFreshConnection> next = CFreshConnection::Open(path);
    std::unique_ptr<CDbConnection> taken = next->Take();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(next->Take(), nullptr); // once
    Insert(*taken, 2);
    EXPECT_FALSE(CSqliteEngine::SettleFile(path, &why));
    taken.reset();
    EXPECT_TRUE(CSqliteEngine::SettleFile(path));
    EXPECT_EQ(RowsSeenReadOnly(path), 2);
}
