#pragma once
// What the benchmark programs share: running the UI thread's event loop until a condition,
// the latency summary they print, and the scheduler's counts of the processes measured.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using TClock = std::chrono::steady_clock;

// Runs the UI thread's event loop, sleeping between events, until Done or the deadline.
inline bool RunEventsUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout)
{
    const auto deadline = TClock::now() + Timeout;
    QTimer watchdog; // wakes the loop so the deadline is seen even when nothing arrives
    watchdog.start(100);
    while (!Done()) {
        if (TClock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// "median M us, p99 P us, max X us" of samples in microseconds; Micros must not be empty.
inline std::string LatencySummary(std::vector<double> Micros)
{
    std::sort(Micros.begin(), Micros.end());
    char text[96];
    std::snprintf(text, sizeof text, "median %.1f us, p99 %.1f us, max %.1f us", Micros[Micros.size() / 2],
                  Micros[Micros.size() * 99 / 100], Micros.back());
    return text;
}

// What the scheduler counted for the threads of some processes: how often they blocked
// (each block is one wake-up later), were preempted, moved to another CPU, and the CPU
// time they used. Independent of the machine's load, unlike the latencies.
struct TSchedCounts {
    double Blocks = 0;
    double Preemptions = 0;
    double Migrations = 0;
    double CpuMicros = 0;

    TSchedCounts operator-(const TSchedCounts& Before) const
    {
        return {Blocks - Before.Blocks, Preemptions - Before.Preemptions, Migrations - Before.Migrations,
                CpuMicros - Before.CpuMicros};
    }
};

// The counts of every thread of the processes Pids but the thread Skip, from /proc.
inline TSchedCounts SchedCounts(const std::vector<pid_t>& Pids, pid_t Skip = 0)
{
    TSchedCounts counts;
    for (const pid_t pid : Pids) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* dir = opendir(tasks.c_str());
        if (dir == nullptr)
            continue;
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || std::to_string(Skip) == entry->d_name)
                continue;
            std::ifstream sched(tasks + "/" + entry->d_name + "/sched");
            std::string line;
            while (std::getline(sched, line)) {
                const size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                const std::string name = line.substr(0, line.find_first_of(" \t"));
                const double value = std::stod(line.substr(colon + 1));
                if (name == "nr_voluntary_switches")
                    counts.Blocks += value;
                else if (name == "nr_involuntary_switches")
                    counts.Preemptions += value;
                else if (name == "se.nr_migrations")
                    counts.Migrations += value;
                else if (name == "se.sum_exec_runtime")
                    counts.CpuMicros += value * 1000; // milliseconds
            }
        }
        closedir(dir);
    }
    return counts;
}

// "per run: B wake-ups, P preemptions, M migrations, C us CPU" for Counts over Runs.
inline std::string PerRun(const TSchedCounts& Counts, int Runs)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.2f wake-ups, %.2f preemptions, %.2f migrations, %.1f us CPU",
                  Counts.Blocks / Runs, Counts.Preemptions / Runs, Counts.Migrations / Runs, Counts.CpuMicros / Runs);
    return text;
}

} // namespace bench
