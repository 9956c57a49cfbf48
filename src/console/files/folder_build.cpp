/*
 * Makes a folder of files under a temporary name and puts it in place at the end. StartFolderBuild
 * locks the folder that will hold the build, clears what stopped runs left there, blocks the
 * terminating signals and makes the build folder. AddBuildFile then writes into it, and
 * FinishFolderBuild or AbandonFolderBuild ends it. FolderBuild carries descriptors, lock, signal
 * mask and file names between these calls, and whether its TargetDescriptor is open decides
 * between moving files in and renaming the whole folder.
 */
#include "console/files/folder_build.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <set>

namespace console {

namespace {

// Inside a build that moves its files into an existing folder: their names,
// in the order of the moves, so that a stopped move can be taken back.
constexpr const char* kOrderName = "order";
constexpr int kLockWaitSeconds = 30;

std::string Why(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Setting the descriptor to -1 makes a second call do nothing, so Release can run more than once
// on one build.
void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// The folder that holds target and target's own name in it.
void SplitTarget(std::string target, std::string& parent, std::string& base) {
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  // "a/b/" gives parent "a" and base "b"; "/b" gives "/" and "b"; "b" gives "." and "b". "/"
  // leaves base empty, which StartFolderBuild handles apart.
  const auto slash = target.rfind('/');
  if (slash == std::string::npos) {
    parent = ".";
    base = target;
  } else {
    parent = slash == 0 ? "/" : target.substr(0, slash);
    base = target.substr(slash + 1);
  }
}

std::vector<std::string> Entries(int folder) {
  std::vector<std::string> names;
  // closedir closes the descriptor it was given, so a copy is listed and the caller keeps its own.
  // The copy shares the read position with the original, hence the rewind. The names are gathered
  // before callers start to remove entries.
  const int copy = ::dup(folder);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

bool Exists(int folder, const std::string& name) {
  // Links are not followed: a link to nothing still counts as an entry.
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A build folder holds only the files a build wrote; anything else in it
// (a folder, a link) stops the removal rather than be followed.
bool RemoveBuildFolder(int holder, const std::string& name) {
  const int folder = ::openat(holder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return false;
  bool ok = true;
  for (const std::string& entry : Entries(folder)) {
    // One entry that cannot be removed does not end the loop: the others still go, and the build
    // folder itself then stays.
    ok &= ::unlinkat(folder, entry.c_str(), 0) == 0;
  }
  ::close(folder);
  return ok && ::unlinkat(holder, name.c_str(), AT_REMOVEDIR) == 0;
}

// The names a build that moves its files in wrote down before the first move.
std::vector<std::string> MoveOrder(int holder, const std::string& build) {
  std::vector<std::string> names;
  const int folder = ::openat(holder, build.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return names;
  // No order file gives an empty list. Since it is written before the first move, that means
  // nothing was moved yet.
  const int order = ::openat(folder, kOrderName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (order >= 0) {
    std::string bytes;
    char block[4096];
    ssize_t got;
    while ((got = ::read(order, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(got));
    ::close(order);
    // The bytes "a\0b\0" give "a" and "b": the first name ends at 1, the second starts at 2 and
    // ends at 3, and the loop stops at 4.
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t end = bytes.find('\0', at);
      if (end == std::string::npos) break;  // cut short: written last, so not complete
      names.push_back(bytes.substr(at, end - at));
      at = end + 1;
    }
  }
  ::close(folder);
  return names;
}

bool IsBuildName(const std::string& name, const std::string& prefix) {
  // The length test keeps out longer names that merely begin with the prefix; the six characters
  // are those mkdtemp fills in.
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// Opens folder and takes its fleet lock, waiting a bounded time for
// another edit or build; false with error when the folder cannot be opened
// or the wait runs out.
bool Lock(FolderBuild& build, const std::string& folder, const std::string& shown,
          std::ostream& notes, std::string& error) {
  const LockOutcome outcome = TryFleetLock(folder, build.Holder, error);
  if (outcome == LockOutcome::Taken) return true;
  if (outcome == LockOutcome::NoFolder) return false;
  // Flushed because the wait that follows can last up to kLockWaitSeconds, and the reader should
  // see the reason meanwhile.
  notes << build.NotePrefix << "waiting for another edit of " << shown << "\xE2\x80\xA6\n"
        << std::flush;
  if (WaitForFleetLock(build.Holder, std::chrono::seconds(kLockWaitSeconds), error)) return true;
  error += "; nothing written";
  return false;
}

// Removes the builds a stopped run left in holder; those that had moved
// files into the existing target take them back out first. Names on notes.
void RemoveStoppedBuilds(FolderBuild& build, const std::string& prefix, std::ostream& notes) {
  const std::string shown_holder =
      build.TargetDescriptor >= 0 ? build.Target : "the folder of " + build.Target;
  for (const std::string& name : Entries(build.Holder.Folder)) {
    if (!IsBuildName(name, prefix)) continue;
    // Only the lock proves that the maker of a build folder is gone; without it the folder may
    // belong to a build still running.
    if (!build.Holder.Held) {
      notes << build.NotePrefix << "left alone: " << name << " in " << shown_holder
            << " (no locks here to tell a stopped build from a running one)\n";
      continue;
    }
    std::size_t taken_back = 0;
    if (build.TargetDescriptor >= 0) {
      // The order is read before RemoveBuildFolder below, which deletes the order file with the
      // rest.
      const std::vector<std::string> order = MoveOrder(build.Holder.Folder, name);
      const int folder = ::openat(build.Holder.Folder, name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The last move done means the target is whole; else what moved goes.
      if (folder >= 0 && !order.empty() &&
          !(Exists(build.TargetDescriptor, order.back()) && !Exists(folder, order.back()))) {
        // A name missing from the build folder was moved. With order a, b, c and only a moved, a
        // is unlinked from the target and counted, while b and c are still in the build and go
        // with it.
        for (const std::string& moved : order) {
          if (!Exists(folder, moved) && ::unlinkat(build.TargetDescriptor, moved.c_str(), 0) == 0) {
            ++taken_back;
          }
        }
      }
      if (folder >= 0) ::close(folder);
    }
    if (RemoveBuildFolder(build.Holder.Folder, name)) {
      notes << build.NotePrefix << "removed " << name << " in " << shown_holder << ", left by a stopped make";
      if (taken_back == 1) notes << ", and the file it had moved in";
      if (taken_back > 1) notes << ", and the " << taken_back << " files it had moved in";
      notes << "\n";
    } else {
      notes << build.NotePrefix << "cannot remove " << name << " in " << shown_holder << ", left by a stopped make\n";
    }
  }
}

// A blocked signal stays pending, where StopRequested can see it, until Release restores the old
// mask. The mask belongs to the calling thread, so the build must end on the thread that started
// it.
void HoldSignals(FolderBuild& build) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &build.PreviousMask);
  build.SignalsHeld = true;
}

void Release(FolderBuild& build) {
  CloseIfOpen(build.BuildDescriptor);
  CloseIfOpen(build.TargetDescriptor);
  ReleaseFleetLock(build.Holder);
  build.BuildPath.clear();
  build.BuildMade = false;
  // The mask comes back last: a pending signal may end the program right here, so the folders and
  // the lock must be let go already.
  if (build.SignalsHeld) {
    build.SignalsHeld = false;
    pthread_sigmask(SIG_SETMASK, &build.PreviousMask, nullptr);
  }
}

// One write may take only part of the bytes: of 10, a write of 4 leaves 6 for the next turn. On
// false errno holds the reason.
bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the caller's message.
      if (written == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

mode_t NewFolderMode() {
  // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
  // 0755.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0777 & ~mask;
}

bool MoveNoReplace(int from, const std::string& name, int to) {
  if (::renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors say that the kernel or file system lacks the no-replace rename. Others, such
  // as EEXIST for a taken name, are the answer itself and stay in errno for the caller.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // Without the no-replace rename a hard link refuses a taken name too.
  if (::linkat(from, name.c_str(), to, name.c_str(), 0) != 0) return false;
  ::unlinkat(from, name.c_str(), 0);
  return true;
}

}  // namespace

bool StartFolderBuild(const std::string& target, FolderBuild& build, std::ostream& notes,
                      std::string_view note_prefix, std::string& error) {
  // Overwrites build without closing its descriptors: a build still under way must be finished or
  // abandoned before its variable is used again.
  build = FolderBuild{};
  build.NotePrefix = note_prefix;
  build.Target = target;
  std::string parent, base;
  SplitTarget(target, parent, base);
  if (base.empty() || base == "." || base == "..") {
    // "." and "..": the folder exists and is named by the path itself.
    parent = target;
    base.clear();
  }
  const auto open_folder = [](const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  build.TargetDescriptor = open_folder(target);
  // ENOENT also comes from a link to nothing, since the open follows links; the check under the
  // parent's lock tells the two apart.
  if (build.TargetDescriptor < 0 && errno == ENOENT && !base.empty()) {
    if (!Lock(build, parent, target, notes, error)) {
      // A missing parent gets a message that names it, in place of the one from the lock.
      if (::access(parent.c_str(), F_OK) != 0) {
        error = "cannot make " + target + ": the folder " + parent + " does not exist";
      }
      Release(build);
      return false;
    }
    struct stat entry {};
    if (::fstatat(build.Holder.Folder, base.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(entry.st_mode) && ::access(target.c_str(), F_OK) != 0) {
      error = target + " is not a folder (a link to nothing)";
      Release(build);
      return false;
    }
    // Another build may have made it while this one waited.
    build.TargetDescriptor = open_folder(target);
    if (build.TargetDescriptor >= 0) {
      // The target exists now, so the build will lie inside it: the parent's lock is given back
      // and the target's own is taken below.
      ReleaseFleetLock(build.Holder);
    } else if (errno != ENOENT) {
      error = Why("cannot open " + target, errno);
      Release(build);
      return false;
    }
  } else if (build.TargetDescriptor < 0) {
    // ELOOP: a link (to nothing) where the folder should be.
    error = errno == ENOTDIR || errno == ELOOP ? target + " is not a folder"
                                               : Why("cannot open " + target, errno);
    Release(build);
    return false;
  }
  std::string prefix;
  if (build.TargetDescriptor >= 0) {
    if (!Lock(build, target, target, notes, error)) {
      Release(build);
      return false;
    }
    prefix = std::string(kBuildFolderMark);
    build.BuildPath = target + "/";
  } else {
    // A target "out" gives names such as ".out.fleetdata-make-" and six characters, so builds of
    // other targets in the same parent do not match this prefix.
    prefix = "." + base + std::string(kBuildFolderMark);
    build.BuildPath = parent + "/";
  }
  RemoveStoppedBuilds(build, prefix, notes);
  if (build.TargetDescriptor >= 0) {
    for (const std::string& name : Entries(build.TargetDescriptor)) {
      // Build folders still here could not be removed or were left alone for want of a lock; they
      // do not count as content.
      if (!IsBuildName(name, prefix)) {
        error = target + " is not empty; fleet data is only written into a new or empty folder";
        Release(build);
        return false;
      }
    }
  }
  // Signals are held only from here, so one that comes during the wait for the lock can still act
  // at once. From mkdtemp on there is a folder to take back.
  HoldSignals(build);
  build.BuildName = prefix + "XXXXXX";
  build.BuildPath += build.BuildName;
  if (::mkdtemp(build.BuildPath.data()) == nullptr) {
    error = Why("cannot make a new folder beside " + target, errno);
    Release(build);
    return false;
  }
  // mkdtemp wrote the real characters over the X's in BuildPath, so the name is copied back from
  // its tail.
  build.BuildName = build.BuildPath.substr(build.BuildPath.size() - build.BuildName.size());
  // From here a failure must go through AbandonFolderBuild, which removes the folder; Release
  // alone would leave it behind.
  build.BuildMade = true;
  build.BuildDescriptor = ::openat(build.Holder.Folder, build.BuildName.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (build.BuildDescriptor < 0) {
    error = Why("cannot open the new folder " + build.BuildPath, errno);
    AbandonFolderBuild(build);
    return false;
  }
  return true;
}

bool AddBuildFile(FolderBuild& build, const std::string& name, std::string_view bytes,
                  std::string& error) {
  // O_EXCL makes a second file of the same name fail instead of overwriting the first.
  const int file = ::openat(build.BuildDescriptor, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (file < 0) {
    error = Why("cannot write " + name, errno);
    return false;
  }
  // Recorded before the write, and kept when the write fails. FinishFolderBuild moves each name
  // listed here, so after a false return the build has to be abandoned.
  build.Names.push_back(name);
  const bool written = WriteAll(file, bytes);
  // The close below can change errno, so the write's reason is saved first. A failed close counts
  // as a failed write, since some errors are reported only then.
  const int write_error = errno;
  if (::close(file) != 0 || !written) {
    error = Why("cannot write " + name, written ? errno : write_error);
    return false;
  }
  return true;
}

bool StopRequested(const FolderBuild& build) {
  if (!build.SignalsHeld) return false;
  sigset_t pending;
  // Looking does not consume the signal: it stays pending and takes effect when Release restores
  // the mask.
  sigpending(&pending);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) {
    // An ignored signal (SIGINT of a background job) stops nothing.
    struct sigaction action {};
    if (sigismember(&pending, signal) == 1 && ::sigaction(signal, nullptr, &action) == 0 &&
        action.sa_handler != SIG_IGN) {
      return true;
    }
  }
  return false;
}

bool FinishFolderBuild(FolderBuild& build, bool flush, std::string& error) {
  const bool move_in = build.TargetDescriptor >= 0;
  if (move_in) {
    std::string order;
    // Names a and b become "a\0b\0", the form MoveOrder reads back. A NUL cannot occur in a file
    // name, so it can end each one.
    for (const std::string& name : build.Names) order += name + '\0';
    const int file = ::openat(build.BuildDescriptor, kOrderName,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = file >= 0 && WriteAll(file, order);
    if (file < 0 || ::close(file) != 0 || !written) {
      error = Why("cannot write in " + build.BuildPath, errno);
      AbandonFolderBuild(build);
      return false;
    }
  } else if (::fchmod(build.BuildDescriptor, NewFolderMode()) != 0) {
    error = Why("cannot set the mode of " + build.BuildPath, errno);
    AbandonFolderBuild(build);
    return false;
  }
  // One syncfs covers every file of the build and the order list. It comes before the moves, so
  // that no name reaches its place ahead of its contents.
  if (flush && ::syncfs(build.BuildDescriptor) != 0) {
    error = Why("cannot flush " + build.BuildPath + " to the disk", errno);
    AbandonFolderBuild(build);
    return false;
  }
  // The last look at the signals: one that comes later waits until the files are in place and
  // Release lets it through.
  if (StopRequested(build)) {
    AbandonFolderBuild(build);
    error = "stopped by a signal; nothing written";
    return false;
  }
  if (move_in) {
    std::size_t moved = 0;
    for (; moved < build.Names.size(); ++moved) {
      if (!MoveNoReplace(build.BuildDescriptor, build.Names[moved], build.TargetDescriptor)) break;
    }
    if (moved != build.Names.size()) {
      // The message is made before the unlinks, which can change errno. If the third move fails,
      // the first two files are unlinked from the target and the rest go with the build folder.
      error = Why("cannot move " + build.Names[moved] + " into " + build.Target, errno);
      for (std::size_t k = 0; k < moved; ++k) {
        ::unlinkat(build.TargetDescriptor, build.Names[k].c_str(), 0);
      }
      AbandonFolderBuild(build);
      return false;
    }
    // Flushes the target's new entries; the contents were flushed before the moves.
    if (flush) ::fsync(build.TargetDescriptor);
    // The fleet is whole; what is left is the empty build and its order.
    RemoveBuildFolder(build.Holder.Folder, build.BuildName);
  } else {
    std::string parent, base;
    // base is not empty here: StartFolderBuild leaves the target unopened only for a path with a
    // name of its own.
    SplitTarget(build.Target, parent, base);
    if (::renameat2(build.Holder.Folder, build.BuildName.c_str(), build.Holder.Folder,
                    base.c_str(), RENAME_NOREPLACE) != 0) {
      // The lock does not bind other programs, so the rename itself refuses a target made in the
      // meantime.
      error = errno == EEXIST ? build.Target + " appeared meanwhile; nothing written"
                              : Why("cannot put the new folder in place of " + build.Target, errno);
      AbandonFolderBuild(build);
      return false;
    }
    if (flush) ::fsync(build.Holder.Folder);
  }
  Release(build);
  return true;
}

void AbandonFolderBuild(FolderBuild& build) {
  // Release clears BuildMade, so a call after a finished or abandoned build removes nothing.
  if (build.BuildMade && build.Holder.Folder >= 0) {
    CloseIfOpen(build.BuildDescriptor);
    RemoveBuildFolder(build.Holder.Folder, build.BuildName);
  }
  Release(build);
}

}  // namespace console
