// The help module's start-up: the help file is opened when present, and the
// blank start screen is saved as the first entry of the screen stack.
#pragma once

#include <string>

#include "support/files.h"

namespace support {

inline constexpr const char* kDefaultHelpFileName = "SysHelp.Hlp";

struct HelpState {
  std::string HelpFileName = kDefaultHelpFileName;
  TextFile HelpFile;
};
// The help module is the one module of its layer: its state is the layer's.
extern HelpState helpState;
// Closes the help file if it is open, through the file API, then gives the
// module its start values.
void ResetHelpState();

void OpenHelpFile();
void SnapshotWindow();

}  // namespace support
