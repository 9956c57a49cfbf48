// Whole runs of the real program in a pseudo-terminal: the title screen,
// the notices, the keys, printing through a private cupsd, and the terminal
// given back. Dates are relative to today, so the runs need no fixed clock.
#include <gtest/gtest.h>
#include <vterm.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/files/clock.h"
#include "fleetdata/fleet_writer.h"
#include "support/cupsd.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"
#include "support/screen_pictures.h"
#include "support/term_reading.h"

namespace {

using fleetdata::VehicleRow;
using pictures::Picture;

// What differs between the terminal and the picture, a few cells at most;
// rows_up: the picture has scrolled up by that many rows. A terminal without
// colours shows white on black as bright text in its own colours.
std::string Differences(const pty::PtyScreen& screen, const Picture& want, bool colour,
                        int rows_up = 0) {
  std::string out;
  int shown = 0;
  for (int row = 1 + rows_up; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const pictures::Cell& w = want.At(col, row);
      const pty::Cell got = screen.CellAt(col, row - rows_up);
      const bool char_ok = w.ch == pictures::kAnyChar ||
                           got.ch == console::Cp437ToUnicode(static_cast<std::uint8_t>(w.ch));
      const int fg = colour ? w.attr & 0x0F : -1;
      const int bg = colour ? (w.attr >> 4) & 0x07 : -1;
      const bool blink = (w.attr & 0x80) != 0;
      const bool bold = !colour && (w.attr & 0x08) != 0;
      // A blank shows only its background: its foreground, bold and
      // blinking show nowhere.
      const bool blank = got.ch == U' ' && (w.ch == ' ' || w.ch == pictures::kAnyChar);
      if (char_ok && got.pc_bg() == bg && !got.reverse &&
          (blank || (got.pc_fg() == fg && got.blink == blink && got.bold == bold))) {
        continue;
      }
      if (++shown > 8) return out + "...";
      out += "(" + std::to_string(col) + "," + std::to_string(row) + ") U+" +
             std::to_string(static_cast<unsigned>(got.ch)) + " fg " + std::to_string(got.pc_fg()) +
             " bg " + std::to_string(got.pc_bg()) + (got.blink ? " blink" : "") +
             (got.bold ? " bold" : "") + (got.reverse ? " reverse" : "") + ", want " +
             std::to_string(w.ch) + " fg " + std::to_string(fg) + " bg " + std::to_string(bg) +
             (bold ? " bold" : "") + "\n";
    }
  }
  return out;
}

// Where the program left the cursor: the output up to the hand-back of the
// terminal (which turns autowrap on again and may add a line end for the
// shell) replayed on a fresh emulator.
std::pair<int, int> CursorBeforeHandBack(const std::string& output) {
  const std::size_t hand_back = output.rfind("\x1b[?7h");
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  const std::string replay = output.substr(0, hand_back);
  vterm_input_write(vt, replay.data(), replay.size());
  VTermPos pos{0, 0};
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
  vterm_free(vt);
  return {pos.col + 1, pos.row + 1};
}

std::string CrLf(std::string_view line) { return std::string(line) + "\r\n"; }

std::string ReportHeader(std::string_view today) {
  return CrLf(std::string(27, ' ') + "D E V E R U - D O D U") +
         CrLf(std::string(18, ' ') + "Z  I  D  O  V  U  Z  E  V  A  V  A  Z ") + CrLf("") +
         CrLf("  Ausdruck vom: " + std::string(today)) +
         CrLf("  Bei folgenden Fahrzeugen ist ein Termin \x81" "berschritten") + CrLf("");
}

std::string ReportLine(std::string_view vehicle, std::string_view label) {
  return CrLf(std::string(9 - vehicle.size(), ' ') + std::string(vehicle) + "    Datum f\x81r " +
              std::string(13 - label.size(), ' ') + std::string(label) + "   \x81" "berschritten");
}

