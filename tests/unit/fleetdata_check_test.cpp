// fleetdata check, due and ics against fleets with each kind of problem,
// and the command line's usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fleetdata/fleet_calendar.h"
#include "fleetdata/fleet_check.h"
#include "fleetdata/fleet_due.h"
#include "fleetdata/fleet_writer.h"
#include "support/fleet_fixture.h"

namespace {

constexpr console::Date kToday{5, 3, 2024};

// One vehicle per problem that fleetwatch meets, and one without any.
struct ProblemFleet {
  fixture::FleetFolder Folder;
  ProblemFleet() {
    // Behind the seven encoded names come 20 raw bytes: a 9-byte record whose length byte 12 is
    // above 8, a 9-byte record for DIR, and 2 bytes of a third. The size is given because the zero
    // bytes would end the literal early.
    Folder.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"GOOD", "NOFILE", "SHORT", "A/B",
                                                                  "DATES", "LONG", "Two"}) +
                                        std::string("\x0C"
                                                    "LONGNAME"
                                                    "\x03"
                                                    "DIR\0\0\0\0\0"
                                                    "\x02Z",
                                                    20));
    Folder.WriteDeadlines(fixture::QuietVehicle("GOOD"));
    Folder.WriteRaw("SHORT.Trm",
                    fixture::DeadlineBytes(fixture::QuietVehicle("SHORT")).substr(0, 206));
    fleetdata::VehicleRow dates = fixture::QuietVehicle("DATES");
    // An empty date is a problem here, while the ten blanks of the service date below count as an
    // item not in use.
    dates.LiabilityDue = "";
    dates.EmissionTestDue = "1.3.2024";
    dates.ServiceDue = "          ";  // blank: not used
    dates.UserLabel[0] = "Reifen";
    // User items are numbered on from the five fixed ones: index 0 is item 6, index 3 is item 9.
    dates.UserDue[0] = "32.13.2025";
    dates.UserLabel[1] = "Nur Text";  // a label without a date
    Folder.WriteDeadlines(dates);
    std::string long_bytes = fixture::DeadlineBytes(fixture::QuietVehicle("LONG"));
    // 22 is the third 11-byte date field, item 3; 135 is 107 + 2 * 14, the third label and so item
    // 8. Each length is one above what its field holds, 10 and 13.
    long_bytes[22] = 11;   // the emission test's length byte
    long_bytes[135] = 14;  // user label 3
    Folder.WriteRaw("LONG.Trm", long_bytes);
    Folder.WriteDeadlines(fixture::QuietVehicle("LONGNAME"));
    std::filesystem::create_directory(Folder.File("DIR.Trm"));  // not a file
    // Two DOS spellings and not the exact name: DOS would not know which.
    Folder.WriteRaw("TWO.TRM", fixture::DeadlineBytes(fixture::QuietVehicle("TWO")));
    // Needs a file system that tells case apart; elsewhere both writes would land in one file.
    Folder.WriteRaw("two.trm", fixture::DeadlineBytes(fixture::QuietVehicle("two")));
  }
};

