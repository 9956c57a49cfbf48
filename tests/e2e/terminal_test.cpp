// The real program in a pseudo-terminal: the terminal it is given back on
// every way out, the display kinds, keys from a pipe, resize and suspend.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fleet_fixture.h"
#include "console/cp437.h"
#include "support/pty_screen.h"
#include "support/screen_pictures.h"

namespace {

class TerminalTest : public testing::Test {
 protected:
  // One vehicle with two items long overdue: the program waits at the
  // first notice, and after any key but "b" at the second.
  void WriteWaitingFleet() {
    fleetdata::VehicleRow row = fixture::QuietVehicle("AB12");
    row.LiabilityDue = "01.01.2000";
    row.TaxDue = "02.01.2000";
    fleet_.Write({row});
  }

  // A deadline file too short for one record: run-time error 100 before
  // anything but the start screen is drawn.
  void WriteDamagedFleet() {
    fleet_.WriteList({"AB12"});
    fleet_.WriteRaw("AB12.Trm", "\x0a" "01.01");
  }

  pty::PtyScreen& Start(const std::map<std::string, std::string>& env = {},
                        bool stdin_pipe = false) {
    pty::Options options{{FLEETWATCH_BINARY}};
    options.cwd = fleet_.Path();
    options.stdin_pipe = stdin_pipe;
    for (const auto& [name, value] : env) options.env[name] = value;
    screen_ = std::make_unique<pty::PtyScreen>(options);
    return *screen_;
  }

  bool WaitForNotice() { return screen_->WaitForText("Bei dem Kraftfahrzeug"); }

  void ExpectGivenBack() {
    EXPECT_EQ(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "");
    const std::string& out = screen_->Output();
    const std::size_t on = out.rfind("\x1b[?7h");
    ASSERT_NE(on, std::string::npos) << "autowrap never switched back on";
    EXPECT_GT(on, out.rfind("\x1b[?7l"));
    EXPECT_GT(out.rfind("\x1b[0m"), out.rfind("\x1b[0;")) << "attributes left set";
  }

  fixture::FleetFolder fleet_;
  fixture::FleetFolder logs_;
  std::unique_ptr<pty::PtyScreen> screen_;
};

TEST_F(TerminalTest, EveryWayOutGivesTheTerminalBack) {
  struct Case {
    const char* name;
    const char* keys;  // typed, or nothing
    int signal;        // sent, or 0
    int exit_code;
    bool by_signal;    // the process ends by the signal itself
  };
  const Case cases[] = {
      {"end key", "b", 0, 0, false},
      {"Ctrl-C typed", "\x03", 0, 255, false},
      {"SIGINT", nullptr, SIGINT, 255, false},
      {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM, false},
      {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP, false},
      {"crash", nullptr, SIGSEGV, 128 + SIGSEGV, true},
      // Signals the program has no use for: their default action, after the
      // terminal is given back.
      {"SIGQUIT", nullptr, SIGQUIT, 128 + SIGQUIT, true},
      {"SIGUSR1", nullptr, SIGUSR1, 128 + SIGUSR1, true},
      {"SIGALRM", nullptr, SIGALRM, 128 + SIGALRM, true},
  };
  // SIGQUIT's default action dumps core; none is wanted here.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  WriteWaitingFleet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    ASSERT_TRUE(WaitForNotice()) << screen_->ScreenText();
    EXPECT_NE(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "")
        << "raw mode while running";
    if (c.keys) screen_->Send(c.keys);
    if (c.signal) screen_->Signal(c.signal);
    ASSERT_TRUE(screen_->WaitForExit());
    EXPECT_EQ(screen_->ExitCode(), c.exit_code);
    EXPECT_EQ(screen_->TermSignal(), c.by_signal ? c.signal : 0);
    if (c.exit_code == 255) {
      EXPECT_NE(screen_->ScreenText().find("^C"), std::string::npos);
    }
    EXPECT_TRUE(screen_->CursorVisible()) << "the program hides it at the notice";
    ExpectGivenBack();
  }
}

