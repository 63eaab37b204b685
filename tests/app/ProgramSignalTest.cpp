// The built program ended by the system (logout, shutdown, "systemctl stop", kill): SIGTERM
// and SIGHUP end it as "&Fechar o Morvid" does. It runs in a temporary working folder, its
// port a pseudo-terminal that the test also holds open (as another program may), its M
// server on a database of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/MainWindowSupport.h"
#include "support/ParamNames.h"
#include "support/PtyPair.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The parent's id and state of process Pid from /proc; none when it is gone.
struct ProcessState {
    pid_t parent;
    char state;
};

std::optional<ProcessState> StateOf(pid_t Pid)
{
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return std::nullopt;
    ProcessState state{};
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    rest >> state.state >> state.parent;
    return state;
}

// Every process below Root (children, their children, ...).
std::vector<pid_t> Descendants(pid_t Root)
{
    std::vector<pid_t> found{Root};
    for (size_t next = 0; next < found.size(); ++next) {
        DIR* proc = ::opendir("/proc");
        while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            const std::optional<ProcessState> state = pid > 0 ? StateOf(pid) : std::nullopt;
            if (state && state->parent == found[next])
                found.push_back(pid);
        }
        if (proc)
            ::closedir(proc);
    }
    found.erase(found.begin());
    return found;
}

// The M servers among them: GT.M running the server routine.
std::vector<pid_t> MServers(pid_t Root)
{
    std::vector<pid_t> servers;
    for (pid_t pid : Descendants(Root)) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
        const std::string commandLine((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (commandLine.find("TRVSRV") != std::string::npos)
            servers.push_back(pid);
    }
    return servers;
}

bool Running(pid_t Pid)
{
    const std::optional<ProcessState> state = StateOf(Pid);
    return state && state->state != 'Z';
}

// Whether the terminal of Descriptor is in exclusive mode (TIOCEXCL), as the port
// component puts the port it opens.
bool Exclusive(int Descriptor)
{
    int exclusive = 0;
    return ::ioctl(Descriptor, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

struct SignalCase {
    std::string name;
    int signal;
    // The file lacks the decimals, so the program is still being created, its warning
    // open, when the signal comes; else it runs with its port open.
    bool warningAtStart;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class ProgramSignal : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.IsValid());
        std::vector<IniKey> ini = With(CompleteIni(), {{"Balanca", "Porta", pty.SlavePath()}});
        if (GetParam().warningAtStart)
            ini = With(ini, {{"Balanca", "QtdeDecBalanca", std::nullopt}});
        WriteIni(ini);
        held = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(held, 0) << std::strerror(errno);
    }

    void TearDown() override
    {
        if (program > 0 && ::waitpid(program, nullptr, WNOHANG) == 0) {
            ::kill(program, SIGKILL);
            ::waitpid(program, nullptr, 0);
        }
        if (held >= 0)
            ::close(held);
    }

    // Starts the program in the working folder, all it keeps under the folder, its output
    // in "output.txt".
    void Start()
    {
        std::vector<std::string> settings;
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (!std::string(*variable).starts_with("TREVASK_DATA_DIR="))
                settings.emplace_back(*variable);
        settings.push_back("TREVASK_DATA_DIR=" + dir.Path("data"));
        settings.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> environment;
        for (std::string& setting : settings)
            environment.push_back(setting.data());
        environment.push_back(nullptr);
        const std::string output = dir.Path("output.txt");
        char* arguments[] = {const_cast<char*>(TREVASK_PROGRAM), nullptr};

        program = ::fork();
        if (program == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(TREVASK_PROGRAM, arguments, environment.data());
            ::_exit(127);
        }
    }

    // What the program wrote, for a failure's message.
    std::string Output() const { return "the program's output:\n" + ReadFileBytes(dir.Path("output.txt")); }

    // Waits until the program has opened its port, or with the warning at the start until
    // its M server runs (false when it ended or took too long).
    bool Started()
    {
        for (const Clock::time_point end = Clock::now() + 180s; Clock::now() < end; std::this_thread::sleep_for(50ms)) {
            if (GetParam().warningAtStart ? !MServers(program).empty() : Exclusive(held))
                return true;
            if (::waitpid(program, &status, WNOHANG) == program) {
                program = 0;
                return false;
            }
        }
        return false;
    }

    // Waits for the program's end; false when it did not end in time.
    bool Ended()
    {
        for (const Clock::time_point end = Clock::now() + 60s; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (::waitpid(program, &status, WNOHANG) == program) {
                program = 0;
                return true;
            }
        return false;
    }

    TempWorkingDir dir;
    TPtyPair pty;
    int held = -1;
    pid_t program = 0;
    int status = 0;
};

TEST_P(ProgramSignal, EndsTheProgramAsTheCloseMenuItemDoes)
{
    Start();
    ASSERT_GT(program, 0);
    ASSERT_TRUE(Started()) << Output();
    const std::vector<pid_t> servers = MServers(program);
    ASSERT_FALSE(servers.empty()) << "no M server runs";

    ASSERT_EQ(::kill(program, GetParam().signal), 0);
    ASSERT_TRUE(Ended()) << "the program did not end\n" << Output();

    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << Output();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << Output();
    EXPECT_FALSE(Exclusive(held)) << "the port was not closed: the terminal is still exclusive";
    const int reopened = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(reopened, 0) << std::strerror(errno);
    EXPECT_EQ(::flock(reopened, LOCK_EX | LOCK_NB), 0) << "the port's lock is still held";
    ::close(reopened);
    std::vector<pid_t> left = servers;
    for (const Clock::time_point end = Clock::now() + 10s; !left.empty() && Clock::now() < end;
         std::this_thread::sleep_for(20ms))
        std::erase_if(left, [](pid_t Pid) { return !Running(Pid); });
    EXPECT_TRUE(left.empty()) << left.size() << " M server processes left, the first " << left.front();
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(App, ProgramSignal,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM, false}, SignalCase{"SIGHUP", SIGHUP, false},
                                           SignalCase{"SIGTERM_DuringTheStartsWarning", SIGTERM, true}),
                         NamedBy(&SignalCase::name));

} // namespace
