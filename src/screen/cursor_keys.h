// Hiding and showing the cursor with its start-up shape, keys as one-byte
// KeyCodes, and the warning tone.
#pragma once

#include <cstdint>

namespace screen {

using KeyCode = std::uint8_t;

inline constexpr KeyCode kEscapeKeyCode = 164;
inline constexpr std::uint16_t BeepFrequency = 500;  // Hz
inline constexpr std::uint16_t BeepDuration = 200;   // ms

struct CursorShapeBytes {
  std::uint8_t Start;
  std::uint8_t End;
};

struct CursorState {
  CursorShapeBytes SavedCursorShape;
  bool CursorHiddenFlag;  // stored inverted so zero-fill gives "visible"
};
extern CursorState& cursorState;
inline CursorShapeBytes& SavedCursorShape = cursorState.SavedCursorShape;

bool CursorVisible();  // true from the start
void SaveCursorShape();
void HideCursor();
void ShowCursor();
void InitCursor();
void Beep();
// The key table: a code for the listed scan codes, 0 for every other.
KeyCode MapExtendedKey(std::uint8_t scan_code);
KeyCode ReadKeyCode();
void WaitForKey(KeyCode code);

}  // namespace screen
