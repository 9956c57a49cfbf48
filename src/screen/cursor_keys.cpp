// Placeholder body until this module is written.
#include "screen/cursor_keys.h"
namespace screen {
CursorState cursorState{};
bool CursorVisible() { return true; }
void SaveCursorShape() {}
void HideCursor() {}
void ShowCursor() {}
void InitCursor() {}
void Beep() {}
KeyCode MapExtendedKey(std::uint8_t) { return 0; }
KeyCode ReadKeyCode() { return 0; }
void WaitForKey(KeyCode) {}
}  // namespace screen
