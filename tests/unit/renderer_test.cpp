// The renderer's bytes, fed into a real terminal emulator, must show exactly
// the buffer: every glyph, colour, blink and the cursor; a later frame sends
// only what changed; nothing a program writes acts as a control.
#include "console/terminal/renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "scan/fleet_files.h"
#include "scan/notice.h"
#include "scan/overdue.h"
#include "scan/title_screen.h"
#include "screen/colours.h"
#include "screen/error_box.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"
#include "support/pty_screen.h"
#include "support/term_reading.h"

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
      // A blank's foreground shows nowhere.
      const bool fg_ok = cell.pc_fg() == (attr & 0x0F) || ((ch == 0 || ch == ' ') && !cell.bold);
      if (!ch_ok || !fg_ok || cell.pc_bg() != ((attr >> 4) & 7) ||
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
  bytes += renderer.Finish(true);
  for (char b : bytes) ASSERT_LT(static_cast<unsigned char>(b), 0x80);
  term.Feed(renderer.Start() + renderer.Frame(image, 1, 1, true));
  EXPECT_EQ(term.CellAt(1, 2).ch, U'\u250C');
  EXPECT_EQ(term.CellAt(2, 2).ch, U'\u2500');
  EXPECT_EQ(term.CellAt(3, 2).ch, U'\u2510');
  EXPECT_EQ(term.CellAt(4, 2).ch, U'a');
  EXPECT_EQ(term.CellAt(6, 2).ch, U'u');
  EXPECT_EQ(term.CellAt(7, 2).ch, U'\u2502');
  // Finish leaves the normal character set: a later "q" is a letter.
  term.Feed(renderer.Finish(true) + "q");
  EXPECT_EQ(term.CellAt(term.CursorColumn() - 1, term.CursorRow()).ch, U'q');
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

// The hand-back puts the cursor on the line below the picture's last row
// with a glyph, so that the shell's prompt and any note leave it whole:
// below it on a larger terminal, after scrolling by a line where the picture
// fills the terminal. A screen that is blank all over needs no room: a
// fresh line only.
TEST(Renderer, FinishLeavesThePictureWholeWithTheCursorBelowIt) {
  ScreenImage picture{};
  Fill(picture, ' ', 0x1F);
  for (int row = 1; row <= 25; ++row) Put(picture, 3, row, static_cast<std::uint8_t>('A' + row), 0x4E);
  ScreenImage blank{};
  Fill(blank, ' ', 0x0F);
  ScreenImage message{};
  Fill(message, ' ', 0x70);
  const std::string text = "Runtime error 100";
  for (std::size_t i = 0; i < text.size(); ++i)
    Put(message, static_cast<int>(i) + 1, 1, static_cast<std::uint8_t>(text[i]), 0x70);
  struct Case {
    const char* name;
    const ScreenImage& image;
    int columns, rows;
    int cursor_column, cursor_row;  // of the last frame
    int want_column, want_row;
    int scrolled;                   // rows the picture went up
  };
  const Case cases[] = {
      {"taller terminal", picture, 80, 30, 21, 9, 1, 26, 0},
      {"80 x 25", picture, 80, 25, 21, 9, 1, 25, 1},
      {"smaller terminal", picture, 60, 20, 21, 9, 1, 20, 1},
      {"cursor on the last row already", picture, 80, 25, 1, 25, 1, 25, 1},
      // Below the last row with a glyph: the message does not scroll away.
      {"a message atop blank rows", message, 80, 25, 1, 2, 1, 2, 0},
      {"blank screen", blank, 80, 25, 30, 12, 1, 13, 0},
      {"blank screen, at a line's start", blank, 80, 25, 1, 7, 1, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderMode mode;
    mode.Columns = c.columns;
    mode.Rows = c.rows;
    Renderer renderer(mode);
    pty::Emulator term(c.columns, c.rows);
    term.Feed(renderer.Start());
    term.Feed(renderer.Frame(c.image, c.cursor_column, c.cursor_row, false));
    term.Feed(renderer.Finish(true));
    EXPECT_EQ(term.CursorColumn(), c.want_column);
    EXPECT_EQ(term.CursorRow(), c.want_row);
    EXPECT_TRUE(term.CursorVisible());
    const int picture_rows = std::min(c.rows, 25);
    for (int row = 1 + c.scrolled; row <= picture_rows; ++row) {
      const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + 2) * 2);
      const pty::Cell cell = term.CellAt(3, row - c.scrolled);
      ASSERT_EQ(cell.ch, c.image[i] == ' ' ? U' ' : char32_t{c.image[i]}) << "row " << row;
      ASSERT_EQ(cell.pc_bg(), (c.image[i + 1] >> 4) & 7) << "row " << row;
    }
    if (c.scrolled) {
      EXPECT_EQ(term.RowText(c.want_row).find_first_not_of(' '), std::string::npos)
          << "the line below the picture is blank";
    }
    term.Feed("k");  // attributes are reset for the shell
    EXPECT_TRUE(term.CellAt(c.want_column, c.want_row).fg.is_default);
    EXPECT_TRUE(term.CellAt(c.want_column, c.want_row).bg.is_default);
    // Autowrap is back: a long line goes on in the next row.
    term.Feed("\r\n" + std::string(c.columns + 5, 'w'));
    EXPECT_EQ(term.CursorColumn(), 6);
  }
}

