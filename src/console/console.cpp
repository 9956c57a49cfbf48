#include "console/console.h"

#include "console/files/read_ahead.h"

#include <algorithm>

#include "console/device.h"
#include "console/program_stop.h"

namespace console {

namespace {

// The device outlives every reset of the console state: it is installed
// before the program zero-fills its variables.
Device* installedDevice = nullptr;
const volatile std::sig_atomic_t* installedStopAttention = nullptr;  // its StopAttention

// A terminal's usual colours at start: light grey on black.
constexpr std::uint8_t kStartAttribute = 0x07;

// The byte 7 bell: a short tone through the speaker.
constexpr unsigned kBellHertz = 800;
constexpr unsigned kBellMilliseconds = 100;

int WindowWidth() { return consoleState.TextWindow.x2 - consoleState.TextWindow.x1 + 1; }
int WindowHeight() { return consoleState.TextWindow.y2 - consoleState.TextWindow.y1 + 1; }

std::size_t CellIndex(int column, int row) {
  return (static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1)) * 2;
}

bool OnScreen(int column, int row) {
  return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
}

// Something the terminal does not show yet: cells or the cursor.
void Changed() {
  if (consoleState.Unshown) return;
  consoleState.Unshown = true;
  consoleState.UnshownSinceMs = installedDevice ? installedDevice->Milliseconds() : 0;
}

// After a write: the first picture goes out at once (the start screen stays
// up through a long scan), later ones once their oldest change is a frame
// time old, so a burst of drawing leaves as one write.
void PaceOutput() {
  if (!consoleState.Unshown || installedDevice == nullptr || consoleState.FrameHeld) return;
  if (!consoleState.EverShown ||
      installedDevice->Milliseconds() - consoleState.UnshownSinceMs >= kFrameMs) {
    Flush();
  }
}

void PutCell(int column, int row, std::uint8_t ch) {
  if (!OnScreen(column, row)) return;
  Changed();
  const std::size_t i = CellIndex(column, row);
  consoleState.Cells[i] = ch;
  consoleState.Cells[i + 1] = consoleState.Attribute;
}

// Moves the window's rows up by one; the new bottom row is blank in the
// current attribute. Nothing outside the window moves.
void ScrollWindowUp() {
  Changed();
  const Window& w = consoleState.TextWindow;
  const std::size_t width = static_cast<std::size_t>(WindowWidth()) * 2;
  for (int row = w.y1; row < w.y2; ++row) {
    std::copy_n(consoleState.Cells.begin() + static_cast<std::ptrdiff_t>(CellIndex(w.x1, row + 1)),
                width,
                consoleState.Cells.begin() + static_cast<std::ptrdiff_t>(CellIndex(w.x1, row)));
  }
  for (int column = w.x1; column <= w.x2; ++column) PutCell(column, w.y2, ' ');
}

void NextRow() {
  if (consoleState.Row < WindowHeight()) {
    ++consoleState.Row;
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
  if (consoleState.TextWindow.x1 < 1) return;  // zero-filled, not yet set up
  if (ch != 7) Changed();
  switch (ch) {
    case 7:
      Bell();
      return;
    case 8:
      if (consoleState.Column > 1) --consoleState.Column;
      return;
    case 10:
      NextRow();
      return;
    case 13:
      consoleState.Column = 1;
      return;
    default:
      break;
  }
  PutCell(consoleState.TextWindow.x1 + consoleState.Column - 1,
          consoleState.TextWindow.y1 + consoleState.Row - 1, ch);
  // Past the last column the cursor goes on at once, so writing the
  // bottom-right cell scrolls the window before the next byte comes.
  if (consoleState.Column < WindowWidth()) {
    ++consoleState.Column;
  } else {
    consoleState.Column = 1;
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

void InstallDevice(Device* device) {
  installedDevice = device;
  installedStopAttention = device == nullptr ? nullptr : device->StopAttention();
}
Device* InstalledDevice() { return installedDevice; }

void SetUpConsole() {
  consoleState.Cells.fill(0);
  for (std::size_t i = 0; i < kScreenImageSize; i += 2) {
    consoleState.Cells[i] = ' ';
    consoleState.Cells[i + 1] = kStartAttribute;
  }
  consoleState.TextWindow = {1, 1, kColumns, kRows};
  consoleState.Column = 1;
  consoleState.Row = 1;
  consoleState.Attribute = kStartAttribute;
  consoleState.StartAttribute = kStartAttribute & 0x7F;
  consoleState.HasPendingScan = false;
  // Display kind and cursor shape are learnt when first asked for, so a
  // test can pick the display kind after set-up.
  consoleState.DisplayKnown = false;
  consoleState.ShapeKnown = false;
  consoleState.Unshown = true;
  consoleState.EverShown = false;
}

void DefineWindow(int x1, int y1, int x2, int y2) {
  if (!(1 <= x1 && x1 <= x2 && x2 <= kColumns && 1 <= y1 && y1 <= y2 && y2 <= kRows)) return;
  consoleState.TextWindow = {x1, y1, x2, y2};
  Changed();
  consoleState.Column = 1;
  consoleState.Row = 1;
}

void ClearWindow() {
  const Window& w = consoleState.TextWindow;
  for (int row = w.y1; row <= w.y2; ++row) {
    for (int column = w.x1; column <= w.x2; ++column) PutCell(column, row, ' ');
  }
  consoleState.Column = 1;
  consoleState.Row = 1;
  Changed();
  PaceOutput();
}

void MoveCursor(int column, int row) {
  if (column < 1 || column > WindowWidth() || row < 1 || row > WindowHeight()) return;
  Changed();
  consoleState.Column = column;
  consoleState.Row = row;
}

int CursorColumn() { return consoleState.Column; }
int CursorRow() { return consoleState.Row; }
Window CurrentWindow() { return consoleState.TextWindow; }

void SetForeground(std::uint8_t colour) {
  const auto blink = static_cast<std::uint8_t>(colour > 15 ? 0x80 : 0);
  consoleState.Attribute =
      static_cast<std::uint8_t>((consoleState.Attribute & 0x70) | (colour & 0x0F) | blink);
}

void SetBackground(std::uint8_t colour) {
  consoleState.Attribute =
      static_cast<std::uint8_t>((consoleState.Attribute & 0x8F) | ((colour & 0x07) << 4));
}

void RestoreStartAttribute() { consoleState.Attribute = consoleState.StartAttribute; }
std::uint8_t TextAttribute() { return consoleState.Attribute; }

void WriteText(std::string_view bytes) {
  CheckStops();
  for (const char ch : bytes) PutByte(static_cast<std::uint8_t>(ch));
  PaceOutput();
}

void WriteChar(std::uint8_t ch) {
  CheckStops();
  PutByte(ch);
  PaceOutput();
}

void WriteLineEnd() {
  CheckStops();
  PutByte(13);
  PutByte(10);
  PaceOutput();
}

std::uint8_t ReadRawKey() {
  // Nothing read ahead before a key wait is used after it.
  DropReadAhead();
  // A break ends the run at every key read, also the one that would only
  // hand over a waiting scan code.
  CheckStops();
  if (consoleState.HasPendingScan) {
    consoleState.HasPendingScan = false;
    return consoleState.PendingScan;
  }
  Flush();
  Device* device = installedDevice;
  if (device == nullptr) BreakStop();  // nobody can answer
  const KeyEvent event = device->ReadKey();
  switch (event.kind) {
    case KeyEvent::Kind::kKey:
      if (event.key.code == 0) {
        consoleState.HasPendingScan = true;
        consoleState.PendingScan = event.key.scan;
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

// Called once a vehicle: a flag read, the device asked only when it is set.
void PollStop() {
  if (installedStopAttention != nullptr && *installedStopAttention == 0) return;
  CheckStops();
}

void ReadScreenImage(ScreenImage& image) { image = consoleState.Cells; }
void WriteScreenImage(const ScreenImage& image) {
  consoleState.Cells = image;
  Changed();
  PaceOutput();
}

std::uint8_t CellChar(int column, int row) {
  return OnScreen(column, row) ? consoleState.Cells[CellIndex(column, row)] : 0;
}

std::uint8_t CellAttribute(int column, int row) {
  return OnScreen(column, row) ? consoleState.Cells[CellIndex(column, row) + 1] : 0;
}

bool IsColourDisplay() {
  if (!consoleState.DisplayKnown) {
    consoleState.ColourDisplay = installedDevice == nullptr || installedDevice->IsColour();
    consoleState.DisplayKnown = true;
  }
  return consoleState.ColourDisplay;
}

// The usual underline cursor of the adapter: scan lines 6-7 of a colour
// adapter's 8-line cell, 11-12 of a monochrome adapter's 14-line cell.
static void LearnStartShape() {
  if (consoleState.ShapeKnown) return;
  if (IsColourDisplay()) {
    consoleState.Shape.start = 6;
    consoleState.Shape.end = 7;
  } else {
    consoleState.Shape.start = 11;
    consoleState.Shape.end = 12;
  }
  consoleState.ShapeKnown = true;
}

CursorShape GetCursorShape() {
  LearnStartShape();
  return {consoleState.Shape.start, consoleState.Shape.end};
}

void SetCursorShape(CursorShape shape) {
  consoleState.ShapeKnown = true;
  consoleState.Shape.start = shape.start;
  consoleState.Shape.end = shape.end;
  Changed();
}

bool CursorHidden() { return consoleState.ShapeKnown && (consoleState.Shape.start & 0x20) != 0; }

void HoldFrame() { consoleState.FrameHeld = true; }

void ReleaseFrame() {
  consoleState.FrameHeld = false;
  PaceOutput();
}

void Flush() {
  Device* device = installedDevice;
  if (device == nullptr || !consoleState.Unshown) return;
  consoleState.Unshown = false;
  consoleState.EverShown = true;
  const int column = consoleState.TextWindow.x1 + consoleState.Column - 1;
  const int row = consoleState.TextWindow.y1 + consoleState.Row - 1;
  device->Show(consoleState.Cells, column, row, !CursorHidden());
}

}  // namespace console
