/*
 * Converts between CP437 bytes, Unicode, UTF-8 and the forms a terminal without UTF-8 can draw.
 * The conversions rest on kUnicode: Cp437ToUnicode indexes it, while UnicodeToCp437 goes the other
 * way through a table built from it at compile time, or by a search. ReadUtf8 and AppendUtf8 do
 * the UTF-8 work for the text functions at the end, which differ in how they treat control
 * characters and bytes that are not UTF-8. Nothing here keeps state between calls.
 */
#include "console/cp437.h"

#include <array>

namespace console {
namespace {

// Every byte's glyph. Bytes 0-31 and 127 are shown as the PC's display
// adapter draws them, not as controls, so nothing written can steer the
// terminal.
constexpr std::array<char32_t, 256> kUnicode = {
    // 0x00
    U' ', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    // 0x10
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~',
    U'\u2302',
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// A short initializer list would leave the last entries zero.
static_assert(kUnicode[255] == U'\u00A0' && kUnicode[127] == U'\u2302');

// The nearest ASCII form of every byte; '\0' marks the bytes that have a DEC
// special-graphics form instead (kDec below). Never a control character.
constexpr char kAscii[] =
    " oO*****#oO**dd*><|!PS-|^v><L-^v"  // 0x00-0x1F
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 0x80-0x9F
    "aiounNao?--%%!<>"                  // 0xA0-0xAF
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 0xB0-0xBF
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 0xC0-0xCF
    "\0\0\0\0\0\0\0\0\0\0\0#####"       // 0xD0-0xDF
    "asGpSsutFOOd8fen"                  // 0xE0-0xEF
    "=\0\0\0||/~\0..vn2# ";             // 0xF0-0xFF
// 256 entries and the literal's closing zero. The count catches a lost or extra character, which
// would shift the form of each later byte.
static_assert(sizeof(kAscii) == 257);

// One byte and the letter that draws it while the terminal's DEC special-graphics set is switched
// on.
struct DecForm {
  std::uint8_t byte;
  char ch;
};
// Single and double lines both map to DEC's single lines; shades to its
// checkerboard.
constexpr DecForm kDec[] = {
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xB3, 'x'}, {0xB4, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xB7, 'k'}, {0xB8, 'k'}, {0xB9, 'u'}, {0xBA, 'x'}, {0xBB, 'k'}, {0xBC, 'j'}, {0xBD, 'j'},
    {0xBE, 'j'}, {0xBF, 'k'}, {0xC0, 'm'}, {0xC1, 'v'}, {0xC2, 'w'}, {0xC3, 't'}, {0xC4, 'q'},
    {0xC5, 'n'}, {0xC6, 't'}, {0xC7, 't'}, {0xC8, 'm'}, {0xC9, 'l'}, {0xCA, 'v'}, {0xCB, 'w'},
    {0xCC, 't'}, {0xCD, 'q'}, {0xCE, 'n'}, {0xCF, 'v'}, {0xD0, 'v'}, {0xD1, 'w'}, {0xD2, 'w'},
    {0xD3, 'm'}, {0xD4, 'm'}, {0xD5, 'l'}, {0xD6, 'l'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xD9, 'j'},
    {0xDA, 'l'}, {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'},
};

// C0 controls, DEL and the C1 range 0x80-0x9F, which some terminals obey just like escape
// sequences.
bool IsControl(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0); }

}  // namespace

// The table has an entry for each value of a byte, so no range check is needed.
char32_t Cp437ToUnicode(std::uint8_t byte) { return kUnicode[byte]; }

namespace {

// The byte of each Latin-1 letter and sign the code page holds (0: none),
// so that the umlauts of every German name are found without a search.
constexpr std::array<std::uint8_t, 256> kLatin1Byte = [] {
  // Zero can stand for "none" because the loop below never stores byte 0.
  std::array<std::uint8_t, 256> table{};
  // From byte 1, the first byte of a sign wins, as in the search below.
  for (unsigned byte = 1; byte < 256; ++byte) {
    const char32_t sign = kUnicode[byte];
    // Byte 0x81 holds U+00FC, so table[0xFC] becomes 0x81.
    if (sign >= 0x80 && sign < 0x100 && table[sign] == 0) table[sign] = static_cast<std::uint8_t>(byte);
  }
  return table;
}();

}  // namespace

// ASCII passes unchanged, controls included, so this is no exact inverse of Cp437ToUnicode: U+0007
// gives byte 7, but byte 7 gives U+2022, and U+2022 gives 7 again.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  if (code_point < 0x100) {
    // A zero entry ends the matter without a search: U+00A9 is not in the code page, so it yields
    // nullopt.
    if (const std::uint8_t byte = kLatin1Byte[code_point]) return byte;
    return std::nullopt;
  }
  // Byte 0 shows as a blank, but a typed blank is byte 32; start at 1.
  for (unsigned byte = 1; byte < 256; ++byte) {
    // Reached from U+0100 upwards, mainly for line drawing, Greek and symbols: U+2500 is found at
    // byte 0xC4.
    if (kUnicode[byte] == code_point) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

// When line_drawing is set, ch means something only in the DEC set: 0xC9 gives 'l', a top-left
// corner there but a plain letter in ASCII.
AsciiGlyph Cp437ToAscii(std::uint8_t byte) {
  if (kAscii[byte] != '\0') return {kAscii[byte], false};
  for (const DecForm& form : kDec) {
    if (form.byte == byte) return {form.ch, true};
  }
  // Each '\0' in kAscii has its kDec entry at present; this answer covers a byte marked in one
  // table and forgotten in the other.
  return {'?', false};
}

// The caller must pass a valid code point, as surrogates and values above 0x10FFFF are not
// checked. The lead byte tells the length and each further byte carries six bits: U+2500 becomes
// E2 94 80.
void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

Utf8Char ReadUtf8(std::string_view bytes) {
  using Status = Utf8Char::Status;
  // A partial result has length 0, so a caller that skips by length alone would never advance.
  if (bytes.empty()) return {Status::kPartial, 0, 0};
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Status::kComplete, lead, 1};
  // 0x80-0xBF only continue a character, 0xC0 and 0xC1 could only start overlong forms, and leads
  // from 0xF5 would pass U+10FFFF.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0) return {Status::kInvalid, 0, 1};
  // Keeps the lead's payload bits: five, four or three for a length of two, three or four.
  char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    if (k == bytes.size()) return {Status::kPartial, 0, 0};
    const auto b = static_cast<std::uint8_t>(bytes[k]);
    // Length k passes over the lead and the good bytes after it but not the offending one, which
    // may start a character: in E2 94 41 two bytes go and 'A' is read next.
    if ((b & 0xC0) != 0x80) return {Status::kInvalid, 0, k};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest code point that needs each length, indexed by length; anything below it is overlong,
  // such as E0 80 80.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {Status::kInvalid, 0, length};
  }
  return {Status::kComplete, cp, length};
}

