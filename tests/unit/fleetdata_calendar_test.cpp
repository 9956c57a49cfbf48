// fleetdata ics imported into the calendar programs an office uses (khal,
// calcurse), as the README describes it: two fleets with the same vehicle in
// one calendar, a re-import after a date change, a re-import after a blanked
// item. Each program runs with its home and XDG folders in a temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fleet_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Two sites that both run an AB1; Nord has a service date, Süd none.
struct TwoSites {
  fixture::FleetFolder Root;
  std::string Nord = Root.File("Nord"), Sued = Root.File("Sued");
  TwoSites() {
    EXPECT_EQ(fixture::RunFleetdata({"make", Nord},
                                    "AB1,01.02.2030,02.02.2030,03.02.2030,04.02.2030,05.02.2030\n")
                  .Status,
              0);
    EXPECT_EQ(
        fixture::RunFleetdata({"make", Sued}, "AB1,11.02.2030,12.02.2030,13.02.2030,14.02.2030\n")
            .Status,
        0);
  }
  // The calendar file of a site, named by its folder.
  std::string Calendar(const std::string& site, const std::string& file) const {
    const fixture::Ran ran = fixture::RunFleetdata({"ics", site});
    EXPECT_EQ(ran.Status, 0) << ran.Err;
    std::ofstream(Root.File(file), std::ios::binary) << ran.Out;
    return Root.File(file);
  }
  // Nord's Haftplicht moved to 20.02.2030, its service blanked.
  void EditNord() const {
    EXPECT_EQ(fixture::RunFleetdata({"set", Nord, "AB1", "1", "20.02.2030"}).Status, 0);
    EXPECT_EQ(fixture::RunFleetdata({"set", Nord, "AB1", "5", "-"}).Status, 0);
  }
};

// A shell command run with HOME and the XDG folders in home; its standard
// output as sorted lines without the empty ones.
std::multiset<std::string> Lines(const std::string& home, const std::string& command) {
  const std::string out = home + "/.out";
  const std::string line = "export HOME=" + Quote(home) + " XDG_CONFIG_HOME=" +
                           Quote(home + "/.config") + " XDG_DATA_HOME=" +
                           Quote(home + "/.local/share") + " XDG_CACHE_HOME=" +
                           Quote(home + "/.cache") + " LANG=C.UTF-8; (" + command + ") > " +
                           Quote(out) + " 2>&1 </dev/null";
  const int status = std::system(line.c_str());
  std::ifstream in(out);
  std::multiset<std::string> lines;
  for (std::string text; std::getline(in, text);) {
    if (!text.empty()) lines.insert(text);
  }
  EXPECT_EQ(status, 0) << command;
  return lines;
}

bool Installed(const char* program) {
  return fs::exists(std::string("/usr/bin/") + program);
}

const std::multiset<std::string> kBothSites = {
    "2030-02-01 AB1: Haftplicht", "2030-02-02 AB1: KFZ-Steuer", "2030-02-03 AB1: Asu",
    "2030-02-04 AB1: T\xC3\xBCv",  "2030-02-05 AB1: Inspektion", "2030-02-11 AB1: Haftplicht",
    "2030-02-12 AB1: KFZ-Steuer", "2030-02-13 AB1: Asu",        "2030-02-14 AB1: T\xC3\xBCv"};

TEST(FleetdataCalendarTest, KhalKeepsBothFleetsAndMovesAChangedDate) {
  if (!Installed("khal")) GTEST_SKIP() << "khal is not installed (scripts/deps.sh)";
  const TwoSites sites;
  const std::string home = sites.Root.File("home");
  fs::create_directories(home + "/.config/khal");
  fs::create_directories(home + "/calendar");
  std::ofstream(home + "/.config/khal/config")
      << "[calendars]\n[[fleet]]\npath = " << home << "/calendar\ntype = calendar\n"
      << "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
      << "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n";
  const std::string list =
      "khal list 2030-01-01 2030-03-01 --day-format '' --format '{start-date} {title}'";
  const auto import = [&](const std::string& file) {
    Lines(home, "khal import --batch -a fleet " + Quote(file));
  };

  const std::string nord = sites.Calendar(sites.Nord, "nord.ics");
  std::ifstream text(nord);
  const std::string calendar((std::istreambuf_iterator<char>(text)), {});
  EXPECT_NE(calendar.find("\r\nX-WR-CALNAME:Nord\r\n"), std::string::npos);
  import(nord);
  import(sites.Calendar(sites.Sued, "sued.ics"));
  EXPECT_EQ(Lines(home, list), kBothSites);

  // Re-import: the moved date moves; the blanked service stays (an import
  // removes nothing, hence the README's advice to subscribe).
  sites.EditNord();
  import(sites.Calendar(sites.Nord, "nord2.ics"));
  std::multiset<std::string> expected = kBothSites;
  expected.erase("2030-02-01 AB1: Haftplicht");
  expected.insert("2030-02-20 AB1: Haftplicht");
  EXPECT_EQ(Lines(home, list), expected);
}

TEST(FleetdataCalendarTest, CalcurseKeepsBothFleetsAndAddsEveryEventAgainOnReimport) {
  if (!Installed("calcurse")) GTEST_SKIP() << "calcurse is not installed (scripts/deps.sh)";
  const TwoSites sites;
  const std::string home = sites.Root.File("home");
  const std::string data = home + "/fristen";
  fs::create_directories(data);
  const std::string calcurse = "calcurse -D " + Quote(data);
  const std::string list = calcurse +
                           " --input-datefmt 4 --output-datefmt '%Y-%m-%d' -Q --from 2030-01-01"
                           " --days 60 --format-event '%m\\n' | awk 'NF == 0 { next } /:$/ { day = $1; next }"
                           " { print substr(day, 1, 10) \" \" $0 }'";
  const auto import = [&](const std::string& file) { Lines(home, calcurse + " -i " + Quote(file)); };

  import(sites.Calendar(sites.Nord, "nord.ics"));
  import(sites.Calendar(sites.Sued, "sued.ics"));
  EXPECT_EQ(Lines(home, list), kBothSites);

  // Re-import: every event of the file once more, the moved one at both
  // dates, the blanked service kept.
  sites.EditNord();
  const std::string nord2 = sites.Calendar(sites.Nord, "nord2.ics");
  import(nord2);
  std::multiset<std::string> expected = kBothSites;
  for (const char* again : {"2030-02-02 AB1: KFZ-Steuer", "2030-02-03 AB1: Asu",
                            "2030-02-04 AB1: T\xC3\xBCv", "2030-02-20 AB1: Haftplicht"}) {
    expected.insert(again);
  }
  EXPECT_EQ(Lines(home, list), expected);

  // The README's way: the fleet's own data folder, emptied before the import.
  Lines(home, "rm -f " + Quote(data + "/apts") + " && " + calcurse + " -i " + Quote(nord2));
  EXPECT_EQ(Lines(home, list),
            (std::multiset<std::string>{"2030-02-02 AB1: KFZ-Steuer", "2030-02-03 AB1: Asu",
                                        "2030-02-04 AB1: T\xC3\xBCv",
                                        "2030-02-20 AB1: Haftplicht"}));
}

}  // namespace
