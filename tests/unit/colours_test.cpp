#include <gtest/gtest.h>

#include "console/console.h"
#include "screen/colours.h"
#include "support/fake_terminal.h"

namespace {

using screen::CurrentColours;

struct PairCase {
  int foreground, background;
  int colour_fg, colour_bg;  // pair in force on a colour adapter
};

// On a monochrome adapter every one of these ends as white on black.
const PairCase kPairs[] = {
    {20, 15, 15, 0},    // put right to 15, then equal to the background
    {15, 20, 15, 0},    // background out of range becomes 0
    {7, 7, 15, 0},      // equal pair
    {9, 1, 9, 1},       // only equal numbers count as equal
    {0, 15, 0, 15},     // the start pair, through the check
    {16, 3, 15, 3},     // 16 is already out of range
    {3, 16, 3, 0},
    {255, 255, 15, 0},
    {14, 4, 14, 4},
    {0, 0, 15, 0},
};

std::uint8_t Attribute(int fg, int bg) { return static_cast<std::uint8_t>(fg | (bg % 8) << 4); }

TEST(ApplyColours, PairsOnColourAndMonochromeAdapters) {
  for (bool colour : {true, false}) {
    for (const PairCase& c : kPairs) {
      fake::FakeConsole fake;
      fake.SetColourDisplay(colour);
      screen::ApplyColours(static_cast<std::uint8_t>(c.foreground),
                           static_cast<std::uint8_t>(c.background), false);
      const int fg = colour ? c.colour_fg : 15;
      const int bg = colour ? c.colour_bg : 0;
      SCOPED_TRACE(testing::Message() << (colour ? "colour " : "mono ") << c.foreground << ","
                                      << c.background);
      EXPECT_EQ(CurrentColours.Foreground, fg);
      EXPECT_EQ(CurrentColours.Background, bg);
      // The attribute mirrors the pair, never blinking; background 15 shows as 7.
      EXPECT_EQ(console::TextAttribute(), Attribute(fg, bg));
    }
  }
}

TEST(ApplyColours, ClearFlagDecidesWhetherTheWindowIsCleared) {
  fake::FakeConsole fake;
  screen::InitColours();
  console::WriteText("abc");
  screen::ApplyColours(14, 1, false);
  EXPECT_EQ(fake.Text(1, 1, 3), "abc");
  console::MoveCursor(10, 10);
  console::WriteChar('x');
  EXPECT_EQ(fake.Attr(10, 10), 0x1E);

  console::DefineWindow(5, 5, 10, 6);
  screen::ApplyColours(15, 4, true);
  EXPECT_EQ(fake.Char(5, 5), ' ');
  EXPECT_EQ(fake.Attr(5, 5), 0x4F);
  EXPECT_EQ(fake.Attr(10, 6), 0x4F);
  EXPECT_EQ(fake.Attr(11, 6), 0x70) << "outside the window";
  EXPECT_EQ(fake.Text(1, 1, 3), "abc");
}

TEST(ChangeColours, MonochromeRequestIsAdaptedAndThenStillReset) {
  {
    fake::FakeConsole fake;
    fake.SetColourDisplay(false);
    screen::ChangeColours(14, 1, false);
    EXPECT_EQ(screen::ColourRequest.Foreground, 0);
    EXPECT_EQ(screen::ColourRequest.Background, 15);
    EXPECT_EQ(CurrentColours.Foreground, 15);
    EXPECT_EQ(CurrentColours.Background, 0);
  }
  {
    fake::FakeConsole fake;
    // Only the low byte of each request field is passed on.
    screen::ChangeColours(0x10E, 0x201, false);
    EXPECT_EQ(screen::ColourRequest.Foreground, 0x10E);
    EXPECT_EQ(CurrentColours.Foreground, 14);
    EXPECT_EQ(CurrentColours.Background, 1);
  }
}

TEST(InitColours, BlackOnLightGreyWithoutTheCheckOnEveryAdapter) {
  for (bool colour : {true, false}) {
    fake::FakeConsole fake;
    fake.SetColourDisplay(colour);
    console::WriteText("junk");
    screen::InitColours();
    EXPECT_EQ(CurrentColours.Foreground, 0);
    EXPECT_EQ(CurrentColours.Background, 15);
    EXPECT_EQ(fake.Text(1, 1, 4), "    ");
    EXPECT_EQ(fake.Attr(1, 1), 0x70);
    EXPECT_EQ(fake.Attr(80, 25), 0x70);
  }
}

TEST(ColourVariations, SwapAndBlinkChangeOnlyTheAttribute) {
  fake::FakeConsole fake;
  screen::ApplyColours(15, 4, false);
  screen::SwapColours();
  EXPECT_EQ(console::TextAttribute(), 0x74) << "red on light grey";
  screen::UnswapColours();
  EXPECT_EQ(console::TextAttribute(), 0x4F);

  screen::BlinkForeground();
  EXPECT_EQ(console::TextAttribute(), 0xCF);
  screen::PlainForeground();
  EXPECT_EQ(console::TextAttribute(), 0x4F);

  // Blinking right after a swap uses the current foreground, not the shown one.
  screen::SwapColours();
  screen::BlinkForeground();
  EXPECT_EQ(console::TextAttribute(), 0xFF);
  screen::PlainForeground();
  EXPECT_EQ(console::TextAttribute(), 0x7F);
  screen::UseCurrentColours();
  EXPECT_EQ(console::TextAttribute(), 0x4F);
  EXPECT_EQ(CurrentColours.Foreground, 15);
  EXPECT_EQ(CurrentColours.Background, 4);
}

}  // namespace
