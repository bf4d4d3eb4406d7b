#pragma once
// The window thread's own CPU time between two turns of its event loop, at its longest: a fine
// timer on the window's thread notes the thread's CPU time between two of its ticks (a busy
// machine that takes the thread away does not count). Restart begins a new watch (a command's
// press); LongestGapMs is the same in wall-clock time, a wait for a lock or a program and a
// machine that takes the thread away included (for hang guards only).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

class WindowThreadCpu : public QObject {
public:
    WindowThreadCpu()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(5);
        Restart();
    }
    void Restart()
    {
        m_longest = 0;
        m_longestGap = 0;
        m_last = ThreadCpuMs();
        m_clock.start();
    }
    double LongestMs()
    {
        Tick();
        return m_longest;
    }
    qint64 LongestGapMs()
    {
        Tick();
        return m_longestGap;
    }
    // The calling thread's own CPU time, in milliseconds.
    static double ThreadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    }

protected:
    // Called at every tick of the window's thread (and at every question), after the times.
    virtual void Ticked() {}

private:
    void Tick()
    {
        const double now = ThreadCpuMs();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        m_longestGap = std::max(m_longestGap, m_clock.restart());
        Ticked();
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0, m_longest = 0;
    qint64 m_longestGap = 0;
};
