/*
 * Settles the command line first, then runs the scan inside RunProgram.
 */
#include "console/command_line.h"
#include "console/program_stop.h"
#include "scan/driver.h"

int main(int argc, char** argv) {
  // A value is the exit status; none lets the scan start.
  if (const auto end = console::TakeArguments(argc, argv, FLEETWATCH_VERSION)) return *end;
  return console::RunProgram([] { scan::Main(); });
}
