// The console layer's program state: every module's state of this layer in
// one struct, so starting afresh is one assignment that cannot leave a
// module out. Start values are data: the members' initialisers, and zero
// for every member without one. Each module reaches its part through its
// own reference (consoleState, namesState, ...).
//
// The machine is not program state and outlives the reset: the installed
// device and printer backend, the real terminal, the bounded wait of the
// signal handlers, and the clock (a date a test has fixed stays fixed).
#pragma once

#include "console/console.h"
#include "console/files/current_folder.h"
#include "console/files/files.h"
#include "console/files/names.h"
#include "console/files/read_ahead.h"
#include "console/printer/printer.h"
#include "console/program_stop.h"

namespace console {

struct LayerState {
  ConsoleState Console;
  NamesState Names;
  FilesState Files;
  ReadAheadState ReadAhead;
  CurrentFolderState CurrentFolder;
  PrinterState Printer;
  StopState Stop;
};
extern LayerState layerState;

// Closes what the layer's state holds open, through the file API, then
// gives every module of the layer its start values.
void ResetLayerState();

}  // namespace console