// A repeat (CSI n b) after anything but a printable ASCII byte, which tmux
// and others do not repeat: where it is, or "".
std::string NonAsciiRepeat(const std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
    if (end == bytes.size() || bytes[end] != 'b') continue;
    const unsigned before = at > 0 ? static_cast<unsigned char>(bytes[at - 1]) : 0;
    if (before < 0x20 || before > 0x7E) return "a repeat after byte " + std::to_string(before) + " at " + std::to_string(at);
  }
  return "";
}

// The screens of a run, as the program leaves them at each key read: the
// start screen, the title screen, a notice, the printer dialog (twice), the
// notice back, the error box.
std::vector<ScreenImage> RunScreens(bool colour) {
  fake::FakeConsole term;
  term.SetColourDisplay(colour);
  std::vector<ScreenImage> shots;
  const auto take = [&] {
    ScreenImage image;
    console::ReadScreenImage(image);
    shots.push_back(image);
  };
  term.on_key_read = take;
  screen::InitColours();
  screen::InitWindows();
  take();
  scan::ShowTitleScreen();
  take();
  scan::CurrentVehicle = std::string_view("HH-AB123");
  scan::ItemLabel = std::string_view("KFZ-Steuer");
  scan::ItemDueDate = std::string_view("01.02.2024");
  term.SetPrinterStatus({0x00});  // not ready: the dialog
  term.Type("dbx");
  scan::ShowNotice();
  term.TypeKey(27);
  screen::ShowError("Mehr als 25 Bild(er) gespeichert");
  take();
  return shots;
}

// What the xterm reading shows against the buffer: glyphs and PC colours.
std::string XtermMismatch(const reading::Reading& term, const ScreenImage& image, bool colour) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2);
      const std::uint8_t ch = image[i], attr = image[i + 1];
      const reading::Cell& cell = term.At(column, row);
      const char32_t want = ch == 0 ? U' ' : console::Cp437ToUnicode(ch);
      const bool blank = want == U' ';
      const bool ok = colour ? (blank || cell.fg == (attr & 0x0F)) &&
                                   cell.bg == ((attr >> 4) & 7) && !cell.bold
                             : cell.fg == -1 && cell.bg == -1;
      if (cell.ch != want || !ok) {
        return "cell (" + std::to_string(column) + "," + std::to_string(row) + ") attr " +
               std::to_string(attr) + ": fg " + std::to_string(cell.fg) + " bg " +
               std::to_string(cell.bg);
      }
    }
  }
  return "";
}

