// Name locks of a save: several names of a table taken in one round trip, letters of either
// case one name, each held once until the unit of work ends (the server; a file's writer
// holds the whole file already).
#include "db/Connection.h"
#include "db/RowLocks.h"
#include "db/SqliteEngine.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

TEST(RowLocks, NamesAreLockedOnceEachAsTheTableComparesThemUntilTheUnitEnds)
{
    CTempHome home;
    CDbConnection conn;
    conn.Create(home.File(QStringLiteral("n.db")));
    const auto held = [&] {
        return conn.QueryValue(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype='advisory' AND objsubid=2 "
                                              "AND pid=pg_backend_pid()"))
            .toInt();
    };
    {
        CUnitOfWork work(conn);
        DbLockNames(conn, QStringLiteral("员工"), {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("A"),
                                                  QStringLiteral("b"), QStringLiteral("新员工")});
        DbLockName(conn, QStringLiteral("员工"), QStringLiteral("c"));
        DbLockNames(conn, QStringLiteral("员工"), {});
        if (conn.IsServer()) {
            EXPECT_EQ(held(), 4);
        }
        work.Commit();
    }
    if (conn.IsServer()) {
        EXPECT_EQ(held(), 0);
    }
    DbLockNames(conn, QStringLiteral("员工"), {QStringLiteral("d")}); // outside a unit of work: nothing
    if (conn.IsServer()) {
        EXPECT_EQ(held(), 0);
    }
}

// A unit of work that reserves a bill header commits without waiting for the disk, and only
// it: the units after it, also after a reservation given up, wait as every commit does.
TEST(RowLocks, OnlyAReservationCommitsWithoutWaitingForTheDisk)
{
    CTempHome home;
    CDbConnection conn;
    conn.Create(home.File(QStringLiteral("w.db")));
    auto* file = dynamic_cast<CSqliteEngine*>(conn.Engine());
    ASSERT_TRUE(conn.IsServer() || file);
    // "wait" or "no wait", as the connection would commit now
    const auto commits = [&] {
        if (conn.IsServer())
            return conn.QueryValue(QStringLiteral("SHOW synchronous_commit")).toString() == QStringLiteral("off")
                       ? QStringLiteral("no wait")
                       : QStringLiteral("wait");
        sqlite3_stmt* st = nullptr;
        int level = -1;
        if (sqlite3_prepare_v2(file->Handle(), "PRAGMA synchronous", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            level = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return level == 2 ? QStringLiteral("wait") : level == 1 ? QStringLiteral("no wait") : QString::number(level);
    };
    if (file) {
        ASSERT_TRUE(file->Handle() && conn.QueryValue(QStringLiteral("PRAGMA journal_mode")).toString() == QStringLiteral("wal"))
            << "the test's file is in the log's mode";
    }
    conn.Execute(QStringLiteral("CREATE TABLE t (k INTEGER)"));
    // a file waits for the disk on every other commit; a test server may be set up not to
    const QString usual = commits();
    if (file) {
        EXPECT_EQ(usual, QStringLiteral("wait"));
    }
    {
        CRowLockedWork work(conn, CRowLockedWork::Reservation);
        EXPECT_EQ(commits(), QStringLiteral("no wait"));
        {
            CRowLockedWork inner(conn); // joins the reservation, which keeps its kind
            EXPECT_EQ(commits(), QStringLiteral("no wait"));
            inner.Commit();
        }
        conn.Execute(QStringLiteral("INSERT INTO t (k) VALUES (1)"));
        work.Commit();
    }
    EXPECT_EQ(commits(), usual);
    {
        CRowLockedWork work(conn);
        EXPECT_EQ(commits(), usual);
        work.Commit();
    }
    {
        CRowLockedWork given(conn, CRowLockedWork::Reservation);
        conn.Execute(QStringLiteral("INSERT INTO t (k) VALUES (2)"));
    } // given up: rolled back
    EXPECT_EQ(commits(), usual);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
}

// A reservation alone (a bill header reserved at a screen's opening) commits without
// waiting for the disk; the units of work after it wait again, also after one is undone,
// and a reservation inside another unit of work keeps that unit's kind.
TEST(RowLocks, AReservationAloneCommitsWithoutWaitingForTheDisk)
{
    CTempHome home;
    CDbConnection conn;
    conn.Create(home.File(QStringLiteral("r.db")));
    conn.ExecuteScript(QStringLiteral("CREATE TABLE 单据 (编码 INTEGER, 备注 VARCHAR(10))"));
    const auto wait = [&] {
        return conn.QueryValue(conn.IsServer() ? QStringLiteral("SHOW synchronous_commit")
                                               : QStringLiteral("PRAGMA synchronous"))
            .toString();
    };
    if (conn.IsServer())
        conn.ExecuteScript(QStringLiteral("SET synchronous_commit TO on")); // the test cluster's is off
    const QString waits = wait();
    const QString noWait = conn.IsServer() ? QStringLiteral("off") : QStringLiteral("1"); // NORMAL: no sync
    ASSERT_NE(waits, noWait);
    const auto insert = [&](int code) {
        conn.Execute(QStringLiteral("INSERT INTO 单据 (编码, 备注) VALUES (?, '')"), {code});
    };
    {
        CRowLockedWork work(conn, CRowLockedWork::Reservation);
        insert(1);
        EXPECT_EQ(wait(), noWait);
        work.Commit();
    }
    EXPECT_EQ(wait(), waits);
    {
        CRowLockedWork work(conn, CRowLockedWork::Reservation);
        insert(2); // undone
    }
    EXPECT_EQ(wait(), waits);
    {
        CUnitOfWork work(conn);
        CRowLockedWork joined(conn, CRowLockedWork::Reservation);
        insert(3);
        EXPECT_EQ(wait(), waits);
        joined.Commit();
        work.Commit();
    }
    EXPECT_EQ(wait(), waits);
    EXPECT_EQ(conn.QueryValue(QStringLiteral("SELECT SUM(编码) FROM 单据")).toInt(), 4);
}
