// The help module's start-up: the help file is opened when present, and the
// blank start screen is saved as the first entry of the screen stack.
#pragma once

#include <string>

#include "support/files.h"

namespace support {

inline constexpr const char* kDefaultHelpFileName = "SysHelp.Hlp";

struct HelpState {
  std::string HelpFileName;  // empty means the default
  TextFile HelpFile;
};
extern HelpState helpState;

void OpenHelpFile();
void SnapshotWindow();

}  // namespace support
