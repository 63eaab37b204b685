// Several workstations on one database served over GT.CM: scripts/shared-database on both
// sides, then controls reaching the served database through their settings files, its
// record limit, and a GT.CM server restarted under an open workstation. Everything runs on
// the loopback network with a GT.CM server of the test's own.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "VisMFixture.h"
#include "support/MDirect.h"
#include "support/SharedDatabase.h"
#include "support/TempWorkingDir.h"
#include "vism/ChildProcess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shareddb::RunScript;
using shareddb::ScriptResult;

namespace {

// A database file's header fields (sgmnt_data.<name>) as mupip reads them.
std::map<std::string, std::string> Header(const fs::path& Database)
{
    TProcessSpec spec;
    const fs::path dist = TMServerSettings::FromEnvironment().GtmDist;
    spec.Program = (dist / "mupip").string();
    spec.Arguments = {"dumpfhead", "-file", Database.string()};
    // The header is dumped by an M utility routine.
    spec.Environment = EnvironmentWith(
        {"gtm_dist=" + dist.string(), "gtmroutines=" + (dist / "libgtmutil.so").string(), "gtm_chset=M"});
    const TProcessResult result = RunProcess(spec, "", 20s);
    std::map<std::string, std::string> fields;
    const std::string mark = "record(\"sgmnt_data.";
    size_t at = 0;
    while ((at = result.Output.find(mark, at)) != std::string::npos) {
        const size_t nameEnd = result.Output.find("\")=", at);
        const size_t lineEnd = result.Output.find('\n', nameEnd);
        fields[result.Output.substr(at + mark.size(), nameEnd - at - mark.size())] =
            result.Output.substr(nameEnd + 3, lineEnd - nameEnd - 3);
        at = lineEnd;
    }
    return fields;
}

// A database with GT.M's own defaults (short keys, no empty subscripts): Dir/plain.dat and
// its global directory Dir/plain.gld.
fs::path PlainDatabase(const fs::path& Dir)
{
    const fs::path dist = TMServerSettings::FromEnvironment().GtmDist;
    TProcessSpec spec;
    spec.Environment = EnvironmentWith({"gtm_dist=" + dist.string(), "gtmgbldir=" + (Dir / "plain.gld").string(),
                                        "gtmroutines=" + (dist / "libgtmutil.so").string(), "gtm_chset=M"});
    spec.WorkingDirectory = Dir.string();
    spec.Program = (dist / "mumps").string();
    spec.Arguments = {"-run", "GDE"};
    RunProcess(spec, "change -segment DEFAULT -file_name=" + (Dir / "plain.dat").string() + "\nexit\n", 20s);
    spec.Program = (dist / "mupip").string();
    spec.Arguments = {"create"};
    RunProcess(spec, "", 20s);
    return Dir / "plain.dat";
}

int Field(const std::map<std::string, std::string>& Header, const std::string& Name)
{
    const auto found = Header.find(Name);
    return found == Header.end() ? -1 : std::stoi(found->second);
}

bool Contains(const std::string& Text, const std::string& Part)
{
    return Text.find(Part) != std::string::npos;
}

// Every path under Dir, to see that nothing was made.
std::set<fs::path> Tree(const fs::path& Dir)
{
    std::set<fs::path> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Dir))
        paths.insert(entry.path());
    return paths;
}

