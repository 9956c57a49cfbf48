#include "fleetdata/editor/editor_command.h"

#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/device.h"
#include "console/program_stop.h"
#include "console/terminal/screen_check.h"
#include "console/terminal/terminal.h"
#include "fleetdata/editor/editor.h"

namespace fleetdata::editor {

namespace {

// The editor on the real terminal, given back on every way out. Unlike
// fleetwatch's wiring there is no printer.
int RunOnTerminal(const std::string& folder, const WarningDays& warnings) {
  std::setlocale(LC_CTYPE, "");
  std::unique_ptr<console::Device> terminal = console::MakeTerminal();
  console::InstallDevice(terminal.get());
  int exit_code = 0;
  try {
    try {
      RunEditor(folder, warnings);
      console::Stop(0);
    } catch (const console::ProgramStop& stop) {
      exit_code = stop.exit_code;
    }
    terminal->Restore();
  } catch (const std::exception& failure) {
    try {
      console::Flush();
    } catch (...) {
    }
    terminal->Restore();
    std::fprintf(stderr, "fleetdata edit: %s\n", failure.what());
    exit_code = 1;
  }
  for (const std::string& note : console::ClosingNotes()) std::fprintf(stderr, "%s\n", note.c_str());
  console::ClearClosingNotes();
  console::InstallDevice(nullptr);
  return exit_code;
}

}  // namespace

int EditFleet(const std::string& folder, const WarningDays& warnings) {
  if (!console::IsFolder(folder)) {
    std::cerr << "fleetdata edit: " << folder << " is no folder\n";
    return 1;
  }
  if (const auto why = console::WhyNoScreen(/*needs_keys=*/true)) {
    std::cerr << "fleetdata edit: " << *why << "\n";
    return 2;
  }
  return RunOnTerminal(folder, warnings);
}

}  // namespace fleetdata::editor
