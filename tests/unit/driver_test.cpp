#include "scan/driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/files/folder_listing.h"
#include "console/files/names.h"
#include "console/program_stop.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"
#include "support/fleet_fixture.h"
#include "support/help_file.h"

namespace {

using fixture::QuietVehicle;

fleetdata::VehicleRow Overdue(std::string name) {
  auto row = QuietVehicle(std::move(name));
  row.TaxDue = "01.01.2020";
  return row;
}

// A whole run of the program in the fixture folder; each notice is seen at
// its key read as "vehicle/label".
class ScanTest : public ::testing::Test {
 protected:
  std::vector<std::string> Run(std::string keys = std::string(20, 'x')) {
    fixture::InFolder here(folder.Path());
    std::vector<std::string> seen;
    fake.on_key_read = [&] { seen.push_back(scan::CurrentVehicle.Str() + "/" + scan::ItemLabel.Str()); };
    fake.Type(keys);
    exit_code = fake::RunUntilStop([] { scan::Main(); });
    return seen;
  }

  // The current window's text, row after row: a message written at the
  // cursor wraps inside it.
  std::string Screen() const {
    const console::Window w = console::CurrentWindow();
    std::string all;
    for (int row = w.y1; row <= w.y2; ++row) all += fake.Text(w.x1, row, w.x2 - w.x1 + 1);
    return all;
  }

  fixture::FleetFolder folder;
  fake::FakeConsole fake;
  int exit_code = -1;
};

TEST_F(ScanTest, MissingListEndsWhiteOnBlackWithExitZero) {
  EXPECT_TRUE(Run().empty());
  EXPECT_EQ(exit_code, 0);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(fake.Char(column, row), ' ') << column << "," << row;
      ASSERT_EQ(fake.Attr(column, row), 0x0F) << column << "," << row;
    }
  }
  EXPECT_TRUE(fake.CursorShown());
  EXPECT_EQ(scan::DataDirectory, folder.Path() + "/");
  EXPECT_EQ(screen::ScreenStack.Count, 1);  // the start-up snapshot stays
  EXPECT_FALSE(support::helpState.HelpFile.IsOpen());
}

TEST_F(ScanTest, HelpFileIsOpenedWhenPresent) {
  folder.WriteRaw("SysHelp.Hlp", "");
  Run();
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(support::helpState.HelpFile.IsOpen());
  EXPECT_EQ(support::helpState.HelpFileName, folder.Path() + "/SysHelp.Hlp");
}

