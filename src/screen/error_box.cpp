// The error box on the bottom three screen rows; the caller's screen, window,
// cursor and colours come back when Escape closes it.
#include "screen/error_box.h"

#include "console/console.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/drawing.h"
#include "screen/windows.h"
#include "support/len_string.h"

namespace screen {

void ShowError(std::string_view message) {
  const support::Text79 copy(message);
  const int length = static_cast<int>(copy.Length());
  const bool was_visible = CursorVisible();
  std::uint8_t left_edge = 0, top_edge = 0, right_edge = 0, bottom_edge = 0;
  std::uint8_t column = 0, row = 0;
  GetWindowAndCursor(left_edge, top_edge, right_edge, bottom_edge, column, row);

  // The stack's own failures are reported here too: then the screen cannot
  // be saved, and the caller's stop follows.
  const bool saved = ScreenStack.Count < kStackCapacity &&
                     HeapHolds(static_cast<std::int32_t>(console::kScreenImageSize));
  if (saved) PushScreen();
  FullScreenWindow();

  const int width = length < 12 ? 17 : length + 5;
  const int half = width / 2;
  const int left = 40 - half;
  const int right = 40 + half;
  console::SetForeground(15);
  console::SetBackground(4);
  DrawFrame(left, 23, right, 25, 196, false, ">> Fehler <<", "");
  DrawHorizontal(left + 1, 24, right - left - 1, 32);
  WriteCentred(left + 1, right - 1, 24, copy.View(), false, false);
  HideCursor();
  Beep();
  WaitForKey(kEscapeKeyCode);

  if (was_visible) ShowCursor();
  if (saved) PopScreen();
  UseCurrentColours();
  SetWindowAndCursor(left_edge, top_edge, right_edge, bottom_edge, column, row);
}

}  // namespace screen
