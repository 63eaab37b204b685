// Event objects and waiting on several of them.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/WinComm.h"

using namespace WinComm;

namespace {

class PosixCommEvents : public ::testing::Test {
protected:
    TCommApi& Api = PosixCommApi();
    std::vector<HANDLE> Events;

    HANDLE NewEvent(bool ManualReset, bool Initial)
    {
        HANDLE event = Api.CreateEventA(ManualReset, Initial);
        EXPECT_NE(event, nullptr);
        Events.push_back(event);
        return event;
    }

    void TearDown() override
    {
        for (HANDLE event : Events)
            Api.CloseHandle(event);
    }
};

TEST_F(PosixCommEvents, ManualResetStaysSignalledUntilReset)
{
    HANDLE event = NewEvent(true, false);
    EXPECT_EQ(Api.WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(Api.SetEvent(event));
    EXPECT_EQ(Api.WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Api.WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(Api.ResetEvent(event));
    EXPECT_EQ(Api.WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(PosixCommEvents, AutoResetReleasesOneWait)
{
    HANDLE event = NewEvent(false, true);
    EXPECT_EQ(Api.WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Api.WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    Api.SetEvent(event);
    Api.SetEvent(event); // setting a signalled event does not count twice
    EXPECT_EQ(Api.WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Api.WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

TEST_F(PosixCommEvents, TimeoutWaitsAboutThatLong)
{
    HANDLE event = NewEvent(true, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Api.WaitForSingleObject(event, 80), WAIT_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(80));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}

TEST_F(PosixCommEvents, SetFromAnotherThreadWakesInfiniteWait)
{
    HANDLE event = NewEvent(false, false);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Api.SetEvent(event);
    });
    EXPECT_EQ(Api.WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    setter.join();
}

// A Set that comes while the waiter is between looking at the event and going to sleep
// still wakes it: each round sets the event at a different moment of the wait.
TEST_F(PosixCommEvents, SetRacingTheStartOfAWaitIsNeverLost)
{
    HANDLE event = NewEvent(false, false);
    for (int round = 0; round < 2000; ++round) {
        std::thread setter([&, round] {
            for (int spin = 0; spin < round % 50; ++spin)
                std::this_thread::yield();
            Api.SetEvent(event);
        });
        ASSERT_EQ(Api.WaitForSingleObject(event, 5000), WAIT_OBJECT_0) << "round " << round;
        setter.join();
    }
}

// Events hold no descriptor: a program short of descriptors still creates, sets and waits.
TEST_F(PosixCommEvents, EventsNeedNoDescriptor)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        held.push_back(fd);
    // Two left free, as the sanitizers' checks take a pipe for a moment: an event that
    // took a descriptor would leave the third creation without one.
    ASSERT_GE(held.size(), 2u);
    for (int spare = 0; spare < 2; ++spare) {
        ::close(held.back());
        held.pop_back();
    }
    std::vector<HANDLE> created;
    for (int i = 0; i < 100; ++i)
        created.push_back(Api.CreateEventA(false, i % 2 == 0));
    for (int fd : held)
        ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    for (size_t i = 0; i < created.size(); ++i) {
        ASSERT_NE(created[i], nullptr) << i;
        Events.push_back(created[i]);
        Api.SetEvent(created[i]);
        EXPECT_EQ(Api.WaitForSingleObject(created[i], 0), WAIT_OBJECT_0);
    }
}

TEST_F(PosixCommEvents, LowestSignalledIndexWins)
{
    HANDLE a = NewEvent(true, false);
    HANDLE b = NewEvent(false, true);
    HANDLE c = NewEvent(false, true);
    const HANDLE list[3] = {a, b, c};
    EXPECT_EQ(Api.WaitForMultipleObjects(3, list, false, 0), WAIT_OBJECT_0 + 1);
    // Only the event that was returned is consumed.
    EXPECT_EQ(Api.WaitForMultipleObjects(3, list, false, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(Api.WaitForMultipleObjects(3, list, false, 0), WAIT_TIMEOUT);
    Api.SetEvent(a);
    Api.SetEvent(c);
    EXPECT_EQ(Api.WaitForMultipleObjects(3, list, false, 0), WAIT_OBJECT_0);
}

TEST_F(PosixCommEvents, BadWaitsFail)
{
    HANDLE event = NewEvent(true, true);
    EXPECT_EQ(Api.WaitForMultipleObjects(0, &event, false, 0), WAIT_FAILED);
    EXPECT_EQ(Api.GetLastError(), ERROR_INVALID_PARAMETER);
    HANDLE closed = Api.CreateEventA(true, true);
    Api.CloseHandle(closed);
    EXPECT_EQ(Api.WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(Api.GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(Api.SetEvent(closed));
    EXPECT_EQ(Api.GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