class RunTest : public testing::Test {
 protected:
  void TearDown() override { screen_.reset(); }

  std::string Due(int days) const { return fleetdata::DateAfter(today_, days); }
  std::string Today() const { return Due(0); }

  // A vehicle whose four fixed items lie well ahead.
  VehicleRow Vehicle(std::string name) const {
    VehicleRow row;
    row.Name = std::move(name);
    row.LiabilityDue = row.TaxDue = row.EmissionTestDue = row.RoadworthinessDue = Due(200);
    return row;
  }

  void WriteFleet(const std::vector<VehicleRow>& rows) { fleet_.Write(rows); }

  pty::PtyScreen& Start(const std::map<std::string, std::string>& extra_env = {}) {
    pty::Options options{{FLEETWATCH_BINARY}};
    options.cwd = fleet_.Path();
    for (const auto& [name, value] : extra_env) options.env[name] = value;
    screen_ = std::make_unique<pty::PtyScreen>(options);
    return *screen_;
  }

  // Waits until the screen shows the picture; the differences, if it never does.
  std::string AwaitPicture(const Picture& want, bool colour = true, int rows_up = 0) {
    screen_->WaitFor([&] { return Differences(*screen_, want, colour, rows_up).empty(); });
    return Differences(*screen_, want, colour, rows_up);
  }

  static Picture NoticePicture(std::string_view vehicle, std::string_view label,
                               std::string_view date, bool colour = true) {
    Picture p = pictures::TitleScreen(colour);
    pictures::PaintNotice(p, vehicle, label, date, colour);
    return p;
  }
  // The end of a run after notices: the interior cleared white on black.
  static Picture FinalPicture(bool colour = true) {
    Picture p = pictures::TitleScreen(colour);
    p.Fill(21, 9, 59, 17, ' ', 0x0F);
    return p;
  }

  void ExpectCleanEnd(bool colour = true) {
    ASSERT_TRUE(screen_->WaitForExit());
    EXPECT_EQ(screen_->ExitCode(), 0);
    // The hand-back scrolls the picture up by a line, for the shell below it.
    EXPECT_EQ(AwaitPicture(FinalPicture(colour), colour, 1), "");
    EXPECT_TRUE(screen_->CursorVisible());
    EXPECT_EQ(screen_->CursorRow(), 25);
    EXPECT_EQ(screen_->CursorColumn(), 1);
    EXPECT_EQ(CursorBeforeHandBack(screen_->Output()), std::make_pair(21, 9));
    EXPECT_EQ(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "");
  }

  console::Date today_ = console::Today();
  fixture::FleetFolder fleet_;
  std::unique_ptr<pty::PtyScreen> screen_;
};

TEST_F(RunTest, OneOverdueItemShowsTitleAndNoticeCellForCellAndEndsClean) {
  VehicleRow late = Vehicle("HH-AB123");
  late.TaxDue = Due(-1);
  WriteFleet({late, Vehicle("K-X 9")});
  pty::PtyScreen& screen = Start();

  EXPECT_EQ(AwaitPicture(NoticePicture("HH-AB123", "KFZ-Steuer", Due(-1))), "");
  // The cursor is hidden at the frame's end, which may still be on its way.
  EXPECT_TRUE(screen.WaitFor([&] { return !screen.CursorVisible(); }));
  EXPECT_NE(screen.RowText(25).find("fleetwatch"), std::string::npos);

  screen.Send("x");
  ExpectCleanEnd();
}

