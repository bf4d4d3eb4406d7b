// 停止 and the time limit of the free query on both engines: a statement ends whatever it
// computes, nothing of it goes on afterwards (its thread on this side, its session on the
// server), and neither a new statement nor closing the screen waits for a run still going.
// The wall bounds here only catch a hang: each is many times what the stop takes, and far
// below what the statement alone would run.
#include "admin/DataBackup.h"
#include "admin/FreeQuery.h"
#include "admin/MyQueryDlg.h"
#include "core/Rights.h"
#include "db/Connection.h"
#include "db/PgValueBound.h"
#include "db/ProgramVersion.h"
#include "db/QueryProcess.h"
#include "db/QueryRun.h"
#include "db/RecordsetReader.h"
#include "support/AppFixture.h"
#include "support/TempHome.h"
#include "support/TestEngine.h"
#include "support/Utf8Text.h"
#include "support/Workstations.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kClerk = RIGHT_SALES | RIGHT_STOCK;
// what a stop is allowed at most (it takes well under a second)
constexpr qint64 kHangMs = 20000;

// The query program started ahead holds the file: one wait of the program's own may end before
// it has opened it on a busy machine, so the test waits a few times (a hang guard) before it
// takes the answer.
bool HeldAheadAfterWaiting(const CFreeQuery& q, const QString& file)
{
    for (int wait = 0; wait < 6 && !QueryProcess::HoldsAhead(file); ++wait)
        q.WaitForNextConnection();
    return QueryProcess::HoldsAhead(file);
}

// A value made by nested replace: each level makes ten of every "x" of base.
QString Grown(const QString& base, int levels)
{
    QString chain = base;
    for (int i = 0; i < levels; ++i)
        chain = U("replace(%1, 'x', 'xxxxxxxxxx')").arg(chain);
    return chain;
}

// What the value of 54 million characters grows from: 54 "x" after the asset's name. The
// administrator writes them with a function a server's bound cannot size (he may call any),
// so that his statement reaches the server; an operator's statement holds them as they are.
QString Base(int rights)
{
    if (TestEngine::IsPg() && rights == int(RIGHTS_ADMIN))
        return U("物品名称 || repeat('x', 54)");
    return U("物品名称 || '") + QString(54, QLatin1Char('x')) + U("'");
}

// One long row: a value of 54 million characters (under a file's 64 MB cap) that each of its
// forty terms computes again, on both engines (the subquery is merged into the outer query):
// a minute and more unbounded.
QString LongRow(int rights = kClerk)
{
    const QString x = Grown(Base(rights), 6);
    QStringList terms;
    for (int i = 0; i < 40; ++i)
        terms << U("length(x)");
    return U("SELECT %1 AS n FROM (SELECT %2 AS x FROM 固定资产) AS s").arg(terms.join(U(" + ")), x);
}

// A value of 54 million characters made once (the subquery's one row) and read by each of
// the row's terms: the engine computes the terms in one step of its program.
QString ValueReadByEveryTerm(int terms, const char* length = "length", int rights = kClerk)
{
    const QString x = Grown(Base(rights), 6);
    QStringList t;
    for (int i = 0; i < terms; ++i)
        t << U("%1(x)").arg(U(length));
    return U("SELECT %1 AS n FROM (SELECT max(%2) AS x FROM 固定资产) AS s").arg(t.join(U(" + ")), x);
}

// A search the file's engine's own LIKE computes in one call for minutes: 10^4 "a" and a "b"
// in 10^7 "a".
QString SearchInOneStep()
{
    const QString hay = U("replace(%1, 'x', 'a')").arg(Grown(U("'xxxxxxxxxx'"), 6));
    const QString pattern = U("'%' || replace(%1, 'x', 'a') || 'b%'").arg(Grown(U("'xxxxxxxxxx'"), 3));
    return U("SELECT COUNT(*) AS n FROM 固定资产 WHERE %1 LIKE %2").arg(hay, pattern);
}

// A row of many comparisons of two values of 54 million characters made once: the engine
// compares them in one step of its program, and no function of the row asks the stop.
QString ComparisonsInOneStep(int terms)
{
    const QString x = Grown(U("物品名称 || '") + QString(54, QLatin1Char('x')) + U("'"), 6);
    QStringList t;
    for (int i = 0; i < terms; ++i)
        t << U("(x = y)");
    return U("SELECT %1 AS n FROM (SELECT max(%2) AS x, max(%2) AS y FROM 固定资产) AS s").arg(t.join(U(" + ")), x);
}

