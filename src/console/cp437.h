// Code page 437: the one table between its bytes and Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

void AppendUtf8(std::string& out, char32_t code_point);
// The UTF-8 character at the start of bytes. Partial: the bytes end inside
// it. Invalid: none starts here; length is how many bytes to pass over
// (an overlong form, a surrogate or a stray byte).
struct Utf8Char {
  enum class Status { kComplete, kPartial, kInvalid };
  Status status;
  char32_t code_point;
  std::size_t length;
};
Utf8Char ReadUtf8(std::string_view bytes);
// A file name as a Linux folder spells it: ASCII bytes as they are, the
// others as the UTF-8 of their glyphs.
std::string Cp437NameToUtf8(std::string_view bytes);
// Every byte as the UTF-8 of its glyph, control bytes included, so stored
// text can be shown without ever acting on a terminal.
std::string Cp437ToGlyphText(std::string_view bytes);

// A text the system gave (a path: the folder's part as the system spells it,
// normally UTF-8, a vehicle's part in CP437 bytes) for the CP437 screen:
// every UTF-8 character becomes its CP437 byte, or "?" when code page 437
// has none; a byte that begins no UTF-8 character is already CP437.
std::string SystemTextToCp437(std::string_view text);
// The same text for standard error in UTF-8: UTF-8 characters as they are,
// every other byte, and every control byte, as the UTF-8 of its CP437 glyph,
// so the line can never act on a terminal.
std::string SystemTextToUtf8(std::string_view text);
// A file name or path as bytes from disk, for a line on a terminal: valid
// UTF-8 stays (controls become "?"), anything else is read as CP437.
std::string ShownName(std::string_view on_disk);

}  // namespace console
