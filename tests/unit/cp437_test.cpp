#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "console/cp437.h"

namespace {

TEST(Cp437, EveryByteButBlankRoundTripsThroughUnicode) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t cp = console::Cp437ToUnicode(byte);
    EXPECT_TRUE(seen.insert(cp).second) << "glyph used twice, byte " << b;
    ASSERT_EQ(console::UnicodeToCp437(cp), byte) << "byte " << b;
  }
  // Byte 0 shows as a blank; a typed blank is the space, not 0.
  EXPECT_EQ(console::Cp437ToUnicode(0), U' ');
  EXPECT_EQ(console::UnicodeToCp437(U' '), 32);
}

TEST(Cp437, ControlBytesShowAsGlyphsNeverAsControls) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  for (const Case& c : {Case{1, U'\u263A'}, Case{7, U'\u2022'}, Case{10, U'\u25D9'},
                        Case{13, U'\u266A'}, Case{27, U'\u2190'}, Case{31, U'\u25BC'},
                        Case{127, U'\u2302'}, Case{0xCD, U'\u2550'}, Case{0x81, U'\u00FC'},
                        Case{0xE1, U'\u00DF'}, Case{0xFF, U'\u00A0'}}) {
    EXPECT_EQ(console::Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
  }
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = console::Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "byte " << b;
  }
}

TEST(Cp437, TypedCharactersFindTheirByte) {
  EXPECT_EQ(console::UnicodeToCp437(U'\u00F1'), 164);  // ñ
  EXPECT_EQ(console::UnicodeToCp437(U'\u00FC'), 129);  // ü
  EXPECT_EQ(console::UnicodeToCp437(U'\u00DF'), 225);  // ß
  EXPECT_EQ(console::UnicodeToCp437(U'a'), 'a');
  EXPECT_EQ(console::UnicodeToCp437(U'\u20AC'), std::nullopt);  // € has no byte
  EXPECT_EQ(console::UnicodeToCp437(U'\u00E3'), std::nullopt);  // ã neither
}

TEST(Cp437, AsciiFormsArePrintableAndBoxesUseLineDrawing) {
  for (int b = 0; b < 256; ++b) {
    const console::AsciiGlyph g = console::Cp437ToAscii(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(g.ch >= 0x20 && g.ch < 0x7F) << "byte " << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(g.ch, b);
      EXPECT_FALSE(g.line_drawing);
    }
  }
  struct Case {
    std::uint8_t byte;
    char ch;
    bool line_drawing;
  };
  for (const Case& c : {Case{0xC9, 'l', true}, Case{0xBB, 'k', true}, Case{0xC8, 'm', true},
                        Case{0xBC, 'j', true}, Case{0xCD, 'q', true}, Case{0xBA, 'x', true},
                        Case{0xC5, 'n', true}, Case{0xB1, 'a', true}, Case{0x81, 'u', false},
                        Case{0x8E, 'A', false}, Case{0x1B, '<', false}, Case{0, ' ', false}}) {
    const console::AsciiGlyph g = console::Cp437ToAscii(c.byte);
    EXPECT_EQ(g.ch, c.ch) << int(c.byte);
    EXPECT_EQ(g.line_drawing, c.line_drawing) << int(c.byte);
  }
}

}  // namespace
