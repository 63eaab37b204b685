#pragma once
// A power cut of one GT.M database, as the machine's crash leaves it: every process that
// had it open killed with SIGKILL (only processes the test started), then the database's
// semaphore and shared memory removed, as a reboot loses them. Only the ids that
// `mupip ftok` reads in that database file's header are removed.
//
//   powercut::Writers writers(environment, 3);      // M processes writing flat out
//   powercut::Cut(database, writers, {serverPid});  // and any other process of it
//   powercut::Integrity check = powercut::Integ(database);
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace powercut {

// Processes that each set ^W($J,i#100) and then ^W($J) to i, for i = 1, 2, ... until
// killed; what survives a crash of them is consistent when WritersConsistent holds.
class Writers {
public:
    // Environment: the whole environment of a GT.M process on the database (NAME=value).
    Writers(const std::vector<std::string>& Environment, int Count);
    // Kills those still running.
    ~Writers() { Kill(); }
    Writers(const Writers&) = delete;
    Writers& operator=(const Writers&) = delete;

    // Kills them with SIGKILL and waits until each has ended.
    void Kill();

private:
    std::vector<pid_t> pids_;
};

// M code that sets P1 to the number of writers whose last value is there and P2 to 1 when
// for each of them the set before that value is there too (what recovery must keep).
extern const char* const WritersConsistent;

// Kills the writers and Others (processes the test started) with SIGKILL and waits until
// each has ended, then removes Database's semaphore and shared memory
// (mdirect::RemoveIpcIds). Throws std::runtime_error when it cannot remove both.
void Cut(const std::filesystem::path& Database, Writers& Writers, const std::vector<pid_t>& Others);

struct Integrity {
    bool Clean = false;  // mupip ended well and found no error
    std::string Output;
};
// `mupip integ` of the database file.
Integrity Integ(const std::filesystem::path& Database);

} // namespace powercut