TEST_F(TerminalTest, StartScreenIsBlackOnLightGreyOnEveryDisplayKind) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool colour;
    const char* needs_entry;  // a terminfo file the row relies on, or null
  };
  const Case cases[] = {
      {"palette", {}, true, nullptr},
      {"truecolor", {{"COLORTERM", "truecolor"}}, true, nullptr},
      {"NO_COLOR", {{"NO_COLOR", "1"}}, false, nullptr},
      {"vt220 has no colours", {{"TERM", "vt220"}}, false, "v/vt220"},
      {"unknown terminal", {{"TERM", "fleetwatch-no-such-terminal"}}, true, nullptr},
  };
  WriteDamagedFleet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_entry && !std::filesystem::exists(std::string("/lib/terminfo/") + c.needs_entry) &&
        !std::filesystem::exists(std::string("/usr/share/terminfo/") + c.needs_entry)) {
      std::cout << "no terminfo entry " << c.needs_entry << ", row skipped\n";
      continue;
    }
    Start(c.env);
    ASSERT_TRUE(screen_->WaitForExit());
    EXPECT_EQ(screen_->ExitCode(), 100);
    // The message is the picture's last row with a glyph: the shell goes on
    // below it, and nothing scrolls it away.
    EXPECT_EQ(screen_->RowText(1).rfind("Runtime error 100 at ", 0), 0u) << screen_->RowText(1);
    EXPECT_EQ(screen_->CursorRow(), 2);
    EXPECT_EQ(screen_->CursorColumn(), 1);
    EXPECT_TRUE(screen_->CursorVisible());
    for (const auto& [column, row] : {std::pair{1, 1}, std::pair{40, 12}, std::pair{80, 25}}) {
      const pty::Cell cell = screen_->CellAt(column, row);
      if (c.colour) {
        EXPECT_EQ(cell.pc_fg(), 0) << column << "," << row;
        EXPECT_EQ(cell.pc_bg(), 7) << column << "," << row;
        EXPECT_EQ(cell.fg.indexed, c.env.count("COLORTERM") == 0);
        EXPECT_FALSE(cell.reverse);
      } else {
        EXPECT_TRUE(cell.reverse) << column << "," << row;
        EXPECT_TRUE(cell.fg.is_default && cell.bg.is_default);
      }
    }
    ExpectGivenBack();
  }
}

TEST_F(TerminalTest, StartScreenIsShownWhileALongScanRuns) {
  // Many vehicles without deadline files: seconds of scanning, nothing
  // drawn after the start screen until the end.
  std::vector<std::string> names;
  for (int i = 0; i < 300000; ++i) names.push_back("V" + std::to_string(i));
  fleet_.WriteList(names);
  Start();
  const auto start_screen = [&] {
    for (const auto& [column, row] : {std::pair{1, 1}, std::pair{40, 12}, std::pair{80, 25}}) {
      const pty::Cell cell = screen_->CellAt(column, row);
      if (cell.pc_fg() != 0 || cell.pc_bg() != 7) return false;
    }
    return true;
  };
  ASSERT_TRUE(screen_->WaitFor(start_screen, 20000)) << "black on light grey never came";
  EXPECT_FALSE(screen_->Exited()) << "seen only after the scan";
  ASSERT_TRUE(screen_->WaitForExit(120000));
  EXPECT_EQ(screen_->ExitCode(), 0);
  EXPECT_EQ(screen_->CellAt(40, 12).pc_bg(), 0) << "cleared white on black at the end";
  ExpectGivenBack();
}

TEST_F(TerminalTest, WithoutVehicleListTheRunEndsClearedInWhiteOnBlack) {
  // Standard error, where the run says that it checked nothing, goes to a
  // file, so the screen shows only what the program drew.
  const std::string errors = logs_.File("stderr");
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "NO_COLOR");
    pty::Options options{{"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", FLEETWATCH_BINARY, errors}};
    options.cwd = fleet_.Path();
    if (!colour) options.env["NO_COLOR"] = "yes";
    screen_ = std::make_unique<pty::PtyScreen>(options);
    ASSERT_TRUE(screen_->WaitForExit());
    EXPECT_EQ(screen_->ExitCode(), 0);
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "fleetwatch: no vehicle list Fahrzeug.Dat in " + fleet_.Path() + ": nothing was checked\n");
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const pty::Cell cell = screen_->CellAt(column, row);
        ASSERT_EQ(cell.ch, U' ');
        if (colour) {
          // A blank shows only its background.
          ASSERT_EQ(cell.pc_bg(), 0) << column << "," << row;
          ASSERT_FALSE(cell.bold);
        } else {
          ASSERT_TRUE(cell.fg.is_default && cell.bg.is_default);
          ASSERT_FALSE(cell.reverse);
        }
      }
    }
    EXPECT_EQ(screen_->CursorColumn(), 1);
    EXPECT_EQ(screen_->CursorRow(), 1);
    EXPECT_TRUE(screen_->CursorVisible());
    ExpectGivenBack();
  }
}