// Each terminal gets what its entry offers: the Linux console erases but
// has no repeat, screen erases nothing in colour (no bce), vt220 shows no
// colours, xterm takes all. The picture is the same on each, and where
// both can read the bytes (all but xterm's repeat) the Linux console's way
// of reading colours and xterm's give the same picture at every frame.
TEST_F(RunTest, EveryTerminalShowsTheSamePictureWithWhatItsEntryOffers) {
  struct Case {
    const char* term;
    bool colour;
    bool erases, repeats;
  };
  const Case cases[] = {
      {"linux", true, true, false},
      {"screen", true, false, false},
      {"vt220", false, true, false},  // its erases leave plain blanks, as bold ones look
      {"xterm-256color", true, true, true},
  };
  VehicleRow late = Vehicle("HH-AB123");
  late.TaxDue = Due(-1);
  VehicleRow later = Vehicle("K-X 9");
  later.EmissionTestDue = Due(-2);
  WriteFleet({late, later});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const std::string entry = std::string(1, c.term[0]) + "/" + c.term;
    if (!std::filesystem::exists("/lib/terminfo/" + entry) &&
        !std::filesystem::exists("/usr/share/terminfo/" + entry)) {
      std::cout << "no terminfo entry " << entry << ", row skipped\n";
      continue;
    }
    pty::PtyScreen& screen = Start({{"TERM", c.term}});
    EXPECT_EQ(AwaitPicture(NoticePicture("HH-AB123", "KFZ-Steuer", Due(-1), c.colour), c.colour),
              "");
    screen.Settle();
    if (!c.repeats) {
      EXPECT_EQ(reading::CompareReadings(screen.Output()), "");
    }
    screen.Send("x");
    Picture second = pictures::TitleScreen(c.colour);
    pictures::ClearVariableRows(second, c.colour);
    pictures::PaintNotice(second, "K-X 9", "Asu", Due(-2), c.colour);
    EXPECT_EQ(AwaitPicture(second, c.colour), "");
    screen.Settle();
    if (!c.repeats) {
      EXPECT_EQ(reading::CompareReadings(screen.Output()), "");
    }
    screen.Send("x");
    ExpectCleanEnd(c.colour);
    // The sequences sent, by final byte; the start's own clearing (CSI 2 J)
    // is no erase of a picture.
    bool erased = false, repeated = false;
    const std::string& out = screen.Output();
    for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
      std::size_t end = at + 2;
      while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
      if (end == out.size()) break;
      const bool bare = end == at + 2;
      erased = erased || out[end] == 'X' || out[end] == 'K' || (out[end] == 'J' && bare);
      repeated = repeated || out[end] == 'b';
    }
    EXPECT_EQ(erased, c.erases);
    EXPECT_EQ(repeated, c.repeats);
  }
}

TEST_F(RunTest, KeysAtTheFirstOfTwoNoticesOfAVehicle) {
  VehicleRow first = Vehicle("A-1");
  first.LiabilityDue = Due(-30);
  first.EmissionTestDue = Due(0);
  VehicleRow second = Vehicle("B-2");
  second.RoadworthinessDue = Due(-2);
  WriteFleet({first, second});

  const Picture at_first = NoticePicture("A-1", "Haftplicht", Due(-30));
  Picture at_second = at_first;
  pictures::ClearVariableRows(at_second, true);
  pictures::PaintNotice(at_second, "A-1", "Asu", Due(0), true);

  for (const char* key : {"x", "B", "D"}) {
    SCOPED_TRACE(key);
    pty::PtyScreen& screen = Start();
    ASSERT_EQ(AwaitPicture(at_first), "");
    screen.Send(key);
    EXPECT_EQ(AwaitPicture(at_second), "");
    screen.Send("x");
    ASSERT_TRUE(screen.WaitForText("T\u00fcv"));
    screen.Send("x");
    ExpectCleanEnd();
  }

  // "b": no further notice of this vehicle, no further vehicle, no key awaited.
  pty::PtyScreen& screen = Start();
  ASSERT_EQ(AwaitPicture(at_first), "");
  screen.Send("b");
  ExpectCleanEnd();
}

