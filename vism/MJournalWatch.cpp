/*
 * Removes a namespace's old journal files while the process runs, on a thread woken by inotify
 * whenever a file is moved into a watched folder. WatchJournalSwitches keeps one JournalWatcher
 * per process, and Watch records each folder's watch descriptor in a map that it shares with the
 * thread under a mutex. The thread reads events and looks up their folder; for a name starting
 * with mumps.mjl_ it calls RemoveOldJournals.
 */
#include "vism/MJournalWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "vism/MDatabase.h"
#include "vism/MServerError.h"

namespace fs = std::filesystem;

namespace {

class JournalWatcher {
public:
    // startError_ keeps the errno of inotify_init1, so that each later Watch can report why
    // nothing is watched; the reading thread starts only when the descriptor is valid.
    JournalWatcher() : fd_(inotify_init1(IN_CLOEXEC)), startError_(errno)
    {
        if (fd_ >= 0)
            std::thread([this] { Run(); }).detach();
    }

    void Watch(const fs::path& Dir)
    {
        if (fd_ < 0) {
            Complain(Dir, "inotify_init1", startError_);
            return;
        }
        const int watch = inotify_add_watch(fd_, Dir.c_str(), IN_MOVED_TO);
        if (watch < 0) {
            Complain(Dir, "inotify_add_watch", errno);
            return;
        }
        std::lock_guard lock(mutex_);
        // inotify returns the same descriptor for a folder already watched, so watching again
        // overwrites its entry rather than adding one.
        dirs_[watch] = Dir;
    }

private:
    static void Complain(const fs::path& Dir, const char* Call, int Error)
    {
        SayAboutDatabase("cannot watch the journal of " + Dir.string() + " (" + Call + ": " + strerror(Error) +
                         "); old journal files are removed at the next start");
    }

    // Runs until the process ends.
    void Run()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Each event is its fixed header followed by len bytes of name, so the next event
                // starts sizeof(inotify_event) + len bytes further on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                Handle(*event);
            }
        }
    }

    void Handle(const inotify_event& Event)
    {
        fs::path dir;
        {
            std::lock_guard lock(mutex_);
            if ((Event.mask & IN_IGNORED) != 0) { // the folder is gone
                dirs_.erase(Event.wd);
                return;
            }
            const auto found = dirs_.find(Event.wd);
            if (found == dirs_.end())
                return;
            dir = found->second;
        }
        if (Event.len == 0 || std::string_view(Event.name).rfind("mumps.mjl_", 0) != 0)
            return;
        try {
            RemoveOldJournals(dir);
        } catch (const std::exception& E) {
            // A failure is reported only while the folder still exists.
            if (std::error_code error; fs::exists(dir, error))
                SayAboutDatabase(E.what());
        }
    }

    int fd_;
    int startError_;
    std::mutex mutex_;
    std::map<int, fs::path> dirs_;
};

} // namespace

void WatchJournalSwitches(const fs::path& Dir)
{
    // Never destroyed: its thread runs as long as the process. A child forked from a
    // process that watched gets a watcher of its own, the parent's thread not being in it.
    static std::mutex guard;
    static JournalWatcher* watcher = nullptr;
    static pid_t owner = 0;
    std::lock_guard lock(guard);
    if (watcher == nullptr || owner != getpid()) {
        watcher = new JournalWatcher;
        owner = getpid();
    }
    watcher->Watch(Dir);
}
