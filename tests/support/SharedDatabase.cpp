/*
 * Starts and supervises GT.CM server processes for the tests, finds free TCP ports and runs the
 * shared-database script for both sides of a served database. TServedDatabase picks a free port,
 * runs the script's server side, takes the first line the script printed as the start command and
 * hands it to a TGtcmServer. TryStart runs that command through a shell, reads the server's
 * process id from its log, starts a watcher shell fed by a pipe, and then polls until the port
 * answers. Stop and Kill both go through End, which stands the watcher down first and signals the
 * server only while its id still names a gtcm_gnp_server process. Another process can take a port
 * between FreePort and the server binding it, so TryStart and the constructor treat that case as a
 * reason to try again.
 */
#include "support/SharedDatabase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/MDirect.h"
#include "support/TempWorkingDir.h"
#include "vism/ChildProcess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace shareddb {
namespace {

using Clock = std::chrono::steady_clock;

// Every error this file throws is built here, so each message carries the same "shared database: "
// prefix.
std::runtime_error Failure(const std::string& What)
{
    return std::runtime_error("shared database: " + What);
}


// True only when a TCP connect to Host:Port succeeds straight away. A failed socket() and a
// refused connection both give false, and the socket is closed in every case, so a probe leaves no
// descriptor open.
bool Listens(const char* Host, int Port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(Port));
    inet_pton(AF_INET, Host, &address.sin_addr);
    const bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return connected;
}

// The GT.CM server's log starts with its command line and "[pid : N]".
pid_t ProcessIdInLog(const std::string& Log)
{
    const std::string mark = "[pid : ";
    // rfind takes the last mark, so when the log holds several starts the newest process id is
    // read. atol stops at the first non-digit, so "[pid : 1234]" gives 1234. Without a mark the
    // result is 0, which TryStart reads as "not written yet".
    const size_t at = Log.rfind(mark);
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atol(Log.c_str() + at + mark.size()));
}

bool IsGtcmServer(pid_t Pid)
{
    // cmdline holds the arguments separated by NUL bytes; the search matches the name anywhere in
    // them. A process id reused by a program without that name gives false.
    return ReadFileBytes("/proc/" + std::to_string(Pid) + "/cmdline").find("gtcm_gnp_server") != std::string::npos;
}

// Polls every 5 ms. The result is true once ProcessRuns reports the process gone or a zombie, and
// false when Timeout passes first; a process that has already ended gives true even with a zero
// Timeout.
bool WaitUntilEnded(pid_t Pid, std::chrono::milliseconds Timeout)
{
    const auto deadline = Clock::now() + Timeout;
    while (ProcessRuns(Pid)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A shell that waits for a line on its standard input and, when the input ends without one
// (the test program has ended), stops the server. It runs in a session of its own, so
// nothing that ends the test program ends it.
pid_t SpawnWatcher(pid_t Server, int Input)
{
    TProcessSpec spec;
    spec.Program = "/bin/sh";
    // read -r fails only at end of input, so the kill runs when every write end of the pipe has
    // closed without a line. A newline from StandDownWatcher makes read succeed, and the shell
    // then exits without killing.
    spec.Arguments = {"-c", "read -r line || kill -TERM " + std::to_string(Server)};
    spec.Environment = EnvironmentWith({});
    spec.Descriptors = {{0, Input}, {1, -1}};
    return SpawnProcess(spec);
}

} // namespace

// Binding port 0 lets the kernel choose an unused port, and getsockname reads the choice back. The
// socket is then closed, so the port is free only at that moment.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0)
        close(fd);
    if (!bound)
        throw Failure("cannot find a free port");
    return ntohs(address.sin_port);
}

ScriptResult RunScript(const std::vector<std::string>& Arguments, const std::vector<std::string>& Environment)
{
    return scripts::RunScript("shared-database", Arguments, Environment);
}

// Unlike FreePort, the socket stays bound and listening until the destructor runs, so connects
// succeed and the script sees the port as taken. A throwing constructor gets no destructor, so the
// socket is closed here before the throw.
THeldPort::THeldPort()
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd_ >= 0)
            close(fd_);
        throw Failure("cannot listen on a free port");
    }
    port_ = ntohs(address.sin_port);
}

