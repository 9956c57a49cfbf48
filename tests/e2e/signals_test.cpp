// The real program ends by every signal at every moment: in a scan that
// shows no notice, with a terminal that takes no output, and by the signals
// whose default action ends a process; each time the terminal is given back,
// and the closing notes never hold the end up.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fleetdata/fleet_writer.h"
#include "scan/fleet_files.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kASecond = std::chrono::milliseconds(1000);

class SignalsTest : public testing::Test {
 protected:
  // A scan of many seconds without a notice: one quiet vehicle's record a
  // million times over.
  void WriteLongQuietFleet() {
    const std::string record = fleetdata::EncodeVehicleList({"AB12"});
    std::string list;
    list.reserve(record.size() * kLongListRecords);
    for (int i = 0; i < kLongListRecords; ++i) list += record;
    fleet_.WriteRaw(scan::kVehicleListName, list);
    fleet_.WriteDeadlines(fixture::QuietVehicle("AB12"));
  }

  pty::PtyScreen& Start(std::vector<std::string> argv = {FLEETWATCH_BINARY}) {
    pty::Options options{std::move(argv)};
    options.cwd = fleet_.Path();
    screen_ = std::make_unique<pty::PtyScreen>(options);
    return *screen_;
  }

  // Reads the program's output for that long; false when it ended meanwhile.
  bool StillRunsAfter(int milliseconds) {
    screen_->WaitFor([] { return false; }, milliseconds);
    return !screen_->Exited();
  }

  void ExpectGivenBack() {
    EXPECT_EQ(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "");
    EXPECT_TRUE(screen_->CursorVisible());
    const std::string& out = screen_->Output();
    const std::size_t on = out.rfind("\x1b[?7h");
    ASSERT_NE(on, std::string::npos) << "autowrap never switched back on";
    EXPECT_GT(on, out.rfind("\x1b[?7l"));
  }

  static constexpr int kLongListRecords = 1000000;
  fixture::FleetFolder fleet_;
  std::unique_ptr<pty::PtyScreen> screen_;
};

TEST_F(SignalsTest, SignalsHalfASecondIntoAScanWithoutNoticesEndItAtOnce) {
  struct Case {
    const char* name;
    int signal;
    int exit_code;
    bool by_signal;  // the process ends by the signal itself
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 143, false},
      {"SIGHUP", SIGHUP, 129, false},
      {"SIGINT", SIGINT, 255, false},
      {"SIGUSR1", SIGUSR1, 128 + SIGUSR1, true},
  };
  WriteLongQuietFleet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    ASSERT_TRUE(StillRunsAfter(500)) << "the scan is too short for the test";
    const auto start = Clock::now();
    screen_->Signal(c.signal);
    ASSERT_TRUE(screen_->WaitForExit(3000));
    EXPECT_LT(Clock::now() - start, kASecond);
    EXPECT_EQ(screen_->ExitCode(), c.exit_code);
    EXPECT_EQ(screen_->TermSignal(), c.by_signal ? c.signal : 0);
    if (c.exit_code == 255) {
      EXPECT_NE(screen_->ScreenText().find("^C"), std::string::npos);
    }
    ExpectGivenBack();
  }
}

TEST_F(SignalsTest, CtrlZDuringAScanWithoutNoticesSuspendsAndFgResumes) {
  WriteLongQuietFleet();
  // A shell with job control, as the user's: the program is its foreground
  // job, so Ctrl-Z stops it, and "fg" continues it once a line is typed.
  Start({"/bin/bash", "-c",
         "set -m; \"$0\"; echo \"[stopped $?]\"; read -r line; fg >/dev/null; "
         "echo \"[ended $?]\"",
         FLEETWATCH_BINARY});
  ASSERT_TRUE(StillRunsAfter(500));
  screen_->Send("\x1a");
  ASSERT_TRUE(screen_->WaitForText("[stopped 148]", 1000)) << screen_->ScreenText();
  EXPECT_EQ(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "")
      << "the terminal is given back while the program is stopped";
  screen_->Send("\r");
  // Continued by fg: raw mode again, the scan goes on until it is broken off.
  ASSERT_TRUE(screen_->WaitFor(
      [&] { return pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()) != ""; }, 1000));
  ASSERT_TRUE(StillRunsAfter(300));
  EXPECT_EQ(screen_->ScreenText().find("[ended"), std::string::npos);
  screen_->Send("\x03");
  ASSERT_TRUE(screen_->WaitForText("[ended 255]", 1000)) << screen_->ScreenText();
  ASSERT_TRUE(screen_->WaitForExit());
}