// The files of Dir whose names start with Prefix.
std::vector<std::string> FilesStartingWith(const fs::path& Dir, const std::string& Prefix)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir)) {
        if (entry.path().filename().string().rfind(Prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// The environment of an M process on the database machine, on the database of global
// directory Gld.
std::vector<std::string> DatabaseMachineEnvironment(const fs::path& Gld)
{
    const std::string dist = mdirect::GtmDist();
    return EnvironmentWith({"gtm_dist=" + dist, "gtmgbldir=" + Gld.string(),
                            "gtmroutines=" + dist + "/libgtmutil.so " + dist, "gtm_chset=M"});
}

// Runs mupip Arguments on the database machine; its status and output.
TProcessResult Mupip(const std::vector<std::string>& Arguments, const fs::path& Gld)
{
    TProcessSpec spec;
    spec.Program = mdirect::GtmDist() + "/mupip";
    spec.Arguments = Arguments;
    spec.Environment = DatabaseMachineEnvironment(Gld);
    return RunProcess(spec, "", 60s);
}

// Runs a line of M in a fresh process on the database machine; what it wrote, errors too.
std::string MOnDatabaseMachine(const fs::path& Gld, const std::string& Code)
{
    TProcessSpec spec;
    spec.Program = mdirect::GtmDist() + "/mumps";
    spec.Arguments = {"-run", "%XCMD", Code};
    spec.Environment = DatabaseMachineEnvironment(Gld);
    return RunProcess(spec, "", 30s).Output;
}

// Whether the header says that the database is journaled with before images (state 2 is on),
// without epoch tapering.
bool JournaledWithBeforeImages(const fs::path& Database)
{
    const auto header = Header(Database);
    return Field(header, "jnl_state") == 2 && Field(header, "jnl_before_image") == 1 &&
           Field(header, "epoch_taper") == 0;
}

// Sets the time a file was last written to Age ago.
void MakeOld(const fs::path& File, std::chrono::minutes Age)
{
    fs::last_write_time(File, fs::file_time_type::clock::now() - Age);
}

// The served database, a first workstation whose settings file is the fixture's own (so
// Control() is on it) and the database machine's own M process on it.
class SharedDatabase : public VisMFixture {
protected:
    void SetUp() override
    {
        VisMFixture::SetUp();
        served_ = std::make_unique<shareddb::TServedDatabase>(Dir() / "server");
        served_->AddWorkstation(Dir());
        local_ = std::make_unique<mdirect::MDatabase>(served_->GlobalDirectory().string());
        m_ = std::make_unique<mdirect::MSession>(*local_);
    }

    void TearDown() override
    {
        VisMFixture::TearDown(); // the controls go first: their servers are GT.CM clients
        m_.reset();
        local_.reset();
        served_.reset();
    }

    shareddb::TServedDatabase& Served() { return *served_; }
    const std::string& Command() const { return served_->Command(); }
    fs::path ServerDir() const { return served_->DatabaseFile().parent_path(); }

    // Ends the database machine's own M process on the database, which keeps it open.
    void CloseDatabaseMachineM()
    {
        m_.reset();
        local_.reset();
    }

    // The database machine's crash: a process writing flat out on the database, the GT.CM
    // server and the test's M processes there killed by SIGKILL, then the database's shared
    // memory and semaphore removed, as a reboot loses them. Any other server on the database
    // must have been killed first.
    void Crash()
    {
        TProcessSpec spec;
        spec.Program = mdirect::GtmDist() + "/mumps";
        spec.Arguments = {"-run", "%XCMD", "F i=1:1 S ^W(i)=$J(i,100)"};
        spec.Environment = DatabaseMachineEnvironment(served_->GlobalDirectory());
        spec.Descriptors = {{1, -1}, {2, -1}};
        spec.EndWithParent = true;
        const pid_t writer = SpawnProcess(spec);
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(WaitForExit(writer, 0ms), std::nullopt) << "the writer still writes";
        kill(writer, SIGKILL);
        WaitForExit(writer, 10s);
        served_->Kill();
        if (m_)
            m_->Kill();
        if (local_)
            local_->KillKeeper();
        ASSERT_EQ(mdirect::RemoveIpcIds(served_->DatabaseFile().string()), 2) << "shared memory and semaphore";
    }

    // What a workstation that starts now reads of ^KEEP.
    std::string ReadByANewWorkstation(const std::string& Name)
    {
        TVisM& control = OtherWorkstation(Name);
        EXPECT_EQ(Run(control, "S P1=$G(^KEEP)"), "");
        return control.P1().AsString();
    }
    // A line of M run on the database machine; what it wrote.
    std::string M(const std::string& Code) { return m_->Execute(Code); }

    // A control of another workstation, with its own settings file made by the script.
    TVisM& OtherWorkstation(const std::string& Name)
    {
        served_->AddWorkstation(Dir() / Name);
        TVisM& control = Control();
        TMServerSettings settings = control.ServerSettings();
        settings.DataDir = Dir() / Name / "m";
        settings.SettingsFile = Dir() / Name / "vism.conf";
        control.SetServerSettings(settings);
        return control;
    }

    // A namespace's own database, as a control makes it at its first run.
    fs::path OwnDatabase(const std::string& NameSpace)
    {
        EXPECT_EQ(Run(Control(NameSpace), "S ^OWN=1"), "");
        return Dir() / "m" / NameSpace / "mumps.dat";
    }

    // Runs Code; a run still going after a minute has its server killed, so that a hang
    // fails the test (Hung) instead of stopping the whole run. The control must have run
    // before, so that its server is known.
    std::string BoundedRun(TVisM& Control, const std::string& Code, bool& Hung)
    {
        const int pid = Control.ServerProcessId();
        EXPECT_NE(pid, 0);
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        Hung = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, 60s, [&] { return done; }) && pid != 0) {
                Hung = true;
                kill(pid, SIGKILL);
            }
        });
        const std::string error = Run(Control, Code);
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_one();
        watchdog.join();
        return error;
    }

private:
    std::unique_ptr<shareddb::TServedDatabase> served_;
    std::unique_ptr<mdirect::MDatabase> local_;
    std::unique_ptr<mdirect::MSession> m_;
};

// --- the database machine's side ---------------------------------------------------------------

TEST_F(SharedDatabase, ServerSide_MakesADatabaseWhoseLongestRecordFitsABlock_KeysAndSubscriptsAsTheOwnDatabases)
{
    const auto served = Header(Served().DatabaseFile());
    const auto own = Header(OwnDatabase("OWN"));
    ASSERT_GT(Field(served, "blk_size"), 0);
    // A record: its 4-byte header, the key and the value, in a block after its 16-byte header.
    EXPECT_LE(Field(served, "max_rec_size") + Field(served, "max_key_size") + 4 + 16, Field(served, "blk_size"));
    EXPECT_EQ(Field(served, "max_rec_size"), 31217);
    for (const char* field : {"max_key_size", "null_subs", "std_null_coll", "def_coll"})
        EXPECT_EQ(Field(served, field), Field(own, field)) << field;
    EXPECT_TRUE(fs::is_regular_file(Served().GlobalDirectory()));
}

// --- journaling and recovery -------------------------------------------------------------------

TEST_F(SharedDatabase, ServerSide_MakesItsDatabaseJournaledWithBeforeImagesBesideIt_AndPrintsItsStartCommand)
{
    EXPECT_TRUE(JournaledWithBeforeImages(Served().DatabaseFile()));
    EXPECT_TRUE(fs::is_regular_file(ServerDir() / "sistemas.mjl"));
    const std::string start = " start " + Served().DatabaseFile().string() + " " + std::to_string(Served().Port());
    EXPECT_TRUE(Command().size() > start.size() && Command().substr(Command().size() - start.size()) == start)
        << Command();
    EXPECT_TRUE(Contains(Command(), " " + scripts::ScriptPath("shared-database").string() + " start ")) << Command();
}

