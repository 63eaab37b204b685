// The serial port on real pseudo-terminals through the POSIX comm layer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include <sys/ioctl.h>

#include "platform/CommDriver.h"
#include "platform/CommWait.h"
#include "serial/PortTestSupport.h"
#include "support/PtyPair.h"
#include "support/EnvironmentGuard.h"
#include "support/EventLoop.h"
#include "support/FakeCommDriver.h"
#include "support/Recorders.h"
#include "support/TempWorkingDir.h"

using namespace std::chrono_literals;

namespace {

using Strings = std::vector<std::string>;

// Compares the calling thread with the thread that owns the application object, and assumes a
// QCoreApplication exists because instance() is dereferenced.
bool OnUiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Each test gets a fresh pseudo-terminal pair with the port aimed at its slave side; handlers
// write to the fixture's members, which is why their declaration order matters.
class PortOnPty : public ::testing::Test {
protected:
    // Only names the device, so each test can install its handlers before it opens the port.
    void SetUp() override { port.SetPort(pty.SlavePath()); }

    // Collects the received bytes in the receive handler, as the application does.
    void ReceiveAsText()
    {
        // Reads exactly the Count bytes that the event reports and appends them under the mutex,
        // so Received can take its snapshot while a handler runs on another thread.
        port.OnRxChar = [this](TObject*, int Count) {
            std::string text;
            port.ReadText(text, Count);
            std::lock_guard lock(mutex);
            received += text;
        };
    }
    // Returns a copy taken under the lock, so the caller compares a stable value.
    std::string Received()
    {
        std::lock_guard lock(mutex);
        return received;
    }
    // Pumps the event loop until the text equals Expected exactly, so an extra byte or a different
    // order keeps it false until ProcessEventsUntil gives up.
    bool ReceivedAll(const std::string& Expected)
    {
        return ProcessEventsUntil([&] { return Received() == Expected; });
    }

    TPtyPair pty;
    std::mutex mutex;
    std::string received;
    // Declared last so it is destroyed first: a close during teardown may still run a handler that
    // reads the pty and uses the mutex and received.
    TComPort port{nullptr};
};

} // namespace

TEST_F(PortOnPty, ReceivesTextOnTheUiThread)
{
    bool allOnUi = true;
    port.OnRxChar = [&](TObject*, int Count) {
        allOnUi = allOnUi && OnUiThread();
        std::string text;
        EXPECT_EQ(port.ReadText(text, Count), Count);
        received += text;
    };
    port.OpenPort();
    pty.Write("P 0012,50 kg\r\n");
    // Deliveries handed to the UI thread run only while events are pumped, which ReceivedAll does.
    ASSERT_TRUE(ReceivedAll("P 0012,50 kg\r\n"));
    EXPECT_TRUE(allOnUi);
    port.ClosePort();
}

// Between records the event thread sleeps: no wake-up of the comm layer while the line is
// idle, neither before the first byte nor after handled ones (an event set while nobody
// waits leaves no doorbell ringing).
TEST_F(PortOnPty, IdleLineWakesNothingBeforeOrAfterReceiving)
{
    ReceiveAsText();
    port.OpenPort();
    ProcessEventsFor(20ms);
    // The first 20 ms lets the open settle, so the count spans only the idle 200 ms.
    auto wakeups = WinComm::WaitWakeups();
    ProcessEventsFor(200ms);
    EXPECT_EQ(WinComm::WaitWakeups() - wakeups, 0u);
    // A record with no terminator, a lone CR, and then another record; after each one the line
    // goes idle and the wake-up count must stay flat.
    for (const char* bytes : {"2  12,50kg", "\r", "2  13,00kg"}) {
        {
            // Cleared under the lock because a handler may still be appending.
            std::lock_guard lock(mutex);
            received.clear();
        }
        pty.Write(bytes);
        ASSERT_TRUE(ReceivedAll(bytes));
        ProcessEventsFor(20ms);
        wakeups = WinComm::WaitWakeups();
        ProcessEventsFor(200ms);
        EXPECT_EQ(WinComm::WaitWakeups() - wakeups, 0u) << "after " << bytes;
    }
    port.ClosePort();
}

TEST_F(PortOnPty, ReceivesRawBytesUnchanged)
{
    // The explicit length of 8 keeps the leading NUL, which the C-string constructor would take as
    // the end of the string.
    const std::string bytes("\x00\x11\x13\xff\r\n\x7f\x80", 8);
    port.OnRxChar = [&](TObject*, int Count) {
        std::vector<char> buffer(static_cast<size_t>(Count));
        const int n = port.ReadBytes(buffer.data(), Count);
        received.append(buffer.data(), static_cast<size_t>(n));
    };
    port.OpenPort();
    pty.Write(bytes);
    // Waits for at least the expected size instead of equality, so extra or altered bytes show up
    // as a mismatch below rather than as a timeout.
    ASSERT_TRUE(ProcessEventsUntil([&] { return received.size() >= bytes.size(); }));
    EXPECT_EQ(received, bytes);
    port.ClosePort();
}

