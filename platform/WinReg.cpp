/*
 * Emulates the Windows registry functions over one hive file per predefined root, kept under the
 * user's configuration directory. A handle resolves to the root, the key path and the access
 * rights given when it was opened; root handles resolve without the table, other handles through a
 * process-wide table guarded by a mutex. Reads load the hive file without any lock and rely on
 * stores replacing it whole. Every change goes through ChangeHive, which holds an exclusive lock
 * on the directory's ".lock" file from loading the hive to storing it, so changes from other
 * processes are not lost.
 */
#include "platform/WinReg.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ConfigHome.h"
#include "platform/RegistryHive.h"
#include "platform/WholeFile.h"

namespace fs = std::filesystem;

namespace WinReg {

namespace {

// Pairs a predefined handle with the name that both names its hive file and is passed to
// FormatHive.
struct TRoot {
    HKEY Key;
    const char* Name;
};

const std::array<TRoot, 5> kRoots = {{{HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
                                      {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                                      {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                                      {HKEY_USERS, "HKEY_USERS"},
                                      {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"}}};

std::string JoinPath(const std::string& Base, const std::string& SubKey)
{
    // Empty parts drop out: ("", "A\B") gives "A\B", ("A", "") gives "A", ("A", "B") gives "A\B".
    return Base.empty() ? SubKey : SubKey.empty() ? Base : Base + "\\" + SubKey;
}

// The case Path was created with; Path must exist.
std::string StoredPath(THive& Hive, const std::string& Path)
{
    // The root's empty path has no key of its own to look up, so it is returned as it is.
    return Path.empty() ? Path : Hive.Find(Path)->Path;
}

// ---- Files -------------------------------------------------------------------------------

fs::path RegistryDirectory()
{
    return ConfigHome() / "trevask" / "registry";
}

fs::path HiveFile(const TRoot& Root)
{
    return RegistryDirectory() / (std::string(Root.Name) + ".reg");
}

// The hive as stored; an empty one when there is no file yet, none when it cannot be read.
std::optional<THive> LoadHive(const TRoot& Root)
{
    const fs::path path = HiveFile(Root);
    if (std::optional<std::string> text = ReadWholeFile(path))
        return ParseHive(*text);
    std::error_code error;
    // A file that exists but cannot be read, or whose existence cannot be checked, yields none
    // rather than an empty hive, so a later store cannot overwrite it with nothing.
    if (fs::exists(path, error) || error)
        return std::nullopt;
    return THive{};
}

// Each missing directory of Path, private to the user as configuration directories are.
bool MakeDirectories(const fs::path& Path)
{
    fs::path partial;
    // Iterating an absolute path gives "/" first and then each name, so every prefix is made in
    // turn; EEXIST covers those already there.
    for (const fs::path& part : Path) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also returned when a non-directory stands at a name, so the result is checked
    // here.
    return fs::is_directory(Path);
}

// Loads the hive, lets Change alter it and stores it, all under the directory lock. Change
// returns ERROR_SUCCESS to have the hive stored, anything else to leave it as it was.
template <typename TChange>
LONG ChangeHive(const TRoot& Root, TChange Change)
{
    const fs::path directory = RegistryDirectory();
    // The lock file lives in this directory, so the directory must exist before the lock is taken.
    if (!MakeDirectories(directory))
        return ERROR_ACCESS_DENIED;
    // Held from loading to storing, so that concurrent changes from other processes are
    // not lost in between.
    const TLockedFile lock(directory / ".lock", O_RDWR | O_CREAT, LOCK_EX);
    std::optional<THive> hive = LoadHive(Root);
    if (!lock.Held() || !hive)
        return ERROR_ACCESS_DENIED;
    if (const LONG result = Change(*hive); result != ERROR_SUCCESS)
        return result;
    const fs::path path = HiveFile(Root);
    struct stat old {};
    // The existing file's status lets the replacement keep its owner, group, mode and ACL; a first
    // store passes none.
    const bool exists = ::stat(path.c_str(), &old) == 0;
    return ReplaceWholeFile(path, FormatHive(*hive, Root.Name), exists ? &old : nullptr) ? ERROR_SUCCESS
                                                                                       : ERROR_ACCESS_DENIED;
}

// ---- Handles -----------------------------------------------------------------------------

struct TOpenKey {
    // Points into kRoots, so it stays valid for the life of the program.
    const TRoot* Root;
    // Backslash-separated path below the root, empty for the root itself.
    std::string Path;
    // The rights requested when the key was opened; later calls check them, but opening does not.
    REGSAM Access;
};

std::mutex handlesMutex;
std::map<uintptr_t, TOpenKey> openKeys;
// Only ever incremented, so a closed handle's number is not handed out again.
uintptr_t nextHandle = 0x1000;

std::optional<TOpenKey> Resolve(HKEY Key)
{
    // Roots are matched before the table and without the mutex; they carry all rights, so creating
    // keys under them passes the access check.
    for (const TRoot& root : kRoots)
        if (root.Key == Key)
            return TOpenKey{&root, "", KEY_ALL_ACCESS};
    std::lock_guard lock(handlesMutex);
    const auto it = openKeys.find(reinterpret_cast<uintptr_t>(Key));
    // A copy is returned, so the caller keeps using it after the mutex is released.
    return it == openKeys.end() ? std::nullopt : std::optional(it->second);
}

HKEY NewHandle(TOpenKey Key)
{
    std::lock_guard lock(handlesMutex);
    const uintptr_t handle = nextHandle++;
    openKeys.emplace(handle, std::move(Key));
    return reinterpret_cast<HKEY>(handle);
}

// The key's value named Name, for reading; the hive must outlive the result.
LONG FindValue(const TOpenKey& Key, THive& Hive, const std::string& Name, const THiveValue** Result)
{
    // Another process may have deleted the key since the handle was opened.
    if (!Hive.Exists(Key.Path))
        return ERROR_KEY_DELETED;
    if (Key.Path.empty())
        return ERROR_FILE_NOT_FOUND; // root keys hold no values of ours
    const std::vector<THiveValue>& values = Hive.Find(Key.Path)->Values;
    const auto it =
        std::find_if(values.begin(), values.end(), [&](const THiveValue& v) { return SameRegistryName(v.Name, Name); });
    if (it == values.end())
        return ERROR_FILE_NOT_FOUND;
    *Result = &*it;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyExA(HKEY Key, const std::string& SubKey, REGSAM Desired, HKEY* Result)
{
    if (Result == nullptr)
        return ERROR_INVALID_PARAMETER;
    const std::optional<TOpenKey> base = Resolve(Key);
    if (!base)
        return ERROR_INVALID_HANDLE;
    if (!ValidKeyPath(SubKey))
        return ERROR_INVALID_PARAMETER;
    const std::string path = JoinPath(base->Path, SubKey);
    std::optional<THive> hive = LoadHive(*base->Root);
    if (!hive)
        return ERROR_ACCESS_DENIED;
    if (!hive->Exists(path))
        return ERROR_FILE_NOT_FOUND;
    *Result = NewHandle({base->Root, StoredPath(*hive, path), Desired});
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY Key, const std::string& SubKey, REGSAM Desired, HKEY* Result, DWORD* Disposition)
{
    if (Result == nullptr)
        return ERROR_INVALID_PARAMETER;
    const std::optional<TOpenKey> base = Resolve(Key);
    if (!base)
        return ERROR_INVALID_HANDLE;
    if (!ValidKeyPath(SubKey))
        return ERROR_INVALID_PARAMETER;
    std::string path = JoinPath(base->Path, SubKey);
    std::optional<THive> hive = LoadHive(*base->Root);
    if (!hive)
        return ERROR_ACCESS_DENIED;
    const bool created = !hive->Exists(path);
    if (created) {
        const LONG result = ChangeHive(*base->Root, [&](THive& Hive) {
            // The base key is checked again under the lock, since it may have been deleted after
            // the unlocked load.
            if (!Hive.Exists(base->Path))
                return ERROR_KEY_DELETED;
            // Only creating needs KEY_CREATE_SUB_KEY; an existing key is opened without it.
            if ((base->Access & KEY_CREATE_SUB_KEY) == 0)
                return ERROR_ACCESS_DENIED;
            // The new key and each missing parent, parents first.
            for (size_t end = path.find('\\', base->Path.empty() ? 0 : base->Path.size() + 1);;
                 end = path.find('\\', end + 1)) {
                if (!Hive.Exists(path.substr(0, end)))
                    Hive.Keys.push_back(THiveKey{path.substr(0, end), {}});
                if (end == std::string::npos)
                    break;
            }
            return ERROR_SUCCESS;
        });
        if (result != ERROR_SUCCESS)
            return result;
    } else {
        path = StoredPath(*hive, path);
    }
    *Result = NewHandle({base->Root, path, Desired});
    if (Disposition != nullptr)
        *Disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY Key)
{
    // Root handles are never in the table, so closing one succeeds and changes nothing; closing
    // any other handle twice gives ERROR_INVALID_HANDLE.
    for (const TRoot& root : kRoots)
        if (root.Key == Key)
            return ERROR_SUCCESS;
    std::lock_guard lock(handlesMutex);
    return openKeys.erase(reinterpret_cast<uintptr_t>(Key)) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY Key, const std::string& ValueName, DWORD* Type, BYTE* Data, DWORD* DataSize)
{
    const std::optional<TOpenKey> key = Resolve(Key);
    if (!key)
        return ERROR_INVALID_HANDLE;
    // With Data given, the buffer size is required; with Data null, a call only asks for the type
    // and size.
    if (Data != nullptr && DataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    if ((key->Access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::optional<THive> hive = LoadHive(*key->Root);
    if (!hive)
        return ERROR_ACCESS_DENIED;
    const THiveValue* value = nullptr;
    if (const LONG result = FindValue(*key, *hive, ValueName, &value); result != ERROR_SUCCESS)
        return result;
    if (Type != nullptr)
        *Type = value->Type;
    const auto size = static_cast<DWORD>(value->Data.size());
    // Example: a 5-byte value with *DataSize 4 copies nothing, sets *DataSize to 5 and returns
    // ERROR_MORE_DATA.
    const bool fits = DataSize == nullptr || *DataSize >= size;
    if (Data != nullptr && fits)
        std::memcpy(Data, value->Data.data(), size);
    if (DataSize != nullptr)
        *DataSize = size;
    return Data == nullptr || fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

LONG RegSetValueExA(HKEY Key, const std::string& ValueName, DWORD Type, const BYTE* Data, DWORD DataSize)
{
    const std::optional<TOpenKey> key = Resolve(Key);
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (Data == nullptr && DataSize != 0)
        return ERROR_INVALID_PARAMETER;
    if ((key->Access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (key->Path.empty())
        return ERROR_ACCESS_DENIED; // values stand under keys of ours, never on a root
    const std::string data =
        Data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(Data), DataSize);
    return ChangeHive(*key->Root, [&](THive& Hive) {
        // The key is looked up again in the hive loaded under the lock, not in any earlier copy.
        THiveKey* stored = Hive.Find(key->Path);
        if (stored == nullptr)
            return ERROR_KEY_DELETED;
        auto it = std::find_if(stored->Values.begin(), stored->Values.end(),
                               [&](const THiveValue& v) { return SameRegistryName(v.Name, ValueName); });
        if (it == stored->Values.end())
            stored->Values.push_back(THiveValue{ValueName, Type, data});
        else
            *it = THiveValue{it->Name, Type, data};
        return ERROR_SUCCESS;
    });
}

} // namespace WinReg
