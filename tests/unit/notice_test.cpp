// The notice on the fake console: what it draws, and what each key, the
// printer's state and the print mode make of it.
#include "scan/notice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "scan/driver.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "scan/title_screen.h"
#include "screen/colours.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"
#include "support/fleet_fixture.h"
#include "support/screen_pictures.h"

namespace {

using pictures::Picture;

constexpr std::uint8_t kReady = 0x90;     // selected, not busy
constexpr std::uint8_t kNotReady = 0x00;  // not selected

// Cells are numbered from 1, column first. The picture is a copy, so later drawing on the console
// leaves a kept one unchanged.
Picture Snapshot(const fake::FakeConsole& term) {
  Picture p;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) p.At(col, row) = {term.Char(col, row), term.Attr(col, row)};
  return p;
}

// An empty result means the pictures agree, which is what the tests compare with. A wanted
// kAnyChar lets any character pass, but the attribute must still match.
std::string Differences(const Picture& got, const Picture& want) {
  std::string out;
  int shown = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const pictures::Cell& w = want.At(col, row);
      const pictures::Cell& g = got.At(col, row);
      if ((w.ch == pictures::kAnyChar || g.ch == w.ch) && g.attr == w.attr) continue;
      // Eight cells are listed in full; the ninth mismatch ends the search, so a wholly wrong
      // screen stays readable.
      if (++shown > 8) return out + "...";
      out += "(" + std::to_string(col) + "," + std::to_string(row) + ") " + std::to_string(g.ch) +
             "/" + std::to_string(g.attr) + " want " + std::to_string(w.ch) + "/" +
             std::to_string(w.attr) + "\n";
    }
  }
  return out;
}

// Interior row 1 is screen row 9 and interior column 1 is screen column 21. The result has 39
// characters, and index i stands for interior column i + 1.
std::string InteriorRow(const Picture& p, int row) {
  std::string text;
  for (int col = 21; col <= 59; ++col) text += static_cast<char>(p.At(col, 8 + row).ch);
  return text;
}

// Both texts are set flush right: "HH-AB123" gets one blank before it, "Asu" ten. A vehicle may
// have at most 9 characters and a label at most 13, since the unsigned subtraction would wrap
// beyond that.
std::string ReportLine(std::string_view vehicle, std::string_view label) {
  return std::string(9 - vehicle.size(), ' ') + std::string(vehicle) + "    Datum f\x81r " +
         std::string(13 - label.size(), ' ') + std::string(label) + "   \x81" "berschritten\r\n";
}

// The title screen drawn, a vehicle list of two open with the first read,
// and every screen seen at a key read kept.
class NoticeTest : public testing::Test {
 protected:
  // The list has to be written before it is opened. Only one of the two vehicles is read, so the
  // list is not at its end until a notice makes it so. The hook comes last, so that screens holds
  // only what tests cause.
  void SetUp() override {
    fleet_.WriteList({"HH-AB123", "K-X 9"});
    screen::InitColours();
    screen::InitWindows();
    scan::ShowTitleScreen();
    scan::OpenVehicleList(fleet_.File(scan::kVehicleListName));
    scan::ReadNextVehicle();
    term.on_key_read = [this] { screens.push_back(Snapshot(term)); };
  }
  // Runs before the members are destroyed, so the list is closed while fleet_ still exists.
  void TearDown() override { scan::CloseVehicleList(); }

  // ShowNotice takes no arguments and finds its item in these globals. They keep their values, so
  // a second Notice() without a new Item() shows the same item.
  static void Item(std::string_view vehicle, std::string_view label, std::string_view date) {
    scan::CurrentVehicle = vehicle;
    scan::ItemLabel = label;
    scan::ItemDueDate = date;
  }
  // The exit code of a stop inside, or -1 when the notice returned.
  static int Notice() {
    // Tests queue their keys before calling this, because a key read with nothing to take ends in
    // a stop and no longer gives -1.
    return fake::RunUntilStop([] { scan::ShowNotice(); });
  }

  fake::FakeConsole term;
  // One picture for each key read, so its size also tells how many reads there were.
  std::vector<Picture> screens;

 private:
  fixture::FleetFolder fleet_;
};

