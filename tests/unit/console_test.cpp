/*
 * Checks the console functions against a fake device: windows, wrapping and scrolling, colours,
 * tones, keys, when a picture is shown, how a run ends, and the date. A test builds the fake
 * first, acts through the console functions and then looks at the fake's cells and counters. The
 * fake's cells are addressed in screen coordinates, whereas the cursor is relative to the window.
 * Table tests build a new fake for each case, so window, cursor and colours start afresh. Calls
 * that end the run go through RunUntilStop, which hands the exit code back.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "console/files/clock.h"
#include "console/console.h"
#include "console/program_stop.h"
#include "support/fake_terminal.h"

namespace {

using console::CursorColumn;
using console::CursorRow;

// Fills the whole screen with one marker byte, so a test can see what a
// window operation left alone.
void FillScreen(char marker) {
  // An image holds a character byte and an attribute byte for each cell, hence the step of 2.
  // Writing an image ignores the window and neither scrolls nor moves the cursor, which writing
  // text could not promise.
  console::ScreenImage image;
  for (std::size_t i = 0; i < image.size(); i += 2) {
    image[i] = static_cast<std::uint8_t>(marker);
    image[i + 1] = 0x1E;
  }
  console::WriteScreenImage(image);
}

TEST(Console, StartsWithWholeScreenWindowAndGreyOnBlack) {
  fake::FakeConsole term;
  const console::Window w = console::CurrentWindow();
  EXPECT_EQ(w.x1, 1);
  EXPECT_EQ(w.y1, 1);
  EXPECT_EQ(w.x2, 80);
  EXPECT_EQ(w.y2, 25);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(console::TextAttribute(), 0x07);
  // 0x8E is 142, which sets colour 14 and the blink bit; with background 3 the attribute is 0xBE,
  // so the restore has every part of it to undo.
  console::SetForeground(0x8E);
  console::SetBackground(3);
  console::RestoreStartAttribute();
  EXPECT_EQ(console::TextAttribute(), 0x07);
}

TEST(Console, WritesWrapAtTheWindowEdgeAndScrollOnlyTheWindow) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    std::string text;
    // The window's rows afterwards and the cursor.
    std::vector<std::string> rows;
    int column, row;
  };
  // The cursor leaves a full row at once, not at the next character. In the 3 x 2 window
  // "abcdefgh" fills "abc" and "def", the 'f' scrolls "abc" away, and "gh" lands on row 2 with the
  // cursor in column 3.
  const Case cases[] = {
      {"fits", 10, 5, 13, 7, "ab", {"ab  ", "    ", "    "}, 3, 1},
      {"wraps to next row", 10, 5, 13, 7, "abcdef", {"abcd", "ef  ", "    "}, 3, 2},
      {"last column moves on at once", 10, 5, 13, 7, "abcd", {"abcd", "    ", "    "}, 1, 2},
      {"scrolls below the last row", 10, 5, 12, 6, "abcdefgh", {"def", "gh "}, 3, 2},
      {"bottom-right cell scrolls at once", 10, 5, 12, 6, "abcdef", {"def", "   "}, 1, 2},
      {"line feed at the bottom scrolls", 10, 5, 12, 6, "ab\r\n\r\nc", {"   ", "c  "}, 2, 2},
      {"one-cell window", 40, 12, 40, 12, "xyz", {" "}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeConsole term;
    // Markers go down before the window is defined, so a clear or scroll that reaches too far
    // shows up as a missing '.'.
    FillScreen('.');
    console::DefineWindow(c.x1, c.y1, c.x2, c.y2);
    // Colour 2 on background 1 makes the attribute 0x12 expected below, different from the
    // markers' 0x1E.
    console::SetForeground(2);
    console::SetBackground(1);
    console::ClearWindow();
    console::WriteText(c.text);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      const int row = c.y1 + static_cast<int>(r);
      EXPECT_EQ(term.Text(c.x1, row, c.x2 - c.x1 + 1), c.rows[r]) << "row " << row;
      // Every cell of the window, the scrolled-in blank ones too, is in the
      // current attribute.
      for (int col = c.x1; col <= c.x2; ++col) EXPECT_EQ(term.Attr(col, row), 0x12);
      // The neighbours left and right of the window are untouched.
      if (c.x1 > 1) {
        EXPECT_EQ(term.Char(c.x1 - 1, row), '.');
      }
      if (c.x2 < 80) {
        EXPECT_EQ(term.Char(c.x2 + 1, row), '.');
      }
    }
    // The rows just above and below must keep their markers too. The cases leave at least one
    // screen row on both sides of the window, and a new case has to do the same.
    EXPECT_EQ(term.Text(c.x1, c.y1 - 1, c.x2 - c.x1 + 1), std::string(c.x2 - c.x1 + 1, '.'));
    EXPECT_EQ(term.Text(c.x1, c.y2 + 1, c.x2 - c.x1 + 1), std::string(c.x2 - c.x1 + 1, '.'));
    EXPECT_EQ(CursorColumn(), c.column);
    EXPECT_EQ(CursorRow(), c.row);
  }
}

TEST(Console, ControlBytesMoveTheCursorInsteadOfWriting) {
  struct Case {
    std::string text;
    std::string row1, row2;
    int column, row;
  };
  // The window is six columns wide, the length of the expected rows. A backspace only moves: in
  // "ab\bc" the 'c' replaces the 'b' and the cursor ends in column 3.
  const Case cases[] = {
      {"ab\bc", "ac    ", "      ", 3, 1},
      {"\b\bx", "x     ", "      ", 2, 1},  // not past column 1
      {"ab\ncd", "ab    ", "  cd  ", 5, 2},  // next row, same column
      {"abc\rX", "Xbc   ", "      ", 2, 1},
      {"ab\r\ncd", "ab    ", "cd    ", 3, 2},
      {"a\ab", "ab    ", "      ", 3, 1},  // the bell writes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fake::FakeConsole term;
    console::DefineWindow(3, 3, 8, 5);
    console::WriteText(c.text);
    EXPECT_EQ(term.Text(3, 3, 6), c.row1);
    EXPECT_EQ(term.Text(3, 4, 6), c.row2);
    EXPECT_EQ(CursorColumn(), c.column);
    EXPECT_EQ(CursorRow(), c.row);
  }
}

TEST(Console, BellByteSoundsATone) {
  fake::FakeConsole term;
  console::WriteChar(7);
  EXPECT_EQ(term.Tones(), 1);
  // How long the bell sounds is left open; it only has to last some time.
  EXPECT_GT(term.PausedMilliseconds(), 0u);
  EXPECT_EQ(term.Char(1, 1), ' ');
}

TEST(Console, TonesOf18HertzOrLessAreIgnored) {
  fake::FakeConsole term;
  // 18 and 19 stand on the two sides of the limit, so a shift by one either way fails.
  console::StartTone(18);
  EXPECT_EQ(term.Tones(), 0);
  console::StartTone(19);
  console::StopTone();
  EXPECT_EQ(term.Tones(), 1);
  console::Pause(200);
  // The total is exactly 200, so starting and stopping the tone add no pause of their own.
  EXPECT_EQ(term.PausedMilliseconds(), 200u);
}

TEST(Console, LineEndIsCarriageReturnAndLineFeed) {
  fake::FakeConsole term;
  // Two rows only, so the second line end scrolls: "top" leaves the window, "low" moves up to row
  // 24 and the cursor stays on the emptied bottom row.
  console::DefineWindow(1, 24, 80, 25);
  console::WriteText("top");
  console::WriteLineEnd();
  console::WriteText("low");
  console::WriteLineEnd();
  EXPECT_EQ(term.Text(1, 24, 3), "low");
  EXPECT_EQ(term.Text(1, 25, 3), "   ");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
}

TEST(Console, MoveCursorOutsideTheWindowIsIgnored) {
  // Positions count from the window's corner. Column 5 and row 4 are one past a 4 x 3 window
  // although they are well inside the screen.
  const int outside[][2] = {{0, 1}, {1, 0}, {5, 1}, {1, 4}, {-1, -1}, {81, 1}};
  for (const auto& pos : outside) {
    SCOPED_TRACE(testing::Message() << pos[0] << "," << pos[1]);
    fake::FakeConsole term;
    console::DefineWindow(10, 10, 13, 12);  // 4 x 3
    console::MoveCursor(2, 3);
    console::MoveCursor(pos[0], pos[1]);
    EXPECT_EQ(CursorColumn(), 2);
    EXPECT_EQ(CursorRow(), 3);
    console::WriteChar('z');  // the next write follows the last position
    // Window position (2, 3) is screen column 10 + 2 - 1 = 11 and row 10 + 3 - 1 = 12.
    EXPECT_EQ(term.Char(11, 12), 'z');
  }
  fake::FakeConsole term;
  console::DefineWindow(10, 10, 13, 12);
  // The last corner still belongs to the window, so this move must be taken.
  console::MoveCursor(4, 3);
  EXPECT_EQ(CursorColumn(), 4);
  EXPECT_EQ(CursorRow(), 3);
}

TEST(Console, DefineWindowRejectsBadCorners) {
  // Each entry breaks one rule: a corner below 1, a right edge past 80, a bottom past 25, or edges
  // in the wrong order.
  const console::Window bad[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25},
                                 {1, 1, 80, 26}, {5, 1, 4, 25},  {1, 5, 80, 4}};
  for (const console::Window& w : bad) {
    SCOPED_TRACE(testing::Message() << w.x1 << "," << w.y1 << "-" << w.x2 << "," << w.y2);
    fake::FakeConsole term;
    console::DefineWindow(2, 3, 40, 20);
    // An accepted window puts the cursor at (1, 1), so it starts elsewhere to show that a rejected
    // one does not.
    console::MoveCursor(5, 6);
    console::DefineWindow(w.x1, w.y1, w.x2, w.y2);
    const console::Window now = console::CurrentWindow();
    EXPECT_EQ(now.x1, 2);
    EXPECT_EQ(now.y1, 3);
    EXPECT_EQ(now.x2, 40);
    EXPECT_EQ(now.y2, 20);
    EXPECT_EQ(CursorColumn(), 5);  // a rejected window leaves the cursor too
    EXPECT_EQ(CursorRow(), 6);
  }
  fake::FakeConsole term;
  console::MoveCursor(5, 6);
  // Equal corners are allowed and give a window of one cell; here it is the last cell of the
  // screen.
  console::DefineWindow(80, 25, 80, 25);
  EXPECT_EQ(console::CurrentWindow().x1, 80);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST(Console, ClearWindowClearsOnlyTheWindowInTheCurrentAttribute) {
  fake::FakeConsole term;
  FillScreen('#');
  console::DefineWindow(21, 9, 59, 17);
  // Moved off the corner first, so that finding the cursor at (1, 1) afterwards proves that
  // clearing brought it back.
  console::MoveCursor(7, 7);
  console::SetForeground(15);
  console::SetBackground(4);
  console::ClearWindow();
  EXPECT_EQ(term.Text(21, 9, 39), std::string(39, ' '));
  EXPECT_EQ(term.Text(21, 17, 39), std::string(39, ' '));
  EXPECT_EQ(term.Attr(59, 17), 0x4F);
  // One marker next to each edge: left, right, above and below.
  EXPECT_EQ(term.Char(20, 9), '#');
  EXPECT_EQ(term.Char(60, 17), '#');
  EXPECT_EQ(term.Char(21, 8), '#');
  EXPECT_EQ(term.Char(21, 18), '#');
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST(Console, ScreenImagesRoundTripAndLeaveWindowCursorAttribute) {
  fake::FakeConsole term;
  console::SetForeground(14);
  console::SetBackground(1);
  // The whole screen is the window here, so filling its last cell scrolls it. The 0xC9 therefore
  // ends in row 24, at offset (23 * 80 + 79) * 2.
  console::MoveCursor(80, 25);
  console::WriteText("\xC9");  // the bottom-right cell; scrolls the screen
  console::MoveCursor(3, 2);
  console::WriteText("AB");
  console::ScreenImage saved;
  console::ReadScreenImage(saved);
  // Character byte then attribute byte, row by row.
  EXPECT_EQ(saved[(1 * 80 + 2) * 2], 'A');
  // Column 3 of row 2 is cell 1 * 80 + 2 = 82, so its character is at byte 164 and its attribute,
  // 14 on 1, at byte 165.
  EXPECT_EQ(saved[(1 * 80 + 2) * 2 + 1], 0x1E);
  EXPECT_EQ(saved[(23 * 80 + 79) * 2], 0xC9);

  // A small window, a moved cursor and another foreground are set before the image goes back, so
  // the checks can tell that restoring covers the whole screen and changes none of the three.
  console::DefineWindow(10, 10, 20, 12);
  console::MoveCursor(2, 2);
  console::SetForeground(3);
  // Wipes the picture, so that what is read afterwards can only come from the saved image.
  FillScreen('x');
  console::WriteScreenImage(saved);
  EXPECT_EQ(term.Text(3, 2, 2), "AB");
  EXPECT_EQ(term.Char(80, 24), 0xC9);
  EXPECT_EQ(term.Attr(80, 25), 0x1E);
  EXPECT_EQ(console::CurrentWindow().x1, 10);
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 2);
  EXPECT_EQ(console::TextAttribute(), 0x13);
  console::ScreenImage again;
  console::ReadScreenImage(again);
  // Compares all the cells, including those not looked at one by one above.
  EXPECT_EQ(again, saved);
}

TEST(Console, ForegroundAndBackgroundSetTheirBitsOnly) {
  struct Case {
    bool foreground;
    std::uint8_t before, colour, after;
  };
  // Foreground 30 is 30 mod 16 = 14 plus blink, which turns 0x12 into 0x9E. Background 15 is 15
  // mod 8 = 7, which turns 0x0F into 0x7F, and background 8 comes out as 0.
  const Case cases[] = {
      {true, 0x70, 15, 0x7F},  {true, 0xF0, 4, 0x74},    // 0-15 clears blink
      {true, 0x70, 16, 0xF0},  {true, 0x12, 30, 0x9E},   // 16-255: mod 16, blink
      {true, 0x2A, 255, 0xAF}, {true, 0x7F, 143, 0xFF},  // background bits kept
      {false, 0x8F, 4, 0xCF},  {false, 0x0F, 15, 0x7F},  // mod 8, blink kept
      {false, 0x7E, 8, 0x0E},  {false, 0x85, 1, 0x95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.foreground ? "fg " : "bg ") << int(c.colour));
    fake::FakeConsole term;
    // Reach the start attribute through the two setters themselves.
    console::SetBackground(static_cast<std::uint8_t>(c.before >> 4));
    // The background setter cannot set the blink bit, so the foreground gets 16 added for it: 0xF0
    // is reached by background 15, stored as 7, and foreground 16.
    console::SetForeground(static_cast<std::uint8_t>((c.before & 0x0F) | (c.before & 0x80 ? 16 : 0)));
    // With a wrong start value the comparison after the call would mean nothing, so the test ends
    // here.
    ASSERT_EQ(console::TextAttribute(), c.before);
    if (c.foreground) {
      console::SetForeground(c.colour);
    } else {
      console::SetBackground(c.colour);
    }
    EXPECT_EQ(console::TextAttribute(), c.after);
  }
}

TEST(Console, ExtendedKeyLeavesItsScanCodeForTheNextRead) {
  fake::FakeConsole term;
  // A key without a character reads as 0 and then its scan code. The plain 'a' in between shows
  // that the scan code is handed out once and not kept longer.
  term.TypeKey(0, 59);
  term.TypeKey('a');
  // The terminal's cursor-up sequence has to arrive in the same form, as 0 and 72.
  term.Type("\x1b[A");
  EXPECT_EQ(console::ReadRawKey(), 0);
  EXPECT_EQ(console::ReadRawKey(), 59);
  EXPECT_EQ(console::ReadRawKey(), 'a');
  EXPECT_EQ(console::ReadRawKey(), 0);
  EXPECT_EQ(console::ReadRawKey(), 72);
}

TEST(Console, KeyReadShowsTheScreenFirstAndOnlyWhenChanged) {
  fake::FakeConsole term;
  term.TypeKey('a');
  term.TypeKey('b');
  term.TypeKey('c');
  console::WriteText("x");
  console::ReadRawKey();
  // Taken as the base for the later counts, since the number of pictures up to the first key is
  // left open.
  const int after_first = term.ShowCount();
  EXPECT_GE(after_first, 1);
  console::ReadRawKey();
  EXPECT_EQ(term.ShowCount(), after_first);  // nothing changed
  // No cell changes, but a new cursor shape is also something to show and must cause exactly one
  // more picture.
  console::SetCursorShape({0x20, 0});
  console::ReadRawKey();
  EXPECT_EQ(term.ShowCount(), after_first + 1);
  EXPECT_FALSE(term.CursorShown());
}

// No key is awaited during a long scan or in print mode: what is drawn
// still goes out, the first picture at once, later ones once their oldest
// change is a frame time old, an unchanged screen never.
TEST(Console, WritesReachTheDeviceWithinAFrameTime) {
  fake::FakeConsole term;
  console::ClearWindow();
  EXPECT_EQ(term.ShowCount(), 1) << "the start screen is shown at once";
  console::WriteText("a");
  // The age counts from the "a": one millisecond short of a frame time the "b" still waits, and
  // one more lets the "c" send all three.
  term.AdvanceClock(console::kFrameMs - 1);
  console::WriteText("b");
  EXPECT_EQ(term.ShowCount(), 1) << "a burst of drawing leaves as one picture";
  term.AdvanceClock(1);
  console::WriteChar('c');
  EXPECT_EQ(term.ShowCount(), 2);
  // However much time passes, neither a flush nor an empty text sends a picture without a change.
  term.AdvanceClock(10 * console::kFrameMs);
  console::Flush();
  console::WriteText("");
  EXPECT_EQ(term.ShowCount(), 2) << "nothing changed, nothing shown";
  console::WriteText("d");
  term.AdvanceClock(console::kFrameMs);
  console::WriteLineEnd();
  EXPECT_EQ(term.ShowCount(), 3);
  EXPECT_EQ(term.Text(1, 1, 4), "abcd");
}

// The ways a run ends from inside the console: what is on screen and the code.
TEST(Console, BreakAndEndOfInputStopWithCaretCAndExit255) {
  struct Case {
    const char* name;
    std::function<void(fake::FakeConsole&)> arrange;
    std::function<void()> act;
  };
  // With no key queued a read meets the end of the input, so that case arranges nothing.
  const Case cases[] = {
      {"break key at a key read", [](fake::FakeConsole& t) { t.TypeBreak(); },
       [] { console::ReadRawKey(); }},
      {"ctrl-c byte typed", [](fake::FakeConsole& t) { t.Type("\x03"); },
       [] { console::ReadRawKey(); }},
      {"end of input", [](fake::FakeConsole&) {}, [] { console::ReadRawKey(); }},
      {"break pending at a text write", [](fake::FakeConsole& t) { t.SetBreakPending(true); },
       [] { console::WriteText("never"); }},
      {"break pending at a char write", [](fake::FakeConsole& t) { t.SetBreakPending(true); },
       [] { console::WriteChar('n'); }},
      {"break pending at a key read", [](fake::FakeConsole& t) {
         // A key is ready as well, but the pending break must come first.
         t.SetBreakPending(true);
         t.TypeKey('a');
       },
       [] { console::ReadRawKey(); }},
      {"break pending at the stop check of a loop",
       [](fake::FakeConsole& t) { t.SetBreakPending(true); }, [] { console::PollStop(); }},
      {"break pending while a scan code waits", [](fake::FakeConsole& t) {
         t.TypeKey(0, 59);
         // Takes the 0 and leaves 59 waiting; the break has to win over that too.
         console::ReadRawKey();
         t.SetBreakPending(true);
       },
       [] { console::ReadRawKey(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeConsole term;
    console::DefineWindow(5, 5, 30, 10);
    console::SetForeground(14);
    console::WriteText("ab");
    // Arranged only after "ab" is written, because a break already pending would end the run at
    // that write, outside RunUntilStop.
    c.arrange(term);
    EXPECT_EQ(fake::RunUntilStop(c.act), 255);
    // Nothing of the text or character being written may appear, only ^C in the current colours.
    // The cursor then stands at the start of the next row.
    EXPECT_EQ(term.Text(5, 5, 6), "ab^C  ");
    EXPECT_EQ(term.Attr(7, 5), 0x0E);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_TRUE(term.Restored());
    EXPECT_TRUE(term.Finished());
  }
}

TEST(Console, TerminatingSignalStopsWithoutWriting) {
  struct Case {
    const char* name;
    int signal;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"at a text write", SIGTERM, [] { console::WriteText("x"); }},
      {"at a key read", SIGHUP, [] { console::ReadRawKey(); }},
      {"at the stop check of a loop", SIGTERM, [] { console::PollStop(); }},
      {"during the normal end", SIGHUP, [] { console::Stop(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeConsole term;
    term.SetPendingTermination(c.signal);
    // The usual code for an end by signal: SIGTERM is 15 and gives 143, SIGHUP is 1 and gives 129.
    // In the last case this replaces the 0 passed to Stop.
    EXPECT_EQ(fake::RunUntilStop(c.act), 128 + c.signal);
    EXPECT_EQ(term.Char(1, 1), ' ');
    EXPECT_TRUE(term.Restored());
  }
}

TEST(Console, RuntimeErrorWritesItsLineAtTheCursorAndExitsWithTheNumber) {
  struct Case {
    int number;
    std::string expected;
  };
  // The number is padded to three digits in the text only; the exit code for the second case is
  // plain 2.
  const Case cases[] = {
      {100, "Runtime error 100 at read of Fahrzeug.Dat."},
      {2, "Runtime error 002 at read of Fahrzeug.Dat."},
  };
  for (const Case& c : cases) {
    fake::FakeConsole term;
    console::DefineWindow(1, 24, 80, 25);
    console::SetForeground(15);
    console::SetBackground(1);
    console::MoveCursor(1, 2);
    const int code =
        fake::RunUntilStop([&] { console::RuntimeError(c.number, "read of Fahrzeug.Dat"); });
    EXPECT_EQ(code, c.number);
    // It was written on the window's last row, which then scrolled up.
    EXPECT_EQ(term.Text(1, 24, static_cast<int>(c.expected.size()) + 1), c.expected + " ");
    EXPECT_EQ(term.Attr(1, 24), 0x1F);
    EXPECT_EQ(term.Text(1, 25, 10), std::string(10, ' '));
    EXPECT_TRUE(term.Restored());
    EXPECT_TRUE(term.Finished());
  }
}

TEST(Console, RuntimeErrorShowsThePathInCp437AndEchoesItInUtf8WhenAsked) {
  // Mixes UTF-8 characters with 0x9A, a lone CP437 byte. On screen the first becomes 0x81, the
  // euro sign, which CP437 lacks, becomes '?', and 0x9A stays; the echo keeps the UTF-8 and turns
  // 0x9A into C3 9C. The literals are split because a hex escape would otherwise swallow the 'd'
  // or 'D' after it.
  const std::string place = "reading /srv/Fuhrpark-S\xc3\xbc" "d-\xe2\x82\xac/S\x9a" "D.Trm";
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo" : "no echo");
    fake::FakeConsole term;
    console::EchoRuntimeErrors(echo);
    EXPECT_EQ(fake::RunUntilStop([&] { console::RuntimeError(100, place); }), 100);
    // Switched off before the checks, so that tests run afterwards start without the echo.
    console::EchoRuntimeErrors(false);
    const std::string shown = "Runtime error 100 at reading /srv/Fuhrpark-S\x81" "d-?/S\x9a" "D.Trm.";
    EXPECT_EQ(term.Text(1, 1, static_cast<int>(shown.size())), shown);
    const std::vector<std::string> expected =
        echo ? std::vector<std::string>{"fleetwatch: Runtime error 100 at reading /srv/Fuhrpark-S\xc3\xbc"
                                        "d-\xe2\x82\xac/S\xc3\x9c" "D.Trm."}
             : std::vector<std::string>{};
    EXPECT_EQ(console::ClosingNotes(), expected);
  }
}

TEST(Console, CursorShapeStartsAsAnUnderlineAndHidesWithBit5) {
  {
    fake::FakeConsole term;
    const console::CursorShape shape = console::GetCursorShape();
    // Bit 5 is 0x20, so a start line below that means a visible cursor.
    EXPECT_LT(shape.start, 0x20);
    EXPECT_LE(shape.start, shape.end);
    EXPECT_FALSE(console::CursorHidden());
    console::SetCursorShape({0x20, 0});
    EXPECT_TRUE(console::CursorHidden());
    console::SetCursorShape(shape);
    EXPECT_FALSE(console::CursorHidden());
  }
  {
    fake::FakeConsole term;
    term.SetColourDisplay(false);
    EXPECT_FALSE(console::IsColourDisplay());
    term.SetColourDisplay(true);
    EXPECT_FALSE(console::IsColourDisplay());  // asked once, the same all run
  }
}

TEST(Clock, FixedDateWinsUntilClearedThenTheSystemClockAnswers) {
  fake::FakeConsole term;
  const console::Date fixed = console::Today();
  EXPECT_EQ(fixed.day, 5);
  EXPECT_EQ(fixed.month, 3);
  EXPECT_EQ(fixed.year, 2024);
  term.SetDate(29, 2, 2028);
  EXPECT_EQ(console::Today().day, 29);

  // Drops the fixed date, after which Today has to agree with the local system time.
  console::ResetClockState();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const console::Date today = console::Today();
  EXPECT_EQ(today.day, local.tm_mday);
  // The C library counts months from 0 and years from 1900.
  EXPECT_EQ(today.month, local.tm_mon + 1);
  EXPECT_EQ(today.year, local.tm_year + 1900);
}

}  // namespace
