// scripts/m-direct: M on the database a control uses for a namespace, as a user's XDG
// folders place it, before the program ever ran there; at a terminal and with lines
// piped in, their devices, their errors and where those are written, and the namespaces it
// refuses.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "VisMFixture.h"
#include "support/EnvironmentGuard.h"
#include "support/MDirect.h"
#include "support/PtyPair.h"
#include "support/Scripts.h"
#include "support/TempWorkingDir.h"
#include "vism/ChildProcess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using scripts::RunMDirect;
using scripts::ScriptResult;

namespace {

// The README's line: "Expedição" in Windows-1252 codes.
const char* const kReadmeLine = "S ^CCTTGA955(1,\"BAL01\")=\"Expedi\"_$C(231,227)_\"o\"\n";

// Points the XDG data, config and cache folders into the test folder and removes TREVASK_DATA_DIR,
// so m-direct and the controls place databases and settings as for a user who has never run the
// program.
class MDirectScript : public VisMFixture {
protected:
    void SetUp() override
    {
        VisMFixture::SetUp();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            guards_.push_back(std::make_unique<TEnvironmentGuard>(name, (Dir() / name).string()));
        // With TREVASK_DATA_DIR unset, only the XDG folders above decide where data goes, and the
        // first test checks exactly that place.
        guards_.push_back(std::make_unique<TEnvironmentGuard>("TREVASK_DATA_DIR", std::nullopt));
    }

    fs::path DataHome() const { return Dir() / "XDG_DATA_HOME"; }
    fs::path SettingsFile() const { return Dir() / "XDG_CONFIG_HOME" / "trevask" / "vism.conf"; }

    // A control with the settings a program started now would have.
    TVisM& ProgramsControl()
    {
        TVisM& control = Control();
        // The settings are read after SetUp has changed the environment, so the control looks in
        // the same folders m-direct used.
        control.SetServerSettings(TMServerSettings::FromEnvironment());
        return control;
    }

private:
    std::vector<std::unique_ptr<TEnvironmentGuard>> guards_;
};

bool Contains(const std::string& Text, const std::string& Part)
{
    return Text.find(Part) != std::string::npos;
}

TEST_F(MDirectScript, FirstUse_MakesTheNamespaceDatabaseWhereTheControlFindsTheTerminal)
{
    // The namespace's own folder: absent before the run, and made by the first m-direct run.
    const fs::path own = DataHome() / "trevask" / "m" / "SISTEMAS";
    ASSERT_FALSE(fs::exists(own));
    // The namespace is given in lower case and still lands in the SISTEMAS folder.
    const ScriptResult entered = RunMDirect("sistemas", kReadmeLine);
    ASSERT_EQ(entered.exitCode, 0) << entered.errors;
    EXPECT_EQ(entered.errors, "");
    EXPECT_TRUE(fs::is_regular_file(own / "mumps.gld"));
    EXPECT_TRUE(fs::is_regular_file(own / "mumps.dat"));

    TVisM& control = ProgramsControl();
    control.SetP0(1);
    // With P0=1, TERMCRU returns 0 and puts the node's subscript and value in P1 and P2. Reading
    // them back shows the control opens the database m-direct made.
    ASSERT_EQ(Run(control, "$$TERMCRU^CCTTGA955"), "");
    EXPECT_EQ(control.ResultValue().AsString(), "0");
    EXPECT_EQ(control.P1().AsString(), "BAL01");
    // $C(231,227) stored two single bytes, 0xE7 and 0xE3, which come back unchanged.
    EXPECT_EQ(control.P2().AsString(), "Expedi\xE7\xE3o");
}

TEST_F(MDirectScript, NamespaceOfTheSettingsFile_IsWorkedOnInItsGlobalDirectoryWithItsGtcmAddresses)
{
    mdirect::MDatabase other;
    fs::create_directories(SettingsFile().parent_path());
    // The settings file names another database's global directory for SISTEMAS and sets
    // GTCM_dbhost; m-direct must use both.
    WriteFile(SettingsFile(), "SISTEMAS=" + other.GlobalDirectory() + "\nGTCM_dbhost=127.0.0.1:6789\n");
    const ScriptResult result =
        RunMDirect("SISTEMAS", "S ^CCTTGA955(1,\"BAL02\")=\"Pesagem\"\nW $ZGBLDIR,\"|\",$ZTRNLNM(\"GTCM_dbhost\")\n");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // $ZGBLDIR and $ZTRNLNM show the global directory and the GTCM_dbhost translation in effect
    // during the run.
    EXPECT_EQ(result.output, other.GlobalDirectory() + "|127.0.0.1:6789\n");
    EXPECT_EQ(other.Output("W ^CCTTGA955(1,\"BAL02\")"), "Pesagem");
    // When the settings file names a database, no own database folder is made.
    EXPECT_FALSE(fs::exists(DataHome() / "trevask" / "m"));
}

TEST_F(MDirectScript, PipedLines_RunInTheControlsMModeWithItsRoutines_OneFrameForAll)
{
    WriteFile(RoutineDir() / "ADDED.m", "ADDED() ;\n Q \"added\"\n");
    const ScriptResult result =
        RunMDirect("SISTEMAS", "S P0=1\nW $ZCHSET,\"|\",$$TERMCRU^CCTTGA955,\"|\",$$^ADDED()\nS X=1\nW \"|\",X\n",
                   {"TREVASK_M_ROUTINES=" + RoutineDir().string()});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "M|1|added|1\n");
    EXPECT_EQ(result.errors, "");
}

