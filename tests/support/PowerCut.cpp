/*
 * Leaves one GT.M database as a machine crash would. Writers starts mumps processes through
 * SpawnProcess that write ^W without pause; Cut kills them and any other given processes with
 * SIGKILL, waits until each has ended, then has mdirect::RemoveIpcIds delete the database's
 * semaphore and shared memory. Integ then runs mupip integ on the file, and WritersConsistent
 * checks in M what the writers left.
 */
#include "support/PowerCut.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <stdexcept>

#include "support/MDirect.h"
#include "vism/ChildProcess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace powercut {

namespace {

TProcessResult Mupip(const std::vector<std::string>& Arguments)
{
    TProcessSpec spec;
    spec.Program = mdirect::GtmDist() + "/mupip";
    spec.Arguments = Arguments;
    spec.Environment = EnvironmentWith({"gtm_dist=" + mdirect::GtmDist()});
    return RunProcess(spec, "", 60s);
}

// Waits until Pid has ended; a zombie has let go of the database too. Its parent's reaper
// may take it meanwhile: no wait of ours here.
bool Ended(pid_t Pid, std::chrono::milliseconds Timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
        std::string line;
        // No readable /proc entry means the process is gone and reaped.
        if (!std::getline(stat, line))
            return true;
        // The state follows the last ')' and a blank, since a command name may itself hold ')' or
        // blanks: in "123 (mumps) Z ..." rfind gives 10, so the state is read at 12, a 'Z'.
        const size_t state = line.rfind(')') + 2; // "pid (name) S ..."
        if (state < line.size() && line[state] == 'Z')
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
}

} // namespace

// For each ^W(j) with a nonzero last value n, counts the writer in P1 and clears P2 unless
// ^W(j,n#100) holds n padded to 50 characters, the set made just before ^W(j).
const char* const WritersConsistent =
    "S P1=0,P2=1,j=\"\" F  S j=$O(^W(j)) Q:j=\"\"  S n=$G(^W(j)) I n S P1=P1+1 S:$G(^W(j,n#100))'=$J(n,50) P2=0";

Writers::Writers(const std::vector<std::string>& Environment, int Count)
{
    TProcessSpec spec;
    spec.Program = mdirect::GtmDist() + "/mumps";
    // Each writer loops forever over 100 slots, setting the slot before the counter, so a
    // surviving counter implies its slot was written.
    spec.Arguments = {"-run", "%XCMD", "F i=1:1 S ^W($J,i#100)=$J(i,50),^W($J)=i"};
    spec.Environment = Environment;
    spec.Descriptors = {{0, -1}, {1, -1}, {2, -1}};
    for (int i = 0; i < Count; ++i)
        pids_.push_back(SpawnProcess(spec));
}

void Writers::Kill()
{
    // All are signalled before any wait, so they die at nearly the same moment.
    for (const pid_t pid : pids_)
        kill(pid, SIGKILL);
    for (const pid_t pid : pids_)
        WaitForExit(pid, 10s);
    pids_.clear();
}

void Cut(const fs::path& Database, Writers& Writers, const std::vector<pid_t>& Others)
{
    for (const pid_t pid : Others)
        kill(pid, SIGKILL);
    Writers.Kill();
    // Others may be children of another process, so Ended watches /proc instead of reaping them.
    for (const pid_t pid : Others)
        if (!Ended(pid, 10s))
            throw std::runtime_error("process " + std::to_string(pid) + " outlived SIGKILL");
    // Exactly two removals are required, the semaphore and the shared memory; fewer means the
    // database was not left in the state a power cut leaves.
    if (mdirect::RemoveIpcIds(Database.string()) != 2)
        throw std::runtime_error("the semaphore and shared memory of " + Database.string() + " are not both there");
}

Integrity Integ(const fs::path& Database)
{
    const TProcessResult result = Mupip({"integ", "-file", Database.string()});
    // Clean needs both exit 0 and the success phrase; the output is kept either way for the test's
    // message.
    return {result.Status == 0 && result.Output.find("No errors detected by integ") != std::string::npos,
            result.Output};
}

} // namespace powercut