// The help file's lookup waits for the folder's listing, which is read in
// the background from the first key wait on: found by its exact name it is
// open at that key wait, found as DOS matched it by the end of the run; two
// spellings that match and neither exact, a FIFO or a folder: never opened.
TEST_F(ScanTest, HelpFileIsOpenedByTheFirstKeyWaitOrTheEnd) {
  struct Case {
    const char* label;
    std::vector<std::string> help_files;
    const char* fifo;    // a FIFO of that name, or nullptr
    const char* folder;  // a folder of that name, or nullptr
    bool overdue;        // the first vehicle has a notice
    bool open_at_key;
    bool opened;
  };
  const Case cases[] = {
      {"exact, notice", {"SysHelp.Hlp"}, nullptr, nullptr, true, true, true},
      {"DOS spelling, notice", {"SYSHELP.HLP"}, nullptr, nullptr, true, false, true},
      {"DOS spelling, no notice", {"SYSHELP.HLP"}, nullptr, nullptr, false, false, true},
      {"two DOS spellings, notice", {"SYSHELP.HLP", "syshelp.hlp"}, nullptr, nullptr, true, false, false},
      {"missing, notice", {}, nullptr, nullptr, true, false, false},
      {"a FIFO in DOS spelling, notice", {}, "SYSHELP.HLP", nullptr, true, false, false},
      {"a folder of the exact name, notice", {}, nullptr, "SysHelp.Hlp", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::FleetFolder fleet;
    fleet.Write({c.overdue ? Overdue("AB1") : QuietVehicle("AB1"), QuietVehicle("AB2")});
    for (const std::string& name : c.help_files) fleet.WriteRaw(name, "help");
    if (c.fifo != nullptr) {
      ASSERT_EQ(::mkfifo(fleet.File(c.fifo).c_str(), 0644), 0);
    }
    if (c.folder != nullptr) {
      ASSERT_EQ(::mkdir(fleet.File(c.folder).c_str(), 0755), 0);
    }
    fixture::InFolder here(fleet.Path());
    fake::FakeConsole console;
    std::vector<bool> open_at_key;
    console.on_key_read = [&] { open_at_key.push_back(support::helpState.HelpFile.IsOpen()); };
    console.Type("x");
    EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
    EXPECT_EQ(open_at_key, c.overdue ? std::vector<bool>{c.open_at_key} : std::vector<bool>{});
    EXPECT_EQ(support::helpState.HelpFile.IsOpen(), c.opened);
    EXPECT_EQ(support::helpState.HelpFileName, fleet.Path() + "/SysHelp.Hlp");
    EXPECT_FALSE(support::helpState.Pending);
  }
}

// The listing read in the background for the help file is done during the
// first key wait: the lookup is settled with the next notice, before its
// key wait. (In a folder changed within the second before, the listing is
// read again after the key.)
TEST_F(ScanTest, HelpFileListedInTheBackgroundIsSettledWithTheNextNotice) {
  fixture::FleetFolder fleet;
  fleet.Write({Overdue("AB1"), Overdue("AB2"), QuietVehicle("AB3")});
  fleet.WriteRaw("SYSHELP.HLP", "help");
  // Last changed long ago: a listing read before a key wait is trusted after it.
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, fleet.Path().c_str(), old, 0), 0);
  fixture::InFolder here(fleet.Path());
  fake::FakeConsole console;
  std::vector<bool> open_at_key;
  console.on_key_read = [&] {
    open_at_key.push_back(support::helpState.HelpFile.IsOpen());
    while (console::namesState.Listing != nullptr && !console::namesState.Listing->Done()) ::usleep(1000);
  };
  console.Type("xx");
  EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
  EXPECT_EQ(open_at_key, (std::vector<bool>{false, true}));
  EXPECT_TRUE(support::helpState.HelpFile.IsOpen());
}

// A run-time error stop of the scan comes after the help file's lookup, as
// it did when the help file was opened at the start.
TEST_F(ScanTest, HelpFileIsLookedForBeforeTheScanStops) {
  folder.WriteRaw("SYSHELP.HLP", "help");
  folder.WriteList({"AB1"});
  folder.WriteRaw("AB1.Trm", "short");
  Run();
  EXPECT_EQ(exit_code, 100);
  EXPECT_TRUE(support::helpState.HelpFile.IsOpen());
}

TEST_F(ScanTest, StartedInTheRootTheDataDirectoryIsTheSlash) {
  fixture::InFolder root("/");
  fake.Type("x");
  exit_code = fake::RunUntilStop([] { scan::Main(); });
  EXPECT_EQ(scan::DataDirectory, "/");
  EXPECT_EQ(scan::DeadlineFileName("AB1"), "/AB1.Trm");
}

TEST_F(ScanTest, EmptyListScansNothing) {
  folder.WriteRaw("Fahrzeug.Dat", "");
  EXPECT_TRUE(Run().empty());
  EXPECT_EQ(exit_code, 0);
}

TEST_F(ScanTest, VehiclesAreExaminedInListOrder) {
  folder.Write({Overdue("ZZ9"), QuietVehicle("MM5"), Overdue("AA1")});
  EXPECT_EQ(Run(), (std::vector<std::string>{"ZZ9/KFZ-Steuer", "AA1/KFZ-Steuer"}));
  EXPECT_EQ(exit_code, 0);
}

TEST_F(ScanTest, IncompleteLastRecordStopsWithError100AfterTheCompleteOnes) {
  folder.WriteList({"AB1", "AB2"});
  folder.WriteDeadlines(Overdue("AB1"));
  folder.WriteDeadlines(Overdue("AB2"));
  std::string list = fleetdata::EncodeVehicleList({"AB1", "AB2"}) + "\x03X";  // 20 bytes
  folder.WriteRaw("Fahrzeug.Dat", list);
  EXPECT_EQ(Run(), (std::vector<std::string>{"AB1/KFZ-Steuer", "AB2/KFZ-Steuer"}));
  EXPECT_EQ(exit_code, 100);
  EXPECT_NE(Screen().find("Runtime error 100 at reading record 3 of"), std::string::npos)
      << Screen();
}