TEST_F(MDirectScript, ErrorInAPipedLine_EndsTheRunWithStatus1NamingTheLine_LaterLinesDoNotRun)
{
    // The argumentless KILL must not lose the count of lines.
    const ScriptResult failed = RunMDirect("SISTEMAS", "S ^A=1\nK\nW 1/0\nS ^B=1\n");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.errors, "m-direct: line 3: %GTM-E-DIVZERO, Attempt to divide by zero\n");
    const ScriptResult after = RunMDirect("SISTEMAS", "W $D(^A),$D(^B)\n");
    EXPECT_EQ(after.output, "10\n");
}

TEST_F(MDirectScript, ErrorInARoutineThatALineCalls_NamesItsPlace)
{
    WriteFile(RoutineDir() / "BROKEN.m", "BROKEN ;\n W 1/0\n Q\n");
    const ScriptResult failed =
        RunMDirect("SISTEMAS", "W 1\nD ^BROKEN\n", {"TREVASK_M_ROUTINES=" + RoutineDir().string()});
    EXPECT_EQ(failed.exitCode, 1);
    // The place inside the routine follows in parentheses: BROKEN+1 is the line after the label.
    EXPECT_EQ(failed.errors, "m-direct: line 2: %GTM-E-DIVZERO, Attempt to divide by zero (at BROKEN+1^BROKEN)\n");
}

// A line that makes a file the current device does not have the next lines read from it.
TEST_F(MDirectScript, LinesThatUseAFile_AllRun_TheNextLinesAreReadFromStandardInput)
{
    const std::string file = (Dir() / "out.txt").string();
    const std::string quoted = "\"" + file + "\"";
    const ScriptResult failed = RunMDirect("SISTEMAS", "S ^R(1)=1\nO " + quoted + ":newversion U " + quoted +
                                                           " ZWR ^R\nC " + quoted + "\nS ^R(2)=2\nW 1/0\n");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.errors, "m-direct: line 5: %GTM-E-DIVZERO, Attempt to divide by zero\n");
    EXPECT_EQ(ReadFileBytes(file), "^R(1)=1\n");
    EXPECT_EQ(RunMDirect("SISTEMAS", "W ^R(2)\n").output, "2\n");
}

