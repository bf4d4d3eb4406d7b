// A long job beside the window: its outcome, a stop honoured only while the job may stop,
// and a window that keeps painting and offers 停止 while the job runs.
#include "common/JobWindow.h"
#include "db/DbTypes.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Restores the window hook when a test ends.
struct HookScope {
    explicit HookScope(CJobDlg::TickHook hook) : old(CJobDlg::SetTickHook(std::move(hook))) {}
    ~HookScope() { CJobDlg::SetTickHook(std::move(old)); }
    CJobDlg::TickHook old;
};

} // namespace

TEST(LongJob, EachWayAJobEndsIsItsOutcome)
{
    EXPECT_TRUE(RunJobHere([](CJobProgress&) {}).Done());
    EXPECT_TRUE(RunJobHere([](CJobProgress&) { throw CJobStopped{}; }).Stopped());
    const JobOutcome db = RunJobHere([](CJobProgress&) { throw CDbException(QStringLiteral("磁盘已满")); });
    EXPECT_TRUE(db.Failed());
    EXPECT_EQ(db.failure, QStringLiteral("磁盘已满"));
    EXPECT_EQ(RunJobHere([](CJobProgress&) { throw std::runtime_error("bad"); }).failure, QStringLiteral("bad"));
    EXPECT_EQ(RunJobHere([](CJobProgress&) { throw 7; }).failure, QStringLiteral("未知错误"));
}

TEST(LongJob, AStopIsHonouredOnlyWhileTheJobMayStop)
{
    CJobProgress job;
    job.AskStop();
    EXPECT_TRUE(RunJobHere([](CJobProgress& j) { j.ThrowIfStopAsked(); }, &job).Stopped());

    CJobProgress committing;
    int after = 0;
    const JobOutcome out = RunJobHere(
        [&](CJobProgress& j) {
            j.SetStoppable(false);
            j.AskStop();
            j.ThrowIfStopAsked(); // past the point of no return: runs on
            ++after;
        },
        &committing);
    EXPECT_TRUE(out.Done());
    EXPECT_EQ(after, 1);
}

TEST(LongJob, ProgressStaysWithinItsStage)
{
    CJobProgress job;
    job.SetStage(QStringLiteral("正在复制"), 200);
    job.SetProgress(50);
    EXPECT_EQ(job.Percent(), 25);
    job.SetProgress(500); // past the total: held at the end
    EXPECT_EQ(job.Percent(), 100);
    job.SetStage(QStringLiteral("正在检查"));
    EXPECT_EQ(job.Read().stage, QStringLiteral("正在检查"));
    EXPECT_EQ(job.Read().done, 0);
    EXPECT_EQ(job.Percent(), 0);
}

TEST(JobWindow, TheWindowKeepsItsEventLoopAndShowsTheStageWhileTheJobRuns)
{
    std::atomic<int> ticks{0};
    QTimer other; // another window's timer: it must keep firing while the job runs
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(10);
    QString stageSeen;
    HookScope hook([&](CJobDlg& dlg) {
        if (dlg.StageLabel()->text() == QStringLiteral("正在复制数据"))
            stageSeen = dlg.StageLabel()->text();
    });
    bool markedWhileRunning = false;
    const JobOutcome out = RunBesideWindow(nullptr, QStringLiteral("数据备份"), [&](CJobProgress& job) {
        markedWhileRunning = LongJobRunning();
        job.SetStage(QStringLiteral("正在复制数据"), 10);
        // the job waits for the other timer to fire ten times (at most a minute): it can
        // only fire while the window's loop runs
        for (int i = 0; i < 6000 && ticks < 10; ++i) {
            Sleep(10);
            job.SetProgress(ticks);
        }
    });
    EXPECT_TRUE(out.Done());
    EXPECT_TRUE(markedWhileRunning);
    EXPECT_FALSE(LongJobRunning());
    EXPECT_EQ(stageSeen, QStringLiteral("正在复制数据"));
    EXPECT_GE(ticks, 10); // the window's loop ran while the job did
}

TEST(JobWindow, StopEndsTheJobAtItsNextCheckAndIsNotOfferedPastThePointOfNoReturn)
{
    HookScope hook([](CJobDlg& dlg) {
        if (dlg.StopButton()->isEnabled())
            dlg.StopButton()->click();
    });
    int checks = 0;
    const JobOutcome stopped = RunBesideWindow(nullptr, QStringLiteral("数据恢复"), [&](CJobProgress& job) {
        for (;;) { // ends only by a stop
            Sleep(5);
            ++checks;
            job.ThrowIfStopAsked();
        }
    });
    EXPECT_TRUE(stopped.Stopped());
    EXPECT_GT(checks, 0);

    bool buttonOffered = false;
    HookScope watch([&](CJobDlg& dlg) { buttonOffered = buttonOffered || dlg.StopButton()->isEnabled(); });
    const JobOutcome committed = RunBesideWindow(nullptr, QStringLiteral("数据恢复"), [&](CJobProgress& job) {
        job.SetStoppable(false);
        Sleep(150);
        job.ThrowIfStopAsked();
    });
    EXPECT_TRUE(committed.Done());
    EXPECT_FALSE(buttonOffered);
}

TEST(JobWindow, AFailureComesBackWithItsText)
{
    const JobOutcome out = RunBesideWindow(nullptr, QStringLiteral("数据压缩"), [](CJobProgress&) {
        Sleep(20);
        throw CDbException(QStringLiteral("数据库文件已损坏"));
    });
    EXPECT_TRUE(out.Failed());
    EXPECT_EQ(out.failure, QStringLiteral("数据库文件已损坏"));
}
