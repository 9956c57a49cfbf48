// The folder the program was started in: the data folder of the run.
#pragma once

#include <string>
#include <string_view>

namespace console {

// DOS 3, "path not found": the folder cannot be told (it was removed after
// the program's shell went into it).
inline constexpr int kErrorPathNotFound = 3;

// The current folder as an absolute path without a closing "/" ("/" for
// the root), at any depth: 0, or kErrorPathNotFound. The text told last is
// kept, so that names in it are opened relative to the folder itself.
int CurrentFolder(std::string& text);

// True when folder (without a closing "/") is the text CurrentFolder told.
bool IsCurrentFolder(std::string_view folder);

struct CurrentFolderState {
  bool Told;
  std::string Text;
};
extern CurrentFolderState& currentFolderState;

}  // namespace console
