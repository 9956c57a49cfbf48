// Lines, frames and text on the current window.
#include "screen/drawing.h"

#include <cmath>

#include "console/console.h"
#include "screen/colours.h"
#include "support/len_string.h"

namespace screen {

namespace {

struct FrameSet {
  std::uint8_t top_left, top_right, bottom_left, bottom_right;
  std::uint8_t top, bottom, left, right;
};

FrameSet FrameFor(std::uint8_t style) {
  switch (style) {
    case 205: return {201, 187, 200, 188, 205, 205, 186, 186};
    case 220: return {220, 220, 223, 223, 220, 223, 221, 222};
    case 254: return {254, 254, 254, 254, 254, 254, 254, 254};
    default: return {218, 191, 192, 217, 196, 196, 179, 179};
  }
}

void PutChar(int column, int row, std::uint8_t character) {
  console::MoveCursor(Byte(column), Byte(row));
  console::WriteChar(character);
}

// A title or footer that leaves no edge cell before the right corner is
// dropped whole.
void WriteFrameText(int left, int right, int row, std::uint8_t colour,
                    const support::Text79& text) {
  const int length = static_cast<int>(text.Length());
  if (length == 0 || length > right - left - 2) return;
  WriteInColour(left + (right - left) / 2 - length / 2, row, colour, text.View());
}

}  // namespace

void DrawHorizontal(int column, int row, int count, std::uint8_t character) {
  console::MoveCursor(Byte(column), Byte(row));
  for (int i = 0; i < Byte(count); ++i) console::WriteChar(character);
}

void DrawVertical(int column, int row, int count, std::uint8_t character) {
  const int first = Byte(row);
  for (int r = first; r < first + Byte(count); ++r) PutChar(column, r, character);
}

void ClearSpan(int column, int row, int count) { DrawHorizontal(column, row, count, 32); }

void DrawFrame(int left, int top, int right, int bottom, std::uint8_t style, bool clear,
               std::string_view title, std::string_view footer) {
  const support::Text79 title_copy(title);
  const support::Text79 footer_copy(footer);
  left = Byte(left);
  top = Byte(top);
  right = Byte(right);
  bottom = Byte(bottom);
  const FrameSet set = FrameFor(style);
  if (clear) console::ClearWindow();
  PutChar(left, top, set.top_left);
  PutChar(left, bottom, set.bottom_left);
  PutChar(right, top, set.top_right);
  PutChar(right, bottom, set.bottom_right);
  DrawHorizontal(left + 1, top, right - left - 1, set.top);
  DrawHorizontal(left + 1, bottom, right - left - 1, set.bottom);
  DrawVertical(left, top + 1, bottom - top - 1, set.left);
  DrawVertical(right, top + 1, bottom - top - 1, set.right);
  WriteFrameText(left, right, top, TitleColour, title_copy);
  WriteFrameText(left, right, bottom, FooterColour, footer_copy);
}

void WriteAt(int column, int row, std::string_view text) {
  const support::Text79 copy(text);
  console::MoveCursor(Byte(column), Byte(row));
  console::WriteText(copy.View());
}

void WriteCentred(int from_column, int to_column, int row, std::string_view text, bool inverse,
                  bool blinking) {
  const support::Text79 copy(text);
  const int from = Byte(from_column);
  const int to = Byte(to_column);
  // Both halves in floating point, the difference truncated toward zero: a
  // text wider than the span can land left of the window and is then written
  // where the cursor stands.
  const double offset = (to - from) / 2.0 - static_cast<double>(copy.Length()) / 2.0;
  const int column = from + static_cast<int>(std::trunc(offset));
  if (inverse) SwapColours();
  if (blinking) BlinkForeground();
  WriteAt(column, row, copy.View());
  if (inverse) UnswapColours();
  if (blinking) PlainForeground();
}

void WriteInColour(int column, int row, std::uint8_t colour, std::string_view text) {
  const support::Text79 copy(text);
  // A colour equal to the background would be invisible, and a monochrome
  // adapter cannot show it: both keep the current attribute.
  if (colour != CurrentColours.Background && IsColourAdapter()) {
    console::SetForeground(colour);
    WriteAt(column, row, copy.View());
    console::SetForeground(CurrentColours.Foreground);
  } else {
    WriteAt(column, row, copy.View());
  }
}

}  // namespace screen
