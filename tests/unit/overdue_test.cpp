#include "scan/overdue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/files/clock.h"
#include "scan/driver.h"
#include "support/fake_terminal.h"
#include "support/fleet_fixture.h"

namespace {

using scan::IsBlankDate;
using scan::IsOverdueOn;

TEST(OverdueTest, PieceWiseComparisonOnFifthOfMarch2024) {
  struct Case {
    const char* due;
    bool overdue;
  };
  const Case cases[] = {
      {"05.03.2024", true},  {"06.03.2024", false}, {"04.03.2024", true},
      {"01.04.2024", false}, {"28.02.2024", true},  {"31.12.2023", true},
      {"01.01.2025", false}, {"00.00.0000", true},  {"", true},
      {"          ", true},  {"1.1.2025", false},   // year piece "25" > "2024"
      {"1.1.2019", true},                          // year piece "19"
      {"05.03.20245", true},  // positions beyond 10 are not looked at
      {"05.03.202", true},    // "202" is a prefix of "2024": smaller
      {"31.03.2024", false},  {"05.3.2024", true},  // year piece "024"
      {"05.03.\xB0" "024", false},  // bytes compare unsigned: 0xB0 > '2'
      {"\xB0" "5.03.2024", false},  // in the day piece as well
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOverdueOn("05.03.2024", c.due), c.overdue) << '"' << c.due << '"';
  }
}

TEST(OverdueTest, BlankRule) {
  struct Case {
    std::string date;
    bool blank;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"          ", true},
      {"   ", true},
      {"  \x1F", true},  // the first non-blank is below 32
      {std::string(1, '\0'), true},
      {"\x01", true},
      {" 1", false},
      {" x", false},
      {std::string(11, ' '), true},        // longer than the field: blanks as long
      {std::string(11, ' ') + "x", false},
      {"01.01.2020", false},
      {"  \xB0", false},  // above 127 counts as above 32
  };
  for (const Case& c : cases) EXPECT_EQ(IsBlankDate(c.date), c.blank) << '"' << c.date << '"';
}

TEST(OverdueTest, NineItemsInOrderWithTheirLabels) {
  scan::DeadlineRecord record{};
  record.LiabilityDue.Assign("01.01.2001");
  record.TaxDue.Assign("02.01.2001");
  record.EmissionTestDue.Assign("03.01.2001");
  record.RoadworthinessDue.Assign("04.01.2001");
  record.ServiceDue.Assign("05.01.2001");
  for (std::size_t i = 0; i < 4; ++i) {
    record.UserLabel[i].Assign(std::string("User").append(std::to_string(i + 1)));
    record.UserDue[i].Assign(std::string(1, '0').append(std::to_string(i + 6)).append(".01.2001"));
  }
  auto items = scan::DeadlineItems(record);
  const char* labels[] = {"Haftplicht", "KFZ-Steuer", "Asu",   "T\x81v", "Inspektion",
                          "User1",      "User2",      "User3", "User4"};
  for (int i = 0; i < scan::kItemCount; ++i) {
    EXPECT_EQ(items[i].Label, labels[i]) << i;
    EXPECT_EQ(items[i].DueDate, std::string(1, '0').append(std::to_string(i + 1)).append(".01.2001"))
        << i;
    EXPECT_EQ(items[i].AlwaysTested, i < 4) << i;
    EXPECT_TRUE(items[i].Tested) << i;
  }
  // Blank dates: the fixed items are tested all the same, the others not.
  record.LiabilityDue.Assign("");
  record.ServiceDue.Assign("   ");
  record.UserDue[1].Assign("\x01");
  items = scan::DeadlineItems(record);
  EXPECT_TRUE(items[0].Tested);
  EXPECT_FALSE(items[4].Tested);
  EXPECT_FALSE(items[6].Tested);
  EXPECT_TRUE(items[5].Tested);
}

TEST(OverdueTest, TestOverdueUsesTodayAndResetsTheFlag) {
  console::SetFixedDate(console::Date{5, 3, 2024});
  scan::DateUnderTest.Assign("05.03.2024");
  scan::ScanState.Overdue = 0;
  scan::TestOverdue();
  EXPECT_EQ(scan::ScanState.Overdue, 1);
  scan::DateUnderTest.Assign("06.03.2024");
  scan::TestOverdue();
  EXPECT_EQ(scan::ScanState.Overdue, 0);
  console::SetFixedDate(console::Date{6, 3, 2024});
  scan::TestOverdue();
  EXPECT_EQ(scan::ScanState.Overdue, 1);
  console::SetFixedDate(std::nullopt);
}

// The notices a vehicle gets, seen at each key read of a notice: the item's
// label and due date, in order.
class CheckVehicleTest : public ::testing::Test {
 protected:
  struct Notice {
    std::string vehicle, label, due;
    bool operator==(const Notice&) const = default;
  };

