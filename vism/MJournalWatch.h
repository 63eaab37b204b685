#pragma once
// Keeping a namespace's journal within its bound while the program runs for weeks: GT.M
// switches to a new journal file on its own, and nothing else would remove the old ones.
#include <filesystem>

// From now until the process ends, whenever GT.M renames a journal file of Dir to start a
// new one, the earlier journal files no recovery can read any more are removed
// (RemoveOldJournals, on a thread of the process's own, woken by the file system).
// Watching a folder again does nothing. A failure is told on stderr: the journal then
// grows until the next server start.
void WatchJournalSwitches(const std::filesystem::path& Dir);
