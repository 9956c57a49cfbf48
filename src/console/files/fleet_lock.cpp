/*
 * Takes an exclusive flock through the folder's descriptor, which FleetLock keeps from the open
 * through any waiting until the release. The first try and the waiting loop share TryOnce, so
 * either can succeed with Held false.
 */
#include "console/files/fleet_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace console {

namespace {

// Taken: true. Busy: false with errno EWOULDBLOCK. A file system without
// the lock: true with Held false.
bool TryOnce(FleetLock& lock) {
  if (::flock(lock.Folder, LOCK_EX | LOCK_NB) == 0) {
    lock.Held = true;
    return true;
  }
  // An interrupted try counts as busy, so it is not mistaken for a file system without locks.
  if (errno == EWOULDBLOCK || errno == EINTR) {
    errno = EWOULDBLOCK;
    return false;
  }
  lock.Held = false;
  lock.Reason = std::strerror(errno);
  return true;
}

}  // namespace

LockOutcome TryFleetLock(const std::string& folder, FleetLock& lock, std::string& error) {
  // Closes what lock still holds before the open overwrites its descriptor.
  ReleaseFleetLock(lock);
  lock.Folder = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock.Folder < 0) {
    error = "cannot open the folder " + folder + ": " + std::strerror(errno);
    return LockOutcome::NoFolder;
  }
  return TryOnce(lock) ? LockOutcome::Taken : LockOutcome::Busy;
}

bool WaitForFleetLock(FleetLock& lock, std::chrono::milliseconds most, std::string& error) {
  const auto until = std::chrono::steady_clock::now() + most;
  for (;;) {
    // Tried before the clock is read, so a most of zero still gets one try.
    if (TryOnce(lock)) return true;
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = "another edit still holds the folder after " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(most).count()) +
          " seconds";
  return false;
}

void ReleaseFleetLock(FleetLock& lock) {
  if (lock.Folder >= 0) ::close(lock.Folder);  // closing lets the lock go
  // Folder is -1 again, so a second release closes nothing.
  lock = FleetLock{};
}

}  // namespace console
