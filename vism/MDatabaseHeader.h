#pragma once
// What a GT.M database file's header tells without opening the database: whether it is
// journaled, and whether the processes that had it open went without closing it and took
// its shared memory with them, as a power cut does (GT.M then refuses it with REQRECOV or
// REQRUNDOWN). A few reads of the file and of the system's IPC tables: cheap enough for
// every server start.
#include <filesystem>

struct TMDatabaseState {
    // The header has the layout read here (GT.M V6 and V7); otherwise nothing else is known.
    bool Known = false;
    bool Journaled = false;   // journaling on, with before images (recoverable backward)
    bool Open = false;        // processes have its shared memory attached
    bool LeftByCrash = false; // the semaphore or shared memory it names is gone, and nobody has it open
};

// The state of the database file File; not Known when it cannot be read.
TMDatabaseState ReadDatabaseState(const std::filesystem::path& File);
