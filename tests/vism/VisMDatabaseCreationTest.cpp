// A namespace's own database as it is made: journaled beside it, made again from nothing
// when an earlier creation did not finish, in a data folder given relative to the working
// directory, and refused for a name whose folder GT.M's file names cannot take.
#include <functional>

#include "VisMFixture.h"
#include "support/EnvironmentGuard.h"
#include "support/MDirect.h"
#include "support/ParamNames.h"
#include "vism/ChildProcess.h"
#include "vism/MServerStart.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The journal settings of the control's database as GT.M holds them: P1 its state (2 on),
// P2 before images (1), P3 the switch limit in blocks, P4 the journal file, P5 epoch
// tapering (0 off).
const char* const JournalSettings =
    "S P1=$$^%PEEKBYNAME(\"sgmnt_data.jnl_state\",\"DEFAULT\"),"
    "P2=$$^%PEEKBYNAME(\"sgmnt_data.jnl_before_image\",\"DEFAULT\"),"
    "P3=$$^%PEEKBYNAME(\"sgmnt_data.autoswitchlimit\",\"DEFAULT\"),"
    "P5=$$^%PEEKBYNAME(\"sgmnt_data.epoch_taper\",\"DEFAULT\"),"
    "P4=$P($$^%PEEKBYNAME(\"sgmnt_data.jnl_file_name\",\"DEFAULT\"),$C(0))";

// Runs a GT.M utility of the distribution on the namespace's global directory.
TProcessResult Gtm(const std::vector<std::string>& Environment, const std::string& Program,
                   const std::vector<std::string>& Arguments, const std::string& Input = {})
{
    TProcessSpec spec;
    spec.Program = mdirect::GtmDist() + "/" + Program;
    spec.Arguments = Arguments;
    spec.Environment = EnvironmentWith(Environment);
    return RunProcess(spec, Input, 60s);
}

class VisMDatabaseCreation : public VisMFixture {
protected:
    fs::path NamespaceDir() const { return Dir() / "m" / "SISTEMAS"; }

    // The control's database in Folder works and is journaled there.
    void ExpectAJournaledDatabase(const fs::path& Folder)
    {
        TVisM& vism = Control(Folder.filename().string());
        ASSERT_EQ(Run(vism, "S ^X=1,P1=^X"), "");
        EXPECT_EQ(vism.P1().AsString(), "1");
        ASSERT_EQ(Run(vism, JournalSettings), "");
        EXPECT_EQ(vism.P1().AsString(), "2") << "journaling is not on";
        EXPECT_EQ(vism.P2().AsString(), "1") << "no before images";
        EXPECT_EQ(vism.P4().AsString(), (Folder / "mumps.mjl").string());
        EXPECT_TRUE(fs::is_regular_file(Folder / "mumps.mjl"));
    }
};

TEST_F(VisMDatabaseCreation, NewNamespace_IsJournaledWithBeforeImagesBesideItsDatabase)
{
    ExpectAJournaledDatabase(NamespaceDir());
    TVisM& vism = Control();
    ASSERT_EQ(Run(vism, JournalSettings), "");
    EXPECT_EQ(vism.P3().AsString(), "16384") << "journal files switch at 8 MiB";
    EXPECT_EQ(vism.P5().AsString(), "0") << "updates flush blocks as a checkpoint nears";
}

// What an unfinished creation can leave in the namespace's folder: each is made again from
// nothing, and nothing of it stays.
struct UnfinishedCase {
    const char* What;
    std::function<void(const fs::path& Dir, const TMServerSettings& Settings)> Leave;
};

void PrintTo(const UnfinishedCase& Case, std::ostream* Out)
{
    *Out << Case.What;
}

void WriteBytes(const fs::path& File, const std::string& Bytes)
{
    std::ofstream(File, std::ios::binary) << Bytes;
}

// A global directory that GDE made for a database given by a relative path, as a data
// folder given relatively once left it when MUPIP CREATE could not find it.
void LeaveGlobalDirectoryOfARelativeDatabase(const fs::path& Dir, const TMServerSettings& Settings)
{
    const fs::path globalDirectory = Dir / "mumps.gld";
    fs::copy_file(Settings.GtmDist / "gtmhelp.gld", globalDirectory);
    const TProcessResult gde =
        Gtm({"gtm_dist=" + Settings.GtmDist.string(), "gtmgbldir=" + globalDirectory.string(), "gtm_chset=M",
             "gtmroutines=" + (Settings.GtmDist / "libgtmutil.so").string()},
            "mumps", {"-run", "GDE"}, "change -segment DEFAULT -file_name=rel-data/m/SISTEMAS/mumps.dat\nexit\n");
    ASSERT_EQ(gde.Status, 0) << gde.Output;
}

class VisMUnfinishedCreation : public VisMDatabaseCreation, public ::testing::WithParamInterface<UnfinishedCase> {};

