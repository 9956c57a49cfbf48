#include "console/files/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "console/cp437.h"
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

// Each kept name is its length byte (a name has at most 255 bytes) and its
// bytes, so comparing needs no scan for its end.
std::string_view IndexedName(const FolderIndex& index, std::uint32_t offset) {
  return {index.Names.data() + offset + 1, static_cast<std::uint8_t>(index.Names[offset])};
}

std::uint32_t FoldedHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;  // FNV-1a over the lower-cased bytes
  for (char c : text) hash = (hash ^ static_cast<std::uint8_t>(FoldByte(c))) * 16777619u;
  return hash;
}

// The kept names equal to key ignoring case. Names equal so hash alike and
// lie in one run of the table, which ends at an empty slot.
template <typename Visit>
void ForEachFolded(const FolderIndex& index, std::string_view key, Visit&& visit) {
  if (index.Slots.empty()) return;
  const std::size_t mask = index.Slots.size() - 1;
  for (std::size_t at = FoldedHash(key) & mask; index.Slots[at] != 0; at = (at + 1) & mask) {
    const std::string_view entry = IndexedName(index, index.Slots[at] - 1);
    if (CompareFolded(entry, key) == 0) visit(entry);
  }
}

// Fills the table from Names: a power of two at least 4/3 of the names,
// so that runs stay short.
void BuildSlots(FolderIndex& index) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < index.Names.size(); at += 1 + static_cast<std::uint8_t>(index.Names[at])) {
    ++count;
  }
  std::size_t size = 1;
  while (size * 3 < count * 4) size *= 2;
  index.Slots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t offset = 0; offset < index.Names.size();
       offset += 1 + static_cast<std::uint8_t>(index.Names[offset])) {
    std::size_t at = FoldedHash(IndexedName(index, static_cast<std::uint32_t>(offset))) & mask;
    while (index.Slots[at] != 0) at = (at + 1) & mask;
    index.Slots[at] = static_cast<std::uint32_t>(offset + 1);
  }
}

bool ListsExactly(const FolderIndex& index, std::string_view spelling) {
  bool listed = false;
  ForEachFolded(index, spelling, [&](std::string_view entry) { listed = listed || entry == spelling; });
  return listed;
}

void MatchInIndex(const FolderIndex& index, Matcher& matcher) {
  ForEachFolded(index, matcher.Key(0), [&](std::string_view entry) { matcher.Take(entry); });
  if (matcher.Key(1) != matcher.Key(0)) {
    ForEachFolded(index, matcher.Key(1), [&](std::string_view entry) { matcher.Take(entry); });
  }
}

bool HasSmallLetter(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::size_t AsciiLetters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }));
}

// A folder's entries cost about a quarter of a name test each to read, and
// its size in bytes is some 30 per entry: trying every spelling of a name
// is cheaper than the read when the spellings are few against that size.
constexpr std::size_t kFolderBytesPerSpelling = 96;
constexpr std::size_t kMostLettersTried = 16;

std::size_t SpellingsToTry(const Matcher& matcher) {
  std::size_t total = 0;
  for (std::size_t k = 0; k < 2; ++k) {
    if (k == 1 && matcher.Key(1) == matcher.Key(0)) break;
    const std::size_t letters = AsciiLetters(matcher.Key(k));
    if (letters > kMostLettersTried) return SIZE_MAX;
    total += std::size_t{1} << letters;
  }
  return total;
}

// Tries in folder every spelling of the keys that differs in the case of
// its ASCII letters; an entry of any kind counts, as in the folder's read.
void MatchBySpellings(int folder, Matcher& matcher) {
  for (std::size_t k = 0; k < 2; ++k) {
    const std::string_view key = matcher.Key(k);
    if (k == 1 && key == matcher.Key(0)) break;
    if (key == "." || key == "..") continue;
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < key.size(); ++i) {
      if ((key[i] >= 'a' && key[i] <= 'z') || (key[i] >= 'A' && key[i] <= 'Z')) letters.push_back(i);
    }
    std::string spelling(key);
    for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size()); ++mask) {
      for (std::size_t bit = 0; bit < letters.size(); ++bit) {
        const char c = FoldByte(key[letters[bit]]);
        spelling[letters[bit]] = (mask >> bit) & 1 ? static_cast<char>(c - 'a' + 'A') : c;
      }
      struct stat st {};
      if (::fstatat(folder, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) matcher.Take(spelling);
    }
  }
}

