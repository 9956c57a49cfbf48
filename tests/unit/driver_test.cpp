#include "scan/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
  folder.WriteList({"A/B", std::string("C\0D", 3), "..", "OK1"});
  ASSERT_EQ(::mkdir(folder.File("A").c_str(), 0755), 0);
  folder.WriteRaw("A/B.Trm", fixture::DeadlineBytes(Overdue("x")));
  folder.WriteRaw("C", fixture::DeadlineBytes(Overdue("x")));
  folder.WriteRaw("...Trm", fixture::DeadlineBytes(Overdue("x")));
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
