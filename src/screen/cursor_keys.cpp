// Cursor shape, key codes and the warning tone.
#include "screen/cursor_keys.h"

#include <array>

#include "console/console.h"

namespace screen {

namespace {

// Start line with bit 5 set: the BIOS shows no cursor.
constexpr console::CursorShape kNoCursor{0x20, 0};

struct KeyRange {
  std::uint8_t first_scan, last_scan;
  KeyCode first_code;  // codes descend as the scan codes rise
};

constexpr KeyRange kKeyRanges[] = {
    {59, 68, 250},    // F1 .. F10
    {84, 93, 240},    // Shift+F1 .. Shift+F10
    {94, 98, 230},    // Ctrl+F1 .. Ctrl+F5
    {99, 103, 224},   // Ctrl+F6 .. Ctrl+F10 (225 is skipped)
    {104, 113, 219},  // Alt+F1 .. Alt+F10
    {16, 25, 209},    // Alt+Q W E R T Y U I O P
    {30, 38, 199},    // Alt+A S D F G H J K L
    {44, 50, 190},    // Alt+Z X C V B N M
    {120, 129, 183},  // Alt+1 .. Alt+0
    {71, 71, 173},    // Home
    {73, 73, 172},    // PgUp
    {79, 79, 171},    // End
    {81, 81, 170},    // PgDn
    {115, 115, 169},  // Ctrl+Left
    {116, 116, 168},  // Ctrl+Right
    {117, 117, 167},  // Ctrl+End
    {118, 118, 166},  // Ctrl+PgDn
    {114, 114, 165},  // Ctrl+PrtSc
    {82, 82, 163},    // Ins
    {83, 83, 162},    // Del
    {72, 72, 161},    // Up
    {80, 80, 160},    // Down
    {77, 77, 159},    // Right
    {75, 75, 158},    // Left
    {119, 119, 157},  // Ctrl+Home
};

constexpr std::array<KeyCode, 256> BuildKeyTable() {
  std::array<KeyCode, 256> table{};
  for (const KeyRange& range : kKeyRanges) {
    for (int scan = range.first_scan; scan <= range.last_scan; ++scan) {
      table[static_cast<std::size_t>(scan)] =
          static_cast<KeyCode>(range.first_code - (scan - range.first_scan));
    }
  }
  return table;
}

constexpr std::array<KeyCode, 256> kKeyTable = BuildKeyTable();

}  // namespace

bool CursorVisible() { return !cursorState.CursorHiddenFlag; }

void SaveCursorShape() {
  const console::CursorShape shape = console::GetCursorShape();
  SavedCursorShape.Start = shape.start;
  SavedCursorShape.End = shape.end;
}

void HideCursor() {
  console::SetCursorShape(kNoCursor);
  cursorState.CursorHiddenFlag = true;
}

void ShowCursor() {
  console::SetCursorShape({SavedCursorShape.Start, SavedCursorShape.End});
  cursorState.CursorHiddenFlag = false;
}

void InitCursor() {
  SaveCursorShape();
  ShowCursor();
}

void Beep() {
  console::StartTone(BeepFrequency);
  console::Pause(BeepDuration);
  console::StopTone();
}

KeyCode MapExtendedKey(std::uint8_t scan_code) { return kKeyTable[scan_code]; }

KeyCode ReadKeyCode() {
  KeyCode key = console::ReadRawKey();
  // The scan code is always taken, so no half of a key is left behind.
  if (key == 0) key = MapExtendedKey(console::ReadRawKey());
  if (key == 27) key = kEscapeKeyCode;
  return key;
}

void WaitForKey(KeyCode code) {
  while (ReadKeyCode() != code) {
  }
}

}  // namespace screen
