/*
 * Defers one file lookup behind the flags in helpState: OpenHelpFile marks it pending, and the
 * first settle call that gets through clears the mark and opens the file, so later ones return at
 * once.
 */
#include "support/help_file.h"

#include "console/files/files.h"
#include "console/files/names.h"
#include "screen/windows.h"

namespace support {

HelpState helpState{};

void ResetHelpState() {
  // A failing close loses nothing here: the file was never read.
  if (helpState.HelpFile.IsOpen()) console::CloseFile(helpState.HelpFile.Descriptor);
  // The assignment sets the descriptor back to -1, so the close has to come first.
  helpState = HelpState{};
}

void OpenHelpFile() {
  ExpandName(helpState.HelpFileName);
  helpState.Pending = true;
  console::ExpectName(helpState.HelpFileName);
  SnapshotWindow();
}

void SettleHelpFile() {
  if (!helpState.Pending) return;
  // Cleared first, so a settle call made during the lookup would find nothing pending.
  helpState.Pending = false;
  OpenTextIfExists(helpState.HelpFile, helpState.HelpFileName);
}

void SettleHelpFileSoon() {
  if (!helpState.Pending) return;
  helpState.Listing = console::ListFolderInBackground(helpState.HelpFileName);
  if (!helpState.Listing) SettleHelpFile();
}

void SettleHelpFileIfListed() {
  if (!helpState.Pending || !helpState.Listing) return;
  if (!console::ListFolderInBackground(helpState.HelpFileName, false)) SettleHelpFile();
}

void SnapshotWindow() {
  screen::FullScreenWindow();
  screen::PushScreen();
}

}  // namespace support
