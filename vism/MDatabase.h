#pragma once
// A namespace's own GT.M database: created on first use, journaled, recovered after a crash.
#include <filesystem>
#include <string>

#include "vism/MServerSettings.h"

// GT.M starts a new journal file when the current one reaches this many 512-byte blocks
// (8 MiB, the least it takes), renaming the old one mumps.mjl_<time>.
constexpr int JournalSwitchBlocks = 16384;

// Makes sure Dir holds the namespace's global directory mumps.gld, its database mumps.dat
// and the database's journal mumps.mjl, ready for a process to open:
//  - creates them when missing: keys up to 1019 bytes, records up to 1 MB, empty
//    subscripts allowed, before-image journaling on. The global directory appears last,
//    so a namespace whose creation did not finish is made again from nothing;
//  - a database left open by a crash (its processes gone with their shared memory) is
//    recovered from its journal, or run down when it has none, saying so on stderr;
//  - a database made before namespaces were journaled gets its journal when nobody has it
//    open;
//  - earlier journal files are removed once no recovery can read them (15 minutes after
//    GT.M last wrote them; the newest earlier generation stays).
// An ordinary start only reads the file's header and lists Dir. Processes doing this for
// one namespace at once take turns on an flock of Dir/create.lock. Raises EMServer when
// it cannot (a recovery that fails, with GT.M's message), or times out.
void EnsureNamespaceDatabase(const TMServerSettings& Settings, const std::filesystem::path& Dir);

// Removes the earlier journal files of Dir that no recovery can read any more (under the
// namespace's lock), as a running program does when GT.M switches to a new journal file.
void RemoveOldJournals(const std::filesystem::path& Dir);

// Tells the user on standard error, after the program's name, what was done to a
// namespace's database on its own, or what could not be.
void SayAboutDatabase(const std::string& Text);
