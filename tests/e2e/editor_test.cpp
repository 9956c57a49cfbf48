// fleetdata edit in a pseudo-terminal, read back through libvterm: the list,
// a card, saving through fleetdata's edits, the refusals, add and remove,
// a read-only folder, resize, suspend and signals. Dates are relative to
// today, so the runs need no fixed clock.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/fleet_writer.h"
#include "scan/fleet_files.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"

namespace {

using fleetdata::VehicleRow;

constexpr const char* kF2 = "\x1bOQ";
constexpr const char* kF3 = "\x1bOR";
constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";

std::string InDays(int days) { return fleetdata::DateAfter(console::Today(), days); }

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The offsets where two files differ.
std::vector<std::size_t> Differing(const std::string& a, const std::string& b) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) at.push_back(i);
  }
  return at;
}

class EditorTest : public testing::Test {
 protected:
  void SetUp() override {
    VehicleRow ab = fixture::QuietVehicle("AB12");
    ab.RoadworthinessDue = InDays(-3);  // overdue
    VehicleRow cd = fixture::QuietVehicle("CD34");
    cd.TaxDue = InDays(10);  // due soon
    VehicleRow ef = fixture::QuietVehicle("EF56");
    ef.UserLabel[0] = "Feuerl\x94scher";
    ef.UserDue[0] = "1.1.2030";  // no real date
    fleet_.Write({cd, ab, ef});
  }

  pty::PtyScreen& Start(pty::Options options = {}, std::vector<std::string> wrapper = {},
                        const std::vector<std::string>& args = {}) {
    options.argv = wrapper;
    for (const char* arg : {FLEETDATA_BINARY, "edit"}) options.argv.push_back(arg);
    options.argv.push_back(fleet_.Path());
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    screen_ = std::make_unique<pty::PtyScreen>(options);
    EXPECT_TRUE(screen_->WaitForText("Fuhrpark")) << screen_->ScreenText();
    screen_->Settle();
    return *screen_;
  }

  // Sends keys one by one (a lone Escape needs its pause) and waits until
  // the screen is quiet again.
  void Keys(std::string_view keys) {
    const std::size_t before = screen_->Output().size();
    screen_->Send(keys);
    // The answer's first bytes (a slow sanitizer build), then its end.
    screen_->WaitFor([&] { return screen_->Output().size() > before; }, 1000);
    screen_->Settle(keys == kEsc ? 400 : 150);
  }

  // Whether the text is on the screen now.
  bool Shows(std::string_view text) const {
    return screen_->ScreenText().find(text) != std::string::npos;
  }
  // Whether it is there or comes within a few seconds.
  bool Appears(std::string_view text) { return screen_->WaitForText(text, 3000); }

  // The list's rows, or all with the status and key lines.
  int RowWith(std::string_view text, bool list_only = false) const {
    for (int row = 1; row <= (list_only ? 22 : 25); ++row) {
      if (screen_->RowText(row).find(text) != std::string::npos) return row;
    }
    return 0;
  }

  void Quit() {
    Keys(kF10);
    ASSERT_TRUE(screen_->WaitForExit()) << screen_->ScreenText();
    EXPECT_EQ(screen_->ExitCode(), 0);
    ExpectGivenBack();
  }

  void ExpectGivenBack() {
    EXPECT_EQ(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "");
    EXPECT_TRUE(screen_->CursorVisible());
  }

  std::string Trm(const std::string& name) const { return fleet_.File(name + ".Trm"); }

  fixture::FleetFolder fleet_;
  std::unique_ptr<pty::PtyScreen> screen_;
};