// The Linux console ties the intensity to the colour; xterm keeps them
// apart. The same bytes must show the same picture on both, on every screen
// of a run, with plain cells and with the erases the console offers (it has
// no repeat); libvterm with everything xterm offers sees the buffer too.
TEST(Renderer, LinuxConsoleAndXtermShowTheSameColoursOnEveryScreen) {
  struct Offer {
    const char* name;
    bool erase, repeat, utf8;
  };
  const Offer offers[] = {{"plain cells", false, false, true},
                          {"ech el ed bce", true, false, true},
                          {"ech el ed bce, ASCII and line drawing", true, false, false},
                          {"ech el ed bce rep", true, true, true}};
  for (const bool colour : {true, false}) {
    const std::vector<ScreenImage> shots = RunScreens(colour);
    ASSERT_GE(shots.size(), 6u);
    for (const Offer& offer : offers) {
      SCOPED_TRACE(std::string(colour ? "colour, " : "monochrome, ") + offer.name);
      RenderMode mode;
      mode.Colour = colour;
      mode.EraseChars = mode.EraseLine = mode.EraseDisplay = mode.BackColourErase = offer.erase;
      mode.Repeat = offer.repeat;
      mode.Utf8 = offer.utf8;
      Renderer renderer(mode);
      pty::Emulator term;
      reading::Reading xterm(reading::Rules::kXterm);
      std::string bytes = renderer.Start();
      for (std::size_t k = 0; k < shots.size(); ++k) {
        SCOPED_TRACE("screen " + std::to_string(k));
        const std::string frame = renderer.Frame(shots[k], 1, 1, false);
        EXPECT_EQ(NonAsciiRepeat(frame), "");
        bytes += frame;
        term.Feed(frame);
        xterm.Feed(frame);
        ASSERT_EQ(xterm.Error(), "");
        if (colour && offer.utf8) {
          EXPECT_EQ(Mismatch(term, shots[k]), "");
          EXPECT_EQ(XtermMismatch(xterm, shots[k], colour), "");
        }
        if (!offer.repeat) {
          EXPECT_EQ(reading::CompareReadings(bytes), "");
        }
      }
    }
  }
}

// The bright-then-normal step alone: yellow text, then blue, then a reset
// that only a fresh pen may skip.
TEST(Renderer, ANormalColourAfterABrightOneClearsTheIntensity) {
  ScreenImage image{};
  Fill(image, ' ', 0x07);
  const std::string text = "YYbbWWgg";
  const std::uint8_t attrs[] = {0x4E, 0x4E, 0x41, 0x41, 0x4F, 0x4F, 0x42, 0x42};
  for (std::size_t i = 0; i < text.size(); ++i)
    Put(image, static_cast<int>(i) + 1, 1, static_cast<std::uint8_t>(text[i]), attrs[i]);
  Renderer renderer(RenderMode{});
  const std::string bytes = renderer.Start() + renderer.Frame(image, 1, 2, true);
  EXPECT_EQ(reading::CompareReadings(bytes), "");
  reading::Reading console_reading(reading::Rules::kLinuxConsole);
  console_reading.Feed(bytes);
  EXPECT_EQ(console_reading.At(3, 1).fg, 1) << "blue after yellow, not light blue";
  EXPECT_EQ(console_reading.At(7, 1).fg, 2);
  EXPECT_EQ(console_reading.At(5, 1).fg, 15);
}

