#include "console/run_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "console/bounded_wait.h"
#include "console/command_line.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/device.h"
#include "console/printer/printer.h"
#include "console/printer/printer_choice.h"
#include "console/program_stop.h"
#include "console/terminal/terminal.h"

namespace console {

namespace {

// What went wrong outside the program's own stops; the terminal is given
// back first so the message is readable.
constexpr int kInternalFailure = 1;

// The screen is drawn by placing the cursor; a terminal that cannot would
// show the sequences as text. Without a terminal on standard output (a
// script) there is nothing to ask.
bool TerminalCannotPlaceCursor(const TerminalDescription& terminal) {
  return isatty(STDOUT_FILENO) != 0 && CannotPlaceCursor(terminal);
}

// True when standard error is the terminal the screen is drawn on: the
// run-time error's line is on that screen already.
bool ErrorStreamShowsScreen() {
  struct stat out {}, err {};
  if (isatty(STDERR_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return false;
  if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_rdev == err.st_rdev;
}

// Standard error may be a terminal that takes no more output (XOFF, a
// frozen reader): what has not been written within kNotesMs is dropped, so
// the end stays bounded as the hand-back is.
constexpr int kNotesMs = 500;

void WriteBounded(const std::string& text) {
  std::fflush(stderr);
  const bool bounded = OpenBoundedWait(kNotesMs, false);
  WriteAllUnless(STDERR_FILENO, text, [&] { return bounded && BoundedWaitOver(); });
  if (bounded) CloseBoundedWait();
}

}  // namespace

int RunProgram(const FullScreenProgram& program, const std::function<void()>& body) {
  const std::string name(program.Name);
  SetProgramName(program.Name);
  const TerminalDescription described = DescribeTerminal();
  if (TerminalCannotPlaceCursor(described)) {
    std::fprintf(stderr,
                 "%s: this terminal (TERM=%s) cannot place the cursor, which the\n"
                 "80 x 25 screen needs; run it in a terminal that can (xterm, the Linux\n"
                 "console, ...) or with standard output redirected.\n",
                 name.c_str(), SystemTextToUtf8(described.Term).c_str());
    return kExitUsage;
  }
  EchoRuntimeErrors(!ErrorStreamShowsScreen());
  // Typed characters and the terminal's glyphs follow the user's locale.
  std::setlocale(LC_CTYPE, "");
  std::unique_ptr<Device> terminal = MakeTerminal(described);
  std::unique_ptr<PrinterBackend> printer = program.Printer ? MakeSystemPrinter() : nullptr;
  InstallDevice(terminal.get());
  if (printer) InstallPrinterBackend(printer.get());

  int exit_code = 0;
  std::string closing;  // written to standard error once the terminal is back
  try {
    try {
      body();
      Stop(0);  // a body that returns ends as the program's normal end does
    } catch (const ProgramStop& stop) {
      exit_code = stop.exit_code;
    }
    terminal->Restore();  // Stop did it already; a second call does nothing
  } catch (const std::exception& failure) {
    GiveBack(true);
    closing += name + ": " + failure.what() + "\n";
    exit_code = kInternalFailure;
  } catch (...) {
    GiveBack(true);
    closing += name + ": unexpected failure\n";
    exit_code = kInternalFailure;
  }
  for (const std::string& note : ClosingNotes()) closing += note + "\n";
  ClearClosingNotes();
  if (!closing.empty()) WriteBounded(closing);
  EchoRuntimeErrors(false);
  InstallDevice(nullptr);
  InstallPrinterBackend(nullptr);
  return exit_code;
}

}  // namespace console
