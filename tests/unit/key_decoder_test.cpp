#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/key_decoder.h"

namespace {

using console::KeyDecoder;
using console::KeyEvent;

// Events as text: "c97" a character code, "s59" code 0 with scan 59,
// "brk" a break; separated by blanks.
std::string Describe(KeyDecoder& decoder) {
  std::string out;
  KeyEvent event{};
  while (decoder.Poll(event)) {
    if (!out.empty()) out += ' ';
    if (event.kind == KeyEvent::Kind::kBreak) {
      out += "brk";
    } else if (event.kind != KeyEvent::Kind::kKey) {
      out += "other";
    } else if (event.key.code == 0) {
      out += "s" + std::to_string(event.key.scan);
    } else {
      out += "c" + std::to_string(event.key.code);
    }
  }
  return out;
}

// All bytes at once, then a quiet spell.
std::string DecodeBurst(const std::string& bytes, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  for (const char ch : bytes) decoder.Feed(static_cast<std::uint8_t>(ch));
  decoder.Elapse(KeyDecoder::kEscapeTimeoutMs);
  return Describe(decoder);
}

// One byte per read, each just inside the time-out.
std::string DecodeSlowly(const std::string& bytes) {
  KeyDecoder decoder(true);
  std::string out;
  for (const char ch : bytes) {
    decoder.Feed(static_cast<std::uint8_t>(ch));
    decoder.Elapse(KeyDecoder::kEscapeTimeoutMs - 1);
    const std::string now = Describe(decoder);
    if (!now.empty()) out += (out.empty() ? "" : " ") + now;
  }
  decoder.Elapse(KeyDecoder::kEscapeTimeoutMs);
  const std::string rest = Describe(decoder);
  if (!rest.empty()) out += (out.empty() ? "" : " ") + rest;
  return out;
}

struct KeyRow {
  const char* key;
  std::vector<std::string> spellings;
  std::string expected;
};

const std::vector<KeyRow>& KeyRows() {
  static const std::vector<KeyRow> rows = {
      {"F1", {"\x1bOP", "\x1b[11~", "\x1b[[A"}, "s59"},
      {"F2", {"\x1bOQ", "\x1b[12~", "\x1b[[B"}, "s60"},
      {"F3", {"\x1bOR", "\x1b[13~", "\x1b[[C"}, "s61"},
      {"F4", {"\x1bOS", "\x1b[14~", "\x1b[[D"}, "s62"},
      {"F5", {"\x1b[15~", "\x1b[[E"}, "s63"},
      {"F6", {"\x1b[17~"}, "s64"},
      {"F9", {"\x1b[20~"}, "s67"},
      {"F10", {"\x1b[21~"}, "s68"},
      {"F11", {"\x1b[23~"}, "s133"},
      {"F12", {"\x1b[24~"}, "s134"},
      {"Shift+F1", {"\x1b[1;2P", "\x1bO2P"}, "s84"},
      {"Shift+F3", {"\x1b[1;2R", "\x1b[25~"}, "s86"},
      {"Shift+F5", {"\x1b[15;2~", "\x1b[28~"}, "s88"},
      {"Shift+F10", {"\x1b[21;2~", "\x1b[34~", "\x1b[21$"}, "s93"},
      {"Ctrl+F1", {"\x1b[1;5P", "\x1b[11^"}, "s94"},
      {"Ctrl+F5", {"\x1b[15;5~", "\x1b[15^"}, "s98"},
      {"Ctrl+F6", {"\x1b[17;5~"}, "s99"},
      {"Ctrl+F10", {"\x1b[21;5~"}, "s103"},
      {"Alt+F1", {"\x1b[1;3P", "\x1b\x1bOP"}, "s104"},
      {"Alt+F10", {"\x1b[21;3~", "\x1b\x1b[21~"}, "s113"},
      {"Ctrl+Alt+F2 counts as Alt", {"\x1b[1;7Q"}, "s105"},
      {"Alt+Q", {"\x1bq", "\x1bQ", "\x1b[113;3u"}, "s16"},
      {"Alt+P", {"\x1bp", "\x1bP"}, "s25"},
      {"Alt+A", {"\x1b" "a", "\x1b" "A", "\x1b[97;3u"}, "s30"},
      {"Alt+L", {"\x1bl"}, "s38"},
      {"Alt+Z", {"\x1bz"}, "s44"},
      {"Alt+M", {"\x1bm", "\x1bM"}, "s50"},
      {"Alt+1", {"\x1b" "1"}, "s120"},
      {"Alt+9", {"\x1b" "9"}, "s128"},
      {"Alt+0", {"\x1b" "0"}, "s129"},
      {"Alt+minus", {"\x1b-"}, "s130"},
      {"Alt+equals", {"\x1b="}, "s131"},
      {"Home", {"\x1b[1~", "\x1b[H", "\x1bOH", "\x1b[7~"}, "s71"},
      {"End", {"\x1b[4~", "\x1b[F", "\x1bOF", "\x1b[8~"}, "s79"},
      {"PgUp", {"\x1b[5~"}, "s73"},
      {"PgDn", {"\x1b[6~"}, "s81"},
      {"Ins", {"\x1b[2~"}, "s82"},
      {"Del", {"\x1b[3~", "\x1b[3;2~"}, "s83"},
      {"Up", {"\x1b[A", "\x1bOA", "\x1b[1;2A"}, "s72"},
      {"Down", {"\x1b[B", "\x1bOB"}, "s80"},
      {"Right", {"\x1b[C", "\x1bOC"}, "s77"},
      {"Left", {"\x1b[D", "\x1bOD", "\x1b[d"}, "s75"},
      {"Ctrl+Left", {"\x1b[1;5D", "\x1bOd", "\x1b[5D"}, "s115"},
      {"Ctrl+Right", {"\x1b[1;5C", "\x1bOc"}, "s116"},
      {"Ctrl+Home", {"\x1b[1;5H", "\x1b[1;5~", "\x1b[7^"}, "s119"},
      {"Ctrl+End", {"\x1b[1;5F", "\x1b[4;5~", "\x1b[8^"}, "s117"},
      {"Ctrl+PgDn", {"\x1b[6;5~", "\x1b[6^"}, "s118"},
      {"Ctrl+PgUp", {"\x1b[5;5~", "\x1b[5^"}, "s132"},
      {"Shift+Tab", {"\x1b[Z", "\x1b[9;2u", "\x1b[27;2;9~"}, "s15"},
      {"Backspace", {"\x7f", "\x08"}, "c8"},
      {"Enter", {"\r", "\n", "\x1bOM"}, "c13"},
      {"Tab", {"\t"}, "c9"},
      {"Escape", {"\x1b"}, "c27"},
      {"Ctrl+A", {"\x01", "\x1b[97;5u"}, "c1"},
      {"Ctrl+C", {"\x03"}, "brk"},
      {"letters and digits", {"a7Z"}, "c97 c55 c90"},
      {"keypad digit in application mode", {"\x1bOq"}, "c49"},
  };
  return rows;
}

TEST(KeyDecoder, EveryKeyInEachOfItsSpellings) {
  for (const KeyRow& row : KeyRows()) {
    for (const std::string& bytes : row.spellings) {
      SCOPED_TRACE(testing::Message() << row.key << " as " << testing::PrintToString(bytes));
      EXPECT_EQ(DecodeBurst(bytes), row.expected);
      // The same key again right behind: nothing of the first is left over.
      EXPECT_EQ(DecodeBurst(bytes + bytes), row.expected + " " + row.expected);
    }
  }
}

TEST(KeyDecoder, BytesArrivingOneByOneDecodeTheSame) {
  for (const KeyRow& row : KeyRows()) {
    for (const std::string& bytes : row.spellings) {
      SCOPED_TRACE(testing::Message() << row.key << " as " << testing::PrintToString(bytes));
      EXPECT_EQ(DecodeSlowly(bytes + "\r"), row.expected + " c13");
    }
  }
}

TEST(KeyDecoder, LoneEscapeIsToldByTheTimeOut) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.TimeoutMs(), -1);
  decoder.Feed(0x1b);
  EXPECT_EQ(decoder.TimeoutMs(), KeyDecoder::kEscapeTimeoutMs);
  decoder.Elapse(30);
  EXPECT_EQ(decoder.TimeoutMs(), KeyDecoder::kEscapeTimeoutMs - 30);
  decoder.Elapse(KeyDecoder::kEscapeTimeoutMs - 31);
  EXPECT_EQ(Describe(decoder), "");  // still waiting
  decoder.Elapse(1);
  EXPECT_EQ(Describe(decoder), "c27");
  EXPECT_EQ(decoder.TimeoutMs(), -1);

  // Each new byte starts the wait anew; a time-out in the middle of a
  // sequence cuts it off whole, and the bytes after it are keys again.
  decoder.Feed(0x1b);
  decoder.Elapse(KeyDecoder::kEscapeTimeoutMs - 1);
  decoder.Feed('[');
  decoder.Elapse(KeyDecoder::kEscapeTimeoutMs - 1);
  decoder.Feed('A');
  EXPECT_EQ(Describe(decoder), "s72");
  decoder.Feed(0x1b);
  decoder.Feed('[');
  decoder.Feed('1');
  decoder.Elapse(KeyDecoder::kEscapeTimeoutMs);
  decoder.Feed('~');
  EXPECT_EQ(Describe(decoder), "c126");
}

