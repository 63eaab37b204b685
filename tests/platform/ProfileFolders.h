#pragma once
// The folders the profile tests save in: a look at what a folder holds, and a folder shared
// by a group whose members save the same file.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/Profile.h"
#include "support/ChildProcess.h"
#include "support/TempWorkingDir.h"

// The names in Folder, sorted.
inline std::vector<std::string> Entries(const std::string& Folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline struct stat Status(const std::string& Path)
{
    struct stat status {};
    EXPECT_EQ(::stat(Path.c_str(), &status), 0) << Path;
    return status;
}

// Operators share mirtal.ini through a group: the folder and the file are root's and the
// group's, writable by the group. Whoever of the group saves, the file stays root's and the
// group's, with its mode, so the others can still read and write it; a member cannot give a
// new file root as its owner, so a member's save rewrites the file in place. Needs root to
// set the scene and to act as members of the group (ids no account uses).
class ProfileGroupFolder : public ::testing::Test {
protected:
    static constexpr gid_t Group = 4242;
    static constexpr uid_t Member = 4243;
    static constexpr uid_t OtherMember = 4244;

    void SetUp() override
    {
        if (!RunningAsRoot())
            GTEST_SKIP() << "needs root: the writers must be members of a group, not the file's owner";
        ASSERT_EQ(::chmod(dir.Path("").c_str(), 0755), 0);
        std::filesystem::create_directory(shared);
        WriteFileBytes(file, "; kept\n[A]\nk=v\n");
        ASSERT_EQ(::chown(shared.c_str(), 0, Group), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
        ASSERT_EQ(::chown(file.c_str(), 0, Group), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    }

    // Sets "k" to Value as User, a member of the group, in a child process: the empty text
    // when written, else what went wrong.
    std::string WriteAsMember(uid_t User, const std::string& Value)
    {
        return RunInChild([&] {
            if (std::string became = RunAsGroupMember(User, Group); !became.empty())
                return became;
            return WritePrivateProfileStringA("A", "k", Value, file) ? std::string() : std::string("not written");
        });
    }

    void ExpectStillSharedWithMode(mode_t Mode)
    {
        const struct stat status = Status(file);
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_EQ(status.st_gid, Group);
        EXPECT_EQ(status.st_mode & 07777, Mode);
        EXPECT_EQ(Entries(shared), std::vector<std::string>{"mirtal.ini"});
    }

    TempWorkingDir dir;
    const std::string shared = dir.Path("shared");
    const std::string file = shared + "/mirtal.ini";
};
