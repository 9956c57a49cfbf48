#include "fleetdata/editor/editor_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <memory>

#include "console/console.h"
#include "console/cp437.h"
#include "console/device.h"
#include "console/program_stop.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminfo.h"
#include "fleetdata/editor/editor.h"

namespace fleetdata::editor {

namespace {

// The screen is drawn by placing the cursor; a terminal that cannot, or
// none at all, gets a word instead of a screen it would show as text.
bool NoScreenHere(std::string& why) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    why = "needs a terminal for its keys and its screen";
    return true;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return false;
  const auto entry = console::FindTerminfo(term, console::TerminfoPlacesFromEnvironment());
  if (std::strcmp(term, "dumb") == 0 || (entry && entry->CursorAddress.empty())) {
    why = std::string("this terminal (TERM=") + console::SystemTextToUtf8(term) +
          ") cannot place the cursor, which the 80 x 25 screen needs";
    return true;
  }
  return false;
}

// The editor on the real terminal, given back on every way out. Unlike
// fleetwatch's wiring there is no printer.
int RunOnTerminal(const std::string& folder) {
  std::setlocale(LC_CTYPE, "");
  std::unique_ptr<console::Device> terminal = console::MakeTerminal();
  console::InstallDevice(terminal.get());
  int exit_code = 0;
  try {
    try {
      RunEditor(folder, kDefaultWarnings);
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

int EditFleet(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::cerr << "fleetdata edit: " << folder << " is no folder\n";
    return 1;
  }
  std::string why;
  if (NoScreenHere(why)) {
    std::cerr << "fleetdata edit: " << why << "\n";
    return 2;
  }
  return RunOnTerminal(folder);
}

}  // namespace fleetdata::editor
