#include "console/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/files/current_folder.h"
#include "console/files/names.h"
#include "console/program_stop.h"

namespace console {

namespace {

// The nearest DOS numbers: an open's failure names the missing or locked
// file; a failing device is "drive not ready" (152), a failing transfer a
// read fault (161), anything else a hardware failure (162).
int OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kErrorAccessDenied;
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case ENXIO:
    case ENODEV:
      return kErrorDriveNotReady;
    default:
      return kErrorHardwareFailure;
  }
}

int TransferError(int error) {
  switch (error) {
    case EBADF:
      return kErrorFileNotOpen;
    case EIO:
      return kErrorDeviceReadFault;
    case ENXIO:
    case ENODEV:
      return kErrorDriveNotReady;
    case ESPIPE:
    case EINVAL:
      return kErrorSeekError;
    default:
      return kErrorHardwareFailure;
  }
}

// Non-blocking and never the controlling terminal, so that a file swapped
// for a FIFO or a device since the folder was read cannot hang the open or
// take the terminal; on a regular file neither changes how it reads.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

struct Opened {
  int Error = kErrorFileNotFound;
  int SystemError = 0;
  bool NotRegular = false;
  int Descriptor = -1;
};

bool IsRegular(int descriptor) {
  struct stat st {};
  return ::fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode);
}

[[gnu::always_inline]] inline Opened OpenFound(const NameMatch& match) {
  Opened out;
  if (match.Outcome != NameMatch::Result::Found) return out;
  if (match.EntryKind == NameMatch::Kind::Other) {
    out.Error = kErrorAccessDenied;
    out.NotRegular = true;
    return out;
  }
  const int fd = ::openat(match.Folder, match.Entry.c_str(), kOpenFlags);
  if (fd < 0) {
    out.SystemError = errno;
    out.Error = OpenError(errno);
    return out;
  }
  if (match.EntryKind == NameMatch::Kind::Unknown && !IsRegular(fd)) {
    ::close(fd);
    out.Error = kErrorAccessDenied;
    out.NotRegular = true;
    return out;
  }
  out.Error = 0;
  out.Descriptor = fd;
  return out;
}

// The name as spelled first; when it is not there, as the folder's index
// finds it.
[[gnu::always_inline]] inline Opened OpenName(std::string_view name, NameMatch& match) {
  MatchName(name, match);
  Opened opened = OpenFound(match);
  if (opened.SystemError == ENOENT && match.AsSpelled) {
    match = MatchNameAfterMiss(name);
    opened = OpenFound(match);
  }
  return opened;
}

// The scan's many lookups reuse one match and its room.
[[gnu::always_inline]] inline Opened OpenName(std::string_view name) { return OpenName(name, filesState.Match); }

