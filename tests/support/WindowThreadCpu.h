#pragma once
// The window thread's own CPU time between two turns of its event loop, at its longest: a fine
// timer on the window's thread notes the thread's CPU time between two of its ticks (a busy
// machine that takes the thread away does not count).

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
        m_last = Now();
    }
    double LongestMs()
    {
        Tick();
        return m_longest;
    }

private:
    static double Now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
    }
    void Tick()
    {
        const double now = Now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    double m_last = 0, m_longest = 0;
};
