#include "console/program_stop.h"

#include <cstdio>
#include <string>
#include <utility>

#include "console/console.h"
#include "console/cp437.h"
#include "console/device.h"
#include "console/printer/printer.h"

namespace console {

namespace {

// Whether standard error is somewhere else than the screen: set by
// RunProgram from the machine it runs on, so not program state.
bool echoRuntimeErrors = false;

template <typename Step>
void RunStep(Step step) {
  try {
    step();
  } catch (const ProgramStop&) {
    // The first stop's exit code holds; the remaining steps still run.
  }
}

}  // namespace

void Stop(int exit_code) {
  if (stopState.Stopping) throw ProgramStop{exit_code};
  // A terminating signal during the normal end still ends the run with its
  // code: a killed run is no success.
  if (Device* device = InstalledDevice(); device != nullptr && exit_code == 0) {
    if (const int signal = device->PendingTermination(); signal != 0) exit_code = 128 + signal;
  }
  stopState.Stopping = true;
  RunStep([] { Flush(); });
  RunStep([] { FinishPrinter(); });
  RunStep([] {
    if (Device* device = InstalledDevice()) device->Restore();
  });
  stopState.Stopping = false;
  throw ProgramStop{exit_code};
}

void AddClosingNote(std::string line) { stopState.ClosingNotes.push_back(std::move(line)); }
const std::vector<std::string>& ClosingNotes() { return stopState.ClosingNotes; }
void ClearClosingNotes() { stopState.ClosingNotes.clear(); }
void EchoRuntimeErrors(bool on) { echoRuntimeErrors = on; }

void RuntimeError(int number, std::string_view place) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  std::string text = "Runtime error ";
  text += digits;
  text += " at ";
  text += place;
  text += ".";
  if (echoRuntimeErrors) AddClosingNote("fleetwatch: " + SystemTextToUtf8(text));
  WriteText(SystemTextToCp437(text));
  WriteLineEnd();
  Stop(number);
}

}  // namespace console