  // Runs the vehicle alone, answering every notice with the next of keys.
  std::vector<Notice> Run(const fleetdata::VehicleRow& row, std::string keys) { return Run(row, keys, folder); }
  std::vector<Notice> Run(const fleetdata::VehicleRow& row, std::string keys, fixture::FleetFolder& in) {
    in.Write({row});
    fake::FakeConsole fake;
    scan::DataDirectory = in.Path() + "/";
    scan::OpenVehicleList(scan::DataDirectory + scan::kVehicleListName);
    scan::CurrentVehicle.Assign(row.Name);
    std::vector<Notice> seen;
    fake.on_key_read = [&] {
      seen.push_back({scan::CurrentVehicle.Str(), scan::ItemLabel.Str(), scan::ItemDueDate.Str()});
    };
    fake.Type(keys);
    exit_code = fake::RunUntilStop([] { scan::CheckVehicle(); });
    return seen;
  }

  fixture::FleetFolder folder;
  int exit_code = 0;
};

TEST_F(CheckVehicleTest, OneNoticePerOverdueItemInTableOrder) {
  auto row = fixture::QuietVehicle("AB123");
  row.LiabilityDue = "";                // always tested: overdue, empty date
  row.RoadworthinessDue = "05.03.2024";  // due today
  row.ServiceDue = "          ";        // blank: not tested
  row.UserLabel[0] = "Reifen";
  row.UserDue[0] = "06.03.2024";  // tomorrow
  row.UserLabel[1] = "Fahrtenbuch";
  row.UserDue[1] = "01.01.2020";
  row.UserDue[3] = "01.01.2020";  // no label: shown with an empty one
  const auto seen = Run(row, "xxxx");
  EXPECT_EQ(exit_code, -1);
  const std::vector<Notice> expected = {{"AB123", "Haftplicht", ""},
                                        {"AB123", "T\x81v", "05.03.2024"},
                                        {"AB123", "Fahrtenbuch", "01.01.2020"},
                                        {"AB123", "", "01.01.2020"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(scan::ScanState.TitleShown, 1);
}

// The scan judges a date of digits by its number and any other by the
// piecewise text test: both must give that test's answer, at the edges of
// today and for dates that are no calendar days.
TEST_F(CheckVehicleTest, EachDateIsJudgedAsThePieceWiseTestJudgesIt) {
  struct Case {
    const char* due;
    bool overdue;  // today is 05.03.2024
  };
  const Case cases[] = {
      {"05.03.2024", true},  {"06.03.2024", false}, {"04.03.2024", true},  {"05.04.2024", false},
      {"05.02.2024", true},  {"31.12.2023", true},  {"01.01.2025", false}, {"29.02.2024", true},
      {"01.03.2025", false}, {"00.00.0000", true},  {"99.99.2024", false}, {"05.13.2023", true},
      {"06.03-2024", false}, {"05-03.2024", true},  // the places between the digits are not compared
      {"0a.03.2024", false}, {"05.03.20a4", false}, {"1.1.2025", false},   {"1.1.2019", true},
      {"05.03.\xB0" "024", false}, {"\xB0" "5.03.2024", false}, {"", true}, {"05.3.2024", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.due);
    ASSERT_EQ(IsOverdueOn("05.03.2024", c.due), c.overdue);
    auto row = fixture::QuietVehicle("AB123");
    row.TaxDue = c.due;
    fixture::FleetFolder here;
    const auto seen = Run(row, "x", here);
    EXPECT_EQ(seen.size(), c.overdue ? 1u : 0u);
    EXPECT_EQ(scan::ScanState.Overdue, 0);  // the last item, 31.12.2099, is not overdue
  }
}

TEST_F(CheckVehicleTest, EndKeyStopsTheNoticesButNotTheTests) {
  auto row = fixture::QuietVehicle("AB123");
  row.TaxDue = "01.01.2020";
  row.RoadworthinessDue = "01.01.2020";
  row.UserLabel[2] = "Sp\x84t";
  row.UserDue[2] = "06.03.2024";  // the last item tested is not overdue
  const auto seen = Run(row, "b");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].label, "KFZ-Steuer");
  EXPECT_EQ(scan::ScanState.LastKey, 'b');
  EXPECT_EQ(scan::ScanState.Overdue, 0);  // the last item was still tested
}

TEST_F(CheckVehicleTest, UpperCaseBGoesOn) {
  auto row = fixture::QuietVehicle("AB123");
  row.TaxDue = "01.01.2020";
  row.EmissionTestDue = "01.01.2020";
  EXPECT_EQ(Run(row, "BB").size(), 2u);
}

TEST_F(CheckVehicleTest, MissingDeadlineFileIsSkippedSilently) {
  auto row = fixture::QuietVehicle("AB123");
  row.LiabilityDue = "01.01.2020";
  row.HasDeadlineFile = false;
  EXPECT_TRUE(Run(row, "x").empty());
  EXPECT_EQ(exit_code, -1);
  EXPECT_EQ(scan::ScanState.TitleShown, 0);
}

}  // namespace
