/*
 * Refuses before anything is drawn: the folder is checked first, the terminal second, so a wrong
 * folder gives 1 even where no terminal exists, and only when both hold does RunProgram start the
 * editor and supply its exit code.
 */
#include "fleetdata/editor/editor_command.h"

#include <iostream>
#include <string>

#include "console/run_program.h"
#include "console/terminal/screen_check.h"
#include "fleetdata/editor/editor.h"

namespace fleetdata::editor {

int EditFleet(const std::string& folder, const WarningDays& warnings) {
  if (!console::IsFolder(folder)) {
    std::cerr << "fleetdata edit: " << folder << " is no folder\n";
    return 1;
  }
  if (!console::KeysAndScreenAreATerminal()) {
    std::cerr << "fleetdata edit: needs a terminal for its keys and its screen\n";
    return 2;
  }
  // The real terminal, no printer; given back on every way out.
  return console::RunProgram({"fleetdata edit", /*Printer=*/false},
                             [&] { RunEditor(folder, warnings); });
}

}  // namespace fleetdata::editor