// The crash leaves the database unusable ("Must be recovered") until the start command, which
// the server is started with at boot, recovers it; then a workstation reads what a finished
// run wrote, the database's structure is sound, and only the new journal generation is left.
TEST_F(SharedDatabase, DatabaseMachineCrashed_TheStartCommandRecoversTheDatabase_AWorkstationReadsWhatWasThere)
{
    ASSERT_EQ(Run(Control(), "S ^KEEP=\"kept\""), "");
    Crash();
    EXPECT_TRUE(Contains(MOnDatabaseMachine(Served().GlobalDirectory(), "S %=$D(^KEEP)"), "%GTM-E-REQRECOV"));

    Served().Start();
    EXPECT_EQ(ReadByANewWorkstation("after"), "kept");
    Served().Stop(); // mupip integ needs the database unused
    const TProcessResult integ =
        Mupip({"integ", "-file", Served().DatabaseFile().string()}, Served().GlobalDirectory());
    EXPECT_EQ(DescribeWaitStatus(integ.Status), "exit code 0") << integ.Output;
    EXPECT_FALSE(Contains(integ.Output, "-E-")) << integ.Output;
    EXPECT_TRUE(JournaledWithBeforeImages(Served().DatabaseFile()));
    EXPECT_EQ(FilesStartingWith(ServerDir(), "sistemas.mjl"), std::vector<std::string>{"sistemas.mjl"});
    EXPECT_EQ(FilesStartingWith(ServerDir(), "rolled_bak_"), std::vector<std::string>{});
}

// A database served as an earlier release left it, without journaling, crashes: the start
// command runs it down, turns journaling on, and serves it.
TEST_F(SharedDatabase, UnjournaledDatabaseCrashed_TheStartCommandRunsItDownAndJournalsIt)
{
    CloseDatabaseMachineM();
    Served().Stop();
    const TProcessResult off =
        Mupip({"set", "-journal=disable", "-file", Served().DatabaseFile().string()}, Served().GlobalDirectory());
    ASSERT_EQ(DescribeWaitStatus(off.Status), "exit code 0") << off.Output;
    ASSERT_FALSE(JournaledWithBeforeImages(Served().DatabaseFile()));
    {
        shareddb::TGtcmServer earlier(shareddb::GtcmServerCommand(Served().Port(), Served().Log()), Served().Log(),
                                      Served().Port());
        ASSERT_TRUE(earlier.TryStart());
        ASSERT_EQ(Run(OtherWorkstation("before"), "S ^KEEP=\"kept\""), "");
        earlier.Kill();
        Crash();
    }
    EXPECT_TRUE(Contains(MOnDatabaseMachine(Served().GlobalDirectory(), "S %=$D(^KEEP)"), "%GTM-E-REQRUNDOWN"));
    const ScriptResult checked =
        RunScript({"server", Served().DatabaseFile().string(), std::to_string(Served().Port())});
    EXPECT_EQ(checked.exitCode, 0) << checked.errors;
    EXPECT_TRUE(Contains(checked.errors, "was left by a crash, so it is not journaled yet")) << checked.errors;

    Served().Start();
    EXPECT_EQ(ReadByANewWorkstation("after"), "kept");
    EXPECT_TRUE(JournaledWithBeforeImages(Served().DatabaseFile()));
}

// Journaling can be turned on only while nobody has the database open: the script says when
// it cannot, and turns it on when it runs again with the database unused.
TEST_F(SharedDatabase, ServerSide_RunAgainOnAnUnjournaledDatabase_JournalsItOnceItIsUnused)
{
    CloseDatabaseMachineM();
    Served().Stop();
    const std::string database = Served().DatabaseFile().string();
    const std::string port = std::to_string(Served().Port());
    const TProcessResult off = Mupip({"set", "-journal=disable", "-file", database}, Served().GlobalDirectory());
    ASSERT_EQ(DescribeWaitStatus(off.Status), "exit code 0") << off.Output;
    {
        const mdirect::MDatabase holder(Served().GlobalDirectory().string());
        const ScriptResult inUse = RunScript({"server", database, port});
        EXPECT_EQ(inUse.exitCode, 0) << inUse.errors;
        EXPECT_TRUE(Contains(inUse.errors, database + " is in use, so it is not journaled yet")) << inUse.errors;
        EXPECT_FALSE(JournaledWithBeforeImages(Served().DatabaseFile()));
    }
    const ScriptResult unused = RunScript({"server", database, port});
    EXPECT_EQ(unused.exitCode, 0) << unused.errors;
    EXPECT_TRUE(Contains(unused.errors, "Turned on before-image journaling of " + database)) << unused.errors;
    EXPECT_TRUE(JournaledWithBeforeImages(Served().DatabaseFile()));
}

// Backward recovery may need the journal generations of the last minutes while the server
// runs, so the prune run then removes only those last written more than an hour ago, and the
// start command starts no second server; once the server is stopped, the start command makes
// a new generation that does not lead back to the old ones and removes them all. Another
// database's generations are kept.
TEST_F(SharedDatabase, JournalGenerations_PrunedHourOldWhileTheServerRuns_AllRemovedByTheStartCommand)
{
    ASSERT_EQ(Run(Control(), "S ^KEEP=\"kept\""), "");
    const std::vector<std::string> old = {"sistemas.mjl_2026001000000", "rolled_bak_sistemas.mjl_2026001000000"};
    const std::string young = "sistemas.mjl_2026346000000";
    const std::string others = "other.mjl_2026001000000";
    for (const std::string& name : {old[0], old[1], young, others})
        WriteFile(ServerDir() / name, "a journal generation");
    for (const std::string& name : {old[0], old[1], others})
        MakeOld(ServerDir() / name, std::chrono::minutes(61));

    const ScriptResult pruned = RunScript({"prune", Served().DatabaseFile().string()});
    EXPECT_EQ(pruned.exitCode, 0) << pruned.errors;
    for (const std::string& name : old)
        EXPECT_FALSE(fs::exists(ServerDir() / name)) << name;
    EXPECT_TRUE(fs::exists(ServerDir() / young));
    EXPECT_TRUE(fs::exists(ServerDir() / others));

    const pid_t server = Served().ServerProcessId();
    TProcessSpec spec;
    spec.Program = "/bin/sh";
    spec.Arguments = {"-c", Command()};
    spec.Environment = EnvironmentWith({});
    const TProcessResult again = RunProcess(spec, "", 60s);
    EXPECT_EQ(DescribeWaitStatus(again.Status), "exit code 0") << again.Output;
    EXPECT_TRUE(Contains(again.Output, "The GT.CM server process " + std::to_string(server) + " serves port " +
                                           std::to_string(Served().Port()) + " already"))
        << again.Output;
    EXPECT_TRUE(shareddb::ProcessRuns(server));
    EXPECT_EQ(FilesStartingWith(ServerDir(), "sistemas.gtcm.log"), std::vector<std::string>{"sistemas.gtcm.log"});
    EXPECT_TRUE(fs::exists(ServerDir() / young));

    CloseDatabaseMachineM();
    Served().Stop();
    Served().Start();
    EXPECT_EQ(FilesStartingWith(ServerDir(), "sistemas.mjl"), std::vector<std::string>{"sistemas.mjl"});
    EXPECT_TRUE(fs::exists(ServerDir() / others));
    EXPECT_EQ(ReadByANewWorkstation("after"), "kept");

    const ScriptResult refused = RunScript({"prune", (Dir() / "none.dat").string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.errors, "none.dat has no journal")) << refused.errors;
}

