#include "vism/MDatabaseHeader.h"

#include <fcntl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// The fields read, at their places in the header of GT.M's database files of this label.
constexpr char Label[] = "GDSDYNUNX04";
constexpr size_t SemaphoreIdAt = 512;
constexpr size_t SharedMemoryIdAt = 516;
constexpr size_t SemaphoreTimeAt = 520;
constexpr size_t SharedMemoryTimeAt = 528;
constexpr size_t BeforeImagesAt = 908;
constexpr size_t JournalStateAt = 912;
constexpr size_t HeaderBytes = 916;

constexpr int32_t NoId = -1;
constexpr int32_t JournalOn = 2;

using Header = std::array<char, HeaderBytes>;

template <typename T>
T Field(const Header& Bytes, size_t At)
{
    T value;
    std::memcpy(&value, Bytes.data() + At, sizeof value);
    return value;
}

bool ReadHeader(const std::filesystem::path& File, Header& Bytes)
{
    const int fd = open(File.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = pread(fd, Bytes.data(), Bytes.size(), 0);
    close(fd);
    return n == static_cast<ssize_t>(Bytes.size()) && std::memcmp(Bytes.data(), Label, sizeof Label) == 0;
}

// An IPC object stands for the one GT.M made when it exists and was made at the time the
// header recorded: after a reboot its id may name somebody else's. One that exists but
// that we may not look at counts as GT.M's.
bool SemaphoreAlive(int32_t Id, int64_t Made)
{
    semid_ds status{};
    union {
        int Value;
        semid_ds* Status;
    } argument{};
    argument.Status = &status;
    if (semctl(Id, 0, IPC_STAT, argument) != 0)
        return errno == EACCES;
    return status.sem_ctime == Made;
}

// How many processes have the shared memory attached; nothing when it is not GT.M's.
std::optional<shmatt_t> SharedMemoryUsers(int32_t Id, int64_t Made)
{
    shmid_ds status{};
    if (shmctl(Id, IPC_STAT, &status) != 0)
        return errno == EACCES ? std::optional<shmatt_t>(1) : std::nullopt;
    return status.shm_ctime == Made ? std::optional<shmatt_t>(status.shm_nattch) : std::nullopt;
}

} // namespace

TMDatabaseState ReadDatabaseState(const std::filesystem::path& File)
{
    TMDatabaseState state;
    Header bytes{};
    if (!ReadHeader(File, bytes))
        return state;
    state.Known = true;
    state.Journaled = Field<int32_t>(bytes, JournalStateAt) == JournalOn && Field<int32_t>(bytes, BeforeImagesAt) != 0;
    const auto semaphore = Field<int32_t>(bytes, SemaphoreIdAt);
    const auto sharedMemory = Field<int32_t>(bytes, SharedMemoryIdAt);
    const bool semaphoreGone = semaphore != NoId && !SemaphoreAlive(semaphore, Field<int64_t>(bytes, SemaphoreTimeAt));
    // Processes killed without a crash of the machine leave the shared memory to the next.
    const auto users =
        sharedMemory == NoId ? std::optional<shmatt_t>(0) : SharedMemoryUsers(sharedMemory, Field<int64_t>(bytes, SharedMemoryTimeAt));
    state.Open = users.value_or(0) > 0;
    state.LeftByCrash = !users || (semaphoreGone && !state.Open);
    return state;
}
