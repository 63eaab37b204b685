/*
 * Sends unhandled exceptions to a hook kept under a mutex or else to the message box, and turns
 * SIGTERM and SIGHUP into a call on the event loop: the handler writes one byte to a pipe, and a
 * socket notifier on the pipe's read end drains it and runs Close.
 */
#include "toolkit/Application.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>
#include <utility>

#include "toolkit/Dialogs.h"
#include "toolkit/SysUtils.h"
#include "toolkit/Win1252.h"

namespace Application {

namespace {
std::mutex hookMutex;
TExceptionHook exceptionHook;

// The signal handler only writes the signal's number to this pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};

void ForwardSignal(int Signal)
{
    // The saved errno is put back so the interrupted code sees its own; write is
    // async-signal-safe, and on the non-blocking pipe a full buffer drops the byte instead of
    // blocking the handler.
    const int saved = errno;
    const char number = static_cast<char>(Signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}
} // namespace

void HandleException(TObject* Sender, const std::exception& E)
{
    if (dynamic_cast<const EAbort*>(&E) != nullptr)
        return;
    // The hook is copied under the lock and called outside it, so a hook may itself call
    // SetExceptionHook without deadlocking.
    TExceptionHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = exceptionHook;
    }
    if (hook) {
        hook(Sender, E);
        return;
    }
    ShowExceptionMessage(ToScreen(ExceptionMessage(E)));
}

void HandleCurrentException(TObject* Sender)
{
    try {
        // Rethrows the exception in flight, so this is only valid inside a catch block; anything
        // not derived from std::exception is reported as "Unknown exception".
        throw;
    } catch (const std::exception& e) {
        HandleException(Sender, e);
    } catch (...) {
        HandleException(Sender, std::runtime_error("Unknown exception"));
    }
}

TExceptionHook SetExceptionHook(TExceptionHook Hook)
{
    std::lock_guard lock(hookMutex);
    return std::exchange(exceptionHook, std::move(Hook));
}

void CloseOnTerminationSignals(std::function<void()> Close)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [Close = std::move(Close)] {
        char numbers[16];
        // Drains every queued byte until the non-blocking read finds the pipe empty, so signals
        // that arrive together lead to a single Close call.
        while (::read(signalPipe[0], numbers, sizeof numbers) > 0) {
        }
        Close();
    });
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

} // namespace Application