TEST_F(EditorTest, ChangesADateAndTheFileDiffersInExactlyThatField) {
  // Bytes beyond the texts' lengths and after the record stay as they are.
  std::string record = FileBytes(Trm("CD34"));
  record[50] = '#';  // inside the blank service date
  record += "trailer";
  fleet_.WriteRaw("CD34.Trm", record);
  const std::string before = FileBytes(Trm("CD34"));

  Start();
  EXPECT_NE(screen_->RowText(24).find("3 Fahrzeuge   1 \xC3\xBC" "berf\xC3\xA4llig   1 bald f\xC3\xA4llig   1 nicht pr\xC3\xBC" "fbar"),
            std::string::npos)
      << screen_->RowText(24);
  Keys("c");  // the jump to the name's start
  const int row = RowWith("CD34");
  ASSERT_NE(row, 0);
  EXPECT_EQ(screen_->CellAt(3, row).pc_fg(), 1) << "chosen: the inverse of yellow on blue";
  Keys(kEnter);
  ASSERT_TRUE(Appears(">> CD34 <<")) << screen_->ScreenText();
  Keys(kDown);
  Keys(kDown);
  Keys(kDown);  // item 4
  const std::string date = InDays(400);
  std::string digits;
  for (char c : date) {
    if (c != '.') digits += c;
  }
  Keys(digits);
  Keys(kEnter);
  EXPECT_TRUE(Appears("ge\xC3\xA4ndert, nicht gespeichert")) << screen_->ScreenText();
  Keys(kF2);
  EXPECT_TRUE(Appears("CD34 ist gespeichert (1 Feld)")) << screen_->ScreenText();

  const std::string after = FileBytes(Trm("CD34"));
  std::vector<std::size_t> field;
  for (std::size_t i = 34; i < 44; ++i) {
    if (before[i] != after[i]) field.push_back(i);
  }
  EXPECT_EQ(Differing(before, after), field);
  EXPECT_EQ(after.substr(34, 10), date);
  EXPECT_EQ(after[33], 10);
  Keys(kEsc);
  Quit();
}

TEST_F(EditorTest, ARefusedDateOrBlankWritesNothing) {
  const auto before = fixture::Snapshot(fleet_.Path());
  Start();
  Keys(kEnter);  // AB12, first by name
  Keys(kDown);   // item 2
  Keys("31022030");
  Keys(kEnter);
  EXPECT_TRUE(Appears("Den 31.02.2030 gibt es nicht im Kalender")) << screen_->ScreenText();
  Keys(kF2);  // the field is not taken, so nothing is saved
  EXPECT_TRUE(Appears("gibt es nicht")) << screen_->ScreenText();
  Keys(kEsc);  // drops the edit
  Keys("l");   // item 2 must keep a date
  EXPECT_TRUE(Appears("KFZ-Steuer braucht ein Datum")) << screen_->ScreenText();
  Keys("x");   // letters are no digits
  Keys(kEnter);
  Keys("1a");
  EXPECT_TRUE(Appears("nur Ziffern")) << screen_->ScreenText();
  Keys(kEsc);
  Keys(kEsc);  // nothing changed: back without a question
  EXPECT_FALSE(Shows(">> AB12 <<")) << screen_->ScreenText();
  Quit();
  EXPECT_EQ(fixture::Snapshot(fleet_.Path()), before);
}

TEST_F(EditorTest, ASetDuringAnOpenCardIsDetectedNotLost) {
  Start();
  Keys(kEnter);  // AB12
  Keys("01012031");
  Keys(kEnter);  // item 1 changed on the card
  const std::string theirs = InDays(77);
  const fixture::Ran set = fixture::RunFleetdata({"set", fleet_.Path(), "AB12", "2", theirs});
  ASSERT_EQ(set.Status, 0) << set.Err;
  const std::string after_set = FileBytes(Trm("AB12"));
  Keys(kF2);
  EXPECT_TRUE(Appears("anderswo ge\xC3\xA4ndert: nichts gespeichert")) << screen_->ScreenText();
  EXPECT_EQ(FileBytes(Trm("AB12")), after_set) << "the other change stays, ours is not written";
  EXPECT_TRUE(Appears(theirs)) << "the card shows the file as it is now\n" << screen_->ScreenText();
  EXPECT_FALSE(Shows("01.01.2031"));
  Keys(kEsc);
  Quit();
}