TEST_F(SignalsTest, SignalIgnoredByTheCallerStaysIgnored) {
  fleetdata::VehicleRow row = fixture::QuietVehicle("AB12");
  row.LiabilityDue = "01.01.2000";
  fleet_.Write({row});
  Start({"/bin/sh", "-c", "trap '' USR1; exec \"$0\"", FLEETWATCH_BINARY});
  ASSERT_TRUE(screen_->WaitForText("Bei dem Kraftfahrzeug"));
  screen_->Signal(SIGUSR1);
  EXPECT_TRUE(StillRunsAfter(300));
  screen_->Send("b");
  ASSERT_TRUE(screen_->WaitForExit());
  EXPECT_EQ(screen_->ExitCode(), 0);
}

TEST_F(SignalsTest, TerminalThatTakesNoOutputHoldsOffNoSignal) {
  struct Case {
    const char* name;
    int signal;
    int exit_code;
    bool by_signal;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, 143, false},
      {"SIGHUP", SIGHUP, 129, false},
      {"SIGINT", SIGINT, 255, false},
      {"SIGQUIT", SIGQUIT, 128 + SIGQUIT, true},
      {"crash", SIGSEGV, 128 + SIGSEGV, true},
  };
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  fleetdata::VehicleRow row = fixture::QuietVehicle("AB12");
  row.LiabilityDue = "01.01.2000";
  fleet_.Write({row});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    ASSERT_TRUE(screen_->WaitForText("Bei dem Kraftfahrzeug"));
    screen_->Settle();
    screen_->StopOutput();
    screen_->Resize(60, 20);  // the program repaints, into a terminal that takes nothing
    ASSERT_TRUE(StillRunsAfter(200));
    const auto start = Clock::now();
    screen_->Signal(c.signal);
    ASSERT_TRUE(screen_->WaitForExitUnread(3000));
    EXPECT_LT(Clock::now() - start, kASecond);
    EXPECT_EQ(screen_->ExitCode(), c.exit_code);
    EXPECT_EQ(screen_->TermSignal(), c.by_signal ? c.signal : 0);
    EXPECT_EQ(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "")
        << "the mode is given back even when nothing more can be written";
    screen_->ResumeOutput();
  }
}

// Standard error on a terminal of its own, one that may have stopped taking
// output: the closing note reaches it when it flows, and is dropped within
// the bound when it does not, the run ending all the same.
TEST_F(SignalsTest, ClosingNotesToAFrozenTerminalAreDroppedWithinTheBound) {
  fleet_.WriteList({"ZZ99"});  // no deadline file: a closing note, no notice
  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "frozen" : "flowing");
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_path = ptsname(master);
    const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    if (frozen) tcflow(slave, TCOOFF);
    Start({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", FLEETWATCH_BINARY, slave_path});
    const auto start = Clock::now();
    ASSERT_TRUE(screen_->WaitForExit(3000)) << "the end waits for standard error";
    EXPECT_LT(Clock::now() - start, kASecond);
    EXPECT_EQ(screen_->ExitCode(), 0);
    ExpectGivenBack();
    if (frozen) tcflow(slave, TCOON);
    std::string error_text;
    pollfd pfd{master, POLLIN, 0};
    char buffer[512];
    while (poll(&pfd, 1, 200) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      error_text.append(buffer, static_cast<std::size_t>(n));
    }
    if (frozen) {
      EXPECT_EQ(error_text, "") << "a note that could not be written is dropped, not held back";
    } else {
      EXPECT_NE(error_text.find("no deadline file, not checked: ZZ99"), std::string::npos)
          << error_text;
    }
    close(slave);
    close(master);
  }
}

}  // namespace
