// The help module's start-up: the help file is opened when present, and the
// blank start screen is saved as the first entry of the screen stack. The
// file is never read, so its lookup (which may need the folder's whole
// listing) waits until that listing is there anyway: the scan settles it
// then, and at the latest at the first key wait (its notice on screen),
// before a run-time error stop of its own, and at its end.
#pragma once

#include <string>

#include "support/files.h"

namespace support {

inline constexpr const char* kDefaultHelpFileName = "SysHelp.Hlp";

struct HelpState {
  std::string HelpFileName = kDefaultHelpFileName;
  TextFile HelpFile;
  bool Pending = false;  // the name expanded, the file not looked for yet
};
// The help module is the one module of its layer: its state is the layer's.
extern HelpState helpState;
// Closes the help file if it is open, through the file API, then gives the
// module its start values.
void ResetHelpState();

// Expands the help file's name (the start folder's error stop comes here)
// and saves the start screen; the file is looked for by SettleHelpFile.
void OpenHelpFile();
// The help file opened when present, as OpenTextIfExists opens it; once.
void SettleHelpFile();
void SnapshotWindow();

}  // namespace support