TEST_F(ScanTest, EndKeyStopsBeforeTheIncompleteRecordToo) {
  folder.Write({Overdue("AB1"), Overdue("AB2")});
  folder.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"AB1", "AB2"}) + "\x03X");
  EXPECT_EQ(Run("b"), std::vector<std::string>{"AB1/KFZ-Steuer"});
  EXPECT_EQ(exit_code, 100);  // the move to the end stops in front of it
}

TEST_F(ScanTest, EndKeyAtTheFirstNoticeReadsNoFurtherVehicle) {
  folder.Write({Overdue("AB1"), Overdue("AB2")});
  EXPECT_EQ(Run("b"), std::vector<std::string>{"AB1/KFZ-Steuer"});
  EXPECT_EQ(exit_code, 0);
}

TEST_F(ScanTest, ShutdownClearsOnlyTheNoticeInteriorAfterANotice) {
  folder.Write({Overdue("AB1")});
  Run();
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CurrentWindow().x1, 21);
  EXPECT_EQ(console::CurrentWindow().y1, 9);
  for (int row = 9; row <= 17; ++row) {
    EXPECT_EQ(fake.Text(21, row, 39), std::string(39, ' ')) << row;
    EXPECT_EQ(fake.Attr(40, row), 0x0F) << row;
  }
  EXPECT_NE(fake.Attr(1, 1), 0x0F);  // the title screen stays around it
  EXPECT_TRUE(fake.CursorShown());
}

TEST_F(ScanTest, NameIsCutAtItsLengthByte) {
  // Length 5, then three leftover bytes that are not part of the name.
  folder.WriteRaw("Fahrzeug.Dat", std::string("\x05" "ABCDEXYZ", 9));
  folder.WriteDeadlines(Overdue("ABCDE"));
  auto decoy = Overdue("ABCDEXYZ");
  decoy.TaxDue = "";
  decoy.LiabilityDue = "01.01.2020";
  folder.WriteDeadlines(decoy);
  EXPECT_EQ(Run(), std::vector<std::string>{"ABCDE/KFZ-Steuer"});
}

TEST_F(ScanTest, DeadlineFileLengths) {
  auto row = Overdue("AB1");
  folder.WriteList({"AB1"});
  folder.WriteRaw("AB1.Trm", fixture::DeadlineBytes(row) + std::string(93, '\x7F'));  // 300
  EXPECT_EQ(Run(), std::vector<std::string>{"AB1/KFZ-Steuer"});
  EXPECT_EQ(exit_code, 0);
}

TEST_F(ScanTest, ShortDeadlineFileStopsWithError100) {
  folder.WriteList({"AB1", "AB2"});
  folder.WriteRaw("AB1.Trm", fixture::DeadlineBytes(Overdue("AB1")).substr(0, 206));
  folder.WriteDeadlines(Overdue("AB2"));
  EXPECT_TRUE(Run().empty());
  EXPECT_EQ(exit_code, 100);
  EXPECT_NE(Screen().find("Runtime error 100 at reading " + folder.File("AB1.Trm")),
            std::string::npos)
      << Screen();
  EXPECT_NE(fake.Attr(80, 25), 0x0F);  // no shutdown step ran
}

TEST_F(ScanTest, EmptyDeadlineFileStopsWithError100) {
  folder.WriteList({"AB1"});
  folder.WriteRaw("AB1.Trm", "");
  Run();
  EXPECT_EQ(exit_code, 100);
}

TEST_F(ScanTest, ReadOnlyFleetIsRead) {
  folder.Write({Overdue("AB1")});
  ASSERT_EQ(::chmod(folder.File("Fahrzeug.Dat").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.File("AB1.Trm").c_str(), 0444), 0);
  EXPECT_EQ(Run(), std::vector<std::string>{"AB1/KFZ-Steuer"});
}