TEST_P(VisMUnfinishedCreation, IsMadeAgainFromNothing)
{
    fs::create_directories(NamespaceDir());
    GetParam().Leave(NamespaceDir(), Settings());
    ExpectAJournaledDatabase(NamespaceDir());
    EXPECT_FALSE(fs::exists(NamespaceDir() / "mumps.gld.new"));
    EXPECT_FALSE(fs::exists(NamespaceDir() / "mumps.mjl_2020001000000")) << "a journal of the unfinished one stays";
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, VisMUnfinishedCreation,
    ::testing::Values(
        UnfinishedCase{"DatabaseCutShort",
                       [](const fs::path& D, const TMServerSettings&) { WriteBytes(D / "mumps.dat", "GDSDYNUNX04"); }},
        UnfinishedCase{"GlobalDirectoryOfARelativeDatabase", LeaveGlobalDirectoryOfARelativeDatabase},
        UnfinishedCase{"DraftDatabaseAndJournals",
                       [](const fs::path& D, const TMServerSettings& S) {
                           fs::copy_file(S.GtmDist / "gtmhelp.gld", D / "mumps.gld.new");
                           WriteBytes(D / "mumps.dat", std::string(8192, 'x'));
                           WriteBytes(D / "mumps.mjl", "half");
                           WriteBytes(D / "mumps.mjl_2020001000000", "old");
                       }}),
    NamedBy(&UnfinishedCase::What));

// The working directory of the test while this lives.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& Dir) : previous_(fs::current_path()) { fs::current_path(Dir); }
    ~WorkingDirectory() { fs::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path previous_;
};

TEST_F(VisMDatabaseCreation, RelativeDataFolder_IsTheOneUnderTheWorkingDirectoryWhenTheControlIsMade)
{
    fs::create_directories(Dir() / "start" / "rel-data");
    fs::create_directories(Dir() / "later");
    TEnvironmentGuard data("TREVASK_DATA_DIR", "rel-data");
    TMServerSettings settings;
    {
        WorkingDirectory start(Dir() / "start");
        settings = TMServerSettings::FromEnvironment();
    }
    settings.ObjectDir = SharedObjectDir();
    WorkingDirectory later(Dir() / "later");
    TVisM& vism = Control();
    vism.SetServerSettings(settings);
    ASSERT_EQ(Run(vism, "S ^X=1,P1=$ZGBLDIR"), "");
    const fs::path own = Dir() / "start" / "rel-data" / "m" / "SISTEMAS";
    EXPECT_EQ(fs::path(vism.P1().AsString()), own / "mumps.gld");
    EXPECT_TRUE(fs::is_regular_file(own / "mumps.dat"));
    EXPECT_FALSE(fs::exists(Dir() / "later" / "rel-data"));
}

// Names as long as the data folder leaves room for, and longer: a refused one is refused
// before anything is made.
struct NameLengthCase {
    const char* What;
    std::function<size_t(size_t Longest)> Length; // of the name, from the longest that fits
    bool Refused;
};

void PrintTo(const NameLengthCase& Case, std::ostream* Out)
{
    *Out << Case.What;
}

class VisMNamespaceNameLength : public VisMDatabaseCreation, public ::testing::WithParamInterface<NameLengthCase> {
protected:
    // GT.M's file names are at most 255 bytes; a journal generation's name adds 27 to its
    // folder's.
    size_t LongestName() const { return 255 - 27 - (Dir() / "m").string().size() - 1; }
};

TEST_P(VisMNamespaceNameLength, IsTakenWhenItsJournalsNamesFit)
{
    const std::string name(GetParam().Length(LongestName()), 'N');
    TVisM& vism = Control(name);
    const std::string error = Run(vism, "S ^X=1,P1=^X");
    if (GetParam().Refused) {
        EXPECT_NE(error.find("Invalid namespace name \"" + name + "\""), std::string::npos) << error;
        EXPECT_EQ(vism.ServerProcessId(), 0);
        EXPECT_FALSE(fs::exists(Dir() / "m")) << "something was made for the name";
        return;
    }
    ASSERT_EQ(error, "");
    // A switch to a new journal file names the earlier one mumps.mjl_<time>.
    const std::vector<std::string> environment = NamespaceEnvironment(Settings(), name);
    Destroy(vism);
    const TProcessResult switched = Gtm(environment, "mupip", {"set", "-journal=on,before", "-region", "DEFAULT"});
    EXPECT_EQ(switched.Status, 0) << switched.Output;
    EXPECT_EQ(switched.Output.find("-E-"), std::string::npos) << switched.Output;
}

INSTANTIATE_TEST_SUITE_P(
    Names, VisMNamespaceNameLength,
    ::testing::Values(NameLengthCase{"Longest", [](size_t Longest) { return Longest; }, false},
                      NameLengthCase{"OneLonger", [](size_t Longest) { return Longest + 1; }, true},
                      NameLengthCase{"TwoHundredAndFifty", [](size_t) { return size_t{250}; }, true}),
    NamedBy(&NameLengthCase::What));

} // namespace
