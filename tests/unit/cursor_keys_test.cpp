#include <gtest/gtest.h>

#include <set>

#include "console/console.h"
#include "screen/cursor_keys.h"
#include "support/fake_terminal.h"

namespace {

using screen::KeyCode;
using screen::ReadKeyCode;

// The keyboard's rows: a run of keys with rising scan codes maps to a
// falling run of codes, first_code for first_scan.
struct KeyRow {
  const char* keys;
  int first_scan, last_scan, first_code, last_code;
};

const KeyRow kKeyRows[] = {
    {"F1..F10", 59, 68, 250, 241},
    {"Shift+F1..F10", 84, 93, 240, 231},
    {"Ctrl+F1..F5", 94, 98, 230, 226},
    {"Ctrl+F6..F10", 99, 103, 224, 220},
    {"Alt+F1..F10", 104, 113, 219, 210},
    {"Alt+QWERTYUIOP", 16, 25, 209, 200},
    {"Alt+ASDFGHJKL", 30, 38, 199, 191},
    {"Alt+ZXCVBNM", 44, 50, 190, 184},
    {"Alt+1..0", 120, 129, 183, 174},
    {"Home", 71, 71, 173, 173},
    {"PgUp", 73, 73, 172, 172},
    {"End", 79, 79, 171, 171},
    {"PgDn", 81, 81, 170, 170},
    {"Ctrl+Left", 115, 115, 169, 169},
    {"Ctrl+Right", 116, 116, 168, 168},
    {"Ctrl+End", 117, 117, 167, 167},
    {"Ctrl+PgDn", 118, 118, 166, 166},
    {"Ctrl+PrtSc", 114, 114, 165, 165},
    {"Ins", 82, 82, 163, 163},
    {"Del", 83, 83, 162, 162},
    {"Up", 72, 72, 161, 161},
    {"Down", 80, 80, 160, 160},
    {"Right", 77, 77, 159, 159},
    {"Left", 75, 75, 158, 158},
    {"Ctrl+Home", 119, 119, 157, 157},
};

TEST(ReadKeyCode, EveryKeyTableRow) {
  int rows = 0;
  for (const KeyRow& row : kKeyRows) {
    ASSERT_EQ(row.last_scan - row.first_scan, row.first_code - row.last_code) << row.keys;
    for (int scan = row.first_scan; scan <= row.last_scan; ++scan) {
      fake::FakeConsole fake;
      fake.TypeKey(0, static_cast<std::uint8_t>(scan));
      fake.TypeKey('x');
      EXPECT_EQ(ReadKeyCode(), row.first_code - (scan - row.first_scan))
          << row.keys << " scan " << scan;
      EXPECT_EQ(ReadKeyCode(), 'x') << "both bytes of " << row.keys << " consumed";
      ++rows;
    }
  }
  EXPECT_EQ(rows, 92);
}

TEST(MapExtendedKey, CodesFill157To250ExceptEscapeAnd225) {
  std::multiset<int> codes;
  for (int scan = 0; scan < 256; ++scan) {
    const KeyCode code = screen::MapExtendedKey(static_cast<std::uint8_t>(scan));
    if (code != 0) codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 92u);
  for (int code = 157; code <= 250; ++code) {
    const bool expected = code != 164 && code != 225;
    EXPECT_EQ(codes.count(code), expected ? 1u : 0u) << code;
  }
  // Scan codes without a row, the Escape key's own scan code 1 among them.
  for (int scan : {0, 1, 15, 27, 130, 131, 132, 164, 255}) {
    EXPECT_EQ(screen::MapExtendedKey(static_cast<std::uint8_t>(scan)), 0) << scan;
  }
}

TEST(ReadKeyCode, OrdinaryKeysAndTheirCollisions) {
  struct Case {
    const char* what;
    std::uint8_t code, scan;
    KeyCode expected;
  };
  const Case cases[] = {
      {"Escape", 27, 1, 164},
      {"typed \xA4 (n tilde)", 164, 0, 164},
      {"degree sign", 248, 0, 248},
      {"F3", 0, 61, 248},
      {"Enter", 13, 28, 13},
      {"Backspace", 8, 14, 8},
      {"Tab", 9, 15, 9},
      {"Shift+Tab", 0, 15, 0},
      {"Alt+minus", 0, 130, 0},
      {"scan code 27 is not Escape", 0, 27, 0},
      {"a", 'a', 30, 'a'},
      {"\x81", 0x81, 0, 0x81},
  };
  for (const Case& c : cases) {
    fake::FakeConsole fake;
    fake.TypeKey(c.code, c.scan);
    fake.TypeKey('z');
    EXPECT_EQ(ReadKeyCode(), c.expected) << c.what;
    EXPECT_EQ(ReadKeyCode(), 'z') << c.what << ": nothing left behind";
  }
}

TEST(WaitForKey, DropsOtherKeysWholeUntilTheCode) {
  fake::FakeConsole fake;
  fake.TypeKey('q');
  fake.TypeKey(13);
  fake.TypeKey(0, 59);   // F1
  fake.TypeKey(0, 164);  // an unlisted scan code that looks like the awaited code
  fake.TypeKey(0, 15);   // Shift+Tab
  fake.TypeKey(27);
  fake.TypeKey(0, 72);   // Up, after the awaited key
  screen::WaitForKey(screen::kEscapeKeyCode);
  EXPECT_EQ(ReadKeyCode(), 161);
}

TEST(WaitForKey, NeverReturnsWithoutTheCode) {
  fake::FakeConsole fake;
  fake.TypeKey('q');
  fake.TypeKey(0, 59);
  // The keys run out while waiting: the console's end of input stops the run.
  EXPECT_EQ(fake::RunUntilStop([] { screen::WaitForKey(screen::kEscapeKeyCode); }), 255);
}

TEST(Cursor, VisibleFromTheStartAndShownAgainWithTheStartShape) {
  fake::FakeConsole fake;
  EXPECT_TRUE(screen::CursorVisible()) << "before InitCursor";
  console::SetCursorShape({6, 7});
  screen::InitCursor();
  EXPECT_TRUE(screen::CursorVisible());
  EXPECT_EQ(screen::SavedCursorShape.Start, 6);
  EXPECT_EQ(screen::SavedCursorShape.End, 7);

  screen::HideCursor();
  EXPECT_FALSE(screen::CursorVisible());
  EXPECT_TRUE(console::CursorHidden());
  EXPECT_EQ(console::GetCursorShape().start, 0x20);
  EXPECT_EQ(console::GetCursorShape().end, 0);

  // A shape set in between is not what comes back.
  console::SetCursorShape({0, 13});
  screen::ShowCursor();
  EXPECT_TRUE(screen::CursorVisible());
  EXPECT_FALSE(console::CursorHidden());
  EXPECT_EQ(console::GetCursorShape().start, 6);
  EXPECT_EQ(console::GetCursorShape().end, 7);

  // Showing a visible cursor re-applies the start shape.
  console::SetCursorShape({2, 3});
  screen::ShowCursor();
  EXPECT_EQ(console::GetCursorShape().start, 6);
  EXPECT_EQ(console::GetCursorShape().end, 7);
}

TEST(Beep, OneToneOf200Milliseconds) {
  fake::FakeConsole fake;
  screen::Beep();
  EXPECT_EQ(fake.Tones(), 1);
  EXPECT_EQ(fake.PausedMilliseconds(), 200u);
}

}  // namespace
