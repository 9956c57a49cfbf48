// The title screen on the fake console, on both kinds of display.
#include "scan/title_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/driver.h"
#include "screen/colours.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"
#include "support/screen_pictures.h"

namespace {

using pictures::Picture;

// Every cell that differs, as "(col,row) char/attr, want char/attr", at most a few.
std::string Differences(const fake::FakeConsole& term, const Picture& want) {
  // An empty result means the pictures agree. Cells with kAnyChar accept any character but still
  // have their attribute compared. After eight differences the ninth only adds "...", which keeps
  // a wholly wrong screen readable.
  std::string out;
  int shown = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const pictures::Cell& cell = want.At(col, row);
      const bool char_ok = cell.ch == pictures::kAnyChar || term.Char(col, row) == cell.ch;
      if (char_ok && term.Attr(col, row) == cell.attr) continue;
      if (++shown > 8) return out + "...";
      out += "(" + std::to_string(col) + "," + std::to_string(row) + ") " +
             std::to_string(term.Char(col, row)) + "/" + std::to_string(term.Attr(col, row)) +
             " want " + std::to_string(cell.ch) + "/" + std::to_string(cell.attr) + "\n";
    }
  }
  return out;
}

// Run after the fake console exists and its display kind is set, since the expected colours depend
// on that kind.
void StartUp() {
  screen::InitColours();
  screen::InitWindows();
}

class TitleScreenTest : public testing::TestWithParam<bool> {};

TEST_P(TitleScreenTest, DrawsEveryCellAndLeavesTheNoticeInteriorAsWindow) {
  const bool colour = GetParam();
  fake::FakeConsole term;
  term.SetColourDisplay(colour);
  StartUp();

  scan::ShowTitleScreen();

  EXPECT_EQ(Differences(term, pictures::TitleScreen(colour)), "");
  EXPECT_EQ(scan::ScanState.TitleShown, 1);
  EXPECT_FALSE(term.CursorShown());

  // One cell in from the frame at 20, 8, 60, 18, so text written after the title screen cannot
  // touch the border.
  const auto& bounds = screen::WindowBounds;
  EXPECT_EQ(bounds.Left, 21);
  EXPECT_EQ(bounds.Top, 9);
  EXPECT_EQ(bounds.Right, 59);
  EXPECT_EQ(bounds.Bottom, 17);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 1);
  EXPECT_EQ(screen::CurrentColours.Foreground, 15);
  // The notice ends in white on red, or white on black without colour, although its slot below
  // records yellow on blue.
  EXPECT_EQ(screen::CurrentColours.Background, colour ? 4 : 0);

  // The tables count from 0, so index 1 belongs to window slot 2.
  EXPECT_TRUE(screen::windowState.WindowOpen[1]);
  const screen::WindowSlot& slot = screen::windowState.WindowTable[1];
  EXPECT_EQ((std::array<int, 7>{slot.Left, slot.Top, slot.Right, slot.Bottom, slot.FrameKind,
                                slot.Foreground, slot.Background}),
            (std::array<int, 7>{20, 8, 60, 18, 2, colour ? 14 : 15, colour ? 1 : 0}));
  EXPECT_EQ(slot.Title.View(), ">> Info <<");
}

INSTANTIATE_TEST_SUITE_P(Displays, TitleScreenTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "Colour" : "Monochrome";
                         });

// Row 25 is the awkward one: a character written to its last column at the lower right corner of
// the screen would scroll everything up by one line.
TEST(TitleScreen, MakersLineNamesTheProgramAndKeepsTheLastCellFree) {
  fake::FakeConsole term;
  StartUp();
  scan::ShowTitleScreen();

  const std::string row = term.RowText(25);
  EXPECT_NE(row.find("fleetwatch"), std::string::npos) << row;
  EXPECT_NE(row.find_first_not_of(' '), std::string::npos);
  // Writing the last cell would have scrolled: the frame would have left row 2.
  EXPECT_EQ(term.Char(80, 25), ' ');
  EXPECT_EQ(term.Char(10, 2), 0xC9);
  // The attribute runs through column 80 although that cell's character stays blank: 0x21 is blue
  // (1) on green (2).
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(term.Attr(col, 25), 0x21) << col;
}

}  // namespace
