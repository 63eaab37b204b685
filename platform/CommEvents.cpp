/*
 * Emulates Windows event objects and an any-of wait over poll(). Each event keeps a signalled
 * flag, weak links to the wait sources of transfers pending on it, and the doorbells of threads
 * now waiting; Set and Attach ring those doorbells. WaitForEvents registers its thread's doorbell
 * on every event, tries to acquire them in order, then polls the doorbell with each source's
 * descriptor and deadline, lets each source finish its part, and loops. Each event's state is
 * guarded by its own mutex.
 */
#include "platform/CommEvents.h"

#include <algorithm>
#include <cerrno>

#include "platform/CommErrors.h"

namespace WinComm {

std::shared_ptr<TEventObject> TEventObject::Create(bool ManualReset, bool InitialState)
{
    // The constructor is private, so make_shared cannot reach it; the initial state is set before
    // the pointer is shared, so no lock is needed.
    std::shared_ptr<TEventObject> event(new TEventObject(ManualReset));
    event->signalled_ = InitialState;
    return event;
}

TEventObject::TEventObject(bool ManualReset) : manualReset_(ManualReset) {}

void TEventObject::Set()
{
    std::lock_guard lock(mutex_);
    // Already signalled: the flag stays set until acquired or reset, so a waiter's next TryAcquire
    // finds it and no ring is needed.
    if (signalled_)
        return;
    signalled_ = true;
    waiters_.RingAll();
}

void TEventObject::Reset()
{
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool TEventObject::TryAcquire()
{
    std::lock_guard lock(mutex_);
    if (!signalled_)
        return false;
    // An automatic-reset event is consumed by its one acquirer, so only one of several waiters
    // returns with it.
    if (!manualReset_)
        signalled_ = false;
    return true;
}

void TEventObject::Attach(const std::shared_ptr<TWaitSource>& Source)
{
    std::lock_guard lock(mutex_);
    sources_.push_back(Source);
    waiters_.RingAll();
}

void TEventObject::Detach(const TWaitSource* Source)
{
    std::lock_guard lock(mutex_);
    auto found = std::find_if(sources_.begin(), sources_.end(), [Source](const std::weak_ptr<TWaitSource>& s) {
        return s.lock().get() == Source;
    });
    if (found != sources_.end())
        sources_.erase(found);
}

std::vector<std::shared_ptr<TWaitSource>> TEventObject::Sources()
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<TWaitSource>> sources;
    // Expired sources are skipped here but stay in the list until detached.
    for (const std::weak_ptr<TWaitSource>& weak : sources_)
        if (std::shared_ptr<TWaitSource> source = weak.lock())
            sources.push_back(std::move(source));
    return sources;
}

void TEventObject::AddWaiter(int Doorbell)
{
    std::lock_guard lock(mutex_);
    waiters_.Add(Doorbell);
}

void TEventObject::RemoveWaiter(int Doorbell)
{
    std::lock_guard lock(mutex_);
    waiters_.Remove(Doorbell);
}

namespace {

std::vector<std::shared_ptr<TWaitSource>> SourcesOf(const std::vector<std::shared_ptr<TEventObject>>& Events)
{
    std::vector<std::shared_ptr<TWaitSource>> all;
    // A source attached to several events is kept once, so it is prepared and finished once per
    // poll.
    for (const std::shared_ptr<TEventObject>& event : Events)
        for (std::shared_ptr<TWaitSource>& source : event->Sources())
            if (std::find(all.begin(), all.end(), source) == all.end())
                all.push_back(std::move(source));
    return all;
}

} // namespace

DWORD WaitForEvents(const std::vector<std::shared_ptr<TEventObject>>& Events, DWORD Milliseconds)
{
    const int doorbell = ThreadDoorbell();
    if (doorbell < 0) {
        SetThreadLastError(WindowsErrorFromErrno(errno));
        return WAIT_FAILED;
    }
    std::optional<TTimePoint> until;
    if (Milliseconds != INFINITE)
        until = TClock::now() + std::chrono::milliseconds(Milliseconds);
    const auto stopWaiting = [&] {
        for (const std::shared_ptr<TEventObject>& event : Events)
            event->RemoveWaiter(doorbell);
    };
    bool expired = false;
    for (;;) {
        // Registered before the events are looked at, so a Set from now on rings; and
        // before the sources are gathered, so a transfer attached meanwhile rings too.
        for (const std::shared_ptr<TEventObject>& event : Events)
            event->AddWaiter(doorbell);
        // Checked in index order and stopped at the first success, so the lowest signalled index
        // wins and at most one automatic-reset event is consumed.
        for (size_t i = 0; i < Events.size(); ++i) {
            if (Events[i]->TryAcquire()) {
                stopWaiting();
                return WAIT_OBJECT_0 + static_cast<DWORD>(i);
            }
        }
        // Tested only after a pass over the events: with 0 ms the sources are still polled once
        // and the events looked at twice before WAIT_TIMEOUT.
        if (expired) {
            stopWaiting();
            return WAIT_TIMEOUT;
        }

        const std::vector<std::shared_ptr<TWaitSource>> sources = SourcesOf(Events);
        std::vector<pollfd> polls = {{doorbell, POLLIN, 0}};
        std::optional<TTimePoint> wake = until;
        for (const std::shared_ptr<TWaitSource>& source : sources) {
            pollfd poll{-1, 0, 0};
            std::optional<TTimePoint> deadline;
            source->PrepareWait(doorbell, poll, deadline);
            polls.push_back(poll);
            if (deadline && (!wake || *deadline < *wake))
                wake = deadline;
        }

        const int ready = ::poll(polls.data(), polls.size(), PollTimeout(wake));
        // Saved at once, before the calls below can change errno.
        const int pollError = errno;
        CountWaitWakeup();

        // Doorbells come off before FinishWait, which may set an event; the next pass registers
        // again before TryAcquire, so such a Set is still seen.
        stopWaiting();
        if (ready > 0 && (polls[0].revents & POLLIN))
            ClearDoorbell(doorbell);
        for (size_t i = 0; i < sources.size(); ++i)
            sources[i]->FinishWait(doorbell, ready > 0 ? polls[i + 1].revents : 0);
        if (ready < 0 && pollError != EINTR) {
            SetThreadLastError(WindowsErrorFromErrno(pollError));
            return WAIT_FAILED;
        }
        // An interrupted poll (EINTR) goes round again like any wake-up.
        expired = until && TClock::now() >= *until;
    }
}

} // namespace WinComm