std::string ReasonText(int error) {
  if (error == EACCES || error == EPERM) return "permission denied";
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace

void CloseHeldFiles() { ResetNamesState(); }

void ResetFilesState() {
  CloseHeldFiles();
  filesState = FilesState{};
  currentFolderState = CurrentFolderState{};
}

int TestFile(std::string_view name) {
  const Opened opened = OpenName(name);
  if (opened.Error != 0) return opened.Error;
  if (::close(opened.Descriptor) != 0 && errno != EINTR) {
    RuntimeError(TransferError(errno), "closing " + std::string(name));
  }
  return 0;
}

int OpenForReading(std::string_view name, int& descriptor) {
  const Opened opened = OpenName(name);
  descriptor = opened.Descriptor;
  return opened.Error;
}

int ReadUpTo(int descriptor, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (descriptor < 0) return kErrorFileNotOpen;
  auto* out = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t part = ::pread(descriptor, out + got, count - got, static_cast<off_t>(position + got));
    if (part < 0) {
      if (errno == EINTR) continue;
      return TransferError(errno);
    }
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return 0;
}

int ReadOnce(int descriptor, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (descriptor < 0) return kErrorFileNotOpen;
  ssize_t part;
  do {
    part = ::pread(descriptor, buffer, count, static_cast<off_t>(position));
  } while (part < 0 && errno == EINTR);
  if (part < 0) return TransferError(errno);
  got = static_cast<std::size_t>(part);
  return 0;
}

int ReadAt(int descriptor, std::uint64_t position, void* buffer, std::size_t count) {
  std::size_t got = 0;
  if (const int error = ReadUpTo(descriptor, position, buffer, count, got)) return error;
  return got < count ? kErrorReadPastEnd : 0;
}

int FileLength(int descriptor, std::uint64_t& length) {
  length = 0;
  if (descriptor < 0) return kErrorFileNotOpen;
  struct stat st {};
  if (::fstat(descriptor, &st) != 0) return TransferError(errno);
  length = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int CloseFile(int descriptor) {
  if (descriptor < 0) return kErrorFileNotOpen;
  // A close that reports a failed transfer late (network file systems).
  if (::close(descriptor) != 0 && errno != EINTR) return TransferError(errno);
  return 0;
}

namespace {

// The read and the close of a file the existence test opened. The close
// runs whatever the read gave, so the file is closed on every path.
FileRead ReadOpened(int descriptor, void* buffer, std::size_t count) {
  FileRead read;
  read.Error = ReadAt(descriptor, 0, buffer, count);
  if (const int error = CloseFile(descriptor); read.Error == 0 && error != 0) {
    read.Error = error;
    read.AtClose = true;
  }
  return read;
}

}  // namespace

bool ReadIfExists(std::string_view name, void* buffer, std::size_t count, FileRead& read) {
  read = FileRead{};
  // The test as FileExists makes it, its open kept for the read.
  const Opened opened = OpenName(name.empty() ? std::string_view(" ") : name);
  if (opened.Error != 0) return false;
  read = ReadOpened(opened.Descriptor, buffer, count);
  return true;
}

FoundRead ReadFound(const NameMatch& match, void* buffer, std::size_t count) {
  const Opened opened = OpenFound(match);
  FoundRead found;
  found.OpenError = opened.Error;
  found.MissedAsSpelled = opened.SystemError == ENOENT && match.AsSpelled;
  if (opened.Error == 0) found.Read = ReadOpened(opened.Descriptor, buffer, count);
  return found;
}

bool FinishFoundRead(std::string_view name, const FoundRead& found, void* buffer, std::size_t count,
                     FileRead& read) {
  read = FileRead{};
  if (found.MissedAsSpelled) {
    // What OpenName does after the miss.
    filesState.Match = MatchNameAfterMiss(name.empty() ? std::string_view(" ") : name);
    const Opened opened = OpenFound(filesState.Match);
    if (opened.Error != 0) return false;
    read = ReadOpened(opened.Descriptor, buffer, count);
    return true;
  }
  if (found.OpenError != 0) return false;
  read = found.Read;
  return true;
}

FileCheck CheckFile(std::string_view name) {
  NameMatch match;
  const Opened opened = OpenName(name, match);
  FileCheck check;
  check.Error = opened.Error;
  check.Entry = match.Entry;
  check.Matches = match.Matches;
  if (opened.Error == 0) {
    ::close(opened.Descriptor);
    check.Outcome = FileCheck::Result::Opens;
  } else if (match.Outcome == NameMatch::Result::Several) {
    check.Outcome = FileCheck::Result::Several;
  } else if (opened.NotRegular) {
    check.Outcome = FileCheck::Result::NotRegular;
  } else if (match.Outcome == NameMatch::Result::Missing || opened.SystemError == ENOENT) {
    check.Outcome = FileCheck::Result::Missing;
  } else {
    check.Outcome = FileCheck::Result::NoAccess;
    check.Reason = ReasonText(opened.SystemError);
  }
  return check;
}

}  // namespace console