TEST_F(SharedDatabase, StartAndPrune_RefuseWhatTheyCannotTake_BeforeChangingAnything)
{
    const std::string database = Served().DatabaseFile().string();
    const std::string port = std::to_string(Served().Port());
    const std::string missing = (Dir() / "missing.dat").string();
    WriteFile(Dir() / "alone.dat", "no database");
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"start", database, "0"}, "the port must be a number from 1 to 65535"},
        {{"start", (Dir() / "x.txt").string(), port}, "must end in .dat"},
        {{"start", database, missing, port}, "there is no database " + missing + " with its global directory"},
        {{"start", (Dir() / "alone.dat").string(), port}, "alone.dat with its global directory"},
        {{"start", database}, "usage:"},
        {{"prune", (Dir() / "x y.dat").string()}, "a database path cannot hold blanks"},
        {{"prune", database, missing}, missing + " has no journal"},
        {{"prune"}, "usage:"},
    };
    const std::set<fs::path> before = Tree(Dir());
    for (const Case& c : cases) {
        const ScriptResult refused = RunScript(c.Arguments);
        EXPECT_NE(refused.exitCode, 0) << c.Arguments.back();
        EXPECT_TRUE(Contains(refused.errors, c.Message)) << refused.errors;
        EXPECT_EQ(refused.output, "");
        EXPECT_EQ(Tree(Dir()), before) << c.Arguments.back() << ": nothing changed";
    }
    EXPECT_TRUE(shareddb::ProcessRuns(Served().ServerProcessId()));
}

// --- ports, hosts and servers the script must not take for others ------------------------------

// A port is a decimal number, whatever zeros lead it: 07000 is port 7000 (not octal 3584).
TEST_F(SharedDatabase, PortsWithLeadingZeros_AreReadAsDecimalNumbers)
{
    const shareddb::THeldPort held;
    const std::string port = std::to_string(held.Port());
    for (const std::string& written : {"0" + port, "00" + port}) {
        const ScriptResult refused = RunScript({"server", (Dir() / "held" / "x.dat").string(), written});
        EXPECT_EQ(refused.exitCode, 1) << written;
        EXPECT_TRUE(Contains(refused.errors, "TCP port " + port + " is taken by another program")) << refused.errors;
    }
    EXPECT_FALSE(fs::exists(Dir() / "held"));

    const std::string free = std::to_string(shareddb::FreePort());
    const ScriptResult made = RunScript({"server", (Dir() / "free" / "x.dat").string(), "0" + free});
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_TRUE(made.output.size() > free.size() &&
                made.output.substr(made.output.size() - free.size() - 2) == " " + free + "\n")
        << made.output;

    const std::string served = std::to_string(Served().Port());
    const ScriptResult workstation =
        RunScript({"workstation", "SISTEMAS", std::string(shareddb::ServerHost) + ":0" + served,
                   Served().DatabaseFile().string()},
                  {"TREVASK_DATA_DIR=" + (Dir() / "ws").string()});
    EXPECT_EQ(workstation.exitCode, 0) << workstation.errors;
    const std::string line = "GTCM_" + std::string(shareddb::ServerHost) + "=" + shareddb::ServerHost + ":" + served;
    EXPECT_TRUE(Contains(ReadFileBytes((Dir() / "ws" / "vism.conf").string()), line + "\n"));
}

// A database the workstations cannot use is refused before anything is made beside it.
TEST_F(SharedDatabase, ServerSide_DatabaseItRefuses_GetsNothingMadeBesideIt)
{
    const fs::path copied = Dir() / "copied";
    fs::create_directories(copied);
    fs::copy_file(OwnDatabase("OWN"), copied / "own.dat");
    const std::set<fs::path> before = Tree(copied);
    const ScriptResult refused = RunScript({"server", (copied / "own.dat").string(), "6789"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.errors, "do not fit in its 4096-byte blocks")) << refused.errors;
    EXPECT_EQ(Tree(copied), before);
}

TEST_F(SharedDatabase, WorkstationSide_RefusesWhatCannotBeAHostNameOrAddress_BeforeWritingAnything)
{
    const std::string port = std::to_string(Served().Port());
    const fs::path ws = Dir() / "ws";
    const std::vector<std::string> hosts = {"db/x", "a=b", "db#1", "db_x", "-db", "db-", "db..x", ".db", "db.", "db*",
                                            std::string(64, 'd'), std::string(127, 'd') + "." + std::string(127, 'd')};
    for (const std::string& host : hosts) {
        const ScriptResult refused =
            RunScript({"workstation", "SISTEMAS", host + ":" + port, Served().DatabaseFile().string()},
                      {"TREVASK_DATA_DIR=" + ws.string()});
        EXPECT_EQ(refused.exitCode, 1) << host;
        EXPECT_TRUE(Contains(refused.errors, "\"" + host + "\" cannot be a host name or address")) << refused.errors;
        EXPECT_FALSE(fs::exists(ws)) << host << ": nothing written";
    }
}

