// A power cut of a namespace's own database (writers flat out, every process of it killed,
// its semaphore and shared memory gone): whoever starts next recovers it without help,
// once, and reads what was there; a database of the earlier kind gets its journal; the
// journal's earlier files go once no recovery can read them.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <thread>

#include "VisMFixture.h"
#include "support/CapturedStderr.h"
#include "support/MDirect.h"
#include "support/PowerCut.h"
#include "support/Scripts.h"
#include "vism/ChildProcess.h"
#include "vism/MDatabase.h"
#include "vism/MDatabaseHeader.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using scripts::ScriptResult;

namespace {

const char* const Recovered = "was left open by a crash: recovered from its journal";

size_t Count(const std::string& Text, const std::string& Part)
{
    size_t count = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1))
        ++count;
    return count;
}

bool Contains(const std::string& Text, const std::string& Part)
{
    return Text.find(Part) != std::string::npos;
}

class VisMCrashRecovery : public VisMFixture {
protected:
    fs::path NamespaceDir() const { return Dir() / "m" / "SISTEMAS"; }
    fs::path Database() const { return NamespaceDir() / "mumps.dat"; }
    // What a GT.M process of the test needs on the namespace's database (without the
    // control's preparation of it).
    std::vector<std::string> GtmEnvironment() const
    {
        const fs::path dist = mdirect::GtmDist();
        return EnvironmentWith({"gtm_dist=" + dist.string(), "gtmgbldir=" + (NamespaceDir() / "mumps.gld").string(),
                                "gtmroutines=" + (dist / "libgtmutil.so").string(), "gtm_chset=M"});
    }
    // scripts/m-direct on the same database.
    ScriptResult MDirect(const std::string& Lines) const
    {
        return scripts::RunMDirect("SISTEMAS", Lines, {"TREVASK_DATA_DIR=" + Dir().string()});
    }

    // Writers flat out for a moment, then the power cut, taking the servers of Controls.
    void CrashWhileWriting(const std::vector<TVisM*>& Controls = {})
    {
        powercut::Writers writers(GtmEnvironment(), 3);
        std::this_thread::sleep_for(500ms);
        std::vector<pid_t> servers;
        for (TVisM* control : Controls)
            if (control->ServerProcessId() != 0)
                servers.push_back(control->ServerProcessId());
        powercut::Cut(Database(), writers, servers);
    }

    // A GT.M utility of the distribution on the namespace's global directory.
    TProcessResult Mupip(const std::vector<std::string>& Arguments) const
    {
        TProcessSpec spec;
        spec.Program = mdirect::GtmDist() + "/mupip";
        spec.Arguments = Arguments;
        spec.Environment = GtmEnvironment();
        return RunProcess(spec, "", 60s);
    }

    // The database as an earlier release made it: no journal.
    void WithoutJournal()
    {
        const TProcessResult disabled = Mupip({"set", "-journal=disable", "-region", "DEFAULT"});
        ASSERT_EQ(disabled.Status, 0) << disabled.Output;
        fs::remove(NamespaceDir() / "mumps.mjl");
    }

    // Whether GT.M journals the database with before images, as a control's server sees it.
    bool Journaled()
    {
        TVisM& vism = Control();
        const std::string error = Run(vism, "S P1=$$^%PEEKBYNAME(\"sgmnt_data.jnl_state\",\"DEFAULT\")_"
                                            "$$^%PEEKBYNAME(\"sgmnt_data.jnl_before_image\",\"DEFAULT\")");
        const bool journaled = error.empty() && vism.P1().AsString() == "21";
        Destroy(vism);
        return journaled;
    }

    void ExpectIntegrity()
    {
        const powercut::Integrity integrity = powercut::Integ(Database());
        EXPECT_TRUE(integrity.Clean) << integrity.Output;
    }
};

