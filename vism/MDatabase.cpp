#include "vism/MDatabase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "vism/ChildProcess.h"
#include "vism/MDatabaseHeader.h"
#include "vism/MServerError.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// GDE or MUPIP normally take well under a second; a hung one is killed after this.
constexpr auto ToolTimeout = 20s;
// A backward recovery reads a few journal files of JournalSwitchBlocks: seconds.
constexpr auto RecoveryTimeout = 120s;
// Another process preparing the same namespace (creating, recovering, journaling) is done
// within this.
constexpr auto NamespaceLockTimeout = RecoveryTimeout + 2 * ToolTimeout + 5s;
// How long an earlier journal file may be read by a recovery (ExpiredJournals).
constexpr auto JournalRetention = 15min;

const std::string JournalSetting = "-journal=enable,on,before,autoswitchlimit=" + std::to_string(JournalSwitchBlocks);

struct NamespaceFiles {
    explicit NamespaceFiles(const fs::path& Folder)
        : Dir(Folder), GlobalDirectory(Folder / "mumps.gld"), Database(Folder / "mumps.dat"),
          Journal(Folder / "mumps.mjl"), UnfinishedRecovery(Folder / "recovery.unfinished")
    {
    }
    // Creation makes the global directory last: without it (or without the database it
    // names) the creation did not finish.
    bool Finished() const
    {
        std::error_code error;
        return fs::exists(GlobalDirectory, error) && fs::exists(Database, error);
    }

    fs::path Dir;
    fs::path GlobalDirectory;
    fs::path Database;
    fs::path Journal;
    // There while a recovery runs and after one failed. A failed MUPIP JOURNAL -RECOVER
    // has already removed what told GT.M of the crash, and GT.M would open the database
    // unrecovered.
    fs::path UnfinishedRecovery;
};