// The one entry of folder equal to a key ignoring case. The index, once
// kept, answers for the rest of the run. Until then each miss reads the
// folder, or at the first miss in a large folder tries the few spellings
// of the name instead; the folder is kept at its second miss, or at its
// first read when no name there holds a small letter.
std::optional<std::string> MatchInFolder(const std::string& folder, Matcher& matcher) {
  FolderIndex& index = dosFilesState.Folders[folder];
  if (index.Indexed) {
    MatchInIndex(index, matcher);
    return matcher.Result();
  }
  // Opened as for its read, so that a folder that may not be read gives no
  // match either way.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  if (index.Misses < 2) ++index.Misses;
  const bool keep_any = index.Misses >= 2;
  if (!keep_any) {
    struct stat st {};
    const std::size_t spellings = SpellingsToTry(matcher);
    if (::fstat(descriptor, &st) == 0 && spellings != SIZE_MAX &&
        spellings <= static_cast<std::uint64_t>(st.st_size) / kFolderBytesPerSpelling) {
      MatchBySpellings(descriptor, matcher);
      ::close(descriptor);
      return matcher.Result();
    }
  }
  DIR* dir = ::fdopendir(descriptor);
  if (dir == nullptr) {
    ::close(descriptor);
    return std::nullopt;
  }
  bool keep = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      // A folder read only in part would hide names for the rest of the run.
      if (errno != 0) keep = false;
      break;
    }
    const std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    if (matcher.Wants(entry_name)) matcher.Take(entry_name);
    if (keep && !keep_any && HasSmallLetter(entry_name)) {
      keep = false;
      index.Names = std::string();
    }
    if (keep) {
      index.Names.push_back(static_cast<char>(entry_name.size()));
      index.Names.append(entry_name);
    }
  }
  ::closedir(dir);
  if (keep) {
    index.Names.shrink_to_fit();
    BuildSlots(index);
    index.Indexed = true;
    ++dosFilesState.IndexedFolders;
  } else {
    index.Names = std::string();
  }
  return matcher.Result();
}

// Tries the spellings of name in turn: as given, with its CP437 letters in
// UTF-8, and the one entry of its folder equal to either ignoring case.
// attempt(path, listed) answers whether that spelling settles the lookup;
// listed is false when the folder's index does not hold the spelling, so
// that it exists only if made since, which a plain test finds out cheaper.
template <typename Attempt>
bool Lookup(std::string_view name, Attempt&& attempt) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::size_t slash = name.rfind('/');
  const std::string_view prefix =
      slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
  const std::string_view base = name.substr(prefix.size());
  // "a/b" is looked for in "a", "/b" in "/", "b" in ".".
  const auto folder = [&] {
    return prefix.size() > 1    ? std::string(prefix.substr(0, prefix.size() - 1))
           : prefix.size() == 1 ? std::string(1, '/')
                                : std::string(1, '.');
  };
  const FolderIndex* index = nullptr;
  if (dosFilesState.IndexedFolders > 0) {
    const auto kept = dosFilesState.Folders.find(folder());
    if (kept != dosFilesState.Folders.end() && kept->second.Indexed) index = &kept->second;
  }
  const auto listed = [&](std::string_view spelling) {
    return index == nullptr || base.empty() || ListsExactly(*index, spelling);
  };

  if (attempt(std::string(name), listed(base))) return true;
  if (base.empty()) return false;
  // Data copied from DOS keeps CP437 bytes; a Linux folder usually spells
  // the same letters in UTF-8.
  const std::string utf8 = Cp437NameToUtf8(base);
  std::string path(prefix);
  if (utf8 != base) {
    path += utf8;
    if (attempt(path, listed(utf8))) return true;
  }
  Matcher matcher(base, utf8);
  const std::optional<std::string> match = MatchInFolder(folder(), matcher);
  if (!match) return false;
  path.resize(prefix.size());
  path += *match;
  return attempt(path, true);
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
  Lookup(name, [&](const std::string& path, bool listed) {
    struct stat probe {};
    // A spelling the kept folder lacks: a failing test costs half a failing open.
    if (!listed && ::stat(path.c_str(), &probe) != 0) return false;
    // Non-blocking so that a FIFO cannot hang the open; it is refused below.
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0) {
      const int error = errno;
      // Only a spelling that does not exist lets the next one be tried.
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

void CloseHeldFiles() {
  // A failing close loses nothing here: the file was only read.
  if (dosFilesState.Tested.Descriptor >= 0) CloseFile(dosFilesState.Tested.Descriptor);
  dosFilesState.Tested.Descriptor = -1;
}

void ResetDosFilesState() {
  CloseHeldFiles();
  dosFilesState = DosFilesState{};
}

std::optional<std::string> FindFile(std::string_view name) {
  dosFilesState.Tested.Fresh = false;
  std::optional<std::string> found;
  Lookup(name, [&](const std::string& path, bool) {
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
    // Straight after the test that found it nothing can have changed: the
    // held file is the answer, and the open after it takes that file over.
    if (held.Fresh) return 0;
    // After other file operations the file system is asked again, and the held
    // file serves on while the name still finds it, unchanged in kind,
    // owner and rights, so the answer is the one a new open would give.
    bool same = false;
    Lookup(name, [&](const std::string& candidate, bool) {
      struct stat st {};
      if (::stat(candidate.c_str(), &st) != 0) return false;
      same = candidate == held.Path && SameFile(held, st);
      return true;
    });
    if (same) {
      held.Fresh = true;
      return 0;
    }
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
  held.Fresh = true;
  return 0;
}

int OpenForReading(std::string_view name, int& descriptor) {
  descriptor = -1;
  TestedFile& held = dosFilesState.Tested;
  held.Fresh = false;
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
  dosFilesState.Tested.Fresh = false;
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
  dosFilesState.Tested.Fresh = false;
  if (descriptor < 0) return kErrorFileNotOpen;
  struct stat st {};
  if (::fstat(descriptor, &st) != 0) return TransferError(errno);
  length = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int CloseFile(int descriptor) {
  dosFilesState.Tested.Fresh = false;
  if (descriptor < 0) return kErrorFileNotOpen;
  // A close that reports a failed transfer late (network file systems).
  if (::close(descriptor) != 0 && errno != EINTR) return TransferError(errno);
  return 0;
}

}  // namespace console
