// How a control and its server wait for each other: where waking costs more than a run,
// for runs in a row each looks for the other's next word for a bounded time without
// sleeping, then sleeps; such runs cost neither side a wake-up, other runs are waited for
// asleep, an idle pair costs nothing, and every end still ends as it did.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VisMFixture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using VisMRunWait = VisMFixture;

// Times the thread or process blocked so far (each one a wake-up later).
long Blocks(const std::string& Task)
{
    std::ifstream status("/proc/" + Task + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("voluntary_ctxt_switches:"))
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

long ThreadBlocks()
{
    return Blocks("self/task/" + std::to_string(gettid()));
}

// Keeps the calling thread on one CPU and the server on another for the test's length, at
// a real-time priority, so that neither can run in the other's place nor be kept from its
// CPU by the rest of the machine: a sleep shows as one, whatever else runs.
class SeparateCpus {
public:
    explicit SeparateCpus(int Server)
    {
        CPU_ZERO(&saved_);
        sched_getaffinity(0, sizeof saved_, &saved_);
        savedPolicy_ = sched_getscheduler(0);
        sched_getparam(0, &savedParam_);
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_))
                cpus.push_back(cpu);
        if (cpus.size() < 2)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpus[0], &one);
        cpu_set_t other;
        CPU_ZERO(&other);
        CPU_SET(cpus[1], &other);
        const sched_param realTime{1};
        usable_ = sched_setaffinity(0, sizeof one, &one) == 0 && sched_setaffinity(Server, sizeof other, &other) == 0 &&
                  sched_setscheduler(0, SCHED_FIFO, &realTime) == 0 &&
                  sched_setscheduler(Server, SCHED_FIFO, &realTime) == 0;
    }
    ~SeparateCpus()
    {
        sched_setscheduler(0, savedPolicy_, &savedParam_);
        sched_setaffinity(0, sizeof saved_, &saved_);
    }
    SeparateCpus(const SeparateCpus&) = delete;
    SeparateCpus& operator=(const SeparateCpus&) = delete;

    bool Usable() const { return usable_; }

private:
    cpu_set_t saved_;
    int savedPolicy_ = SCHED_OTHER;
    sched_param savedParam_{};
    bool usable_ = false;
};

// A control whose server runs on another CPU than the test, both kept there.
class VisMRunWaitApart : public VisMFixture {
protected:
    void SetUp() override
    {
        VisMFixture::SetUp();
        vism_ = &Control();
        ASSERT_EQ(Run(*vism_, "S P1=0"), "");
        server_ = vism_->ServerProcessId();
        apart_ = std::make_unique<SeparateCpus>(server_);
        if (!apart_->Usable())
            GTEST_SKIP() << "needs two CPUs and real-time scheduling";
    }
    void TearDown() override
    {
        apart_.reset();
        VisMFixture::TearDown();
    }

    TVisM* vism_ = nullptr;
    int server_ = 0;
    std::unique_ptr<SeparateCpus> apart_;
};

