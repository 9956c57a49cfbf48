// The toolkit started on the fake console as the program starts it: the
// colours (a colour or monochrome display), the full-screen window with all
// screen slots closed, the cursor's shape saved and the cursor shown.
#pragma once

#include "console/console.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"

namespace fake {

struct Started {
  FakeConsole fake;
  explicit Started(bool colour = true) {
    fake.SetColourDisplay(colour);
    screen::InitColours();
    screen::InitWindows();
    console::SetCursorShape({6, 7});
    screen::InitCursor();
  }
};

}  // namespace fake
