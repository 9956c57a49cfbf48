// A spreadsheet program's CSV, from gnumeric's ssconvert (package gnumeric):
// make reads what it saves, in its default and in German settings, and the
// spreadsheet reads export's CSV back so that make writes the same fleet.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fleet_fixture.h"

namespace {

// Wraps the word in single quotes, within which the shell expands nothing. A single quote in the
// word closes the quoted part, adds an escaped quote and opens it again, so it's becomes
// 'it'\''s'.
std::string ShellQuoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Binary mode brings Windows-1252 bytes and CR LF line ends through unchanged. A file that cannot
// be opened reads as an empty string, so it is fit for use inside failure messages.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// ssconvert from one file to another, with a home of its own and no display.
void Convert(const fixture::FleetFolder& work, const std::string& from, const std::string& to,
             const std::vector<std::string>& options = {}) {
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + ShellQuoted(work.File("home")) +
                        " ssconvert";
  for (const std::string& option : options) command += " " + ShellQuoted(option);
  // Both output streams go to the log, which the assertion below prints when the conversion fails.
  command += " " + ShellQuoted(from) + " " + ShellQuoted(to) + " > " +
             ShellQuoted(work.File("ssconvert.log")) + " 2>&1";
  std::filesystem::create_directories(work.File("home"));
  const int status = std::system(command.c_str());
  // A fatal assertion in a helper leaves the helper alone: the calling test runs on to its own
  // checks. The exit code means something only once WIFEXITED holds, so that is tested first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << command << ": " << ReadAll(work.File("ssconvert.log"))
      << " (ssconvert comes with gnumeric: bash scripts/deps.sh)";
}

// Days since 30.12.1899, the spreadsheet's number for a date.
int Serial(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // Whole calendar days are subtracted, so clock time and time zone play no part. 01.01.1900 comes
  // out as 2, and 29.02.2024 as 45351.
  return static_cast<int>(
      (sys_days{std::chrono::year{year} / month / day} - sys_days{1899y / December / 30d}).count());
}

// Row and Col count from 0; the headings stand in row 0.
struct Cell {
  int Row, Col;
  std::string Text;  // a string cell, unless serial is set
  // 0 marks a text cell, so 30.12.1899 itself, whose number is 0, cannot be given as a date.
  int Serial = 0;
};

// A sheet as gnumeric saves it; dates are numbers shown in date_format.
std::string Sheet(const std::vector<Cell>& cells, const std::string& date_format) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gnm:Workbook xmlns:gnm=\"http://www.gnumeric.org/v10.dtd\">\n"
      "<gnm:SheetNameIndex><gnm:SheetName>Fleet</gnm:SheetName></gnm:SheetNameIndex>\n"
      "<gnm:Sheets><gnm:Sheet><gnm:Name>Fleet</gnm:Name>\n"
      "<gnm:MaxCol>13</gnm:MaxCol><gnm:MaxRow>10</gnm:MaxRow><gnm:Cells>\n";
  // Places that no cell names are simply left out of the sheet, which is how a blank row or an
  // empty field is made. Text goes into the XML as it stands, so it must not hold characters that
  // XML reserves, such as & or <.
  for (const Cell& cell : cells) {
    const std::string place =
        "Row=\"" + std::to_string(cell.Row) + "\" Col=\"" + std::to_string(cell.Col) + "\"";
    if (cell.Serial != 0) {
      xml += "<gnm:Cell " + place + " ValueType=\"40\" ValueFormat=\"" + date_format + "\">" +
             std::to_string(cell.Serial) + "</gnm:Cell>\n";
    } else {
      xml += "<gnm:Cell " + place + " ValueType=\"60\">" + cell.Text + "</gnm:Cell>\n";
    }
  }
  return xml + "</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>\n";
}

