/*
 * Checks the byte layout of vehicle names and deadline records, the reading of the vehicle list,
 * and how deadline files are named and loaded. The record tests decode and encode bytes in memory.
 * The list tests use files in a folder of their own and state shared through the scan namespace:
 * an open sets the list up, a read fills CurrentVehicle, and LoadDeadlines looks for that
 * vehicle's file under DataDirectory.
 */
#include "scan/fleet_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/files/files.h"
#include "scan/driver.h"
#include "support/fake_terminal.h"
#include "support/fleet_fixture.h"

namespace {

// The pointer is into s, so s has to outlive its use; a temporary string lasts until the end of
// the full expression, long enough for a decode call.
const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(FleetFilesTest, LengthByteAboveCapacityReadsOnlyTheField) {
  // 0xC8 claims 200 characters where a name holds 8, so 8 are read. The literals are split because
  // A to F would otherwise be taken into the hex escape.
  EXPECT_EQ(scan::DecodeVehicleName(Bytes("\xC8" "ABCDEFGH")).Str(), "ABCDEFGH");
  EXPECT_EQ(scan::DecodeVehicleName(Bytes("\x05" "ABCDEXYZ")).Str(), "ABCDE");

  // Every byte 'Z', every length byte 255: each field holds its capacity.
  std::string record(scan::kDeadlineRecordSize, 'Z');
  // The offsets of the length bytes: five dates of 1 + 10 bytes from 0, four labels of 1 + 13 from
  // 107, four dates of 1 + 10 from 163. OtherData, 55 to 106, has none.
  for (std::size_t at : {0, 11, 22, 33, 44, 107, 121, 135, 149, 163, 174, 185, 196}) {
    record[at] = '\xFF';
  }
  // 174 is 163 + 11, the length byte of UserDue[1]; its 3 gives "ZZZ" although ten Z follow.
  record[174] = 3;
  const scan::DeadlineRecord decoded = scan::DecodeDeadlineRecord(Bytes(record));
  EXPECT_EQ(decoded.LiabilityDue.Str(), std::string(10, 'Z'));
  EXPECT_EQ(decoded.ServiceDue.Str(), std::string(10, 'Z'));
  EXPECT_EQ(decoded.UserLabel[3].Str(), std::string(13, 'Z'));
  EXPECT_EQ(decoded.UserDue[1].Str(), "ZZZ");
  EXPECT_EQ(decoded.UserDue[3].Str(), std::string(10, 'Z'));
  EXPECT_EQ(decoded.OtherData[0], 'Z');
  // The lengths too, which the writer copies by.
  EXPECT_EQ(decoded.LiabilityDue.Length(), 10u);
  EXPECT_EQ(decoded.UserLabel[0].Length(), 13u);
  EXPECT_EQ(decoded.UserDue[3].Length(), 10u);
  const auto again = scan::EncodeDeadlineRecord(decoded);
  EXPECT_EQ(again[0], 10);
  EXPECT_EQ(again[107], 13);
}

TEST(FleetFilesTest, RecordLayoutRoundTrips) {
  fleetdata::VehicleRow row;
  row.Name = "AB123";
  row.LiabilityDue = "01.02.2003";
  row.TaxDue = "T";
  row.EmissionTestDue = "E";
  row.RoadworthinessDue = "R";
  row.ServiceDue = "S";
  row.UserLabel = {"L1", "L2", "L3", "Label13chars!"};
  row.UserDue = {"U1", "U2", "U3", "U4"};
  const std::string bytes = fixture::DeadlineBytes(row);
  ASSERT_EQ(bytes.size(), 207u);
  EXPECT_EQ(bytes.substr(0, 11), std::string("\x0A" "01.02.2003"));
  EXPECT_EQ(bytes.substr(11, 2), "\x01T");
  EXPECT_EQ(bytes.substr(44, 2), "\x01S");
  EXPECT_EQ(bytes.substr(55, 52), std::string(52, '\0'));  // OtherData
  EXPECT_EQ(bytes.substr(107, 3), "\x02L1");
  EXPECT_EQ(bytes.substr(149, 14), "\x0DLabel13chars!");
  EXPECT_EQ(bytes.substr(163, 3), "\x02U1");
  EXPECT_EQ(bytes.substr(196, 3), "\x02U4");

  const auto decoded = scan::DecodeDeadlineRecord(Bytes(bytes));
  const auto again = scan::EncodeDeadlineRecord(decoded);
  EXPECT_EQ(std::string(again.begin(), again.end()), bytes);
  const auto name = scan::EncodeVehicleName(scan::VehicleName("AB123"));
  // The size 9 is given because a plain C string would end at the first zero byte: one length
  // byte, five characters, three of padding.
  EXPECT_EQ(std::string(name.begin(), name.end()), std::string("\x05" "AB123\0\0\0", 9));
}

TEST(FleetFilesTest, NamesThatNameNoFile) {
  EXPECT_TRUE(scan::NamesAFile("AB123"));
  EXPECT_TRUE(scan::NamesAFile(""));
  EXPECT_TRUE(scan::NamesAFile("..A"));
  EXPECT_FALSE(scan::NamesAFile("A/B"));
  EXPECT_FALSE(scan::NamesAFile(std::string_view("A\0B", 3)));
  // Accepted because ".Trm" is appended: "." becomes "..Trm" and ".." becomes "...Trm", both
  // ordinary file names.
  EXPECT_TRUE(scan::NamesAFile("."));
  EXPECT_TRUE(scan::NamesAFile(".."));
}

// The list file read directly, as the scan and the notice use it.
class VehicleListTest : public ::testing::Test {
 protected:
  // DataDirectory needs the closing slash, since the file name is joined on directly. It is a
  // global, so each test points it at its own folder.
  void SetUp() override { scan::DataDirectory = folder.Path() + "/"; }
  std::string ListName() const { return folder.File(scan::kVehicleListName); }

