#pragma once
// For runs that could hang their server for good: while a watchdog lives, it kills the
// server (SIGKILL) once Timeout has passed, so the run ends with a lost server and the
// test fails instead of blocking the suite.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TServerWatchdog {
public:
    TServerWatchdog(pid_t Server, std::chrono::milliseconds Timeout)
    {
        thread_ = std::thread([this, Server, Timeout] {
            std::unique_lock lock(mutex_);
            if (!stop_.wait_for(lock, Timeout, [this] { return stopped_; }) && Server > 0) {
                fired_ = true;
                kill(Server, SIGKILL);
            }
        });
    }
    ~TServerWatchdog() { Stop(); }
    TServerWatchdog(const TServerWatchdog&) = delete;
    TServerWatchdog& operator=(const TServerWatchdog&) = delete;

    // Ends the watch; true when the server had to be killed.
    bool Stop()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stop_.notify_one();
        if (thread_.joinable())
            thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread thread_;
};
