/*
 * Checks the error box that ShowError draws over screen rows 23 to 25: its width, its colours, the
 * keys that close it, and that screen, window, cursor and colours come back afterwards. The box is
 * gone when ShowError returns, so ShowAndClose records it from the hook that runs while the box
 * waits for a key, and queues the Escape that ends the wait. The cases build their own Started, so
 * that the tone and pause counters and the shared screen stack begin anew.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/error_box.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"
#include "support/started_toolkit.h"

namespace {

using screen::ScreenStack;

using fake::Started;

// The box's three rows as they stood while it waited for its key.
struct Shown {
  std::string top, middle, bottom;
  // Indexed by screen column from 1 to 80; element 0 is unused.
  std::uint8_t attrs[81] = {};  // row 24
  std::uint8_t title_attr = 0;
  bool cursor_hidden = false;
};

// The Escape is queued before ShowError is called, since the call does not return without a
// closing key. The title attribute is read at column 34, where the title begins.
Shown ShowAndClose(fake::FakeConsole& fake, std::string_view message) {
  Shown shown;
  bool taken = false;
  fake.on_key_read = [&] {
    // The first wait is the one recorded; a later read must not overwrite it.
    if (taken) return;
    taken = true;
    shown.top = fake.RowText(23);
    shown.middle = fake.RowText(24);
    shown.bottom = fake.RowText(25);
    for (int x = 1; x <= 80; ++x) shown.attrs[x] = fake.Attr(x, 24);
    shown.title_attr = fake.Attr(34, 23);
    shown.cursor_hidden = console::CursorHidden();
  };
  fake.TypeKey(27);
  screen::ShowError(message);
  // The hook refers to local variables of this function and must be gone before they are.
  fake.on_key_read = nullptr;
  return shown;
}

std::string Repeat(int n, char ch) { return std::string(static_cast<std::size_t>(n), ch); }

TEST(ShowError, BoxGeometryByMessageLength) {
  struct Case {
    int length, left, right, message_column;
  };
  // The message starts at column 40 less half its length, rounded up: 13 letters take 7 off and
  // start at 33. The frame stands two columns before that, at 31, and mirrors it around column 40,
  // at 49. Up to 12 letters the box keeps its least width, 32 to 48. 74 letters bring the left
  // edge to column 1.
  const Case cases[] = {
      {0, 32, 48, 0},  {1, 32, 48, 39}, {11, 32, 48, 34}, {12, 32, 48, 34}, {13, 31, 49, 33},
      {14, 31, 49, 33}, {62, 7, 73, 9}, {70, 3, 77, 5},   {74, 1, 79, 3},
  };
  for (const Case& c : cases) {
    Started s;
    const std::string message = Repeat(c.length, 'M');
    const Shown shown = ShowAndClose(s.fake, message);
    SCOPED_TRACE(testing::Message() << "length " << c.length);
    const auto at = [](int column) { return static_cast<std::size_t>(column - 1); };
    const int inside = c.right - c.left - 1;

    std::string top = shown.top.substr(at(c.left), static_cast<std::size_t>(c.right - c.left + 1));
    EXPECT_EQ(top.front(), '\xDA');
    EXPECT_EQ(top.back(), '\xBF');
    EXPECT_EQ(shown.top.substr(33, 12), ">> Fehler <<");
    EXPECT_EQ(shown.bottom.substr(at(c.left), static_cast<std::size_t>(c.right - c.left + 1)),
              "\xC0" + Repeat(inside, '\xC4') + "\xD9");

    // The whole row is built up and compared, so a stray character outside the box fails as well.
    std::string middle = Repeat(80, ' ');
    middle[at(c.left)] = '\xB3';
    middle[at(c.right)] = '\xB3';
    if (c.length > 0) middle.replace(at(c.message_column), message.size(), message);
    EXPECT_EQ(shown.middle, middle);
    // Compares the background alone, red, because the frame and the message may differ in text
    // colour.
    for (int x = c.left; x <= c.right; ++x) EXPECT_EQ(shown.attrs[x] & 0xF0, 0x40) << x;
    if (c.left > 1) {
      EXPECT_EQ(shown.attrs[c.left - 1], 0x70) << "outside the box";
    }
    EXPECT_TRUE(shown.cursor_hidden);
    EXPECT_EQ(s.fake.Tones(), 1);
    EXPECT_EQ(s.fake.PausedMilliseconds(), 200u);
  }
}

TEST(ShowError, MessageColourFollowsTheTitlesColourRule) {
  struct Case {
    bool colour;
    int fg, bg;
    std::uint8_t message_attr, title_attr;
  };
  const Case cases[] = {
      {true, 14, 4, 0x4E, 0x4F},  // the notice colours: yellow on red
      {true, 0, 15, 0x4F, 0x4F},  // white title equals the background: step 7's attribute
      {false, 14, 4, 0x4F, 0x4F},
  };
  for (const Case& c : cases) {
    Started s(c.colour);
    screen::ApplyColours(static_cast<std::uint8_t>(c.fg), static_cast<std::uint8_t>(c.bg), false);
    const std::uint8_t before = console::TextAttribute();
    const Shown shown = ShowAndClose(s.fake, "Kein Papier");
    // Column 35 lies within the 11 letters, which start at 34; column 33 is the blank between
    // frame and message.
    EXPECT_EQ(shown.attrs[35], c.message_attr);
    EXPECT_EQ(shown.attrs[33], c.message_attr) << "blanked inside in the same attribute";
    EXPECT_EQ(shown.title_attr, c.title_attr);
    EXPECT_EQ(console::TextAttribute(), before) << "current colours in force again";
  }
}

TEST(ShowError, OnlyCode164ClosesIt) {
  for (std::uint8_t closing : {std::uint8_t{27}, std::uint8_t{164}}) {
    Started s;
    s.fake.TypeKey(13);
    s.fake.TypeKey('q');
    s.fake.TypeKey(0, 59);  // F1
    s.fake.TypeKey(closing);
    s.fake.TypeKey('z');
    screen::ShowError("Fehler");
    // The 'z' behind the closing key is still there to be read: the box used up the keys before it
    // and took none beyond the one that closed it.
    EXPECT_EQ(screen::ReadKeyCode(), 'z') << "closed by " << int(closing);
    EXPECT_EQ(s.fake.Tones(), 1) << "dropped keys make no sound";
  }
  Started s;
  s.fake.TypeKey(13);
  s.fake.TypeKey('q');
  s.fake.TypeKey(0, 59);
  // Still waiting when the keys run out: the console's end of input stops it.
  EXPECT_EQ(fake::RunUntilStop([] { screen::ShowError("Fehler"); }), 255);
}

// Starts from a state that differs from the defaults in colours, window, cursor place and stack,
// so that a box resetting to defaults instead of restoring would be noticed.
TEST(ShowError, EverythingPutBackInsideTheNoticeWindow) {
  for (bool hidden : {false, true}) {
    Started s;
    screen::ApplyColours(14, 4, true);
    screen::SetWindow(21, 9, 59, 17);
    console::WriteText("Fahrzeug ABC");
    console::MoveCursor(5, 6);
    // With this entry at index 0, the box's own screen goes to index 1, which has to be empty
    // again at the end.
    screen::PushScreen();  // an entry already on the stack
    if (hidden) screen::HideCursor();
    const std::uint8_t attribute = console::TextAttribute();
    console::ScreenImage before{};
    console::ReadScreenImage(before);

    const Shown shown = ShowAndClose(s.fake, "Drucker nicht bereit");
    // 20 letters start at column 30 of the full screen, although the window in force begins at
    // column 21.
    EXPECT_EQ(shown.middle.substr(29, 20), "Drucker nicht bereit") << "on screen row 24";

    console::ScreenImage after{};
    console::ReadScreenImage(after);
    SCOPED_TRACE(hidden ? "hidden" : "visible");
    EXPECT_EQ(after, before);
    EXPECT_EQ(screen::WindowBounds.Left, 21);
    EXPECT_EQ(screen::WindowBounds.Top, 9);
    EXPECT_EQ(screen::WindowBounds.Right, 59);
    EXPECT_EQ(screen::WindowBounds.Bottom, 17);
    EXPECT_EQ(console::CurrentWindow().x1, 21);
    EXPECT_EQ(console::CurrentWindow().y2, 17);
    EXPECT_EQ(console::CursorColumn(), 5);
    EXPECT_EQ(console::CursorRow(), 6);
    EXPECT_EQ(console::TextAttribute(), attribute);
    EXPECT_EQ(ScreenStack.Count, 1);
    EXPECT_FALSE(ScreenStack.Images[1]) << "its own entry given back";
    EXPECT_EQ(screen::CursorVisible(), !hidden);
    EXPECT_EQ(console::CursorHidden(), hidden);
    if (!hidden) {
      EXPECT_EQ(console::GetCursorShape().start, 6);
      EXPECT_EQ(console::GetCursorShape().end, 7);
    }
  }
}

// With all 25 places taken the screen cannot be saved. The box must still appear, and closing it
// must not take away an entry that belongs to someone else, so the count stays at 25.
TEST(ShowError, FullStackDrawsWithoutSavingAndLeavesTheBox) {
  Started s;
  for (int i = 0; i < screen::kStackCapacity; ++i) screen::PushScreen();
  ShowAndClose(s.fake, "voll");
  EXPECT_EQ(ScreenStack.Count, 25);
  EXPECT_EQ(s.fake.Text(34, 23, 12), ">> Fehler <<") << "nothing to put back";
  EXPECT_EQ(s.fake.Text(38, 24, 4), "voll");
}

}  // namespace