THeldPort::~THeldPort()
{
    close(fd_);
}

bool ProcessRuns(pid_t Pid)
{
    const std::string stat = ReadFileBytes("/proc/" + std::to_string(Pid) + "/stat");
    // pid (name) state ...: the name may hold blanks and parentheses, the state follows the last ')'.
    const size_t close = stat.rfind(')');
    // The state sits two bytes after the last ')'. For "42 (a) b) S 1" that is 'S'. A file that is
    // missing or ends too soon, such as "1 (x)", gives false.
    if (close == std::string::npos || close + 2 >= stat.size())
        return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

TGtcmServer::TGtcmServer(std::string Command, fs::path Log, int Port)
    : command_(std::move(Command)), log_(std::move(Log)), port_(Port)
{
}

TGtcmServer::~TGtcmServer()
{
    Stop();
}

bool TGtcmServer::TryStart()
{
    // One server per object: pid_ is nonzero from a successful start until End resets it.
    if (pid_ != 0)
        throw Failure("the GT.CM server runs already");
    TProcessSpec spec;
    spec.Program = "/bin/sh";
    spec.Arguments = {"-c", command_};
    spec.Environment = EnvironmentWith({});
    // The shell puts the server in the background and then ends, so this returns once the command
    // has finished, or after at most 60 s.
    const TProcessResult started = RunProcess(spec, "", 60s);
    // A nonzero exit whose output says " is taken by " is the script refusing a port held by
    // someone else. Returning false lets the caller pick another port instead of failing.
    if (!started.TimedOut && started.Status != 0 && started.Output.find(" is taken by ") != std::string::npos)
        return false;
    if (started.TimedOut || started.Status != 0)
        throw Failure("the GT.CM server command failed: " + command_ + "\n" + started.Output);
    // The server writes its process id, and why it cannot serve, in its log.
    const auto deadline = Clock::now() + 10s;
    std::string log = ReadFileBytes(log_.string());
    // Polls the log every 5 ms. The same 10 s deadline also bounds the listen wait below, so both
    // waits together take at most 10 s.
    while (ProcessIdInLog(log) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        log = ReadFileBytes(log_.string());
    }
    pid_ = ProcessIdInLog(log);
    if (pid_ <= 0)
        throw Failure("the GT.CM server did not start: " + log + "\n" + started.Output);
    // The watcher starts before the listen wait, so the server is still stopped if the test
    // program dies while waiting.
    Watch();
    // Whoever answers on the port, the server itself must still run without an error: when
    // another process had taken the port, the server has said so and ended.
    bool listening = false;
    // Stops when the server ends, when the port answers or at the deadline. The assignment inside
    // the condition keeps whether the last probe connected.
    while (ProcessRuns(pid_) && !(listening = Listens(ServerHost, port_)) && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    log = ReadFileBytes(log_.string());
    if (listening && ProcessRuns(pid_) && log.find("-E-") == std::string::npos)
        return true;
    // Stopping before deciding leaves no server or watcher behind, on both the false path and the
    // throwing path.
    Stop();
    // "Address already in use" means someone bound the port between FreePort and this start, so
    // false asks for another port.
    if (log.find("Address already in use") != std::string::npos)
        return false;
    throw Failure("the GT.CM server does not serve on port " + std::to_string(port_) + ": " + log);
}

void TGtcmServer::Watch()
{
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs this process runs. The watcher sees end of input
    // once this process's write end closes, including when this process dies.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        Stop();
        throw Failure("cannot make a pipe");
    }
    try {
        watcherPid_ = SpawnWatcher(pid_, fds[0]);
    } catch (...) {
        // When spawning throws, both ends are closed and the server is stopped, so a failed Watch
        // leaves no unwatched server.
        close(fds[0]);
        close(fds[1]);
        Stop();
        throw;
    }
    close(fds[0]);
    watcherPipe_ = fds[1];
}

void TGtcmServer::StandDownWatcher()
{
    if (watcherPipe_ >= 0) {
        (void)!write(watcherPipe_, "\n", 1);
        close(watcherPipe_);
        watcherPipe_ = -1;
    }
    if (watcherPid_ > 0)
        EndProcess(watcherPid_, 5s);
    watcherPid_ = 0;
}

void TGtcmServer::End(int Signal)
{
    // The watcher is stood down first, so it cannot send its own SIGTERM later to an id that may
    // have been reused.
    StandDownWatcher();
    // The process id is checked to be the server's still, so no other process is signalled.
    if (pid_ > 0 && ProcessRuns(pid_) && IsGtcmServer(pid_)) {
        kill(pid_, Signal);
        // If Signal has not ended the server within 10 s, SIGKILL follows with 5 s more to wait.
        // pid_ is cleared whatever happened, so TryStart can run again.
        if (!WaitUntilEnded(pid_, 10s)) {
            kill(pid_, SIGKILL);
            WaitUntilEnded(pid_, 5s);
        }
    }
    pid_ = 0;
}

void TGtcmServer::Stop()
{
    End(SIGTERM);
}

void TGtcmServer::Kill()
{
    End(SIGKILL);
}

std::string GtcmServerCommand(int Port, const fs::path& Log)
{
    const std::string dist = mdirect::GtmDist();
    // env sets the variables for the server only. For example, port 6789 with log /t/s.gtcm.log
    // gives "env gtm_dist=D gtm_chset=M D/gtcm_gnp_server -service=6789 -log=/t/s.gtcm.log".
    return "env gtm_dist=" + dist + " gtm_chset=M " + dist + "/gtcm_gnp_server -service=" + std::to_string(Port) +
           " -log=" + Log.string();
}

std::string GtcmServerCommandAs(const std::string& User, int Port, const fs::path& Log)
{
    // setpriv sets the real and effective user and group ids to User's and clears supplementary
    // groups. The group comes from id -g, which the shell evaluates when the command runs.
    return "setpriv --reuid=" + User + " --regid=$(id -g " + User + ") --clear-groups " + GtcmServerCommand(Port, Log);
}

TServedDatabase::TServedDatabase(const fs::path& Dir) : databaseFile_(Dir / "sistemas.dat")
{
    // Five attempts, each on a new free port, because the port can be taken before the script or
    // the server gets to it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        const ScriptResult made = RunScript({"server", databaseFile_.string(), std::to_string(port_)});
        // A port taken meanwhile is refused, or left to the GT.CM server that took it.
        if ((made.exitCode == 1 && made.errors.find(" is taken by ") != std::string::npos) ||
            (made.exitCode == 0 && made.output.empty()))
            continue;
        if (made.exitCode != 0)
            throw Failure("the database machine's side failed: " + made.errors);
        // Only the first line of output is the start command.
        command_ = made.output.substr(0, made.output.find('\n'));
        // Replacing server_ destroys the previous attempt's server object, whose destructor stops
        // anything it left running.
        server_ = std::make_unique<TGtcmServer>(command_, Log(), port_);
        if (server_->TryStart())
            return;
    }
    throw Failure("no free port for the GT.CM server");
}

