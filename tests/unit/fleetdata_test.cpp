/*
 * Checks the fleet tools along the path that data takes: CSV text is parsed into vehicle rows,
 * rows are written as a fleet folder, and the folder is read back as a listing. Text enters as
 * UTF-8 or Windows-1252, is held in the rows in code page 437 and is listed as UTF-8 again, so
 * expected values differ in encoding by stage. Most tests call the library directly, while those
 * about exit codes and redirected output run the built program through the shell. The last one
 * runs the scan program on the same folder and expects it to stop at the items the listing calls
 * overdue.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fleetdata/fleet_csv.h"
#include "fleetdata/fleet_report.h"
#include "fleetdata/fleet_writer.h"
#include "scan/driver.h"
#include "scan/overdue.h"
#include "support/fake_terminal.h"
#include "support/fleet_fixture.h"

namespace {

// Day, month, year. The day counts in the expected listings hang on this date, and the fake
// console in the last test has the same one; change them together.
constexpr console::Date kToday{5, 3, 2024};
// With 30 days, a date 2 days ahead is listed as due and one 27694 days ahead as not due.
const fleetdata::WarningDays kWithin{30, {}};

// On failure the rows read before the bad line are dropped, so a refused input gives an empty
// result whatever came first. The reason is left in error.
std::vector<fleetdata::VehicleRow> Parse(const std::string& csv, std::string& error) {
  std::istringstream in(csv);
  std::vector<fleetdata::VehicleRow> rows;
  if (!fleetdata::ParseCsv(in, rows, error)) rows.clear();
  return rows;
}

// Four good dates for the always-tested items.
#define D4 "01.01.2024,01.01.2024,01.01.2024,01.01.2024"

TEST(FleetdataTest, MakeRefusesWhatCannotBeStoredWithLineFieldAndText) {
  struct Case {
    const char* csv;
    // Empty when the fault lies in the line as a whole, such as an unclosed quote or too many
    // fields.
    const char* field;    // "field N (column)"
    const char* message;  // the text and the reason
  };
  // Field numbers count from 1 and include the name, so D4 fills fields 2 to 5. After it, two
  // commas lead to field 7, the first label, and nine commas to field 14, the last due date.
  const Case cases[] = {
      {"ABCDEFGHI," D4 "\n", "field 1 (name)", "\"ABCDEFGHI\" has 9 characters; at most 8"},
      {"AB1," D4 ",,Fourteen-chars,01.01.2024\n", "field 7 (label 1)", "\"Fourteen-chars\" has 14"},
      {"AB1,01.01.20245,01.01.2024\n", "field 2 (liability)", "\"01.01.20245\" is not a date"},
      {"AB1," D4 ",,,,,,,,,01.01.20245\n", "field 14 (due 4)", "is not a date"},
      {"AB1,1.3.20x4,01.01.2024,01.01.2024,01.01.2024\n", "field 2 (liability)",
       "\"1.3.20x4\" is not a date DD.MM.YYYY (nor D.M.YYYY, YYYY-MM-DD, YYYY/MM/DD)"},
      {"AB1,2023-02-29,01.01.2024,01.01.2024,01.01.2024\n", "field 2 (liability)",
       "\"2023-02-29\" is not a day of the calendar"},
      {"AB1,01.01.2024,32.13.2025,01.01.2024,01.01.2024\n", "field 3 (tax)",
       "\"32.13.2025\" is not a day of the calendar"},
      {"AB1,01.01.2024,01.01.2024,29.02.2023,01.01.2024\n", "field 4 (emission test)",
       "\"29.02.2023\" is not a day"},
      {"AB1," D4 ",hello\n", "field 6 (service)", "\"hello\" is not a date"},
      {"AB1," D4 ",,L,00.00.0000\n", "field 8 (due 1)", "\"00.00.0000\" is not a day"},
      {"AB1,01.01.2024,,01.01.2024,01.01.2024\n", "field 3 (tax)", "item 2 is always tested"},
      {"AB1,,01.01.2024\n", "field 2 (liability)", "item 1 is always tested"},
      {"A/B," D4 "\n", "field 1 (name)", "cannot stand in a file name"},
      {"," D4 "\n", "field 1 (name)", "needs a name"},
      {"A\tB," D4 "\n", "field 1 (name)", "\"A\\x09B\" holds a control character"},
      {"AB1," D4 ",,\xE2\x82\xAC\n", "field 7 (label 1)", "code page 437"},  // the euro sign
      {"AB\x80," D4 "\n", "field 1 (name)", "\"AB\xE2\x82\xAC\" is not text that code page 437"},  // Windows-1252
      {"\"AB," D4 "\n", "", "not closed"},
      {"AB,1,2,3,4,5,6,7,8,9,10,11,12,13,14\n", "", "at most 14"},
      {"Name,Haftpflicht,Steuer\n", "field 2 (liability)", "\"Haftpflicht\" is not a date"},
  };
  for (const Case& c : cases) {
    std::string error;
    error.clear();
    EXPECT_TRUE(Parse(std::string("OK1," D4 "\n") + c.csv, error).empty()) << c.csv;
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. The comma is demanded only when the case names a field.
    EXPECT_EQ(error.rfind(std::string("line 2") + (*c.field ? ", " : ""), 0), 0u) << error;
    EXPECT_NE(error.find(c.field), std::string::npos) << c.csv << " -> " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.csv << " -> " << error;
  }
  std::string error;
  // Eight characters, though ten bytes in UTF-8; a leap day; blank and
  // empty dates where the item allows them; a vehicle without a file.
  const auto rows = Parse(
      "M\xC3\xBCller\xC3\xA4x,29.02.2024,01.01.2024,01.01.2024,01.01.2024,\"  \",L,,M,\"   \"\n"
      "NOFILE\n",
      error);
  ASSERT_EQ(rows.size(), 2u) << error;
  // The limit of 8 applies to the characters as stored: ü becomes the one byte 0x81 and ä the one
  // byte 0x84, which makes M, ü, l, l, e, r, ä, x.
  EXPECT_EQ(rows[0].Name, "M\x81ller\x84x");
  // Quoted blanks are a value and are kept at their length, two here and three in the second due
  // date, where an empty field would give an empty string.
  EXPECT_EQ(rows[0].ServiceDue, "  ");
  EXPECT_EQ(rows[0].UserDue[1], "   ");
  EXPECT_FALSE(rows[1].HasDeadlineFile);
}

// A CSV as spreadsheets save it reads as the plain one: each form of a
// header, separator, line end, padding, date and encoding.
TEST(FleetdataTest, MakeReadsSpreadsheetCsvAsSaved) {
  // The yardstick for the cases below. It holds an empty service date, a label with the separator
  // in it, a blank service date and a vehicle with a name only, so each case has to carry all four
  // through.
  const std::string plain =
      "AB1,01.03.2024,07.01.2027,07.01.2027,04.01.2024,,\"Reifen, vorn\",05.01.2024\n"
      "S\xC3\xBC" "d,01.01.2024,01.01.2024,01.01.2024,01.01.2024,\"  \"\n"
      "NOFILE\n";
  struct Case {
    const char* name;
    std::string csv;
    const char* note;  // on stderr, or ""
  };
  // Blanks around an unquoted field are dropped, while the quoted "  " stays. Rows of separators
  // or blanks count as no vehicle, and separators after the last value add nothing.
  const std::vector<Case> cases = {
      {"German header, ';', BOM, CR LF",
       "\xEF\xBB\xBFKennzeichen;Haftpflicht;Steuer;ASU;T\xC3\x9CV;Inspektion;Text 1;Datum 1\r\n"
       "AB1;01.03.2024;07.01.2027;07.01.2027;04.01.2024;;Reifen, vorn;05.01.2024\r\n"
       "S\xC3\xBC" "d;01.01.2024;01.01.2024;01.01.2024;01.01.2024;\"  \"\r\nNOFILE\r\n",
       "line 1 read as the header and skipped: \"Kennzeichen\", \"Haftpflicht\""},
      {"padded rows, blanks around fields, rows of separators",
       ";;;;;;;;\r\nAB1 ; 01.03.2024 ;07.01.2027;07.01.2027;04.01.2024;; Reifen, vorn ;05.01.2024\r\n"
       ";;;;;;;;\r\n  \r\nS\xC3\xBC" "d;01.01.2024;01.01.2024;01.01.2024;01.01.2024;\"  \";;;\r\n"
       "NOFILE;;;;;;;;\r\n",
       ""},
      {"tab, dates D.M.YYYY, YYYY-MM-DD, YYYY/MM/DD",
       "AB1\t1.3.2024\t2027-01-07\t2027/1/7\t04.01.2024\t\tReifen, vorn\t5.1.2024\n"
       "S\xC3\xBC" "d\t1.01.2024\t01.1.2024\t2024-01-01\t2024/01/01\t\"  \"\nNOFILE\n",
       ""},
      {"Windows-1252, CR-only line ends",
       "AB1;01.03.2024;07.01.2027;07.01.2027;04.01.2024;;Reifen, vorn;05.01.2024\r"
       "S\xFC" "d;01.01.2024;01.01.2024;01.01.2024;01.01.2024;\"  \"\rNOFILE\r",
       "line 2 is not UTF-8: the input is read as Windows-1252 (Latin-1)"},
  };
  std::string error;
  const auto expected = Parse(plain, error);
  ASSERT_EQ(expected.size(), 3u) << error;
  for (const Case& c : cases) {
    std::istringstream in(c.csv);
    std::vector<fleetdata::VehicleRow> rows;
    std::ostringstream notes;
    // ReadCsv is called directly because it takes a stream for its notes, which Parse does not
    // offer. Its lines come from the first callback and its finished rows go to the second.
    const bool ok = fleetdata::ReadCsv(
        [&](std::string& line, int&) {
          line.clear();
          for (int ch; (ch = in.get()) != EOF;) {
            // CR LF is taken as one line end, and a lone CR or LF as one each. Without the look
            // ahead, "A\r\nB" would give an empty line between A and B and put the line numbers in
            // the notes out by one.
            if (ch == '\r' && in.peek() == '\n') in.get();
            if (ch == '\r' || ch == '\n') return console::LineRead::kLine;
            line += static_cast<char>(ch);
          }
          // Text after the last line end is still a line; the end is reported only when nothing
          // was gathered.
          return line.empty() ? console::LineRead::kEnd : console::LineRead::kLine;
        },
        [&](const fleetdata::VehicleRow& row, int, std::string&) {
          rows.push_back(row);
          return true;
        },
        notes, error);
    ASSERT_TRUE(ok) << c.name << ": " << error;
    ASSERT_EQ(rows.size(), expected.size()) << c.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].Name, expected[i].Name) << c.name;
      EXPECT_EQ(rows[i].HasDeadlineFile, expected[i].HasDeadlineFile) << c.name << " " << i;
      // The encoded records are compared, not the fields, so 1.3.2024 and 01.03.2024 must come to
      // the same bytes in the file.
      EXPECT_EQ(fleetdata::EncodeDeadlines(rows[i]), fleetdata::EncodeDeadlines(expected[i]))
          << c.name << " " << i;
    }
    // Silence is checked on its own, since a search for an empty note would succeed in any text.
    if (*c.note == 0) {
      EXPECT_EQ(notes.str(), "") << c.name;
    } else {
      EXPECT_NE(notes.str().find(c.note), std::string::npos) << c.name << ": " << notes.str();
    }
  }
  // A header of the name alone; a first row with dates is a vehicle.
  auto rows = Parse("Name\nAB1\n", error);
  // "Name" alone is taken as the header, so one vehicle is left of two lines.
  ASSERT_EQ(rows.size(), 1u) << error;
  EXPECT_EQ(rows[0].Name, "AB1");
  rows = Parse("name," D4 "\n", error);
  // The same word followed by four dates is a vehicle: the dates decide, not the name.
  ASSERT_EQ(rows.size(), 1u) << error;
  EXPECT_EQ(rows[0].Name, "name");
  // Only the first row can be the header; later, such a row is refused.
  EXPECT_TRUE(Parse("AB1," D4 "\nName,Haftpflicht\n", error).empty());
  EXPECT_NE(error.find("line 2, field 2 (liability): \"Haftpflicht\" is not a date"),
            std::string::npos)
      << error;
}

// Each refusal is followed by a look at the disk: the target must not exist even where the first
// row was good.
TEST(FleetdataTest, WriterWritesNothingWhenItRefuses) {
  fixture::FleetFolder parent;
  const std::string target = parent.File("fleet");
  std::string error;
  auto good = fixture::QuietVehicle("AB1");
  auto bad = fixture::QuietVehicle("AB2");
  // A label of 14 characters, the length the CSV reader refuses too. The writer checks for itself,
  // since rows can reach it without having been parsed.
  bad.UserLabel[2] = std::string(14, 'x');
  EXPECT_FALSE(fleetdata::WriteFleet(target, {good, bad}, error));
  EXPECT_NE(error.find("row 2"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(target));

  EXPECT_FALSE(fleetdata::WriteFleet(target, {good, good}, error));  // one .Trm, two rows
  EXPECT_FALSE(std::filesystem::exists(target));
  auto folded = fixture::QuietVehicle("ab1");
  // Without a deadline file there is no second .Trm to collide with, so the refusal has to come
  // from the names: AB1 and ab1 are one name in DOS spelling.
  folded.HasDeadlineFile = false;
  EXPECT_FALSE(fleetdata::WriteFleet(target, {good, folded}, error));  // one name in DOS spelling
  EXPECT_NE(error.find("in DOS spelling"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(target));

  // The folder now holds a file that is not part of a fleet, so the writer must refuse it and add
  // no list beside that file.
  parent.WriteRaw("keep.txt", "mine");
  EXPECT_FALSE(fleetdata::WriteFleet(parent.Path(), {good}, error));
  EXPECT_NE(error.find("not empty"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(parent.File("Fahrzeug.Dat")));
}

TEST(FleetdataTest, CommandRefusesWithExitOneAndWritesNothing) {
  fixture::FleetFolder parent;
  // The first row is good and the second has a name of ten characters, so the program has accepted
  // a vehicle before it meets the error.
  parent.WriteRaw("fleet.csv", "AB1," D4 "\nABCDEFGHIJ," D4 "\n");
  const std::string command = std::string(FLEETDATA_BINARY) + " make '" + parent.File("out") +
                              "' < '" + parent.File("fleet.csv") + "' 2> '" +
                              parent.File("err") + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(std::filesystem::exists(parent.File("out")));
  std::ifstream err(parent.File("err"));
  const std::string message((std::istreambuf_iterator<char>(err)), {});
  EXPECT_NE(message.find("line 2"), std::string::npos) << message;
  EXPECT_NE(message.find("nothing written"), std::string::npos) << message;
}

// Writes to /dev/full fail as if the disk had no space left. A command that ignored this would
// exit with 0 and leave its user with a cut-off file.
TEST(FleetdataTest, OutputThatDoesNotReachItsFileIsAFailure) {
  fixture::FleetFolder fleet;
  fleet.Write({fixture::QuietVehicle("AB1")});
  // due writes nothing when nothing is in its window: its window takes the 2099 dates.
  const std::pair<const char*, const char*> commands[] = {
      {"show", ""}, {"export", ""}, {"due", " --within 36500"}, {"ics", ""}};
  for (const auto& [command, options] : commands) {
    const std::string line = std::string(FLEETDATA_BINARY) + " " + command + " '" + fleet.Path() +
                             "'" + options + " > /dev/full 2> '" + fleet.File("err") + "'";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    std::ifstream err(fleet.File("err"));
    const std::string message((std::istreambuf_iterator<char>(err)), {});
    EXPECT_NE(message.find("cannot write to standard output"), std::string::npos) << command;
  }
}

TEST(FleetdataTest, MakeThenShowRoundTrips) {
  // The header, the comment line and the blank line yield no vehicle, so three rows remain. One
  // row ends in CR LF among rows ending in LF. In the last row, seven commas after the service
  // date lead to field 13, the fourth label, which is listed as item 9.
  const std::string csv =
      "name,liability,tax,emission,roadworthiness,service,l1,d1,l2,d2,l3,d3,l4,d4\n"
      "# a comment\n"
      "S\xC3\xBC" "d-3,05.03.2024,06.03.2024,01.01.2020,31.12.2099,,\"Reifen, vorn\",04.03.2024\r\n"
      "\n"
      "NOFILE\n"
      "AB1,31.12.2099,31.12.2099,31.12.2099,31.12.2099,\"          \",,,,,,,\xC3\x96l,07.03.2024\n";
  std::string error;
  const auto rows = Parse(csv, error);
  ASSERT_EQ(rows.size(), 3u) << error;
  fixture::FleetFolder folder;
  folder.Write(rows);
  // The row holds the name in code page 437, but the file on disk carries it in UTF-8.
  EXPECT_TRUE(std::filesystem::exists(folder.File("S\xC3\xBC" "d-3.Trm")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("NOFILE.Trm")));

  std::ostringstream out, err;
  EXPECT_EQ(fleetdata::ShowFleet(folder.Path(), kToday, kWithin, fleetdata::OutputFormat::Csv, out, err), 0);
  EXPECT_EQ(err.str(), "");
  // A date counts as overdue on its own day, at 0 days, and as due from 1 day ahead. 01.01.2020 is
  // 1461 days before 01.01.2024, and 64 more lead to 05.03.2024, hence -1525. Blank and empty
  // dates are both not tested, yet the blank one is listed with its ten blanks.
  EXPECT_EQ(out.str(),
            "vehicle,item,label,due,days,real date,state\n"
            "S\xC3\xBC" "d-3,1,Haftplicht,05.03.2024,0,yes,overdue\n"
            "S\xC3\xBC" "d-3,2,KFZ-Steuer,06.03.2024,1,yes,due\n"
            "S\xC3\xBC" "d-3,3,Asu,01.01.2020,-1525,yes,overdue\n"
            "S\xC3\xBC" "d-3,4,T\xC3\xBCv,31.12.2099,27694,yes,not due\n"
            "S\xC3\xBC" "d-3,5,Inspektion,,,no,not tested\n"
            "S\xC3\xBC" "d-3,6,\"Reifen, vorn\",04.03.2024,-1,yes,overdue\n"
            "S\xC3\xBC" "d-3,7,,,,no,not tested\n"
            "S\xC3\xBC" "d-3,8,,,,no,not tested\n"
            "S\xC3\xBC" "d-3,9,,,,no,not tested\n"
            "NOFILE,,,,,,no deadline file: skipped\n"
            "AB1,1,Haftplicht,31.12.2099,27694,yes,not due\n"
            "AB1,2,KFZ-Steuer,31.12.2099,27694,yes,not due\n"
            "AB1,3,Asu,31.12.2099,27694,yes,not due\n"
            "AB1,4,T\xC3\xBCv,31.12.2099,27694,yes,not due\n"
            "AB1,5,Inspektion,\"          \",,no,not tested\n"
            "AB1,6,,,,no,not tested\n"
            "AB1,7,,,,no,not tested\n"
            "AB1,8,,,,no,not tested\n"
            "AB1,9,\xC3\x96l,07.03.2024,2,yes,due\n");
}

// "." and ".." are names like any other: their files are "..Trm" and
// "...Trm", which make writes and show reads.
TEST(FleetdataTest, DotNamesAreMadeAndShownAsAnyName) {
  std::string error;
  const auto rows = Parse(".,01.01.2020,31.12.2099,31.12.2099,31.12.2099\n"
                          "..,31.12.2099,01.01.2020,31.12.2099,31.12.2099\n", error);
  ASSERT_EQ(rows.size(), 2u) << error;
  fixture::FleetFolder folder;
  folder.Write(rows);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("..Trm")));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.File("...Trm")));
  std::ostringstream out, err;
  fleetdata::ShowFleet(folder.Path(), kToday, kWithin, fleetdata::OutputFormat::Csv, out, err);
  // The leading line feed ties the match to the start of a line, so "." cannot be found as the
  // tail of "..". The two vehicles have their past date at different items, which shows that each
  // was read from its own file.
  EXPECT_NE(out.str().find("\n.,1,Haftplicht,01.01.2020,"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\n..,2,KFZ-Steuer,01.01.2020,"), std::string::npos) << out.str();
}

TEST(FleetdataTest, ShowReportsDamageAsFleetwatchMeetsIt) {
  fixture::FleetFolder folder;
  // One stray byte after two whole entries is reported as an incomplete record, and both entries
  // before it are still listed.
  folder.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"AB1", "A/B"}) + "\x01");
  // The file exists but its content cannot be read as deadlines, which is reported differently
  // from a vehicle that has no file.
  folder.WriteRaw("AB1.Trm", std::string(206, '\0'));
  std::ostringstream out, err;
  // Damage inside a fleet is part of the report and the result stays 0. A folder without a vehicle
  // list, as at the end of this test, gives 1.
  EXPECT_EQ(fleetdata::ShowFleet(folder.Path(), kToday, kWithin, fleetdata::OutputFormat::Text, out, err), 0);
  EXPECT_NE(out.str().find("AB1  (deadline file unreadable: fleetwatch stops with error 100)"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("A/B  (name cannot name a file: skipped)"), std::string::npos);
  EXPECT_NE(err.str().find("incomplete record of 1 byte"), std::string::npos) << err.str();

  fixture::FleetFolder empty;
  EXPECT_EQ(fleetdata::ShowFleet(empty.Path(), kToday, kWithin, fleetdata::OutputFormat::Text, out, err), 1);
}

TEST(FleetdataTest, ShowDrawsControlBytesAsTheirGlyphs) {
  // A label and a name that would retitle the terminal if written raw.
  fixture::FleetFolder folder;
  // The list is written directly because the CSV reader refuses names with control characters. The
  // second vehicle gets no deadline file, since only its name matters here.
  folder.WriteList({"AB1", "\x1B[2J"});
  auto row = fixture::QuietVehicle("AB1");
  row.UserLabel[0] = "\x1B]0;x\x07\x7F";
  row.UserDue[0] = "01.01.2020";
  folder.WriteDeadlines(row);
  for (const auto format : {fleetdata::OutputFormat::Text, fleetdata::OutputFormat::Csv}) {
    std::ostringstream out, err;
    ASSERT_EQ(fleetdata::ShowFleet(folder.Path(), kToday, kWithin, format, out, err), 0);
    for (const char c : out.str()) {
      // The cast is needed because char may be signed: the bytes of UTF-8 characters lie above 127
      // and would otherwise count as negative and fail the test.
      ASSERT_TRUE(static_cast<unsigned char>(c) >= 32 || c == '\n') << static_cast<int>(c);
    }
    EXPECT_NE(out.str().find("\xE2\x86\x90]0;x\xE2\x80\xA2\xE2\x8C\x82"), std::string::npos)
        << out.str();  // \u2190 ]0;x \u2022 \u2302
    EXPECT_NE(out.str().find("\xE2\x86\x90[2J"), std::string::npos) << out.str();
  }
}

// What show calls overdue in the demo is what a run of fleetwatch shows.
TEST(FleetdataTest, DemoShowsWhatTheProgramReports) {
  fixture::FleetFolder folder;
  folder.Write(fleetdata::DemoFleet(kToday));
  std::ostringstream out, err;
  ASSERT_EQ(fleetdata::ShowFleet(folder.Path(), kToday, kWithin, fleetdata::OutputFormat::Csv, out, err), 0);
  std::vector<std::string> listed;
  std::istringstream lines(out.str());
  bool no_file = false, blank_service = false;
  for (std::string line; std::getline(lines, line);) {
    // ",overdue" has 8 characters. The length is checked first so that the subtraction cannot wrap
    // round on a shorter line.
    if (line.size() > 8 && line.substr(line.size() - 8) == ",overdue") {
      // Joins the first and third fields, so a line that begins AB1,1,Haftplicht, becomes
      // AB1/Haftplicht. Commas are counted without regard to quotes, so overdue names and labels
      // in the demo fleet must hold none.
      const auto first = line.find(',');
      const auto second = line.find(',', first + 1);
      listed.push_back(line.substr(0, first) + "/" +
                       line.substr(second + 1, line.find(',', second + 1) - second - 1));
    }
    no_file |= line.find("no deadline file") != std::string::npos;
    blank_service |= line.find(",5,Inspektion,,,no,not tested") != std::string::npos;
  }
  EXPECT_TRUE(no_file);
  EXPECT_TRUE(blank_service);
  EXPECT_GE(listed.size(), 3u);
  EXPECT_LE(listed.size(), 6u);

  fake::FakeConsole fake;  // 05.03.2024
  std::vector<std::string> shown;
  // Runs whenever the program reads a key, and notes the vehicle and item it is showing then. Both
  // are turned into UTF-8 to match the text taken from the listing.
  fake.on_key_read = [&] {
    shown.push_back(fleetdata::Cp437ToUtf8(scan::CurrentVehicle.View()) + "/" +
                    fleetdata::Cp437ToUtf8(scan::ItemLabel.View()));
  };
  // One key for each item listed as overdue, to carry the program from one stop to the next.
  fake.Type(std::string(listed.size(), 'x'));
  // Main takes no path, so the folder has to be entered before it runs.
  fixture::InFolder here(folder.Path());
  EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
  // Equal vectors mean the same items in the same order, with none missing and none extra.
  EXPECT_EQ(shown, listed);
}

}  // namespace
