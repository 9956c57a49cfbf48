// `fleetdata edit [DIR]`: the terminal, and the editor on it.
#pragma once

#include <string>

#include "fleetdata/fleet_due.h"

namespace fleetdata::editor {

// Returns the exit code: 0 done, 1 no such folder, 2 no terminal to draw
// on, 128 + signal when one ended it, 255 after Ctrl-C. Warning days as
// --within gives them.
int EditFleet(const std::string& folder, const WarningDays& warnings);

}  // namespace fleetdata::editor
