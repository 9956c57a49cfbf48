// A large fleet folder is listed in the background while the first notice
// waits for its key: a key sent at once is answered with the next notice, a
// folder changed at the key is read as a fresh run reads it, and a signal
// ends the run with the terminal given back, whether the listing is still
// running or not.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "scan/fleet_files.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"
#include "support/screen_pictures.h"

namespace {

using fleetdata::VehicleRow;

VehicleRow Overdue(std::string name) {
  VehicleRow row = fixture::QuietVehicle(std::move(name));
  row.LiabilityDue = "01.01.2020";
  return row;
}

// Enough entries that the folder's listing takes tens of milliseconds:
// WAGEN-1 and WAGEN-2 overdue, then quiet vehicles (one deadline file, the
// others links to it). In DOS shape every name is upper case, as a folder
// copied from DOS holds them.
constexpr int kQuietVehicles = 30000;

void WriteLargeFleet(fixture::FleetFolder& fleet, bool dos, const std::vector<std::string>& overdue) {
  std::vector<std::string> names = overdue;
  for (int i = 0; i < kQuietVehicles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "fz%06d", i);
    names.emplace_back(name);
  }
  fleet.WriteList(names);
  const auto spelled = [&](std::string file) {
    if (!dos) return file;
    for (char& c : file) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return file;
  };
  for (const std::string& name : overdue) fleet.WriteDeadlines(Overdue(name));
  fleet.WriteDeadlines(fixture::QuietVehicle(names[overdue.size()]));
  const std::string quiet = fleet.File(names[overdue.size()] + ".Trm");
  for (std::size_t i = overdue.size() + 1; i < names.size(); ++i) {
    ASSERT_EQ(::link(quiet.c_str(), fleet.File(spelled(names[i] + ".Trm")).c_str()), 0);
  }
  if (dos) {
    ASSERT_EQ(::rename(quiet.c_str(), fleet.File(spelled(names[overdue.size()] + ".Trm")).c_str()), 0);
    for (const std::string& name : overdue) {
      ASSERT_EQ(::rename(fleet.File(name + ".Trm").c_str(), fleet.File(spelled(name + ".Trm")).c_str()), 0);
    }
    ASSERT_EQ(::rename(fleet.File(scan::kVehicleListName).c_str(), fleet.File("FAHRZEUG.DAT").c_str()), 0);
  }
}

// The title screen with the notice of vehicle's liability item, every
// character of the screen as it should be.
bool NoticeOf(const pty::PtyScreen& screen, const std::string& vehicle) {
  pictures::Picture want = pictures::TitleScreen(true);
  pictures::PaintNotice(want, vehicle, "Haftplicht", "01.01.2020", true);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const int ch = want.At(column, row).ch;
      if (ch != pictures::kAnyChar &&
          screen.CellAt(column, row).ch != console::Cp437ToUnicode(static_cast<std::uint8_t>(ch))) {
        return false;
      }
    }
  }
  return true;
}

pty::Options In(const fixture::FleetFolder& fleet) {
  pty::Options options{{FLEETWATCH_BINARY}};
  options.cwd = fleet.Path();
  return options;
}

void ExpectGivenBack(const pty::PtyScreen& screen) {
  EXPECT_EQ(pty::TermiosDifference(screen.ModeAtStart(), screen.Mode()), "");
  EXPECT_TRUE(screen.CursorVisible());
}

TEST(KeyWaitListingTest, KeySentAtOnceAtTheFirstNoticeShowsTheNext) {
  for (const bool dos : {false, true}) {
    SCOPED_TRACE(dos ? "copied from DOS" : "exact names");
    fixture::FleetFolder fleet;
    WriteLargeFleet(fleet, dos, {"WAGEN-1", "WAGEN-2"});
    pty::PtyScreen screen(In(fleet));
    ASSERT_TRUE(screen.WaitFor([&] { return NoticeOf(screen, "WAGEN-1"); })) << screen.ScreenText();
    screen.Send("x");
    ASSERT_TRUE(screen.WaitFor([&] { return NoticeOf(screen, "WAGEN-2"); })) << screen.ScreenText();
    screen.Send("x");
    ASSERT_TRUE(screen.WaitForExit());
    EXPECT_EQ(screen.ExitCode(), 0);
    ExpectGivenBack(screen);
  }
}

// At the first notice the folder gains the deadline file of the second
// vehicle, which had none, in DOS spelling: the listing begun before the
// change is not used after the key (the folder's times, last changed long
// before, tell the change), and the second vehicle's notice follows, as in
// a fresh run.
TEST(KeyWaitListingTest, FolderChangedAtTheKeyIsReadAsAFreshRunReadsIt) {
  fixture::FleetFolder fleet;
  WriteLargeFleet(fleet, false, {"WAGEN-1", "WAGEN-2"});
  ASSERT_EQ(::unlink(fleet.File("WAGEN-2.Trm").c_str()), 0);
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, fleet.Path().c_str(), old, 0), 0);
  pty::PtyScreen screen(In(fleet));
  ASSERT_TRUE(screen.WaitFor([&] { return NoticeOf(screen, "WAGEN-1"); })) << screen.ScreenText();
  // Time for the listing to be read whole before the change (were it not,
  // the change would only be harder to miss).
  screen.WaitFor([] { return false; }, 500);
  ASSERT_EQ(::link(fleet.File("WAGEN-1.Trm").c_str(), fleet.File("WAGEN-2.TRM").c_str()), 0);
  screen.Send("x");
  ASSERT_TRUE(screen.WaitFor([&] { return NoticeOf(screen, "WAGEN-2"); })) << screen.ScreenText();
  screen.Send("b");
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_EQ(screen.ExitCode(), 0);
}

TEST(KeyWaitListingTest, SignalAtTheFirstNoticeEndsTheRunAtOnce) {
  const struct {
    const char* name;
    int signal;  // 0: Ctrl-C typed
    int exit_code;
  } cases[] = {{"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}, {"Ctrl-C", 0, 255}};
  fixture::FleetFolder fleet;
  WriteLargeFleet(fleet, false, {"WAGEN-1"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty::PtyScreen screen(In(fleet));
    ASSERT_TRUE(screen.WaitFor([&] { return NoticeOf(screen, "WAGEN-1"); })) << screen.ScreenText();
    if (c.signal != 0) {
      screen.Signal(c.signal);
    } else {
      screen.Send("\x03");
    }
    ASSERT_TRUE(screen.WaitForExit(5000));
    EXPECT_EQ(screen.ExitCode(), c.exit_code);
    ExpectGivenBack(screen);
  }
}

}  // namespace