TEST(KeyDecoder, EscapeFollowedByOtherKeys) {
  struct Case {
    std::string bytes, expected;
  };
  const Case cases[] = {
      {"\x1b\x1b", "c27 c27"},
      {"\x1b\x03", "c27 brk"},  // a Ctrl-C right after Escape is not lost
      {"\x1b\r", "c27 c13"},
      {"\x1bO", "s24"},  // nothing after ESC O: Alt+O
      {"\x1b\x1b[A", "s152"},  // Alt+Up sent as ESC before the key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DecodeBurst(c.bytes), c.expected);
  }
}

TEST(KeyDecoder, TypedCharactersBecomeTheirCp437Code) {
  struct Case {
    std::string bytes;
    bool utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"\xc3\xb1", true, "c164"},                // ñ
      {"\xc3\xbc", true, "c129"},                // ü
      {"\xc3\x9f", true, "c225"},                // ß
      {"\xc2\xb0", true, "c248"},                // °
      {"\xc3\xa9\xe2\x82\xac", true, "c130"},    // é then €, which has no code
      {"\xe2\x86\x90" "a", true, "c97"},         // ← would be ESC: not a key
      {"\xf0\x9f\x98\x80" "b", true, "c98"},     // an emoji, dropped whole
      {"\xc3" "z", true, "c122"},                // a cut-off character
      {"\xc0\x80" "z", true, "c122"},            // never a valid start
      {"\xe0\x80\xa1" "z", true, "c122"},        // over-long form
      {"\xf1", false, "c164"},                   // Latin-1 ñ
      {"\xfc", false, "c129"},                   // Latin-1 ü
      {"\xa4", false, ""},                       // ¤ has no code
      // The PC's glyphs below 32 are typed characters too...
      {"\xc2\xa7", true, "c21"},                 // § (Shift+3 on a German keyboard)
      {"\xc2\xb6", true, "c20"},                 // ¶
      {"\xe2\x98\xba", true, "c1"},              // ☺
      {"\xe2\x96\xbc", true, "c31"},             // ▼
      {"\xa7", false, "c21"},                    // Latin-1 §
      // ...but not those that would act as break, Backspace, Tab, line
      // feed, Enter or Escape.
      {"\xe2\x99\xa5" "a", true, "c97"},         // ♥ = 3
      {"\xe2\x97\x98" "a", true, "c97"},         // ◘ = 8
      {"\xe2\x97\x8b" "a", true, "c97"},         // ○ = 9
      {"\xe2\x97\x99" "a", true, "c97"},         // ◙ = 10
      {"\xe2\x99\xaa" "a", true, "c97"},         // ♪ = 13
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DecodeBurst(c.bytes, c.utf8), c.expected);
  }
  // A character cut off by the time-out is dropped whole, not half-read.
  KeyDecoder decoder;
  decoder.Feed(0xc3);
  EXPECT_GE(decoder.TimeoutMs(), 0);
  decoder.Elapse(KeyDecoder::kEscapeTimeoutMs);
  decoder.Feed(0xb1);
  decoder.Feed('q');
  EXPECT_EQ(Describe(decoder), "c113");
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  const std::string unknown[] = {
      "\x1b[99~",           // no such key number
      "\x1b[1;5X",          // no such final
      "\x1b[<0;12;7M",      // a mouse report
      "\x1b[M bd",          // one in the old encoding: a click at column 66, row 68
      "\x1b[M`\xc3\xb1",    // wheel, with position bytes that look like UTF-8
      "\x1b[?1;2c",         // a device attributes answer
      "\x1b[2 q",           // with an intermediate byte
      "\x1b[[Z",            // Linux console form beyond F5
      "\x1bOZ",             // no such SS3 key
      "\x1b,",              // Alt with a key that has no code
      "\x1b[1;5",           // cut off by the time-out
      "\x1b[9;2v",
      "\x1b[" + std::string(40, '1') + "~",  // longer than any key
  };
  for (const std::string& bytes : unknown) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(DecodeBurst(bytes), "");
    EXPECT_EQ(DecodeBurst("a" + bytes), "c97");
    // What follows the sequence still counts. (The cut-off sequence takes
    // the next byte with it when it comes at once, so give it a pause.)
    KeyDecoder decoder;
    for (const char ch : bytes) decoder.Feed(static_cast<std::uint8_t>(ch));
    decoder.Elapse(KeyDecoder::kEscapeTimeoutMs);
    decoder.Feed('b');
    EXPECT_EQ(Describe(decoder), "c98");
  }
  // A control byte inside a sequence breaks it off and is read itself.
  EXPECT_EQ(DecodeBurst("\x1b[1;\x03z"), "brk c122");
}

}  // namespace