TEST_F(VisMCrashRecovery, CrashWhileWriting_TheNextMDirectAndTheNextControlRecoverAndReadWhatWasThere)
{
    TCapturedStderr captured;
    TVisM& storing = Control();
    ASSERT_EQ(Run(storing, "S ^PESAGEM(1,\"T01\")=\"12500\""), "");

    CrashWhileWriting({&storing});
    Destroy(storing);
    const ScriptResult direct = MDirect(std::string("W ^PESAGEM(1,\"T01\")\n") + powercut::WritersConsistent +
                                        "\nW \",\",P1,\",\",P2\n");
    ASSERT_EQ(direct.exitCode, 0) << direct.errors;
    EXPECT_EQ(direct.output, "12500,3,1\n");
    EXPECT_EQ(Count(direct.errors, Recovered), 1u) << direct.errors;
    EXPECT_TRUE(Contains(direct.errors, Database().string())) << direct.errors;
    EXPECT_TRUE(Contains(direct.errors, (NamespaceDir() / "mumps.mjl").string())) << direct.errors;

    TVisM& again = Control();
    ASSERT_EQ(Run(again, "K ^W S ^PESAGEM(1,\"T01\")=\"13750\""), "");
    CrashWhileWriting({&again});
    Destroy(again);
    TVisM& after = Control();
    ASSERT_EQ(Run(after, powercut::WritersConsistent), "");
    EXPECT_EQ(after.P1().AsString(), "3");
    EXPECT_EQ(after.P2().AsString(), "1") << "a writer's last value is there without the set before it";
    ASSERT_EQ(Run(after, "S P1=^PESAGEM(1,\"T01\")"), "");
    EXPECT_EQ(after.P1().AsString(), "13750");
    // Recovered once, and not again by a control starting while the database is open.
    TVisM& meanwhile = Control();
    ASSERT_EQ(Run(meanwhile, "S P1=^PESAGEM(1,\"T01\")"), "");
    EXPECT_EQ(Count(captured.Text(), Recovered), 1u) << captured.Text();

    Destroy(after);
    Destroy(meanwhile);
    ExpectIntegrity();
}

// Two controls (processes of their own) and scripts/m-direct starting together after a
// crash: each gets its answer, and one of them recovers the database.
TEST_F(VisMCrashRecovery, ThreeProcessesStartingTogetherAfterACrash_AllGetTheirAnswers)
{
    TVisM& storing = Control();
    ASSERT_EQ(Run(storing, "S ^PESAGEM(1,\"T01\")=\"12500\""), "");
    CrashWhileWriting({&storing});
    Destroy(storing);

    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const TMServerSettings settings = Settings();
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const fs::path errors = Dir() / ("control" + std::to_string(i) + ".err");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(gate[1]);
            const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, STDERR_FILENO);
            char go;
            if (read(gate[0], &go, 1) != 0)
                _exit(3);
            bool answered = false;
            {
                TVisM vism(nullptr);
                vism.SetServerSettings(settings);
                vism.SetNameSpace("SISTEMAS");
                vism.SetCode("S P1=^PESAGEM(1,\"T01\")");
                vism.SetExecFlag(1);
                answered = !vism.RunFailed() && vism.P1().AsString() == "12500";
            }
            _exit(answered ? 0 : 1);
        }
        children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]); // all three start together
    const ScriptResult direct = MDirect("W ^PESAGEM(1,\"T01\")\n");
    EXPECT_EQ(direct.exitCode, 0) << direct.errors;
    EXPECT_EQ(direct.output, "12500\n");
    std::string errors = direct.errors;
    for (size_t i = 0; i < children.size(); ++i) {
        const auto status = WaitForExit(children[i], 120s);
        ASSERT_TRUE(status.has_value()) << "a control hangs";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeWaitStatus(*status);
        std::ifstream in(Dir() / ("control" + std::to_string(i) + ".err"));
        errors += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(Count(errors, Recovered), 1u) << errors;
    ExpectIntegrity();
}

TEST_F(VisMCrashRecovery, EarlierDatabaseWithoutJournal_GetsItWhenNobodyHasItOpen)
{
    TVisM& first = Control();
    ASSERT_EQ(Run(first, "S ^PESAGEM(1,\"T01\")=\"12500\""), "");
    Destroy(first);
    WithoutJournal();

    TCapturedStderr captured;
    {
        powercut::Writers holder(GtmEnvironment(), 1);
        std::this_thread::sleep_for(200ms);
        TVisM& meanwhile = Control();
        ASSERT_EQ(Run(meanwhile, "S P1=^PESAGEM(1,\"T01\")"), "") << "refused while another process has it open";
        EXPECT_EQ(meanwhile.P1().AsString(), "12500");
        Destroy(meanwhile);
    }
    EXPECT_FALSE(fs::exists(NamespaceDir() / "mumps.mjl")) << "journaled while in use";

    EXPECT_TRUE(Journaled());
    EXPECT_TRUE(Contains(captured.Text(), "is journaled from now on, in " + (NamespaceDir() / "mumps.mjl").string()))
        << captured.Text();
    TVisM& later = Control();
    ASSERT_EQ(Run(later, "S P1=^PESAGEM(1,\"T01\")"), "");
    EXPECT_EQ(later.P1().AsString(), "12500");
}

