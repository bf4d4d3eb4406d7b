#pragma once
// A long job run beside the window (see core/LongJob.h): the job runs in a thread of its own
// while a small window over the screen shows its stage, a progress bar and 停止, and every
// window of the program keeps painting. The screen gets the outcome when the job has ended:
//
//   const JobOutcome out = RunBesideWindow(this, QStringLiteral("数据备份"), [&](CJobProgress& job) {
//       …                                      // no window, no message box in here
//   });
//   if (out.Failed()) AfxMessageBox(out.failure);
//
// The window takes no other input while the job runs (it is modal), so the job may use what
// the screen holds; it must not touch a widget. Closing the small window is 停止. 停止 is
// offered while the job is stoppable; after a press it reads "正在停止…" until the job
// reaches a point where it can stop, or runs on past one where it no longer may.
//
// Where no window can be shown (no application object with widgets), the job runs on the
// caller's thread as RunJobHere does.

#include "core/LongJob.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class CJobDlg : public QDialog {
    Q_OBJECT
public:
    CJobDlg(const QString& title, CJobProgress& progress, QWidget* parent = nullptr);
    ~CJobDlg() override;

    // Starts work in its own thread and runs the window until it has ended.
    JobOutcome Run(const JobWork& work);

    // The window's parts, for tests.
    QLabel* StageLabel() const { return m_stage; }
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* StopButton() const { return m_stop; }

    // Tests: called on the window's thread each time the window shows the job's state while
    // it runs (the first time as it opens, then at each refresh).
    using TickHook = std::function<void(CJobDlg& dlg)>;
    static TickHook SetTickHook(TickHook hook);

protected:
    void reject() override; // Esc and the close box: 停止
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh(); // the job's state into the window; closes it once the job has ended
    void Show();    // the job's state into the window

    CJobProgress& m_progress;
    QLabel* m_stage = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer* m_timer = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
    bool m_bRefreshed = false; // the window has shown the job's state once since it opened
    JobOutcome m_outcome;
};

// Runs work beside the window as above; progress, when given, receives the job's reports.
JobOutcome RunBesideWindow(QWidget* parent, const QString& title, const JobWork& work,
                           CJobProgress* progress = nullptr);