// As at the prompt, the device a line makes current stays so for the next lines.
TEST_F(MDirectScript, CurrentDeviceOfALine_StaysForTheNextLines)
{
    const std::string file = "\"" + (Dir() / "out.txt").string() + "\"";
    const ScriptResult result =
        RunMDirect("SISTEMAS", "O " + file + ":newversion U " + file + "\nW \"to the file\",!\nU $P W \"back\",!\n");
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "back\n");
    EXPECT_EQ(ReadFileBytes((Dir() / "out.txt").string()), "to the file\n");
}

// A $ETRAP a line sets holds for that line: later lines are counted still, and an error its
// trap leaves unhandled ends the run naming the line.
TEST_F(MDirectScript, LineThatSetsItsOwnErrorTrap_ErrorsAreReportedWithTheirLineNumbers)
{
    struct Case {
        std::string Lines;
        std::string Output;
        std::string Errors;
    };
    const std::string divide = ": %GTM-E-DIVZERO, Attempt to divide by zero\n";
    const std::vector<Case> cases = {
        {"S A=1\nS B=1\nS $ETRAP=\"S X=1\"\nS C=1\nK\nW 1/0\n", "", "m-direct: line 6" + divide},
        {"W 1,!\nS $ETRAP=\"S X=1\" W 1/0\nW 3,!\n", "1\n", "m-direct: line 2" + divide},
        {"S $ETRAP=\"W \"\"caught\"\",! S $EC=\"\"\"\"\" W 1/0 W \"not\"\nW \"next\",!\nW 1/0\n", "caught\nnext\n",
         "m-direct: line 3" + divide},
    };
    for (const Case& c : cases) {
        const ScriptResult failed = RunMDirect("SISTEMAS", c.Lines);
        EXPECT_EQ(failed.exitCode, 1) << c.Lines;
        EXPECT_EQ(failed.output, c.Output) << c.Lines;
        EXPECT_EQ(failed.errors, c.Errors) << c.Lines;
    }
}

// The error message goes through the standard error the run inherited: after what the run
// wrote when both go to one file, after the file's earlier text when it appends, and nowhere
// when standard error is closed (where the shell then has the script open).
TEST_F(MDirectScript, ErrorMessage_IsWrittenOnTheInheritedStandardError_OverwritingNothing)
{
    // The test runs a private copy of the script, so its bytes can be compared after each case.
    const fs::path script = Dir() / "m-direct";
    fs::copy_file(scripts::ScriptPath("m-direct"), script);
    const std::string original = ReadFileBytes(script.string());
    const std::string message = "m-direct: line 3: %GTM-E-DIVZERO, Attempt to divide by zero\n";
    struct Case {
        std::string Redirections;
        std::string Log;
    };
    const std::vector<Case> cases = {
        {"> log 2>&1", "first\nsecond\n" + message},
        {">> log 2>&1", "earlier run\nfirst\nsecond\n" + message},
        {"> log 2>&-", "first\nsecond\n"},
    };
    for (const Case& c : cases) {
        // Each case starts with "earlier run" in the log: ">" truncates it and ">>" keeps it, as
        // the expected texts show.
        WriteFile(Dir() / "log", "earlier run\n");
        TProcessSpec spec;
        spec.Program = "/bin/sh";
        // With sh -c, the word after the command string becomes $0, so "$0" runs the copied
        // script.
        spec.Arguments = {"-c", "\"$0\" SISTEMAS " + c.Redirections, script.string()};
        spec.Environment = EnvironmentWith({scripts::MDirectLauncherSetting()});
        spec.WorkingDirectory = Dir().string();
        // "never" comes after the failing line, so it must appear in no log.
        const TProcessResult run = RunProcess(spec, "W \"first\",!\nW \"second\",!\nW 1/0\nW \"never\",!\n", 60s);
        EXPECT_FALSE(run.TimedOut) << c.Redirections;
        EXPECT_EQ(DescribeWaitStatus(run.Status), "exit code 1") << c.Redirections << ": " << run.Output;
        EXPECT_EQ(ReadFileBytes((Dir() / "log").string()), c.Log) << c.Redirections;
        EXPECT_EQ(ReadFileBytes(script.string()), original) << c.Redirections;
    }
}

