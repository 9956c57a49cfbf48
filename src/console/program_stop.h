// The one way out of the program. Stop() flushes the screen, finishes the
// print job, gives the terminal back and unwinds to RunProgram with the exit
// code; it is the only exception that crosses module lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console {

struct ProgramStop {
  int exit_code;
};

[[noreturn]] void Stop(int exit_code);

// The run-time error stop: "Runtime error NNN at PLACE." and a line end on
// the console at the cursor, then Stop(number). PLACE names the operation and
// the file so the user can act on it; the screen shows its characters in
// CP437. With EchoRuntimeErrors on, the line also becomes a closing note.
[[noreturn]] void RuntimeError(int number, std::string_view place);

// Set by RunProgram when standard error is not the terminal that shows the
// screen (a script, cron, a redirect), so that whoever reads it learns why
// the run ended. Belongs to the process like the installed device: the
// program state's reset leaves it.
void EchoRuntimeErrors(bool on);
// The program's name, before each of its lines on standard error and on its
// print jobs; set once at start, like the echo above, from a text that lasts
// as long as the process (the program's constant).
void SetProgramName(std::string_view name);
std::string_view ProgramName();

// DOS error numbers used by the run-time error stop.
inline constexpr int kErrorReadPastEnd = 100;
inline constexpr int kErrorFileNotOpen = 103;
inline constexpr int kErrorDeviceWriteFault = 160;
inline constexpr int kErrorDeviceReadFault = 161;
inline constexpr int kErrorHardwareFailure = 162;

// Lines for standard error (UTF-8, without the line end), written by
// RunProgram after the terminal is given back, so they stay readable below
// the shell prompt's last screen. They survive the stop that ends the run.
void AddClosingNote(std::string line);
const std::vector<std::string>& ClosingNotes();
void ClearClosingNotes();

// The shutdown steps, written once: the screen's last output flushed, the
// print job finished, the terminal given back. Each step runs even when one
// before it stopped; after a failure of the run (after_failure) any error of
// a step is passed over, otherwise only a stop.
void GiveBack(bool after_failure);

struct StopState {
  std::vector<std::string> ClosingNotes;
  // Set while Stop gives things back, so a stop raised by one of those steps
  // (a failing print job, a break at the last flush) cannot start over.
  bool Stopping;
};
extern StopState& stopState;

}  // namespace console