TServedDatabase::~TServedDatabase()
{
    Stop();
}

fs::path TServedDatabase::GlobalDirectory() const
{
    // replace_extension works on a copy: /d/sistemas.dat gives /d/sistemas.gld here and
    // /d/sistemas.gtcm.log in Log.
    return fs::path(databaseFile_).replace_extension(".gld");
}

fs::path TServedDatabase::Log() const
{
    return fs::path(databaseFile_).replace_extension(".gtcm.log");
}

void TServedDatabase::Start()
{
    // Start keeps the constructor's port and does not retry, since the printed command names that
    // port.
    if (!server_->TryStart())
        throw Failure("port " + std::to_string(port_) + " was taken by another process");
}

void TServedDatabase::Stop()
{
    if (server_)
        server_->Stop();
}

void TServedDatabase::Kill()
{
    server_->Kill();
}

void TServedDatabase::AddWorkstation(const fs::path& DataDir, const std::string& NameSpace) const
{
    const std::string server = std::string(ServerHost) + ":" + std::to_string(port_);
    const ScriptResult result = RunScript({"workstation", NameSpace, server, databaseFile_.string()},
                                          {"TREVASK_DATA_DIR=" + DataDir.string()});
    if (result.exitCode != 0)
        throw Failure("the workstation's side failed: " + result.errors);
}

} // namespace shareddb
