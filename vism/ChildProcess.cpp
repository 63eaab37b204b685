/*
 * Starts child processes by fork and exec, placing the requested descriptors in the child and
 * reporting an exec failure back through a close-on-exec pipe. TWatchedChild reaps its child on a
 * thread of its own, shares the status with waiters through a mutex and condition variable, and
 * signals through a pidfd. The free functions instead poll waitpid by pid, and RunProcess pumps
 * standard input and output through poll until the child's output ends or the deadline passes.
 */
#include "vism/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "vism/MServerError.h"

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors passed to a child are first copied above this, so a dup2 in the child
// never has the same source and target (which would keep close-on-exec set).
constexpr int HighDescriptor = 64;

// Our descriptors copied above HighDescriptor for a child to take over; closed with this.
class PassedDescriptors {
public:
    PassedDescriptors() = default;
    ~PassedDescriptors()
    {
        for (const auto& [childFd, copy] : placements_)
            if (copy >= 0)
                close(copy);
    }
    PassedDescriptors(const PassedDescriptors&) = delete;
    PassedDescriptors& operator=(const PassedDescriptors&) = delete;

    // OurFd -1 is recorded as -1 and becomes /dev/null in the child. If a later Add throws, the
    // destructor closes the copies already made.
    void Add(int ChildFd, int OurFd)
    {
        int copy = -1;
        if (OurFd >= 0) {
            // The copy is close-on-exec and at least 64, so it never leaks through an exec; in the
            // child, dup2 onto ChildFd gives a target without that flag.
            copy = fcntl(OurFd, F_DUPFD_CLOEXEC, HighDescriptor);
            if (copy < 0)
                throw EMServer(Format("Cannot pass a descriptor to a child process: %s", strerror(errno)));
        }
        placements_.emplace_back(ChildFd, copy);
    }

    // In the child, before exec: only system calls. False when one failed.
    bool PlaceInChild() const
    {
        // The copies are at least 64, and exec closes them because they keep close-on-exec.
        for (const auto& [childFd, copy] : placements_) {
            int source = copy;
            // The /dev/null descriptor has no close-on-exec flag; if open already returned
            // ChildFd, dup2 does nothing and the descriptor is kept.
            if (source < 0 && (source = open("/dev/null", O_RDWR)) < 0)
                return false;
            if (dup2(source, childFd) < 0)
                return false;
            if (copy < 0 && source != childFd)
                close(source);
        }
        return true;
    }

private:
    std::vector<std::pair<int, int>> placements_; // child fd, our copy (-1: /dev/null)
};