TEST_F(VisMRunWaitApart, RunsInARow_NeitherTheControlNorItsServerSleeps)
{
    TVisM& vism = *vism_;
    const int server = server_;
    long runs = 0;
    const auto runOne = [&] {
        ++runs;
        return Run(vism, "S P1=P1+1");
    };
    // Waiting awake pays only where waking a sleeping side costs more than a short run, and
    // a run waited for awake must answer soon: where other work delays either side now and
    // then (the rest of the suite, a host that takes its CPUs away), a few spaced tries.
    constexpr long kRuns = 200;
    long controlBlocks = 0;
    long serverBlocks = 0;
    bool measured = false;
    bool neitherSlept = false;
    double highestSleptMedian = 0;
    for (int attempt = 0; attempt < 10 && !neitherSlept; ++attempt) {
        std::this_thread::sleep_for(attempt == 0 ? 0ms : 300ms);
        std::vector<double> slept;
        for (int i = 0; i < 21; ++i) {
            std::this_thread::sleep_for(1ms);
            const auto start = Clock::now();
            ASSERT_EQ(runOne(), "");
            slept.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        std::sort(slept.begin(), slept.end());
        highestSleptMedian = std::max(highestSleptMedian, slept[slept.size() / 2]);
        if (slept[slept.size() / 2] < 80)
            continue;
        for (int i = 0; i < 20; ++i) // both sides settled on their CPUs
            ASSERT_EQ(runOne(), "");
        const long controlBefore = ThreadBlocks();
        const long serverBefore = Blocks(std::to_string(server));
        for (long i = 0; i < kRuns; ++i)
            ASSERT_EQ(runOne(), "");
        controlBlocks = ThreadBlocks() - controlBefore;
        serverBlocks = Blocks(std::to_string(server)) - serverBefore;
        measured = true;
        // Each side would sleep once a run if it did not wait awake.
        neitherSlept = controlBlocks < kRuns / 4 && serverBlocks < kRuns / 4;
    }
    if (!measured)
        GTEST_SKIP() << "waking a sleeping side costs little here: " << highestSleptMedian << " us a run";
    EXPECT_EQ(vism.P1().AsString(), std::to_string(runs));
    EXPECT_LT(controlBlocks, kRuns / 4);
    EXPECT_LT(serverBlocks, kRuns / 4);
    // A server that ends while the control waits for it awake is found gone as ever.
    const std::string error = Run(vism, "H");
    EXPECT_NE(error.find("M server process ended"), std::string::npos) << error;
    EXPECT_EQ(Run(vism, "S P1=1"), "");
}

// Runs apart from each other (a pause between them) gain nothing from waiting awake: both
// sides sleep at once, leaving the CPU to the work between them.
TEST_F(VisMRunWaitApart, RunsApart_AreWaitedForAsleep)
{
    TVisM& vism = *vism_;
    const int server = server_;
    constexpr long kRuns = 40;
    const long controlBefore = ThreadBlocks();
    const long serverBefore = Blocks(std::to_string(server));
    for (long i = 0; i < kRuns; ++i) {
        std::this_thread::sleep_for(1ms);
        ASSERT_EQ(Run(vism, "S P1=P1+1"), "");
    }
    // About one sleep a run for each side, besides the control's pauses (now and then an
    // answer is there before the control looks).
    EXPECT_GE(ThreadBlocks() - controlBefore, kRuns * 7 / 4);
    EXPECT_GE(Blocks(std::to_string(server)) - serverBefore, kRuns * 3 / 4);
}

TEST_F(VisMRunWait, IdleServer_SleepsSoonAfterItsLastRun)
{
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, "S P1=1"), "");
    const std::string server = std::to_string(vism.ServerProcessId());
    std::this_thread::sleep_for(20ms); // far past the bounded wait
    const long before = Blocks(server);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Blocks(server) - before, 0) << "the idle server woke up";
}

struct TLateAnswer {
    const char* Name;
    const char* Code; // sets P1 to "done" after waiting
};

void PrintTo(const TLateAnswer& Case, std::ostream* Out)
{
    *Out << Case.Code;
}

class VisMLateAnswer : public VisMFixture, public ::testing::WithParamInterface<TLateAnswer> {};

// An answer that comes after the control stopped waiting awake is still taken.
TEST_P(VisMLateAnswer, IsTakenAfterTheControlSleeps)
{
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, "S P1=1"), "");
    ASSERT_EQ(Run(vism, GetParam().Code), "");
    EXPECT_EQ(vism.P1().AsString(), "done");
    ASSERT_EQ(Run(vism, "S P1=2"), "");
    EXPECT_EQ(vism.P1().AsString(), "2");
}

INSTANTIATE_TEST_SUITE_P(Waits, VisMLateAnswer,
                         ::testing::Values(TLateAnswer{"AtOnce", "S P1=\"done\""},
                                           TLateAnswer{"AMillisecond", "H .001 S P1=\"done\""},
                                           TLateAnswer{"ATenthOfASecond", "H .1 S P1=\"done\""}),
                         [](const ::testing::TestParamInfo<TLateAnswer>& Info) { return Info.param.Name; });

// The control going away while its server still waits awake for a next request: the
// server halts as at any end of its input, without reporting a failure of its own.
TEST_F(VisMRunWait, ControlGoneWhileTheServerWaitsAwake_ServerHaltsQuietly)
{
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) {
        TVisM& vism = Control();
        for (int run = 0; run < 5; ++run) // the last ones in a row
            ASSERT_EQ(Run(vism, "S P1=1"), "");
        Destroy(vism);
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("TRVSRV"), std::string::npos) << printed;
}

} // namespace