// A count of 10^12 rows: long, and stopped between rows by either engine; a server's check
// lets a clerk send it (each value of it is short).
QString LongCount()
{
    QStringList rows;
    for (int i = 1; i <= 100; ++i)
        rows << U("(%1)").arg(i);
    QStringList from;
    for (int i = 0; i < 6; ++i)
        from << U("(VALUES %1) AS t%2(v)").arg(rows.join(U(", "))).arg(i);
    return U("SELECT COUNT(*) AS n FROM %1").arg(from.join(U(", ")));
}

// Recursive named subqueries nested levels deep, each reading the next in its condition: a
// check that priced each one in every turn of those around it would take hours at 25 levels.
QString NestedRecursion(int levels)
{
    QString inner = U("SELECT 3 AS m");
    for (int i = levels; i >= 1; --i)
        inner = U("WITH RECURSIVE r%1(n) AS (SELECT 1 UNION ALL SELECT 1 FROM r%1 WHERE EXISTS (%2)) SELECT 1 AS m FROM r%1")
                    .arg(i)
                    .arg(inner);
    return inner;
}

// A long row for an operator: on a server a clerk's long values are refused before they are
// sent (FreeQueryStopTest.OnAServerAStepNoStopReachesIsNeverSent), so the clerk's run there is
// a long count.
QString LongRowFor(int rights)
{
    return TestEngine::IsPg() && rights != int(RIGHTS_ADMIN) ? LongCount() : LongRow(rights);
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
    // The message of running sql for an operator ("" when it ran).
    QString Run(int rights, const QString& sql)
    {
        CFreeQuery q(Db(), rights);
        return q.Open(sql);
    }
    // Waits until a run started has run a moment (its statement is on its way).
    static void LetItRun() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
};

} // namespace

// A long row is ended by 停止 (no message) and by the time limit (its text), for a clerk's
// read-only statement and the administrator's alike.
TEST_F(FreeQueryStopTest, ALongRowEndsAtStopAndAtTheTimeLimit)
{
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        const QString sql = LongRowFor(rights);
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
    // from its end (the administrator's texts there made by a function the server's bound
    // cannot size: what it can is never sent)
    const QString hay = TestEngine::IsPg() ? U("repeat('a', 10000000)")
                                           : U("replace(%1, 'x', 'a')").arg(Grown(U("'xxxxxxxxxx'"), 6));
    const QString pattern = TestEngine::IsPg() ? U("'b' || repeat('a', 10000)")
                                               : U("replace(%1, 'x', 'a') || 'b'").arg(Grown(U("'xxx'"), 4));
    const QString sql = U("SELECT length(replace(%1, %2, '')) AS n FROM 固定资产").arg(hay, pattern);
    CFreeQuery::SetTimeLimitMs(1000);
    // (a server's check refuses it to a clerk: OnAServerAStepNoStopReachesIsNeverSent)
    CFreeQuery q(Db(), TestEngine::IsPg() ? int(RIGHTS_ADMIN) : kClerk);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(q.Open(sql), U("查询超过1秒没有结束，已停止"));
    EXPECT_LT(clock.elapsed(), kHangMs);
    // the next statement runs meanwhile
    CFreeQuery::SetTimeLimitMs(60000);
    EXPECT_EQ(q.Open(U("SELECT * FROM 产品")), QString());
    EXPECT_EQ(q.RowCount(), 1);
}

