#include "scan/driver.h"

#include "console/console.h"
#include "console/layer_state.h"
#include "console/printer/printer.h"
#include "console/program_stop.h"
#include "scan/fleet_files.h"
#include "scan/layer_state.h"
#include "scan/overdue.h"
#include "scan/vehicle_problems.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/layer_state.h"
#include "screen/windows.h"
#include "support/files.h"
#include "support/help_file.h"

namespace scan {

void ZeroFillProgramState() {
  // Every layer keeps all of its modules' state in one struct and starts it
  // afresh in one assignment, top down: in one process the program runs
  // once, but tests run it many times, so each layer first closes what an
  // earlier run left open, through the layers below it.
  scan::ResetLayerState();
  support::ResetHelpState();
  screen::ResetLayerState();
  console::ResetLayerState();
}

void Main() {
  ZeroFillProgramState();
  console::SetUpConsole();
  console::OpenPrinter();
  screen::InitColours();
  screen::InitWindows();
  support::OpenHelpFile();
  screen::InitCursor();

  // The full path, never cut: a cut path would name other files.
  const std::string directory = support::CurrentDirectory();
  DataDirectory = directory == "/" ? directory : directory + "/";
  ScanState.Overdue = 0;
  ScanState.PrintMode = 0;
  ScanState.TitleShown = 0;
  ScanVehicles();
  support::SettleHelpFile();
  AddProblemNotes();

  screen::ChangeColours(15, 0, false);
  screen::ShowCursor();
  console::ClearWindow();
  CloseVehicleList();
  console::Stop(0);
}

void ScanVehicles() {
  console::PollStop();  // a stop during the start-up's file requests (a slow share) ends it here
  const std::string name = DataDirectory + kVehicleListName;
  if (!support::FileExists(name) && !CheckMissingVehicleList(name)) return;
  OpenVehicleList(name);
  while (!VehicleListAtEnd()) {
    console::PollStop();  // a scan without notices neither writes nor reads keys
    ReadNextVehicle();
    CheckVehicle();
  }
}

}  // namespace scan
