// The help module's start-up: the help file is opened when present, and the
// blank start screen is saved as the first entry of the screen stack. The
// file is never read, so its lookup (which may need the folder's whole
// listing) waits until that listing is there anyway: the scan settles it
// then; at a key wait (its notice on screen) at once when that needs no
// listing, else the listing is read meanwhile on a thread of its own and the
// lookup settled before the first notice after it is done (so that a stop of
// its own comes before that notice, as it came before when the lookup was
// made at the key wait); before a run-time error stop of the scan's own,
// and at its end, in any case.
#pragma once

#include <string>

#include "support/files.h"

namespace support {

inline constexpr const char* kDefaultHelpFileName = "SysHelp.Hlp";

struct HelpState {
  std::string HelpFileName = kDefaultHelpFileName;
  TextFile HelpFile;
  bool Pending = false;  // the name expanded, the file not looked for yet
  bool Listing = false;  // ... its folder listed in the background meanwhile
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
// At a key wait: SettleHelpFile, unless the lookup would wait for the
// folder's listing, which is then read in the background meanwhile.
void SettleHelpFileSoon();
// Before a notice: SettleHelpFile when the listing read in the background
// for it is done; nothing while it runs (or before it was begun).
void SettleHelpFileIfListed();
void SnapshotWindow();

}  // namespace support