TEST_F(VisMCrashRecovery, EarlierDatabaseLeftByACrash_IsRunDownAndThenJournaled)
{
    TVisM& first = Control();
    ASSERT_EQ(Run(first, "S ^PESAGEM(1,\"T01\")=\"12500\""), "");
    Destroy(first);
    WithoutJournal();
    CrashWhileWriting();

    TCapturedStderr captured;
    TVisM& after = Control();
    ASSERT_EQ(Run(after, "S P1=^PESAGEM(1,\"T01\")"), "");
    EXPECT_EQ(after.P1().AsString(), "12500");
    Destroy(after);
    EXPECT_TRUE(Contains(captured.Text(), "had no journal: ran it down")) << captured.Text();
    EXPECT_TRUE(Journaled());
}

// A recovery that fails (here its journal is gone) fails the run with GT.M's message, and
// the database is not used unrecovered: every later start tries once more.
TEST_F(VisMCrashRecovery, FailedRecovery_FailsTheRunWithGtmsMessage_AndEveryLaterStartTriesAgain)
{
    TVisM& storing = Control();
    ASSERT_EQ(Run(storing, "S ^PESAGEM(1,\"T01\")=\"12500\""), "");
    CrashWhileWriting({&storing});
    Destroy(storing);
    const fs::path journal = NamespaceDir() / "mumps.mjl";
    const fs::path aside = Dir() / "journal-aside";
    fs::rename(journal, aside);

    TCapturedStderr captured;
    TVisM& vism = Control();
    for (int run = 0; run < 2; ++run) {
        const std::string error = Run(vism, "S P1=^PESAGEM(1,\"T01\")");
        EXPECT_TRUE(Contains(error, "MUPIP JOURNAL -RECOVER -BACKWARD) failed")) << error;
        EXPECT_TRUE(Contains(error, "%GTM-E-JNLFILEOPNERR")) << error;
        EXPECT_EQ(vism.ServerProcessId(), 0);
    }
    EXPECT_EQ(Errors().size(), 2u) << "one error per run, no retries";
    const ScriptResult direct = MDirect("W ^PESAGEM(1,\"T01\")\n");
    EXPECT_EQ(direct.exitCode, 1);
    EXPECT_TRUE(Contains(direct.errors, "%GTM-E-JNLFILEOPNERR")) << direct.errors;
    EXPECT_FALSE(Contains(captured.Text(), Recovered)) << captured.Text();

    fs::rename(aside, journal);
    ASSERT_EQ(Run(vism, "S P1=^PESAGEM(1,\"T01\")"), "");
    EXPECT_EQ(vism.P1().AsString(), "12500");
    EXPECT_EQ(Count(captured.Text(), Recovered), 1u) << captured.Text();
}

std::vector<fs::path> EarlierJournalFiles(const fs::path& Dir)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(Dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("mumps.mjl_") || name.starts_with("rolled_bak_"))
            files.push_back(entry.path());
    }
    return files;
}

uintmax_t JournalBytes(const fs::path& Dir)
{
    uintmax_t bytes = fs::file_size(Dir / "mumps.mjl");
    for (const fs::path& file : EarlierJournalFiles(Dir))
        bytes += fs::file_size(file);
    return bytes;
}

// As if the journal's earlier files had been written 20 minutes ago.
void Age(const std::vector<fs::path>& Files)
{
    for (const fs::path& file : Files)
        fs::last_write_time(file, fs::file_time_type::clock::now() - 20min);
}

bool AllRecent(const std::vector<fs::path>& Files)
{
    return std::all_of(Files.begin(), Files.end(), [](const fs::path& File) {
        std::error_code error;
        return fs::file_time_type::clock::now() - fs::last_write_time(File, error) < 1min;
    });
}

ino_t Inode(const fs::path& File)
{
    struct stat status {};
    return stat(File.c_str(), &status) == 0 ? status.st_ino : 0;
}