// What the file's engine computes in one call of a function, or in many calls of one row,
// over texts of millions of characters: a search for a long pattern (LIKE, GLOB, the classic
// InStr), a row of substr far into a value made once, a row of abs of a long text of digits,
// a row of comparisons of two long values (no function of it asks the stop).
// At the time limit the run ends with the limit's text, and nothing of it computes on
// afterwards; a server's check refuses them to a clerk before they are sent, and its refusal
// is what he reads when the check ends within the limit (TheTimeLimitHoldsFromThePress: one
// still at work at the limit is told as the limit).
TEST_F(FreeQueryStopTest, ALongSearchOrARowOfLongReadsEndsAtTheTimeLimit)
{
    // 10^7 "a", and a part of 10^4 "a" with a "b" that is nowhere in it
    const QString hay = U("replace(%1, 'x', 'a')").arg(Grown(U("'xxxxxxxxxx'"), 6));
    const QString part = U("replace(%1, 'x', 'a')").arg(Grown(U("'xxxxxxxxxx'"), 3));
    QStringList reads;
    for (int i = 0; i < 400; ++i)
        reads << U("substr(x, 60000000, 1)");
    const QString x = Grown(U("物品名称 || '") + QString(54, QLatin1Char('x')) + U("'"), 6);
    QStringList numbers;
    for (int i = 0; i < 400; ++i)
        numbers << U("abs(x)");
    const QString digits = U("replace(%1, 'x', '1')").arg(Grown(U("'") + QString(54, QLatin1Char('x')) + U("'"), 6));
    const struct {
        QString sql;
        bool fileOnly; // a form of the file's engine alone
    } cases[] = {
        {SearchInOneStep(), false},
        {U("SELECT COUNT(*) AS n FROM 固定资产 WHERE %1 GLOB '*' || %2 || 'b*'").arg(hay, part), true},
        {U("SELECT InStr(1, %1, 'b' || %2) AS n FROM 固定资产").arg(hay, part), false},
        {U("SELECT %1 AS n FROM (SELECT max(%2) AS x FROM 固定资产) AS s").arg(reads.join(U(" || ")), x), false},
        {U("SELECT %1 AS n FROM (SELECT max(%2) AS x FROM 固定资产) AS s").arg(numbers.join(U(" + ")), digits), false},
        {ComparisonsInOneStep(400), true},
    };
    int number = 0;
    for (const auto& [sql, fileOnly] : cases) {
        ++number;
        if (fileOnly && TestEngine::IsPg())
            continue;
        // (on a server the administrator's statement is the server's to stop)
        for (int rights : TestEngine::IsPg() ? std::vector<int>{kClerk} : std::vector<int>{kClerk, RIGHTS_ADMIN}) {
            // (a server's check refuses whatever the limit: its limit leaves a slow, busy
            // machine's check the time it takes)
            for (int limitMs : {TestEngine::IsPg() ? 10000 : 1000}) {
                CFreeQuery::SetTimeLimitMs(limitMs);
                // the statement named: its case, its start and its length
                const std::string what = "statement " + std::to_string(number) + " (" + sql.left(80).toStdString()
                                       + " … " + std::to_string(sql.size()) + " characters), rights "
                                       + std::to_string(rights) + ", limit " + std::to_string(limitMs) + " ms";
                QElapsedTimer clock;
                clock.start();
                const QString message = Run(rights, sql);
                if (TestEngine::IsPg()) {
                    EXPECT_TRUE(message == U("查询不能执行：") + PgValueBound::ValueTooLargeText()
                                || message == U("查询不能执行：") + PgValueBound::WorkTooLargeText())
                        << message.toStdString() << "\n" << what;
                } else {
                    EXPECT_EQ(message, U("查询超过1秒没有结束，已停止")) << what;
                }
                while (ThreadsLeftRunning() > 0 && clock.elapsed() < kHangMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_LT(clock.elapsed(), kHangMs) << "the run computed on after its limit, for " << what;
            }
        }
    }
}

// The administrator's statement that writes ends at 停止 and at the time limit like a query,
// whatever it computes in one step (a row of comparisons of long values), and writes nothing
// then: the file is as it was and takes the next save at once. One that ends tells the rows it
// changed. (On a server his statement is refused for the value it surely makes.)
TEST_F(FreeQueryStopTest, AWritingStatementEndsAtItsStopAndWritesNothing)
{
    const QString comparisons = ComparisonsInOneStep(400);
    const QString write = U("UPDATE 固定资产 SET 数量 = (%1)").arg(comparisons.mid(comparisons.indexOf(U("SELECT"))));
    const auto amount = [this] { return Db().QueryValue(U("SELECT 数量 FROM 固定资产")).toInt(); };
    // (a server's check refuses it whatever the limit: the limit leaves a busy machine's check its time)
    CFreeQuery::SetTimeLimitMs(TestEngine::IsPg() ? 10000 : 1000);
    {
        QElapsedTimer clock;
        clock.start();
        const QString message = Run(RIGHTS_ADMIN, write);
        if (TestEngine::IsPg())
            EXPECT_EQ(message, U("查询不能执行：") + PgValueBound::ValueTooLargeText());
        else
            EXPECT_EQ(message, U("查询超过1秒没有结束，已停止"));
        while (ThreadsLeftRunning() > 0 && clock.elapsed() < kHangMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_LT(clock.elapsed(), kHangMs) << "the statement computed on after its limit";
    }
    EXPECT_EQ(amount(), 1);
    CFreeQuery::SetTimeLimitMs(60000);
    {
        CFreeQuery q(Db(), RIGHTS_ADMIN);
        q.Start(write);
        LetItRun();
        ASSERT_TRUE(TestEngine::IsPg() || q.IsRunning()) << q.Message().toStdString();
        q.Stop();
        q.Finish();
    }
    EXPECT_TRUE(NothingLeftRunning());
    EXPECT_EQ(amount(), 1);
    Db().Execute(U("UPDATE 固定资产 SET 数量 = 3"));
    EXPECT_EQ(amount(), 3);

    CFreeQuery q(Db(), RIGHTS_ADMIN);
    EXPECT_EQ(q.Open(U("UPDATE 固定资产 SET 数量 = 数量 + 1")), QString());
    EXPECT_EQ(q.Notice(), U("语句已执行，共1行数据被修改"));
    EXPECT_EQ(amount(), 4);
}

// The administrator's statement that writes, stopped while it runs, is told as stopped with
// nothing written, and nothing is: the table keeps its value.
TEST_F(FreeQueryStopTest, AStoppedWritingStatementSaysNothingWasWritten)
{
    const QString write = U("UPDATE 固定资产 SET 数量 = (WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                            "WHERE n < 2000000000) SELECT COUNT(*) FROM c)");
    CFreeQuery q(Db(), RIGHTS_ADMIN);
    q.Start(write);
    LetItRun();
    ASSERT_TRUE(q.IsRunning()) << q.Message().toStdString();
    q.Stop();
    EXPECT_EQ(q.Finish(), QString());
    EXPECT_EQ(q.StopNote(), U("已停止，没有写入任何数据：") + write);
    EXPECT_TRUE(NothingLeftRunning());
    EXPECT_EQ(Db().QueryValue(U("SELECT 数量 FROM 固定资产")).toInt(), 1);
}

// Starting another statement, or closing the screen, while a run is busy waits for nothing: the
// run is given up beside the window.
TEST_F(FreeQueryStopTest, ANewStatementOrClosingTheScreenDoesNotWaitForABusyRun)
{
    for (int rights : {kClerk, int(RIGHTS_ADMIN)}) {
        const QString sql = LongRowFor(rights);
        auto q = std::make_unique<CFreeQuery>(Db(), rights);
        q->OpenConnectionsAhead(true);
        q->Start(sql);
        LetItRun();
        ASSERT_TRUE(q->IsRunning()) << rights;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(q->Open(U("SELECT * FROM 产品")), QString()) << rights;
        EXPECT_EQ(q->RowCount(), 1) << rights;
        EXPECT_LT(clock.elapsed(), kHangMs) << "the new statement waited, for " << rights;
        // closed while another run is busy
        q->Start(sql);
        LetItRun();
        ASSERT_TRUE(q->IsRunning()) << rights;
        clock.restart();
        q.reset();
        EXPECT_LT(clock.elapsed(), kHangMs) << "closing waited for the run, for " << rights;
        EXPECT_TRUE(NothingLeftRunning()) << rights;
    }
    // the screen itself: closed while its query runs
    g_nRights = RIGHTS_ADMIN;
    auto dlg = std::make_unique<CMyQueryDlg>();
    dlg->m_nMode = 0;
    dlg->OnInitDialog();
    dlg->WaitForQuery();
    dlg->Edit(1098)->setText(LongRow(RIGHTS_ADMIN));
    dlg->OnFuzzySearch();
    LetItRun();
    ASSERT_TRUE(dlg->IsQueryRunning());
    QElapsedTimer clock;
    clock.start();
    dlg.reset();
    EXPECT_LT(clock.elapsed(), kHangMs) << "closing the screen waited for its query";
}

// The value made once and read by every term of a long row: 停止 ends the run within a moment,
// nothing of it computes on this side afterwards.
TEST_F(FreeQueryStopTest, AValueReadByEveryTermOfALongRowEndsAtStop)
{
    // the engine's function and the classic dialect's (a server refuses them to a clerk:
    // OnAServerAStepNoStopReachesIsNeverSent)
    for (const auto& [sql, rights] : {std::pair{ValueReadByEveryTerm(200), kClerk},
                                      std::pair{ValueReadByEveryTerm(200, "length", RIGHTS_ADMIN), int(RIGHTS_ADMIN)},
                                      std::pair{ValueReadByEveryTerm(100, "Len"), kClerk}}) {
        if (TestEngine::IsPg() && rights != int(RIGHTS_ADMIN))
            continue;
        CFreeQuery q(Db(), rights);
        q.Start(sql);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the value is made
        ASSERT_TRUE(q.IsRunning()) << rights << ": " << q.Message().toStdString();
        QElapsedTimer clock;
        clock.start();
        q.Stop();
        EXPECT_EQ(q.Finish(), QString()) << rights;
        while (ThreadsLeftRunning() > 0 && clock.elapsed() < kHangMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_LT(clock.elapsed(), kHangMs) << "the run computed on after 停止, for " << rights;
    }
}

// On a server, a clerk's statement whose one step neither 停止 nor the time limit reaches (a
// long value made and read in one row, a long search) is refused from its text at once: it
// never reaches the server, and nothing of it computes there.
TEST_F(FreeQueryStopTest, OnAServerAStepNoStopReachesIsNeverSent)
{
    if (!TestEngine::IsPg())
        GTEST_SKIP() << "a file's engine ends these at the stop (the tests above)";
    const QString hay = U("replace(%1, 'x', 'a')").arg(Grown(U("'xxxxxxxxxx'"), 6));
    const QString pattern = U("'b' || replace(%1, 'x', 'a')").arg(Grown(U("'xxxxxxxxxx'"), 3));
    // a number of 65,000 digits hidden in an array's text, multiplied by itself in every term
    QStringList products;
    for (int i = 0; i < 400; ++i)
        products << U("x*x");
    const QString column = U("length((%1)::text)").arg(products.join(U("+")));
    const QString hidden = U("SELECT %1 AS n0, %1 AS n1, %1 AS n2 FROM (SELECT ('{9e65000}'::numeric[])[1] - 数量 AS x FROM "
                             "固定资产 WHERE 数量 = 1) AS s")
                               .arg(column);
    for (const QString& sql : {LongRow(), ValueReadByEveryTerm(200), ValueReadByEveryTerm(100, "Len"),
                               U("SELECT length(replace(%1, %2, '')) AS n FROM 固定资产").arg(hay, pattern), hidden}) {
        CFreeQuery::SetTimeLimitMs(10000); // refused whatever the limit: a busy machine's check takes its time
        CFreeQuery q(Db(), kClerk);
        QElapsedTimer clock;
        clock.start();
        const QString message = q.Open(sql);
        EXPECT_TRUE(message == U("查询不能执行：") + PgValueBound::ValueTooLargeText()
                    || message == U("查询不能执行：") + PgValueBound::WorkTooLargeText())
            << message.toStdString();
        EXPECT_LT(clock.elapsed(), kHangMs) << "the statement ran";
        EXPECT_TRUE(NothingLeftRunning());
    }
}

// The time limit holds from the press, for the check of the statement's text too: a statement
// whose text (of a million characters) no check reads within a limit of 1 ms ends with the
// limit's text on both engines, however the check would have decided, and nothing of it
// goes on.
TEST_F(FreeQueryStopTest, TheTimeLimitHoldsFromThePress)
{
    const QString sql = U("SELECT length(x) AS n FROM (SELECT max(%1) AS x FROM 固定资产) AS s WHERE '%2' <> ''")
                            .arg(Grown(Base(kClerk), 6), QString(1 << 20, QLatin1Char('a')));
    CFreeQuery::SetTimeLimitMs(1);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run(kClerk, sql), U("查询超过1秒没有结束，已停止"));
    EXPECT_LT(clock.elapsed(), kHangMs) << "the time limit was not taken";
    EXPECT_TRUE(NothingLeftRunning());
}

// 停止, or closing the screen, while the check of a clerk's statement is at work ends it:
// nothing of the run is left working.
TEST_F(FreeQueryStopTest, StopDuringTheCheckLeavesNoThreadWorking)
{
    const QString sql = NestedRecursion(25);
    for (const bool close : {false, true}) {
        auto q = std::make_unique<CFreeQuery>(Db(), kClerk);
        q->Start(sql);
        if (close) {
            q.reset();
        } else {
            q->Stop();
            q->Finish();
        }
        QElapsedTimer clock;
        clock.start();
        while (ThreadsLeftRunning() > 0 && clock.elapsed() < kHangMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ThreadsLeftRunning(), 0) << "a thread of the run still works, " << (close ? "closed" : "stopped");
        EXPECT_TRUE(NothingLeftRunning());
    }
}

// This test program started again with VENDARON_FQ_HOME set: it gives up a run in a step its
// engine does not stop, and ends (FreeQueryExit.Workstation).
TEST(FreeQueryExit, Workstation)
{
    const QString home = Workstations::Env("VENDARON_FQ_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "the program that gives up a run and ends";
    Workstations::Open(home);
    {
        // (a server ends its session's step, and the run's thread with it, at once)
        CFreeQuery q(*theApp.m_pConnection, RIGHTS_ADMIN);
        q.Start(TestEngine::IsPg() ? U("SELECT pg_sleep(600)") : ComparisonsInOneStep(400));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(q.IsRunning()) << q.Message().toStdString();
    } // closed: the run is given up
    theApp.m_pConnection->Close();
    Workstations::Touch(home + U("given-up"));
}

// The program's end does not wait for a run it gave up.
TEST_F(FreeQueryStopTest, TheProgramsEndDoesNotWaitForARunItGaveUp)
{
    QObject owner;
    QProcess* station = Workstations::Start(owner, "FreeQueryExit.Workstation", {{"VENDARON_FQ_HOME", m_home.Dir()}});
    Workstations::WaitFor(m_home.Dir() + U("given-up"));
    ASSERT_TRUE(QFile::exists(m_home.Dir() + U("given-up"))) << QString::fromUtf8(station->readAll()).toStdString();
    QElapsedTimer clock;
    clock.start();
    const bool ended = station->waitForFinished(int(kHangMs));
    const QString out = QString::fromUtf8(station->readAll());
    EXPECT_TRUE(ended) << "the program's end waited for the run";
    EXPECT_TRUE(ended && station->exitStatus() == QProcess::NormalExit && station->exitCode() == 0) << out.toStdString();
    EXPECT_LT(clock.elapsed(), kHangMs);
    if (!ended)
        station->kill();
    station->waitForFinished(5000);
}

// A run given up is the program's own: the restore does not take it for another workstation.
TEST_F(FreeQueryStopTest, ARunGivenUpIsNoOtherWorkstation)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a server's other sessions are asked of the server";
    {
        CFreeQuery q(Db(), kClerk);
        q.Start(ValueReadByEveryTerm(200));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(q.IsRunning()) << q.Message().toStdString();
    } // closed: the run is given up
    EXPECT_EQ(DataBackup::OthersUsingNow(Db(), [] { theApp.OpenConnection(); }), QString());
    EXPECT_TRUE(Db().IsOpen());
}

// The query program started ahead waits with the file open: it is this program's own idle
// connection, ended before a restore or a compaction looks for other workstations, and the next
// query opens the file itself.
TEST_F(FreeQueryStopTest, TheQueryProgramWaitingWithTheFileIsNoOtherWorkstation)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a server's other sessions are asked of the server";
    CFreeQuery q(Db(), kClerk);
    q.OpenConnectionsAhead(true);
    ASSERT_EQ(q.Open(U("SELECT * FROM 产品")), QString());
    const QString file = Db().Path();
    ASSERT_TRUE(HeldAheadAfterWaiting(q, file));
    EXPECT_EQ(DataBackup::OthersUsingNow(Db(), [] { theApp.OpenConnection(); }), QString());
    EXPECT_FALSE(QueryProcess::HoldsAhead(file));
    ASSERT_TRUE(Db().IsOpen());
    EXPECT_EQ(q.Open(U("SELECT * FROM 产品")), QString());
    EXPECT_EQ(q.RowCount(), 1);
}

