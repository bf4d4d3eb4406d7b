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
