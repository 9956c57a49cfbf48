#include "console/files/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace console {

namespace {

std::string Why(std::string_view what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Holds back the signals that end a program while a new file exists; they
// arrive when the mask is given back, after the clean-up.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The new content in a new file beside path, flushed; like gives the mode
// and owner it takes. On false nothing is left behind.
bool WriteNewFile(const std::string& path, std::string_view bytes, const struct stat* like,
                  std::string& temporary, std::string& error) {
  const std::string folder = FolderOf(path);
  temporary = folder + "/.fleetdata-XXXXXX";
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    error = Why("cannot make a new file in " + folder, errno);
    return false;
  }
  bool ok = WriteAll(descriptor, bytes);
  if (!ok) {
    error = Why("cannot write " + std::to_string(bytes.size()) + " bytes in " + folder, errno);
  }
  if (ok && like != nullptr) {
    // The owner first: a change of owner may clear the set-id bits. Only root
    // may give a file away; anyone may keep its group when they belong to it,
    // and a file whose group lost access would lock its other users out.
    if (::fchown(descriptor, like->st_uid, like->st_gid) != 0) {
      if (errno != EPERM) {
        ok = false;
        error = Why("cannot keep the owner of " + path, errno);
      } else if (::fchown(descriptor, static_cast<uid_t>(-1), like->st_gid) != 0) {
        ok = false;
        error = Why("cannot keep the group of " + path, errno);
      }
    }
  }
  if (ok && ::fchmod(descriptor, like != nullptr ? like->st_mode & 07777 : NewFileMode()) != 0) {
    ok = false;
    error = Why("cannot set the mode of the new " + path, errno);
  }
  if (ok && ::fsync(descriptor) != 0) {
    ok = false;
    error = Why("cannot flush the new " + path + " to the disk", errno);
  }
  if (::close(descriptor) != 0 && ok) {
    ok = false;
    error = Why("cannot write the new " + path, errno);
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// The rename itself is on the disk only when the folder is; a folder that
// cannot be flushed (some file systems refuse) still holds the new file.
void FlushFolder(const std::string& path) {
  const int descriptor = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error) {
  struct stat old {};
  if (::lstat(path.c_str(), &old) != 0) {
    error = Why("cannot find " + path, errno);
    return false;
  }
  if (!S_ISREG(old.st_mode)) {
    error = path + " is not a regular file; only regular files are rewritten";
    return false;
  }
  const HeldSignals held;
  std::string temporary;
  if (!WriteNewFile(path, bytes, &old, temporary, error)) return false;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = Why("cannot put the new file in place of " + path, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  FlushFolder(path);
  return true;
}

bool CreateNewFile(const std::string& path, std::string_view bytes, std::string& error) {
  const HeldSignals held;
  std::string temporary;
  if (!WriteNewFile(path, bytes, nullptr, temporary, error)) return false;
  int result = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace rename: a hard link refuses an
    // existing name as well.
    result = ::link(temporary.c_str(), path.c_str());
    if (result == 0) ::unlink(temporary.c_str());
  }
  if (result != 0) {
    error = errno == EEXIST ? path + " exists already" : Why("cannot write " + path, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  FlushFolder(path);
  return true;
}

bool MayWrite(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
          static_cast<unsigned long long>(info.st_size),
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

bool RemoveFile(const std::string& path, std::string& error) {
  if (::unlink(path.c_str()) != 0) {
    error = Why("cannot remove " + path, errno);
    return false;
  }
  FlushFolder(path);
  return true;
}

bool FlushFileSystemOf(const std::string& folder, std::string& error) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    error = Why("cannot open " + folder, errno);
    return false;
  }
  const bool flushed = ::syncfs(descriptor) == 0;
  if (!flushed) error = Why("cannot flush " + folder + " to the disk", errno);
  ::close(descriptor);
  return flushed;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) {
    error = Why("cannot open " + path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + " is not a regular file";
    ::close(descriptor);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = Why("cannot read " + path, errno);
      ::close(descriptor);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  return true;
}

}  // namespace console
