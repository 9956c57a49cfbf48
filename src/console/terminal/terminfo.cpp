#include "console/terminal/terminfo.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace console {
namespace {

// Real entries are a few KiB; anything far larger is not one.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;
constexpr unsigned kLegacyMagic = 0432;    // 16-bit numbers
constexpr unsigned kExtendedMagic = 01036;  // 32-bit numbers
constexpr std::size_t kHeaderBytes = 12;
// Capability numbers in the compiled order (ncurses' term.h).
constexpr int kBackColourEraseIndex = 28;  // booleans
constexpr int kMaxColoursIndex = 13;       // numbers
constexpr int kEraseLineIndex = 6;         // strings
constexpr int kCursorAddressIndex = 10;
constexpr int kEraseDisplayIndex = 7;
constexpr int kEraseCharsIndex = 37;
constexpr int kRepeatIndex = 121;
// Longer than a file name may be: no such file.
constexpr std::size_t kMaxNameBytes = 255;

const char* const kSystemFolders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

unsigned Byte(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

int Signed16(std::string_view bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(Byte(bytes, at) | Byte(bytes, at + 1) << 8));
}

std::int32_t Signed32(std::string_view bytes, std::size_t at) {
  const std::uint32_t value = Byte(bytes, at) | Byte(bytes, at + 1) << 8 |
                              Byte(bytes, at + 2) << 16 | std::uint32_t{Byte(bytes, at + 3)} << 24;
  return static_cast<std::int32_t>(value);
}

// The whole file, when it is a regular file of sane size. O_NONBLOCK so a
// FIFO put in the database cannot hang the start.
std::optional<std::string> ReadEntryFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> result;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxEntryBytes) {
    std::string bytes(kMaxEntryBytes + 1, '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed = true;
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    // A file that grew past the cap while read is refused too.
    if (!failed && filled <= kMaxEntryBytes) {
      bytes.resize(filled);
      result = std::move(bytes);
    }
  }
  close(fd);
  return result;
}

}  // namespace

TerminfoPlaces TerminfoPlacesFromEnvironment() {
  return {std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")};
}

std::vector<std::string> TerminfoFolders(const TerminfoPlaces& places) {
  std::vector<std::string> folders;
  if (places.terminfo && *places.terminfo) folders.emplace_back(places.terminfo);
  if (places.home && *places.home) folders.push_back(std::string(places.home) + "/.terminfo");
  if (places.terminfo_dirs) {
    const std::string_view list = places.terminfo_dirs;
    std::size_t start = 0;
    while (true) {
      const std::size_t end = std::min(list.find(':', start), list.size());
      const std::string_view element = list.substr(start, end - start);
      if (element.empty()) {
        folders.insert(folders.end(), std::begin(kSystemFolders), std::end(kSystemFolders));
      } else {
        folders.emplace_back(element);
      }
      if (end == list.size()) break;
      start = end + 1;
    }
  }
  folders.insert(folders.end(), std::begin(kSystemFolders), std::end(kSystemFolders));
  return folders;
}

std::optional<TerminfoEntry> ParseTerminfo(std::string_view entry) {
  if (entry.size() < kHeaderBytes || entry.size() > kMaxEntryBytes) return std::nullopt;
  const unsigned magic = Byte(entry, 0) | Byte(entry, 1) << 8;
  const std::size_t width = magic == kLegacyMagic ? 2 : magic == kExtendedMagic ? 4 : 0;
  if (width == 0) return std::nullopt;
  const int names = Signed16(entry, 2);
  const int booleans = Signed16(entry, 4);
  const int numbers = Signed16(entry, 6);
  const int strings = Signed16(entry, 8);
  const int table = Signed16(entry, 10);
  if (names <= 0 || booleans < 0 || numbers < 0 || strings < 0 || table < 0) return std::nullopt;

  // Each count is below 2^15, so these sums cannot overflow.
  const std::size_t booleans_at = kHeaderBytes + std::size_t(names);
  std::size_t at = booleans_at + std::size_t(booleans);
  at += at % 2;  // the numbers start on an even offset
  const std::size_t numbers_at = at;
  const std::size_t strings_at = numbers_at + std::size_t(numbers) * width;
  const std::size_t table_at = strings_at + std::size_t(strings) * 2;
  if (table_at + std::size_t(table) > entry.size()) return std::nullopt;  // cut short
  const std::string_view string_table = entry.substr(table_at, std::size_t(table));

  TerminfoEntry result;
  if (numbers > kMaxColoursIndex) {
    const std::size_t value_at = numbers_at + kMaxColoursIndex * width;
    const long value = width == 2 ? Signed16(entry, value_at) : Signed32(entry, value_at);
    // Negative numbers mark an absent or cancelled capability.
    result.MaxColours = value < 0 ? -1 : static_cast<int>(value);
  }
  result.BackColourErase =
      booleans > kBackColourEraseIndex && Byte(entry, booleans_at + kBackColourEraseIndex) == 1;
  // A string is an offset into the table, negative when absent; one that
  // runs off the table's end is taken as absent.
  const auto string_at = [&](int index) -> std::string {
    if (index >= strings) return "";
    const int offset = Signed16(entry, strings_at + std::size_t(index) * 2);
    if (offset < 0 || std::size_t(offset) >= string_table.size()) return "";
    const std::string_view rest = string_table.substr(std::size_t(offset));
    const std::size_t end = rest.find('\0');
    return end == std::string_view::npos ? "" : std::string(rest.substr(0, end));
  };
  result.EraseLine = string_at(kEraseLineIndex);
  result.EraseDisplay = string_at(kEraseDisplayIndex);
  result.EraseChars = string_at(kEraseCharsIndex);
  result.Repeat = string_at(kRepeatIndex);
  result.CursorAddress = string_at(kCursorAddressIndex);
  return result;
}

std::optional<TerminfoEntry> FindTerminfo(std::string_view term, const TerminfoPlaces& places) {
  if (term.empty() || term.size() > kMaxNameBytes || term.front() == '.' ||
      term.find('/') != std::string_view::npos || term.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  static const char kHex[] = "0123456789abcdef";
  const unsigned first = static_cast<unsigned char>(term.front());
  const std::string letter(1, term.front());
  const std::string hex{kHex[first >> 4], kHex[first & 15]};
  for (const std::string& folder : TerminfoFolders(places)) {
    for (const std::string* sub : {&letter, &hex}) {
      const std::optional<std::string> bytes =
          ReadEntryFile(folder + "/" + *sub + "/" + std::string(term));
      if (!bytes) continue;
      // A damaged entry is passed over, as curses does, for the next one.
      if (std::optional<TerminfoEntry> entry = ParseTerminfo(*bytes)) return entry;
    }
  }
  return std::nullopt;
}

}  // namespace console