// A query on a file runs in the program beside this one: where it is missing or does not
// answer, the query fails with the program's own message (never run here instead).
TEST_F(FreeQueryStopTest, WithoutItsProgramAQueryOnAFileFailsWithAMessage)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a server's query runs on the server";
    const QByteArray program = qgetenv(QueryProcess::kProgramVariable);
    const struct {
        const char* program;
        QString message;
    } cases[] = {
        {"", QueryProcess::NotStartedText()},
        {"/nonexistent/vendaron-query", QueryProcess::NotStartedText()},
        {"/bin/false", U("查询程序意外结束，查询没有完成")},
    };
    for (const auto& [named, message] : cases) {
        qputenv(QueryProcess::kProgramVariable, named);
        for (int rights : {kClerk, int(RIGHTS_ADMIN)})
            EXPECT_TRUE(Run(rights, U("SELECT * FROM 产品")).endsWith(message)) << named << ", " << rights;
        // the administrator's statement that writes too, and it writes nothing
        EXPECT_TRUE(Run(RIGHTS_ADMIN, U("UPDATE 产品 SET 零售价 = 11")).endsWith(message)) << named;
        EXPECT_EQ(Db().QueryValue(U("SELECT 零售价 FROM 产品")).toInt(), 10) << named;
    }
    qputenv(QueryProcess::kProgramVariable, program);
    EXPECT_EQ(Run(kClerk, U("SELECT * FROM 产品")), QString());
}

