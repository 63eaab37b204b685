// The bare GT.M round trip that a control's run is compared with: one persistent GT.M
// direct-mode process in the namespace's database, driven over two pipes, running
// "S P1=$H" and answering with its prompt. Nothing of the control is involved.
// Runs in a temporary data directory of its own; prints the same line as vism_exec.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchFolder.h"
#include "bench/BenchStats.h"
#include "vism/ChildProcess.h"
#include "vism/MServerStart.h"

using namespace std::chrono;

namespace {

constexpr std::string_view kPrompt = "GTM>";

class DirectMode {
public:
    explicit DirectMode(const TMServerSettings& Settings)
    {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot create pipes");
        TProcessSpec spec;
        spec.Program = (Settings.GtmDist / "mumps").string();
        spec.Arguments = {"-direct"};
        spec.Environment = EnvironmentWith(NamespaceEnvironment(Settings, "BENCH"));
        spec.Descriptors = {{0, input[0]}, {1, output[1]}};
        spec.EndWithParent = true;
        pid_ = SpawnProcess(spec);
        close(input[0]);
        close(output[1]);
        commands_ = input[1];
        answers_ = output[0];
        AwaitPrompt();
    }
    // The end of its input ends GT.M; its answers are read to the end meanwhile.
    ~DirectMode()
    {
        close(commands_);
        char buffer[256];
        while (read(answers_, buffer, sizeof buffer) > 0) {
        }
        close(answers_);
        EndProcess(pid_, seconds(2));
    }

    // Sends one line and waits for the prompt that follows its run.
    void Run(const std::string& Line)
    {
        if (write(commands_, Line.data(), Line.size()) != static_cast<ssize_t>(Line.size()))
            throw std::runtime_error("GT.M took no command");
        AwaitPrompt();
    }

private:
    void AwaitPrompt()
    {
        std::string seen;
        char buffer[256];
        while (seen.size() < kPrompt.size() || seen.compare(seen.size() - kPrompt.size(), kPrompt.size(), kPrompt) != 0) {
            const ssize_t n = read(answers_, buffer, sizeof buffer);
            if (n <= 0)
                throw std::runtime_error("GT.M ended");
            seen.append(buffer, static_cast<size_t>(n));
        }
    }

    pid_t pid_;
    int commands_;
    int answers_;
};

} // namespace

int main()
{
    try {
        const bench::TBenchFolder folder("gtm-pipe-bench");
        DirectMode gtm(folder.ServerSettings());
        const std::string line = "S P1=$H\n";
        for (int i = 0; i < 1000; ++i)
            gtm.Run(line);
        constexpr int kCount = 20000;
        std::vector<double> micros;
        micros.reserve(kCount);
        const auto start = bench::TClock::now();
        for (int i = 0; i < kCount; ++i) {
            const auto before = bench::TClock::now();
            gtm.Run(line);
            micros.push_back(duration<double, std::micro>(bench::TClock::now() - before).count());
        }
        const double perSecond = kCount / duration<double>(bench::TClock::now() - start).count();
        std::printf("%-44s %9.0f runs/s   %s\n", "bare GT.M over pipes \"S P1=$H\"", perSecond,
                    bench::LatencySummary(micros).c_str());
    } catch (const std::exception& E) {
        std::fprintf(stderr, "error: %s\n", E.what());
        return 1;
    }
    return 0;
}
