// Work beside the window that the screen leaves when it goes.
#include "core/WorkBeside.h"
#include "db/Connection.h"
#include "support/AppFixture.h"
#include "support/Utf8Text.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <thread>

namespace {

class WorkBesideTest : public AppFixture {};

} // namespace

// A piece whose statement runs for minutes (a count of two thousand million rows): when the
// screen goes, the piece is asked to stop, its statement stopped where it runs, and its thread
// ends at once (the bound is a hang guard, far below the statement's own time).
TEST_F(WorkBesideTest, APieceStillRunningEndsWhenItsScreenGoes)
{
    auto begun = std::make_shared<std::atomic<bool>>(false);
    {
        CWorkBeside beside;
        beside.Start([location = Db().Path(), begun](CWorkBeside::Task& task) {
            CDbConnection conn;
            conn.Open(location);
            CWorkBeside::Attached attached(task, conn);
            begun->store(true);
            conn.QueryValue(U("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 2000000000) "
                              "SELECT COUNT(*) FROM c"));
        });
        QElapsedTimer clock;
        clock.start();
        while (!begun->load() && clock.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(begun->load());
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // its statement runs
        ASSERT_EQ(beside.Running(), 1);
    } // the screen goes
    QElapsedTimer clock;
    clock.start();
    while (ThreadsLeftRunning() > 0 && clock.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ThreadsLeftRunning(), 0) << "the piece was not stopped: its statement runs on";
}
