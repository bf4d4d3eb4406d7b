// A list read beside the window: on a connection of its own, handed to the caller's
// connection, where it reads and writes as if it had been opened there.
#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/RecordsetReader.h"
#include "support/TempHome.h"

#include <QThread>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

class RecordsetReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Create(home.File(QStringLiteral("t.db")));
        conn.ExecuteScript(QStringLiteral(
            "CREATE TABLE 产品 (产品编码 INTEGER PRIMARY KEY AUTOINCREMENT, 产品名称 VARCHAR(50), 数量 DOUBLE);"
            "INSERT INTO 产品 (产品名称, 数量) VALUES ('沙发', 2);"
            "INSERT INTO 产品 (产品名称, 数量) VALUES ('椅子', 5);"
            "INSERT INTO 产品 (产品名称, 数量) VALUES ('书柜', 7);"));
    }
    CTempHome home;
    CDbConnection conn;
};

} // namespace

TEST_F(RecordsetReaderTest, ReadsBesideAndHandsTheRowsOver)
{
    ASSERT_TRUE(CRecordsetReader::CanReadBeside(conn));
    CRecordsetReader reader;
    EXPECT_FALSE(reader.IsStarted());
    reader.Start(conn, QStringLiteral("SELECT * FROM 产品 WHERE 数量>? ORDER BY 产品编码"), {3});
    EXPECT_TRUE(reader.IsStarted());
    std::unique_ptr<CRecordset> rs = reader.Take(conn);
    EXPECT_FALSE(reader.IsStarted());
    ASSERT_EQ(rs->GetRecordCount(), 2);
    EXPECT_EQ(rs->GetValueAt(1, 1).toString(), QStringLiteral("书柜"));

    // the rows write through the caller's connection, inside its unit of work
    {
        CUnitOfWork work(conn);
        rs->MoveFirst();
        rs->SetValue(QStringLiteral("数量"), 6);
        rs->Update();
        EXPECT_FALSE(CRecordsetReader::CanReadBeside(conn)); // its writes are not committed yet
        work.Commit();
    }
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT 数量 FROM 产品 WHERE 产品名称='椅子'")).toDouble(), 6.0);
    rs->Requery();
    EXPECT_EQ(rs->GetRecordCount(), 2);
}

TEST_F(RecordsetReaderTest, FailureComesWithTheRowsAndAnAbandonedReadIsDropped)
{
    CRecordsetReader reader;
    EXPECT_THROW(reader.Take(conn), CDbException); // nothing started
    reader.Start(conn, QStringLiteral("SELECT * FROM 没有的表"));
    EXPECT_THROW(reader.Take(conn), CDbException);

    // a second read replaces the first
    reader.Start(conn, QStringLiteral("SELECT * FROM 产品"));
    reader.Start(conn, QStringLiteral("SELECT * FROM 产品 WHERE 产品名称=?"), {QStringLiteral("沙发")});
    EXPECT_EQ(reader.Take(conn)->GetRecordCount(), 1);
    reader.Start(conn, QStringLiteral("SELECT * FROM 产品"));
    reader.Abandon();
    EXPECT_FALSE(reader.IsStarted());
}

TEST(RecordsetReaderPlace, NothingBesideAClosedConnection)
{
    CDbConnection closed;
    EXPECT_FALSE(CRecordsetReader::CanReadBeside(closed));
}

// A read given up on is stopped where it runs, from the thread that gave it up: it ends
// with a failure its thread keeps (for the reader to drop) instead of its rows.
TEST_F(RecordsetReaderTest, ALongReadStopsWhenStoppedFromAnotherThread)
{
    // many seconds of counting on either engine, if it ran to its end
    const QString counting = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                            "WHERE i < 100000000) SELECT COUNT(*) FROM n");
    CStatementStop stop;
    stop.Stop(); // nothing to stop yet
    std::atomic<bool> ended{false};
    bool counted = false, failed = false;
    std::thread reading([&] {
        CDbConnection beside;
        beside.Open(conn.Path());
        stop.Attach(beside);
        // stopped before it runs, the statement fails as it is made ready
        CDbStatement* st = nullptr;
        try {
            st = beside.PrepareTranslated(counting);
            counted = beside.Step(st);
        } catch (const CDbException&) {
            failed = true;
        }
        if (st)
            beside.ReleaseStatement(st);
        stop.Detach();
        ended = true;
    });
    // the statement may not have reached its engine yet: asked again until it ends
    for (int i = 0; i < 6000 && !ended; ++i) {
        stop.Stop();
        QThread::msleep(10);
    }
    reading.join();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(counted);
    stop.Stop(); // let go: nothing to stop
}