TEST(FleetdataCheckTest, CheckNamesEveryProblemByVehicleAndItem) {
  ProblemFleet fleet;
  fleetdata::Fleet read;
  std::string error;
  ASSERT_TRUE(fleetdata::ReadFleet(fleet.Folder.Path(), read, error)) << error;
  using Expected = std::tuple<std::string, int, std::string>;
  // Item 0 stands for the vehicle as a whole, and an empty vehicle name for the list file itself.
  // The texts are looked for inside the messages, so they may be parts of them.
  const std::vector<Expected> expected = {
      {"NOFILE", 0, "no deadline file \"NOFILE.Trm\": fleetwatch skips the vehicle"},
      {"SHORT", 0, "206 bytes, less than a record of 207: fleetwatch stops there with error 100"},
      {"A/B", 0, "cannot name a file"},
      {"DATES", 1, "the date is empty"},
      {"DATES", 3, "\"1.3.2024\" is not a real date DD.MM.YYYY"},
      {"DATES", 6, "\"32.13.2025\" is not a real date"},
      {"LONG", 3, "the date has the length byte 11, above its 10"},
      {"LONG", 8, "the label has the length byte 14, above its 13"},
      {"LONGNAME", 0, "length byte 12, above a name's 8"},
      {"DIR", 0, "not a regular file"},
      {"Two", 0, "several files match the deadline file's name \"Two.Trm\" (TWO.TRM, two.trm)"},
      {"", 0, "ends in an incomplete record of 2 bytes: fleetwatch stops there with error 100"},
  };
  const std::vector<fleetdata::FleetProblem> problems = fleetdata::FindProblems(read);
  // No two expected rows share vehicle and item, so equal counts plus a hit for each row leave no
  // room for an unexpected problem.
  EXPECT_EQ(problems.size(), expected.size());
  for (const auto& [vehicle, item, text] : expected) {
    const bool found = std::any_of(problems.begin(), problems.end(), [&](const auto& p) {
      return p.Vehicle == vehicle && p.Item == item && p.Text.find(text) != std::string::npos;
    });
    EXPECT_TRUE(found) << vehicle << " " << item << " " << text;
  }
  for (const auto& p : problems) EXPECT_NE(p.Vehicle, "GOOD") << p.Text;

  fixture::Ran ran = fixture::RunFleetdata({"check", fleet.Folder.Path()});
  // Problems make the status 1; they go to standard output, the summary to standard error.
  EXPECT_EQ(ran.Status, 1);
  EXPECT_NE(ran.Out.find("vehicle \"DATES\", item 6 (Reifen): \"32.13.2025\""), std::string::npos)
      << ran.Out;
  // Seven encoded names and the two whole raw records make 9 vehicles; the 2-byte rest is counted
  // as a problem, not as a vehicle.
  EXPECT_NE(ran.Err.find("9 vehicles, 12 problems"), std::string::npos) << ran.Err;

  fixture::FleetFolder clean;
  clean.Write({fixture::QuietVehicle("GOOD")});
  ran = fixture::RunFleetdata({"check", clean.Path()});
  EXPECT_EQ(ran.Status, 0) << ran.Out;
  EXPECT_EQ(ran.Out, "");
  EXPECT_EQ(ran.Err, "fleetdata check: 1 vehicle, no problem\n");
  fixture::FleetFolder empty;
  ran = fixture::RunFleetdata({"check", empty.Path()});
  EXPECT_EQ(ran.Status, 1);
  EXPECT_NE(ran.Out.find("fleetwatch scans nothing there"), std::string::npos) << ran.Out;
  // A list that is there but cannot be read stops fleetwatch instead.
  fixture::FleetFolder refused;
  std::filesystem::create_directory(refused.File("Fahrzeug.Dat"));
  ran = fixture::RunFleetdata({"check", refused.Path()});
  EXPECT_EQ(ran.Status, 1);
  EXPECT_NE(ran.Out.find("not a regular file: fleetwatch stops there with run-time error 5"),
            std::string::npos)
      << ran.Out;
}

TEST(FleetdataCheckTest, DaysAndCountsInRightPlurals) {
  // The sign picks the wording and the number the plural: -1 is singular like 1, and 0 has a word
  // of its own.
  const std::pair<int, const char*> cases[] = {
      {0, "today"}, {1, "in 1 day"}, {2, "in 2 days"}, {-1, "1 day past"}, {-31, "31 days past"}};
  for (const auto& [days, text] : cases) EXPECT_EQ(fleetdata::DaysText(days), text);
}

TEST(FleetdataCheckTest, CalendarLinesAreFoldedAt75OctetsAndTextEscaped) {
  // The lengths sit around the limit: 75 fits in one line, 76 has to break. "SUMMARY:" and its 66
  // letters make 74 octets, as do "DESCRIPTION:" and 62, so a multi-octet character starts at
  // octet 75 and a cut after 75 would split it.
  const std::string lines[] = {
      "",
      std::string(75, 'a'),
      std::string(76, 'a'),
      std::string(300, 'b'),
      "SUMMARY:" + std::string(66, 'c') +
          "\xC3\xBC\xC3\xBC\xC3\xBC",  // a two-octet letter at octet 75
      "DESCRIPTION:" + std::string(62, 'd') + "\xE2\x98\xBA\xE2\x98\xBA" + std::string(100, 'e'),
  };
  for (const std::string& line : lines) {
    const std::string folded = fleetdata::FoldedLine(line);
    // With fewer than two characters, size() - 2 below would wrap round and substr would throw.
    ASSERT_GE(folded.size(), 2u);
    EXPECT_EQ(folded.substr(folded.size() - 2), "\r\n");
    std::string unfolded;
    std::size_t start = 0;
    for (std::size_t end; (end = folded.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      std::string piece = folded.substr(start, end - start);
      EXPECT_LE(piece.size(), 75u) << line;
      // A continuation starts with a space that belongs to the folding, not to the text. It counts
      // towards the 75 octets, so the size is tested before it is taken off.
      if (start != 0) {
        ASSERT_EQ(piece[0], ' ');
        piece.erase(0, 1);
        // UTF-8 continuation bytes have the form 10xxxxxx. A piece starting with 0xBC would give
        // 0x80 here and mean a cut inside a letter; 0xC3 gives 0xC0.
        EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80) << "a character split";
      }
      unfolded += piece;
    }
    EXPECT_EQ(unfolded, line);
  }
  EXPECT_EQ(fleetdata::EscapedText("a,b;c\\d\ne"), "a\\,b\\;c\\\\d\\ne");
}

