#include "scan/layer_state.h"

#include "console/files/files.h"

namespace scan {

LayerState layerState{};

DriverState& driverState = layerState.Driver;
FleetFilesState& fleetFilesState = layerState.FleetFiles;
OverdueState& overdueState = layerState.Overdue;
ProblemsState& problemsState = layerState.Problems;

void ResetLayerState() {
  // A failing close loses nothing here: the list was only read.
  if (fleetFilesState.List.Open) console::CloseFile(fleetFilesState.List.Descriptor);
  layerState = LayerState{};
}

}  // namespace scan
