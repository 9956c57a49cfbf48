#include "scan/driver.h"

#include "console/console.h"
#include "console/files/dos_files.h"
#include "console/printer/printer.h"
#include "console/program_stop.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/windows.h"
#include "support/files.h"
#include "support/help_file.h"

#include <unistd.h>


namespace scan {

DriverState driverState{};

void ZeroFillProgramState() {
  // In one process the program runs once; tests run it many times, so what
  // an earlier run left open is let go here.
  if (fleetFilesState.VehicleListOpen) console::CloseFile(fleetFilesState.VehicleListDescriptor);
  if (support::helpState.HelpFile.IsOpen()) ::close(support::helpState.HelpFile.descriptor);

  // The clock, like the installed device, belongs to the machine: a date a
  // test has fixed is not program state and survives the reset.
  console::ResetConsoleState();
  console::ClearClosingNotes();
  console::ResetPrinterState();
  console::ResetDosFilesState();
  screen::colourState = screen::ColourState{};
  screen::cursorState = screen::CursorState{};
  screen::windowState = screen::WindowState{};
  support::helpState = support::HelpState{};
  support::helpState.HelpFileName = support::kDefaultHelpFileName;
  driverState = DriverState{};
  fleetFilesState = FleetFilesState{};
  fleetFilesState.VehicleListDescriptor = -1;
  overdueState = OverdueState{};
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

  screen::ColourRequest = {15, 0};
  screen::AdaptColours();
  screen::ApplyColours(static_cast<std::uint8_t>(screen::ColourRequest.Foreground & 0xFF),
                       static_cast<std::uint8_t>(screen::ColourRequest.Background & 0xFF), false);
  screen::ShowCursor();
  console::ClearWindow();
  CloseVehicleList();
  console::Stop(0);
}

void ScanVehicles() {
  const std::string name = DataDirectory + kVehicleListName;
  if (!support::FileExists(name)) return;
  OpenVehicleList(name);
  while (!VehicleListAtEnd()) {
    console::PollStop();  // a scan without notices neither writes nor reads keys
    ReadNextVehicle();
    CheckVehicle();
  }
}

}  // namespace scan
