// The server's private folder on a full file system: a run whose long strings cannot be
// written there fails alone, and the server, with the workstation's lock, goes on. The
// folder's file system is a small tmpfs the test mounts (skipped where mounting is not
// permitted).
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "VisMFixture.h"
#include "support/EnvironmentGuard.h"

namespace fs = std::filesystem;

namespace {

class VisMFullFolder : public VisMFixture {
protected:
    void SetUp() override
    {
        VisMFixture::SetUp();
        fs::create_directories(MountPoint());
        if (mount("tmpfs", MountPoint().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << strerror(errno);
        mounted_ = true;
        // Where the controls made from now on put their servers' folders.
        tmpdir_.emplace("TMPDIR", MountPoint().string());
    }

    void TearDown() override
    {
        for (TVisM* control : controls_)
            Destroy(*control);
        tmpdir_.reset();
        if (mounted_)
            umount2(MountPoint().c_str(), MNT_DETACH);
        VisMFixture::TearDown();
    }

    fs::path MountPoint() const { return Dir() / "tmpfs"; }

    TVisM& FolderControl()
    {
        TVisM& control = Control();
        controls_.push_back(&control);
        return control;
    }

    // Writes a file until the file system has no room left.
    void FillUp() const
    {
        std::ofstream filler(MountPoint() / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 1024 && filler.write(block.data(), block.size()) && filler.flush(); ++i) {
        }
        ASSERT_FALSE(filler.good()) << "the file system did not fill up";
    }

    // Files left in the servers' folders (the filler aside).
    std::vector<std::string> LeftFiles() const
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(MountPoint()))
            if (!entry.is_directory() && entry.path().filename() != "filler")
                left.push_back(entry.path().string());
        return left;
    }

private:
    bool mounted_ = false;
    std::optional<TEnvironmentGuard> tmpdir_;
    std::vector<TVisM*> controls_;
};

TEST_F(VisMFullFolder, LongStringThatCannotBeWritten_FailsThatRunOnly_TheServerKeepsItsLock)
{
    TVisM& vism = FolderControl();
    TVisM& otherWorkstation = FolderControl();
    ASSERT_EQ(Run(vism, "L +^TVISMFULL S P1=$J"), "");
    const std::string server = vism.P1().AsString();
    ASSERT_EQ(Run(otherWorkstation, "S P1=$J"), "");
    ASSERT_NO_FATAL_FAILURE(FillUp());

    const std::string longString(9000, 'x');
    vism.SetP2("written");
    const std::string error = Run(vism, "S P1=" + MStringLiteral(longString) + ",P2=1");
    EXPECT_NE(error.find("Cannot write a long string of the code for the M server"), std::string::npos) << error;
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_TRUE(vism.RunFailed());
    EXPECT_EQ(vism.P2().AsString(), "written");
    EXPECT_EQ(LeftFiles(), std::vector<std::string>());

    ASSERT_EQ(Run(otherWorkstation, "L +^TVISMFULL:0 S P1=$T"), "");
    EXPECT_EQ(otherWorkstation.P1().AsString(), "0") << "the workstation's lock was lost";
    ASSERT_EQ(Run(vism, "S P1=$J"), "");
    EXPECT_EQ(vism.P1().AsString(), server) << "the server was replaced";

    fs::remove(MountPoint() / "filler");
    ASSERT_EQ(Run(vism, "S P1=" + MStringLiteral(longString) + ",P2=$J"), "");
    EXPECT_EQ(vism.P1().AsString(), longString);
    EXPECT_EQ(vism.P2().AsString(), server);
}

} // namespace
