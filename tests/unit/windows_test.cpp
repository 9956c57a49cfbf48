/*
 * Checks the window toolkit on a fake console: window corners and cursor, framed windows, the
 * stack of saved screens and the two stops when no screen can be saved. The toolkit keeps its
 * state in globals such as WindowBounds, windowState and ScreenStack, and the expectations need
 * that state to begin afresh with each Started, which is why loops build one per case. Results are
 * read both from those globals and from the cells of the fake screen.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/console.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"
#include "support/started_toolkit.h"

namespace {

using screen::ScreenStack;
using screen::WindowBounds;

using fake::Started;

console::ScreenImage Screen() {
  console::ScreenImage image{};
  console::ReadScreenImage(image);
  return image;
}

// Checks the toolkit's own record and the console's real window together, since a change to one
// without the other would misplace later output.
void ExpectBounds(int l, int t, int r, int b, int w, int h) {
  EXPECT_EQ(WindowBounds.Left, l);
  EXPECT_EQ(WindowBounds.Top, t);
  EXPECT_EQ(WindowBounds.Right, r);
  EXPECT_EQ(WindowBounds.Bottom, b);
  EXPECT_EQ(WindowBounds.Width, w);
  EXPECT_EQ(WindowBounds.Height, h);
  const console::Window window = console::CurrentWindow();
  EXPECT_EQ(window.x1, l);
  EXPECT_EQ(window.y1, t);
  EXPECT_EQ(window.x2, r);
  EXPECT_EQ(window.y2, b);
}

TEST(WindowBounds, ZeroUntilInitWindows) {
  fake::FakeConsole fake;
  EXPECT_EQ(WindowBounds.Left + WindowBounds.Top + WindowBounds.Right + WindowBounds.Bottom +
                WindowBounds.Width + WindowBounds.Height,
            0);
  screen::InitWindows();
  ExpectBounds(1, 1, 80, 25, 80, 25);
}

TEST(SetWindow, AcceptedCornersAreSetAndRecorded) {
  struct Case {
    int l, t, r, b;
  };
  // Covers the whole screen, a single cell, an ordinary window and the last cell. Corners are
  // inclusive: 21 to 59 is 39 columns wide.
  for (const Case& c : {Case{1, 1, 80, 25}, Case{5, 5, 5, 5}, Case{21, 9, 59, 17}, Case{80, 25, 80, 25}}) {
    Started s;
    // Moves the cursor off the home position first, so finding it at 1,1 afterwards proves that
    // SetWindow put it there.
    console::MoveCursor(4, 4);
    screen::SetWindow(c.l, c.t, c.r, c.b);
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    ExpectBounds(c.l, c.t, c.r, c.b, c.r - c.l + 1, c.b - c.t + 1);
    EXPECT_EQ(console::CursorColumn(), 1);
    EXPECT_EQ(console::CursorRow(), 1);
  }
}

TEST(SetWindow, RejectedCornersChangeNothingNotEvenTheCursor) {
  struct Case {
    int l, t, r, b;
  };
  const Case cases[] = {{0, 1, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {10, 1, 9, 25},
                        {1, 0, 80, 25}, {1, 6, 80, 5},  {81, 1, 81, 25}, {-1, 1, 80, 25}};
  for (const Case& c : cases) {
    Started s;
    // A window and cursor unlike the defaults, so a rejected call that reset them would show. The
    // width is 30 - 10 + 1 = 21.
    screen::SetWindow(10, 5, 30, 15);
    console::MoveCursor(3, 4);
    screen::SetWindow(c.l, c.t, c.r, c.b);
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    ExpectBounds(10, 5, 30, 15, 21, 11);
    EXPECT_EQ(console::CursorColumn(), 3);
    EXPECT_EQ(console::CursorRow(), 4);
  }
}

TEST(SetWindowAndCursor, MovesTheCursorEvenWhenTheCornersAreRejected) {
  Started s;
  screen::SetWindow(10, 5, 30, 15);
  // The left corner 0 is rejected, so column 6 and row 7 count within the old window that starts
  // at 10,5.
  screen::SetWindowAndCursor(0, 1, 80, 25, 6, 7);
  ExpectBounds(10, 5, 30, 15, 21, 11);
  EXPECT_EQ(console::CursorColumn(), 6);
  EXPECT_EQ(console::CursorRow(), 7);

  screen::SetWindowAndCursor(2, 3, 40, 20, 5, 2);
  std::uint8_t l, t, r, b, col, row;
  screen::GetWindowAndCursor(l, t, r, b, col, row);
  EXPECT_EQ((std::array<int, 6>{l, t, r, b, col, row}), (std::array<int, 6>{2, 3, 40, 20, 5, 2}));
}

TEST(OpenFramedWindow, TitleScreenInfoWindowCellByCell) {
  Started s;
  screen::ApplyColours(14, 1, false);
  console::MoveCursor(1, 1);
  console::WriteText("outside");
  screen::OpenFramedWindow(2, 20, 8, 60, 18, 2, 14, 1, ">> Info <<", "");

  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const bool inside = x >= 20 && x <= 60 && y >= 8 && y <= 18;
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      if (!inside) {
        // Outside the rectangle only the seven cells of "outside" carry 0x1E; the others keep the
        // 0x70 they had before, so the window may not clear beyond its frame.
        ASSERT_EQ(s.fake.Attr(x, y), y == 1 && x <= 7 ? 0x1E : 0x70);
        continue;
      }
      std::uint8_t ch = ' ';
      std::uint8_t attr = 0x1E;
      const bool side = x == 20 || x == 60;
      const bool edge = y == 8 || y == 18;
      if (side && edge) {
        // Code page 437 double-line corners: 201 and 187 at the top, 200 and 188 at the bottom.
        ch = y == 8 ? (x == 20 ? 201 : 187) : (x == 20 ? 200 : 188);
      } else if (edge) {
        ch = 205;
      } else if (side) {
        ch = 186;
      }
      // The title's 10 characters leave 29 of the 39 inner columns free; 14 go to the left, so it
      // starts at 21 + 14 = 35.
      if (y == 8 && x >= 35 && x <= 44) {
        ch = static_cast<std::uint8_t>(">> Info <<"[x - 35]);
        attr = 0x1F;
      }
      ASSERT_EQ(s.fake.Char(x, y), ch);
      ASSERT_EQ(s.fake.Attr(x, y), attr);
    }
  }
  EXPECT_EQ(s.fake.Text(1, 1, 7), "outside");

  const screen::WindowSlot& slot = screen::windowState.WindowTable[1];
  EXPECT_TRUE(screen::windowState.WindowOpen[1]);
  EXPECT_FALSE(screen::windowState.WindowOpen[0]);
  EXPECT_EQ((std::array<int, 9>{slot.Left, slot.Top, slot.Right, slot.Bottom, slot.FrameKind,
                                slot.Foreground, slot.Background, slot.InnerColumn, slot.InnerRow}),
            (std::array<int, 9>{20, 8, 60, 18, 2, 14, 1, 1, 1}));
  EXPECT_EQ(slot.Title.View(), ">> Info <<");
  EXPECT_TRUE(slot.Footer.Empty());
  ExpectBounds(21, 9, 59, 17, 39, 9);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 1);
  // The title was written in white, 0x1F, so this shows that the foreground of 14 is back in force
  // afterwards.
  EXPECT_EQ(console::TextAttribute(), 0x1E);
  EXPECT_EQ(screen::CurrentColours.Foreground, 14);
  EXPECT_EQ(screen::CurrentColours.Background, 1);
}

TEST(OpenFramedWindow, ColoursAreSetDirectlySoACurrentForegroundFollowsATitle) {
  Started s;
  // The current foreground 7 differs on purpose from the window's 14. With equal values, as in the
  // test above, one could not tell which of the two is restored after the title.
  screen::ApplyColours(7, 0, false);
  screen::OpenFramedWindow(1, 10, 5, 30, 10, 1, 14, 1, "T", "F");
  EXPECT_EQ(s.fake.Attr(10, 5), 0x1E) << "frame in the window colours";
  EXPECT_EQ(s.fake.Attr(20, 5), 0x1F) << "title in white";
  EXPECT_EQ(s.fake.Char(10, 5), 218);
  EXPECT_EQ(console::TextAttribute(), 0x17) << "current foreground on the window background";
  EXPECT_EQ(screen::CurrentColours.Foreground, 7);
}

TEST(OpenFramedWindow, SlotOutsideOneTo25DoesNothing) {
  // The nearest values on either side of the valid range. Slot n uses index n - 1, so these would
  // reach indexes -1 and 25 of the tables.
  for (int slot : {0, 26}) {
    Started s;
    screen::ApplyColours(14, 1, false);
    screen::SetWindow(5, 5, 50, 20);
    console::MoveCursor(3, 3);
    const console::ScreenImage before = Screen();
    screen::OpenFramedWindow(slot, 20, 8, 60, 18, 2, 4, 7, "Title", "");
    EXPECT_EQ(Screen(), before) << slot;
    ExpectBounds(5, 5, 50, 20, 46, 16);
    EXPECT_EQ(console::CursorColumn(), 3);
    EXPECT_EQ(console::TextAttribute(), 0x1E);
    for (bool open : screen::windowState.WindowOpen) EXPECT_FALSE(open);
  }
}

TEST(OpenFramedWindow, UnknownKindIsNoFrameWithCentredTexts) {
  Started s;
  screen::OpenFramedWindow(25, 10, 5, 30, 10, 3, 14, 1, "Abc", "Xy");
  // Centred between columns 11 and 29 of the rectangle's top and bottom rows.
  EXPECT_EQ(s.fake.Text(10, 5, 21), std::string(8, ' ') + "Abc" + std::string(10, ' '));
  // Xy starts at column 19, with 8 blanks before it and 9 after it between columns 11 and 29; Abc
  // above starts at 18, with 7 and 9.
  EXPECT_EQ(s.fake.Text(10, 10, 21), std::string(9, ' ') + "Xy" + std::string(10, ' '));
  // Without a frame the title keeps the window's own colours, 0x1E, and not the white 0x1F of a
  // framed one.
  EXPECT_EQ(s.fake.Attr(18, 5), 0x1E);
  EXPECT_EQ(s.fake.Attr(10, 7), 0x1E);
  EXPECT_EQ(s.fake.Char(10, 7), ' ');
  // The slot records the unknown kind 3 as 0, yet the usable area below is still one cell smaller
  // on every side.
  EXPECT_EQ(screen::windowState.WindowTable[24].FrameKind, 0);
  ExpectBounds(11, 6, 29, 9, 19, 4);
}

TEST(OpenFramedWindow, FitTestIsOneBelowTheFramesAndDropsFromTheSlotToo) {
  Started s;
  // right - left = 20: DrawFrame alone would take 18 characters, the window 17.
  const std::string fits(17, 'a');
  const std::string too_long(18, 'b');
  screen::OpenFramedWindow(3, 10, 5, 30, 10, 1, 7, 7, fits, too_long);
  const screen::WindowSlot& slot = screen::windowState.WindowTable[2];
  EXPECT_EQ(slot.Title.View(), fits);
  EXPECT_TRUE(slot.Footer.Empty());
  EXPECT_EQ(s.fake.Text(12, 5, 17), fits);
  // The dropped footer leaves the bottom line unbroken from column 11 to 29.
  EXPECT_EQ(s.fake.Text(11, 10, 19), std::string(19, '\xC4'));
  // The equal pair was put right by the colour check.
  EXPECT_EQ(slot.Foreground, 15);
  EXPECT_EQ(slot.Background, 0);
  EXPECT_EQ(s.fake.Attr(15, 7), 0x0F);
}

TEST(PushPop, ScreenBackAndCursorAtTheSavedPositionOfTheNewWindow) {
  Started s;
  screen::SetWindow(11, 6, 40, 20);
  console::MoveCursor(4, 3);
  console::WriteText("keep");  // cursor now (8, 3)
  const console::ScreenImage before = Screen();
  screen::PushScreen();
  EXPECT_EQ(ScreenStack.Count, 1);

  screen::SetWindow(31, 11, 50, 15);
  console::ClearWindow();
  console::WriteText("scribble");
  screen::PopScreen();
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(ScreenStack.Count, 0);
  ExpectBounds(31, 11, 50, 15, 20, 5);  // the window is not put back
  // The saved position is relative to a window. Column 8, row 3 was screen cell 18,8 at the push
  // and is 38,13 in the window in force now.
  EXPECT_EQ(console::CursorColumn(), 8);
  EXPECT_EQ(console::CursorRow(), 3);

  // A saved position outside the window at the pop leaves the cursor alone.
  screen::FullScreenWindow();
  console::MoveCursor(70, 20);
  screen::PushScreen();
  screen::SetWindow(1, 1, 10, 10);
  console::MoveCursor(2, 5);
  screen::PopScreen();
  EXPECT_EQ(console::CursorColumn(), 2);
  EXPECT_EQ(console::CursorRow(), 5);
}

TEST(PushPop, NestedLastInFirstOutAndPopOnEmptyDoesNothing) {
  Started s;
  console::WriteText("one");
  screen::PushScreen();
  // Taken after the push, which does not alter the screen, so it equals the image just saved.
  const console::ScreenImage first = Screen();
  console::WriteText("two");
  screen::PushScreen();
  const console::ScreenImage second = Screen();
  console::WriteText("three");
  screen::PopScreen();
  EXPECT_EQ(Screen(), second);
  screen::PopScreen();
  EXPECT_EQ(Screen(), first);
  EXPECT_EQ(ScreenStack.Count, 0);
  EXPECT_FALSE(ScreenStack.Images[0]) << "block given back";

  console::MoveCursor(9, 9);
  console::WriteText("x");
  const console::ScreenImage now = Screen();
  screen::PopScreen();
  EXPECT_EQ(Screen(), now);
  EXPECT_EQ(console::CursorColumn(), 10);
  EXPECT_EQ(ScreenStack.Count, 0);
}

// Runs pushes until the stop, with Escape ready for the error box, and
// keeps what the box showed while it waited.
struct StopRun {
  // Starts at a value RunUntilStop does not give for a normal return, which is -1, so an
  // unfinished run stands out.
  int exit_code = -2;
  int pushes_done = 0;
  std::string box_row, message_row, bottom_row;
  std::uint8_t message_attr = 0;
};

StopRun PushUntilStop(fake::FakeConsole& fake, int pushes) {
  StopRun run;
  fake.on_key_read = [&] {
    // Keeps the first key read only. The box is on the screen at that moment, while after the stop
    // the screen is cleared.
    if (!run.box_row.empty()) return;
    run.box_row = fake.RowText(23);
    run.message_row = fake.RowText(24);
    run.bottom_row = fake.RowText(25);
    run.message_attr = fake.Attr(9, 24);
  };
  fake.TypeKey(13);
  fake.TypeKey(27);
  run.exit_code = fake::RunUntilStop([&] {
    for (int i = 0; i < pushes; ++i) {
      screen::PushScreen();
      // Reached only when the push returns, so the push that ends the program is not counted: 26
      // tries give 25.
      ++run.pushes_done;
    }
  });
  return run;
}

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

void ExpectClearedInStartAttribute(const fake::FakeConsole& fake) {
  // Brings back the start attribute just to learn its value; the cells are then compared with it.
  // This changes the current attribute for whatever follows.
  console::RestoreStartAttribute();
  const std::uint8_t start = console::TextAttribute();
  for (int y = 1; y <= 25; ++y) {
    ASSERT_EQ(fake.RowText(y), Spaces(80)) << "row " << y;
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(fake.Attr(x, y), start);
  }
}

TEST(ScreenStack, TwentyFivePushesThenTheStackFullStop) {
  Started s;
  screen::ApplyColours(14, 1, false);
  console::WriteText("background");
  const StopRun run = PushUntilStop(s.fake, 26);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.pushes_done, 25);
  EXPECT_EQ(ScreenStack.Count, 25) << "nothing pushed by the failing push";

  const std::string message = "Mehr als  25 Bild(er) auf dem Heap. Programm wird abgebrochen!";
  // The expected row depends on this length: 6 blanks, border, blank, 62 characters, 2 blanks,
  // border and 7 blanks make 80.
  ASSERT_EQ(message.size(), 62u);
  // Box from column 7 to 73, message from column 9, drawn over the screen.
  EXPECT_EQ(run.message_row, Spaces(6) + "\xB3 " + message + "  \xB3" + Spaces(7));
  EXPECT_EQ(run.box_row.substr(6, 67),
            "\xDA" + std::string(26, '\xC4') + ">> Fehler <<" + std::string(27, '\xC4') + "\xBF");
  EXPECT_EQ(run.bottom_row.substr(6, 67), "\xC0" + std::string(65, '\xC4') + "\xD9");
  // 0x4E is background 4, red, with the foreground 14 that was set before the pushes.
  EXPECT_EQ(run.message_attr, 0x4E) << "current foreground on red";
  EXPECT_EQ(s.fake.Tones(), 1);

  ExpectClearedInStartAttribute(s.fake);
  ExpectBounds(1, 1, 80, 25, 80, 25);
}

TEST(ScreenStack, TwentyFourMoreAfterTheStartUpSnapshot) {
  Started s;
  // Takes one of the 25 places, so 24 more pushes succeed. The message still names the full limit
  // of 25.
  screen::PushScreen();  // the snapshot of the blank start screen
  const StopRun run = PushUntilStop(s.fake, 25);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.pushes_done, 24);
  EXPECT_NE(run.message_row.find("Mehr als  25 Bild(er)"), std::string::npos);
}

TEST(ScreenStack, HeapShortStop) {
  Started s;
  EXPECT_TRUE(screen::HeapHolds(4000));
  screen::PushScreen();
  // Makes the heap check fail without using up memory, so the stop comes with only one of 25
  // places taken.
  screen::windowState.SimulateHeapShortage = true;
  EXPECT_FALSE(screen::HeapHolds(4000));
  const StopRun run = PushUntilStop(s.fake, 1);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.pushes_done, 0);
  EXPECT_EQ(ScreenStack.Count, 1);

  const std::string message =
      " Nicht gen\x81gend Speicherplatz auf dem Heap. Programm wird abgebrochen!";
  // The longer message widens the box: 2 blanks, border, blank, 70 characters, 2 blanks, border
  // and 3 blanks make 80.
  ASSERT_EQ(message.size(), 70u);
  // Box from column 3 to 77; the message's leading blank sits at column 5.
  EXPECT_EQ(run.message_row, Spaces(2) + "\xB3 " + message + "  \xB3" + Spaces(3));
  EXPECT_EQ(run.box_row.substr(33, 12), ">> Fehler <<");
  ExpectClearedInStartAttribute(s.fake);
}

TEST(ScreenStack, EnsureHeapReturnsWhenTheBlockCanBeHad) {
  Started s;
  // RunUntilStop gives -1 when the call simply returns. With the shortage set, the same call ends
  // the program with exit code 0 once Escape has answered the box.
  EXPECT_EQ(fake::RunUntilStop([] { screen::EnsureHeap(4000); }), -1);
  screen::windowState.SimulateHeapShortage = true;
  s.fake.TypeKey(27);
  EXPECT_EQ(fake::RunUntilStop([] { screen::EnsureHeap(4000); }), 0);
}

}  // namespace
