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

// What the PC's BIOS answered for the cursor shape: start and end scan
// lines; a start line with bit 5 set means no cursor.
struct CursorShape {
  std::uint8_t start, end;
};

// The console's whole state, kept in the layer's state (layer_state.h). The
// device keeps what the terminal shows; here only whether it is behind.
struct ConsoleState {
  ScreenImage Cells;
  Window TextWindow;
  int Column, Row;  // the cursor, window-relative
  std::uint8_t Attribute;
  std::uint8_t StartAttribute;
  bool HasPendingScan;  // a key without a character code left its scan code
  std::uint8_t PendingScan;
  bool ShapeKnown;  // the start shape is set when first asked for
  CursorShape Shape;
  bool DisplayKnown;  // the device is asked for the display kind once
  bool ColourDisplay;
  // Cells or cursor changed since the device was last given them, and
  // since when (the device's clock): they go out within a frame time.
  bool Unshown;
  bool EverShown;
  std::int64_t UnshownSinceMs;
  bool FrameHeld;  // a picture is being drawn: no write sends it half done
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

// The adapter kind (the same all run) and the cursor shape.
bool IsColourDisplay();
CursorShape GetCursorShape();
void SetCursorShape(CursorShape shape);
bool CursorHidden();

// Takes a pending break ("^C", exit 255) or terminating signal here, as a
// write or key read would, and lets a pending suspend or resize happen: for
// work that neither writes nor reads keys (the scan, the printer's requests).
void PollStop();

// While the program writes, what it drew reaches the terminal within this
// time, as display memory showed it at once: during a long scan, in print
// mode where no key is awaited.
inline constexpr std::int64_t kFrameMs = 33;

// Hands everything written so far to the terminal, when anything changed.
// Key reads, pauses and the program stop flush by themselves; writes do
// once the oldest unshown change is a frame time old, and the first one
// at once.
void Flush();
// Between the two, writes send nothing: a picture drawn over an old one
// (the next notice over the cleared last one) leaves as one frame, at the
// release when its oldest change is a frame time old, else at the next
// write, key read or flush.
void HoldFrame();
void ReleaseFrame();

}  // namespace console
