#include "console/layer_state.h"

namespace console {

LayerState layerState{};

ConsoleState& consoleState = layerState.Console;
DosFilesState& dosFilesState = layerState.DosFiles;
PrinterState& printerState = layerState.Printer;
StopState& stopState = layerState.Stop;

void ResetLayerState() {
  CloseHeldFiles();
  layerState = LayerState{};
}

}  // namespace console