TEST_F(PortOnPty, ReadTextAskingTenWithFourQueuedReturnsFour)
{
    // With no events enabled, no handler drains the queue, so the bytes stay queued for the test
    // to read directly.
    port.SetEvents({});
    port.OpenPort();
    pty.Write("ABCD");
    ASSERT_TRUE(ProcessEventsUntil([&] { return port.InputQueueCount() == 4; }));
    std::string text = "old";
    // A count of 0 returns 0 and replaces the old text rather than appending to it.
    EXPECT_EQ(port.ReadText(text, 0), 0);
    EXPECT_TRUE(text.empty());
    // Asking for more than is queued returns only the 4 bytes that are there.
    EXPECT_EQ(port.ReadText(text, 10), 4);
    EXPECT_EQ(text, "ABCD");
    EXPECT_EQ(port.InputQueueCount(), 0);
    port.ClosePort();
}

TEST_F(PortOnPty, ReadBytesWithANegativeCountRaisesCodeThreeAndWritesNothing)
{
    port.SetEvents({});
    port.OpenPort();
    pty.Write("ABCD");
    ASSERT_TRUE(ProcessEventsUntil([&] { return port.InputQueueCount() == 4; }));
    // The second value is INT_MIN, written as a subtraction because the literal 2147483648 does
    // not fit in an int.
    for (const int count : {-1, -2147483647 - 1}) {
        std::string buffer(16, '#');
        try {
            port.ReadBytes(buffer.data(), count);
            ADD_FAILURE() << count << ": no exception";
        } catch (const EComPort& e) {
            EXPECT_EQ(e.ErrorCode(), 3);
            EXPECT_EQ(e.SystemErrorCode(), 998);
        }
        // A rejected read leaves the buffer untouched and, as checked below, consumes nothing from
        // the queue.
        EXPECT_EQ(buffer, std::string(16, '#'));
    }
    EXPECT_EQ(port.InputQueueCount(), 4);
    port.ClosePort();
}

TEST_F(PortOnPty, HandlersNeverOverlapAndBytesArrivingMeanwhileComeWithTheNextEvent)
{
    std::atomic<bool> inHandler{false};
    bool overlapped = false;
    int calls = 0;
    port.OnRxChar = [&](TObject*, int Count) {
        // exchange returns the previous flag, so true means another call was still inside the
        // handler.
        overlapped = overlapped || inHandler.exchange(true);
        if (calls++ == 0) {
            pty.Write("second");
            // Bytes that arrive during this sleep must wait for the next event; the exact match
            // "firstsecond" proves none are lost or duplicated.
            std::this_thread::sleep_for(30ms); // the event thread waits meanwhile
        }
        std::string text;
        port.ReadText(text, Count);
        received += text;
        inHandler = false;
    };
    port.OpenPort();
    pty.Write("first");
    ASSERT_TRUE(ReceivedAll("firstsecond"));
    EXPECT_FALSE(overlapped);
    port.ClosePort();
}

TEST_F(PortOnPty, CloseWhileADeliveryWaitsForTheUiThreadRunsItBeforeTheDeviceCloses)
{
    ReceiveAsText();
    port.OpenPort();
    pty.Write("late");
    // Let the event thread reach its hand-over; the UI thread takes no events meanwhile.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Received().empty());
    // ClosePort must run the pending delivery before it closes the device, so the handler's read
    // still succeeds.
    port.ClosePort(); // the handler's read still finds the device open
    EXPECT_EQ(Received(), "late");
    EXPECT_FALSE(port.Connected());
}

TEST_F(PortOnPty, StopWithAnEventPendingDeliversNoMoreAndDiscardsTheQueue)
{
    int calls = 0;
    // Because nothing is read, the pending event and later bytes test whether ClosePort discards
    // them.
    port.OnRxChar = [&](TObject*, int) { ++calls; }; // reads nothing: the bytes stay queued
    port.OpenPort();
    pty.Write("one");
    std::this_thread::sleep_for(100ms); // delivery waits for the UI thread
    pty.Write("two");
    port.ClosePort();
    // Only the delivery that was already pending at close ran, and the bytes of "two" brought no
    // further call.
    EXPECT_EQ(calls, 1);
    port.SetEvents({});
    port.OpenPort();
    ProcessEventsFor(20ms);
    // An empty queue after reopening shows that the earlier bytes were dropped rather than carried
    // into the new session.
    EXPECT_EQ(port.InputQueueCount(), 0);
    port.ClosePort();
}