// A GT.CM server opens databases with its user's rights: another user's server on the port
// could not open this user's database, so neither side of the database machine takes it.
TEST_F(SharedDatabase, GtcmServerOfAnotherUserOnThePort_IsNamedAndRefusedBeforeAnythingIsMade)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "starting a server as another user takes root";
    const fs::path theirs = Dir() / "theirs";
    fs::create_directories(theirs);
    // The other user reaches its log's folder.
    fs::permissions(Dir(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(theirs, fs::perms::all);
    const int port = shareddb::FreePort();
    shareddb::TGtcmServer other(shareddb::GtcmServerCommandAs("nobody", port, theirs / "gtcm.log"), theirs / "gtcm.log",
                                port);
    ASSERT_TRUE(other.TryStart());
    const std::string message = "TCP port " + std::to_string(port) + " is served by the GT.CM server process " +
                                std::to_string(other.ProcessId()) + " of user nobody";
    const std::set<fs::path> before = Tree(Dir());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"server", (Dir() / "new" / "x.dat").string(), std::to_string(port)},
          {"start", Served().DatabaseFile().string(), std::to_string(port)}}) {
        const ScriptResult refused = RunScript(arguments);
        EXPECT_EQ(refused.exitCode, 1) << arguments[0];
        EXPECT_TRUE(Contains(refused.errors, message)) << refused.errors;
        EXPECT_TRUE(Contains(refused.errors, "cannot open this one: run this as nobody")) << refused.errors;
        EXPECT_EQ(refused.output, "");
        EXPECT_EQ(Tree(Dir()), before) << arguments[0] << ": nothing made";
    }
}

TEST_F(SharedDatabase, ServerSide_RunAgainWithItsServerStopped_KeepsTheDataAndPrintsTheSameCommand)
{
    M("S ^KEEP=\"kept\"");
    Served().Stop();
    const ScriptResult again =
        RunScript({"server", Served().DatabaseFile().string(), std::to_string(Served().Port())});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(again.output, Served().Command() + "\n");
    EXPECT_TRUE(Contains(again.errors, "kept as it is")) << again.errors;
    EXPECT_EQ(M("W ^KEEP"), "kept");
}

// The command printed again would start a server that ends at once and renames the log of
// the one that listens, so the script names that one instead and prints nothing to run.
TEST_F(SharedDatabase, ServerSide_RunAgainWhileItsServerListens_NamesThatServerAndPrintsNoCommand)
{
    M("S ^KEEP=\"kept\"");
    const std::string pid = std::to_string(Served().ServerProcessId());
    const ScriptResult again =
        RunScript({"server", Served().DatabaseFile().string(), std::to_string(Served().Port())});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(again.output, "") << "no second server to start";
    EXPECT_TRUE(Contains(again.errors, "The GT.CM server of this database (process " + pid + ")")) << again.errors;
    EXPECT_TRUE(Contains(again.errors, "kill " + pid + "\n")) << again.errors;
    EXPECT_TRUE(shareddb::ProcessRuns(Served().ServerProcessId()));
    EXPECT_EQ(FilesStartingWith(Served().DatabaseFile().parent_path(), "sistemas.gtcm.log"),
              std::vector<std::string>{"sistemas.gtcm.log"});
    EXPECT_EQ(M("W ^KEEP"), "kept");
}

// One GT.CM server serves every database its user can open: a second database on its port
// is made, and that server named.
TEST_F(SharedDatabase, ServerSide_SecondDatabaseOnTheRunningServersPort_IsMadeAndServedByThatServer)
{
    const fs::path second = Dir() / "second" / "other.dat";
    const std::string port = std::to_string(Served().Port());
    const ScriptResult made = RunScript({"server", second.string(), port});
    EXPECT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_EQ(made.output, "") << "no second server to start";
    EXPECT_TRUE(Contains(made.errors, "The GT.CM server process " + std::to_string(Served().ServerProcessId()) +
                                          " (log " + Served().Log().string() + ") serves port " + port + " already"))
        << made.errors;
    EXPECT_TRUE(Contains(made.errors, "this database too")) << made.errors;
    EXPECT_TRUE(Contains(made.errors, "start " + Served().DatabaseFile().string() + " " + second.string() + " " + port +
                                          "\n"))
        << made.errors;
    EXPECT_TRUE(JournaledWithBeforeImages(second));
    EXPECT_TRUE(fs::is_regular_file(second));

    const ScriptResult workstation =
        RunScript({"workstation", "OTHER", std::string(shareddb::ServerHost) + ":" + port, second.string()},
                  {"TREVASK_DATA_DIR=" + (Dir() / "ws-other").string()});
    EXPECT_EQ(workstation.exitCode, 0) << workstation.errors;
    EXPECT_TRUE(Contains(workstation.errors, "answers")) << workstation.errors;
}

TEST_F(SharedDatabase, ServerSide_PortTakenByAnotherProgram_IsRefusedBeforeAnythingIsMade)
{
    const shareddb::THeldPort held;
    const ScriptResult refused =
        RunScript({"server", (Dir() / "taken" / "x.dat").string(), std::to_string(held.Port())});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.errors, "TCP port " + std::to_string(held.Port()) +
                                             " is taken by another program (process " + std::to_string(getpid())))
        << refused.errors;
    EXPECT_EQ(refused.output, "");
    EXPECT_FALSE(fs::exists(Dir() / "taken"));
}