TEST_F(RunTest, FunctionKeyGoesOnAndItsScanCodeEndsAtTheNextNotice) {
  VehicleRow first = Vehicle("A-1");
  first.LiabilityDue = Due(-1);
  first.TaxDue = Due(-1);
  VehicleRow later = Vehicle("C-3");
  later.TaxDue = Due(-1);
  WriteFleet({first, later});
  pty::PtyScreen& screen = Start();

  ASSERT_EQ(AwaitPicture(NoticePicture("A-1", "Haftplicht", Due(-1))), "");
  screen.Send("\x1b[15;5~");  // Ctrl+F5: no character, scan code 98 = "b"
  // The second notice answers itself with "b": the run ends without a key.
  ExpectCleanEnd();
}

TEST_F(RunTest, MonochromeRunIsWhiteOnBlack) {
  VehicleRow late = Vehicle("HH-AB123");
  late.TaxDue = Due(-1);
  WriteFleet({late});
  pty::PtyScreen& screen = Start({{"NO_COLOR", "1"}});

  EXPECT_EQ(AwaitPicture(NoticePicture("HH-AB123", "KFZ-Steuer", Due(-1), false), false), "");
  screen.Send("x");
  ExpectCleanEnd(false);
}

TEST_F(RunTest, StartScreenIsBlackOnGreyOrReverse) {
  // A list with a short record stops the run on the start screen.
  fleet_.WriteRaw("Fahrzeug.Dat", "\x03" "ABC");

  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour);
    std::map<std::string, std::string> env;
    if (!colour) env["NO_COLOR"] = "1";
    pty::PtyScreen& screen = Start(env);
    ASSERT_TRUE(screen.WaitForExit());
    EXPECT_EQ(screen.ExitCode(), 100);
    ASSERT_TRUE(screen.WaitForText("Runtime error 100"));
    for (const int row : {5, 15, 25}) {
      for (int col = 1; col <= 80; col += 13) {
        const pty::Cell cell = screen.CellAt(col, row);
        if (colour) {
          EXPECT_EQ(cell.pc_fg(), 0) << col << "," << row;
          EXPECT_EQ(cell.pc_bg(), 7) << col << "," << row;
        } else {
          EXPECT_TRUE(cell.reverse) << col << "," << row;
        }
      }
    }
  }
}

// ESC reaches the screen as its glyph, never as a command to the terminal;
// BEL is the console's beep and takes no cell.
TEST_F(RunTest, ControlBytesInAVehicleNameCannotCommandTheTerminal) {
  const std::string name = "\x1b[2J\x07";
  VehicleRow late = Vehicle(name);
  late.TaxDue = Due(-1);
  // The writer keeps such names out of folders; the program must cope anyway.
  fleet_.WriteList({name});
  fleet_.WriteDeadlines(late);
  pty::PtyScreen& screen = Start();

  EXPECT_EQ(AwaitPicture(NoticePicture("\x1b[2J", "KFZ-Steuer", Due(-1))), "");
  screen.Send("x");
  ExpectCleanEnd();
}

// Printing from a notice through a private cupsd whose queue is the default.
class PrintRunTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (!cups_.Running()) GTEST_SKIP() << "no cupsd: " << cups_.Error();
    ASSERT_TRUE(cups_.AddQueue("lpt", true)) << cups_.Error();
    VehicleRow first = Vehicle("A-1");
    first.LiabilityDue = Due(-1);
    first.TaxDue = Due(-2);
    VehicleRow second = Vehicle("B-2");
    second.RoadworthinessDue = Due(-3);
    WriteFleet({first, second});
  }

  pty::PtyScreen& StartPrinting() {
    std::map<std::string, std::string> env;
    for (const std::string& entry : cups_.ClientEnvironment()) {
      const std::size_t eq = entry.find('=');
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["PRINTER"] = "lpt";
    env["LPDEST"] = "lpt";
    return Start(env);
  }

  std::string WholeReport() const {
    return ReportHeader(Today()) + ReportLine("A-1", "Haftplicht") + ReportLine("A-1", "KFZ-Steuer") +
           ReportLine("B-2", "T\x81v");
  }

  void ExpectPrinted(const std::string& want) {
    if (!want.empty()) {
      EXPECT_TRUE(cups_.WaitForOutput("lpt", want.size()));
    }
    EXPECT_TRUE(cups_.WaitUntilIdle("lpt"));
    EXPECT_EQ(cups_.Output("lpt"), want);
  }

  cupstest::PrivateCupsd cups_;
  const Picture first_notice_ = NoticePicture("A-1", "Haftplicht", Due(-1));
};

