#include "console/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/cp437.h"
#include "console/program_stop.h"

namespace console {

DosFilesState dosFilesState{};

void ResetDosFilesState() { dosFilesState = DosFilesState{}; }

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

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Data copied from DOS keeps CP437 bytes; a Linux folder usually spells the
// same letters in UTF-8.
std::string Cp437NameAsUtf8(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

const FolderIndex& IndexOf(const std::string& folder) {
  struct stat st {};
  const bool present = ::stat(folder.c_str(), &st) == 0;
  auto found = dosFilesState.Folders.find(folder);
  // A folder that changed since it was read is read again; a fleet folder
  // does not change during a run, so this costs one stat per lookup.
  if (found != dosFilesState.Folders.end() && !found->second.Racy &&
      found->second.Readable == present &&
      (!present || (found->second.ModifiedSeconds == st.st_mtim.tv_sec &&
                    found->second.ModifiedNanoseconds == st.st_mtim.tv_nsec &&
                    found->second.Inode == st.st_ino))) {
    return found->second;
  }
  FolderIndex index{};
  index.Readable = false;
  if (present) {
    index.ModifiedSeconds = st.st_mtim.tv_sec;
    index.ModifiedNanoseconds = st.st_mtim.tv_nsec;
    index.Inode = st.st_ino;
    // A folder changes its time in coarse steps: one changed in the last
    // moments may change again without a new time, so it is read anew.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto age = now.tv_sec - st.st_mtim.tv_sec;
    index.Racy = age > -2 && age < 2;
    if (DIR* dir = ::opendir(folder.c_str())) {
      index.Readable = true;
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        index.Entries[FoldCase(entry_name)].emplace_back(entry_name);
      }
      ::closedir(dir);
    }
  }
  return dosFilesState.Folders[folder] = std::move(index);
}

}  // namespace

std::optional<std::string> FindFile(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string exact(name);
  if (Exists(exact)) return exact;

  const std::size_t slash = name.rfind('/');
  const std::string prefix(slash == std::string_view::npos ? std::string_view{}
                                                           : name.substr(0, slash + 1));
  const std::string_view base = name.substr(prefix.size());
  if (base.empty()) return std::nullopt;
  const std::string utf8 = Cp437NameAsUtf8(base);
  if (utf8 != base && Exists(prefix + utf8)) return prefix + utf8;

  std::string folder = prefix.empty() ? "." : prefix.substr(0, prefix.size() - 1);
  if (folder.empty()) folder = "/";
  const FolderIndex& index = IndexOf(folder);
  std::optional<std::string> match;
  for (const std::string& key : {FoldCase(base), FoldCase(utf8)}) {
    const auto entry = index.Entries.find(key);
    if (entry == index.Entries.end()) continue;
    for (const std::string& candidate : entry->second) {
      if (match && *match != candidate) return std::nullopt;  // ambiguous
      match = candidate;
    }
  }
  if (!match) return std::nullopt;
  return prefix + *match;
}

int OpenForReading(std::string_view name, int& descriptor) {
  descriptor = -1;
  const std::optional<std::string> path = FindFile(name);
  if (!path) return kErrorFileNotFound;
  // Non-blocking so that a FIFO cannot hang the open; it is refused below.
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return OpenError(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kErrorAccessDenied;
  }
  descriptor = fd;
  return 0;
}

int ReadAt(int descriptor, std::uint64_t position, void* buffer, std::size_t count) {
  if (descriptor < 0) return kErrorFileNotOpen;
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got =
        ::pread(descriptor, out + done, count - done, static_cast<off_t>(position + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return TransferError(errno);
    }
    if (got == 0) return kErrorReadPastEnd;
    done += static_cast<std::size_t>(got);
  }
  return 0;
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

}  // namespace console