TEST_F(TerminalTest, KeysComeFromAPipe) {
  struct Case {
    const char* name;
    const char* keys;
    int exit_code;
  };
  const Case cases[] = {
      {"end key", "b", 0},
      {"Ctrl-C byte", "\x03", 255},
      {"end of input", "", 255},
      {"a key, then end of input", "x", 255},
      {"two keys", "xy", 0},
  };
  WriteWaitingFleet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({}, true);
    ASSERT_TRUE(WaitForNotice());
    EXPECT_NE(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "")
        << "keys typed on the screen's terminal meanwhile would be echoed into it";
    screen_->Send(c.keys);
    screen_->CloseInput();
    ASSERT_TRUE(screen_->WaitForExit());
    EXPECT_EQ(screen_->ExitCode(), c.exit_code);
    if (c.exit_code == 255) {
      EXPECT_NE(screen_->ScreenText().find("^C"), std::string::npos);
    }
    ExpectGivenBack();
  }
}

TEST_F(TerminalTest, ALoneEscapeIsAKeyOnceNoMoreBytesFollow) {
  WriteWaitingFleet();
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "terminal");
    Start({}, pipe);
    ASSERT_TRUE(WaitForNotice());
    screen_->Send("\x1b");  // and nothing after it: the second notice follows
    EXPECT_TRUE(screen_->WaitForText("02.01.2000", 2000)) << screen_->ScreenText();
    screen_->Send("b");
    ASSERT_TRUE(screen_->WaitForExit());
    EXPECT_EQ(screen_->ExitCode(), 0);
  }
}

TEST_F(TerminalTest, PipedBytesThatAreNotReadStayForTheNextReader) {
  WriteWaitingFleet();
  pty::Options options{{"/bin/sh", "-c", "\"$0\"; echo; echo \"[$(cat)]\"", FLEETWATCH_BINARY}};
  options.cwd = fleet_.Path();
  options.stdin_pipe = true;
  screen_ = std::make_unique<pty::PtyScreen>(options);
  ASSERT_TRUE(WaitForNotice());
  screen_->Send("bREST");
  screen_->CloseInput();
  ASSERT_TRUE(screen_->WaitForExit());
  EXPECT_NE(screen_->ScreenText().find("[REST]"), std::string::npos) << screen_->ScreenText();
}

TEST_F(TerminalTest, WithoutStandardInputTheRunEndsAsABreak) {
  WriteWaitingFleet();
  pty::Options options{{"/bin/sh", "-c", "exec \"$0\" <&-", FLEETWATCH_BINARY}};
  options.cwd = fleet_.Path();
  screen_ = std::make_unique<pty::PtyScreen>(options);
  ASSERT_TRUE(screen_->WaitForExit());
  EXPECT_EQ(screen_->ExitCode(), 255);
  EXPECT_NE(screen_->ScreenText().find("Bei dem Kraftfahrzeug"), std::string::npos);
  EXPECT_EQ(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "");
}

TEST_F(TerminalTest, ResizeRepaintsThePartThatFitsThenAll) {
  WriteWaitingFleet();
  Start();
  ASSERT_TRUE(WaitForNotice());
  screen_->Settle();
  const std::string before = screen_->ScreenText();
  std::u32string top_left;
  for (int column = 1; column <= 50; ++column) top_left += screen_->CellAt(column, 5).ch;

  std::size_t seen = screen_->Output().size();
  screen_->Resize(50, 15);
  ASSERT_TRUE(screen_->WaitFor(
      [&] { return screen_->Output().find("\x1b[2J", seen) != std::string::npos; }));
  screen_->Settle();
  std::u32string shown;
  for (int column = 1; column <= 50; ++column) shown += screen_->CellAt(column, 5).ch;
  EXPECT_TRUE(shown == top_left) << "nothing wrapped into the small screen";

  screen_->Resize(80, 25);
  EXPECT_TRUE(screen_->WaitFor([&] { return screen_->ScreenText() == before; }))
      << screen_->ScreenText();
  screen_->Send("b");
  ASSERT_TRUE(screen_->WaitForExit());
  EXPECT_EQ(screen_->ExitCode(), 0);
}

