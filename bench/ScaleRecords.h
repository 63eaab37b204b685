#pragma once
// The scale as the weighing benchmarks play it on a pseudo-terminal: eleven-byte frames,
// a ten-byte record and a carriage return.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "tests/support/PtyPair.h"

namespace bench {

// A frame of record number N: the stability character, the weight N/100 with two decimals
// in seven characters, "kg", and a carriage return. Stored with three decimals: N * 10.
inline std::string Frame(long long N)
{
    char weight[16];
    std::snprintf(weight, sizeof weight, "%7s",
                  (std::to_string(N / 100) + "," + std::to_string(100 + N % 100).substr(1)).c_str());
    return std::string("2") + weight + "kg\r";
}

// How long the line stays quiet before each record of a latency measurement: long enough
// for every thread and CPU involved to go idle, as between a station's weighings.
constexpr auto kQuietBeforeRecord = std::chrono::milliseconds(2);

// Plays records First, First + 1, ... one at a time, on a line where a record starts: a
// quiet pause, then the carriage return of the record before (none before the first) and
// the whole next record in one write, whose time counts
// as the arrival of the record's last byte. StoredAt waits for the store of record i and
// gives when it had run, nothing when it never came. Ends with the last frame's carriage
// return. Latencies in microseconds; fewer than Count when a store never came.
inline std::vector<double> PlayRecordsOneByOne(const TPtyPair& Pty, long long First, int Count,
                                               const std::function<std::optional<TClock::time_point>(int)>& StoredAt)
{
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i) {
        std::this_thread::sleep_for(kQuietBeforeRecord);
        const std::string frame = Frame(First + i);
        const std::string bytes = (i > 0 ? "\r" : "") + frame.substr(0, frame.size() - 1);
        const auto sent = TClock::now();
        Pty.Write(bytes);
        const std::optional<TClock::time_point> stored = StoredAt(i);
        if (!stored) {
            std::printf("latency: record %d was never stored\n", i);
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(*stored - sent).count());
    }
    Pty.Write("\r"); // the last frame's end, so whatever follows starts a record
    return micros;
}

} // namespace bench