// ASCII control bytes stay as they are, since the result must match the spelling on disk; use
// Cp437ToGlyphText or ShownName for display.
std::string Cp437NameToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out;
}

// Byte 0x1B comes out as the arrow U+2190, not as an escape.
std::string Cp437ToGlyphText(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string SystemTextToCp437(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const Utf8Char character = ReadUtf8(text);
    // Partial counts as not UTF-8 too, since no more bytes will come. One byte is taken, not
    // character.length, which may be 0.
    if (character.status != Utf8Char::Status::kComplete) {
      out += text[0];  // no UTF-8 here: the byte is CP437 already
      text.remove_prefix(1);
      continue;
    }
    const std::optional<std::uint8_t> byte = UnicodeToCp437(character.code_point);
    out += byte ? static_cast<char>(*byte) : '?';
    text.remove_prefix(character.length);
  }
  return out;
}

std::string SystemTextToUtf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const Utf8Char character = ReadUtf8(text);
    // A control goes byte by byte through the other branch, even when it is valid UTF-8: C2 85
    // becomes the glyphs of 0xC2 and 0x85.
    if (character.status == Utf8Char::Status::kComplete && !IsControl(character.code_point)) {
      out.append(text.substr(0, character.length));
      text.remove_prefix(character.length);
    } else {
      AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(text[0])));
      text.remove_prefix(1);
    }
  }
  return out;
}

std::string ShownName(std::string_view on_disk) {
  std::string out;
  for (std::string_view rest = on_disk; !rest.empty();) {
    const Utf8Char character = ReadUtf8(rest);
    // One bad byte decides for the whole name: what was gathered in out is dropped and the name is
    // read again from its start as CP437. SystemTextToUtf8 decides character by character instead.
    if (character.status != Utf8Char::Status::kComplete) return Cp437ToGlyphText(on_disk);
    // A C1 control takes two bytes in UTF-8 but gives a single "?".
    out.append(IsControl(character.code_point) ? std::string_view("?") : rest.substr(0, character.length));
    rest.remove_prefix(character.length);
  }
  return out;
}

}  // namespace console
