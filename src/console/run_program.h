// A full-screen program's run on the real terminal: the checks before the
// screen is taken, the devices wired up, the body run, the terminal given
// back on every way out and the closing notes written below the last screen.
#pragma once

#include <functional>
#include <string_view>

namespace console {

struct FullScreenProgram {
  std::string_view Name;  // before each of its lines on standard error
  bool Printer;           // whether the printer ("LPT1") is wired up
};

// Runs body and returns the exit code: the ProgramStop's, kExitUsage when
// the terminal cannot place the cursor, 1 for a failure outside the
// program's own stops.
int RunProgram(const FullScreenProgram& program, const std::function<void()>& body);

}  // namespace console
