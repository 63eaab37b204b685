// The Windows serial calls over POSIX: handles, the per-thread last error, and overlapped
// transfers that complete at once, or pend on the caller's event until a wait on that
// event finds them done.
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/CommDevice.h"
#include "platform/CommDriver.h"
#include "platform/CommErrors.h"
#include "platform/CommEvents.h"
#include "platform/CommHandles.h"
#include "platform/CommOverlapped.h"

namespace WinComm {

namespace {

constexpr DWORD kMaxWaitObjects = 64; // MAXIMUM_WAIT_OBJECTS
// Largest count ReadFile accepts: the top of a signed 32-bit integer, 2147483647.
constexpr DWORD kMaxReadCount = 0x7FFFFFFF;

// Sets the thread's last error and returns FALSE, the failure shape every call below shares.
BOOL Fail(DWORD Error)
{
    SetThreadLastError(Error);
    return false;
}

// Maps each Windows call onto a handle-table lookup: OnDevice for synchronous device calls,
// Transfer for overlapped ones, and event objects for the event calls and waits. Errors go to the
// per-thread last error, read back by GetLastError.
class TPosixCommApi final : public TCommApi {
public:
    explicit TPosixCommApi(TCommDriver& Driver) : driver_(Driver) {}

    HANDLE CreateFileA(const std::string& FileName, DWORD, DWORD, DWORD, DWORD) override
    {
        // Whatever the access and share mode asked, a serial device opens for reading and
        // writing, exclusively, and is never created.
        std::string path;
        std::shared_ptr<TCommDevice> device;
        // DevicePathFor and TCommDevice::Open both report a Windows error code, ERROR_SUCCESS
        // meaning go on; a handle is added only once the device is open.
        DWORD error = DevicePathFor(FileName, path);
        if (error == ERROR_SUCCESS)
            error = TCommDevice::Open(path, driver_, device);
        if (error != ERROR_SUCCESS) {
            SetThreadLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        return AddHandle(device);
    }

    BOOL CloseHandle(HANDLE Object) override
    {
        // The handle leaves the table first, so later lookups on it fail; an event is then just
        // dropped, while a device is also closed.
        std::shared_ptr<TKernelObject> object = RemoveHandle(Object);
        if (!object)
            return Fail(ERROR_INVALID_HANDLE);
        if (auto device = std::dynamic_pointer_cast<TCommDevice>(object))
            device->Close();
        return true;
    }

    BOOL SetupComm(HANDLE File, DWORD InQueue, DWORD OutQueue) override
    {
        return OnDevice(File, [&](TCommDevice& d) { return d.Setup(InQueue, OutQueue); });
    }

    BOOL SetCommState(HANDLE File, const DCB& Dcb) override
    {
        return OnDevice(File, [&](TCommDevice& d) { return d.SetState(Dcb); });
    }

    BOOL GetCommState(HANDLE File, DCB& Dcb) override
    {
        return OnDevice(File, [&](TCommDevice& d) { return d.GetState(Dcb); });
    }

    BOOL SetCommTimeouts(HANDLE File, const COMMTIMEOUTS& Timeouts) override
    {
        return OnDevice(File, [&](TCommDevice& d) { return d.SetTimeouts(Timeouts); });
    }

    BOOL SetCommMask(HANDLE File, DWORD EventMask) override
    {
        return OnDevice(File, [&](TCommDevice& d) { return d.SetMask(EventMask); });
    }

    BOOL WaitCommEvent(HANDLE File, DWORD* EventMask, OVERLAPPED* Overlapped) override
    {
        // The handle is still looked up, so a bad handle reports ERROR_INVALID_HANDLE before the
        // missing mask reports ERROR_INVALID_PARAMETER.
        if (!EventMask)
            return OnDevice(File, [](TCommDevice&) { return ERROR_INVALID_PARAMETER; });
        // WaitCommEvent moves no bytes; Transfer gets a local to write its count into.
        DWORD unused = 0;
        return Transfer(File, Overlapped, &unused,
                        [&](TCommDevice& d, const TOverlappedOp& op, DWORD&) { return d.WaitEvent(EventMask, op); });
    }

    BOOL ReadFile(HANDLE File, void* Buffer, DWORD BytesToRead, DWORD* BytesRead, OVERLAPPED* Overlapped) override
    {
        // A null buffer is accepted for a zero count; the handle check still comes first.
        if (!Buffer && BytesToRead > 0)
            return OnDevice(File, [](TCommDevice&) { return ERROR_INVALID_PARAMETER; });
        // Windows checks that the whole buffer is the caller's writable memory before
        // reading. No caller has a buffer of 2 GB: such a count is a negative Integer
        // count cast, and would overrun the buffer it came with.
        if (BytesToRead > kMaxReadCount)
            return OnDevice(File, [](TCommDevice&) { return ERROR_NOACCESS; });
        // Reached only with a count of at most 0x7FFFFFFF: -1 cast to DWORD is 0xFFFFFFFF and was
        // refused above with ERROR_NOACCESS.
        return Transfer(File, Overlapped, BytesRead, [&](TCommDevice& d, const TOverlappedOp& op, DWORD& done) {
            return d.Read(Buffer, BytesToRead, op, done);
        });
    }

    BOOL WriteFile(HANDLE File, const void* Buffer, DWORD BytesToWrite, DWORD* BytesWritten,
                   OVERLAPPED* Overlapped) override
    {
        if (!Buffer && BytesToWrite > 0)
            return OnDevice(File, [](TCommDevice&) { return ERROR_INVALID_PARAMETER; });
        return Transfer(File, Overlapped, BytesWritten, [&](TCommDevice& d, const TOverlappedOp& op, DWORD& done) {
            return d.Write(Buffer, BytesToWrite, op, done);
        });
    }

    // The File argument is not needed: the record and its event say everything.
    BOOL GetOverlappedResult(HANDLE, OVERLAPPED* Overlapped, DWORD* BytesTransferred, BOOL Wait) override
    {
        if (!Overlapped)
            return Fail(ERROR_INVALID_PARAMETER);
        if (IsPending(*Overlapped)) {
            if (!Wait)
                return Fail(ERROR_IO_INCOMPLETE);
            // A pending record waits on its own event; when that comes back signalled the record
            // is checked again, since a SetEvent from elsewhere can wake it before the transfer is
            // done.
            if (WaitForSingleObject(Overlapped->hEvent, INFINITE) != WAIT_OBJECT_0)
                return false;
            if (IsPending(*Overlapped))
                return Fail(ERROR_IO_INCOMPLETE);
        }
        // InternalHigh carries the bytes moved, reported even when the transfer ended in an error.
        if (BytesTransferred)
            *BytesTransferred = static_cast<DWORD>(Overlapped->InternalHigh);
        if (DWORD error = OverlappedError(*Overlapped))
            return Fail(error);
        return true;
    }

    BOOL PurgeComm(HANDLE File, DWORD Flags) override
    {
        return OnDevice(File, [&](TCommDevice& d) { return d.Purge(Flags); });
    }

    BOOL ClearCommError(HANDLE File, DWORD* Errors, COMSTAT* Stat) override
    {
        // Results go to locals first, so the caller's Errors and Stat stay untouched when the
        // handle is bad or the device fails.
        DWORD errors = 0;
        COMSTAT stat{};
        if (!OnDevice(File, [&](TCommDevice& d) { return d.ClearErrors(errors, stat); }))
            return false;
        if (Errors)
            *Errors = errors;
        if (Stat)
            *Stat = stat;
        return true;
    }

    BOOL GetCommModemStatus(HANDLE File, DWORD* ModemStat) override
    {
        if (!ModemStat)
            return OnDevice(File, [](TCommDevice&) { return ERROR_INVALID_PARAMETER; });
        return OnDevice(File, [&](TCommDevice& d) { return d.ModemStatus(*ModemStat); });
    }

    HANDLE CreateEventA(BOOL ManualReset, BOOL InitialState) override
    {
        // Any non-zero BOOL counts as true for ManualReset and InitialState.
        return AddHandle(TEventObject::Create(ManualReset, InitialState));
    }

    BOOL SetEvent(HANDLE Event) override
    {
        std::shared_ptr<TEventObject> event = FindHandleOf<TEventObject>(Event);
        if (!event)
            return Fail(ERROR_INVALID_HANDLE);
        event->Set();
        return true;
    }

    BOOL ResetEvent(HANDLE Event) override
    {
        std::shared_ptr<TEventObject> event = FindHandleOf<TEventObject>(Event);
        if (!event)
            return Fail(ERROR_INVALID_HANDLE);
        event->Reset();
        return true;
    }

    DWORD WaitForSingleObject(HANDLE Object, DWORD Milliseconds) override
    {
        // Same checks and results as a wait on a list of one: WAIT_OBJECT_0 when it is signalled.
        return WaitForMultipleObjects(1, &Object, false, Milliseconds);
    }

    // Only events can be waited on, and only for any one of them.
    DWORD WaitForMultipleObjects(DWORD Count, const HANDLE* Handles, BOOL WaitAll, DWORD Milliseconds) override
    {
        // 64 is the Windows limit; a null array is refused before any entry is read.
        if (Count == 0 || Count > kMaxWaitObjects || !Handles) {
            SetThreadLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        if (WaitAll) {
            SetThreadLastError(ERROR_NOT_SUPPORTED);
            return WAIT_FAILED;
        }
        std::vector<std::shared_ptr<TEventObject>> events;
        for (DWORD i = 0; i < Count; ++i) {
            // Every handle must be an event: a device or unknown handle fails the whole wait
            // before it starts.
            events.push_back(FindHandleOf<TEventObject>(Handles[i]));
            if (!events.back()) {
                SetThreadLastError(ERROR_INVALID_HANDLE);
                return WAIT_FAILED;
            }
        }
        return WaitForEvents(events, Milliseconds);
    }

    DWORD GetLastError() override { return ThreadLastError(); }

    void Sleep(DWORD Milliseconds) override
    {
        // A zero sleep yields the rest of the time slice, as on Windows.
        if (Milliseconds == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
    }

private:
    TCommDriver& driver_;

    template <class Call>
    static BOOL OnDevice(HANDLE File, Call&& Run)
    {
        // Run returns a Windows error code; zero is success, anything else becomes the thread's
        // last error and FALSE.
        std::shared_ptr<TCommDevice> device = FindHandleOf<TCommDevice>(File);
        if (!device)
            return Fail(ERROR_INVALID_HANDLE);
        if (DWORD error = Run(*device))
            return Fail(error);
        return true;
    }

    // Runs an overlapped call. Like Windows, it resets the record's event before the
    // transfer starts; a transfer that completes at once also signals it. Without a
    // record the call waits for the transfer on an event of its own.
    template <class Call>
    BOOL Transfer(HANDLE File, OVERLAPPED* Overlapped, DWORD* Done, Call&& Start)
    {
        std::shared_ptr<TCommDevice> device = FindHandleOf<TCommDevice>(File);
        if (!device)
            return Fail(ERROR_INVALID_HANDLE);
        // Zeroed before anything can fail, so a caller reading the count after a failure sees 0.
        if (Done)
            *Done = 0;
        if (!Overlapped)
            return TransferAndWait(*device, Done, Start);
        // A transfer without an event would have nothing to signal.
        std::shared_ptr<TEventObject> event = FindHandleOf<TEventObject>(Overlapped->hEvent);
        if (!event)
            return Fail(Overlapped->hEvent ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        // Reset before Start, so a signal seen later comes from this transfer, not from an earlier
        // one on the same event.
        event->Reset();
        DWORD done = 0;
        // A pending transfer returns ERROR_IO_PENDING here, which becomes FALSE with that last
        // error, the Windows way of saying the call was queued; the caller then waits on the event
        // or calls GetOverlappedResult.
        if (DWORD error = Start(*device, TOverlappedOp{Overlapped, event}, done))
            return Fail(error);
        if (Done)
            *Done = done;
        return true;
    }

    template <class Call>
    BOOL TransferAndWait(TCommDevice& Device, DWORD* Done, Call&& Start)
    {
        // A manual-reset event, initially clear and private to this call, with its record on this
        // stack frame; a pending transfer is awaited on it with no time limit.
        std::shared_ptr<TEventObject> event = TEventObject::Create(true, false);
        OVERLAPPED overlapped{};
        DWORD done = 0;
        const DWORD error = Start(Device, TOverlappedOp{&overlapped, event}, done);
        if (error == ERROR_IO_PENDING) {
            if (WaitForEvents({event}, INFINITE) != WAIT_OBJECT_0)
                return false;
            // Once the event fires, the byte count and error come from the record the device
            // completed.
            done = static_cast<DWORD>(overlapped.InternalHigh);
            if (DWORD failed = OverlappedError(overlapped))
                return Fail(failed);
        } else if (error != ERROR_SUCCESS) {
            return Fail(error);
        }
        if (Done)
            *Done = done;
        return true;
    }
};

} // namespace

TCommApi& PosixCommApi()
{
    // Built on the first call over the Linux driver and shared by every later one; C++ makes this
    // static's initialisation thread-safe.
    static TPosixCommApi api(LinuxCommDriver());
    return api;
}

std::unique_ptr<TCommApi> NewPosixCommApi(TCommDriver& Driver)
{
    // Unlike PosixCommApi, each call makes a new instance, owned by the caller; only a reference
    // to Driver is kept, so Driver must outlive it.
    return std::make_unique<TPosixCommApi>(Driver);
}

} // namespace WinComm
