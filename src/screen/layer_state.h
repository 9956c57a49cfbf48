// The toolkit's program state: every module's state of this layer in one
// struct, so starting afresh is one assignment that cannot leave a module
// out (start values as in console/layer_state.h: initialisers, else zero).
#pragma once

#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/windows.h"

namespace screen {

struct LayerState {
  ColourState Colours;
  CursorState Cursor;
  WindowState Windows;
};
extern LayerState layerState;

// Every module of the layer back to its start values; the saved screens
// are freed.
void ResetLayerState();

}  // namespace screen
