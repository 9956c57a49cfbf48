#include "support/help_file.h"

#include "console/files/files.h"
#include "screen/windows.h"

namespace support {

HelpState helpState{};

void ResetHelpState() {
  // A failing close loses nothing here: the file was never read.
  if (helpState.HelpFile.IsOpen()) console::CloseFile(helpState.HelpFile.Descriptor);
  helpState = HelpState{};
}

void OpenHelpFile() {
  OpenTextIfExists(helpState.HelpFile, helpState.HelpFileName);
  SnapshotWindow();
}

void SnapshotWindow() {
  screen::FullScreenWindow();
  screen::PushScreen();
}

}  // namespace support
