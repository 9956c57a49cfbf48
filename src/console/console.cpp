#include "console/console.h"

#include <algorithm>

#include "console/device.h"
#include "console/program_stop.h"

namespace console {

namespace {

// The device outlives every reset of the console state: it is installed
// before the program zero-fills its variables.
Device* installedDevice = nullptr;

// A terminal's usual colours at start: light grey on black.
constexpr std::uint8_t kStartAttribute = 0x07;

// The byte 7 bell: a short tone through the speaker.
constexpr unsigned kBellHertz = 800;
constexpr unsigned kBellMilliseconds = 100;

ConsoleState& S() { return consoleState; }

int WindowWidth() { return S().window.x2 - S().window.x1 + 1; }
int WindowHeight() { return S().window.y2 - S().window.y1 + 1; }

std::size_t CellIndex(int column, int row) {
  return (static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1)) * 2;
}

bool OnScreen(int column, int row) {
  return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
}

void PutCell(int column, int row, std::uint8_t ch) {
  if (!OnScreen(column, row)) return;
  const std::size_t i = CellIndex(column, row);
  S().cells[i] = ch;
  S().cells[i + 1] = S().attribute;
}

// Moves the window's rows up by one; the new bottom row is blank in the
// current attribute. Nothing outside the window moves.
void ScrollWindowUp() {
  const Window& w = S().window;
  const std::size_t width = static_cast<std::size_t>(WindowWidth()) * 2;
  for (int row = w.y1; row < w.y2; ++row) {
    std::copy_n(S().cells.begin() + static_cast<std::ptrdiff_t>(CellIndex(w.x1, row + 1)), width,
                S().cells.begin() + static_cast<std::ptrdiff_t>(CellIndex(w.x1, row)));
  }
  for (int column = w.x1; column <= w.x2; ++column) PutCell(column, w.y2, ' ');
}

void NextRow() {
  if (S().cursor_row < WindowHeight()) {
    ++S().cursor_row;
  } else {
    ScrollWindowUp();
  }
}

void Bell() {
  StartTone(kBellHertz);
  Pause(kBellMilliseconds);
  StopTone();
}

// One byte at the cursor, without the break checks.
void PutByte(std::uint8_t ch) {
  if (S().window.x1 < 1) return;  // zero-filled, not yet set up
  switch (ch) {
    case 7:
      Bell();
      return;
    case 8:
      if (S().cursor_column > 1) --S().cursor_column;
      return;
    case 10:
      NextRow();
      return;
    case 13:
      S().cursor_column = 1;
      return;
    default:
      break;
  }
  PutCell(S().window.x1 + S().cursor_column - 1, S().window.y1 + S().cursor_row - 1, ch);
  // Past the last column the cursor goes on at once, so writing the
  // bottom-right cell scrolls the window before the next byte comes.
  if (S().cursor_column < WindowWidth()) {
    ++S().cursor_column;
  } else {
    S().cursor_column = 1;
    NextRow();
  }
}

[[noreturn]] void BreakStop() {
  PutByte('^');
  PutByte('C');
  PutByte(13);
  PutByte(10);
  Stop(255);
}

// A break or a terminating signal ends the run at the next write or key read.
void CheckStops() {
  Device* device = installedDevice;
  if (device == nullptr) return;
  if (const int signal = device->PendingTermination(); signal != 0) Stop(128 + signal);
  if (device->BreakPending()) BreakStop();
}

}  // namespace

void InstallDevice(Device* device) { installedDevice = device; }
Device* InstalledDevice() { return installedDevice; }

void SetUpConsole() {
  S().cells.fill(0);
  for (std::size_t i = 0; i < kScreenImageSize; i += 2) {
    S().cells[i] = ' ';
    S().cells[i + 1] = kStartAttribute;
  }
  S().window = {1, 1, kColumns, kRows};
  S().cursor_column = 1;
  S().cursor_row = 1;
  S().attribute = kStartAttribute;
  S().start_attribute = kStartAttribute & 0x7F;
  S().has_pending_scan = false;
  // Display kind and cursor shape are learnt when first asked for, so a
  // test can pick the display kind after set-up.
  S().display_known = false;
  S().shape_known = false;
  S().cursor_hidden = false;
  S().shown_once = false;
}

void DefineWindow(int x1, int y1, int x2, int y2) {
  if (!(1 <= x1 && x1 <= x2 && x2 <= kColumns && 1 <= y1 && y1 <= y2 && y2 <= kRows)) return;
  S().window = {x1, y1, x2, y2};
  S().cursor_column = 1;
  S().cursor_row = 1;
}

void ClearWindow() {
  const Window& w = S().window;
  for (int row = w.y1; row <= w.y2; ++row) {
    for (int column = w.x1; column <= w.x2; ++column) PutCell(column, row, ' ');
  }
  S().cursor_column = 1;
  S().cursor_row = 1;
}

