// Name locks of a save: several names of a table taken in one round trip, letters of either
// case one name, each held once until the unit of work ends (the server; a file's writer
// holds the whole file already).
#include "db/Connection.h"
#include "db/RowLocks.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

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
        if (conn.IsServer())
            EXPECT_EQ(held(), 4);
        work.Commit();
    }
    if (conn.IsServer())
        EXPECT_EQ(held(), 0);
    DbLockNames(conn, QStringLiteral("员工"), {QStringLiteral("d")}); // outside a unit of work: nothing
    if (conn.IsServer())
        EXPECT_EQ(held(), 0);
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
