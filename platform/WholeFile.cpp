#include "platform/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* AccessAcl = "system.posix_acl_access";

// Gives the open file To the access ACL of the file at From, or none when that has none
// (a folder's default ACL gives a new file one of its own).
bool CopyAccessAcl(const fs::path& From, int To)
{
    std::string acl;
    for (;;) {
        const ssize_t size = ::getxattr(From.c_str(), AccessAcl, nullptr, 0);
        if (size < 0 && (errno == ENODATA || errno == ENOTSUP))
            return ::fremovexattr(To, AccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
        if (size < 0)
            return false;
        acl.resize(static_cast<size_t>(size));
        const ssize_t got = ::getxattr(From.c_str(), AccessAcl, acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) // else the ACL grew meanwhile
            return false;
    }
    return ::fsetxattr(To, AccessAcl, acl.data(), acl.size(), 0) == 0;
}

// A new file beside Path holding Text, with the owner, group, mode and ACL of Old (the
// file at Path) when there is one; none when any step fails, and then nothing is left.
std::optional<fs::path> WriteBeside(const fs::path& Path, const std::string& Text, const struct stat* Old)
{
    static std::atomic<unsigned> counter{0};
    const fs::path directory = Path.has_parent_path() ? Path.parent_path() : fs::path(".");
    fs::path temporary;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
        temporary = directory / ("." + Path.filename().string() + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(counter++));
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return std::nullopt;
    }
    if (descriptor < 0)
        return std::nullopt;

    // A new file that cannot keep the old one's owner, group and ACL (the writer not root,
    // the file another's) would take it from those it is shared with: it is given up
    // instead. The mode comes last, as a change of owner clears the set-user and set-group
    // bits.
    bool ok = !Old || (::fchown(descriptor, Old->st_uid, Old->st_gid) == 0 && CopyAccessAcl(Path, descriptor) &&
                       ::fchmod(descriptor, Old->st_mode & 07777) == 0);
    ok = ok && WriteAll(descriptor, Text) && ::fsync(descriptor) == 0;
    ok = ::close(descriptor) == 0 && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    return temporary;
}

// Renames From to To unless a file stands at To. Where the file system cannot rename so
// (NFS), a hard link does the same.
TCreateResult RenameUnlessThere(const fs::path& From, const fs::path& To)
{
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
        return TCreateResult::Created;
    TCreateResult result = errno == EEXIST ? TCreateResult::Exists : TCreateResult::Failed;
    if (errno == EINVAL || errno == ENOSYS)
        result = ::link(From.c_str(), To.c_str()) == 0 ? TCreateResult::Created
                 : errno == EEXIST                     ? TCreateResult::Exists
                                                       : TCreateResult::Failed;
    ::unlink(From.c_str());
    return result;
}

} // namespace

bool WriteAll(int Descriptor, const std::string& Text)
{
    for (size_t done = 0; done < Text.size();) {
        const ssize_t written = ::write(Descriptor, Text.data() + done, Text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

std::optional<std::string> ReadWholeFile(const fs::path& Path)
{
    const int descriptor = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    std::optional<std::string> content = ReadWholeFile(descriptor);
    ::close(descriptor);
    return content;
}

std::optional<std::string> ReadWholeFile(int Descriptor)
{
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::pread(Descriptor, buffer, sizeof buffer, static_cast<off_t>(content.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(buffer, static_cast<size_t>(got));
    }
}

TLockedFile::TLockedFile(const fs::path& Path, int Flags, int Operation)
{
    for (;;) {
        const int descriptor = ::open(Path.c_str(), Flags | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            error_ = errno;
            return;
        }
        int locked;
        while ((locked = ::flock(descriptor, Operation)) != 0 && errno == EINTR) {
        }
        if (locked != 0 && (errno == ENOLCK || errno == EOPNOTSUPP))
            locked = 0; // a file system that keeps no locks: used as it was before them
        struct stat held {}, named {};
        if (locked != 0 || ::fstat(descriptor, &held) != 0) {
            error_ = errno;
            ::close(descriptor);
            return;
        }
        if (::stat(Path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            descriptor_ = descriptor;
            return;
        }
        ::close(descriptor); // replaced while we waited: lock the file that stands there now
    }
}

TLockedFile::~TLockedFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool ReplaceWholeFile(const fs::path& Path, const std::string& Text, const struct stat* Old)
{
    const std::optional<fs::path> temporary = WriteBeside(Path, Text, Old);
    if (!temporary)
        return false;
    if (::rename(temporary->c_str(), Path.c_str()) == 0)
        return true;
    ::unlink(temporary->c_str());
    return false;
}

TCreateResult CreateWholeFile(const fs::path& Path, const std::string& Text)
{
    const std::optional<fs::path> temporary = WriteBeside(Path, Text, nullptr);
    return temporary ? RenameUnlessThere(*temporary, Path) : TCreateResult::Failed;
}

bool RewriteWholeFile(int Descriptor, const std::string& Text, const std::string& Was)
{
    const auto writeWhole = [Descriptor](const std::string& Bytes) {
        return ::lseek(Descriptor, 0, SEEK_SET) == 0 && WriteAll(Descriptor, Bytes) &&
               ::ftruncate(Descriptor, static_cast<off_t>(Bytes.size())) == 0 && ::fsync(Descriptor) == 0;
    };
    if (writeWhole(Text))
        return true;
    writeWhole(Was); // the old text needs no more room than the file had
    return false;
}
