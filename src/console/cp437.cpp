// Placeholder body until this module is written.
#include "console/cp437.h"
namespace console {
char32_t Cp437ToUnicode(std::uint8_t b) { return b; }
std::optional<std::uint8_t> UnicodeToCp437(char32_t) { return std::nullopt; }
AsciiGlyph Cp437ToAscii(std::uint8_t b) { return {static_cast<char>(b), false}; }
}  // namespace console
