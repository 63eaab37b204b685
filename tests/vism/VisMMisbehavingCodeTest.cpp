// Code that closes the server's devices, prints through child processes, leaves its run
// by the back door or stops for GT.M's debugger: every run gets one answer within a
// second, and the runs after it work on the same server, which keeps its locks.
#include <unistd.h>

#include <chrono>

#include "VisMFixture.h"
#include "VisMWatchdog.h"
#include "support/ParamNames.h"

namespace {

using namespace std::chrono_literals;

// A text shaped like a whole answer of the server: status 0 and no value defined.
const std::string kAnswerShapedText(109, '0');

// How the run ends: it completes (the rest of the line runs too), it succeeds after the
// code's own error trap left the line, or it fails with Error.
enum class Outcome { Completes, Succeeds, Fails };

struct MisbehavingCase {
    const char* What;
    std::string Code;
    Outcome Ends;
    const char* Error = "";
    // How long the code works before it misbehaves; the answer comes within a second after.
    std::chrono::milliseconds Busy{0};
};

void PrintTo(const MisbehavingCase& Case, std::ostream* Out)
{
    *Out << Case.What;
}

class VisMMisbehavingCode : public VisMFixture {
protected:
    void SetUp() override
    {
        VisMFixture::SetUp();
        WriteFile(RoutineDir() / "TVISMBRK.m", "TVISMBRK ;\nB S P1=\"in\" BREAK  Q\nF() BREAK  Q 1\nZ S P3=\"z\" Q\n");
    }