// A query program of another version than this program (an update that took one program of
// the two) is told as such: one that carries another version is not started, one that
// carries none is named before the end it came to; the query and the administrator's
// statement run nowhere and write nothing.
TEST_F(FreeQueryStopTest, AQueryProgramOfAnotherVersionIsToldAsSuch)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a server's query runs on the server";
    const QByteArray program = qgetenv(QueryProcess::kProgramVariable);
    CTempHome home;
    const QString ran = home.File(U("ran"));
    home.WriteBytes("vendaron-query", "#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\nexit 1\n"
                                          + ProgramVersionMark(U("9.9.9")));
    QFile(home.File(U("vendaron-query"))).setPermissions(QFileDevice::Permissions(0x7755));
    const struct {
        QByteArray program;
        QString start, end;
    } cases[] = {
        {QFile::encodeName(home.File(U("vendaron-query"))),
         U("查询程序 vendaron-query 的版本是 9.9.9，本程序的版本是 %1").arg(ProgramVersion()), U("。查询没有执行")},
        {"/bin/false", U("查询程序 vendaron-query 不是本程序这一版本(%1)的").arg(ProgramVersion()),
         U("。查询程序意外结束，查询没有完成")},
    };
    for (const auto& c : cases) {
        qputenv(QueryProcess::kProgramVariable, c.program);
        for (const QString& sql : {U("SELECT * FROM 产品"), U("UPDATE 产品 SET 零售价 = 11")}) {
            const QString told = Run(RIGHTS_ADMIN, sql);
            EXPECT_TRUE(told.contains(c.start) && told.endsWith(c.end)) << c.program.constData() << ": " << told.toStdString();
        }
        EXPECT_EQ(Db().QueryValue(U("SELECT 零售价 FROM 产品")).toInt(), 10);
    }
    EXPECT_FALSE(QFile::exists(ran)) << "the program of another version never ran";
    qputenv(QueryProcess::kProgramVariable, program);
    EXPECT_EQ(Run(kClerk, U("SELECT * FROM 产品")), QString());
}

