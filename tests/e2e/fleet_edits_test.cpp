// The real programs on fleets that users edit and name as they like: the
// list edited with fleetdata while a notice of fleetwatch waits, and the
// vehicles "." and ".." through fleetwatch, check and show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/files/clock.h"
#include "fleetdata/fleet_writer.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"

namespace {

using fleetdata::VehicleRow;

// A vehicle with one item overdue since yesterday, the others far ahead.
VehicleRow Overdue(std::string name) {
  VehicleRow row = fixture::QuietVehicle(std::move(name));
  row.TaxDue = fleetdata::DateAfter(console::Today(), -1);
  return row;
}

// The vehicle the notice shows: row 11 inside the frame, blanks cut.
std::string NoticeVehicle(const pty::PtyScreen& screen) {
  std::string inside;
  for (int column = 21; column <= 59; ++column) console::AppendUtf8(inside, screen.CellAt(column, 11).ch);
  const std::size_t first = inside.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return inside.substr(first, inside.find_last_not_of(' ') - first + 1);
}

// Runs fleetwatch in the folder and answers each notice with a key; at the
// notice numbered edit_at (from 1) it first runs fleetdata with edit_args.
// Gives the vehicles of the notices in the order shown.
std::vector<std::string> NoticesOfARun(const fixture::FleetFolder& fleet, std::size_t edit_at,
                                       const std::vector<std::string>& edit_args, int& exit_code) {
  pty::Options options{{FLEETWATCH_BINARY}};
  options.cwd = fleet.Path();
  pty::PtyScreen screen(options);
  std::vector<std::string> seen;
  for (;;) {
    const bool shown = screen.WaitFor([&] {
      const std::string now = NoticeVehicle(screen);
      return screen.Exited() || (!now.empty() && (seen.empty() || now != seen.back()));
    });
    if (!shown || screen.Exited()) break;
    seen.push_back(NoticeVehicle(screen));
    if (seen.size() == edit_at) {
      const fixture::Ran ran = fixture::RunFleetdata(edit_args);
      EXPECT_EQ(ran.Status, 0) << ran.Err;
    }
    screen.Send("x");
  }
  EXPECT_TRUE(screen.WaitForExit());
  exit_code = screen.ExitCode();
  return seen;
}

// The case of the report: four overdue vehicles, one of them removed with
// fleetdata (which replaces the list by a new file) at a notice.
TEST(FleetEditsTest, VehicleRemovedWithFleetdataAtANoticeSkipsNoOther) {
  struct Case {
    std::size_t at;
    const char* removed;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {1, "AA-1", {"AA-1", "BB-2", "CC-3", "DD-4"}},  // the vehicle shown
      {2, "BB-2", {"AA-1", "BB-2", "CC-3", "DD-4"}},
      {2, "AA-1", {"AA-1", "BB-2", "CC-3", "DD-4"}},  // one already checked
      {2, "CC-3", {"AA-1", "BB-2", "DD-4"}},          // one not yet reached
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.removed) + " at notice " + std::to_string(c.at));
    fixture::FleetFolder fleet;
    fleet.Write({Overdue("AA-1"), Overdue("BB-2"), Overdue("CC-3"), Overdue("DD-4")});
    int exit_code = -1;
    EXPECT_EQ(NoticesOfARun(fleet, c.at, {"remove", fleet.Path(), c.removed}, exit_code), c.seen);
    EXPECT_EQ(exit_code, 0);
  }
}

// "." and ".." are names like any other: their files are "..Trm" and
// "...Trm", and fleetwatch, check and show agree on them.
TEST(FleetEditsTest, VehiclesDotAndDotDotNameTheirFiles) {
  fixture::FleetFolder fleet;
  fleet.WriteList({".", "..", "...", "OK-1"});
  fleet.WriteRaw("..Trm", fixture::DeadlineBytes(Overdue(".")));
  fleet.WriteRaw("...Trm", fixture::DeadlineBytes(Overdue("..")));
  // "..." has no file: skipped and said so, as any vehicle without one.
  fleet.WriteDeadlines(Overdue("OK-1"));

  int exit_code = -1;
  EXPECT_EQ(NoticesOfARun(fleet, 0, {}, exit_code), (std::vector<std::string>{".", "..", "OK-1"}));
  EXPECT_EQ(exit_code, 0);

  const fixture::Ran check = fixture::RunFleetdata({"check", fleet.Path()});
  EXPECT_EQ(check.Status, 1);
  EXPECT_EQ(check.Out.find("cannot name a file"), std::string::npos) << check.Out;
  EXPECT_NE(check.Out.find("vehicle \"...\": no deadline file \"....Trm\""), std::string::npos) << check.Out;
  EXPECT_EQ(check.Out.find("vehicle \".\""), std::string::npos) << check.Out;
  EXPECT_EQ(check.Out.find("vehicle \"..\""), std::string::npos) << check.Out;

  const fixture::Ran show = fixture::RunFleetdata({"show", fleet.Path()});
  EXPECT_EQ(show.Status, 0) << show.Err;
  for (const char* vehicle : {"\n.\n", "\n..\n"}) {
    const std::size_t at = show.Out.find(vehicle);
    ASSERT_NE(at, std::string::npos) << vehicle << " in\n" << show.Out;
    EXPECT_NE(show.Out.find("overdue", at), std::string::npos) << show.Out;
  }
  EXPECT_EQ(show.Out.find("cannot name a file"), std::string::npos) << show.Out;
}

}  // namespace
