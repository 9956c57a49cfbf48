// The current directory as text, the existence test that guards every open
// of a data file, and opening a text file only when it exists.
#pragma once

#include <string>
#include <string_view>

namespace support {

// The current directory, without a closing "/" ("/" for the root).
std::string CurrentDirectory();

// True when name is a regular file that can be opened for reading, found
// by its exact name or, as DOS matched names, ignoring letter case.
bool FileExists(std::string_view name);

// A text file opened read-only and kept open.
struct TextFile {
  int descriptor = -1;
  bool IsOpen() const { return descriptor >= 0; }
};

// Expands name in place to its absolute path and opens it for reading when
// it exists.
void OpenTextIfExists(TextFile& file, std::string& name);

}  // namespace support