TEST_F(EditorTest, LeavingAChangedCardAsks) {
  const auto before = fixture::Snapshot(fleet_.Path());
  Start();
  Keys(kEnter);
  Keys("h");  // item 1 today
  Keys(kEsc);
  EXPECT_TRUE(Appears("\xC3\x84nderungen an AB12 speichern?")) << screen_->ScreenText();
  Keys(kEsc);  // stays on the card
  EXPECT_TRUE(Appears(">> AB12 <<"));
  Keys(kEsc);
  Keys("n");
  EXPECT_TRUE(Appears("Verworfen, nichts gespeichert")) << screen_->ScreenText();
  EXPECT_EQ(fixture::Snapshot(fleet_.Path()), before);
  Keys(kEnter);
  Keys("j");  // item 1 plus a year
  Keys(kF10);
  Keys("j");  // saved on the way out
  ASSERT_TRUE(screen_->WaitForExit());
  EXPECT_EQ(FileBytes(Trm("AB12")).substr(1, 10), "31.12.2100");
}

TEST_F(EditorTest, AddsAndRemovesAVehicle) {
  Start();
  Keys(kF3);
  ASSERT_TRUE(Appears("Neues Fahrzeug")) << screen_->ScreenText();
  Keys("AB12");
  Keys(kEnter);
  for (int item = 1; item <= 4; ++item) {
    Keys(kDown);
    Keys("01012030");
    Keys(kEnter);
  }
  Keys(kF2);
  EXPECT_TRUE(Appears("Nicht angelegt")) << "the name is taken\n" << screen_->ScreenText();
  Keys(kDown);  // no change of row: the name row is above
  Keys("\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A");
  screen_->Settle();
  Keys(kEnter);
  Keys("\x7f\x7f\x7f\x7fXY99");
  Keys(kEnter);
  Keys(kF2);
  EXPECT_TRUE(Appears("XY99 ist angelegt")) << screen_->ScreenText();
  const std::string list = FileBytes(fleet_.File(scan::kVehicleListName));
  EXPECT_EQ(list.substr(list.size() - 9, 5), std::string("\x04XY99"));
  EXPECT_EQ(FileBytes(Trm("XY99")).substr(0, 11), std::string("\x0a" "01.01.2030"));

  Keys("x");  // XY99 is chosen; remove it, its file kept
  Keys("-");
  EXPECT_TRUE(Appears("Fahrzeug XY99 aus der Fahrzeugliste nehmen?")) << screen_->ScreenText();
  Keys("j");
  EXPECT_TRUE(Appears("XY99 ist aus der Liste genommen, seine Datei bleibt"))
      << screen_->ScreenText();
  EXPECT_EQ(FileBytes(fleet_.File(scan::kVehicleListName)).size(), 27u);
  EXPECT_TRUE(std::filesystem::exists(Trm("XY99")));
  EXPECT_EQ(RowWith("XY99", true), 0);
  Quit();
}

