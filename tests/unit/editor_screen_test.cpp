// The editor's keys and screens on the fake console: one table of keys that
// the key reader, the help window and the manual agree with, and the list's
// colours on a colour and a monochrome display.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files/fleet_lock.h"
#include "fleetdata/editor/editor.h"
#include "fleetdata/editor/editor_keys.h"
#include "fleetdata/editor/editor_screen.h"
#include "fleetdata/fleet_edit.h"
#include "fleetdata/fleet_writer.h"
#include "screen/colours.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"
#include "support/fleet_fixture.h"

namespace {

using namespace fleetdata::editor;

// Splits a row that works in both places into the two real ones, so that each is looked up and
// checked by itself.
std::vector<Where> Places(Where where) {
  if (where == Where::kBoth) return {Where::kList, Where::kCard};
  return {where};
}

// A row can name up to two function key codes and two typed characters, with 0 for an unused
// place. Each one becomes a Key of its own with the other half 0, as ReadKey delivers them.
std::vector<Key> KeysOf(const KeyRow& row) {
  std::vector<Key> keys;
  for (screen::KeyCode code : {row.Code, row.Code2}) {
    if (code != 0) keys.push_back(Key{code, 0});
  }
  for (std::uint8_t typed : {row.Typed, row.Typed2}) {
    if (typed != 0) keys.push_back(Key{0, typed});
  }
  return keys;
}

// This also finds a key given twice: ActionOf returns one action for a key and a place, so if two
// rows claimed the same key there with different actions, one of them would fail.
TEST(EditorKeysTest, EveryKeyDoesWhatItsRowSaysAndNoKeyTwoThings) {
  for (const KeyRow& row : kKeyTable) {
    SCOPED_TRACE(std::string(row.Keys));
    for (const Key& key : KeysOf(row)) {
      for (Where place : Places(row.Works)) EXPECT_EQ(ActionOf(key, place), row.Does);
    }
  }
  // The letters of the card are names' letters in the list, and the list's
  // signs do nothing on the card.
  EXPECT_EQ(ActionOf(Key{0, 'h'}, Where::kList), Action::kNone);
  EXPECT_EQ(ActionOf(Key{0, '+'}, Where::kCard), Action::kNone);
  // Escape ends the editor from the list but merely leaves the card, so the place has to be passed
  // along with the key.
  EXPECT_EQ(ActionOf(Key{kEsc, 0}, Where::kList), Action::kQuit);
  EXPECT_EQ(ActionOf(Key{kEsc, 0}, Where::kCard), Action::kBack);
}

TEST(EditorKeysTest, ATypedCharacterIsNoFunctionKeyOfTheSameCode) {
  fake::FakeConsole console;
  struct Case {
    std::uint8_t code, scan;
    Key key;
  };
  // Code and typed character are separate halves of a Key. If both were folded into one number, a
  // typed 248 would act as F3. Escape is the exception: it arrives as character 27 and is turned
  // into a code.
  const Case cases[] = {
      {248, 0, {0, 248}},    // the degree sign, whose code F3 has
      {0, 61, {kF3, 0}},     // F3
      {164, 0, {0, 164}},    // a typed ñ
      {27, 0, {kEsc, 0}},    // Escape
      {0, 15, {0, 0}},       // Shift+Tab: no key of the table
      {0x81, 0, {0, 0x81}},  // ü
  };
  // All keys are queued before the first is read. The reads must then match one for one, so
  // Shift+Tab has to come back as an empty Key; skipping it would shift the keys after it.
  for (const Case& c : cases) {
    console.TypeKey(c.code, c.scan);
  }
  for (const Case& c : cases) EXPECT_EQ(ReadKey(), c.key) << int(c.code) << "/" << int(c.scan);
}

// One line for each screen row. The line ends let a search be confined to the row in which a key
// was found.
std::string ScreenText(const fake::FakeConsole& console) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += console.RowText(row) + "\n";
  return text;
}