TEST_F(TerminalTest, SuspendAndStopGiveBackAndRepaintOnResume) {
  WriteWaitingFleet();
  Start();
  ASSERT_TRUE(WaitForNotice());
  screen_->Settle();
  const std::string before = screen_->ScreenText();

  // A stop from outside: on resume raw mode is set again and all repainted.
  screen_->Signal(SIGSTOP);
  screen_->SetMode(screen_->ModeAtStart());  // as a shell does meanwhile
  std::size_t seen = screen_->Output().size();
  screen_->Signal(SIGCONT);
  ASSERT_TRUE(screen_->WaitFor(
      [&] { return screen_->Output().find("\x1b[2J", seen) != std::string::npos; }));
  EXPECT_TRUE(screen_->WaitFor([&] { return screen_->ScreenText() == before; }));
  EXPECT_NE(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "");

  // Ctrl-Z: the terminal is given back first. Here no shell job control can
  // stop the program, so it goes on at once and paints everything again.
  seen = screen_->Output().size();
  screen_->Signal(SIGTSTP);
  ASSERT_TRUE(screen_->WaitFor([&] {
    const std::size_t back = screen_->Output().find("\x1b[?7h", seen);
    return back != std::string::npos &&
           screen_->Output().find("\x1b[2J", back) != std::string::npos;
  }));
  EXPECT_TRUE(screen_->WaitFor([&] { return screen_->ScreenText() == before; }));
  EXPECT_NE(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "");

  screen_->Send("b");
  ASSERT_TRUE(screen_->WaitForExit());
  EXPECT_EQ(screen_->ExitCode(), 0);
  ExpectGivenBack();
}

// The hand-back: the cursor goes below the picture, scrolling where the
// picture fills the terminal, so that the closing notes and the shell's
// prompt never overwrite it; a terminal smaller than the screen is named in
// a note.
TEST_F(TerminalTest, TheHandBackLeavesThePictureWholeAndThePromptBelowIt) {
  struct Case {
    const char* name;
    int columns, rows;
    int last_row;      // of the picture that stays
    int rows_up;       // the picture went up by that many rows
    const char* note;  // the closing note, or null
    int note_row;
    int prompt_row;
  };
  const Case cases[] = {
      {"taller terminal", 80, 30, 25, 0, nullptr, 0, 26},
      {"80 x 25", 80, 25, 25, 1, nullptr, 0, 25},
      // The picture's row 20 is blank: the note starts there, in two rows of
      // 60 columns.
      {"smaller terminal, with a note", 60, 20, 19, 2,
       "fleetwatch: the terminal showed 60 x 20 of the 80 x 25 screen", 18, 20},
  };
  WriteWaitingFleet();
  pictures::Picture end = pictures::TitleScreen(true);
  end.Fill(21, 9, 59, 17, ' ', 0x0F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pty::Options options{{"/bin/sh", "-c", "\"$0\"; printf 'PROMPT>'", FLEETWATCH_BINARY}};
    options.cwd = fleet_.Path();
    options.columns = c.columns;
    options.rows = c.rows;
    screen_ = std::make_unique<pty::PtyScreen>(options);
    ASSERT_TRUE(WaitForNotice());
    screen_->Send("xx");
    ASSERT_TRUE(screen_->WaitForExit());
    screen_->Settle();
    EXPECT_EQ(screen_->ExitCode(), 0);
    std::string differences;
    for (int row = 1 + c.rows_up; row <= c.last_row; ++row) {
      for (int column = 1; column <= std::min(c.columns, 80); ++column) {
        const pictures::Cell& want = end.At(column, row);
        const pty::Cell got = screen_->CellAt(column, row - c.rows_up);
        const bool ch_ok = want.ch == pictures::kAnyChar ||
                           got.ch == console::Cp437ToUnicode(static_cast<std::uint8_t>(want.ch));
        if ((!ch_ok || got.pc_bg() != ((want.attr >> 4) & 7)) && differences.size() < 200) {
          differences += "(" + std::to_string(column) + "," + std::to_string(row) + ") ";
        }
      }
    }
    EXPECT_EQ(differences, "") << screen_->ScreenText();
    if (c.note) {
      const std::string note = screen_->RowText(c.note_row) + screen_->RowText(c.note_row + 1);
      EXPECT_EQ(note.rfind(c.note, 0), 0u) << screen_->ScreenText();
    }
    EXPECT_EQ(screen_->RowText(c.prompt_row).rfind("PROMPT>", 0), 0u) << screen_->ScreenText();
  }
}

}  // namespace
