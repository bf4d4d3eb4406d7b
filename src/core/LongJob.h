#pragma once
// A job that may run longer than a moment (a backup, a restore, a receipt of branch data, a
// recount, the save of a long table, an export) runs in a thread of its own while the window
// shows its stage and progress and keeps painting. The job and the window meet only here:
//
//   void Work(CJobProgress& job)                 // runs in the job's thread, touches no window
//   {
//       job.SetStage(QStringLiteral("正在复制数据"));
//       for (qint64 i = 0; i < n; ++i) {
//           job.ThrowIfStopAsked();              // CJobStopped when 停止 was pressed
//           …
//           job.SetProgress(i + 1, n);
//       }
//       job.SetStoppable(false);                 // from here on the work is not undone
//       unit.Commit();
//   }
//
// The window (common/JobWindow.h, RunBesideWindow) reads a snapshot of the state from its
// event loop and asks the job to stop when the operator presses 停止; a window-free caller
// (a test, a command-line run) calls RunJobHere. Every member is safe to call from any thread.
//
// A job stops only where it asks ThrowIfStopAsked (or StopAsked): at a point where stopping
// loses nothing, that is before its unit of work commits. Once it has called
// SetStoppable(false) a stop asked for is not honoured: the job runs to its end, and the
// window no longer offers 停止.

#include <QString>

#include <functional>
#include <mutex>

// Thrown by CJobProgress::ThrowIfStopAsked: the job was stopped before it changed anything
// that stays (its unit of work, when open, is undone as the exception leaves it).
struct CJobStopped {};

class CJobProgress {
public:
    struct Snapshot {
        QString stage;        // what the job does now ("正在复制数据"), empty before the first stage
        qint64 done = 0;      // how far it is in the stage, of total
        qint64 total = 0;     // 0: no measure (the window shows a busy bar)
        bool stoppable = true;
        bool stopAsked = false;
    };

    CJobProgress() = default;
    CJobProgress(const CJobProgress&) = delete;
    CJobProgress& operator=(const CJobProgress&) = delete;

    // A new stage: its name, and its progress back to 0 of total.
    void SetStage(const QString& stage, qint64 total = 0);
    void SetProgress(qint64 done, qint64 total);
    void SetProgress(qint64 done);
    // false once what follows cannot be undone (the commit, the file replaced).
    void SetStoppable(bool stoppable);

    // Asked by the window (停止) or by the caller; honoured only while stoppable.
    void AskStop();
    bool StopAsked() const;
    // Throws CJobStopped when a stop was asked for and the job is still stoppable.
    void ThrowIfStopAsked() const;

    Snapshot Read() const;
    // The percentage of the stage, 0..100 (0 when the stage has no measure).
    int Percent() const;

private:
    mutable std::mutex m_mutex;
    Snapshot m_state;
};

// How a job ended.
struct JobOutcome {
    enum class End { Done, Stopped, Failed };
    End end = End::Done;
    QString failure; // the message of a failure (an exception's text, in the operator's words where it has them)

    bool Done() const { return end == End::Done; }
    bool Stopped() const { return end == End::Stopped; }
    bool Failed() const { return end == End::Failed; }
};

using JobWork = std::function<void(CJobProgress&)>;

// Runs work on the calling thread and returns how it ended: CJobStopped is a stop; a
// CDbException or std::exception is a failure with its text; any other exception a failure
// "未知错误". progress, when given, receives the job's reports (a test asks a stop through it).
JobOutcome RunJobHere(const JobWork& work, CJobProgress* progress = nullptr);

// Whether a job runs beside the window now (RunBesideWindow counts them). Work the window
// does on its own timers (the home view's list of operators online) waits meanwhile: a job
// may hold the window's connection for its unit of work.
bool LongJobRunning();
// Kept by whoever runs a job beside the window, for as long as it runs.
class CLongJobMark {
public:
    CLongJobMark();
    ~CLongJobMark();
    CLongJobMark(const CLongJobMark&) = delete;
    CLongJobMark& operator=(const CLongJobMark&) = delete;
};