// The screen is captured at the moments the help waits for a key, since it is gone once ShowHelp
// returns. The first wait shows the list's keys, and the second, after Page Down, shows the
// card's; 'x' then closes the window.
TEST(EditorKeysTest, TheHelpWindowListsEveryKeyOnItsTwoPages) {
  fake::FakeConsole console;
  screen::InitColours();
  screen::InitWindows();
  console::ScreenImage before{};
  console::ReadScreenImage(before);
  std::vector<std::string> pages;
  // Must be set before ShowHelp, which does not return until it has read its keys.
  console.on_key_read = [&] { pages.push_back(ScreenText(console)); };
  console.TypeKey(0, 81);  // Page Down: the card's keys
  console.TypeKey('x');
  ShowHelp(Where::kList);
  // An assertion that stops the test, because pages[1] is used below.
  ASSERT_EQ(pages.size(), 2u);
  for (const KeyRow& row : kKeyTable) {
    SCOPED_TRACE(std::string(row.Keys));
    for (Where place : Places(row.Works)) {
      const std::string& page = pages[place == Where::kList ? 0 : 1];
      const std::size_t at = page.find(std::string(row.Keys));
      ASSERT_NE(at, std::string::npos) << page;
      // The meaning on the same line.
      const std::size_t line_end = page.find('\n', at);
      EXPECT_NE(page.substr(at, line_end - at).find(std::string(row.Meaning)), std::string::npos)
          << page.substr(at, line_end - at);
    }
  }
  console::ScreenImage after{};
  console::ReadScreenImage(after);
  EXPECT_EQ(after, before) << "the screen behind the help comes back";
}

// The manual, rendered as man shows it, names every key with its meaning.
TEST(EditorKeysTest, TheManualNamesEveryKeyAsTheHelpDoes) {
  // A line length of 200 and no hyphenation keep words and entries whole, and the options passed
  // on to the output driver suppress bold, underline and overstriking, which would put extra
  // characters between the letters. Error output is joined in, so a failed call shows up in the
  // page text.
  const std::string command = std::string("groff -k -man -Tutf8 -rLL=200n -rHY=0 -P-cbou ") +
                              FLEETWATCH_SOURCE_DIR + "/man/fleetdata.1 2>&1";
  // pclose is the deleter, so the pipe is closed on an early return from an assertion too.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string page;
  std::array<char, 4096> chunk{};
  // A read may fill just part of the chunk, so n bytes are appended and not the whole array. 0
  // ends the loop.
  while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) {
    page.append(chunk.data(), n);
  }
  const std::size_t from = page.find("EDIT KEYS\n");
  ASSERT_NE(from, std::string::npos) << page.substr(0, 400);
  // If no "CSV FORMAT" follows, find returns npos, the length stays huge, and substr takes the
  // rest of the page.
  std::string section = page.substr(from, page.find("CSV FORMAT\n", from) - from);
  // One blank between words, as the table's texts have it; the minus sign
  // of the manual as the key's hyphen.
  std::string flat;
  for (std::size_t i = 0; i < section.size(); ++i) {
    // The minus sign is three bytes in UTF-8. The loop's own step takes one of them and the 2
    // added here take the others.
    if (section.compare(i, 3, "\xE2\x88\x92") == 0) {
      flat += '-';
      i += 2;
    } else if (section[i] == ' ' || section[i] == '\n') {
      if (!flat.empty() && flat.back() != ' ') flat += ' ';
    } else {
      flat += section[i];
    }
  }
  for (const KeyRow& row : kKeyTable) {
    // The blanks on both sides make the key a whole word, so F1 is not found inside F10. The
    // meaning is converted from CP437 first, because the rendered page is UTF-8.
    const std::string entry =
        " " + std::string(row.Keys) + " " + fleetdata::Cp437ToGlyphs(row.Meaning) + " ";
    EXPECT_NE(flat.find(entry), std::string::npos) << entry << "\nin\n" << flat;
  }
}

