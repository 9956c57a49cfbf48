// The renderer's bytes, fed into a real terminal emulator, must show exactly
// the buffer: every glyph, colour, blink and the cursor; a later frame sends
// only what changed; nothing a program writes acts as a control.
#include "console/terminal/renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"
#include "support/pty_screen.h"

namespace {

using console::Renderer;
using console::RenderMode;
using console::ScreenImage;

void Put(ScreenImage& image, int column, int row, std::uint8_t ch, std::uint8_t attribute) {
  const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
  image[i] = ch;
  image[i + 1] = attribute;
}

void Fill(ScreenImage& image, std::uint8_t ch, std::uint8_t attribute) {
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) Put(image, column, row, ch, attribute);
}

// Every character byte and every attribute byte somewhere on the screen.
ScreenImage Varied() {
  ScreenImage image{};
  for (int i = 0; i < 2000; ++i) {
    image[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(i % 256);
    image[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>((i * 7 + i / 256) % 256);
  }
  return image;
}

std::string Mismatch(const pty::Emulator& term, const ScreenImage& image) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
      const std::uint8_t ch = image[i], attr = image[i + 1];
      const pty::Cell cell = term.CellAt(column, row);
      const bool blank = ch == 0 || ch == ' ' || ch == 0xFF;
      const bool ch_ok = cell.ch == console::Cp437ToUnicode(ch) || (blank && cell.ch == U' ');
      if (!ch_ok || cell.pc_fg() != (attr & 0x0F) || cell.pc_bg() != ((attr >> 4) & 7) ||
          cell.blink != ((attr & 0x80) != 0) || cell.bold || cell.reverse) {
        return "cell (" + std::to_string(column) + "," + std::to_string(row) + ") byte " +
               std::to_string(ch) + " attr " + std::to_string(attr) + ": got U+" +
               std::to_string(static_cast<unsigned>(cell.ch)) + " fg " +
               std::to_string(cell.pc_fg()) + " bg " + std::to_string(cell.pc_bg());
      }
    }
  }
  return "";
}

TEST(Renderer, FrameShowsEveryCellColourBlinkAndTheCursor) {
  for (const bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "truecolor" : "palette");
    RenderMode mode;
    mode.Truecolor = truecolor;
    Renderer renderer(mode);
    pty::Emulator term;
    const ScreenImage image = Varied();
    term.Feed(renderer.Start());
    term.Feed(renderer.Frame(image, 17, 9, true));
    EXPECT_EQ(Mismatch(term, image), "");
    EXPECT_EQ(term.CursorColumn(), 17);
    EXPECT_EQ(term.CursorRow(), 9);
    EXPECT_TRUE(term.CursorVisible());
    // Bright colours are their own colours, never bold; brown is exact.
    const pty::Cell sample = term.CellAt(1, 1);
    EXPECT_FALSE(sample.bold);
    if (truecolor) {
      ScreenImage brown{};
      Fill(brown, 'x', 0x16);
      term.Feed(renderer.Frame(brown, 1, 1, false));
      const pty::Cell cell = term.CellAt(5, 5);
      EXPECT_FALSE(cell.bg.indexed);
      EXPECT_EQ(cell.fg.r, 0xAA);
      EXPECT_EQ(cell.fg.g, 0x55);
      EXPECT_EQ(cell.fg.b, 0x00);
      EXPECT_EQ(cell.pc_bg(), 1);
      EXPECT_FALSE(term.CursorVisible());
    }
  }
}

TEST(Renderer, LaterFramesSendOnlyTheChangedCells) {
  Renderer renderer(RenderMode{});
  pty::Emulator term;
  ScreenImage image{};
  Fill(image, ' ', 0x70);
  term.Feed(renderer.Start());
  const std::string first = renderer.Frame(image, 1, 1, true);
  term.Feed(first);
  EXPECT_GE(first.size(), 2000u);

  EXPECT_EQ(renderer.Frame(image, 1, 1, true), "") << "nothing changed, nothing sent";

  // Three changed cells, two of them side by side, and a cursor move.
  Put(image, 10, 3, 'A', 0x1E);
  Put(image, 11, 3, 'B', 0x1E);
  Put(image, 70, 20, '\xC9', 0xCF);
  const std::string second = renderer.Frame(image, 5, 6, false);
  term.Feed(second);
  EXPECT_EQ(Mismatch(term, image), "");
  EXPECT_EQ(term.CursorColumn(), 5);
  EXPECT_EQ(term.CursorRow(), 6);
  EXPECT_FALSE(term.CursorVisible());
  // Two moves, two attribute changes, three glyphs, the cursor: well under
  // what one repainted row would cost.
  EXPECT_LE(second.size(), 60u) << second;
}

TEST(Renderer, MonochromeShowsAttributesAsAMonochromeDisplayDoes) {
  struct Case {
    std::uint8_t attribute;
    char32_t ch;  // the glyph shown ('x' or a blank for hidden text)
    bool reverse, bold, underline, blink;
  };
  const Case cases[] = {
      {0x70, U'x', true, false, false, false},   // black on light grey
      {0xF0, U'x', true, false, false, true},    // the same, blinking
      {0x07, U'x', false, false, false, false},  // light grey on black
      {0x0F, U'x', false, true, false, false},   // white on black
      {0x8F, U'x', false, true, false, true},    // white, blinking
      {0x01, U'x', false, false, true, false},   // the underline attribute
      {0x09, U'x', false, true, true, false},
      {0x4E, U'x', false, true, false, false},   // yellow on red: bright text
      {0x00, U' ', false, false, false, false},  // black on black hides it
  };
  RenderMode mode;
  mode.Colour = false;
  Renderer renderer(mode);
  pty::Emulator term;
  ScreenImage image{};
  Fill(image, ' ', 0x07);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    Put(image, static_cast<int>(i) + 1, 1, 'x', cases[i].attribute);
  term.Feed(renderer.Start());
  term.Feed(renderer.Frame(image, 1, 2, true));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("attribute " + std::to_string(c.attribute));
    const pty::Cell cell = term.CellAt(static_cast<int>(i) + 1, 1);
    EXPECT_EQ(cell.ch, c.ch);
    EXPECT_EQ(cell.reverse, c.reverse);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.underline, c.underline);
    EXPECT_EQ(cell.blink, c.blink);
    EXPECT_TRUE(cell.fg.is_default) << "no colour is ever sent";
    EXPECT_TRUE(cell.bg.is_default);
  }
}