// Runs of blanks erased and runs of one glyph repeated: the same picture in
// fewer bytes, and without bce no erase where a colour is wanted.
TEST(Renderer, ErasesAndRepeatsOnlyWhereTheTerminalOffersThem) {
  ScreenImage image{};
  Fill(image, ' ', 0x12);  // green on blue
  for (int column = 5; column <= 60; ++column) Put(image, column, 3, '\xCD', 0x1F);
  for (int column = 5; column <= 60; ++column) Put(image, column, 5, '-', 0x1F);
  for (int column = 10; column <= 30; ++column) Put(image, column, 7, ' ', 0x4E);
  struct Case {
    const char* name;
    bool ech, el, ed, rep, bce;
    bool erases, repeats;
  };
  const Case cases[] = {
      {"xterm", true, true, true, true, true, true, true},
      {"linux", true, true, true, false, true, true, false},
      {"screen without bce", false, true, true, false, false, false, false},
      {"vt220", true, true, true, false, false, false, false},
  };
  std::size_t plain_size = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderMode mode;
    mode.EraseChars = c.ech;
    mode.EraseLine = c.el;
    mode.EraseDisplay = c.ed;
    mode.Repeat = c.rep;
    mode.BackColourErase = c.bce;
    Renderer renderer(mode);
    pty::Emulator term;
    ScreenImage before{};
    Fill(before, 'x', 0x07);
    term.Feed(renderer.Start());
    term.Feed(renderer.Frame(before, 1, 1, true));
    const std::string bytes = renderer.Frame(image, 1, 1, true);
    term.Feed(bytes);
    EXPECT_EQ(Mismatch(term, image), "");
    const bool erased = bytes.find("\x1b[J") != std::string::npos ||
                        bytes.find('X') != std::string::npos ||
                        bytes.find("\x1b[K") != std::string::npos;
    EXPECT_EQ(erased, c.erases);
    EXPECT_EQ(bytes.find('b') != std::string::npos, c.repeats);
    EXPECT_EQ(NonAsciiRepeat(bytes), "");
    if (!c.erases && !c.repeats) plain_size = bytes.size();
    if (c.erases) {
      EXPECT_LT(bytes.size(), 400u) << "a screen of blanks costs a few erases";
    }
  }
  EXPECT_GT(plain_size, 2000u);
}

// Frames that change by runs, as screens do: runs of blanks and of one glyph
// in one attribute, across row ends and over cells already right. Every
// frame, whatever the terminal offers, must show the buffer exactly.
TEST(Renderer, RunsOfChangesShowExactlyWhateverTheTerminalOffers) {
  struct Offer {
    const char* name;
    bool ech, el, ed, rep, bce;
  };
  const Offer offers[] = {{"plain", false, false, false, false, false},
                          {"linux", true, true, true, false, true},
                          {"xterm", true, true, true, true, true},
                          {"repeat only", false, false, false, true, false}};
  for (const Offer& offer : offers) {
    SCOPED_TRACE(offer.name);
    RenderMode mode;
    mode.EraseChars = offer.ech;
    mode.EraseLine = offer.el;
    mode.EraseDisplay = offer.ed;
    mode.Repeat = offer.rep;
    mode.BackColourErase = offer.bce;
    Renderer renderer(mode);
    pty::Emulator term;
    reading::Reading xterm(reading::Rules::kXterm);
    std::string bytes = renderer.Start();
    term.Feed(bytes);
    xterm.Feed(bytes);
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t below) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % below;
    };
    ScreenImage image{};
    Fill(image, ' ', 0x07);
    const std::uint8_t glyphs[] = {' ', ' ', 0, 'a', 0xCD, 0xDB, 0x81, 0xFF};
    for (int frame = 0; frame < 40; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      for (int run = 0, runs = 1 + static_cast<int>(next(frame % 7 == 0 ? 3 : 12)); run < runs;
           ++run) {
        const std::uint8_t ch = glyphs[next(sizeof glyphs)];
        const auto attribute = static_cast<std::uint8_t>(next(256));
        const int start = static_cast<int>(next(2000));
        const int length =
            frame % 7 == 0 ? 1200 + static_cast<int>(next(800)) : 1 + static_cast<int>(next(120));
        for (int k = start; k < std::min(2000, start + length); ++k) {
          image[static_cast<std::size_t>(2 * k)] = ch;
          image[static_cast<std::size_t>(2 * k + 1)] = attribute;
        }
      }
      const std::string out = renderer.Frame(image, 1 + static_cast<int>(next(80)),
                                             1 + static_cast<int>(next(25)), true);
      bytes += out;
      term.Feed(out);
      xterm.Feed(out);
      ASSERT_EQ(Mismatch(term, image), "");
      ASSERT_EQ(xterm.Error(), "");
      ASSERT_EQ(XtermMismatch(xterm, image, true), "");
      ASSERT_EQ(NonAsciiRepeat(out), "");
    }
    if (!offer.rep) {
      EXPECT_EQ(reading::CompareReadings(bytes), "");
    }
  }
}

}  // namespace