TEST(FleetdataSpreadsheetTest, MakeReadsTheCsvASpreadsheetSaves) {
  // The fleet as a spreadsheet user keeps it: German headings, one vehicle
  // per row, a blank row, a vehicle with a name only, a label with a comma.
  std::vector<Cell> cells;
  const char* headings[] = {"Kennzeichen", "Haftpflicht", "KFZ-Steuer", "ASU", "TÜV",
                            "Inspektion",  "Text 1",      "Datum 1"};
  // The last column is 7, which is the eighth field of the CSV: the due date of the first label.
  for (int col = 0; col < 8; ++col) cells.push_back({0, col, headings[col]});
  cells.push_back({1, 0, "AB1"});
  cells.push_back({1, 1, "", Serial(2027, 1, 7)});
  cells.push_back({1, 2, "", Serial(2024, 2, 29)});
  cells.push_back({1, 3, "", Serial(2026, 11, 30)});
  cells.push_back({1, 4, "", Serial(2025, 3, 1)});
  // The comma in the label forces the save that separates by commas to quote this field. Column 5,
  // the service date, is given no cell and has to arrive as an empty field.
  cells.push_back({1, 6, "Reifen, vorn"});
  cells.push_back({1, 7, "", Serial(2025, 10, 5)});
  // Row 2 has no cells and becomes the blank row that make must pass over.
  cells.push_back({3, 0, "Süd-3"});
  for (int col = 1; col <= 4; ++col) cells.push_back({3, col, "", Serial(2030, 12, 31)});
  cells.push_back({4, 0, "NOFILE"});

  // The expected fleet is built by hand, not by make, with dates as DD.MM.YYYY and names in code
  // page 437, where 0x81 is the ü. The literal is split after \x81 because the d that follows
  // would be read as another hex digit.
  auto ab1 = fixture::QuietVehicle("AB1");
  ab1.LiabilityDue = "07.01.2027";
  ab1.TaxDue = "29.02.2024";
  ab1.EmissionTestDue = "30.11.2026";
  ab1.RoadworthinessDue = "01.03.2025";
  ab1.UserLabel[0] = "Reifen, vorn";
  ab1.UserDue[0] = "05.10.2025";
  auto sued = fixture::QuietVehicle("S\x81" "d-3");
  sued.LiabilityDue = sued.TaxDue = sued.EmissionTestDue = sued.RoadworthinessDue = "31.12.2030";
  auto nofile = fixture::QuietVehicle("NOFILE");
  // A row with a name and nothing else is a vehicle that stands in the list without a deadline
  // file.
  nofile.HasDeadlineFile = false;
  fixture::FleetFolder expected;
  expected.Write({ab1, sued, nofile});

  struct Save {
    const char* name;
    std::string date_format;
    std::vector<std::string> options;
    const char* note;
  };
  // The German save writes the ü of "Süd-3" as a single Windows-1252 byte, which is not valid
  // UTF-8; that is what brings on the note.
  const std::vector<Save> saves = {
      {"default", "m/d/yyyy", {}, ""},
      {"German",
       "d.m.yyyy",
       {"-T", "Gnumeric_stf:stf_assistant", "-O",
        "separator=; format=preserve charset=windows-1252 eol=windows"},
       "is not UTF-8: the input is read as Windows-1252"},
  };
  for (const Save& save : saves) {
    fixture::FleetFolder work;
    work.WriteRaw("fleet.gnumeric", Sheet(cells, save.date_format));
    Convert(work, work.File("fleet.gnumeric"), work.File("fleet.csv"), save.options);
    const fixture::Ran made =
        fixture::RunFleetdata({"make", work.File("fleet")}, ReadAll(work.File("fleet.csv")));
    ASSERT_EQ(made.Status, 0) << save.name << ": " << made.Err << ReadAll(work.File("fleet.csv"));
    EXPECT_NE(made.Err.find("line 1 read as the header and skipped: \"Kennzeichen\""),
              std::string::npos)
        << save.name << ": " << made.Err;
    // An empty note is found in any text, so for the default save this line checks nothing.
    EXPECT_NE(made.Err.find(save.note), std::string::npos) << save.name << ": " << made.Err;
    // Both saves are held against the same expected folder, so date spelling, separator and
    // encoding must leave no mark on the files.
    EXPECT_EQ(fixture::Snapshot(work.File("fleet")), fixture::Snapshot(expected.Path()))
        << save.name << ": " << ReadAll(work.File("fleet.csv"));
  }
}

TEST(FleetdataSpreadsheetTest, ASpreadsheetReadsExportBackAsTheSameFleet) {
  auto ab1 = fixture::QuietVehicle("AB1");
  ab1.LiabilityDue = "01.05.2025";  // a day a month-first reading would turn
  // Ten blanks are a different value from an empty date, and the snapshot at the end tells them
  // apart, so the spreadsheet must not lose them.
  ab1.ServiceDue = "          ";
  // Each label is hard on CSV in its own way: a comma, then quotes with a semicolon and blanks at
  // both ends, then the code page 437 bytes 0x01 and 0xCD, which need characters beyond ASCII to
  // travel as text.
  ab1.UserLabel = {"Reifen, vorn", " \"q\";x ", "\x01\xCD", ""};
  ab1.UserDue = {"02.03.2024", "", "12.11.2026", "   "};
  auto sued = fixture::QuietVehicle("S\x81" "d-3");
  auto nofile = fixture::QuietVehicle("NOFILE");
  nofile.HasDeadlineFile = false;
  fixture::FleetFolder original;
  original.Write({ab1, sued, nofile});

  struct Round {
    const char* name;
    std::vector<std::string> export_options, save_options;
  };
  // The two rounds differ in separator and byte order mark, so the spreadsheet has to recognise
  // both forms of export. Dates go out in ISO form in both, which leaves no doubt about the order
  // of day and month.
  const std::vector<Round> rounds = {
      {"default", {"--iso-dates"}, {}},
      {"German", {"--iso-dates", "--separator", ";", "--bom"},
       {"-T", "Gnumeric_stf:stf_assistant", "-O", "separator=; format=preserve"}},
  };
  for (const Round& round : rounds) {
    fixture::FleetFolder work;
    std::vector<std::string> args = {"export", original.Path()};
    args.insert(args.end(), round.export_options.begin(), round.export_options.end());
    const fixture::Ran exported = fixture::RunFleetdata(args);
    ASSERT_EQ(exported.Status, 0) << exported.Err;
    EXPECT_EQ(exported.Err, "") << round.name;
    work.WriteRaw("export.csv", exported.Out);
    Convert(work, work.File("export.csv"), work.File("saved.csv"), round.save_options);
    const fixture::Ran made =
        fixture::RunFleetdata({"make", work.File("fleet")}, ReadAll(work.File("saved.csv")));
    ASSERT_EQ(made.Status, 0) << round.name << ": " << made.Err;
    // The way is folder, export, spreadsheet, make, folder. Comparing the two ends shows a loss at
    // any step, and the message prints the saved CSV to help find which.
    EXPECT_EQ(fixture::Snapshot(work.File("fleet")), fixture::Snapshot(original.Path()))
        << round.name << ": " << ReadAll(work.File("saved.csv"));
  }
}

}  // namespace
