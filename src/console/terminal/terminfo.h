// How many colours the terminal can show, and whether it can place the
// cursor, read from its compiled terminfo entry without the curses library.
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

// The `colors` number of one compiled entry (legacy or 32-bit number
// format); -1 when the entry has none. Nothing when the bytes are no
// well-formed entry.
std::optional<int> ParseMaxColours(std::string_view entry);

// The `colors` number of the first well-formed entry for `term`; nothing
// when there is none, or when the name could reach outside the folders.
std::optional<int> FindMaxColours(std::string_view term, const TerminfoPlaces& places);

// Whether one compiled entry has `cup` (cursor_address): false when it is
// absent or cancelled, nothing when the bytes are no well-formed entry.
std::optional<bool> ParseHasCursorAddress(std::string_view entry);

// The same for the first well-formed entry for `term`; nothing when there
// is none.
std::optional<bool> FindCursorAddress(std::string_view term, const TerminfoPlaces& places);

}  // namespace console