TEST_F(MDirectScript, SyntaxErrorInAPipedLine_IsReported)
{
    // "S X=" lacks its expression. Only the start of the message is checked.
    const ScriptResult failed = RunMDirect("SISTEMAS", "S X=\n");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(Contains(failed.errors, "m-direct: line 1: %GTM-E-EXPR")) << failed.errors;
}

TEST_F(MDirectScript, UnusableNamespaceName_IsRefusedWithTheControlsErrorBeforeAnythingIsMade)
{
    // An empty name, a relative path, a blank, a slash and a $. The checks after the loop show
    // that none of them created an XDG folder.
    for (const char* name : {"", "../ETC", "A B", "X/Y", "SIS$TEMAS"}) {
        const ScriptResult refused = RunMDirect(name, kReadmeLine);
        EXPECT_EQ(refused.exitCode, 1) << name;
        EXPECT_EQ(refused.errors, "m-direct: Invalid namespace name \"" + std::string(name) + "\"\n");
        EXPECT_EQ(refused.output, "");
    }
    EXPECT_FALSE(fs::exists(Dir() / "XDG_DATA_HOME"));
    EXPECT_FALSE(fs::exists(Dir() / "XDG_CACHE_HOME"));
}

TEST_F(MDirectScript, WithoutOneNamespace_ShowsItsUsage)
{
    // Both no argument and two arguments must give the usage line and status 2.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"SISTEMAS", "OTHER"}}) {
        const ScriptResult refused = scripts::RunScript("m-direct", arguments, {scripts::MDirectLauncherSetting()});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.errors, "usage: m-direct NAMESPACE\n");
    }
    EXPECT_FALSE(fs::exists(Dir() / "XDG_DATA_HOME"));
}

// What the terminal shows, read until Text appears or five seconds pass.
std::string ReadUntil(const TPtyPair& Terminal, const std::string& Text)
{
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!Contains(shown, Text) && std::chrono::steady_clock::now() < deadline)
        shown += Terminal.Receive(1, 100);
    return shown;
}

TEST_F(MDirectScript, AtATerminal_IsGtmsDirectModeInTheControlsMMode)
{
    TPtyPair terminal;
    // O_NOCTTY keeps the terminal from becoming this test process's controlling terminal.
    const int slave = open(terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    TProcessSpec spec;
    spec.Program = scripts::ScriptPath("m-direct").string();
    spec.Arguments = {"SISTEMAS"};
    spec.Environment = EnvironmentWith({scripts::MDirectLauncherSetting()});
    // All three standard descriptors are the terminal, so m-direct enters GT.M's direct mode with
    // its prompt.
    spec.Descriptors = {{0, slave}, {1, slave}, {2, slave}};
    const pid_t pid = SpawnProcess(spec);
    close(slave);

    EXPECT_TRUE(Contains(ReadUntil(terminal, "GTM>"), "GTM>"));
    // A carriage return is what Enter sends at a terminal.
    terminal.Write("S ^T=\"t\" W $ZCHSET,\"|\",^T\r");
    EXPECT_TRUE(Contains(ReadUntil(terminal, "M|t"), "M|t"));
    terminal.Write("H\r");
    const std::optional<int> status = WaitForExit(pid, 10s);
    // A process not ended by H within 10 s is ended here, so none is left running; the empty
    // status then fails the check below.
    if (!status)
        EndProcess(pid, 0ms);
    EXPECT_EQ(status, std::optional<int>(0));
    EXPECT_TRUE(fs::is_regular_file(DataHome() / "trevask" / "m" / "SISTEMAS" / "mumps.dat"));
}

} // namespace
