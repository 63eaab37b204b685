#pragma once
// Windows event objects: a flag, and the doorbells of the threads waiting on it, which a
// Set rings. Setting or resetting an event nobody waits on makes no system call; a wait
// blocks in poll() on its own doorbell together with the devices it watches.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/CommHandles.h"
#include "platform/CommWait.h"

namespace WinComm {

class TEventObject final : public TKernelObject {
public:
    static std::shared_ptr<TEventObject> Create(bool ManualReset, bool InitialState);
    TEventObject(const TEventObject&) = delete;
    TEventObject& operator=(const TEventObject&) = delete;

    void Set();
    void Reset();
    // True when signalled; an automatic-reset event is reset by the one who acquires it.
    bool TryAcquire();

    // A transfer pending on this event makes its waiters watch Source until it completes.
    void Attach(const std::shared_ptr<TWaitSource>& Source);
    void Detach(const TWaitSource* Source);

    // For a wait: the sources to watch, and the waiter's doorbell, rung by every Set and
    // Attach until it is removed.
    std::vector<std::shared_ptr<TWaitSource>> Sources();
    void AddWaiter(int Doorbell);
    void RemoveWaiter(int Doorbell);

private:
    explicit TEventObject(bool ManualReset);

    const bool manualReset_;
    std::mutex mutex_;
    bool signalled_ = false;
    std::vector<std::weak_ptr<TWaitSource>> sources_;
    TDoorbells waiters_;
};

// WaitForMultipleObjects with WaitAll false: WAIT_OBJECT_0 + the lowest index among the
// signalled events, WAIT_TIMEOUT, or WAIT_FAILED with the thread's last error set.
DWORD WaitForEvents(const std::vector<std::shared_ptr<TEventObject>>& Events, DWORD Milliseconds);

} // namespace WinComm