std::string Python() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    // The probe imports the module, so an interpreter without icalendar is passed over as if
    // absent; an empty result makes the test skip.
    const std::string probe = std::string(python) + " -c 'import icalendar' 2>/dev/null";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

// What a real iCalendar library reads from the file: one line per event.
std::string ParsedByIcalendar(const std::string& python, const std::string& file) {
  // A failed assert ends the script with a non-zero status. The last piece of the split is left
  // out because it is the empty text after the final CRLF; a lone CR or LF inside a line fails.
  const std::string script = R"(
import sys, datetime, icalendar
data = open(sys.argv[1], 'rb').read()
assert data.endswith(b'\r\n'), 'no CRLF at the end'
for line in data.split(b'\r\n')[:-1]:
    assert len(line) <= 75, line
    assert b'\n' not in line and b'\r' not in line, line
cal = icalendar.Calendar.from_ical(data)
assert cal['VERSION'] == '2.0' and 'PRODID' in cal
for event in cal.walk('VEVENT'):
    start = event.decoded('DTSTART')
    end = event.decoded('DTEND')
    assert type(start) is datetime.date and type(end) is datetime.date, 'not a DATE value'
    assert (end - start).days == 1
    assert event['DTSTART'].params.get('VALUE') == 'DATE'
    alarms = event.walk('VALARM')
    assert len(alarms) == 1
    print('%s|%s|%s|%s' % (event['UID'], start.isoformat(), event['SUMMARY'],
                           alarms[0].decoded('TRIGGER')))
)";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the interpreter starts.
  std::ofstream(file + ".py") << script;
  const std::string command =
      python + " '" + file + ".py' '" + file + "' > '" + file + ".out' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(file + ".out");
  std::string result((std::istreambuf_iterator<char>(in)), {});
  // The prefix changes the first line, so the output of a run that broke off cannot equal the
  // expected events.
  return status == 0 ? result : "failed: " + result;
}

TEST(FleetdataCheckTest, IcsIsReadByARealCalendarLibraryOneAllDayEventPerDatedItem) {
  const std::string python = Python();
  if (python.empty()) GTEST_SKIP() << "python3-icalendar is not installed (scripts/deps.sh)";
  fixture::FleetFolder folder;
  fleetdata::VehicleRow a = fixture::QuietVehicle("AB1");
  a.LiabilityDue = "29.02.2024";
  a.UserLabel = {"\x99l;Filter,neu", "", "Text", ""};
  // Item 6 has a label and a date; item 7 has only a date and is titled "item 7"; item 8 is left
  // out and counted in the message on standard error; item 9 is empty and left out without a
  // count.
  a.UserDue = {"31.12.2024", "01.06.2025", "1.1.2019", ""};  // the third is no real date
  fleetdata::VehicleRow b = fixture::QuietVehicle(
      "S\x81"
      "d-3");
  folder.Write({a, b, {"NOFILE", "", "", "", "", "", {}, {}, false}});

  const std::string file = folder.File("fleet.ics");
  fixture::Ran ran = fixture::RunFleetdata({"ics", folder.Path(), "--remind", "7,4=90", "--calendar", "Site"});
  ASSERT_EQ(ran.Status, 0) << ran.Err;
  EXPECT_NE(ran.Err.find("1 item has no real date"), std::string::npos) << ran.Err;
  std::ofstream(file, std::ios::binary) << ran.Out;
  const std::string parsed = ParsedByIcalendar(python, file);
  std::multiset<std::string> events;
  std::istringstream lines(parsed);
  for (std::string line; std::getline(lines, line);) events.insert(line);
  // A UID is the item number, the vehicle's bytes in hex and the calendar name's: AB1 is 414231,
  // Site is 53697465. The vehicle part keeps the stored byte 81, while the title shows it as UTF-8
  // C3 BC. The multiset ignores order but counts doubles.
  const std::multiset<std::string> expected = {
      "1-414231-53697465@fleetdata.fleetwatch|2024-02-29|AB1: Haftplicht|-7 days, 0:00:00",
      "2-414231-53697465@fleetdata.fleetwatch|2099-12-31|AB1: KFZ-Steuer|-7 days, 0:00:00",
      "3-414231-53697465@fleetdata.fleetwatch|2099-12-31|AB1: Asu|-7 days, 0:00:00",
      "4-414231-53697465@fleetdata.fleetwatch|2099-12-31|AB1: T\xC3\xBCv|-90 days, 0:00:00",
      "6-414231-53697465@fleetdata.fleetwatch|2024-12-31|AB1: \xC3\x96l;Filter,neu|-7 days, 0:00:00",
      "7-414231-53697465@fleetdata.fleetwatch|2025-06-01|AB1: item 7|-7 days, 0:00:00",
      "1-5381642D33-53697465@fleetdata.fleetwatch|2099-12-31|S\xC3\xBC"
      "d-3: Haftplicht|-7 days, 0:00:00",
      "2-5381642D33-53697465@fleetdata.fleetwatch|2099-12-31|S\xC3\xBC"
      "d-3: KFZ-Steuer|-7 days, 0:00:00",
      "3-5381642D33-53697465@fleetdata.fleetwatch|2099-12-31|S\xC3\xBC"
      "d-3: Asu|-7 days, 0:00:00",
      "4-5381642D33-53697465@fleetdata.fleetwatch|2099-12-31|S\xC3\xBC"
      "d-3: T\xC3\xBCv|-90 days, 0:00:00",
  };
  EXPECT_EQ(events, expected) << parsed;

  // A new date keeps the event's UID, so an import updates the event.
  ASSERT_EQ(fixture::RunFleetdata({"set", folder.Path(), "AB1", "1", "01.03.2025"}).Status, 0);
  // The same calendar name is given again, since another one would change the UID. Without
  // --remind the alarm here is 14 days ahead.
  ran = fixture::RunFleetdata({"ics", folder.Path(), "--calendar", "Site"});
  std::ofstream(file, std::ios::binary) << ran.Out;
  EXPECT_NE(ParsedByIcalendar(python, file)
                .find("1-414231-53697465@fleetdata.fleetwatch|2025-03-01|AB1: Haftplicht|-14 days, 0:00:00"),
            std::string::npos);
}