class NamespaceLock {
public:
    explicit NamespaceLock(const fs::path& Dir)
    {
        const fs::path file = Dir / "create.lock";
        fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw EMServer("Cannot open " + file.string() + ": " + strerror(errno));
        const auto deadline = std::chrono::steady_clock::now() + NamespaceLockTimeout;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                close(fd_);
                throw EMServer("Timed out waiting for another process preparing the database in " + Dir.string());
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    ~NamespaceLock() { close(fd_); } // closing releases the flock
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;

private:
    int fd_ = -1;
};

// Runs a GT.M tool (Program in the distribution) on the given global directory, in its
// folder; its output.
std::string RunTool(const TMServerSettings& Settings, const fs::path& GlobalDirectory, const char* Program,
                    std::vector<std::string> Arguments, const std::string& Input, const std::string& What,
                    std::chrono::seconds Timeout = ToolTimeout)
{
    TProcessSpec spec;
    spec.Program = (Settings.GtmDist / Program).string();
    spec.Arguments = std::move(Arguments);
    spec.WorkingDirectory = GlobalDirectory.parent_path().string();
    const bool utilitiesLibrary = fs::exists(Settings.GtmDist / "libgtmutil.so");
    spec.Environment = EnvironmentWith({
        "gtm_dist=" + Settings.GtmDist.string(),
        "gtmgbldir=" + GlobalDirectory.string(),
        "gtmroutines=" + (utilitiesLibrary ? (Settings.GtmDist / "libgtmutil.so").string() : Settings.GtmDist.string()),
        "gtm_chset=M",
    });
    const TProcessResult result = RunProcess(spec, Input, Timeout);
    if (result.TimedOut)
        throw EMServer(Format("%s did not finish in %d s", What.c_str(), static_cast<int>(Timeout.count())));
    // GDE goes on after a rejected command and still writes its file: its messages tell.
    if (result.Status != 0 || result.Output.find("-E-") != std::string::npos)
        throw EMServer(Format("%s failed (%s): %s", What.c_str(), DescribeWaitStatus(result.Status).c_str(),
                              result.Output.c_str()));
    return result.Output;
}

// Without epoch tapering: with it, every update flushes database blocks as GT.M's next
// checkpoint or journal switch nears, and a store took several times as long then. The
// checkpoint flushes them all at once instead; nothing about what survives a crash changes.
void TurnOnJournaling(const TMServerSettings& Settings, const fs::path& GlobalDirectory)
{
    RunTool(Settings, GlobalDirectory, "mupip", {"set", JournalSetting, "-noepochtaper", "-region", "DEFAULT"}, "",
            "Turning on the journal (MUPIP SET -JOURNAL)");
}

// An earlier journal file: a generation GT.M renamed mumps.mjl_<time>[_<n>] when it switched
// to a new one, or one a recovery rolled back and renamed rolled_bak_<that name>. GT.M's
// temporary names hold other characters.
struct EarlierJournal {
    fs::path File;
    fs::file_time_type Written;
    bool Generation = false;
};

std::vector<EarlierJournal> EarlierJournals(const fs::path& Dir)
{
    const auto named = [](const std::string& Name, std::string_view Prefix) {
        return Name.starts_with(Prefix) && Name.find_first_not_of("0123456789_", Prefix.size()) == std::string::npos;
    };
    std::vector<EarlierJournal> journals;
    std::error_code error;
    for (fs::directory_iterator entry(Dir, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const bool generation = named(name, "mumps.mjl_");
        std::error_code gone;
        if (generation || named(name, "rolled_bak_mumps.mjl"))
            journals.push_back({entry->path(), entry->last_write_time(gone), generation});
    }
    return journals;
}

// The earlier journal files a backward recovery can no longer read: it goes back to the
// last epoch GT.M wrote before the crash (one every 300 s) and up to 5 minutes before that
// for transactions open then. The newest generation stays whatever its age.
std::vector<fs::path> ExpiredJournals(const fs::path& Dir)
{
    const std::vector<EarlierJournal> journals = EarlierJournals(Dir);
    const EarlierJournal* newest = nullptr;
    for (const EarlierJournal& journal : journals) {
        if (journal.Generation && (newest == nullptr || journal.Written > newest->Written))
            newest = &journal;
    }
    std::vector<fs::path> expired;
    const auto now = fs::file_time_type::clock::now();
    for (const EarlierJournal& journal : journals) {
        if (&journal != newest && now - journal.Written > JournalRetention)
            expired.push_back(journal.File);
    }
    return expired;
}

void RemoveExpiredJournals(const fs::path& Dir)
{
    for (const fs::path& file : ExpiredJournals(Dir)) {
        std::error_code error;
        if (!fs::remove(file, error) && error)
            SayAboutDatabase("cannot remove the old journal file " + file.string() + ": " + error.message());
    }
}

void RemoveUnfinished(const NamespaceFiles& Files)
{
    std::vector<fs::path> leftovers = {Files.Database, Files.Journal, Files.Dir / "mumps.gld.new"};
    for (const EarlierJournal& journal : EarlierJournals(Files.Dir))
        leftovers.push_back(journal.File);
    for (const fs::path& file : leftovers) {
        std::error_code error;
        if (!fs::remove(file, error) && error)
            throw EMServer("Cannot remove " + file.string() + " of an unfinished creation: " + error.message());
    }
}

void MakeNamespaceDir(const fs::path& Dir)
{
    std::error_code error;
    fs::create_directories(Dir.parent_path(), error);
    // Database files are created readable and writable by all: keep others out above them.
    if (!error && mkdir(Dir.c_str(), 0700) != 0 && errno != EEXIST)
        error.assign(errno, std::generic_category());
    if (error)
        throw EMServer("Cannot create the namespace directory " + Dir.string() + ": " + error.message());
}

// Nothing is kept of an unfinished creation: the database only holds data once the global
// directory that every process reaches it through exists.
void CreateDatabase(const TMServerSettings& Settings, const NamespaceFiles& Files)
{
    RemoveUnfinished(Files);
    const fs::path draft = Files.Dir / "mumps.gld.new";
    // GDE starting without a global directory spends half a second waiting for one; it
    // starts at once from the distribution's help directory, and every parameter that
    // matters is set below either way.
    const fs::path templateFile = Settings.GtmDist / "gtmhelp.gld";
    std::error_code error;
    if (fs::exists(templateFile, error))
        fs::copy_file(templateFile, draft, error);
    if (error)
        throw EMServer("Cannot copy " + templateFile.string() + ": " + error.message());
    // -file_name takes the rest of its line, so it comes last.
    const std::string commands =
        "change -region DEFAULT -key_size=1019 -record_size=1048576 -null_subscripts=true -stdnull -noqdbrundown "
        "-stats\n"
        "change -segment DEFAULT -block_size=4096 -file_name=" + Files.Database.string() + "\n"
        "exit\n";
    RunTool(Settings, draft, "mumps", {"-run", "GDE"}, commands, "GDE");
    RunTool(Settings, draft, "mupip", {"create"}, "", "MUPIP CREATE");
    TurnOnJournaling(Settings, draft);
    fs::rename(draft, Files.GlobalDirectory, error);
    if (error)
        throw EMServer("Cannot create " + Files.GlobalDirectory.string() + ": " + error.message());
}

// A database left open by a crash: recovered backward from its journal, or run down when it
// has none (nothing then guards its structure).
void RunRecovery(const TMServerSettings& Settings, const NamespaceFiles& Files, bool Journaled)
{
    const std::string database = Files.Database.string();
    if (!Journaled) {
        RunTool(Settings, Files.GlobalDirectory, "mupip", {"rundown", "-region", "DEFAULT"}, "",
                "Rundown of " + database + " after a crash (MUPIP RUNDOWN)");
        SayAboutDatabase("the M database " + database +
                         " was left open by a crash and had no journal: ran it down (mupip rundown); its "
                         "structure was not checked");
        return;
    }
    RunTool(Settings, Files.GlobalDirectory, "mupip", {"journal", "-recover", "-backward", "*"}, "",
            "Recovery of " + database + " after a crash (MUPIP JOURNAL -RECOVER -BACKWARD)", RecoveryTimeout);
    SayAboutDatabase("the M database " + database + " was left open by a crash: recovered from its journal " +
                     Files.Journal.string() + "; the journal files the recovery read and renamed stay in " +
                     Files.Dir.string() + " (mumps.mjl_*, rolled_bak_*) for " +
                     std::to_string(JournalRetention.count()) + " minutes");
}

void Recover(const TMServerSettings& Settings, const NamespaceFiles& Files, bool Journaled)
{
    std::error_code error;
    if (!fs::exists(Files.UnfinishedRecovery, error) && !std::ofstream(Files.UnfinishedRecovery))
        throw EMServer("Cannot create " + Files.UnfinishedRecovery.string() + " to recover " + Files.Database.string());
    RunRecovery(Settings, Files, Journaled);
    fs::remove(Files.UnfinishedRecovery, error);
}

// A database made before namespaces were journaled. GT.M turns journaling on only while
// nobody has the database open: when a process opens it meanwhile, a later start does it.
void JournalEarlierDatabase(const TMServerSettings& Settings, const NamespaceFiles& Files)
{
    try {
        TurnOnJournaling(Settings, Files.GlobalDirectory);
    } catch (const EMServer& E) {
        SayAboutDatabase("the M database " + Files.Database.string() +
                         " goes on without a journal for now: " + E.Message());
        return;
    }
    SayAboutDatabase("the M database " + Files.Database.string() + " is journaled from now on, in " +
                     Files.Journal.string());
}

// Left by a crash, or by a recovery that did not finish.
bool NeedsRecovery(const TMDatabaseState& State, const NamespaceFiles& Files)
{
    std::error_code error;
    return State.LeftByCrash || fs::exists(Files.UnfinishedRecovery, error);
}

// Made before namespaces were journaled, and nobody has it open to keep journaling off.
bool NeedsJournal(const TMDatabaseState& State)
{
    return State.Known && !State.Journaled && !State.Open;
}

// Looked at without the namespace's lock, so that an ordinary start takes none.
bool NeedsLookingAfter(const NamespaceFiles& Files)
{
    const TMDatabaseState state = ReadDatabaseState(Files.Database);
    return NeedsRecovery(state, Files) || NeedsJournal(state) || !ExpiredJournals(Files.Dir).empty();
}

// Under the namespace's lock: what another process did meanwhile is seen.
void LookAfter(const TMServerSettings& Settings, const NamespaceFiles& Files)
{
    TMDatabaseState state = ReadDatabaseState(Files.Database);
    if (NeedsRecovery(state, Files)) {
        Recover(Settings, Files, state.Journaled);
        state = ReadDatabaseState(Files.Database);
    }
    if (NeedsJournal(state))
        JournalEarlierDatabase(Settings, Files);
    RemoveExpiredJournals(Files.Dir);
}

} // namespace

void EnsureNamespaceDatabase(const TMServerSettings& Settings, const fs::path& Dir)
{
    const NamespaceFiles files(Dir);
    if (files.Finished() && !NeedsLookingAfter(files))
        return;
    MakeNamespaceDir(Dir);
    NamespaceLock lock(Dir);
    if (!files.Finished())
        CreateDatabase(Settings, files);
    else
        LookAfter(Settings, files);
}

void RemoveOldJournals(const fs::path& Dir)
{
    if (ExpiredJournals(Dir).empty())
        return;
    NamespaceLock lock(Dir);
    RemoveExpiredJournals(Dir);
}

void SayAboutDatabase(const std::string& Text)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, Text.c_str());
}