TEST_F(NoticeTest, DrawsEveryCellWaitsForAKeyThenClearsOnlyTheVariableRows) {
  Item("HH-AB123", "KFZ-Steuer", "01.02.2024");
  term.Type("x");
  ASSERT_EQ(Notice(), -1);

  // The expected picture is built up in the order of drawing: the title screen first, then the
  // notice over it.
  Picture want = pictures::TitleScreen(true);
  pictures::PaintNotice(want, "HH-AB123", "KFZ-Steuer", "01.02.2024", true);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(Differences(screens[0], want), "");

  // Derived from the same picture, so the check also fails if the frame or the fixed text is
  // cleared along with the rows.
  pictures::ClearVariableRows(want, true);
  EXPECT_EQ(Differences(Snapshot(term), want), "");
  EXPECT_EQ(scan::ScanState.LastKey, 'x');
  EXPECT_FALSE(term.CursorShown());
  EXPECT_EQ(screen::CurrentColours.Foreground, 14);
  EXPECT_EQ(screen::CurrentColours.Background, 4);
  // A key that chooses nothing must not even ask the printer for its state.
  EXPECT_EQ(term.StatusQueries(), 0);
  EXPECT_EQ(term.Printed(), "");
  EXPECT_FALSE(scan::VehicleListAtEnd());
}

// A long stretch of scanning between two notices: the cleared rows of the
// first and the text of the second reach the terminal as one picture.
TEST_F(NoticeTest, NoFrameOfAHalfClearedNoticeBetweenTwoNotices) {
  Item("HH-AB123", "KFZ-Steuer", "01.02.2024");
  // Both keys are queued now; each notice takes one.
  term.Type("xx");
  ASSERT_EQ(Notice(), -1);
  // Ten frame times pass, so holding back the cleared rows cannot be put down to a frame that was
  // not yet due.
  term.AdvanceClock(10 * console::kFrameMs);
  // Counted after the clock has moved: exactly one show may follow, the one with the second notice
  // complete.
  const int before = term.ShowCount();
  Item("K-X 9", "T\x9Cv", "03.04.2025");
  ASSERT_EQ(Notice(), -1);
  EXPECT_EQ(term.ShowCount(), before + 1);
  Picture want = pictures::TitleScreen(true);
  pictures::PaintNotice(want, "HH-AB123", "KFZ-Steuer", "01.02.2024", true);
  pictures::ClearVariableRows(want, true);
  pictures::PaintNotice(want, "K-X 9", "T\x9Cv", "03.04.2025", true);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(Differences(screens[1], want), "");
}

TEST_F(NoticeTest, LabelIsCentredOnColumnTwenty) {
  struct Case {
    int length;
    int column;  // of the interior
  };
  // The first column is 20 - length / 2 in whole numbers: 3 gives 20 - 1 = 19, 13 gives 20 - 6 =
  // 14 and 30 gives 20 - 15 = 5.
  for (const Case c : {Case{0, 20}, {1, 20}, {3, 19}, {10, 15}, {13, 14}, {30, 5}}) {
    SCOPED_TRACE(c.length);
    // Without this, screens[0] would still be the picture of the first case.
    screens.clear();
    const std::string label(static_cast<std::size_t>(c.length), 'L');
    Item("A", label, "01.01.2000");
    term.Type("x");
    ASSERT_EQ(Notice(), -1);
    ASSERT_EQ(screens.size(), 1u);
    const std::string row = InteriorRow(screens[0], 5);
    // Columns count from 1 and string positions from 0. With an empty label the row must be blank,
    // and both searches then give npos.
    const std::size_t want = c.length == 0 ? std::string::npos : static_cast<std::size_t>(c.column - 1);
    EXPECT_EQ(row.find('L'), want) << row;
    // Together with the search for 'L' this shows that nothing stands to the left of the label.
    EXPECT_EQ(row.find_first_not_of(' '), want) << row;
    if (c.length > 0) {
      // The last letter must be in place too, so a label cut short is noticed.
      EXPECT_EQ(row.rfind('L'), want + label.size() - 1) << row;
    }
  }
}

TEST_F(NoticeTest, NextNoticeShowsNothingOfTheFormerItem) {
  // Each text is longer than its successor in the second item, so anything left uncleared would
  // stick out beside the new text.
  Item("LONGNAME", "Inspektion und mehr Text", "31.12.2023");
  term.Type("xq");
  ASSERT_EQ(Notice(), -1);
  Item("A", "Asu", "1.1.24");
  ASSERT_EQ(Notice(), -1);

  Picture want = pictures::TitleScreen(true);
  pictures::PaintNotice(want, "LONGNAME", "Inspektion und mehr Text", "31.12.2023", true);
  pictures::ClearVariableRows(want, true);
  pictures::PaintNotice(want, "A", "Asu", "1.1.24", true);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(Differences(screens[1], want), "");
  EXPECT_EQ(scan::ScanState.LastKey, 'q');
}