TEST(Renderer, ProgramBytesNeverActAsControls) {
  RenderMode mode;
  Renderer renderer(mode);
  pty::Emulator term;
  ScreenImage image{};
  Fill(image, '.', 0x07);
  // A name from a file holding an escape sequence, a bell and line ends.
  const std::string name = "\x1b[2J\x1b]0;x\a\r\n\b\x7f";
  for (std::size_t i = 0; i < name.size(); ++i)
    Put(image, static_cast<int>(i) + 3, 4, static_cast<std::uint8_t>(name[i]), 0x07);
  term.Feed(renderer.Start());
  term.Feed(renderer.Frame(image, 1, 1, true));
  EXPECT_EQ(term.CellAt(3, 4).ch, U'\u2190') << "ESC shows as a left arrow";
  EXPECT_EQ(Mismatch(term, image), "");
  EXPECT_EQ(term.RowText(1), std::string(80, '.'));
}

TEST(Renderer, WithoutUtf8LinesUseDecLineDrawingAndAsciiOnly) {
  RenderMode mode;
  mode.Utf8 = false;
  Renderer renderer(mode);
  pty::Emulator term;
  ScreenImage image{};
  Fill(image, ' ', 0x07);
  const std::string text = "\xDA\xC4\xBF" "ab\x81" "\xB3";  // ┌─┐ab ü│
  for (std::size_t i = 0; i < text.size(); ++i)
    Put(image, static_cast<int>(i) + 1, 2, static_cast<std::uint8_t>(text[i]), 0x07);
  std::string bytes = renderer.Start() + renderer.Frame(image, 1, 1, true);
  for (char b : bytes) ASSERT_LT(static_cast<unsigned char>(b), 0x80);
  bytes += renderer.Finish(true, false);
  term.Feed(bytes);
  EXPECT_EQ(term.CellAt(1, 2).ch, U'\u250C');
  EXPECT_EQ(term.CellAt(2, 2).ch, U'\u2500');
  EXPECT_EQ(term.CellAt(3, 2).ch, U'\u2510');
  EXPECT_EQ(term.CellAt(4, 2).ch, U'a');
  EXPECT_EQ(term.CellAt(6, 2).ch, U'u');
  EXPECT_EQ(term.CellAt(7, 2).ch, U'\u2502');
  // Finish leaves the normal character set: a later "q" is a letter.
  term.Feed("q");
  EXPECT_EQ(term.CellAt(1, 1).ch, U'q');
}

TEST(Renderer, SmallerTerminalShowsThePartThatFitsAndResizeRepaints) {
  RenderMode mode;
  mode.Columns = 40;
  mode.Rows = 10;
  Renderer renderer(mode);
  pty::Emulator term(40, 10);
  const ScreenImage image = Varied();
  term.Feed(renderer.Start());
  term.Feed(renderer.Frame(image, 60, 20, true));
  for (int row = 1; row <= 10; ++row) {
    for (int column = 1; column <= 40; ++column) {
      const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
      const std::uint8_t ch = image[i];
      if (ch == 0 || ch == ' ' || ch == 0xFF) continue;
      ASSERT_EQ(term.CellAt(column, row).ch, console::Cp437ToUnicode(ch))
          << column << "," << row;
    }
  }
  EXPECT_FALSE(term.CursorVisible()) << "the cursor lies outside";

  term.Resize(80, 25);
  renderer.Resize(80, 25);
  term.Feed(renderer.Frame(image, 60, 20, true));
  EXPECT_EQ(Mismatch(term, image), "");
  EXPECT_TRUE(term.CursorVisible());
}

TEST(Renderer, FinishLeavesTheScreenAndStartsAFreshLine) {
  Renderer renderer(RenderMode{});
  pty::Emulator term;
  ScreenImage image{};
  Fill(image, 'z', 0x4F);
  term.Feed(renderer.Start());
  term.Feed(renderer.Frame(image, 30, 12, false));
  term.Feed(renderer.Finish(true, true));
  EXPECT_EQ(term.CursorColumn(), 1);
  EXPECT_EQ(term.CursorRow(), 13);
  EXPECT_TRUE(term.CursorVisible());
  EXPECT_EQ(term.CellAt(30, 12).ch, U'z');
  term.Feed("k");  // attributes are reset for the shell
  EXPECT_TRUE(term.CellAt(1, 13).fg.is_default);
  EXPECT_TRUE(term.CellAt(1, 13).bg.is_default);
  // Autowrap is back: a long line goes on in the next row.
  term.Feed(std::string(85, 'w'));
  EXPECT_EQ(term.RowText(14).substr(0, 6), "wwwwww");

  // At column 1 already: no extra line.
  Renderer second(RenderMode{});
  pty::Emulator other;
  other.Feed(second.Start());
  other.Feed(second.Frame(image, 1, 7, true));
  other.Feed(second.Finish(false, true));
  EXPECT_EQ(other.CursorRow(), 7);
  EXPECT_EQ(other.CursorColumn(), 1);
}

}  // namespace
