#pragma once
// Files read and replaced whole, so that a reader never sees one half-written, and rewritten
// in place where no new file can stand beside them; and the advisory locks (flock) that
// serialise the processes changing one file.
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

// Writes all of Text to Descriptor, going on after interrupted and partial writes; false
// when a write fails.
bool WriteAll(int Descriptor, const std::string& Text);

// The file's bytes; none when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& Path);
// The bytes of the open file, from its start whatever its offset.
std::optional<std::string> ReadWholeFile(int Descriptor);

// A lock on the file that stands at Path, held while this object lives: LOCK_SH for
// readers, LOCK_EX for a writer (flock's operations), waited for without a time limit. The
// file is opened with Flags (O_CREAT creates it private to the user); one replaced by a
// rename while the lock was awaited is opened again, so the lock held is always that of the
// file Path names. Locks of other processes and of other objects of this one conflict alike.
// On a file system that keeps no locks (NFS mounted without them) the file is held unlocked.
class TLockedFile {
public:
    TLockedFile(const std::filesystem::path& Path, int Flags, int Operation);
    ~TLockedFile();
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    bool Held() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    // Why the lock is not held (errno of the open or the lock; ENOENT: no file at Path).
    int Error() const { return error_; }

private:
    int descriptor_ = -1;
    int error_ = 0;
};

// Writes Text to a new file beside Path and renames it over Path, taking the owner, group,
// mode and POSIX access ACL of Old (the status of the file replaced, whose ACL is read from
// Path) when there is one. False, with Path unchanged, when any step fails, also where the
// caller may not give the new file Old's owner and group or its ACL.
bool ReplaceWholeFile(const std::filesystem::path& Path, const std::string& Text, const struct stat* Old);

// Writes Text to a new file at Path, which must not exist: Exists when a file stands there
// (also one that appeared while the text was being written), which is left alone.
enum class TCreateResult { Created, Exists, Failed };
TCreateResult CreateWholeFile(const std::filesystem::path& Path, const std::string& Text);

// Writes Text over the bytes of the open file itself, which keeps its inode, owner, mode
// and ACL: for a folder that takes no new file. Was holds the file's text before the write;
// when a write fails it is put back, so the file is never left holding part of Text as if
// it were whole. False when any step fails.
bool RewriteWholeFile(int Descriptor, const std::string& Text, const std::string& Was);
