// 停止 and the time limit of the free query on both engines: a statement ends whatever it
// computes, nothing of it goes on afterwards (its thread on this side, its session on the
// server), and neither a new statement nor closing the screen waits for a run still going.
// The wall bounds here only catch a hang: each is many times what the stop takes, and far
// below what the statement alone would run.
#include "admin/FreeQuery.h"
#include "admin/MyQueryDlg.h"
#include "core/Rights.h"
#include "db/Connection.h"
#include "db/QueryRun.h"
#include "db/RecordsetReader.h"
#include "support/AppFixture.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"

#include <QElapsedTimer>
#include <QLineEdit>

#include <chrono>
#include <thread>

namespace {

constexpr int kClerk = RIGHT_SALES | RIGHT_STOCK;
// what a stop is allowed at most (it takes well under a second)
constexpr qint64 kHangMs = 20000;

// A value made by nested replace: each level makes ten of every "x" of base.
QString Grown(const QString& base, int levels)
{
    QString chain = base;
    for (int i = 0; i < levels; ++i)
        chain = U("replace(%1, 'x', 'xxxxxxxxxx')").arg(chain);
    return chain;
}

// One long row: a value of 54 million characters (under a file's 64 MB cap) that each of its
// forty terms computes again, on both engines (the subquery is merged into the outer query):
// a minute and more unbounded.
QString LongRow()
{
    const QString x = Grown(U("物品名称 || '") + QString(54, QLatin1Char('x')) + U("'"), 6);
    QStringList terms;
    for (int i = 0; i < 40; ++i)
        terms << U("length(x)");
    return U("SELECT %1 AS n FROM (SELECT %2 AS x FROM 固定资产) AS s").arg(terms.join(U(" + ")), x);
}

class FreeQueryStopTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Db().Execute(U("INSERT INTO 产品 (产品名称, 零售价) VALUES ('书桌', 10)"));
        Db().Execute(U("INSERT INTO 固定资产 (物品名称, 数量) VALUES ('桌', 1)"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(NothingLeftRunning());
        CFreeQuery::SetTimeLimitMs(60000);
        AppFixture::TearDown();
    }
    // Nothing of a run given up goes on, once it has ended or after two minutes: no thread of
    // it on this side, and no session of the server, other than this test's own, that runs a
    // statement or holds a transaction open.
    bool NothingLeftRunning()
    {
        for (int i = 0; i < 1200 && ThreadsLeftRunning() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (ThreadsLeftRunning() > 0)
            return false;
        if (!TestEngine::IsPg())
            return true;
        const QString sql = U("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                              "AND pid <> pg_backend_pid() AND backend_type = 'client backend' AND state <> 'idle'");
        int n = Db().QueryValue(sql).toInt();
        for (int i = 0; n != 0 && i < 1200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            n = Db().QueryValue(sql).toInt();
        }
        return n == 0;
    }
    // Waits until a run started has run a moment (its statement is on its way).
    static void LetItRun() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
};

} // namespace

// A long row is ended by 停止 (no message) and by the time limit (its text), for a clerk's
// read-only statement and the administrator's alike.
TEST_F(FreeQueryStopTest, ALongRowEndsAtStopAndAtTheTimeLimit)
{
    const QString sql = LongRow();
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        CFreeQuery::SetTimeLimitMs(60000);
        {
            CFreeQuery q(Db(), rights);
            QElapsedTimer clock;
            clock.start();
            q.Start(sql);
            LetItRun();
            ASSERT_TRUE(q.IsRunning()) << rights << ": " << q.Message().toStdString();
            q.Stop();
            EXPECT_EQ(q.Finish(), QString()) << rights;
            EXPECT_LT(clock.elapsed(), kHangMs) << "停止 was not taken, for " << rights;
        }
        EXPECT_TRUE(NothingLeftRunning()) << "after 停止, for " << rights;

        CFreeQuery::SetTimeLimitMs(2000);
        {
            CFreeQuery q(Db(), rights);
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(q.Open(sql), U("查询超过2秒没有结束，已停止")) << rights;
            EXPECT_LT(clock.elapsed(), kHangMs) << "the time limit was not taken, for " << rights;
        }
        EXPECT_TRUE(NothingLeftRunning()) << "after the time limit, for " << rights;
    }
}

// A step neither engine interrupts (a search for a long text that almost matches everywhere,
// each engine's own worst case): at the time limit the run ends with the limit's text at once,
// and what still computes ends by itself afterwards.
TEST_F(FreeQueryStopTest, AStepTheEngineDoesNotInterruptIsGivenUpAtTheTimeLimit)
{
    // 10^7 "a"; a file's engine compares the whole pattern at each place, a server compares it
    // from its end
    const QString hay = U("replace(%1, 'x', 'a')").arg(Grown(U("'xxxxxxxxxx'"), 6));
    const QString pattern = TestEngine::IsPg()
                                ? U("'b' || replace(%1, 'x', 'a')").arg(Grown(U("'xxxxxxxxxx'"), 3))
                                : U("replace(%1, 'x', 'a') || 'b'").arg(Grown(U("'xxx'"), 4));
    const QString sql = U("SELECT length(replace(%1, %2, '')) AS n FROM 固定资产").arg(hay, pattern);
    CFreeQuery::SetTimeLimitMs(1000);
    CFreeQuery q(Db(), kClerk);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(q.Open(sql), U("查询超过1秒没有结束，已停止"));
    EXPECT_LT(clock.elapsed(), kHangMs);
    // the next statement runs meanwhile
    CFreeQuery::SetTimeLimitMs(60000);
    EXPECT_EQ(q.Open(U("SELECT * FROM 产品")), QString());
    EXPECT_EQ(q.RowCount(), 1);
}

// Starting another statement, or closing the screen, while a run is busy waits for nothing: the
// run is given up beside the window.
TEST_F(FreeQueryStopTest, ANewStatementOrClosingTheScreenDoesNotWaitForABusyRun)
{
    const QString sql = LongRow();
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        auto q = std::make_unique<CFreeQuery>(Db(), rights);
        q->OpenConnectionsAhead(true);
        q->Start(sql);
        LetItRun();
        ASSERT_TRUE(q->IsRunning()) << rights;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(q->Open(U("SELECT * FROM 产品")), QString()) << rights;
        EXPECT_EQ(q->RowCount(), 1) << rights;
        EXPECT_LT(clock.elapsed(), kHangMs / 4) << "the new statement waited, for " << rights;
        // closed while another run is busy
        q->Start(sql);
        LetItRun();
        ASSERT_TRUE(q->IsRunning()) << rights;
        clock.restart();
        q.reset();
        EXPECT_LT(clock.elapsed(), kHangMs / 4) << "closing waited for the run, for " << rights;
        EXPECT_TRUE(NothingLeftRunning()) << rights;
    }
    // the screen itself: closed while its query runs
    g_nRights = RIGHTS_ADMIN;
    auto dlg = std::make_unique<CMyQueryDlg>();
    dlg->m_nMode = 0;
    dlg->OnInitDialog();
    dlg->WaitForQuery();
    dlg->Edit(1098)->setText(sql);
    dlg->OnFuzzySearch();
    LetItRun();
    ASSERT_TRUE(dlg->IsQueryRunning());
    QElapsedTimer clock;
    clock.start();
    dlg.reset();
    EXPECT_LT(clock.elapsed(), kHangMs / 4) << "closing the screen waited for its query";
}