TEST(FleetdataCheckTest, WrongUsageIsOneLineAndTheHintToTheHelp) {
  // Control characters in an argument come back as text such as \x1B, so the terminal does not act
  // on them. With two operands set takes them for VEHICLE and ITEM, hence the missing DATE; five
  // are one too many.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "fleetdata: no command given"},
      {{"frob"}, "fleetdata: unknown command \"frob\""},
      {{"x\x1b[2J"}, "fleetdata: unknown command \"x\\x1B[2J\""},
      {{"show", "--\x1b"}, "fleetdata: show: unknown option --\\x1B"},
      {{"due", ".", "--within", "x"},
       "fleetdata: --within takes DAYS or DAYS,ITEM=DAYS,... (items 1 to 9, days 0 to 36500), not \"x\""},
      {{"ics", ".", "--remind"}, "fleetdata: ics: --remind needs a value"},
      {{"check", "a", "b"}, "fleetdata: check: too many arguments"},
      {{"set", "v", "1"}, "fleetdata: set: DATE is missing"},
      {{"set", "d", "v", "1", "2", "3"}, "fleetdata: set: too many arguments"},
      {{"set", "d", "v", "1", "2", "--label", "x"}, "fleetdata: set: too many arguments"},
      {{"set", "d", "v", "0", "01.01.2030"},
       "fleetdata: set: ITEM is a number from 1 to 9 or an item's label, not \"0\""},
      {{"set"}, "fleetdata: set: VEHICLE, ITEM or DATE is missing"},
      {{"remove"}, "fleetdata: remove: VEHICLE is missing"},
      {{"show", "--bogus"}, "fleetdata: show: unknown option --bogus"},
      {{"show", "--csv=yes"}, "fleetdata: show: --csv takes no value"},
      {{"show", "-q"}, "fleetdata: show: unknown option -q"},
      {{"make", "a", "b"}, "fleetdata: make: too many arguments"},
  };
  for (const auto& [args, first_line] : cases) {
    const fixture::Ran ran = fixture::RunFleetdata(args);
    // Status 2 sets wrong usage apart from the 1 that check returns for problems.
    EXPECT_EQ(ran.Status, 2) << first_line;
    EXPECT_EQ(ran.Err, std::string(first_line) + "\nTry 'fleetdata --help'.\n");
    EXPECT_EQ(ran.Out, "");
  }
  const fixture::Ran version = fixture::RunFleetdata({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, "fleetdata " FLEETWATCH_VERSION "\n");
}

}  // namespace