TEST_F(PrintRunTest, ReadyPrinterPrintsTheItemAndEveryLaterOneWithoutAKey) {
  pty::PtyScreen& screen = StartPrinting();
  ASSERT_EQ(AwaitPicture(first_notice_), "");
  screen.Send("d");
  ExpectCleanEnd();
  ExpectPrinted(WholeReport());
  // No key is awaited after the "d", yet every later notice reached the
  // terminal whole: its vehicle and its item at once.
  for (const auto& [vehicle, label] :
       {std::pair{"A-1", "KFZ-Steuer"}, std::pair{"B-2", "T\u00fcv"}}) {
    EXPECT_TRUE(
        pty::Emulator::EverShowed(screen.Output(), 80, 25,
                                  [&](const pty::Emulator& term) {
                                    return term.RowText(11).find(vehicle) != std::string::npos &&
                                           term.RowText(13).find(label) != std::string::npos;
                                  }))
        << vehicle << " " << label;
  }
}

TEST_F(PrintRunTest, ScanCodeOfAFunctionKeyAsksForPrintingAtTheNextNotice) {
  pty::PtyScreen& screen = StartPrinting();
  ASSERT_EQ(AwaitPicture(first_notice_), "");
  screen.Send("\x1b[18;5~");  // Ctrl+F7: no character, scan code 100 = "d"
  ExpectCleanEnd();
  ExpectPrinted(ReportHeader(Today()) + ReportLine("A-1", "KFZ-Steuer") + ReportLine("B-2", "T\x81v"));
}

TEST_F(PrintRunTest, NotReadyPrinterDialog) {
  struct Case {
    const char* name;
    const char* after_b;  // the key that answers the notice again
    bool ends;
  };
  for (const Case c : {Case{"b then x", "x", false}, Case{"b then b", "b", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cups_.Disable("lpt")) << cups_.Error();
    pty::PtyScreen& screen = StartPrinting();
    ASSERT_EQ(AwaitPicture(first_notice_), "");
    screen.Send("d");
    ASSERT_TRUE(screen.WaitForText("A C H T U N G"));
    screen.Send("b");
    EXPECT_EQ(AwaitPicture(first_notice_), "");
    screen.Send(c.after_b);
    if (!c.ends) {
      ASSERT_TRUE(screen.WaitForText("KFZ-Steuer"));
      screen.Send("x");
      ASSERT_TRUE(screen.WaitForText("T\u00fcv"));
      screen.Send("x");
    }
    ExpectCleanEnd();
  }
  ExpectPrinted("");
}

TEST_F(PrintRunTest, PrinterBecomingReadyWhileTheDialogWaits) {
  ASSERT_TRUE(cups_.Disable("lpt")) << cups_.Error();
  pty::PtyScreen& screen = StartPrinting();
  ASSERT_EQ(AwaitPicture(first_notice_), "");
  screen.Send("d");
  ASSERT_TRUE(screen.WaitForText("A C H T U N G"));
  ASSERT_TRUE(cups_.Enable("lpt")) << cups_.Error();
  screen.Settle();
  EXPECT_TRUE(screen.ScreenText().find("A C H T U N G") != std::string::npos);
  screen.Send("d");
  ExpectCleanEnd();
  ExpectPrinted(WholeReport());
}

}  // namespace
