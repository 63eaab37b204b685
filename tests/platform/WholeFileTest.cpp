// Whole files made only where none stands, and the locks that serialise their writers.
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProfileFolders.h"
#include "platform/WholeFile.h"
#include "support/ChildProcess.h"
#include "support/ParamNames.h"
#include "support/TempWorkingDir.h"

namespace fs = std::filesystem;

namespace {

struct CreateCase {
    std::string name;
    std::string before; // "file", "link" (to a missing file), "folder" or "" (nothing)
    std::string path;
    TCreateResult result;
};

void PrintTo(const CreateCase& c, std::ostream* out) { *out << c.name; }

class WholeFileCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(WholeFileCreate, MakesTheFileOnlyWhereNoneStands)
{
    const CreateCase& c = GetParam();
    TempWorkingDir dir;
    ASSERT_TRUE(dir.IsValid());
    if (c.before == "file")
        WriteFileBytes(dir.Path("mirtal.ini"), "old");
    if (c.before == "link")
        fs::create_symlink("absent.ini", dir.Path("mirtal.ini"));
    if (c.before == "folder")
        fs::create_directory(dir.Path("mirtal.ini"));
    const std::vector<std::string> before = Entries(dir.Path(""));

    EXPECT_EQ(CreateWholeFile(dir.Path(c.path), "new"), c.result);

    if (c.result == TCreateResult::Created) {
        EXPECT_EQ(ReadFileBytes(dir.Path(c.path)), "new");
        return;
    }
    EXPECT_EQ(Entries(dir.Path("")), before) << "something was left or changed";
    if (c.before == "file") {
        EXPECT_EQ(ReadFileBytes(dir.Path("mirtal.ini")), "old");
    }
    if (c.before == "link") {
        EXPECT_TRUE(fs::is_symlink(dir.Path("mirtal.ini")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    WholeFile, WholeFileCreate,
    ::testing::Values(CreateCase{"Missing", "", "mirtal.ini", TCreateResult::Created},
                      CreateCase{"AFileThere", "file", "mirtal.ini", TCreateResult::Exists},
                      CreateCase{"ALinkThere", "link", "mirtal.ini", TCreateResult::Exists},
                      CreateCase{"AFolderThere", "folder", "mirtal.ini", TCreateResult::Exists},
                      CreateCase{"InAMissingFolder", "", "absent/mirtal.ini", TCreateResult::Failed}),
    NamedBy(&CreateCase::name));

// A writer that waited for the lock while the file was replaced holds the lock of the file
// that replaced it, not of the one gone: else it would change a file no longer there, and
// two writers would hold "the" lock at once.
TEST(WholeFileLock, IsTakenOnTheFileThatReplacedTheOneAwaited)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    WriteFileBytes(file, "old");
    const int first = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);

    const TChild waiter = StartChild([&] {
        ::alarm(30);
        ::close(first); // the parent's lock is the parent's alone
        ::close(ready[0]);
        ::close(ready[1]); // the parent sees the waiter started
        const TLockedFile locked(file, O_RDWR, LOCK_EX);
        struct stat held {}, named {};
        if (!locked.Held() || ::fstat(locked.Descriptor(), &held) != 0 || ::stat(file.c_str(), &named) != 0)
            return std::string("no lock");
        return held.st_ino == named.st_ino ? std::string() : std::string("the lock is on the replaced file");
    });
    ::close(ready[1]);
    char none;
    ASSERT_EQ(::read(ready[0], &none, 1), 0);
    ::close(ready[0]);
    ::usleep(100000); // the waiter is now waiting for the lock
    WriteFileBytes(dir.Path("new.ini"), "new");
    ASSERT_EQ(::rename(dir.Path("new.ini").c_str(), file.c_str()), 0);
    ::close(first);

    EXPECT_EQ(FinishChild(waiter), "");
}

} // namespace
