#include "console/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "console/cp437.h"
#include "console/program_stop.h"

namespace console {

DosFilesState dosFilesState{};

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

char FoldByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Order of the ASCII-lower-cased texts, byte by byte as unsigned codes.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(FoldByte(a[i]));
    const auto y = static_cast<unsigned char>(FoldByte(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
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

// Collects the entries equal to one of two folded keys; a second, other
// name makes the match ambiguous, and an ambiguous name counts as missing.
class Matcher {
 public:
  Matcher(std::string_view a, std::string_view b) : keys_{a, b} {}
  bool Wants(std::string_view entry) const {
    return CompareFolded(entry, keys_[0]) == 0 || CompareFolded(entry, keys_[1]) == 0;
  }
  void Take(std::string_view entry) {
    if (match_ && *match_ != entry) ambiguous_ = true;
    match_ = std::string(entry);
  }
  std::optional<std::string> Result() const {
    return ambiguous_ ? std::nullopt : match_;
  }
  const std::string_view& Key(std::size_t i) const { return keys_[i]; }

 private:
  std::string_view keys_[2];
  std::optional<std::string> match_;
  bool ambiguous_ = false;
};

std::string_view IndexedName(const FolderIndex& index, std::uint32_t offset) {
  return std::string_view(index.Names.data() + offset);
}

void MatchInIndex(const FolderIndex& index, Matcher& matcher) {
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string_view key = matcher.Key(k);
    auto at = std::lower_bound(index.Sorted.begin(), index.Sorted.end(), key,
                               [&](std::uint32_t offset, std::string_view wanted) {
                                 return CompareFolded(IndexedName(index, offset), wanted) < 0;
                               });
    for (; at != index.Sorted.end() && CompareFolded(IndexedName(index, *at), key) == 0; ++at) {
      matcher.Take(IndexedName(index, *at));
    }
  }
}

// A folder changes its time in steps of the file system's clock: one changed
// in the last moments may change again without a new time, so it is read
// anew. A time with sub-second digits comes from the kernel's clock, which
// steps at least every 10 ms; DOS file systems keep whole (even) seconds.
bool ChangedTooRecently(const struct stat& st) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (st.st_mtim.tv_nsec == 0) {
    const auto age = now.tv_sec - st.st_mtim.tv_sec;
    return age > -2 && age < 2;
  }
  const std::int64_t age_ns =
      (static_cast<std::int64_t>(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000 +
      (now.tv_nsec - st.st_mtim.tv_nsec);
  return age_ns > -2000000000LL && age_ns < 50000000LL;
}

// The one entry of folder equal to a key ignoring case. A folder is read
// once per miss until its second miss; from then on it is kept as an index
// for as long as its time and inode show it unchanged.
std::optional<std::string> MatchInFolder(const std::string& folder, Matcher& matcher) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  FolderIndex& index = dosFilesState.Folders[folder];
  if (index.Indexed && !index.Racy && index.ModifiedSeconds == st.st_mtim.tv_sec &&
      index.ModifiedNanoseconds == st.st_mtim.tv_nsec && index.Inode == st.st_ino) {
    MatchInIndex(index, matcher);
    return matcher.Result();
  }
  index.Indexed = false;
  index.Names = std::string();
  index.Sorted = std::vector<std::uint32_t>();
  if (index.Misses < 2) ++index.Misses;
  index.ModifiedSeconds = st.st_mtim.tv_sec;
  index.ModifiedNanoseconds = st.st_mtim.tv_nsec;
  index.Inode = st.st_ino;
  index.Racy = ChangedTooRecently(st);
  DIR* dir = ::opendir(folder.c_str());
  index.Readable = dir != nullptr;
  if (dir == nullptr) return std::nullopt;
  const bool keep = index.Misses >= 2 && !index.Racy;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    if (keep) {
      index.Sorted.push_back(static_cast<std::uint32_t>(index.Names.size()));
      index.Names.append(entry_name);
      index.Names.push_back('\0');
    } else if (matcher.Wants(entry_name)) {
      matcher.Take(entry_name);
    }
  }
  ::closedir(dir);
  if (keep) {
    index.Names.shrink_to_fit();
    std::sort(index.Sorted.begin(), index.Sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
      return CompareFolded(IndexedName(index, a), IndexedName(index, b)) < 0;
    });
    index.Indexed = true;
    MatchInIndex(index, matcher);
  }
  return matcher.Result();
}

