#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "screen/colours.h"
#include "screen/drawing.h"
#include "support/fake_terminal.h"

namespace {

// A console in a known state: whole screen blank, 14 on 1 asked for.
struct Canvas {
  fake::FakeConsole fake;
  explicit Canvas(bool colour = true) {
    fake.SetColourDisplay(colour);
    screen::InitColours();
    screen::ApplyColours(14, 1, false);
  }
};

TEST(DrawFrame, FourStyles) {
  struct Style {
    std::uint8_t style;
    std::uint8_t tl, tr, bl, br, top, bottom, left, right;
  };
  const Style styles[] = {
      {205, 201, 187, 200, 188, 205, 205, 186, 186},
      {220, 220, 220, 223, 223, 220, 223, 221, 222},
      {254, 254, 254, 254, 254, 254, 254, 254, 254},
      {196, 218, 191, 192, 217, 196, 196, 179, 179},
      {0, 218, 191, 192, 217, 196, 196, 179, 179},
      {186, 218, 191, 192, 217, 196, 196, 179, 179},
  };
  for (const Style& s : styles) {
    Canvas c;
    screen::DrawFrame(3, 2, 7, 5, s.style, false, "", "");
    SCOPED_TRACE(testing::Message() << "style " << int(s.style));
    EXPECT_EQ(c.fake.Char(3, 2), s.tl);
    EXPECT_EQ(c.fake.Char(7, 2), s.tr);
    EXPECT_EQ(c.fake.Char(3, 5), s.bl);
    EXPECT_EQ(c.fake.Char(7, 5), s.br);
    for (int x = 4; x <= 6; ++x) {
      EXPECT_EQ(c.fake.Char(x, 2), s.top);
      EXPECT_EQ(c.fake.Char(x, 5), s.bottom);
    }
    for (int y = 3; y <= 4; ++y) {
      EXPECT_EQ(c.fake.Char(3, y), s.left);
      EXPECT_EQ(c.fake.Char(7, y), s.right);
      EXPECT_EQ(c.fake.Text(4, y, 3), "   ") << "inside untouched";
    }
    EXPECT_EQ(c.fake.Char(8, 2), ' ');
    EXPECT_EQ(c.fake.Char(3, 6), ' ');
    EXPECT_EQ(c.fake.Attr(3, 2), 0x1E);
  }
}

TEST(DrawFrame, SmallestFrameIsItsFourCorners) {
  Canvas c;
  screen::DrawFrame(10, 10, 11, 11, 205, false, "x", "y");
  EXPECT_EQ(c.fake.Text(9, 10, 4), " \xC9\xBB ");
  EXPECT_EQ(c.fake.Text(9, 11, 4), " \xC8\xBC ");
  EXPECT_EQ(c.fake.Text(9, 12, 4), "    ");
}

TEST(DrawFrame, ClearEmptiesTheWholeWindow) {
  Canvas c;
  console::WriteText("abc");
  console::MoveCursor(80, 25 - 1);
  console::WriteChar('z');
  screen::DrawFrame(10, 2, 20, 4, 196, true, "", "");
  EXPECT_EQ(c.fake.Text(1, 1, 3), "   ");
  EXPECT_EQ(c.fake.Char(80, 24), ' ');
  EXPECT_EQ(c.fake.Char(10, 2), 218);
}

TEST(DrawFrame, TitleAndFooterFitAndColumns) {
  struct Case {
    int title_length, footer_length;
    int title_column, footer_column;  // 0: not written
  };
  // Frame (10, 2)-(70, 6): room for 58 = right - left - 2 characters.
  const Case cases[] = {
      {25, 0, 28, 0},
      {58, 58, 11, 11},
      {59, 57, 0, 12},
      {1, 2, 40, 39},
      {0, 79, 0, 0},
  };
  for (const Case& k : cases) {
    Canvas c;
    const std::string title(static_cast<std::size_t>(k.title_length), 'T');
    const std::string footer(static_cast<std::size_t>(k.footer_length), 'F');
    screen::DrawFrame(10, 2, 70, 6, 205, false, title, footer);
    SCOPED_TRACE(testing::Message() << "title " << k.title_length << " footer "
                                    << k.footer_length);
    const struct {
      int row, length, column;
      char ch;
    } lines[] = {{2, k.title_length, k.title_column, 'T'},
                 {6, k.footer_length, k.footer_column, 'F'}};
    for (const auto& line : lines) {
      // The whole edge row, corners included, with the text laid over it.
      std::string expected(80, ' ');
      expected[9] = line.row == 2 ? '\xC9' : '\xC8';
      expected[69] = line.row == 2 ? '\xBB' : '\xBC';
      for (int x = 11; x <= 69; ++x) expected[static_cast<std::size_t>(x - 1)] = '\xCD';
      if (line.column != 0) {
        expected.replace(static_cast<std::size_t>(line.column - 1),
                         static_cast<std::size_t>(line.length),
                         static_cast<std::size_t>(line.length), line.ch);
        EXPECT_EQ(c.fake.Attr(line.column, line.row), 0x1F) << "white on the window's blue";
        EXPECT_EQ(c.fake.Attr(line.column + line.length, line.row), 0x1E);
      }
      EXPECT_EQ(c.fake.RowText(line.row), expected) << "row " << line.row;
    }
  }
}

TEST(DrawFrame, TitleColourOnlyWhenItCanBeShown) {
  struct Case {
    bool colour;
    int fg, bg;
    std::uint8_t title_attr;
  };
  const Case cases[] = {
      {true, 14, 1, 0x1F},
      {true, 0, 15, 0x70},   // white on white would be invisible
      {false, 14, 1, 0x0F},  // monochrome: the current attribute (15 on 0)
  };
  for (const Case& k : cases) {
    Canvas c(k.colour);
    screen::ApplyColours(static_cast<std::uint8_t>(k.fg), static_cast<std::uint8_t>(k.bg), false);
    screen::DrawFrame(1, 1, 20, 5, 196, false, "Head", "Foot");
    // Column 1 + 19 div 2 - 4 div 2 = 8.
    EXPECT_EQ(c.fake.Text(8, 1, 4), "Head");
    EXPECT_EQ(c.fake.Text(8, 5, 4), "Foot");
    EXPECT_EQ(c.fake.Attr(8, 1), k.title_attr);
    EXPECT_EQ(c.fake.Attr(11, 5), k.title_attr);
  }
}

TEST(WriteInColour, RestoresTheForegroundOfTheCurrentPair) {
  Canvas c;
  // A window colour set directly, not through the current pair.
  console::SetForeground(7);
  console::SetBackground(2);
  screen::WriteInColour(5, 5, 12, "Hi");
  EXPECT_EQ(c.fake.Attr(5, 5), 0x2C);
  EXPECT_EQ(console::TextAttribute(), 0x2E) << "foreground of the current pair, background kept";
  screen::WriteInColour(5, 6, 1, "Lo");  // equals the current background 1
  EXPECT_EQ(c.fake.Attr(5, 6), 0x2E);
}

TEST(WriteCentred, FloatingHalvesTruncatedTowardZero) {
  struct Case {
    int from, to, length;
    int column;  // below 1: written where the cursor stands
  };
  const Case cases[] = {
      {10, 70, 25, 27}, {1, 80, 10, 35}, {10, 20, 13, 9},
      {10, 20, 30, 0},  {1, 10, 30, -9}, {1, 80, 0, 40},
  };
  for (const Case& k : cases) {
    Canvas c;
    console::MoveCursor(3, 7);
    const std::string text(static_cast<std::size_t>(k.length), 'W');
    screen::WriteCentred(k.from, k.to, 7, text, false, false);
    SCOPED_TRACE(testing::Message() << k.from << ".." << k.to << " length " << k.length);
    const int at = k.column >= 1 ? k.column : 3;
    EXPECT_EQ(c.fake.Text(at, 7, k.length), text);
    EXPECT_EQ(c.fake.Char(at - 1, 7), ' ');
    EXPECT_EQ(console::CursorColumn(), at + k.length);
    EXPECT_EQ(console::CursorRow(), 7);
  }
}

TEST(WriteCentred, InverseAndBlinkingAroundTheText) {
  struct Case {
    bool inverse, blinking;
    std::uint8_t attr;
  };
  const Case cases[] = {
      {false, false, 0x4F},
      {true, false, 0x74},
      {false, true, 0xCF},
      {true, true, 0xFF},  // blinking after the swap takes the current foreground
  };
  for (const Case& k : cases) {
    Canvas c;
    screen::ApplyColours(15, 4, false);
    screen::WriteCentred(1, 10, 2, "ab", k.inverse, k.blinking);
    EXPECT_EQ(c.fake.Attr(4, 2), k.attr);
    EXPECT_EQ(c.fake.Attr(6, 2), 0x70);
    EXPECT_EQ(c.fake.Text(4, 2, 2), "ab");
    EXPECT_EQ(console::TextAttribute(), 0x4F) << "undone afterwards";
  }
}

TEST(WriteAt, TextIsCutTo79) {
  Canvas c;
  std::string text(79, 'a');
  text += 'b';
  screen::WriteAt(1, 3, text);
  EXPECT_EQ(c.fake.RowText(3), std::string(79, 'a') + " ");
  EXPECT_EQ(c.fake.Char(1, 4), ' ');
}

TEST(Lines, CountsAndCursor) {
  Canvas c;
  screen::DrawHorizontal(5, 6, 0, '*');
  EXPECT_EQ(console::CursorColumn(), 5);
  EXPECT_EQ(console::CursorRow(), 6);
  EXPECT_EQ(c.fake.Char(5, 6), ' ');

  console::MoveCursor(9, 9);
  screen::DrawVertical(2, 2, 0, '*');
  EXPECT_EQ(console::CursorColumn(), 9) << "count 0 does not move the cursor";
  EXPECT_EQ(console::CursorRow(), 9);

  screen::DrawVertical(4, 10, 3, '|');
  EXPECT_EQ(c.fake.Char(4, 9), ' ');
  EXPECT_EQ(c.fake.Char(4, 10), '|');
  EXPECT_EQ(c.fake.Char(4, 12), '|');
  EXPECT_EQ(c.fake.Char(4, 13), ' ');

  // In a narrow window the run wraps to column 1 of the next row.
  console::DefineWindow(11, 15, 15, 18);
  screen::DrawHorizontal(4, 1, 4, '=');
  EXPECT_EQ(c.fake.Text(11, 15, 5), "   ==");
  EXPECT_EQ(c.fake.Text(11, 16, 5), "==   ");

  screen::ClearSpan(5, 1, 1);
  EXPECT_EQ(c.fake.Char(15, 15), ' ');
  EXPECT_EQ(c.fake.Attr(15, 15), 0x1E);
}

}  // namespace
