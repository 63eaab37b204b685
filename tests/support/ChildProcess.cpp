/*
 * Runs test code in forked children and carries its text result back over a pipe. StartChild forks
 * and keeps the read end in the parent; the child writes whatever Body returned and exits, and
 * FinishChild drains the pipe, reaps the child and returns either that text or a description of an
 * abnormal end. The identity helpers change the calling process for good, so they belong inside
 * Body.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

std::string RunInChild(const std::function<std::string()>& Body)
{
    return FinishChild(StartChild(Body));
}

TChild StartChild(const std::function<std::string()>& Body)
{
    int channel[2];
    // A failed pipe or fork is reported as a negative Pid holding -errno with Channel -1;
    // FinishChild turns that back into strerror text and never reads the channel.
    if (::pipe(channel) != 0)
        return {-errno, -1};
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return {-error, -1};
    }
    // In the child, _exit skips the atexit handlers and stdio flushes copied from the parent, and
    // exit code 2 marks a failed write so FinishChild reports it instead of a cut-off text.
    if (child == 0) {
        ::close(channel[0]);
        const std::string outcome = Body();
        for (size_t done = 0; done < outcome.size();) {
            const ssize_t written = ::write(channel[1], outcome.data() + done, outcome.size() - done);
            if (written <= 0)
                ::_exit(2);
            done += static_cast<size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent closed its write end just above, so FinishChild's read loop reaches end of file
    // once the child's copy closes at exit.
    return {child, channel[0]};
}

std::string FinishChild(TChild Child)
{
    if (Child.Pid < 0)
        return std::string("starting the child: ") + std::strerror(-Child.Pid);
    std::string outcome;
    char buffer[256];
    // Reads until read returns 0; EINTR retries, and any other error stops with what arrived so
    // far.
    for (ssize_t got; (got = ::read(Child.Channel, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        outcome.append(buffer, static_cast<size_t>(got));
    }
    ::close(Child.Channel);
    int status = 0;
    // The status decides the answer: a child whose Body returned "bad" exits 0 and "bad" comes
    // back, while one killed by SIGKILL gives "the child was ended by signal 9".
    while (::waitpid(Child.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "the child exited with " + std::to_string(WEXITSTATUS(status));
    return outcome;
}

std::string RunUnprivileged()
{
    if (!RunningAsRoot())
        return {};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr)
        return "no user \"nobody\"";
    // Supplementary groups and the group id are changed while still root, because after setuid the
    // process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        return std::string("dropping root: ") + std::strerror(errno);
    return {};
}

std::string RunAsGroupMember(uid_t User, gid_t Group)
{
    // The group id is set to the number User itself, and in the same order as above for the same
    // reason.
    if (::setgroups(1, &Group) != 0 || ::setgid(User) != 0 || ::setuid(User) != 0)
        return std::string("becoming user ") + std::to_string(User) + ": " + std::strerror(errno);
    return {};
}

bool RunningAsRoot()
{
    return ::geteuid() == 0;
}
