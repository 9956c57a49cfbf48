#include "console/layer_state.h"

namespace console {

LayerState layerState{};

ConsoleState& consoleState = layerState.Console;
NamesState& namesState = layerState.Names;
FilesState& filesState = layerState.Files;
CurrentFolderState& currentFolderState = layerState.CurrentFolder;
PrinterState& printerState = layerState.Printer;
StopState& stopState = layerState.Stop;

void ResetLayerState() {
  CloseHeldFiles();
  layerState = LayerState{};
}

}  // namespace console
