#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/printer/cups_printer.h"
#include "console/device.h"
#include "console/printer/printer.h"
#include "console/program_stop.h"
#include "console/terminal/terminal.h"

namespace console {

namespace {

// What went wrong outside the program's own stops; the terminal is given
// back first so the message is readable.
constexpr int kInternalFailure = 1;

void GiveBack(Device& terminal) {
  try {
    Flush();
  } catch (...) {
  }
  try {
    FinishPrinter();
  } catch (...) {
  }
  terminal.Restore();
}

}  // namespace

int RunProgram(const std::function<void()>& body) {
  // Typed characters and the terminal's glyphs follow the user's locale.
  std::setlocale(LC_CTYPE, "");
  std::unique_ptr<Device> terminal = MakeTerminal();
  std::unique_ptr<PrinterBackend> printer = MakeCupsPrinter();
  InstallDevice(terminal.get());
  if (printer) InstallPrinterBackend(printer.get());

  int exit_code = 0;
  try {
    try {
      body();
      Stop(0);  // a body that returns ends as the program's normal end does
    } catch (const ProgramStop& stop) {
      exit_code = stop.exit_code;
    }
    terminal->Restore();  // Stop did it already; a second call does nothing
  } catch (const std::exception& failure) {
    GiveBack(*terminal);
    std::fprintf(stderr, "fleetwatch: %s\n", failure.what());
    exit_code = kInternalFailure;
  } catch (...) {
    GiveBack(*terminal);
    std::fprintf(stderr, "fleetwatch: unexpected failure\n");
    exit_code = kInternalFailure;
  }
  for (const std::string& note : ClosingNotes()) std::fprintf(stderr, "%s\n", note.c_str());
  ClearClosingNotes();
  InstallDevice(nullptr);
  InstallPrinterBackend(nullptr);
  return exit_code;
}

}  // namespace console