// GT.M switches journal files every 8 MiB: stores of long values switch often. Earlier files
// stay while a recovery may read them and go once none can (those written 15 minutes ago),
// when GT.M switches again or at the next start. No crash follows here: the files this test
// ages hold records of a moment ago, which a recovery would still read (the crash tests
// above recover with the files kept as they are).
TEST_F(VisMCrashRecovery, JournalFilesNoRecoveryCanRead_GoAtTheNextSwitchAndTheNextStart_TheBoundHolds)
{
    constexpr uintmax_t GenerationBytes = JournalSwitchBlocks * uintmax_t{512};
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, "K ^PESAGEM"), "");
    // Each switch makes a new current file.
    const auto storeUntilSwitched = [&](int Switches) {
        int store = 0;
        for (; Switches > 0 && store < 200; ++store) {
            const ino_t current = Inode(NamespaceDir() / "mumps.mjl");
            ASSERT_EQ(Run(vism, "K ^PESAGEM(1,\"T01\") S ^PESAGEM(1,\"T01\")=$J(" + std::to_string(store) + ",900000)"),
                      "");
            Switches -= Inode(NamespaceDir() / "mumps.mjl") != current;
        }
        ASSERT_LT(store, 200) << "the journal does not switch";
    };
    storeUntilSwitched(3);
    const std::vector<fs::path> recent = EarlierJournalFiles(NamespaceDir());
    EXPECT_EQ(recent.size(), 3u) << "earlier files that a recovery may read are gone";

    Age(recent);
    storeUntilSwitched(1);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!AllRecent(EarlierJournalFiles(NamespaceDir())) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const std::vector<fs::path> kept = EarlierJournalFiles(NamespaceDir());
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(AllRecent(kept)) << "the aged journal files stay after a switch";
    EXPECT_LE(JournalBytes(NamespaceDir()), 2 * GenerationBytes);

    // At a start: the aged ones go, but the newest generation stays whatever its age.
    Destroy(vism);
    std::ofstream(NamespaceDir() / "rolled_bak_mumps.mjl_2020001000000") << "rolled back by a recovery";
    Age(EarlierJournalFiles(NamespaceDir()));
    TVisM& next = Control();
    ASSERT_EQ(Run(next, "S P1=$L(^PESAGEM(1,\"T01\"))"), "");
    EXPECT_EQ(EarlierJournalFiles(NamespaceDir()), kept);
    Destroy(next);
    ExpectIntegrity();
}

// A crash after switches: the earlier files of the last minutes are all kept, and the
// recovery reads back through them.
TEST_F(VisMCrashRecovery, CrashAfterJournalSwitches_IsRecoveredFromTheFilesKept)
{
    TVisM& storing = Control();
    ASSERT_EQ(Run(storing, "K ^PESAGEM"), "");
    int switches = 0;
    for (int store = 0; switches < 3 && store < 200; ++store) {
        const ino_t current = Inode(NamespaceDir() / "mumps.mjl");
        ASSERT_EQ(Run(storing, "S ^PESAGEM(1,\"T01\")=$J(" + std::to_string(store) + ",900000)"), "");
        switches += Inode(NamespaceDir() / "mumps.mjl") != current;
    }
    ASSERT_EQ(switches, 3) << "the journal does not switch";
    ASSERT_EQ(Run(storing, "S P1=$L(^PESAGEM(1,\"T01\"))"), "");
    EXPECT_EQ(EarlierJournalFiles(NamespaceDir()).size(), 3u);

    CrashWhileWriting({&storing});
    Destroy(storing);
    TVisM& after = Control();
    ASSERT_EQ(Run(after, powercut::WritersConsistent), "");
    EXPECT_EQ(after.P2().AsString(), "1");
    ASSERT_EQ(Run(after, "S P1=$L(^PESAGEM(1,\"T01\"))"), "");
    EXPECT_EQ(after.P1().AsString(), "900000");
    Destroy(after);
    ExpectIntegrity();
}

// The header as this code reads it, in the states GT.M leaves it in.
TEST_F(VisMCrashRecovery, DatabaseState_IsReadFromTheHeaderAsGtmKeepsIt)
{
    TVisM& first = Control();
    ASSERT_EQ(Run(first, "S ^X=1"), "");
    Destroy(first);
    TMDatabaseState state = ReadDatabaseState(Database());
    EXPECT_TRUE(state.Known && state.Journaled && !state.Open && !state.LeftByCrash);
    {
        powercut::Writers writer(GtmEnvironment(), 1);
        std::this_thread::sleep_for(200ms);
        state = ReadDatabaseState(Database());
        EXPECT_TRUE(state.Open && !state.LeftByCrash);
        writer.Kill();
        state = ReadDatabaseState(Database());
        EXPECT_TRUE(!state.Open && !state.LeftByCrash) << "processes killed, the machine up: GT.M goes on";
    }
    CrashWhileWriting();
    state = ReadDatabaseState(Database());
    EXPECT_TRUE(state.LeftByCrash && !state.Open);
    EXPECT_TRUE(ReadDatabaseState(Database()).Journaled);

    std::ofstream(Dir() / "not-a-database") << "GDSDYNUNX04 cut short";
    EXPECT_FALSE(ReadDatabaseState(Dir() / "not-a-database").Known);
    EXPECT_FALSE(ReadDatabaseState(Dir() / "missing").Known);
}

} // namespace