// The pointers point into Texts, which must outlive the list; the trailing null ends argv and envp
// as execve needs, and the const_cast only fits execve's signature.
std::vector<char*> PointerList(const std::vector<std::string>& Texts)
{
    std::vector<char*> pointers;
    for (const auto& text : Texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

void CloseIfOpen(int& Fd)
{
    if (Fd >= 0)
        close(Fd);
    // Setting -1 makes a second call a no-op; RunProcess relies on this and also tests the value
    // to choose how many descriptors to poll.
    Fd = -1;
}

// The child's side of SpawnProcess, between fork and exec: system calls only (the
// parent's other threads may hold any lock). Reports a failure's errno on ErrorFd.
[[noreturn]] void BecomeChild(const TProcessSpec& Spec, const PassedDescriptors& Passed, int FirstFree, pid_t Parent,
                              char* const* Argv, char* const* Envp, int ErrorFd)
{
    // Every signal was blocked at fork, so none of the parent's handlers can run before this
    // reset; the calls for SIGKILL and SIGSTOP fail and change nothing.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &byDefault, nullptr);
    setsid();
    bool ready = true;
    if (Spec.EndWithParent) {
        // The death signal follows the thread that forked. If the parent died before this line,
        // getppid no longer matches and the child reports a failure instead of running on.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before the line above.
        ready = getppid() == Parent;
    }
    // Each step runs only if all earlier ones succeeded; after a failure the child skips exec and
    // reports errno.
    ready = ready && Passed.PlaceInChild();
    // The error report must survive until exec, which closes all these.
    ready = ready && close_range(static_cast<unsigned>(FirstFree), ~0u, CLOSE_RANGE_CLOEXEC) == 0;
    ready = ready && (Spec.WorkingDirectory.empty() || chdir(Spec.WorkingDirectory.c_str()) == 0);
    sigset_t none;
    sigemptyset(&none);
    // The mask that was filled before fork is cleared only now, right before exec, after every
    // handler was reset.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (ready)
        execve(Spec.Program.c_str(), Argv, Envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t reported = write(ErrorFd, &error, sizeof error);
    // _exit skips the atexit handlers and stdio buffers copied from the parent; 127 is the usual
    // status for a program that could not be run.
    _exit(127);
}

} // namespace

pid_t SpawnProcess(const TProcessSpec& Spec)
{
    PassedDescriptors passed;
    // firstFree is one past the highest child descriptor and at least 3: for child descriptors 0,
    // 1 and 2 it is 3.
    int firstFree = 3;
    for (const auto& [childFd, ourFd] : Spec.Descriptors) {
        passed.Add(childFd, ourFd);
        firstFree = std::max(firstFree, childFd + 1);
    }
    std::vector<std::string> arguments{Spec.Program};
    arguments.insert(arguments.end(), Spec.Arguments.begin(), Spec.Arguments.end());
    const auto argv = PointerList(arguments);
    const auto envp = PointerList(Spec.Environment);
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0)
        throw EMServer(Format("Cannot create a pipe: %s", strerror(errno)));

    // No signal handler of ours may run in the child before it has reset them.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    // The child inherits this full mask, and the parent restores its own mask right after fork.
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        BecomeChild(Spec, passed, firstFree, parent, argv.data(), envp.data(), errorPipe[1]);
    // errno is saved before pthread_sigmask and close can change it.
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Closing the parent's write end leaves the child's copy as the only one; exec closes it, so
    // the read below then sees end of file.
    close(errorPipe[1]);
    if (pid < 0) {
        close(errorPipe[0]);
        throw EMServer(Format("Cannot start %s: %s", Spec.Program.c_str(), strerror(forkError)));
    }
    int childError = 0;
    ssize_t n;
    // No bytes mean exec succeeded; a full int is the child's errno. A read error other than EINTR
    // also counts as success.
    while ((n = read(errorPipe[0], &childError, sizeof childError)) < 0 && errno == EINTR) {
    }
    close(errorPipe[0]);
    if (n > 0) {
        // The child has already reported and ended, so it is reaped here and not left as a zombie.
        WaitForExit(pid, std::chrono::seconds(5));
        throw EMServer(Format("Cannot start %s: %s", Spec.Program.c_str(), strerror(childError)));
    }
    return pid;
}

// Shared by the object and its reaper thread, so a detached reaper can still store the status
// after the object is gone.
struct TWatchedChild::Reaped {
    std::mutex Mutex;
    std::condition_variable Ended;
    std::optional<int> Status;
};

TWatchedChild::TWatchedChild(pid_t Pid) : pid_(Pid), reaped_(std::make_shared<Reaped>())
{
    // By system call: the C library's header of this version lacks C linkage.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
    // Without a pidfd the child could not be signalled safely, so it is killed and reaped before
    // the throw; the destructor does not run after a throw from the constructor.
    if (pidfd_ < 0) {
        const int error = errno;
        kill(Pid, SIGKILL);
        ::WaitForExit(Pid, std::chrono::seconds(5));
        throw EMServer(Format("Cannot watch process %d: %s", static_cast<int>(Pid), strerror(error)));
    }
    reaper_ = std::thread([Pid, reaped = reaped_] {
        int status = 0;
        pid_t done;
        while ((done = waitpid(Pid, &status, 0)) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(reaped->Mutex);
        // A failed waitpid, for example one that finds the child already reaped elsewhere, is
        // stored as status 0; notify_all wakes every waiter.
        reaped->Status = done == Pid ? status : 0;
        reaped->Ended.notify_all();
    });
}

TWatchedChild::~TWatchedChild()
{
    // End(0) checks once without waiting, then waits up to 1 s after SIGTERM and up to 5 s after
    // SIGKILL, so destruction can block about 6 s.
    End(std::chrono::milliseconds(0));
    // A child that even SIGKILL has not ended yet is left to its reaper.
    if (WaitForExit(std::chrono::milliseconds(0)))
        reaper_.join();
    else
        reaper_.detach();
    // Closed after the reaper is settled; Signal must not be called after this.
    close(pidfd_);
}

std::optional<int> TWatchedChild::WaitForExit(std::chrono::milliseconds Timeout)
{
    std::unique_lock lock(reaped_->Mutex);
    // The predicate handles early and spurious wake-ups; nullopt is returned only if the status is
    // still unset at the timeout, and Timeout 0 is a non-blocking check.
    reaped_->Ended.wait_for(lock, Timeout, [&] { return reaped_->Status.has_value(); });
    return reaped_->Status;
}

void TWatchedChild::End(std::chrono::milliseconds Grace)
{
    // Signal 0 means no signal, only the Grace wait. For End(200ms): wait 200 ms, then SIGTERM and
    // up to 1 s, then SIGKILL and up to 5 s, stopping at the first step in which the child ends.
    for (const auto& [signal, wait] : {std::pair{0, Grace}, std::pair{SIGTERM, std::chrono::milliseconds(1000)},
                                       std::pair{SIGKILL, std::chrono::milliseconds(5000)}}) {
        if (signal != 0)
            Signal(signal);
        if (WaitForExit(wait))
            return;
    }
}

void TWatchedChild::Signal(int Signal)
{
    // Through the process's descriptor: once reaped, its id may be another's.
    syscall(SYS_pidfd_send_signal, pidfd_, Signal, nullptr, 0);
}

std::optional<int> WaitForExit(pid_t Pid, std::chrono::milliseconds Timeout)
{
    // The pause doubles from 50 µs (50, 100, ... 3200) and is then held at 5 ms; with Timeout 0
    // this makes one waitpid check.
    const auto deadline = Clock::now() + Timeout;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(Pid, &status, WNOHANG);
        if (done == Pid)
            return status;
        // ECHILD and any other error except EINTR mean there is no child to wait for, which counts
        // as ended with status 0; EINTR retries.
        if (done < 0 && errno != EINTR)
            return 0;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
    }
}

void EndProcess(pid_t Pid, std::chrono::milliseconds Grace)
{
    if (WaitForExit(Pid, Grace))
        return;
    kill(Pid, SIGTERM);
    if (WaitForExit(Pid, std::chrono::seconds(1)))
        return;
    kill(Pid, SIGKILL);
    // A child that SIGKILL has not ended within 5 s is left running unreaped.
    WaitForExit(Pid, std::chrono::seconds(5));
}

std::string DescribeWaitStatus(int Status)
{
    // Any status that is not a signal is read as an exit code.
    if (WIFSIGNALED(Status))
        return Format("killed by signal %d", WTERMSIG(Status));
    return Format("exit code %d", WEXITSTATUS(Status));
}

ssize_t WriteWithoutSigpipe(int Fd, const char* Data, size_t Size)
{
    sigset_t pipeSignal;
    sigset_t previousMask;
    sigset_t pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigpending(&pending);
    // A SIGPIPE already pending before this write is left alone, so it is delivered as before and
    // never consumed here.
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    // SIGPIPE raised by a write goes to the writing thread, so with it blocked here it stays
    // pending on this thread instead of ending the program.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    const ssize_t written = write(Fd, Data, Size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        // Take the SIGPIPE this write raised before unblocking, so it is never delivered.
        const timespec now{};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    // errno is restored because the mask and wait calls may change it after the write.
    errno = error;
    return written;
}

TProcessResult RunProcess(TProcessSpec Spec, const std::string& Input, std::chrono::milliseconds Timeout)
{
    int inputPipe[2];
    int outputPipe[2];
    if (pipe2(inputPipe, O_CLOEXEC) != 0)
        throw EMServer(Format("Cannot create a pipe: %s", strerror(errno)));
    if (pipe2(outputPipe, O_CLOEXEC) != 0) {
        close(inputPipe[0]);
        close(inputPipe[1]);
        throw EMServer(Format("Cannot create a pipe: %s", strerror(errno)));
    }
    // The child reads the read end as standard input and writes both output and error to one pipe,
    // so TProcessResult::Output holds them interleaved.
    Spec.Descriptors = {{0, inputPipe[0]}, {1, outputPipe[1]}, {2, outputPipe[1]}};
    pid_t pid = 0;
    try {
        pid = SpawnProcess(Spec);
    } catch (...) {
        for (int fd : {inputPipe[0], inputPipe[1], outputPipe[0], outputPipe[1]})
            close(fd);
        throw;
    }
    int toChild = inputPipe[1];
    int fromChild = outputPipe[0];
    // The parent drops its copies of the child's ends; otherwise end of file would never reach the
    // read loop once the child exits.
    close(inputPipe[0]);
    close(outputPipe[1]);
    // The non-blocking write takes only what fits, so the loop goes on reading output while a
    // large Input is fed; both sides never wait on full pipes.
    fcntl(toChild, F_SETFL, O_NONBLOCK);

    TProcessResult result;
    size_t sent = 0;
    // Empty input closes standard input at once, so the child sees end of file on its first read.
    if (Input.empty())
        CloseIfOpen(toChild);
    const auto deadline = Clock::now() + Timeout;
    while (fromChild >= 0) {
        // The remaining time is rounded down to whole milliseconds, and none left counts as a
        // timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.TimedOut = true;
            break;
        }
        pollfd fds[2] = {{fromChild, POLLIN, 0}, {toChild, POLLOUT, 0}};
        const int ready = poll(fds, toChild >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        // POLLERR or POLLHUP means the reader is gone; the write then fails with EPIPE and the
        // write end is closed.
        if (toChild >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = WriteWithoutSigpipe(toChild, Input.data() + sent, Input.size() - sent);
            if (n > 0)
                sent += static_cast<size_t>(n);
            // A short write keeps the end open for the next round, and EAGAIN or EINTR retries
            // there.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == Input.size())
                CloseIfOpen(toChild);
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            char buffer[4096];
            const ssize_t n = read(fromChild, buffer, sizeof buffer);
            if (n > 0)
                result.Output.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                CloseIfOpen(fromChild);
        }
    }
    CloseIfOpen(toChild);
    CloseIfOpen(fromChild);
    if (result.TimedOut) {
        kill(pid, SIGKILL);
        WaitForExit(pid, std::chrono::seconds(5));
        return result;
    }
    // The child may close its output before it exits, so its exit is awaited for the time still
    // left, or checked once when none is left; if it still runs, it counts as a timeout.
    const auto status = WaitForExit(pid, std::max<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()), std::chrono::milliseconds(0)));
    if (!status) {
        result.TimedOut = true;
        kill(pid, SIGKILL);
        WaitForExit(pid, std::chrono::seconds(5));
        return result;
    }
    result.Status = *status;
    return result;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& Settings)
{
    // An entry without '=' is its own whole name, because substr up to npos takes the full text.
    auto nameOf = [](const std::string& Entry) { return Entry.substr(0, Entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(Settings.begin(), Settings.end(),
                                          [&](const std::string& setting) { return nameOf(setting) == nameOf(text); });
        if (!replaced)
            result.push_back(text);
    }
    // Matching entries are dropped and the settings appended: with PATH=/bin and gtm_chset=UTF-8
    // in environ and {gtm_chset=M} given, the result is PATH=/bin, gtm_chset=M.
    result.insert(result.end(), Settings.begin(), Settings.end());
    return result;
}
