// The text console: an 80 x 25 buffer of CP437 characters and PC text
// attributes with a text window, a cursor, wrap and scroll, plus the keyboard
// and the speaker. Everything here works in memory; the installed Device
// (device.h) shows the buffer on a real terminal, or a fake one in tests.
//
// Positions are 1-based (column, row), relative to the current window.
// Attribute bits: 0-3 foreground, 4-6 background, 7 blink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr std::size_t kScreenImageSize = 4000;

// The 2000 cells row by row from the top-left, character byte then attribute byte.
using ScreenImage = std::array<std::uint8_t, kScreenImageSize>;

struct Window {
  int x1, y1, x2, y2;  // absolute corners, inclusive
};

// The console's whole state, kept in the layer's state (layer_state.h).
struct ConsoleState {
  ScreenImage cells;
  Window window;
  int cursor_column;  // window-relative
  int cursor_row;
  std::uint8_t attribute;
  std::uint8_t start_attribute;
  bool has_pending_scan;   // a key without a character code left its scan code
  std::uint8_t pending_scan;
  bool cursor_hidden;
  std::uint8_t shape_start, shape_end;
  bool shape_known;        // the start shape is set when first asked for
  bool display_known;      // the device is asked for the display kind once
  bool colour_display;
  // What the device was last shown, so an unchanged screen is not sent again.
  bool shown_once;
  ScreenImage shown_cells;
  int shown_column, shown_row;
  bool shown_visible;
};
extern ConsoleState& consoleState;

// Start-up: standard input and output become the console (through the
// installed Device); the window is the whole screen, cursor at (1, 1).
void SetUpConsole();

void DefineWindow(int x1, int y1, int x2, int y2);
void ClearWindow();
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
Window CurrentWindow();
void SetForeground(std::uint8_t colour);
void SetBackground(std::uint8_t colour);
void RestoreStartAttribute();
std::uint8_t TextAttribute();
void WriteText(std::string_view bytes);
void WriteChar(std::uint8_t ch);
void WriteLineEnd();
// Waits for a key; its CP437 code, or 0 with the scan code left for the next call.
std::uint8_t ReadRawKey();
void StartTone(unsigned hertz);
void StopTone();
void Pause(unsigned milliseconds);
void ReadScreenImage(ScreenImage& image);
void WriteScreenImage(const ScreenImage& image);

// Cell access in absolute screen coordinates, for the renderer and tests.
std::uint8_t CellChar(int column, int row);
std::uint8_t CellAttribute(int column, int row);

// What the PC's BIOS answered: the adapter kind (the same all run) and the
// cursor shape as start and end scan lines; a start line with bit 5 set
// means no cursor.
bool IsColourDisplay();
struct CursorShape {
  std::uint8_t start, end;
};
CursorShape GetCursorShape();
void SetCursorShape(CursorShape shape);
bool CursorHidden();

// Hands everything written so far to the terminal. Key reads, pauses and
// the program stop flush by themselves.
void Flush();

}  // namespace console
