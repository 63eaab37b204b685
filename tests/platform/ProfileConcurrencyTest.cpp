// Saves of one mirtal.ini by several processes at once, as when operators press Ok
// together: none loses another's keys or damages the file, whether the file is replaced or
// rewritten in place, and a reader never sees it half-written. Writers and readers are forked
// processes; in a folder shared by a group they are members of the group.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "ProfileFolders.h"
#include "platform/Profile.h"
#include "support/ChildProcess.h"
#include "support/TempWorkingDir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t Buffer = 2048;
constexpr int KeysPerWriter = 80;

// A child that a watchdog ends should it hang (a save that never gets its lock).
TChild StartWatched(const std::function<std::string()>& Body)
{
    return StartChild([Body] {
        ::alarm(60);
        return Body();
    });
}

// Saves Name0 .. Name<Count-1> of [Balanca], each with its number as value: the empty text
// when every save succeeded.
std::string SaveKeys(const std::string& File, const std::string& Name, int Count)
{
    for (int i = 0; i < Count; ++i)
        if (!WritePrivateProfileStringA("Balanca", Name + std::to_string(i), std::to_string(i), File))
            return "saving " + Name + std::to_string(i) + " failed";
    return {};
}

// The keys of SaveKeys that do not read back as saved.
std::vector<std::string> LostKeys(const std::string& File, const std::vector<std::string>& Names, int Count)
{
    std::vector<std::string> lost;
    for (const std::string& name : Names)
        for (int i = 0; i < Count; ++i) {
            const std::string key = name + std::to_string(i);
            if (GetPrivateProfileStringA("Balanca", key, "lost", Buffer, File) != std::to_string(i))
                lost.push_back(key);
        }
    return lost;
}

// Each writer (by its name) saves its keys, all at once, after Become has made it the user
// it runs as (the empty text when it did): nothing may fail or be lost, and the file stays
// whole.
void ExpectEveryKeyKept(const std::string& File, const std::vector<std::string>& Writers,
                        const std::function<std::string(size_t Writer)>& Become)
{
    std::vector<TChild> children;
    for (size_t writer = 0; writer < Writers.size(); ++writer)
        children.push_back(StartWatched([&, writer] {
            if (std::string became = Become(writer); !became.empty())
                return became;
            return SaveKeys(File, Writers[writer], KeysPerWriter);
        }));
    for (size_t writer = 0; writer < Writers.size(); ++writer)
        EXPECT_EQ(FinishChild(children[writer]), "") << Writers[writer];

    const std::vector<std::string> lost = LostKeys(File, Writers, KeysPerWriter);
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << Writers.size() * KeysPerWriter << " keys lost, the first "
                              << lost.front();
    const std::string text = ReadFileBytes(File);
    EXPECT_EQ(text.find('\0'), std::string::npos) << "NUL bytes in the file";
    EXPECT_EQ(text.find("[Balanca]"), text.rfind("[Balanca]")) << "two sections [Balanca]";
}

// Writers that replace the file through a new file (the folder is theirs).
TEST(ProfileConcurrentSaves, KeepEveryKeyWhenTheFileIsReplaced)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    WriteFileBytes(file, "; kept\n[A]\nk=v\n");
    ExpectEveryKeyKept(file, {"Alfa", "Bravo", "Charlie", "Delta"}, [](size_t) { return std::string(); });
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "lost", Buffer, file), "v");
    EXPECT_EQ(Entries(dir.Path("")), std::vector<std::string>{"mirtal.ini"});
}

// The same where the first saves find no file: one makes it, the others change that one.
TEST(ProfileConcurrentSaves, KeepEveryKeyWhenTheFirstSavesMakeTheFile)
{
    TempWorkingDir dir;
    const std::string file = dir.Path("mirtal.ini");
    ExpectEveryKeyKept(file, {"Alfa", "Bravo", "Charlie", "Delta"}, [](size_t) { return std::string(); });
    EXPECT_EQ(Entries(dir.Path("")), std::vector<std::string>{"mirtal.ini"});
}

// Members of the group that shares the file rewrite it in place.
using ProfileConcurrentSavesInGroupFolder = ProfileGroupFolder;

TEST_F(ProfileConcurrentSavesInGroupFolder, KeepEveryKeyWhenMembersRewriteTheFileInPlace)
{
    const ino_t inode = Status(file).st_ino;
    const std::vector<uid_t> members = {Member, OtherMember};
    ExpectEveryKeyKept(file, {"Alfa", "Bravo"},
                       [&](size_t Writer) { return RunAsGroupMember(members[Writer], Group); });
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "lost", Buffer, file), "v");
    EXPECT_EQ(Status(file).st_ino, inode) << "the file was replaced, not rewritten in place";
    ExpectStillSharedWithMode(0660);
}

// While one member saves a key whose value alternates between long and short (so that the
// keys after it move), another reads the key that stands last: it always finds it.
TEST_F(ProfileConcurrentSavesInGroupFolder, AReaderNeverSeesAFileRewrittenHalfWay)
{
    WriteFileBytes(file, "[Balanca]\nPad=\nQtdeDecGrava=3\n");
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1500);

    const TChild writer = StartWatched([&] {
        if (std::string became = RunAsGroupMember(Member, Group); !became.empty())
            return became;
        int saves = 0;
        for (; Clock::now() < end; ++saves)
            if (!WritePrivateProfileStringA("Balanca", "Pad", std::string(saves % 2 ? 10 : 60000, 'x'), file))
                return std::string("a save failed");
        return saves >= 10 ? std::string() : "only " + std::to_string(saves) + " saves";
    });
    const TChild reader = StartWatched([&] {
        if (std::string became = RunAsGroupMember(OtherMember, Group); !became.empty())
            return became;
        int reads = 0, missed = 0;
        for (; Clock::now() < end; ++reads)
            missed += GetPrivateProfileStringA("Balanca", "QtdeDecGrava", "-1", Buffer, file) != "3";
        if (missed > 0)
            return std::to_string(missed) + " of " + std::to_string(reads) + " reads missed the key";
        return reads >= 10 ? std::string() : "only " + std::to_string(reads) + " reads";
    });

    EXPECT_EQ(FinishChild(writer), "");
    EXPECT_EQ(FinishChild(reader), "");
    ExpectStillSharedWithMode(0660);
}

} // namespace