  fixture::FleetFolder folder;
  fake::FakeConsole fake;
};

TEST_F(VehicleListTest, MoveToEndStopsInFrontOfAnIncompleteRecord) {
  struct Case {
    std::string tail;
    bool at_end_after_move;
  };
  const Case cases[] = {{"", true}, {"\x02" "AB", false}};
  for (const Case& c : cases) {
    folder.WriteRaw(scan::kVehicleListName,
                    fleetdata::EncodeVehicleList({"AB1", "AB2"}) + c.tail);
    scan::OpenVehicleList(ListName());
    scan::ReadNextVehicle();
    EXPECT_EQ(scan::CurrentVehicle.Str(), "AB1");
    scan::MoveVehicleListToEnd();
    // Two records of 9 bytes end at 18; with the tail the file has 21 bytes, so the position stays
    // short of the end.
    EXPECT_EQ(scan::fleetFilesState.List.Position, 18u);
    EXPECT_EQ(scan::VehicleListAtEnd(), c.at_end_after_move) << c.tail.size();
    scan::CloseVehicleList();
  }
}

TEST_F(VehicleListTest, RecordsAcrossReadBlocksThenTheIncompleteOneStopsWith100) {
  // More records than one read block holds, so the reads cross its edge.
  std::vector<std::string> names;
  for (int i = 1; i <= 1100; ++i) names.push_back(std::string(1, 'V').append(std::to_string(i)));
  folder.WriteRaw(scan::kVehicleListName, fleetdata::EncodeVehicleList(names) + "\x02" "AB");
  scan::OpenVehicleList(ListName());
  for (const std::string& name : names) {
    ASSERT_FALSE(scan::VehicleListAtEnd()) << name;
    scan::ReadNextVehicle();
    ASSERT_EQ(scan::CurrentVehicle.Str(), name);
  }
  // Three bytes left over are not the end, so a loop that tests for the end still tries to read
  // them and runs into the stop.
  EXPECT_FALSE(scan::VehicleListAtEnd());
  EXPECT_EQ(fake::RunUntilStop([] { scan::ReadNextVehicle(); }), 100);
}

TEST_F(VehicleListTest, OpenThatFailedAfterTheExistenceTestStopsWith103) {
  scan::OpenVehicleList(folder.File("vanished.dat"));
  // The open itself runs on without a stop; the failure comes out at the first question asked of
  // the list.
  EXPECT_EQ(fake::RunUntilStop([] { scan::VehicleListAtEnd(); }), 103);
}

TEST_F(VehicleListTest, LoadDeadlinesKeepsTheRecordWhenTheFileIsMissing) {
  auto row = fixture::QuietVehicle("AB1");
  row.ServiceDue = "01.01.2020";
  folder.WriteDeadlines(row);
  scan::CurrentVehicle.Assign("AB1");
  EXPECT_TRUE(scan::LoadDeadlines());
  EXPECT_EQ(scan::CurrentDeadlines.ServiceDue.Str(), "01.01.2020");
  scan::CurrentVehicle.Assign("XY9");
  // False leaves the previous vehicle's record in CurrentDeadlines, so a caller must go by the
  // result before using it.
  EXPECT_FALSE(scan::LoadDeadlines());
  EXPECT_EQ(scan::CurrentDeadlines.ServiceDue.Str(), "01.01.2020");
  scan::CurrentVehicle.Assign("A/B1");
  EXPECT_FALSE(scan::LoadDeadlines());
  EXPECT_EQ(scan::CurrentDeadlines.ServiceDue.Str(), "01.01.2020");
}

// The name is formed in one buffer from call to call: whatever came before,
// it is the folder of now, the vehicle and ".Trm".
TEST(FleetFilesTest, DeadlineFileNameFollowsFolderAndVehicle) {
  // The order of the rows counts, as each one meets the name left by the row above. "X" written
  // over "LONGNAME" without cutting the rest would give "/data/X.TrmAME.Trm".
  const struct {
    const char *folder, *vehicle, *name;
  } cases[] = {
      {"/data/", "LONGNAME", "/data/LONGNAME.Trm"},
      {"/data/", "X", "/data/X.Trm"},            // shorter vehicle, same folder
      {"/data/", "", "/data/.Trm"},
      {"/data/sub/", "X", "/data/sub/X.Trm"},    // the old folder a prefix of the new
      {"/data/", "sub/X", "/data/sub/X.Trm"},
      {"/data/s/", "Y", "/data/s/Y.Trm"},        // the old name begins like the new folder
      {"/dat/", "Y", "/dat/Y.Trm"},
      {"/xyz/", "Y", "/xyz/Y.Trm"},              // same length, other folder
  };
  for (const auto& c : cases) {
    scan::DataDirectory = c.folder;
    EXPECT_EQ(scan::DeadlineFileName(c.vehicle), c.name) << c.folder << " " << c.vehicle;
  }
}

}  // namespace