TEST_F(NoticeTest, OnlyLowerCaseLettersChoose) {
  struct Case {
    const char* typed;  // terminal bytes
    std::uint8_t key;   // LastKey
    bool ends;
  };
  // The "b" case has to stay last: it ends the list, and the cases share one list, so a later one
  // would find it already at its end.
  const Case cases[] = {
      {"B", 'B', false}, {"D", 'D', false}, {" ", ' ', false},
      {"\xc2\xa7", 21, false},  // "§", whose CP437 code is below 32, is any key too
      {"b", 'b', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Item("HH-AB123", "Asu", "01.02.2024");
    term.Type(c.typed);
    ASSERT_EQ(Notice(), -1);
    EXPECT_EQ(scan::ScanState.LastKey, c.key);
    EXPECT_EQ(scan::VehicleListAtEnd(), c.ends);
    EXPECT_EQ(term.StatusQueries(), 0);
    EXPECT_EQ(term.Printed(), "");
    EXPECT_EQ(scan::ScanState.PrintMode, 0);
  }
}

TEST_F(NoticeTest, PrintingWithAReadyPrinterPrintsEveryLaterItemWithoutAKey) {
  term.SetPrinterStatus({kReady});
  Item("HH-AB123", "Asu", "01.02.2024");
  term.Type("d");
  ASSERT_EQ(Notice(), -1);
  // Both queries belong to this one notice; the same count is expected again after two more items.
  EXPECT_EQ(term.StatusQueries(), 2);
  EXPECT_EQ(scan::ScanState.PrintMode, 1);
  ASSERT_EQ(screens.size(), 1u);  // no dialog asked for a key

  const std::string first = ReportLine("HH-AB123", "Asu");
  const std::string& printed = term.Printed();
  // A search backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(printed.rfind(std::string(27, ' ') + "D E V E R U - D O D U\r\n", 0), 0u) << printed;
  // Guards the subtraction below, which would wrap if less than one line had been printed.
  ASSERT_GE(printed.size(), first.size());
  EXPECT_EQ(printed.substr(printed.size() - first.size()), first);
  // Whatever precedes the first item line is kept as the header, so the later comparison proves
  // that it is printed once and not again for each item.
  const std::string header = printed.substr(0, printed.size() - first.size());

  // No key is typed: a read would end the run with the break stop.
  Item("HH-AB123", "T\x81v", "02.02.2024");
  ASSERT_EQ(Notice(), -1);
  Item("K-X 9", "Haftplicht", "03.02.2024");
  ASSERT_EQ(Notice(), -1);
  EXPECT_EQ(term.Printed(), header + first + ReportLine("HH-AB123", "T\x81v") +
                                ReportLine("K-X 9", "Haftplicht"));
  EXPECT_EQ(term.StatusQueries(), 2);
  EXPECT_EQ(screens.size(), 1u);
  EXPECT_EQ(scan::ScanState.LastKey, 'd');
  // Each printed notice still cleans up after itself.
  EXPECT_EQ(InteriorRow(Snapshot(term), 5), std::string(39, ' '));
}

struct DialogCase {
  // Also becomes the last part of the test's name, so it may hold only letters, digits and
  // underscores.
  const char* name;
  std::string keys;                    // the notice's, then the dialog's
  std::vector<std::uint8_t> statuses;  // one per query, the last repeats
  std::uint8_t last_key;
  bool prints;
  bool ends;
  // One read for each character of keys, notice and dialog together.
  std::size_t reads;
};

// Makes failure messages show the case by its name instead of a dump of its bytes.
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class NoticeDialogTest : public NoticeTest, public testing::WithParamInterface<DialogCase> {};

TEST_P(NoticeDialogTest, NotReadyPrinter) {
  const DialogCase& c = GetParam();
  term.SetPrinterStatus(c.statuses);
  Item("HH-AB123", "Asu", "01.02.2024");
  term.Type(c.keys);

  ASSERT_EQ(Notice(), -1);
  EXPECT_EQ(scan::ScanState.LastKey, c.last_key);
  EXPECT_EQ(scan::ScanState.PrintMode, c.prints ? 1 : 0);
  EXPECT_EQ(term.Printed().empty(), !c.prints);
  if (c.prints) {
    // Searched for rather than compared whole, since the header comes before it.
    EXPECT_NE(term.Printed().find(ReportLine("HH-AB123", "Asu")), std::string::npos);
  }
  EXPECT_EQ(scan::VehicleListAtEnd(), c.ends);
  ASSERT_EQ(screens.size(), c.reads);

  Picture notice = pictures::TitleScreen(true);
  pictures::PaintNotice(notice, "HH-AB123", "Asu", "01.02.2024", true);
  EXPECT_EQ(Differences(screens[0], notice), "");
  // Each case begins with "d" at a printer that is not ready, so the second read is the dialog's.
  EXPECT_NE(InteriorRow(screens[1], 3).find("A C H T U N G"), std::string::npos);
  // The key after "b" answers the notice, which is back as it was.
  if (c.keys[c.keys.size() - 2] == 'b') {
    EXPECT_EQ(Differences(screens.back(), notice), "");
  }
  // Each window saved for a dialog must have been taken off the stack again, also when the dialog
  // came up twice.
  EXPECT_EQ(screen::ScreenStack.Count, 0);
  EXPECT_EQ(screen::CurrentColours.Foreground, 14);
  EXPECT_EQ(screen::CurrentColours.Background, 4);
}

// "b" means different things by place: in the dialog it only leads back to the notice, at the
// notice it ends the list. In "dbb" the dialog takes the first and the notice the second. With
// {kNotReady, kReady} the first query opens the dialog and later ones find the printer ready.
INSTANTIATE_TEST_SUITE_P(
    Paths, NoticeDialogTest,
    testing::Values(
        DialogCase{"BThenXGoesOn", "dbx", {kNotReady}, 'x', false, false, 3},
        DialogCase{"BThenBEnds", "dbb", {kNotReady}, 'b', false, true, 3},
        DialogCase{"XRedrawsThenBThenX", "dxbx", {kNotReady}, 'x', false, false, 4},
        DialogCase{"ReadyWhileWaitingDPrints", "dd", {kNotReady, kReady}, 'd', true, false, 2},
        DialogCase{"ReadyWhileWaitingXGoesOn", "dx", {kNotReady, kReady}, 'x', false, false, 2},
        // "b" then "d" answers the notice with "d": the second check shows the
        // dialog again, and whatever key ends that one, the item is printed.
        DialogCase{"SecondCheckLeftWithBThenXStillPrints", "dbdbx", {kNotReady}, 'x', true, false, 5},
        DialogCase{"SecondCheckLeftWithBThenBPrintsAndEnds", "dbdbb", {kNotReady}, 'b', true, true,
                   5}),
    [](const testing::TestParamInfo<DialogCase>& param) { return param.param.name; });

TEST_F(NoticeTest, FunctionKeyGoesOnAndItsScanCodeAnswersTheNextRead) {
  Item("HH-AB123", "Asu", "01.02.2024");
  // Scan code 98 is also the character code of 'b'. The first notice gets the 0 and goes on; the
  // 98 stays waiting.
  term.TypeKey(0, 98);  // Ctrl+F5
  ASSERT_EQ(Notice(), -1);
  EXPECT_EQ(scan::ScanState.LastKey, 0);
  EXPECT_FALSE(scan::VehicleListAtEnd());

  // Nothing is typed for this notice, so its 'b' can only be the waiting 98.
  Item("HH-AB123", "T\x81v", "01.02.2024");
  ASSERT_EQ(Notice(), -1);
  EXPECT_EQ(scan::ScanState.LastKey, 'b');
  EXPECT_TRUE(scan::VehicleListAtEnd());
  // The second read took the waiting scan code, not a key of the keyboard.
  EXPECT_EQ(screens.size(), 1u);
}

TEST_F(NoticeTest, ScanCodeOfDAtTheNoticeAsksForPrinting) {
  term.SetPrinterStatus({kReady});
  Item("HH-AB123", "Asu", "01.02.2024");
  // Scan code 100 is the character code of 'd'.
  term.TypeKey(0, 100);  // Alt+F7
  ASSERT_EQ(Notice(), -1);
  // The first notice saw only the 0, so nothing is printed until the second call takes the 100 as
  // its answer.
  EXPECT_EQ(term.Printed(), "");
  ASSERT_EQ(Notice(), -1);
  EXPECT_EQ(scan::ScanState.PrintMode, 1);
  EXPECT_NE(term.Printed().find(ReportLine("HH-AB123", "Asu")), std::string::npos);
}

}  // namespace
