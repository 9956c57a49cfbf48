// The fleet lock: one edit of a fleet folder at a time. The lock is an
// exclusive flock on the folder itself, so it adds no file that a DOS
// program would see, and the kernel lets it go when the process ends in any
// way, kill -9 included. Where the file system takes no such lock (some
// network file systems), the edit goes on unlocked and relies on the check
// before each rename (file_replace.h) that the file is still the one read.
#pragma once

#include <chrono>
#include <string>

namespace console {

struct FleetLock {
  int Folder = -1;     // the folder, opened once: every file of the edit is opened in it
  bool Held = false;   // false: the file system takes no lock here
  std::string Reason;  // why not, when not Held
};

enum class LockOutcome { Taken, Busy, NoFolder };

// Opens folder and tries the lock once, without waiting. Busy: another
// edit holds it (lock.Folder stays open for WaitForFleetLock). NoFolder:
// error says why the folder cannot be opened.
LockOutcome TryFleetLock(const std::string& folder, FleetLock& lock, std::string& error);

// Tries again until the lock is free or most has passed; false on the
// latter, with error.
bool WaitForFleetLock(FleetLock& lock, std::chrono::milliseconds most, std::string& error);

// Lets the lock go and closes the folder.
void ReleaseFleetLock(FleetLock& lock);

}  // namespace console
