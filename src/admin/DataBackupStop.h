#pragma once
// A job's 停止 reaching the statement that runs on a connection (the administration jobs:
// clearing, compaction): while it lives, a stop asked of the job cancels the statement
// running at that moment on conn (once), which then fails; the job's next check turns that
// into its stop. End() before the unit of work commits: nothing after it is cancelled.

#include "core/LongJob.h"
#include "db/RecordsetReader.h"

#include <atomic>
#include <chrono>
#include <thread>

class CJobStatementStop {
public:
    CJobStatementStop(CDbConnection& conn, CJobProgress* job)
    {
        if (!job)
            return;
        m_stop.Attach(conn);
        m_thread = std::thread([this, job] {
            while (!m_ended) {
                if (job->StopAsked()) {
                    m_stop.Stop();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~CJobStatementStop() { End(); }
    CJobStatementStop(const CJobStatementStop&) = delete;
    CJobStatementStop& operator=(const CJobStatementStop&) = delete;

    void End()
    {
        m_stop.Detach(); // a Stop() from here on does nothing
        m_ended = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    CStatementStop m_stop;
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};
