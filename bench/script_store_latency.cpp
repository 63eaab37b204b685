// The weighing path as a plain script does it, for comparison with app_store_latency:
// bench/store_script.py reads the records from a pseudo-terminal with pyserial and stores
// each weight in ^PESAGEM through one GT.M direct-mode process (a kill, then a set).
// Measured as app_store_latency measures the program: one record at a time after a quiet
// pause, from the write of its last byte to the end of the set, with what the scheduler
// counted per record for the script and its GT.M. Runs in a temporary data directory.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFolder.h"
#include "bench/BenchStats.h"
#include "bench/ScaleRecords.h"
#include "tests/support/PtyPair.h"
#include "vism/ChildProcess.h"
#include "vism/MServerStart.h"

using namespace std::chrono;
using namespace bench;

namespace {

// Where the script is: beside this program's source.
std::string ScriptPath()
{
    return std::filesystem::path(__FILE__).parent_path() / "store_script.py";
}

// The lines the script prints, one at a time.
class LineReader {
public:
    explicit LineReader(int Fd) : fd_(Fd) {}

    std::optional<std::string> Next()
    {
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            char buffer[256];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    std::string pending_;
};

// The script's GT.M: the one child of the script's process.
pid_t ChildOf(pid_t Parent)
{
    std::ifstream children("/proc/" + std::to_string(Parent) + "/task/" + std::to_string(Parent) + "/children");
    pid_t child = 0;
    children >> child;
    return child;
}

} // namespace

int main()
{
    try {
        const TBenchFolder folder("script-store-bench");
        const TMServerSettings settings = folder.ServerSettings();
        TPtyPair pty;
        int reports[2];
        if (pipe2(reports, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot create a pipe");
        TProcessSpec spec;
        spec.Program = "/usr/bin/python3";
        spec.Arguments = {ScriptPath(), pty.SlavePath(), (settings.GtmDist / "mumps").string()};
        spec.Environment = EnvironmentWith(NamespaceEnvironment(settings, "SISTEMAS"));
        spec.Descriptors = {{1, reports[1]}};
        spec.EndWithParent = true;
        const pid_t script = SpawnProcess(spec);
        close(reports[1]);
        LineReader lines(reports[0]);
        const bool ready = lines.Next() == "ready";
        std::vector<double> micros;
        TSchedCounts used;
        if (ready) {
            const std::vector<pid_t> processes = {script, ChildOf(script)};
            const TSchedCounts before = SchedCounts(processes);
            micros = PlayRecordsOneByOne(pty, 1000, 1000, [&](int) -> std::optional<TClock::time_point> {
                const std::optional<std::string> line = lines.Next();
                if (!line)
                    return std::nullopt;
                return TClock::time_point(nanoseconds(std::stoll(*line)));
            });
            used = SchedCounts(processes) - before;
        }
        pty.CloseMaster(); // the line's end ends the script
        WaitForExit(script, seconds(5));
        EndProcess(script, seconds(1));
        close(reports[0]);
        if (micros.empty())
            throw std::runtime_error("the script stored nothing");
        std::printf("script: last byte written -> weight stored (%zu records, one at a time): %s\n", micros.size(),
                    LatencySummary(micros).c_str());
        std::printf("  script and its GT.M per record: %s\n", PerRun(used, static_cast<int>(micros.size())).c_str());
    } catch (const std::exception& E) {
        std::fprintf(stderr, "error: %s\n", E.what());
        return 1;
    }
    return 0;
}