// Three vehicles, one for each state that the status line counts. The folder is written once,
// while console and editor state are made anew by Open, so one test can go through several
// displays.
class EditorScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    fleetdata::VehicleRow ab = fixture::QuietVehicle("AB12");
    ab.TaxDue = "01.03.2024";  // overdue
    fleetdata::VehicleRow cd = fixture::QuietVehicle("CD34");
    // 15 days after the fixed day.
    cd.TaxDue = "20.03.2024";  // due soon
    fleetdata::VehicleRow ef = fixture::QuietVehicle("EF56");
    ef.ServiceDue = "1.1.2025";  // no real date
    fleet_.Write({ab, cd, ef});
  }

  void Open(bool colour) {
    console_.reset();  // one fake at a time: each fixes the date while it lives
    // Assigning without the reset above would build the second fake while the first was still
    // alive.
    console_ = std::make_unique<fake::FakeConsole>();
    // The kind of display has to be settled before the colours are set up and anything is drawn.
    console_->SetColourDisplay(colour);
    screen::InitColours();
    screen::InitWindows();
    state_ = EditorState{};
    state_.Folder = fleet_.Path();
    OpenEditor(state_);
    // The chosen row has a colour of its own that covers the state's, so the choice is put on CD34
    // and the rows of AB12 and EF56 show theirs.
    state_.Row = 1;  // CD34 chosen
    DrawEditor(state_);
  }

  // Finds the screen row of a vehicle among rows 4 to 22, the 19 lines of the list. Screen rows
  // count from 1, so 0 is free to mean not found.
  int Row(std::string_view name) const {
    for (int row = 4; row <= 22; ++row) {
      if (console_->RowText(row).find(name) != std::string::npos) return row;
    }
    return 0;
  }

  fixture::FleetFolder fleet_;
  std::unique_ptr<fake::FakeConsole> console_;
  EditorState state_;
};

// In an attribute the high digit is the background and the low digit the text colour: 0x4F is
// white on red. Without colour, overdue and uncheckable share the bright 0x0F, and the chosen row
// is told apart by reverse video, 0x70.
TEST_F(EditorScreenTest, TheListInItsColoursAndWithout) {
  struct Case {
    bool colour;
    std::uint8_t overdue, chosen, uncheckable, status, keys;
  };
  const Case cases[] = {
      {true, 0x4F, 0x61, 0x1B, 0x30, 0x4E},  // white on red; blue on yellow's brown; ...
      {false, 0x0F, 0x70, 0x0F, 0x0F, 0x0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour ? "colour" : "monochrome");
    Open(c.colour);
    ASSERT_NE(Row("AB12"), 0) << console_->RowText(4);
    EXPECT_EQ(console_->Attr(3, Row("AB12")), c.overdue);
    EXPECT_EQ(console_->Attr(3, Row("CD34")), c.chosen);
    EXPECT_EQ(console_->Attr(3, Row("EF56")), c.uncheckable);
    EXPECT_EQ(console_->Attr(2, 24), c.status);
    EXPECT_EQ(console_->Attr(2, 25), c.keys);  // the mark "F1/?"
    // The "?" is the mark for a date that is not real. The date itself is shown as it is stored,
    // without added zeros.
    EXPECT_NE(console_->RowText(Row("EF56")).find("? 5 Inspektion    1.1.2025"), std::string::npos)
        << console_->RowText(Row("EF56"));
    EXPECT_NE(console_->RowText(24).find("3 Fahrzeuge   1 \x81" "berf\x84llig   1 bald f\x84llig   1 "
                                         "nicht pr\x81" "fbar"),
              std::string::npos)
        << console_->RowText(24);
    EXPECT_EQ(console_->Text(1, 25, 79).find("F10/Esc Ende") != std::string::npos, true)
        << console_->RowText(25);
    // On a text console, writing the last cell of the last row can scroll the whole screen up by a
    // line.
    EXPECT_EQ(console_->Char(80, 25), ' ') << "the last cell is never written";
  }
}

}  // namespace