    // Three runs that work, each on the server that runs the first; the server's id.
    std::string ExpectRunsWork(TVisM& Vism)
    {
        std::string server;
        for (int run = 1; run <= 3; ++run) {
            Vism.SetP3(run);
            EXPECT_EQ(Run(Vism, "S P1=$J,P3=P3*10,P4=($IO=$P),P5=$TLEVEL"), "") << "run " << run;
            EXPECT_EQ(Vism.P3().AsString(), std::to_string(run * 10)) << "run " << run;
            // The code's current device is the server's harmless one again, outside any
            // transaction.
            EXPECT_EQ(Vism.P4().AsString(), "1") << "run " << run;
            EXPECT_EQ(Vism.P5().AsString(), "0") << "run " << run;
            if (run == 1)
                server = Vism.P1().AsString();
            EXPECT_EQ(Vism.P1().AsString(), server) << "run " << run;
        }
        return server;
    }
};

class VisMMisbehavingCase : public VisMMisbehavingCode, public ::testing::WithParamInterface<MisbehavingCase> {};

TEST_P(VisMMisbehavingCase, GetsOneAnswerWithinASecondAndTheNextRunsWorkOnTheSameServerWithItsLock)
{
    TVisM& vism = Control();
    TVisM& otherWorkstation = Control();
    ASSERT_EQ(Run(vism, "L +^TVISMHELD S P1=$J"), "");
    const std::string server = vism.P1().AsString();

    vism.SetP2("before");
    TServerWatchdog watchdog(vism.ServerProcessId(), 15s);
    const auto start = std::chrono::steady_clock::now();
    const std::string error = Run(vism, GetParam().Code + " S P2=\"after\"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, GetParam().Busy + 1s);
    switch (GetParam().Ends) {
    case Outcome::Completes:
        EXPECT_EQ(error, "");
        EXPECT_EQ(vism.P2().AsString(), "after");
        break;
    case Outcome::Succeeds:
        EXPECT_EQ(error, "");
        EXPECT_EQ(vism.P2().AsString(), "before");
        break;
    case Outcome::Fails:
        EXPECT_NE(error.find(GetParam().Error), std::string::npos) << error;
        break;
    }

    EXPECT_EQ(ExpectRunsWork(vism), server);
    ASSERT_FALSE(watchdog.Stop()) << "a run hung the server";
    ASSERT_EQ(Run(otherWorkstation, "L +^TVISMHELD:0 S P1=$T"), "");
    EXPECT_EQ(otherWorkstation.P1().AsString(), "0") << "the workstation's lock was lost";
}

INSTANTIATE_TEST_SUITE_P(
    ClosedDevices, VisMMisbehavingCase,
    ::testing::Values(MisbehavingCase{"CloseCurrentDevice", "C $IO", Outcome::Completes},
                      MisbehavingCase{"OpenUseCloseDevNull", "O \"/dev/null\" U \"/dev/null\" C \"/dev/null\"",
                                      Outcome::Completes},
                      MisbehavingCase{"ClosePrincipalDevice", "C $P", Outcome::Completes},
                      MisbehavingCase{"CloseTheRequestDevice", "C \"/dev/fd/3\"", Outcome::Completes}),
    NamedBy(&MisbehavingCase::What));

INSTANTIATE_TEST_SUITE_P(
    Printing, VisMMisbehavingCase,
    ::testing::Values(MisbehavingCase{"ShellPrintsAnAnswerOnStandardOutput",
                                      "ZSYSTEM \"printf " + kAnswerShapedText + "\"", Outcome::Completes},
                      MisbehavingCase{"ShellPrintsAnAnswerOnStandardError",
                                      "ZSYSTEM \"printf " + kAnswerShapedText + " >&2\"", Outcome::Completes},
                      MisbehavingCase{"WritesToThePrincipalDeviceByName",
                                      "U $P W \"" + kAnswerShapedText + "\",! U $P:WIDTH=5", Outcome::Completes},
                      MisbehavingCase{"PipeDeviceChildPrintsOnItsStandardError",
                                      "O \"p\":(COMMAND=\"printf " + kAnswerShapedText +
                                          " >&2\":READONLY)::\"PIPE\" U \"p\" R X:1 C \"p\"",
                                      Outcome::Completes}),
    NamedBy(&MisbehavingCase::What));

INSTANTIATE_TEST_SUITE_P(
    Escapes, VisMMisbehavingCase,
    ::testing::Values(MisbehavingCase{"ZgotoToTheServersTopLevel", "ZGOTO 1", Outcome::Fails, "ESCAPED"},
                      MisbehavingCase{"ZgotoToTheLevelThatRunsTheCode", "ZGOTO $ZLEVEL-2", Outcome::Fails, "ESCAPED"},
                      MisbehavingCase{"ZgotoBackToTheLevelThatRunsIt", "ZGOTO $ZLEVEL-1", Outcome::Succeeds},
                      MisbehavingCase{"ZtrapThatZgotos", "S $ZTRAP=\"ZGOTO 1\" S X=1/0", Outcome::Fails, "ESCAPED"},
                      MisbehavingCase{"ZtrapLeftSet", "S $ZTRAP=\"S ^TRAPPED=1\"", Outcome::Completes},
                      MisbehavingCase{"EtrapCleared", "S $ETRAP=\"\" S X=1/0", Outcome::Fails, "DIVZERO"},
                      MisbehavingCase{"EtrapThatQuits", "S $ETRAP=\"S $EC=\"\"\"\" Q\" S X=1/0", Outcome::Succeeds}),
    NamedBy(&MisbehavingCase::What));

// GT.M's debugger waits for commands on the principal device, which never sends any.
INSTANTIATE_TEST_SUITE_P(
    Debugger, VisMMisbehavingCase,
    ::testing::Values(
        MisbehavingCase{"Break", "S P1=1 BREAK ", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"BreakInARoutine", "D B^TVISMBRK", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"BreakInAFunction", "S P1=$$F^TVISMBRK()", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"BreakInATransaction", "TS  S ^TVISMBRK=1 BREAK ", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"BreakInTheErrorTrap", "S $ETRAP=\"BREAK\" S X=1/0", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"BreakAfterWorkingAWhile", "H .7 BREAK ", Outcome::Fails, "%TRVSRV-E-BREAK", 700ms},
        MisbehavingCase{"ZstepInto", "ZSTEP INTO", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"ZstepOver", "ZSTEP OVER", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"ZstepIntoALongCommand", "ZSTEP INTO H 1.2", Outcome::Fails, "%TRVSRV-E-BREAK", 1200ms},
        MisbehavingCase{"ZstepOutof", "ZSTEP OUTOF", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"ZstepActionThatStepsOn", "S $ZSTEP=\"ZSTEP INTO BREAK \" ZSTEP INTO", Outcome::Fails,
                        "%TRVSRV-E-BREAK"},
        MisbehavingCase{"Zbreak", "ZB Z^TVISMBRK D Z^TVISMBRK", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"ZbreakActionThatBreaks", "ZB Z^TVISMBRK:\"S P1=5 BREAK \" D Z^TVISMBRK", Outcome::Fails,
                        "%TRVSRV-E-BREAK"},
        MisbehavingCase{"ZbreakInTheServersAnswer", "ZB ANSWER^TRVSRV", Outcome::Fails, "%TRVSRV-E-BREAK"},
        MisbehavingCase{"ZbreakJustBeforeTheAnswerIsWritten",
                        "N i X \"F i=1:1 Q:$T(ANSWER+i^TRVSRV)[\"\" U out\"\"\" ZB ANSWER+i^TRVSRV", Outcome::Fails,
                        "%TRVSRV-E-BREAK"},
        MisbehavingCase{"ZbreakJustAfterTheAnswerIsWritten",
                        "N i X \"F i=1:1 Q:$T(ANSWER+i^TRVSRV)[\"\" K P0\"\"\" ZB ANSWER+i^TRVSRV", Outcome::Completes},
        MisbehavingCase{"ZbreakInTheServerAfterTheAnswer", "ZB SERVE^TRVSRV", Outcome::Completes},
        MisbehavingCase{"ZbreakInTheServersNextRead", "ZB GET^TRVSRV", Outcome::Completes}),
    NamedBy(&MisbehavingCase::What));

TEST_F(VisMMisbehavingCode, BreakInATransaction_RollsItBack)
{
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, "K ^TVISMBRK"), "");
    TServerWatchdog watchdog(vism.ServerProcessId(), 10s);
    EXPECT_NE(Run(vism, "TS  S ^TVISMBRK=1 BREAK ").find("%TRVSRV-E-BREAK"), std::string::npos);
    ASSERT_FALSE(watchdog.Stop()) << "the run hung its server";
    ASSERT_EQ(Run(vism, "S P1=$TLEVEL_\"/\"_$D(^TVISMBRK)"), "");
    EXPECT_EQ(vism.P1().AsString(), "0/0");
}

