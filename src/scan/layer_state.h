// The scan's program state: every module's state of this layer in one
// struct, so starting afresh is one assignment that cannot leave a module
// out (start values as in console/layer_state.h: initialisers, else zero).
#pragma once

#include "scan/driver.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "scan/vehicle_problems.h"

namespace scan {

struct LayerState {
  DriverState Driver;
  FleetFilesState FleetFiles;
  OverdueState Overdue;
  ProblemsState Problems;
};
extern LayerState layerState;

// Closes the vehicle list if it is open, through the file API, then gives
// every module of the layer its start values.
void ResetLayerState();

}  // namespace scan