// Blanks and quotes split GT.M's command lines, $NAME is read as an environment variable,
// GDE takes paths of limited length, and a folder or a pipe cannot be a file: each is refused
// in one line before anything is made.
TEST_F(SharedDatabase, ServerSide_RefusesPathsGtmCannotTake_BeforeAnythingIsMade)
{
    const std::string dir = Dir().string();
    // 242 bytes: one more than GDE takes with the global directory's .new beside it.
    const std::string tooLong = dir + "/" + std::string(242 - dir.size() - 1 - 4, 'n') + ".dat";
    fs::create_directories(Dir() / "folder" / "x.dat");
    fs::create_directories(Dir() / "gld" / "x.gld");
    fs::create_directories(Dir() / "log" / "x.gtcm.log");
    fs::create_directories(Dir() / "pipe");
    ASSERT_EQ(mkfifo((Dir() / "pipe" / "x.dat").c_str(), 0600), 0);
    struct Case {
        std::string Database;
        std::string Message;
    };
    const std::string characters = "a database path cannot hold blanks, quotes, $ or control characters";
    const std::string notAFile = " is there but is not a file";
    const std::vector<Case> cases = {
        {dir + "/a b/x.dat", characters},
        {dir + "/x y.dat", characters},
        {dir + "/x\ty.dat", characters},
        {dir + "/x\ny.dat", characters},
        {dir + "/$HOME/x.dat", characters},
        {dir + "/x$y.dat", characters},
        {dir + "/x\"y.dat", characters},
        {dir + "/x'y.dat", characters},
        {tooLong, " is 242 bytes long; GT.M takes up to 241"},
        {dir + "/folder/x.dat", dir + "/folder/x.dat" + notAFile},
        {dir + "/gld/x.dat", dir + "/gld/x.gld" + notAFile},
        {dir + "/log/x.dat", dir + "/log/x.gtcm.log" + notAFile},
        {dir + "/pipe/x.dat", dir + "/pipe/x.dat" + notAFile},
    };
    const std::set<fs::path> before = Tree(Dir());
    for (const Case& c : cases) {
        const ScriptResult refused = RunScript({"server", c.Database, "6789"});
        EXPECT_EQ(refused.exitCode, 1) << c.Database;
        EXPECT_TRUE(Contains(refused.errors, c.Message)) << refused.errors;
        EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << refused.errors;
        EXPECT_EQ(refused.output, "") << c.Database;
        EXPECT_EQ(Tree(Dir()), before) << "nothing made for " << c.Database;
    }
}

TEST_F(SharedDatabase, ServerSide_RefusesWhatItCannotServe)
{
    const fs::path own = OwnDatabase("OWN");
    WriteFile(Dir() / "other.gld", "a global directory of something else");
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"server", (Dir() / "x.txt").string(), "6789"}, "must end in .dat"},
        {{"server", (Dir() / "x.dat").string(), "0"}, "the port must be a number from 1 to 65535"},
        {{"server", (Dir() / "x.dat").string(), "65536"}, "the port must be a number from 1 to 65535"},
        {{"server", (Dir() / "x.dat").string(), "http"}, "the port must be a number from 1 to 65535"},
        {{"server", own.string(), "6789"}, "do not fit in its 4096-byte blocks"},
        {{"server", PlainDatabase(Dir()).string(), "6789"}, "has key size 64, empty subscripts 0"},
        {{"server", (Dir() / "other.dat").string(), "6789"}, "other.gld exists but does not name"},
        {{"server", (Dir() / "x.dat").string()}, "usage:"},
        {{"serve", (Dir() / "x.dat").string(), "6789"}, "usage:"},
    };
    for (const Case& c : cases) {
        const ScriptResult refused = RunScript(c.Arguments);
        EXPECT_NE(refused.exitCode, 0) << c.Arguments.at(1);
        EXPECT_TRUE(Contains(refused.errors, c.Message)) << refused.errors;
        EXPECT_EQ(refused.output, "") << "no command to serve it";
    }
    EXPECT_FALSE(fs::exists(Dir() / "x.dat"));
    EXPECT_FALSE(fs::exists(Dir() / "other.dat"));
    TVisM& ownControl = Control("OWN");
    EXPECT_EQ(Run(ownControl, "S P1=^OWN"), "");
    EXPECT_EQ(ownControl.P1().AsString(), "1") << "the refused database is as it was";
}

// --- a workstation's side ----------------------------------------------------------------------

TEST_F(SharedDatabase, WorkstationSide_WritesItsLinesKeepingTheOthers_AndRunAgainChangesNothing)
{
    const fs::path ws = Dir() / "ws";
    fs::create_directories(ws);
    WriteFile(ws / "vism.conf", "# ours\nOTHER=/srv/other.gld\n  sistemas = old.gld  # before\nSistemas=again.gld\n");
    const std::string server = std::string(shareddb::ServerHost) + ":" + std::to_string(Served().Port());
    const std::string gtcm = "GTCM_" + std::string(shareddb::ServerHost) + "=" + server;
    const std::vector<std::string> arguments = {"workstation", "sistemas", server, Served().DatabaseFile().string()};

    const ScriptResult first = RunScript(arguments, {"TREVASK_DATA_DIR=" + ws.string()});
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    EXPECT_EQ(first.output, "SISTEMAS=SISTEMAS.gld\n" + gtcm + "\n");
    EXPECT_EQ(ReadFileBytes((ws / "vism.conf").string()),
              "# ours\nOTHER=/srv/other.gld\nSISTEMAS=SISTEMAS.gld\n" + gtcm + "\n");
    EXPECT_TRUE(fs::is_regular_file(ws / "SISTEMAS.gld"));
    EXPECT_TRUE(Contains(first.errors, "answers")) << first.errors;

    const ScriptResult again = RunScript(arguments, {"TREVASK_DATA_DIR=" + ws.string()});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_TRUE(Contains(again.errors, "already holds these lines")) << again.errors;
    EXPECT_EQ(ReadFileBytes((ws / "vism.conf").string()),
              "# ours\nOTHER=/srv/other.gld\nSISTEMAS=SISTEMAS.gld\n" + gtcm + "\n");
}

