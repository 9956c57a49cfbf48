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

// Set at start from the machine the program runs on, so not program state.
struct MessageSettings {
  std::string_view ProgramName;
  bool EchoRuntimeErrors;  // standard error is somewhere else than the screen
};
MessageSettings messageSettings;

template <typename Step>
void RunStep(Step step, bool after_failure) {
  try {
    step();
  } catch (const ProgramStop&) {
    // The first stop's exit code holds; the remaining steps still run.
  } catch (...) {
    if (!after_failure) throw;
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
  GiveBack(false);
  stopState.Stopping = false;
  throw ProgramStop{exit_code};
}

void GiveBack(bool after_failure) {
  RunStep([] { Flush(); }, after_failure);
  RunStep([] { FinishPrinter(); }, after_failure);
  RunStep(
      [] {
        if (Device* device = InstalledDevice()) device->Restore();
      },
      after_failure);
}

void AddClosingNote(std::string line) { stopState.ClosingNotes.push_back(std::move(line)); }
const std::vector<std::string>& ClosingNotes() { return stopState.ClosingNotes; }
void ClearClosingNotes() { stopState.ClosingNotes.clear(); }
void EchoRuntimeErrors(bool on) { messageSettings.EchoRuntimeErrors = on; }
void SetProgramName(std::string_view name) { messageSettings.ProgramName = name; }
std::string_view ProgramName() { return messageSettings.ProgramName; }

void RuntimeError(int number, std::string_view place) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", number);
  std::string text = "Runtime error ";
  text += digits;
  text += " at ";
  text += place;
  text += ".";
  if (messageSettings.EchoRuntimeErrors) {
    AddClosingNote(std::string(messageSettings.ProgramName) + ": " + SystemTextToUtf8(text));
  }
  WriteText(SystemTextToCp437(text));
  WriteLineEnd();
  Stop(number);
}

}  // namespace console
