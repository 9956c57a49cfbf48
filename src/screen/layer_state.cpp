/*
 * Holds the layer's one state object; resetting by assignment keeps the modules' references valid.
 */
#include "screen/layer_state.h"

namespace screen {

LayerState layerState{};

ColourState& colourState = layerState.Colours;
CursorState& cursorState = layerState.Cursor;
WindowState& windowState = layerState.Windows;

void ResetLayerState() { layerState = LayerState{}; }

}  // namespace screen