TEST_F(SharedDatabase, WorkstationSide_RefusesWhatItCannotSetUp)
{
    const std::string server = std::string(shareddb::ServerHost) + ":" + std::to_string(Served().Port());
    const std::string database = Served().DatabaseFile().string();
    // GDE takes a segment's HOST:/path up to 245 bytes long: this one has 246.
    const std::string tooLong =
        "/srv/" + std::string(246 - std::strlen(shareddb::ServerHost) - 1 - 5 - 4, 'n') + ".dat";
    struct Case {
        std::vector<std::string> Arguments;
        std::string Message;
        std::vector<std::string> Environment = {};
    };
    const std::vector<Case> cases = {
        {{"workstation", "SIS TEMAS", server, database}, "a namespace holds letters, digits"},
        {{"workstation", "SISTEMAS", "dbserver", database}, "HOST:PORT"},
        {{"workstation", "SISTEMAS", "dbserver:", database}, "HOST:PORT"},
        {{"workstation", "SISTEMAS", "::1:6789", database}, "HOST:PORT"},
        {{"workstation", "SISTEMAS", "dbserver:99999", database}, "the port must be a number"},
        {{"workstation", "SISTEMAS", server, "sistemas.dat"}, "absolute path"},
        {{"workstation", "SISTEMAS", server, "/srv/trevask/sis temas.dat"}, "a database path cannot hold blanks"},
        {{"workstation", "SISTEMAS", server, "/srv/$HOME/sistemas.dat"}, "a database path cannot hold blanks"},
        {{"workstation", "SISTEMAS", server, "/srv/sis\"temas.dat"}, "a database path cannot hold blanks"},
        {{"workstation", "SISTEMAS", server, tooLong}, " is 246 bytes long; GT.M takes up to 245"},
        {{"workstation", "SISTEMAS", server, database}, "must be a number of seconds", {"TREVASK_DATABASE_WAIT=soon"}},
        {{"workstation", "SISTEMAS", server}, "usage:"},
    };
    const fs::path ws = Dir() / "refused";
    for (const Case& c : cases) {
        std::vector<std::string> environment = c.Environment;
        environment.push_back("TREVASK_DATA_DIR=" + ws.string());
        const ScriptResult refused = RunScript(c.Arguments, environment);
        EXPECT_NE(refused.exitCode, 0) << c.Arguments.back();
        EXPECT_TRUE(Contains(refused.errors, c.Message)) << refused.errors;
    }
    EXPECT_FALSE(fs::exists(ws)) << "nothing written";

    const fs::path folder = Dir() / "folder";
    fs::create_directories(folder / "SISTEMAS.gld");
    const ScriptResult refused =
        RunScript({"workstation", "SISTEMAS", server, database}, {"TREVASK_DATA_DIR=" + folder.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.errors, (folder / "SISTEMAS.gld").string() + " is there but is not a file"))
        << refused.errors;
    EXPECT_FALSE(fs::exists(folder / "vism.conf")) << "nothing written";
}

// The lines are written, and the script says why the database does not answer: nothing
// listens on the port; or the server is reached but the database has records longer than a
// block (a namespace's own database), which GT.CM workstations cannot use.
TEST_F(SharedDatabase, WorkstationSide_SaysWhyTheDatabaseDoesNotAnswer)
{
    struct Case {
        std::string Server;
        std::string Database;
        std::string Message;
    };
    const std::string host = shareddb::ServerHost;
    const std::vector<Case> cases = {
        {host + ":1", Served().DatabaseFile().string(), "Connection refused"},
        {host + ":" + std::to_string(Served().Port()), OwnDatabase("OWN").string(), "does not support spanning nodes"},
    };
    for (const Case& c : cases) {
        const fs::path ws = Dir() / ("ws-" + std::to_string(&c - cases.data()));
        const ScriptResult result = RunScript({"workstation", "SISTEMAS", c.Server, c.Database},
                                              {"TREVASK_DATA_DIR=" + ws.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(Contains(result.errors, "the database does not answer")) << result.errors;
        EXPECT_TRUE(Contains(result.errors, c.Message)) << result.errors;
        EXPECT_TRUE(Contains(ReadFileBytes((ws / "vism.conf").string()), "SISTEMAS=SISTEMAS.gld\n"));
    }
}

TEST_F(SharedDatabase, MDirectOnAWorkstation_EntersTheTerminalInTheServedDatabaseOverGtcm)
{
    const ScriptResult entered = scripts::RunMDirect(
        "SISTEMAS", "S ^CCTTGA955(1,\"BAL01\")=\"Expedi\"_$C(231,227)_\"o\"\nW $V(\"GVFILE\",\"DEFAULT\")\n",
        {"TREVASK_DATA_DIR=" + Dir().string()});
    ASSERT_EQ(entered.exitCode, 0) << entered.errors;
    EXPECT_EQ(entered.output, std::string(shareddb::ServerHost) + ":" + Served().DatabaseFile().string() + "\n");
    EXPECT_EQ(M("W ^CCTTGA955(1,\"BAL01\")"), "Expedi\xE7\xE3o");
    EXPECT_FALSE(fs::exists(Dir() / "m" / "SISTEMAS"));
}

// A server that takes the connection but never answers (stopped here, hung or cut off in
// life) holds the check until its wait ends, which the script then names as the reason.
TEST_F(SharedDatabase, WorkstationSide_ServerStopsAnswering_SaysSoWhenItsWaitEnds)
{
    const pid_t server = Served().ServerProcessId();
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    const ScriptResult result = RunScript(
        {"workstation", "SISTEMAS", std::string(shareddb::ServerHost) + ":" + std::to_string(Served().Port()),
         Served().DatabaseFile().string()},
        {"TREVASK_DATA_DIR=" + (Dir() / "ws").string(), "TREVASK_DATABASE_WAIT=2"});
    kill(server, SIGCONT);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.errors, "the database does not answer within 2 s")) << result.errors;
    EXPECT_TRUE(Contains(result.errors, "stopped or hung")) << result.errors;
    EXPECT_FALSE(Contains(result.errors, "%GTM-")) << result.errors;
}