// A query program of another version is not started ahead of a query either: nothing of it
// waits with the file open, before the first statement or after a refused one. One that waits
// ahead while its file is replaced by another version ends, and no other takes its place.
TEST_F(FreeQueryStopTest, AQueryProgramOfAnotherVersionDoesNotWaitAhead)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a server's query runs on the server";
    const QByteArray program = qgetenv(QueryProcess::kProgramVariable);
    // the program the later tests of this process run, put back however this one ends
    const struct Kept {
        QByteArray value;
        ~Kept() { qputenv(QueryProcess::kProgramVariable, value); }
    } kept{program};
    CTempHome home;
    const QString ran = home.File(U("ran"));
    // (one that started would be there a long while, and say so at once)
    const QByteArray other = "#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\nexec sleep 20\n"
        + ProgramVersionMark(U("9.9.9"));
    const QString file = Db().Path();
    const QString copy = home.File(U("vendaron-query"));
    {
        home.WriteBytes("vendaron-query", other);
        QFile(copy).setPermissions(QFileDevice::Permissions(0x7755));
        qputenv(QueryProcess::kProgramVariable, QFile::encodeName(copy));
        CFreeQuery q(Db(), RIGHTS_ADMIN);
        q.OpenConnectionsAhead(true);
        q.WaitForNextConnection();
        EXPECT_TRUE(q.Open(U("SELECT * FROM 产品")).contains(U("9.9.9")));
        q.WaitForNextConnection();
        EXPECT_FALSE(QueryProcess::HoldsAhead(file));
    }
    EXPECT_FALSE(QFile::exists(ran)) << "the program of another version was started";
    {
        // this version's program waits ahead; its file is replaced (as an update by hand does)
        ASSERT_TRUE(QFile::remove(copy));
        // (linked, not copied: a program file just written may not start while a child another
        // thread forked meanwhile still holds it open)
        ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(program), copy));
        qputenv(QueryProcess::kProgramVariable, QFile::encodeName(copy));
        CFreeQuery q(Db(), RIGHTS_ADMIN);
        q.OpenConnectionsAhead(true);
        ASSERT_TRUE(HeldAheadAfterWaiting(q, file));
        home.WriteBytes("replaced", other);
        QFile(home.File(U("replaced"))).setPermissions(QFileDevice::Permissions(0x7755));
        ASSERT_EQ(::rename(QFile::encodeName(home.File(U("replaced"))).constData(), QFile::encodeName(copy).constData()), 0);
        EXPECT_TRUE(q.Open(U("SELECT * FROM 产品")).contains(U("9.9.9")));
        q.WaitForNextConnection();
        EXPECT_FALSE(QueryProcess::HoldsAhead(file));
    }
    EXPECT_FALSE(QFile::exists(ran)) << "the program of another version was started";
    qputenv(QueryProcess::kProgramVariable, program);
    EXPECT_EQ(Run(kClerk, U("SELECT * FROM 产品")), QString());
}