// A long run is checked for the debugger every half second: the checks leave its work as
// it was, a hang, a child's wait and a transaction included, each done once.
TEST_F(VisMMisbehavingCode, LongRuns_AreNotDisturbedByTheDebuggerChecks)
{
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, "K ^TVISMLONG"), "");
    TServerWatchdog watchdog(vism.ServerProcessId(), 30s);
    for (const std::string code : {"S ^TVISMLONG(1)=$I(^TVISMLONG) H 1.3",
                                   "ZSYSTEM \"sleep 1.2\" S ^TVISMLONG(2)=$I(^TVISMLONG),P2=$ZSYSTEM",
                                   "TS  S ^TVISMLONG(3)=$I(^TVISMLONG) H 1.2 TC",
                                   "S P3=$ZUT F  Q:$ZUT-P3>1200000  S ^TVISMLONG(4)=$I(^TVISMLONG(4))"}) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(Run(vism, code), "") << code;
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1200ms) << code;
    }
    ASSERT_FALSE(watchdog.Stop()) << "a long run hung the server";
    ASSERT_EQ(Run(vism, "S P1=^TVISMLONG(1)_^TVISMLONG(2)_^TVISMLONG(3)_^TVISMLONG,P2=$TLEVEL"), "");
    EXPECT_EQ(vism.P1().AsString(), "1233");
    EXPECT_EQ(vism.P2().AsString(), "0");
}

// A child process that prints an answer-shaped text after the run that started it has
// been answered cannot make a later run take it for its answer.
TEST_F(VisMMisbehavingCode, BackgroundChildPrintingLater_DoesNotReachALaterAnswer)
{
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, "ZSYSTEM \"(sleep 0.2; printf " + kAnswerShapedText + "; printf " + kAnswerShapedText +
                            " >&2) &\""),
              "");
    usleep(400000);
    ExpectRunsWork(vism);
}

// The answers' device cannot be opened again once closed: the server ends, the run fails,
// and the next run has a fresh server.
TEST_F(VisMMisbehavingCode, ClosingTheAnswerDevice_FailsTheRunAndTheNextRunsWork)
{
    TVisM& vism = Control();
    const std::string error =
        Run(vism, "N d,i ZSHOW \"D\":d F i=1:1 Q:'$D(d(\"D\",i))  I d(\"D\",i)[\"SOCKET\" C $P(d(\"D\",i),\" \")");
    EXPECT_NE(error.find("M server process ended"), std::string::npos) << error;
    ExpectRunsWork(vism);
}

TEST_F(VisMMisbehavingCode, ErrorAfterAZtrapLeftSet_IsStillReportedByTheServer)
{
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, "S $ZTRAP=\"Q\""), "");
    EXPECT_NE(Run(vism, "S X=1/0").find("DIVZERO"), std::string::npos);
    ExpectRunsWork(vism);
}

} // namespace