TEST_F(ScanTest, UpperCaseFilesFromDosAreFound) {
  folder.WriteRaw("FAHRZEUG.DAT", fleetdata::EncodeVehicleList({"ab1"}));
  folder.WriteRaw("AB1.TRM", fixture::DeadlineBytes(Overdue("AB1")));
  EXPECT_EQ(Run(), std::vector<std::string>{"ab1/KFZ-Steuer"});
}

TEST_F(ScanTest, NamesThatCannotNameAFileAreSkipped) {
  folder.WriteList({"A/B", std::string("C\0D", 3), "OK1"});
  ASSERT_EQ(::mkdir(folder.File("A").c_str(), 0755), 0);
  folder.WriteRaw("A/B.Trm", fixture::DeadlineBytes(Overdue("x")));
  folder.WriteRaw("C", fixture::DeadlineBytes(Overdue("x")));
  folder.WriteDeadlines(Overdue("OK1"));
  EXPECT_EQ(Run(), std::vector<std::string>{"OK1/KFZ-Steuer"});
  EXPECT_EQ(exit_code, 0);
}

int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}

// The state reset lets nothing of an earlier run through to the next: not
// what it left open, nor its windows, saved screens, settings or notes. The
// earlier run is broken off at its first notice, so no shutdown step ran.
TEST(ProgramStateReset, NothingOfABrokenOffRunIsLeft) {
  fixture::FleetFolder folder;
  folder.Write({Overdue("AB1"), Overdue("AB2")});
  folder.WriteRaw("SysHelp.Hlp", "");
  fixture::InFolder here(folder.Path());
  struct Outcome {
    std::vector<std::string> notices;
    std::string cells;  // characters, then attributes
    int exit_code;
    bool operator==(const Outcome&) const = default;
  };
  std::optional<fake::FakeConsole> fake;  // each one zero-fills as it starts
  const auto run = [&](std::string_view keys) {
    fake.emplace();
    Outcome out{};
    fake->on_key_read = [&] { out.notices.push_back(scan::CurrentVehicle.Str()); };
    fake->Type(keys);
    out.exit_code = fake::RunUntilStop([] { scan::Main(); });
    for (int row = 1; row <= 25; ++row) out.cells += fake->RowText(row);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) out.cells += static_cast<char>(fake->Attr(column, row));
    }
    return out;
  };

  fake.emplace();
  const int descriptors = OpenDescriptors();
  const Outcome first = run("xx");
  ASSERT_EQ(first.notices, (std::vector<std::string>{"AB1", "AB2"}));
  ASSERT_EQ(run("").exit_code, 255);  // list and help file still open
  console::AddClosingNote("left by the broken-off run");

  fake.emplace();
  EXPECT_EQ(OpenDescriptors(), descriptors);
  EXPECT_TRUE(console::ClosingNotes().empty());
  EXPECT_EQ(screen::ScreenStack.Count, 0);
  EXPECT_EQ(support::helpState.HelpFileName, "SysHelp.Hlp");  // not the path the run made of it
  EXPECT_EQ(run("xx"), first);
}

}  // namespace

namespace {

// As copied from DOS: the list and the files in upper case, "Süd-3" with its
// Ü in either spelling a Linux folder can hold.
TEST_F(ScanTest, DosNamesWithUmlautsAreFound) {
  for (const char* spelling : {"S\xC3\x9C" "D-3.TRM", "S\x9A" "D-3.TRM"}) {
    SCOPED_TRACE(spelling);
    fixture::FleetFolder dos;
    dos.WriteRaw("FAHRZEUG.DAT", fleetdata::EncodeVehicleList({"S\x81" "d-3", "ab1"}));
    dos.WriteRaw(spelling, fixture::DeadlineBytes(Overdue("x")));
    dos.WriteRaw("AB1.TRM", fixture::DeadlineBytes(Overdue("x")));
    fixture::InFolder here(dos.Path());
    std::vector<std::string> seen;
    fake.on_key_read = [&] { seen.push_back(scan::CurrentVehicle.Str()); };
    fake.Type("xx");
    EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"S\x81" "d-3", "ab1"}));
    EXPECT_TRUE(console::ClosingNotes().empty());
  }
}