class ExceptionInHandler : public PortOnPty, public ::testing::WithParamInterface<TSyncMethod> {};

TEST_P(ExceptionInHandler, IsReportedAndTheLoopEndsOrGoesOnAsTheModeSays)
{
    MessageRecorder recorder;
    std::atomic<int> calls{0};
    // Set before the open, so the event loop runs in this mode from its start.
    port.SetSyncMethod(GetParam());
    port.OnRxChar = [&](TObject*, int Count) {
        std::string text;
        port.ReadText(text, Count);
        ++calls;
        throw Exception("handler failed: " + text);
    };
    port.OpenPort();
    pty.Write("a");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !recorder.Exceptions().empty(); }));
    EXPECT_EQ(recorder.Exceptions(), Strings{"handler failed: a"});
    pty.Write("b");
    // In window-sync mode the loop survives the exception and delivers "b"; in the other two modes
    // the first exception ends the loop, so no second call happens within 100 ms.
    if (GetParam() == smWindowSync) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.Exceptions().size() == 2; }));
        EXPECT_EQ(calls, 2);
    } else {
        ProcessEventsFor(100ms);
        EXPECT_EQ(calls, 1); // the loop has ended
    }
    port.ClosePort();

    // A later open delivers again.
    port.OnRxChar = [&](TObject*, int) { ++calls; };
    const int before = calls;
    port.OpenPort();
    pty.Write("c");
    EXPECT_TRUE(ProcessEventsUntil([&] { return calls > before; }));
    port.ClosePort();
}

INSTANTIATE_TEST_SUITE_P(SyncMethods, ExceptionInHandler, ::testing::Values(smThreadSync, smWindowSync, smNone),
                         SyncMethodName);

TEST_F(PortOnPty, SecondOpenOfAHeldDeviceFailsWithAccessDenied)
{
    port.OpenPort();
    // A second port object on the same slave must be refused while the first one holds it, as the
    // access-denied code 5 in the test name says.
    TComPort second(nullptr);
    second.SetPort(pty.SlavePath());
    try {
        second.OpenPort();
        FAIL() << "no exception";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_EQ(e.SystemErrorCode(), 5);
        EXPECT_EQ(e.Message(), "Unable to open com port (win error code: 5)");
    }
    EXPECT_FALSE(second.Connected());
    port.ClosePort();
    // Once the first port closes, the same object opens without error.
    EXPECT_NO_THROW(second.OpenPort());
    second.ClosePort();
}

TEST(PortOnMissingDevice, OpenFailsWithFileNotFound)
{
    TComPort port(nullptr);
    port.SetPort("/nonexistent-trevask-device/ttyX");
    try {
        port.OpenPort();
        FAIL() << "no exception";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
        // System code 2 is the file-not-found code named in the test name.
        EXPECT_EQ(e.SystemErrorCode(), 2);
    }
    EXPECT_FALSE(port.Connected());
}

// The serial layer's settings file, in the test's own folder, names the device of COM7.
TEST_F(PortOnPty, ComNameOpensTheDeviceItsSettingsLineNames)
{
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsValid());
    // Points the data-folder variable at the temporary folder for this test's scope only.
    TEnvironmentGuard sandbox("TREVASK_DATA_DIR", dir.Path(""));
    WriteFileBytes(dir.Path("serial.conf"), "COM7=" + pty.SlavePath() + "\n");
    port.SetPort("COM7");
    ReceiveAsText();
    port.OpenPort();
    pty.Write("P 0012,50 kg");
    EXPECT_TRUE(ReceivedAll("P 0012,50 kg"));
    port.ClosePort();

    // The colon breaks the "name=device" form, so COM7 no longer resolves and the open fails.
    WriteFileBytes(dir.Path("serial.conf"), "COM7:" + pty.SlavePath() + "\n");
    try {
        port.OpenPort();
        FAIL() << "no exception";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_EQ(e.Message(), "Unable to open com port (win error code: 1610)");
    }
    EXPECT_FALSE(port.Connected());
}

TEST_F(PortOnPty, ReadsOnAClosedPortFailWithCodeThree)
{
    port.OpenPort();
    port.ClosePort();
    std::string text;
    try {
        port.ReadText(text, 5);
        FAIL() << "no exception";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        // Code 3 comes with a real system code, not the -1 placeholder.
        EXPECT_NE(e.SystemErrorCode(), -1);
    }
    char c;
    EXPECT_THROW(port.ReadBytes(&c, 1), EComPort);
}