// The version a program file carries is read wherever its mark lies, also where the pieces
// the file is read in (a mebibyte each) cut the mark or its version.
TEST(QueryProgramVersion, AMarkCutWhereTheFileIsReadInPiecesIsReadWhole)
{
    CTempHome home;
    const QByteArray mark = ProgramVersionMark(U("12.3.45"));
    const qsizetype prefix = mark.indexOf(':') + 1;
    for (const qsizetype piece : {qsizetype(1) << 20, qsizetype(2) << 20}) {
        // the mark starting at the cut, the cut in its word, after it, in its version, at its end
        for (const qsizetype before : {qsizetype(0), qsizetype(1), qsizetype(10), prefix - 1, prefix, prefix + 1,
                                       prefix + 3, mark.size() - 2, mark.size() - 1}) {
            for (const bool tail : {true, false}) {
                const QByteArray bytes = QByteArray(piece - before, 'a') + mark + (tail ? QByteArray(100, 'b') : QByteArray());
                home.WriteBytes("p", tail ? bytes : bytes.chopped(1)); // (without its tail, the version ends the file)
                EXPECT_EQ(ProgramFileVersion(home.File(U("p"))), U("12.3.45"))
                    << piece << " less " << before << (tail ? "" : ", at the file's end");
            }
        }
    }
}