// Tries the spellings of name in turn: as given, with its CP437 letters in
// UTF-8, and the one entry of its folder equal to either ignoring case.
// attempt(path) answers whether that spelling settles the lookup.
template <typename Attempt>
bool Lookup(std::string_view name, Attempt&& attempt) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  if (attempt(std::string(name))) return true;

  const std::size_t slash = name.rfind('/');
  const std::string prefix(slash == std::string_view::npos ? std::string_view{}
                                                           : name.substr(0, slash + 1));
  const std::string_view base = name.substr(prefix.size());
  if (base.empty()) return false;
  const std::string utf8 = Cp437NameAsUtf8(base);
  if (utf8 != base && attempt(prefix + utf8)) return true;

  // "a/b" is looked for in "a", "/b" in "/", "b" in ".".
  const std::string folder = prefix.size() > 1    ? prefix.substr(0, prefix.size() - 1)
                             : prefix.size() == 1 ? std::string(1, '/')
                                                  : std::string(1, '.');
  Matcher matcher(base, utf8);
  const std::optional<std::string> match = MatchInFolder(folder, matcher);
  return match && attempt(prefix + *match);
}

constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

struct Opened {
  int Error = kErrorFileNotFound;
  int Descriptor = -1;
  std::string Path;
  struct stat Status {};
};

// Opens name as a regular file, trying the open itself first: a name that
// exists costs no more than its open.
Opened OpenRegular(std::string_view name) {
  Opened out;
  Lookup(name, [&](const std::string& path) {
    // Non-blocking so that a FIFO cannot hang the open; it is refused below.
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0) {
      const int error = errno;
      // Only a spelling that does not exist lets the next one be tried.
      struct stat probe {};
      if (error == ENOENT || error == ENOTDIR || ::stat(path.c_str(), &probe) != 0) return false;
      out.Error = OpenError(error);
      return true;
    }
    if (::fstat(fd, &out.Status) != 0 || !S_ISREG(out.Status.st_mode)) {
      ::close(fd);
      out.Error = kErrorAccessDenied;
      return true;
    }
    out.Error = 0;
    out.Descriptor = fd;
    out.Path = path;
    return true;
  });
  return out;
}

bool SameFile(const TestedFile& held, const struct stat& st) {
  return held.Device == st.st_dev && held.Inode == st.st_ino && held.Mode == st.st_mode &&
         held.ChangedSeconds == st.st_ctim.tv_sec && held.ChangedNanoseconds == st.st_ctim.tv_nsec;
}

void DropTested() {
  TestedFile& held = dosFilesState.Tested;
  if (held.Descriptor < 0) return;
  const int descriptor = held.Descriptor;
  held.Descriptor = -1;
  if (const int error = CloseFile(descriptor)) RuntimeError(error, "closing " + held.Name);
  held.Name.clear();
}

}  // namespace

void ResetDosFilesState() {
  if (dosFilesState.Tested.Descriptor >= 0) ::close(dosFilesState.Tested.Descriptor);
  dosFilesState = DosFilesState{};
}

std::optional<std::string> FindFile(std::string_view name) {
  std::optional<std::string> found;
  Lookup(name, [&](const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    found = path;
    return true;
  });
  return found;
}

int TestFile(std::string_view name) {
  TestedFile& held = dosFilesState.Tested;
  if (held.Descriptor >= 0 && held.Name == name) {
    // The same name once more: the file system is asked again, and the held
    // file serves on while the name still finds it, unchanged in kind,
    // owner and rights, so the answer is the one a new open would give.
    bool same = false;
    Lookup(name, [&](const std::string& candidate) {
      struct stat st {};
      if (::stat(candidate.c_str(), &st) != 0) return false;
      same = candidate == held.Path && SameFile(held, st);
      return true;
    });
    if (same) return 0;
  }
  DropTested();
  Opened opened = OpenRegular(name);
  if (opened.Error != 0) return opened.Error;
  held.Descriptor = opened.Descriptor;
  held.Name.assign(name);
  held.Path = std::move(opened.Path);
  held.Device = opened.Status.st_dev;
  held.Inode = opened.Status.st_ino;
  held.Mode = opened.Status.st_mode;
  held.ChangedSeconds = opened.Status.st_ctim.tv_sec;
  held.ChangedNanoseconds = opened.Status.st_ctim.tv_nsec;
  return 0;
}

int OpenForReading(std::string_view name, int& descriptor) {
  descriptor = -1;
  TestedFile& held = dosFilesState.Tested;
  if (held.Descriptor >= 0 && held.Name == name) {
    descriptor = held.Descriptor;
    held.Descriptor = -1;
    held.Name.clear();  // keeps its room for the next test
    return 0;
  }
  DropTested();
  const Opened opened = OpenRegular(name);
  if (opened.Error != 0) return opened.Error;
  descriptor = opened.Descriptor;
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