// As root, run as nobody: the folder or one file of it the user may not write.
TEST_F(EditorTest, WhatTheUserMayNotWriteOpensReadOnly) {
  std::vector<std::string> wrapper;
  if (::geteuid() == 0) {
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is missing";
    wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  {
    SCOPED_TRACE("the folder");
    ::chmod(fleet_.Path().c_str(), 0555);
    const auto before = fixture::Snapshot(fleet_.Path());
    Start({}, wrapper);
    EXPECT_NE(screen_->RowText(24).find("Nur lesen: der Ordner ist schreibgesch"),
              std::string::npos)
        << screen_->RowText(24);
    Keys(kEnter);
    ASSERT_TRUE(Appears(">> AB12 <<")) << "cards are shown\n" << screen_->ScreenText();
    Keys("1");
    EXPECT_TRUE(Appears("Nur lesen")) << screen_->ScreenText();
    Keys("h");
    Keys(kEsc);
    Keys(kF3);
    EXPECT_FALSE(Shows("Neues Fahrzeug"));
    Keys("-");
    EXPECT_FALSE(Shows("aus der Fahrzeugliste nehmen?"));
    Quit();
    EXPECT_EQ(fixture::Snapshot(fleet_.Path()), before);
  }
  {
    SCOPED_TRACE("one file");
    // The folder and the other files open to all, AB12.Trm to none.
    ::chmod(fleet_.Path().c_str(), 0777);
    for (const std::string& file : {fleet_.File(scan::kVehicleListName), Trm("CD34")}) {
      ::chmod(file.c_str(), 0666);
    }
    if (::geteuid() != 0) wrapper.clear();
    ::chmod(Trm("AB12").c_str(), 0444);
    const std::string before = FileBytes(Trm("AB12"));
    Start({}, wrapper);
    // fleetwatch reads it as ever; only its card is read-only.
    EXPECT_NE(screen_->RowText(RowWith("AB12", true)).find("berf"), std::string::npos)
        << screen_->ScreenText();
    Keys(kEnter);
    EXPECT_TRUE(Appears("Nur lesen: die Datei ist schreibgesch")) << screen_->ScreenText();
    Keys("h");
    EXPECT_FALSE(Shows("nicht gespeichert"));
    Keys(kEsc);
    Keys(kDown);  // CD34 may be changed
    Keys(kEnter);
    EXPECT_FALSE(Shows("Nur lesen")) << screen_->ScreenText();
    Keys("h");
    EXPECT_TRUE(Appears("ge\xC3\xA4ndert, nicht gespeichert")) << screen_->ScreenText();
    Keys(kEsc);
    Keys("n");
    Quit();
    EXPECT_EQ(FileBytes(Trm("AB12")), before);
    ::chmod(fleet_.Path().c_str(), 0700);
  }
}

TEST_F(EditorTest, ResizeAndCtrlZRepaintTheSameScreen) {
  Start();
  Keys(kEnter);
  const std::string before = screen_->ScreenText();
  screen_->Resize(100, 30);
  screen_->Settle();
  screen_->Resize(80, 25);
  EXPECT_TRUE(screen_->WaitFor([&] { return screen_->ScreenText() == before; }))
      << screen_->ScreenText();
  // No job control here, so the stop goes on at once: given back, then
  // painted anew.
  const std::size_t seen = screen_->Output().size();
  Keys("\x1a");
  EXPECT_NE(screen_->Output().find("\x1b[?7h", seen), std::string::npos);
  EXPECT_TRUE(screen_->WaitFor([&] { return screen_->ScreenText() == before; }))
      << screen_->ScreenText();
  Keys("h");
  EXPECT_NE(screen_->ScreenText(), before) << "keys still work";
  Keys(kEsc);
  Keys("n");
  Quit();
}

TEST_F(EditorTest, SigtermOrCtrlCAtAnOpenCardLeaveTheFilesWholeAndTheTerminalRestored) {
  struct Case {
    const char* how;
    int exit_code;
  };
  const Case cases[] = {{"SIGTERM", 128 + SIGTERM}, {"Ctrl-C", 255}};
  const auto before = fixture::Snapshot(fleet_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Start();
    Keys(kEnter);
    Keys("h");
    Keys(kEnter);
    Keys("0101");  // in the middle of a mask
    if (c.exit_code == 255) {
      screen_->Send("\x03");
    } else {
      screen_->Signal(SIGTERM);
    }
    ASSERT_TRUE(screen_->WaitForExit());
    EXPECT_EQ(screen_->ExitCode(), c.exit_code);
    ExpectGivenBack();
    EXPECT_EQ(fixture::Snapshot(fleet_.Path()), before);
  }
}

// The same screen on each terminal kind: colours where the terminal has
// them, the state words always, CP437 as ASCII without UTF-8.
TEST_F(EditorTest, TheListOnEveryTerminal) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool colour;
    const char* overdue;  // the word as the terminal shows it
  };
  const Case cases[] = {
      {"xterm-256color", {{"TERM", "xterm-256color"}}, true, "\xC3\xBC" "berf\xC3\xA4llig"},
      {"linux", {{"TERM", "linux"}}, true, "\xC3\xBC" "berf\xC3\xA4llig"},
      {"vt220", {{"TERM", "vt220"}}, false, "\xC3\xBC" "berf\xC3\xA4llig"},
      {"NO_COLOR", {{"NO_COLOR", "1"}}, false, "\xC3\xBC" "berf\xC3\xA4llig"},
      {"LANG=C", {{"LANG", "C"}}, true, "uberfallig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pty::Options options;
    for (const auto& [key, value] : c.env) options.env[key] = value;
    Start(options);
    Keys(kDown);  // CD34 chosen, AB12 in its own colours
    const int overdue = RowWith("AB12");
    ASSERT_NE(overdue, 0) << screen_->ScreenText();
    EXPECT_NE(screen_->RowText(overdue).find(c.overdue), std::string::npos)
        << screen_->RowText(overdue);
    const int soon = RowWith("CD34");
    if (c.colour) {
      EXPECT_EQ(screen_->CellAt(3, overdue).pc_bg(), 4);   // red
      EXPECT_EQ(screen_->CellAt(3, overdue).pc_fg(), 15);
      EXPECT_EQ(screen_->CellAt(3, soon).pc_fg(), 1) << "chosen: inverse of yellow on blue";
      EXPECT_EQ(screen_->CellAt(3, RowWith("EF56")).pc_fg(), 11);
    } else {
      EXPECT_TRUE(screen_->CellAt(3, soon).reverse || screen_->CellAt(3, soon).pc_bg() == 7)
          << "the chosen row stands out without colours";
      EXPECT_FALSE(screen_->CellAt(3, overdue).reverse);
    }
    EXPECT_NE(screen_->RowText(25).find("F1/? Hilfe"), std::string::npos) << screen_->RowText(25);
    Quit();
  }
}

