#include "support/help_file.h"

#include "screen/windows.h"

namespace support {

HelpState helpState{};

void OpenHelpFile() {
  if (helpState.HelpFileName.empty()) helpState.HelpFileName = kDefaultHelpFileName;
  OpenTextIfExists(helpState.HelpFile, helpState.HelpFileName);
  SnapshotWindow();
}

void SnapshotWindow() {
  screen::FullScreenWindow();
  screen::PushScreen();
}

}  // namespace support
