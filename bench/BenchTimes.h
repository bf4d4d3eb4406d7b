#pragma once
// A console reporter that also remembers each benchmark's time, so that a program can
// print ratios between its benchmarks after the run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class CTimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
            m_cpuTimes[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of a benchmark registered with Iterations(3); 0 when it did not run.
    double Time(const std::string& name) const
    {
        const auto it = m_times.find(name + "/iterations:3");
        return it == m_times.end() ? 0.0 : it->second;
    }
    // The time of the benchmark named name, whatever its iteration suffix; 0 when it did not run.
    double TimeOf(const std::string& name) const
    {
        for (const auto& [key, time] : m_times)
            if (key == name || key.rfind(name + "/", 0) == 0)
                return time;
        return 0.0;
    }
    // The same for the CPU time (what the run cost when the machine waits on other work).
    double CpuTimeOf(const std::string& name) const
    {
        for (const auto& [key, time] : m_cpuTimes)
            if (key == name || key.rfind(name + "/", 0) == 0)
                return time;
        return 0.0;
    }
    // a / b, or 0 when either did not run.
    double Ratio(const std::string& a, const std::string& b) const
    {
        const double tb = Time(b);
        return tb == 0 ? 0.0 : Time(a) / tb;
    }
    // The same by TimeOf: whatever the iteration suffixes.
    double RatioOf(const std::string& a, const std::string& b) const
    {
        const double tb = TimeOf(b);
        return tb == 0 ? 0.0 : TimeOf(a) / tb;
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_cpuTimes;
};
