// What the terminal can do, read from its compiled terminfo entry: the
// colour count and the few capabilities the renderer uses. The entry is
// read here, by the file format alone, rather than through libtinfo, which
// costs more memory than the program may take (the README's Quality section
// has the paired measurement, bench/terminfo_start.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The environment that says where entries live; null when a variable is not
// set.
struct TerminfoPlaces {
  const char* terminfo = nullptr;       // TERMINFO
  const char* home = nullptr;           // HOME
  const char* terminfo_dirs = nullptr;  // TERMINFO_DIRS
};
TerminfoPlaces TerminfoPlacesFromEnvironment();

// The database folders in the order curses searches them; an empty element
// of TERMINFO_DIRS stands for the system folders.
std::vector<std::string> TerminfoFolders(const TerminfoPlaces& places);

struct TerminfoEntry {
  int MaxColours = -1;  // `colors`; -1 when the entry has none
  bool BackColourErase = false;  // `bce`
  // The strings as compiled (escapes resolved); empty when absent.
  std::string EraseChars;    // `ech`
  std::string EraseLine;     // `el`
  std::string EraseDisplay;  // `ed`
  std::string Repeat;        // `rep`
  std::string CursorAddress;  // `cup`: the screen cannot be drawn without it
};

// One compiled entry (legacy or 32-bit number format). Nothing when the
// bytes are no well-formed entry.
std::optional<TerminfoEntry> ParseTerminfo(std::string_view entry);

// The first well-formed entry for `term`; nothing when there is none, or
// when the name could reach outside the folders.
std::optional<TerminfoEntry> FindTerminfo(std::string_view term, const TerminfoPlaces& places);

}  // namespace console
