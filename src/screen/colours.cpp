// The colour pair in force and the checks every requested pair goes through.
#include "screen/colours.h"

#include "console/console.h"
#include "support/conversions.h"

namespace screen {

bool IsColourAdapter() { return console::IsColourDisplay(); }

void AdaptColours() {
  if (IsColourAdapter()) return;
  ColourRequest.Foreground = 0;
  ColourRequest.Background = 15;
}

void ResetColourPair(std::uint8_t& foreground, std::uint8_t& background) {
  foreground = 15;
  background = 0;
}

// The order matters: a foreground put right to 15 can then equal the
// background and so reset the pair.
void ValidateColours(std::uint8_t& foreground, std::uint8_t& background) {
  if (!support::InRange(0, 15, foreground)) foreground = 15;
  if (!support::InRange(0, 15, background)) background = 0;
  if (foreground == background) ResetColourPair(foreground, background);
  if (!IsColourAdapter()) ResetColourPair(foreground, background);
}

void ApplyColours(std::uint8_t foreground, std::uint8_t background, bool clear) {
  ValidateColours(foreground, background);
  CurrentColours.Foreground = foreground;
  CurrentColours.Background = background;
  UseCurrentColours();
  if (clear) console::ClearWindow();
}

void UseCurrentColours() {
  console::SetForeground(CurrentColours.Foreground);
  console::SetBackground(CurrentColours.Background);
}

void SwapColours() {
  console::SetBackground(CurrentColours.Foreground);
  console::SetForeground(CurrentColours.Background);
}

void UnswapColours() {
  console::SetBackground(CurrentColours.Background);
  console::SetForeground(CurrentColours.Foreground);
}

void BlinkForeground() {
  console::SetForeground(static_cast<std::uint8_t>(CurrentColours.Foreground + 128));
}

void PlainForeground() { console::SetForeground(CurrentColours.Foreground); }

// The start pair is made current without the check, so the start screen is
// black on light grey on every adapter.
void InitColours() {
  CurrentColours.Foreground = 0;
  CurrentColours.Background = 15;
  UseCurrentColours();
  console::ClearWindow();
}

void ChangeColours(int foreground, int background, bool clear) {
  ColourRequest.Foreground = static_cast<std::int16_t>(foreground);
  ColourRequest.Background = static_cast<std::int16_t>(background);
  AdaptColours();
  ApplyColours(static_cast<std::uint8_t>(ColourRequest.Foreground & 0xFF),
               static_cast<std::uint8_t>(ColourRequest.Background & 0xFF), clear);
}

}  // namespace screen
