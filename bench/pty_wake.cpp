// The floor under serial_latency's write -> OnRxChar: a thread of its own blocked in poll()
// on a pseudo-terminal's slave, woken by a write on the master after the same quiet pause.
// Nothing of the port is involved: this is what the kernel's terminal layer and one
// thread's wake-up cost on this machine.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/BenchStats.h"
#include "bench/ScaleRecords.h"
#include "tests/support/PtyPair.h"

using namespace std::chrono;
using namespace bench;

int main()
{
    constexpr int kSamples = 1000;
    TPtyPair pty;
    const int slave = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios attributes{};
    if (slave < 0 || tcgetattr(slave, &attributes) != 0)
        return 1;
    cfmakeraw(&attributes);
    tcsetattr(slave, TCSANOW, &attributes);
    std::vector<std::atomic<TClock::rep>> woken(kSamples);
    std::thread reader([&] {
        for (int i = 0; i < kSamples; ++i) {
            pollfd ready{slave, POLLIN, 0};
            if (poll(&ready, 1, 5000) <= 0)
                return;
            woken[i] = TClock::now().time_since_epoch().count();
            // One byte a sample: a reader kept from its read until the next byte came
            // must still find that byte waiting at its next poll.
            char byte;
            [[maybe_unused]] ssize_t ignored = read(slave, &byte, 1);
        }
    });
    std::vector<double> micros;
    for (int i = 0; i < kSamples; ++i) {
        std::this_thread::sleep_for(kQuietBeforeRecord);
        const auto sent = TClock::now();
        pty.Write("x");
        const auto deadline = sent + seconds(5);
        while (woken[i] == 0 && TClock::now() < deadline)
            std::this_thread::sleep_for(microseconds(200));
        if (woken[i] == 0)
            break;
        micros.push_back(duration<double, std::micro>(TClock::time_point(TClock::duration(woken[i])) - sent).count());
    }
    reader.join();
    close(slave);
    if (micros.size() < kSamples) {
        std::printf("a byte never woke the reader\n");
        return 1;
    }
    std::printf("write -> poll() returns in a thread of its own (%d samples, one at a time): %s\n", kSamples,
                LatencySummary(micros).c_str());
    return 0;
}