// Each kind of problem gets one line on standard error; the notices are the
// ones the text comparison gives, malformed dates included.
TEST_F(ScanTest, WhatCouldNotBeCheckedIsToldOneLinePerKind) {
  std::vector<std::string> names = {"OK-1", "DATE-1", "PAIR-1", "DIR-1"};
  for (int i = 1; i <= 7; ++i) names.push_back("NONE-" + std::to_string(i));
  folder.WriteList(names);
  folder.WriteDeadlines(Overdue("OK-1"));
  auto dates = QuietVehicle("DATE-1");
  dates.TaxDue = "1.3.2024";     // not overdue by its text: the year piece is "24"
  dates.UserLabel[1] = "\x99l";  // "Öl" in CP437
  dates.UserDue[1] = "31.02.2020";
  folder.WriteDeadlines(dates);
  folder.WriteRaw("PAIR-1.TRM", fixture::DeadlineBytes(Overdue("x")));
  folder.WriteRaw("pair-1.trm", fixture::DeadlineBytes(Overdue("x")));
  ASSERT_EQ(::mkdir(folder.File("DIR-1.Trm").c_str(), 0755), 0);

  EXPECT_EQ(Run(), (std::vector<std::string>{"OK-1/KFZ-Steuer", "DATE-1/\x99l"}));
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(console::ClosingNotes(),
            (std::vector<std::string>{
                "fleetwatch: no deadline file, not checked: NONE-1, NONE-2, NONE-3, NONE-4, NONE-5 and 2 more",
                "fleetwatch: deadline file cannot be read, not checked: DIR-1 (DIR-1.Trm: not a regular file)",
                "fleetwatch: several files match the deadline file's name, not checked: PAIR-1 (PAIR-1.TRM, pair-1.trm)",
                "fleetwatch: date not a real calendar date DD.MM.YYYY, judged by its text as before: "
                "DATE-1 (KFZ-Steuer \"1.3.2024\"), DATE-1 (\xC3\x96l \"31.02.2020\")",
            }));
}

TEST_F(ScanTest, CleanFleetAddsNothingAndAnEmptyFolderSaysNothingWasChecked) {
  folder.Write({Overdue("AB1"), QuietVehicle("AB2")});
  Run();
  EXPECT_TRUE(console::ClosingNotes().empty());

  fixture::FleetFolder empty;
  fixture::InFolder here(empty.Path());
  EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
  EXPECT_EQ(console::ClosingNotes(), std::vector<std::string>{"fleetwatch: no vehicle list Fahrzeug.Dat in " +
                                                              empty.Path() + ": nothing was checked"});
}

TEST_F(ScanTest, TwoListsInOtherCasesAreNeitherReadAndSaidSo) {
  folder.WriteRaw("FAHRZEUG.DAT", fleetdata::EncodeVehicleList({"AB1"}));
  folder.WriteRaw("fahrzeug.dat", fleetdata::EncodeVehicleList({"AB1"}));
  folder.WriteDeadlines(Overdue("AB1"));
  EXPECT_TRUE(Run().empty());
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(console::ClosingNotes(),
            std::vector<std::string>{"fleetwatch: several files match the vehicle list Fahrzeug.Dat in " +
                                     folder.Path() + " (FAHRZEUG.DAT, fahrzeug.dat): nothing was checked"});
}

TEST_F(ScanTest, VehicleListThatIsNoFileStopsWithError5) {
  ASSERT_EQ(::mkdir(folder.File("Fahrzeug.Dat").c_str(), 0755), 0);
  Run();
  EXPECT_EQ(exit_code, 5);
  EXPECT_NE(Screen().find("Runtime error 005 at opening " + folder.File("Fahrzeug.Dat") +
                          ": not a regular file."),
            std::string::npos)
      << Screen();
}

// The list as it lies on disk when the next vehicle is read: grown in place
// while the first notice waits, then replaced by a shorter one.
TEST_F(ScanTest, ListEditedWhileANoticeWaitsIsReadAsItIsNow) {
  folder.Write({Overdue("A-1"), Overdue("B-2"), Overdue("C-3")});
  int waits = 0;
  fake.Type("xxxx");
  fixture::InFolder here(folder.Path());
  std::vector<std::string> seen;
  fake.on_key_read = [&] {
    seen.push_back(scan::CurrentVehicle.Str());
    if (++waits == 1) {
      folder.WriteDeadlines(Overdue("NEW-1"));
      folder.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"A-1", "NEW-1", "B-2", "C-3"}));
    } else if (waits == 2) {
      folder.WriteRaw("list.new", fleetdata::EncodeVehicleList({"A-1", "NEW-1", "C-3"}));
      ASSERT_EQ(::rename(folder.File("list.new").c_str(), folder.File("Fahrzeug.Dat").c_str()), 0);
    }
  };
  EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"A-1", "NEW-1", "C-3"}));
}