void MoveCursor(int column, int row) {
  if (column < 1 || column > WindowWidth() || row < 1 || row > WindowHeight()) return;
  S().cursor_column = column;
  S().cursor_row = row;
}

int CursorColumn() { return S().cursor_column; }
int CursorRow() { return S().cursor_row; }
Window CurrentWindow() { return S().window; }

void SetForeground(std::uint8_t colour) {
  const auto blink = static_cast<std::uint8_t>(colour > 15 ? 0x80 : 0);
  S().attribute = static_cast<std::uint8_t>((S().attribute & 0x70) | (colour & 0x0F) | blink);
}

void SetBackground(std::uint8_t colour) {
  S().attribute = static_cast<std::uint8_t>((S().attribute & 0x8F) | ((colour & 0x07) << 4));
}

void RestoreStartAttribute() { S().attribute = S().start_attribute; }
std::uint8_t TextAttribute() { return S().attribute; }

void WriteText(std::string_view bytes) {
  CheckStops();
  for (const char ch : bytes) PutByte(static_cast<std::uint8_t>(ch));
}

void WriteChar(std::uint8_t ch) {
  CheckStops();
  PutByte(ch);
}

void WriteLineEnd() {
  CheckStops();
  PutByte(13);
  PutByte(10);
}

std::uint8_t ReadRawKey() {
  // A break ends the run at every key read, also the one that would only
  // hand over a waiting scan code.
  CheckStops();
  if (S().has_pending_scan) {
    S().has_pending_scan = false;
    return S().pending_scan;
  }
  Flush();
  Device* device = installedDevice;
  if (device == nullptr) BreakStop();  // nobody can answer
  const KeyEvent event = device->ReadKey();
  switch (event.kind) {
    case KeyEvent::Kind::kKey:
      if (event.key.code == 0) {
        S().has_pending_scan = true;
        S().pending_scan = event.key.scan;
      }
      return event.key.code;
    case KeyEvent::Kind::kTerminate:
      Stop(128 + event.signal);
    case KeyEvent::Kind::kBreak:
    case KeyEvent::Kind::kEndOfInput:
      break;
  }
  BreakStop();
}

void StartTone(unsigned hertz) {
  if (hertz <= 18 || installedDevice == nullptr) return;
  installedDevice->StartTone(hertz);
}

void StopTone() {
  if (installedDevice != nullptr) installedDevice->StopTone();
}

void Pause(unsigned milliseconds) {
  Flush();
  if (installedDevice != nullptr) installedDevice->Pause(milliseconds);
}

void ReadScreenImage(ScreenImage& image) { image = S().cells; }
void WriteScreenImage(const ScreenImage& image) { S().cells = image; }

std::uint8_t CellChar(int column, int row) {
  return OnScreen(column, row) ? S().cells[CellIndex(column, row)] : 0;
}

std::uint8_t CellAttribute(int column, int row) {
  return OnScreen(column, row) ? S().cells[CellIndex(column, row) + 1] : 0;
}

bool IsColourDisplay() {
  if (!S().display_known) {
    S().colour_display = installedDevice == nullptr || installedDevice->IsColour();
    S().display_known = true;
  }
  return S().colour_display;
}

// The usual underline cursor of the adapter: scan lines 6-7 of a colour
// adapter's 8-line cell, 11-12 of a monochrome adapter's 14-line cell.
static void LearnStartShape() {
  if (S().shape_known) return;
  if (IsColourDisplay()) {
    S().shape_start = 6;
    S().shape_end = 7;
  } else {
    S().shape_start = 11;
    S().shape_end = 12;
  }
  S().cursor_hidden = false;
  S().shape_known = true;
}

CursorShape GetCursorShape() {
  LearnStartShape();
  return {S().shape_start, S().shape_end};
}

void SetCursorShape(CursorShape shape) {
  S().shape_known = true;
  S().shape_start = shape.start;
  S().shape_end = shape.end;
  S().cursor_hidden = (shape.start & 0x20) != 0;
}

bool CursorHidden() { return S().shape_known && S().cursor_hidden; }

void Flush() {
  Device* device = installedDevice;
  if (device == nullptr) return;
  const int column = S().window.x1 + S().cursor_column - 1;
  const int row = S().window.y1 + S().cursor_row - 1;
  const bool visible = !CursorHidden();
  if (S().shown_once && S().shown_cells == S().cells && S().shown_column == column &&
      S().shown_row == row && S().shown_visible == visible) {
    return;
  }
  S().shown_once = true;
  S().shown_cells = S().cells;
  S().shown_column = column;
  S().shown_row = row;
  S().shown_visible = visible;
  device->Show(S().cells, column, row, visible);
}

}  // namespace console