// GT.M opens a database whose host is one of this machine's own names itself, not through
// the GT.CM server, with its user's rights on the file. Here the file is missing (the tests
// may run as root, who can open any); for another user than the database's the answer is
// the same DBFILERR with "Permission denied".
TEST_F(SharedDatabase, WorkstationSide_HostIsThisMachine_SaysGtmOpensTheFileItself)
{
    const std::string port = std::to_string(Served().Port());
    const ScriptResult result =
        RunScript({"workstation", "SISTEMAS", "localhost:" + port, (Dir() / "server" / "absent.dat").string()},
                  {"TREVASK_DATA_DIR=" + (Dir() / "ws").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(Contains(result.errors, "%GTM-E-DBFILERR")) << result.errors;
    EXPECT_TRUE(Contains(result.errors, "GT.M takes localhost for this machine")) << result.errors;
    EXPECT_TRUE(Contains(result.errors, "such as 127.0.0.2:" + port)) << result.errors;
    EXPECT_FALSE(Contains(result.errors, "Is the GT.CM server running")) << result.errors;
}

// --- controls on the served database -----------------------------------------------------------

TEST_F(SharedDatabase, TwoWorkstations_ShareTheDatabaseOverGtcm_KeysAndEmptySubscriptsAsOnTheirOwn)
{
    TVisM& first = Control();
    TVisM& second = OtherWorkstation("ws2");
    ASSERT_EQ(Run(first, "S ^SHARED(\"\")=\"from the first\",^SHARED($J(\"k\",1000))=1"), "");
    ASSERT_EQ(Run(first, "S P1=$V(\"GVFILE\",\"DEFAULT\")"), "");
    EXPECT_EQ(first.P1().AsString(), std::string(shareddb::ServerHost) + ":" + Served().DatabaseFile().string())
        << "the database is reached over GT.CM";
    ASSERT_EQ(Run(second, "S P1=^SHARED(\"\"),P2=$D(^SHARED($J(\"k\",1000))),^SHARED(\"\")=\"from the second\""), "");
    EXPECT_EQ(second.P1().AsString(), "from the first");
    EXPECT_EQ(second.P2().AsString(), "1");
    EXPECT_EQ(M("W ^SHARED(\"\")"), "from the second");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SharedDatabase, ValueBeyondTheRecordLimit_FiresOnErrorWithGtmsMessage_AndTheControlGoesOn)
{
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, "S ^V=\"before\""), "");
    vism.SetP1(std::string(31000, 'v'));
    EXPECT_EQ(Run(vism, "S ^FITS=P1,P2=$L(^FITS)"), "");
    EXPECT_EQ(vism.P2().AsString(), "31000");
    for (const size_t length : {size_t{31217}, size_t{40000}, size_t{1048576}}) {
        vism.SetP1(std::string(length, 'v'));
        const std::string error = Run(vism, "S ^V=P1");
        EXPECT_TRUE(Contains(error, "%GTM-E-REC2BIG")) << length << ": " << error;
        EXPECT_TRUE(Contains(error, "maximum (31217)")) << error;
        EXPECT_EQ(Run(vism, "S P2=^V"), "") << "the next run works";
        EXPECT_EQ(vism.P2().AsString(), "before");
    }
}

// A GT.CM server that ends cancels the locks it held for the workstations. A run while it
// is away fails through OnError; once it is back, a run may still report the broken
// connection, and the next one works again. No run may hang.
TEST_F(SharedDatabase, GtcmServerRestartedUnderAnOpenWorkstation_RunsFailThroughOnErrorThenWorkAgain)
{
    TVisM& first = Control();
    TVisM& second = OtherWorkstation("ws2");
    ASSERT_EQ(Run(first, "S ^R=1 L +^R(1):0 S P1=$T"), "");
    ASSERT_EQ(first.P1().AsString(), "1");
    ASSERT_EQ(Run(second, "L +^R(1):0 S P1=$T"), "");
    ASSERT_EQ(second.P1().AsString(), "0");

    Served().Stop();
    bool hung = false;
    const std::string away = BoundedRun(first, "S P1=^R", hung);
    EXPECT_FALSE(hung) << "a run with the server away hung";
    EXPECT_TRUE(Contains(away, "%GTM-E-")) << away;

    Served().Start();
    const std::string back = BoundedRun(first, "S P1=^R", hung);
    EXPECT_FALSE(hung) << "the first run after the restart hung";
    EXPECT_TRUE(back.empty() || Contains(back, "%GTM-E-")) << back;
    EXPECT_EQ(BoundedRun(first, "S ^R=2,P1=^R", hung), "");
    EXPECT_FALSE(hung);
    EXPECT_EQ(first.P1().AsString(), "2");

    // The first workstation's lock went with the server it was held by.
    const std::string secondBack = BoundedRun(second, "S P1=$D(^R)", hung);
    EXPECT_TRUE(secondBack.empty() || Contains(secondBack, "%GTM-E-")) << secondBack;
    EXPECT_EQ(BoundedRun(second, "L +^R(1):0 S P1=$T,P2=^R", hung), "");
    EXPECT_EQ(second.P1().AsString(), "1");
    EXPECT_EQ(second.P2().AsString(), "2");
}

} // namespace
