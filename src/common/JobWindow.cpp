#include "common/JobWindow.h"

#include "common/CommandGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
CJobDlg::TickHook& Hook()
{
    static CJobDlg::TickHook hook;
    return hook;
}
} // namespace

CJobDlg::TickHook CJobDlg::SetTickHook(TickHook hook)
{
    TickHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

CJobDlg::CJobDlg(const QString& title, CJobProgress& progress, QWidget* parent)
    : QDialog(parent), m_progress(progress)
{
    setWindowTitle(title);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_stage = new QLabel(this);
    m_stage->setTextFormat(Qt::PlainText);
    m_stage->setMinimumWidth(320);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0); // busy until the job gives a measure
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_stage);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    ConnectCommand(m_stop, this, [this] {
        m_progress.AskStop();
        Refresh();
    });
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &CJobDlg::Refresh);
}

CJobDlg::~CJobDlg()
{
    if (m_thread.joinable())
        m_thread.join();
}

JobOutcome CJobDlg::Run(const JobWork& work)
{
    CLongJobMark running;
    m_ended = false;
    m_thread = std::thread([this, work] {
        m_outcome = RunJobHere(work, &m_progress);
        m_ended = true;
    });
    Show();
    m_timer->start();
    if (!m_ended)
        exec(); // the timer ends it once the job has ended
    m_timer->stop();
    if (m_thread.joinable())
        m_thread.join();
    return m_outcome;
}

void CJobDlg::Refresh()
{
    if (m_ended) {
        m_timer->stop();
        done(QDialog::Accepted);
        return;
    }
    m_bRefreshed = true;
    Show();
}

void CJobDlg::Show()
{
    const CJobProgress::Snapshot s = m_progress.Read();
    m_stage->setText(s.stage);
    if (s.total > 0) {
        // the bar counts in thousandths, so that totals past an int still fit
        m_bar->setRange(0, 1000);
        m_bar->setValue(static_cast<int>(s.done * 1000 / s.total));
    } else {
        m_bar->setRange(0, 0);
    }
    // as the window opens the job has hardly begun: 停止 is offered from the first refresh on,
    // once a job that may not stop has had the time to say so
    m_stop->setEnabled(m_bRefreshed && s.stoppable && !s.stopAsked);
    m_stop->setText(s.stopAsked && s.stoppable ? QStringLiteral("正在停止…") : QStringLiteral("停止"));
    if (Hook())
        Hook()(*this);
}

void CJobDlg::reject()
{
    // the window goes when the job has ended, not before
    if (!m_ended)
        m_progress.AskStop();
}

void CJobDlg::closeEvent(QCloseEvent* event)
{
    if (!m_ended) {
        m_progress.AskStop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

JobOutcome RunBesideWindow(QWidget* parent, const QString& title, const JobWork& work, CJobProgress* progress)
{
    CJobProgress own;
    CJobProgress& job = progress ? *progress : own;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return RunJobHere(work, &job);
    CJobDlg dlg(title, job, parent);
    return dlg.Run(work);
}
