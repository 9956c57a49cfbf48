/*
 * Defines the layer's single state object and binds each module's reference to its part.
 */
#include "console/layer_state.h"

namespace console {

LayerState layerState{};

ConsoleState& consoleState = layerState.Console;
NamesState& namesState = layerState.Names;
FilesState& filesState = layerState.Files;
ReadAheadState& readAheadState = layerState.ReadAhead;
CurrentFolderState& currentFolderState = layerState.CurrentFolder;
PrinterState& printerState = layerState.Printer;
StopState& stopState = layerState.Stop;

void ResetLayerState() {
  DropReadAhead();
  CloseHeldFiles();
  // Assigned in place, so the references above stay bound; the two calls before it still need the
  // old values.
  layerState = LayerState{};
}

}  // namespace console
