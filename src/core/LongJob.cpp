/*
 * Holds a running job's stage, progress and stop request in one Snapshot behind a mutex, and turns
 * the way a job ends into a JobOutcome. The job writes through the setters while other threads
 * call Read or Percent on a copy; AskStop only sets a flag, which takes effect when the job itself
 * next asks. A separate atomic counter, raised and lowered by CLongJobMark, answers
 * LongJobRunning.
 */
#include "core/LongJob.h"

#include "db/DbTypes.h"

#include <atomic>
#include <exception>

void CJobProgress::SetStage(const QString& stage, qint64 total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.stage = stage;
    m_state.done = 0;
    m_state.total = total > 0 ? total : 0;
}

void CJobProgress::SetProgress(qint64 done, qint64 total)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.total = total > 0 ? total : 0;
    // SetProgress(12, 10) stores 10 of 10 and a negative done becomes 0; with total 0 there is no
    // upper limit, so done can still count.
    m_state.done = done < 0 ? 0 : (m_state.total > 0 && done > m_state.total ? m_state.total : done);
}

void CJobProgress::SetProgress(qint64 done)
{
    // The lock ends before the two-argument overload takes it again; std::mutex is not recursive,
    // so holding it across the call would deadlock.
    qint64 total;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        total = m_state.total;
    }
    SetProgress(done, total);
}

void CJobProgress::SetStoppable(bool stoppable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.stoppable = stoppable;
}

void CJobProgress::AskStop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.stopAsked = true;
}

bool CJobProgress::StopAsked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The request itself stays stored while the job is not stoppable, so SetStoppable(true) would
    // make it count again.
    return m_state.stopAsked && m_state.stoppable;
}

void CJobProgress::ThrowIfStopAsked() const
{
    if (StopAsked())
        throw CJobStopped{};
}

CJobProgress::Snapshot CJobProgress::Read() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

int CJobProgress::Percent() const
{
    const Snapshot s = Read();
    if (s.total <= 0)
        return 0;
    // Rounds down: 2 of 3 gives 66, and 100 appears only when done equals total.
    return static_cast<int>(s.done * 100 / s.total);
}

JobOutcome RunJobHere(const JobWork& work, CJobProgress* progress)
{
    CJobProgress own;
    CJobProgress& job = progress ? *progress : own;
    JobOutcome outcome;
    try {
        work(job);
    } catch (const CJobStopped&) {
        outcome.end = JobOutcome::End::Stopped;
    } catch (const CDbException& e) {
        outcome.end = JobOutcome::End::Failed;
        outcome.failure = e.Description();
    } catch (const std::exception& e) {
        outcome.end = JobOutcome::End::Failed;
        outcome.failure = QString::fromUtf8(e.what());
    } catch (...) {
        outcome.end = JobOutcome::End::Failed;
        outcome.failure = QStringLiteral("未知错误");
    }
    return outcome;
}

namespace {
// A count rather than a flag, so overlapping marks keep it above 0 until the last one is
// destroyed.
std::atomic<int> g_jobsRunning{0};
} // namespace

bool LongJobRunning()
{
    return g_jobsRunning.load() > 0;
}

CLongJobMark::CLongJobMark()
{
    ++g_jobsRunning;
}

CLongJobMark::~CLongJobMark()
{
    --g_jobsRunning;
}
