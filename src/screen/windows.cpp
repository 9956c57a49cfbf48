// The current window's record, the framed-window table and the stack of
// saved screens with its two fatal stops.
#include "screen/windows.h"

#include <cstdlib>

#include "console/program_stop.h"
#include "screen/colours.h"
#include "screen/drawing.h"
#include "screen/error_box.h"
#include "support/conversions.h"

namespace screen {

namespace {

// Both stops leave the box on screen only until the screen is cleared in the
// start attribute; the run then ends normally.
[[noreturn]] void StopAfterError(std::string_view message) {
  // ShowError tests the stack count and the heap itself before it pushes, so a full stack does not
  // lead back into this stop.
  ShowError(message);
  // Attribute and full window are set before the clear, which fills only the current window and in
  // the current attribute.
  console::RestoreStartAttribute();
  FullScreenWindow();
  console::ClearWindow();
  console::Stop(0);
}

[[noreturn]] void StackFullStop() {
  support::Text79 message("Mehr als ");
  message.Append(support::RealToText(kStackCapacity, 3, 0).View());
  message.Append(" Bild(er) auf dem Heap. Programm wird abgebrochen!");
  StopAfterError(message.View());
}

[[noreturn]] void HeapShortStop() {
  // \x81 is the u umlaut in code page 437. The g after it is no hex digit, so the escape ends
  // there.
  StopAfterError(" Nicht gen\x81gend Speicherplatz auf dem Heap. Programm wird abgebrochen!");
}

}  // namespace

// Bounds are judged by their low bytes: 257 passes as 1, while 256 becomes 0 and is refused. A
// refused call changes neither the console's window nor WindowBounds, so the two stay in step.
void SetWindow(int left, int top, int right, int bottom) {
  const std::uint8_t l = Byte(left), t = Byte(top), r = Byte(right), b = Byte(bottom);
  if (!support::InRange(1, 80, l) || !support::InRange(1, 25, t) ||
      !support::InRange(1, 80, r) || !support::InRange(1, 25, b) || l > r || t > b) {
    return;
  }
  console::DefineWindow(l, t, r, b);
  // Both edges belong to the window, hence the + 1: columns 1 to 80 give a width of 80.
  WindowBounds = {l, t, r, b, static_cast<std::uint8_t>(r - l + 1),
                  static_cast<std::uint8_t>(b - t + 1)};
}

void FullScreenWindow() { SetWindow(1, 1, 80, 25); }

void GetWindowAndCursor(std::uint8_t& left, std::uint8_t& top, std::uint8_t& right,
                        std::uint8_t& bottom, std::uint8_t& column, std::uint8_t& row) {
  left = WindowBounds.Left;
  top = WindowBounds.Top;
  right = WindowBounds.Right;
  bottom = WindowBounds.Bottom;
  column = Byte(console::CursorColumn());
  row = Byte(console::CursorRow());
}

// The window comes first because the cursor position is relative to it. If SetWindow refuses the
// bounds, the cursor is still moved, within the window that stayed current.
void SetWindowAndCursor(int left, int top, int right, int bottom, int column, int row) {
  SetWindow(left, top, right, bottom);
  console::MoveCursor(Byte(column), Byte(row));
}

void SaveScreenTo(console::ScreenImage& image) { console::ReadScreenImage(image); }

void RestoreScreenFrom(const console::ScreenImage& image, bool reset_window) {
  console::WriteScreenImage(image);
  if (reset_window) FullScreenWindow();
}

void PushScreen() {
  // Both checks stop the run on failure and come before Count is raised, so Count never includes
  // an entry without an image.
  if (ScreenStack.Count >= kStackCapacity) StackFullStop();
  EnsureHeap(static_cast<std::int32_t>(console::kScreenImageSize));
  ++ScreenStack.Count;
  // Count is taken after the increment: the first push makes it 1 and uses index 0.
  const std::size_t entry = ScreenStack.Count - 1u;
  ScreenStack.SavedCursors[entry] = {Byte(console::CursorColumn()), Byte(console::CursorRow())};
  ScreenStack.Images[entry] = std::make_unique<console::ScreenImage>();
  SaveScreenTo(*ScreenStack.Images[entry]);
}

void PopScreen() {
  if (ScreenStack.Count == 0) return;
  const std::size_t entry = ScreenStack.Count - 1u;
  // Puts back the picture but not the window; a caller that changed the window restores it itself,
  // as ShowError does with SetWindowAndCursor.
  RestoreScreenFrom(*ScreenStack.Images[entry], false);
  ScreenStack.Images[entry].reset();
  // Relative to the window current now, which may not be the push's.
  console::MoveCursor(ScreenStack.SavedCursors[entry].Column, ScreenStack.SavedCursors[entry].Row);
  --ScreenStack.Count;
}

// Answers for this moment only, since the trial block is given back before the return. The
// simulated shortage is tested first and so refuses even a size of zero.
bool HeapHolds(std::int32_t size) {
  if (windowState.SimulateHeapShortage) return false;
  // malloc may return null for a size of zero, which would look like a shortage.
  if (size <= 0) return true;
  // Through a volatile pointer so the trial allocation is really made.
  void* volatile block = std::malloc(static_cast<std::size_t>(size));
  const bool held = block != nullptr;
  std::free(block);
  return held;
}

void EnsureHeap(std::int32_t size) {
  if (!HeapHolds(size)) HeapShortStop();
}

// Clears the area, records the slot, draws the frame, and leaves the interior as the current
// window. A slot outside 1 to 25 returns before anything is changed or drawn.
void OpenFramedWindow(int slot, int left, int top, int right, int bottom, int kind,
                      std::uint8_t foreground, std::uint8_t background, std::string_view title,
                      std::string_view footer) {
  support::Text79 title_copy(title);
  support::Text79 footer_copy(footer);
  const std::uint8_t number = Byte(slot);
  if (!support::InRange(1, kWindowSlots, number)) return;
  windowState.WindowOpen[number - 1u] = true;
  // Works on the by-value parameters, so the table below records the corrected pair, not the one
  // asked for.
  ValidateColours(foreground, background);
  // Set directly: the window's colours do not become CurrentColours.
  console::SetForeground(foreground);
  console::SetBackground(background);
  SetWindow(left, top, right, bottom);
  console::ClearWindow();
  // The frame's coordinates are screen positions, so the full window has to be current while it is
  // drawn.
  FullScreenWindow();
  std::uint8_t frame_kind = Byte(kind);
  if (!support::InRange(0, 2, frame_kind)) frame_kind = 0;
  // One below the frame's own limit, so a kept title is always drawn.
  const int room = Byte(right) - Byte(left) - 3;
  // With left 10 and right 30 the room is 17: a title of 17 characters is kept, one of 18 is
  // emptied whole, not cut. The table then records it as empty too.
  if (static_cast<int>(title_copy.Length()) > room) title_copy.Assign({});
  if (static_cast<int>(footer_copy.Length()) > room) footer_copy.Assign({});
  windowState.WindowTable[number - 1u] = {Byte(left), Byte(top), Byte(right), Byte(bottom),
                                          frame_kind, foreground, background, 1, 1,
                                          title_copy, footer_copy};
  switch (frame_kind) {
    case 1:
      DrawFrame(left, top, right, bottom, 196, false, title_copy.View(), footer_copy.View());
      break;
    case 2:
      DrawFrame(left, top, right, bottom, 205, false, title_copy.View(), footer_copy.View());
      break;
    default:
      // Kind 0 has no lines; title and footer stand alone on the top and bottom rows, in the
      // window's colours.
      WriteCentred(left + 1, right - 1, top, title_copy.View(), false, false);
      WriteCentred(left + 1, right - 1, bottom, footer_copy.View(), false, false);
      break;
  }
  // A window with no interior, such as columns 10 to 11, gives a left bound above the right one.
  // SetWindow refuses that, and the full screen stays current.
  SetWindow(left + 1, top + 1, right - 1, bottom - 1);
}

void InitWindows() {
  FullScreenWindow();
  // Only the open marks are cleared; WindowTable and the saved screens keep what they hold.
  windowState.WindowOpen.fill(false);
}

}  // namespace screen