namespace {

// 45 vehicles on pages of 19 rows, so the last full page begins at row 26 (45 - 19). Two Page
// Downs lead to row 38, but the top stops at 26 and not at 38. Page Up from there takes 19 off
// both, giving row 19 and top 7. An arrow that leaves the page turns a whole page: down from 18
// starts it at 19, and up from 19 ends it at 18.
TEST(EditorScrollTest, ArrowsPagesAndEndsKeepTheChosenRowShown) {
  fixture::FleetFolder fleet;
  std::vector<fleetdata::VehicleRow> rows;
  for (int i = 0; i < 45; ++i) {
    // Two digits with a leading zero make the order by name the order by number, so row 30 is V30.
    char name[16];
    std::snprintf(name, sizeof name, "V%02d", i);
    rows.push_back(fixture::QuietVehicle(name));
  }
  fleet.Write(rows);
  const Key down{kDown, 0}, up{kUp, 0}, page_down{kPgDn, 0}, page_up{kPgUp, 0},
      home{kHome, 0}, end{kEnd, 0};
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::size_t row, top;
  };
  const Case cases[] = {
      {"down", {down, down}, 2, 0},
      {"up at the top stays", {up}, 0, 0},
      {"past the page turns it", std::vector<Key>(19, down), 19, 19},
      {"and back turns it back", [&] {
         std::vector<Key> keys(19, down);
         keys.push_back(up);
         return keys;
       }(), 18, 0},
      {"page down", {page_down}, 19, 19},
      {"page down twice: the last page full", {page_down, page_down}, 38, 26},
      {"page up from there", {page_down, page_down, page_up}, 19, 7},
      {"end", {end}, 44, 26},
      {"down at the end stays", {end, down}, 44, 26},
      {"home", {end, home}, 0, 0},
      {"a name's start", {Key{0, 'v'}, Key{0, '3'}, Key{0, '0'}}, 30, 26},
      {"a new start looks from the top", {end, Key{0, 'v'}, Key{0, '0'}, Key{0, '5'}}, 5, 0},
      {"no such start: the row stays", {down, Key{0, 'x'}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made inside the loop, so the fake of one case is gone before the next one is built.
    fake::FakeConsole console;
    screen::InitColours();
    screen::InitWindows();
    EditorState state;
    state.Folder = fleet.Path();
    OpenEditor(state);
    for (const Key& key : c.keys) HandleKey(state, key);
    EXPECT_EQ(state.Row, c.row);
    EXPECT_EQ(state.Top, c.top);
    DrawEditor(state);
    char chosen[16];
    std::snprintf(chosen, sizeof chosen, "V%02zu", c.row);
    // The row's distance from the top of the page gives its screen line: row 38 with top 26 is
    // drawn 12 lines below the first.
    const int line = kListTop + static_cast<int>(c.row - c.top);
    EXPECT_NE(console.RowText(line).find(chosen), std::string::npos) << console.RowText(line);
  }
}

}  // namespace

namespace {

TEST(EditorOpenTest, AVehicleWithoutFileGivesNoCardAndAnEmptyFolderTakesANewOne) {
  fake::FakeConsole console;
  screen::InitColours();
  screen::InitWindows();
  fixture::FleetFolder fleet;
  // Writes the list alone, so the vehicle is known by name but there is no record that a card
  // could show.
  fleet.WriteList({"AB12"});  // no deadline file
  EditorState state;
  state.Folder = fleet.Path();
  OpenEditor(state);
  HandleKey(state, Key{0, kEnter});
  EXPECT_FALSE(state.OpenCard);
  EXPECT_EQ(state.Message, "AB12: keine Fristendatei (.Trm); fleetwatch \x81" "bergeht das Fahrzeug");
  EXPECT_TRUE(state.Warning);

  fixture::FleetFolder empty;
  EditorState fresh;
  fresh.Folder = empty.Path();
  OpenEditor(fresh);
  DrawEditor(fresh);
  EXPECT_NE(console.RowText(5).find("Noch keine Fahrzeug.Dat"), std::string::npos)
      << console.RowText(5);
  // A new vehicle can be started from an empty list, where there is no chosen row to go by.
  HandleKey(fresh, Key{kF3, 0});
  ASSERT_TRUE(fresh.OpenCard);
  EXPECT_TRUE(fresh.OpenCard->IsNew);
  EXPECT_TRUE(fresh.OpenCard->Editing) << "the name is typed at once";
}

}  // namespace

namespace {

// Another clerk adds and removes meanwhile: the list is read anew at the
// next key, the chosen vehicle stays chosen while it is there, and a card
// of a vehicle that went away is not saved under its name.
TEST(EditorOpenTest, AListChangedElsewhereIsReadAnewAtTheNextKey) {
  fake::FakeConsole console;
  screen::InitColours();
  screen::InitWindows();
  fixture::FleetFolder fleet;
  fleet.Write({fixture::QuietVehicle("AB12"), fixture::QuietVehicle("CD34")});
  EditorState state;
  state.Folder = fleet.Path();
  OpenEditor(state);
  HandleKey(state, Key{kDown, 0});  // CD34
  std::ostringstream out, err;
  const std::vector<std::string> dates(4, "01.01.2030");
  // "AA00" sorts before both others and moves CD34 from row 1 to row 2. An editor that kept the
  // row number would now have AB12 chosen.
  ASSERT_EQ(fleetdata::AddVehicle(fleet.Path(), "AA00", dates, out, err), 0) << err.str();
  HandleKey(state, Key{kDown, 0});
  EXPECT_EQ(state.Fleet.Entries.size(), 3u);
  EXPECT_NE(state.Message.find("neu gelesen"), std::string::npos) << state.Message;
  EXPECT_EQ(state.Fleet.Entries[state.Fleet.Order[state.Row]].Name.Str(), "CD34")
      << "the key that found the change only shows it";

  HandleKey(state, Key{0, kEnter});
  ASSERT_TRUE(state.OpenCard);
  ASSERT_EQ(fleetdata::RemoveVehicle(fleet.Path(), "CD34", true, out, err), 0) << err.str();
  // Makes a change on the open card, so that F2 has something to save for a vehicle that is no
  // longer in the list.
  HandleKey(state, Key{0, 'h'});
  HandleKey(state, Key{kF2, 0});
  EXPECT_TRUE(state.OpenCard) << "the change stays on the card, written nowhere";
  EXPECT_TRUE(state.Warning);
  EXPECT_NE(state.Message.find("Nicht gespeichert"), std::string::npos) << state.Message;
}

}  // namespace

namespace {

// While a field is edited the text cursor stands in it, after what was
// typed; otherwise it is hidden.
TEST(EditorOpenTest, TheCursorStandsInTheFieldBeingEdited) {
  fake::FakeConsole console;
  screen::InitColours();
  screen::InitWindows();
  screen::InitCursor();
  fixture::FleetFolder fleet;
  fleetdata::VehicleRow row = fixture::QuietVehicle("AB12");
  row.UserLabel[0] = "Kran";
  fleet.Write({row});
  EditorState state;
  state.Folder = fleet.Path();
  OpenEditor(state);
  // One editor state runs through all the cases: each goes on from where the one before stopped,
  // so their order matters.
  struct Case {
    const char* what;
    std::vector<Key> keys;
    bool shown;
    int column, row;  // on the screen: the card's inside starts at (6, 5)
  };
  // The first digit opens the date field by itself. The two digits replace the day of the stored
  // date and leave the rest, so the mask is full and Enter takes it. Five Downs lead from item 1
  // on screen row 7 to item 6 on row 12, and Left moves from the date to the label.
  const Case cases[] = {
      {"the list", {}, false, 0, 0},
      {"a card", {Key{0, kEnter}}, false, 0, 0},
      {"a date, two digits typed", {Key{0, '0'}, Key{0, '1'}}, true, 29, 7},
      {"taken", {Key{0, kEnter}}, false, 0, 0},
      {"the label of item 6", {Key{kDown, 0}, Key{kDown, 0}, Key{kDown, 0}, Key{kDown, 0},
                               Key{kDown, 0}, Key{kLeft, 0}, Key{0, kEnter}}, true, 15, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Key& key : c.keys) HandleKey(state, key);
    DrawEditor(state);
    EXPECT_EQ(!console::CursorHidden(), c.shown);
    // With the cursor hidden its position means nothing, and the zeros in the table are mere
    // fillers.
    if (c.shown) {
      EXPECT_EQ(console::CursorColumn(), c.column);
      EXPECT_EQ(console::CursorRow(), c.row);
    }
  }
}

}  // namespace

namespace {

// Another edit holds the folder: the save waits its while, then is refused
// with the reason, and the change stays on the card.
TEST(EditorOpenTest, ASaveWhileAnotherEditHoldsTheFolderIsRefusedInTime) {
  fake::FakeConsole console;
  screen::InitColours();
  screen::InitWindows();
  fixture::FleetFolder fleet;
  fleet.Write({fixture::QuietVehicle("AB12")});
  // Taken before the editor is opened, to prove afterwards that the refused save wrote nothing in
  // the folder.
  const auto before = fixture::Snapshot(fleet.Path());
  console::FleetLock other;
  std::string error;
  ASSERT_EQ(console::TryFleetLock(fleet.Path(), other, error), console::LockOutcome::Taken) << error;
  // The outcome can be Taken although no lock is held, on a file system that has none. The save
  // would then not be refused, so there is nothing to test.
  if (!other.Held) GTEST_SKIP() << "this file system takes no lock: " << other.Reason;
  EditorState state;
  state.Folder = fleet.Path();
  // A short wait, since the test has to sit through it in full.
  state.LockWait = std::chrono::milliseconds(200);
  OpenEditor(state);
  HandleKey(state, Key{0, kEnter});
  HandleKey(state, Key{0, 'h'});
  HandleKey(state, Key{kF2, 0});
  // Released before the checks, because the second F2 below needs the folder free.
  console::ReleaseFleetLock(other);
  EXPECT_TRUE(state.Warning);
  EXPECT_EQ(state.Message.rfind("Nicht gespeichert: ", 0), 0u) << state.Message;
  EXPECT_EQ(state.Message.find("waiting"), std::string::npos) << "the reason, not the wait";
  ASSERT_TRUE(state.OpenCard);
  EXPECT_TRUE(CardChanged(*state.OpenCard));
  EXPECT_EQ(fixture::Snapshot(fleet.Path()), before);
  HandleKey(state, Key{kF2, 0});  // free now
  EXPECT_FALSE(state.Warning) << state.Message;
}

}  // namespace

namespace {

// With a large fleet the counts fill the status line: the read-only notice
// and the typed start of a name come first, so they are never cut off.
TEST(EditorOpenTest, TheStatusLineKeepsWhatMattersInFrontOfLargeCounts) {
  fake::FakeConsole console;
  screen::InitColours();
  screen::InitWindows();
  EditorState state;
  // The entries are made directly in memory; 100000 vehicles on disk would add nothing to a test
  // of one line.
  state.Fleet.Entries.resize(100000);
  for (ListEntry& entry : state.Fleet.Entries) entry.State = Standing::kOverdue;
  // Fills Order, through which the entries are reached for drawing.
  SortFleet(state.Fleet, SortOrder::kByName);
  state.Search = "FZ";
  state.ReadOnlyWhy = "der Ordner ist schreibgesch\x81tzt";
  DrawEditor(state);
  const std::string line = console.RowText(24);
  // rfind from 0 asks whether the line begins with this text. It takes 74 of the 80 columns, so
  // the counts after it are the part that may be cut.
  EXPECT_EQ(line.rfind(" Nur lesen: der Ordner ist schreibgesch\x81tzt   Suche: FZ   100000 Fahrzeuge", 0),
            0u)
      << line;
}

}  // namespace