// CD34's tax is due in 10 days: soon within 30 days, or within 15 for
// item 2 alone; later within 5.
TEST_F(EditorTest, WarningDaysPerItemAsWithinGivesThem) {
  struct Case {
    std::vector<std::string> args;
    const char* state;
  };
  const Case cases[] = {{{}, "bald f\xC3\xA4llig"},
                        {{"--within", "5,2=15"}, "bald f\xC3\xA4llig"},
                        {{"--within", "5"}, "sp\xC3\xA4ter"},
                        {{"--within", "30,2=9"}, "sp\xC3\xA4ter"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "default" : c.args[1]);
    Start({}, {}, c.args);
    EXPECT_NE(screen_->RowText(RowWith("CD34", true)).find(c.state), std::string::npos)
        << screen_->RowText(RowWith("CD34", true));
    Quit();
  }
  const fixture::Ran wrong = fixture::RunFleetdata({"edit", fleet_.Path(), "--within", "x"});
  EXPECT_EQ(wrong.Status, 2) << wrong.Err;
}

TEST_F(EditorTest, NeedsATerminalAndAFolder) {
  const fixture::Ran piped = fixture::RunFleetdata({"edit", fleet_.Path()});
  EXPECT_EQ(piped.Status, 2);
  EXPECT_NE(piped.Err.find("needs a terminal"), std::string::npos) << piped.Err;
  const fixture::Ran missing = fixture::RunFleetdata({"edit", fleet_.File("nowhere")});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("is no folder"), std::string::npos) << missing.Err;
}

}  // namespace
