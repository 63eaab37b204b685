// The run commands build only what they run: ./trevask the program, scripts/m-direct its
// launcher, ./test everything; a build with nothing to do prints nothing. They run here as
// copies in a temporary tree, with cmake, dpkg-query and ctest played by scripts that note
// how they were called and answer as a real build would; the program and the launcher are
// scripts too, so nothing is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/ParamNames.h"
#include "support/Scripts.h"
#include "support/TempWorkingDir.h"

namespace fs = std::filesystem;

namespace {

// What make prints for a tree where every target is up to date.
const std::string UpToDate = "[  0%] Automatic MOC for target toolkit\n"
                             "[  0%] Built target toolkit_autogen\n"
                             "[ 37%] Built target toolkit\n"
                             "[ 95%] Automatic MOC for target m-direct\n"
                             "[ 95%] Built target m-direct_autogen\n"
                             "[100%] Built target m-direct\n";
// And for one where a file had changed.
const std::string Compiled = "[  0%] Automatic MOC for target vism\n"
                             "[  0%] Built target vism_autogen\n"
                             "Consolidate compiler generated dependencies of target vism\n"
                             "[ 50%] Building CXX object vism/CMakeFiles/vism.dir/VisM.cpp.o\n"
                             "[ 60%] Linking CXX static library libvism.a\n"
                             "[ 60%] Built target vism\n";
const std::string CompiledLines = "[ 50%] Building CXX object vism/CMakeFiles/vism.dir/VisM.cpp.o\n"
                                  "[ 60%] Linking CXX static library libvism.a\n";

// Line with the number after "-j " as "N".
std::string WithJobsAsN(std::string Line)
{
    const size_t number = Line.find("-j ");
    if (number == std::string::npos)
        return Line;
    const size_t end = std::min(Line.find(' ', number + 3), Line.size());
    return Line.replace(number + 3, end - number - 3, "N");
}

void WriteExecutable(const fs::path& Path, const std::string& Text)
{
    fs::create_directories(Path.parent_path());
    WriteFileBytes(Path.string(), Text);
    fs::permissions(Path, fs::perms::owner_all);
}

struct RunCase {
    std::string name;
    std::string command;     // in the repository's root
    std::string buildOutput; // what the build prints
    int buildStatus;
    std::string buildCall;   // cmake's arguments for the build
    int exitCode;
    std::string output, errors;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.command << ", the build ending with " << c.buildStatus; }

// A copy of the run commands in a temporary tree, and the tools they call.
class RunCommandTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.IsValid());
        const fs::path source = scripts::ScriptPath("setup").parent_path().parent_path();
        for (const char* file : {"trevask", "test", "scripts/setup", "scripts/m-direct"}) {
            fs::create_directories((repository / file).parent_path());
            fs::copy_file(source / file, repository / file);
        }
        WriteExecutable(repository / "build/app/trevask", "#!/bin/sh\necho \"program $*\"\n");
        WriteExecutable(repository / "build/vism/m-direct", "#!/bin/sh\necho \"launcher $*\"\n");
        WriteExecutable(tools / "cmake", "#!/bin/sh\necho \"cmake $*\" >> \"$TOOL_CALLS\"\n"
                                         "[ \"$1\" = --build ] || exit 0\n"
                                         "cat \"$BUILD_OUTPUT\"\nexit \"$BUILD_STATUS\"\n");
        WriteExecutable(tools / "ctest", "#!/bin/sh\necho \"ctest $*\" >> \"$TOOL_CALLS\"\n");
        WriteExecutable(tools / "dpkg-query", "#!/bin/sh\necho 'install ok installed'\n");
    }

    scripts::ScriptResult Run(const std::string& Command, const std::vector<std::string>& Arguments,
                              const std::string& BuildOutput, int BuildStatus)
    {
        WriteFileBytes(dir.Path("build-output"), BuildOutput);
        return scripts::RunCommand(repository / Command, Arguments,
                                   {"PATH=" + tools.string() + ":" + std::getenv("PATH"),
                                    "TOOL_CALLS=" + dir.Path("calls"), "BUILD_OUTPUT=" + dir.Path("build-output"),
                                    "BUILD_STATUS=" + std::to_string(BuildStatus), "TREVASK_BUILD_DIR=build"});
    }

    // The calls of cmake but the configuring one, and of ctest; "-j N" for the number of
    // jobs.
    std::string BuildCalls() const
    {
        std::string calls;
        std::istringstream lines(ReadFileBytes(dir.Path("calls")));
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("cmake -S "))
                calls += WithJobsAsN(line) + "\n";
        return calls;
    }

    TempWorkingDir dir;
    const fs::path repository = dir.Path("repository");
    const fs::path tools = dir.Path("tools");
};

class RunCommand : public RunCommandTree, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunCommand, BuildsOnlyWhatItRunsAndSaysNothingWhenNothingWasBuilt)
{
    const RunCase& c = GetParam();
    const scripts::ScriptResult result = Run(c.command, {"SISTEMAS"}, c.buildOutput, c.buildStatus);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(BuildCalls(), c.buildCall);
}

const std::string BuildProgram = "cmake --build build -j N --target trevask\n";
const std::string BuildLauncher = "cmake --build build -j N --target m-direct\n";

INSTANTIATE_TEST_SUITE_P(
    App, RunCommand,
    ::testing::Values(
        RunCase{"ProgramUpToDate", "trevask", UpToDate, 0, BuildProgram, 0, "program SISTEMAS\n", ""},
        RunCase{"ProgramCompiled", "trevask", Compiled, 0, BuildProgram, 0, CompiledLines + "program SISTEMAS\n", ""},
        RunCase{"ProgramFailedBuild", "trevask", Compiled + "make: *** [all] Error 2\n", 2, BuildProgram, 2,
                CompiledLines + "make: *** [all] Error 2\n", ""},
        RunCase{"LauncherUpToDate", "scripts/m-direct", UpToDate, 0, BuildLauncher, 0, "launcher SISTEMAS\n", ""},
        RunCase{"LauncherCompiled", "scripts/m-direct", Compiled, 0, BuildLauncher, 0, "launcher SISTEMAS\n",
                CompiledLines},
        RunCase{"LauncherFailedBuild", "scripts/m-direct", Compiled, 2, BuildLauncher, 2, "", CompiledLines},
        RunCase{"TestsBuildEverything", "test", UpToDate, 0,
                "cmake --build build -j N\nctest --output-on-failure -j N --timeout 300 SISTEMAS\n",
                0, "", ""}),
    NamedBy(&RunCase::name));

TEST_F(RunCommandTree, SetupRefusesATargetWithoutANameBeforeDoingAnything)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--target"}, std::vector<std::string>{"--target", ""}}) {
        const scripts::ScriptResult result = Run("scripts/setup", arguments, UpToDate, 0);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.errors, "setup: --target needs a target's name\n");
        EXPECT_FALSE(fs::exists(dir.Path("calls"))) << ReadFileBytes(dir.Path("calls"));
    }
}

} // namespace
