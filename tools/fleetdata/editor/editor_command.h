// `fleetdata edit [DIR]`: the arguments, the terminal, and the editor on it.
#pragma once

#include <string>
#include <vector>

namespace fleetdata::editor {

// args[0] is "edit". Returns the exit code: 0 done, 1 no such folder,
// 2 wrong usage or no terminal to draw on, 128 + signal when one ended it,
// 255 after Ctrl-C.
int RunEditCommand(const std::vector<std::string>& args);

}  // namespace fleetdata::editor
