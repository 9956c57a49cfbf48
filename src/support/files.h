// The current directory as text, the existence test that guards every open
// of a data file, and opening a text file only when it exists.
#pragma once

#include <string>
#include <string_view>

namespace support {

// The current directory, without a closing "/" ("/" for the root). When
// the folder is gone (removed after the shell went into it) the run stops
// with run-time error 3 rather than read some other folder as the fleet.
std::string CurrentDirectory();

// True when name is a regular file that can be opened for reading, found
// by its exact name or, as DOS matched names, ignoring letter case.
bool FileExists(std::string_view name);

// A text file opened read-only and kept open.
struct TextFile {
  int Descriptor = -1;
  bool IsOpen() const { return Descriptor >= 0; }
};

// Expands name in place to its absolute path ("." and ".." resolved by the
// text alone).
void ExpandName(std::string& name);
// Expands name in place to its absolute path and opens it for reading when
// it exists.
void OpenTextIfExists(TextFile& file, std::string& name);

}  // namespace support