// The values of a query on a file come through its program as the file's engine reads them:
// null, numbers, texts (an empty one is not null) and bytes, in slices of many rows.
TEST_F(FreeQueryStopTest, AQueryOnAFileGivesItsValuesAsTheEngineReadsThem)
{
    if (TestEngine::IsPg())
        GTEST_SKIP() << "a server's query runs on the server";
    const QVariantList values = {QVariant(), qlonglong(7), 2.5, U("桌abc"), U(""), QByteArray("\0\xff", 2)};
    CQueryRunOptions options;
    CQueryRun run;
    run.Start(Db(), U("SELECT ? AS a, ? AS b, ? AS c, ? AS d, ? AS e, ? AS f"), values, options);
    run.Wait();
    ASSERT_EQ(run.Outcome(), CQueryRun::End::Done) << run.Failure().toStdString();
    ASSERT_EQ(run.RowCount(), 1);
    ASSERT_EQ(run.Columns().size(), values.size());
    for (int c = 0; c < int(values.size()); ++c) {
        EXPECT_EQ(run.Value(0, c), values[c]) << c;
        EXPECT_EQ(run.Value(0, c).isNull(), values[c].isNull()) << c;
    }
    run.Start(Db(), U("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                      "SELECT i, 'r' || i AS t FROM n"),
              {}, options);
    run.Wait();
    ASSERT_EQ(run.Outcome(), CQueryRun::End::Done) << run.Failure().toStdString();
    ASSERT_EQ(run.RowCount(), 50000);
    EXPECT_EQ(run.Value(49999, 0).toLongLong(), 50000);
    EXPECT_EQ(run.Value(49999, 1).toString(), U("r50000"));
}