// An edit of the list while a notice waits: the scan goes on with the
// records of the list as it is then that it has not checked, in list order,
// so each case ends with exactly the notices of those. Every vehicle has one
// overdue item, its notice seen as its name; the edit is made at the notice
// numbered (1 = the first notice).
TEST_F(ScanTest, ListEditedAtANoticeSkipsAndRepeatsNoVehicle) {
  using Names = std::vector<std::string>;
  enum class How { InPlace, ByRename };
  struct Case {
    const char* edit;
    Names list;
    std::size_t at;
    std::string new_list;  // the list's bytes after the edit
    How how;
    Names seen;
    int exit_code;
  };
  const auto list = [](const Names& names) { return fleetdata::EncodeVehicleList(names); };
  const Case cases[] = {
      {"none", {"A", "B", "C", "D"}, 2, list({"A", "B", "C", "D"}), How::ByRename, {"A", "B", "C", "D"}, 0},
      {"remove before", {"A", "B", "C", "D"}, 3, list({"B", "C", "D"}), How::ByRename, {"A", "B", "C", "D"}, 0},
      {"remove at", {"A", "B", "C", "D"}, 1, list({"B", "C", "D"}), How::ByRename, {"A", "B", "C", "D"}, 0},
      {"remove at, in place", {"A", "B", "C", "D"}, 2, list({"A", "C", "D"}), How::InPlace, {"A", "B", "C", "D"}, 0},
      {"remove after", {"A", "B", "C", "D"}, 2, list({"A", "B", "D"}), How::ByRename, {"A", "B", "D"}, 0},
      {"add at the end", {"A", "B", "C"}, 2, list({"A", "B", "C", "E"}), How::InPlace, {"A", "B", "C", "E"}, 0},
      {"add in the middle", {"A", "B", "C"}, 2, list({"A", "B", "X", "C"}), How::ByRename, {"A", "B", "X", "C"}, 0},
      {"add before", {"A", "B", "C"}, 2, list({"X", "A", "B", "C"}), How::ByRename, {"A", "B", "X", "C"}, 0},
      {"rename one ahead", {"A", "B", "C"}, 1, list({"A", "B", "C2"}), How::InPlace, {"A", "B", "C2"}, 0},
      {"rename one checked", {"A", "B", "C"}, 2, list({"A2", "B", "C"}), How::InPlace, {"A", "B", "A2", "C"}, 0},
      {"truncate to the checked", {"A", "B", "C"}, 2, list({"A", "B"}), How::InPlace, {"A", "B"}, 0},
      {"truncate inside a record", {"A", "B", "C", "D"}, 2, list({"A", "B", "C"}).substr(0, 22), How::InPlace,
       {"A", "B"}, 100},
      {"replace by rename, reordered", {"A", "B", "C", "D"}, 2, list({"D", "C", "B", "A"}), How::ByRename,
       {"A", "B", "D", "C"}, 0},
      {"incomplete record added", {"A", "B", "C"}, 2, list({"A", "B", "C"}) + "\x02" "AB", How::InPlace,
       {"A", "B", "C"}, 100},
      // A repeated name: the records of a name are matched by rank.
      {"repeated name, first removed at the second", {"A", "B", "A", "C"}, 3, list({"B", "A", "C"}),
       How::ByRename, {"A", "B", "A", "C"}, 0},
      // Records of one name cannot be told apart: the "A" left counts as the one checked.
      {"repeated name, first removed before the second", {"A", "B", "A", "C"}, 2, list({"B", "A", "C"}),
       How::ByRename, {"A", "B", "C"}, 0},
      {"repeated name, one more added", {"A", "B", "C"}, 2, list({"A", "B", "A", "C"}), How::InPlace,
       {"A", "B", "A", "C"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    fixture::FleetFolder here_folder;
    for (const char* name : {"A", "A2", "B", "C", "C2", "D", "E", "X"}) here_folder.WriteDeadlines(Overdue(name));
    here_folder.WriteList(c.list);
    fixture::InFolder here(here_folder.Path());
    Names seen;
    bool edited = false;
    fake::FakeConsole console;
    console.on_key_read = [&] {
      seen.push_back(scan::CurrentVehicle.Str());
      if (edited || seen.size() != c.at) return;
      edited = true;
      if (c.how == How::InPlace) {
        here_folder.WriteRaw(scan::kVehicleListName, c.new_list);
      } else {
        here_folder.WriteRaw("list.new", c.new_list);
        ASSERT_EQ(::rename(here_folder.File("list.new").c_str(), here_folder.File(scan::kVehicleListName).c_str()),
                  0);
      }
    };
    console.Type(std::string(10, 'x'));
    EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), c.exit_code);
    EXPECT_EQ(seen, c.seen);
  }
}

