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

// A path as the system gives it: the folder in UTF-8, a vehicle's name in
// raw CP437 bytes, sometimes bytes that are no UTF-8 at all.
TEST(Cp437, SystemTextsForTheScreenAndForStandardError) {
  struct Case {
    const char* name;
    std::string text;
    std::string screen;  // CP437 bytes
    std::string utf8;    // for standard error
  };
  const Case cases[] = {
      {"ascii", "/srv/fleet/AB12.Trm", "/srv/fleet/AB12.Trm", "/srv/fleet/AB12.Trm"},
      {"umlauts in UTF-8", "/Fuhrpark-S\xc3\xbc" "d/\xc3\x84" "\xc3\x9f", "/Fuhrpark-S\x81" "d/\x8e\xe1",
       "/Fuhrpark-S\xc3\xbc" "d/\xc3\x84\xc3\x9f"},
      {"no CP437 byte: euro, CJK, emoji", "a\xe2\x82\xac" "b\xe6\x97\xa5" "c\xf0\x9f\x9a\x97", "a?b?c?",
       "a\xe2\x82\xac" "b\xe6\x97\xa5" "c\xf0\x9f\x9a\x97"},
      {"raw CP437 vehicle name", "/f/S\x9a" "D-3.Trm", "/f/S\x9a" "D-3.Trm", "/f/S\xc3\x9c" "D-3.Trm"},
      {"cut and overlong sequences stay bytes", "\xc3" "x\xe2\x82" "\xc0\xaf", "\xc3" "x\xe2\x82\xc0\xaf",
       "\xe2\x94\x9c" "x\xce\x93\xc3\xa9\xe2\x94\x94\xc2\xbb"},
      {"surrogate and past U+10FFFF", "\xed\xa0\x80\xf4\x90\x80\x80", "\xed\xa0\x80\xf4\x90\x80\x80",
       "\xcf\x86\xc3\xa1\xc3\x87\xe2\x8c\xa0\xc3\x89\xc3\x87\xc3\x87"},
      {"controls never act on standard error", "a\x1b[2Jb\n\xc2\x85", "a\x1b[2Jb\n?",
       "a\xe2\x86\x90[2Jb\xe2\x97\x99\xe2\x94\xac\xc3\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console::SystemTextToCp437(c.text), c.screen);
    EXPECT_EQ(console::SystemTextToUtf8(c.text), c.utf8);
  }
}

// Names from disk reach a terminal as text, never as controls.
TEST(Cp437, ShownNamesAreTextWithoutControls) {
  const struct {
    std::string on_disk, shown;
  } cases[] = {
      {"S\xC3\x9C" "D-3.TRM", "S\xC3\x9C" "D-3.TRM"},  // UTF-8 stays
      {"S\x9A" "D-3.TRM", "S\xC3\x9C" "D-3.TRM"},      // raw CP437 read as such
      {"A\x1B[2J.TRM", "A?[2J.TRM"},                   // ESC
      {"A\xC2\x9B" "2J", "A?2J"},                      // the C1 control CSI
      {"\xE0\x80\x80", "\xCE\xB1\xC3\x87\xC3\x87"},  // overlong, so no UTF-8: CP437 "αÇÇ"
  };
  for (const auto& c : cases) EXPECT_EQ(console::ShownName(c.on_disk), c.shown) << c.on_disk;
}

}  // namespace