TEST_F(PortOnPty, VanishedDeviceEndsTheLoopWithoutSpinningAndThePortReopens)
{
    MessageRecorder recorder;
    ReceiveAsText();
    port.OpenPort();
    pty.Write("x");
    ASSERT_TRUE(ReceivedAll("x"));
    // Closing the master makes the device vanish under the open port; the loop reports this as an
    // exception.
    pty.CloseMaster();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !recorder.Exceptions().empty(); }));
    ProcessEventsFor(20ms);
    const auto wakeups = WinComm::WaitWakeups();
    ProcessEventsFor(200ms);
    // No more than two wake-ups in 200 ms shows that the ended loop does not spin on the dead
    // device.
    EXPECT_LE(WinComm::WaitWakeups() - wakeups, 2u);
    // The port stays marked connected until ClosePort, which must still succeed.
    EXPECT_TRUE(port.Connected());
    EXPECT_NO_THROW(port.ClosePort());
    EXPECT_FALSE(port.Connected());

    TPtyPair replacement;
    // Reopening on a new pseudo-terminal shows that the failed session left no state behind.
    port.SetPort(replacement.SlavePath());
    port.OpenPort();
    received.clear();
    replacement.Write("again");
    EXPECT_TRUE(ReceivedAll("again"));
    port.ClosePort();
}

namespace {

// The port on a pseudo-terminal whose driver plays a UART's modem lines and RS-485 mode.
class PortOnUart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Routes the port's comm calls through the POSIX layer built over the fake driver; this
        // has to happen before the open.
        port.SetCommApi(*layer);
        port.SetPort(pty.SlavePath());
    }

    FakeCommDriver uart;
    // Initialised from uart, which is declared above it and so is constructed first.
    std::unique_ptr<WinComm::TCommApi> layer = WinComm::NewPosixCommApi(uart);
    TPtyPair pty;
    // Outlive the port, whose close still reports to them.
    TEventLog log;
    bool allOnUi = true;
    TComPort port{nullptr};
};

} // namespace

TEST_F(PortOnUart, LineChangesRaiseTheirEventsOnTheUiThreadUntilTheClose)
{
    log.Watch(port);
    port.OnCTSChange = [&](TObject*, bool On) {
        allOnUi = allOnUi && OnUiThread();
        log.Add(std::string("CTS") + (On ? "(on)" : "(off)"));
    };
    port.OpenPort();
    // Waits until the event thread is blocked in its wait, so the line changes below wake it
    // rather than racing the open; opened excludes entries logged during the open.
    ASSERT_TRUE(uart.AwaitBlockedWait());
    const size_t opened = log.Size();
    uart.SetLines(TIOCM_CTS);
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.Size() == opened + 1; }));
    uart.Ring();
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.Size() == opened + 2; }));
    // CTS is already on and logs nothing; DSR and CD rise and log two entries, with CD reported as
    // RLSD.
    uart.SetLines(TIOCM_CTS | TIOCM_DSR | TIOCM_CD);
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.Size() == opened + 4; }));
    const Strings all = log.Entries();
    EXPECT_EQ(Strings(all.begin() + static_cast<long>(opened), all.end()),
              (Strings{"CTS(on)", "Ring", "DSR(on)", "RLSD(on)"}));
    EXPECT_TRUE(allOnUi);
    const auto start = std::chrono::steady_clock::now();
    port.ClosePort();
    // The close must wake the blocked wait quickly and leave none behind.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(uart.BlockedWaits(), 0);
}

TEST_F(PortOnUart, RtsToggleOpensWithTheDriversRs485Mode)
{
    port.FlowControl()->SetControlRTS(rtsToggle);
    port.OpenPort();
    // rtsToggle maps to RS-485 enabled with RTS on send, and the close clears these flags to zero.
    EXPECT_EQ(uart.Rs485().flags, static_cast<uint32_t>(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND));
    port.ClosePort();
    EXPECT_EQ(uart.Rs485().flags, 0u);
}

TEST_F(PortOnPty, RtsToggleFailsToOpenWithInvalidParameter)
{
    // A plain pseudo-terminal without the fake driver cannot take the RS-485 mode, so the open
    // fails with error code 7 and the port stays closed.
    port.FlowControl()->SetControlRTS(rtsToggle);
    try {
        port.OpenPort();
        FAIL() << "no exception";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), 7);
        EXPECT_EQ(e.SystemErrorCode(), 87);
    }
    EXPECT_FALSE(port.Connected());
}
