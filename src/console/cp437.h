// Code page 437: the one table between its bytes and Unicode.
#pragma once

#include <cstdint>
#include <optional>

namespace console {

// 0 shows as a blank, 1-31 as the PC's glyphs, 127 as a house.
char32_t Cp437ToUnicode(std::uint8_t byte);
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// For a terminal without UTF-8: the nearest ASCII character, or a DEC
// line-drawing character when line_drawing is set.
struct AsciiGlyph {
  char ch;
  bool line_drawing;
};
AsciiGlyph Cp437ToAscii(std::uint8_t byte);

}  // namespace console