// "b" after an edit still ends the scan after the current vehicle.
TEST_F(ScanTest, EndKeyAfterAnEditEndsAfterTheCurrentVehicle) {
  folder.Write({Overdue("A"), Overdue("B"), Overdue("C")});
  fixture::InFolder here(folder.Path());
  std::vector<std::string> seen;
  fake.on_key_read = [&] {
    seen.push_back(scan::CurrentVehicle.Str());
    if (seen.size() == 1) folder.WriteList({"C", "B", "A"});
  };
  fake.Type("xb");
  EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "C"}));
}

// A deadline file swapped for a FIFO while a notice waits is never opened,
// also in a folder whose listing is kept across key waits while it is
// unchanged (its times lie an hour back).
TEST_F(ScanTest, FileSwappedForAFifoAtANoticeIsNotOpened) {
  folder.Write({Overdue("A"), Overdue("B"), Overdue("C")});
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path().c_str(), old, 0), 0);
  fixture::InFolder here(folder.Path());
  std::vector<std::string> seen;
  fake.on_key_read = [&] {
    seen.push_back(scan::CurrentVehicle.Str());
    if (seen.size() != 1) return;
    ASSERT_EQ(::unlink(folder.File("B.Trm").c_str()), 0);
    ASSERT_EQ(::mkfifo(folder.File("B.Trm").c_str(), 0644), 0);
  };
  fake.Type("xxx");
  EXPECT_EQ(fake::RunUntilStop([] { scan::Main(); }), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "C"}));
}

// Removes a chain of folders that only relative steps can reach.
void RemoveChain(const std::string& link, int depth) {
  for (int i = 0; i < depth; ++i) ASSERT_EQ(::chdir(link.c_str()), 0);
  for (const char* file : {"Fahrzeug.Dat", "AB1.Trm"}) ::unlink(file);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(::chdir(".."), 0);
    ASSERT_EQ(::rmdir(link.c_str()), 0);
  }
}

TEST_F(ScanTest, FolderDeeperThanPathMaxIsScanned) {
  const std::string link(199, 'd');
  constexpr int kDepth = 22;  // 22 * 200 characters: 4,400 below the fixture
  fixture::InFolder base(folder.Path());
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(::mkdir(link.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(link.c_str()), 0);
  }
  std::string error;
  ASSERT_TRUE(fleetdata::WriteBytes("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"AB1"}), error));
  ASSERT_TRUE(fleetdata::WriteBytes("AB1.Trm", fixture::DeadlineBytes(Overdue("AB1")), error));
  std::vector<std::string> seen;
  fake.on_key_read = [&] { seen.push_back(scan::CurrentVehicle.Str()); };
  fake.Type("x");
  exit_code = fake::RunUntilStop([] { scan::Main(); });
  EXPECT_EQ(exit_code, 0);
  EXPECT_GT(scan::DataDirectory.size(), 4400u + folder.Path().size());
  EXPECT_EQ(seen, std::vector<std::string>{"AB1"});
  EXPECT_TRUE(console::ClosingNotes().empty());
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  RemoveChain(link, kDepth);
}

}  // namespace
