// fleetdata export, set, add and remove: round trips through the CSV, and
// edits that change exactly what they are asked to and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fleetdata/fleet_csv.h"
#include "fleetdata/fleet_edit.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "support/fleet_fixture.h"

namespace {

// The string's own storage is reinterpreted, not copied, so the pointer is good only while s
// lives. In DecodeDeadlineRecord(Bytes(record())) the temporary lasts until the full expression
// ends.
const std::uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// A parse failure is reported with EXPECT_TRUE, which does not stop the test, so the caller goes
// on with whatever rows were filled in.
std::vector<fleetdata::VehicleRow> Parse(const std::string& csv) {
  std::istringstream in(csv);
  std::vector<fleetdata::VehicleRow> rows;
  std::string error;
  EXPECT_TRUE(fleetdata::ParseCsv(in, rows, error)) << error;
  return rows;
}

// Calls ExportFleet in this process, which keeps the CSV and the notes in separate streams. Notes
// do not count as a failure: the status must be 0 with or without them.
std::string Export(const std::string& folder, std::string* notes = nullptr) {
  std::ostringstream out, err;
  EXPECT_EQ(fleetdata::ExportFleet(folder, out, err), 0) << err.str();
  if (notes) *notes = err.str();
  return out.str();
}

// What another program leaves in a record: its own data at offset 55, old
// characters beyond each text's length, and bytes after the record.
std::string HandMadeRecord(const fleetdata::VehicleRow& row) {
  std::string bytes = fixture::DeadlineBytes(row);
  const auto junk_after = [&](std::size_t offset, std::size_t size) {
    // offset is the field's length byte and size includes it, so the leftover starts at offset + 1
    // + length. For label 2 at 121, "Fahrtenbuch" has length 11, so 133 and 134 get 0xE5 and 0xE6.
    // A full date of ten characters leaves nothing to fill. The cast keeps a length byte from
    // being read as negative.
    for (std::size_t i = offset + 1 + static_cast<std::uint8_t>(bytes[offset]); i < offset + size;
         ++i) {
      bytes[i] = static_cast<char>(0xE0 + i % 16);
    }
  };
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    junk_after(item.DueOffset, scan::kDateFieldSize);
    if (item.UserItem != 0) junk_after(item.LabelOffset, scan::kLabelFieldSize);
  }
  // The pattern runs 1, 8, 15 and on over bytes 55 to 106, wrapping at 256. None of the 52 values
  // is zero and no two are alike, so a cleared or moved byte shows up in a comparison.
  for (std::size_t i = 0; i < scan::kOtherDataSize; ++i) {
    bytes[scan::kOtherDataOffset + i] = static_cast<char>(i * 7 + 1);
  }
  return bytes + "TRAILING BYTES OF THE OTHER PROGRAM \x01\x02\xFF";
}

// A folder as it comes from DOS: upper-case names, a list record with
// leftover characters, a vehicle without a deadline file, and a deadline
// file that no vehicle lists.
struct DosFleet {
  fixture::FleetFolder Folder;
  // The bytes of AB1.TRM as first written; tests patch a copy of them to get the record they
  // expect.
  std::string Record;
  DosFleet() {
    fleetdata::VehicleRow row = fixture::QuietVehicle("AB1");
    row.TaxDue = "01.02.2024";
    row.ServiceDue = "15.06.2024";
    row.UserLabel[1] = "Fahrtenbuch";
    row.UserDue[1] = "01.01.2020";
    Record = HandMadeRecord(row);
    // Two records of 9 bytes, a length byte and eight characters, of which the length counts 3.
    // The literal is split after \x03 because a hex escape takes in all hex digits that follow and
    // would swallow AB1.
    Folder.WriteRaw("FAHRZEUG.DAT", std::string("\x03"
                                                "AB1xyzQR"
                                                "\x03"
                                                "Q-2\xDB\xDB\xDB\xDB\xDB",
                                                18));
    Folder.WriteRaw("AB1.TRM", Record);
    Folder.WriteRaw("OLD.TRM", fixture::DeadlineBytes(fixture::QuietVehicle("OLD")));
    // Not listed, its name upper-cased by DOS and copied as the CP437 byte.
    Folder.WriteRaw("K\x9AHL.TRM", fixture::DeadlineBytes(fixture::QuietVehicle("K\x81hl")));
    ::chmod(Folder.File("AB1.TRM").c_str(), 0640);
    // Giving a file to another user takes privilege. Where that is missing, the owner checks still
    // run, with the user's own id.
    if (fixture::ReadsEverything()) {
      // Owned by someone else: the rewrite keeps the owner.
      EXPECT_EQ(::chown(Folder.File("AB1.TRM").c_str(), 65534, 65534), 0);
    }
  }
};

TEST(FleetdataEditTest, MakeExportMakeGivesIdenticalFiles) {
  // A first vehicle called "name" must not pass for a second header, and commas, quotes, outer
  // spaces and a leading # must survive. Short rows leave out their last cells. The three symbols
  // in label 2 of the third vehicle are the CP437 bytes 01 7F CD. "A,B" has a name alone and so
  // gets no deadline file, while EMPTY gets one with blank user items.
  const std::string csv =
      "name,liability,tax,emission test,roadworthiness,service,label 1,due 1,label 2,due 2,label "
      "3,due 3,label 4,due 4\n"
      "name,01.01.2024,02.01.2024,03.01.2024,04.01.2024,\"          \"\n"  // a vehicle named so
      "\"#1\",29.02.2024,31.12.2099,01.01.1900,15.08.2025,,\"Reifen, vorn\",01.05.2025,a;b,,"
      "\" lead\",02.05.2025,\"trail \",\n"
      "S\xC3\xBC"
      "d-3,01.01.2024,01.01.2024,01.01.2024,01.01.2024,31.01.2024,\"\"\"q\"\"\",,"
      "\xE2\x98\xBA\xE2\x8C\x82\xE2\x95\x90,03.03.2030,,04.04.2031\n"
      "\"A,B\"\n"
      "EMPTY,01.01.2024,01.01.2024,01.01.2024,01.01.2024,,,,,,,,,\n";
  fixture::FleetFolder first, second;
  first.Write(Parse(csv));
  const std::string exported = Export(first.Path());
  second.Write(Parse(exported));
  // A snapshot maps file names to entries with bytes, mode and owner, so a different name or an
  // extra file fails here too.
  EXPECT_EQ(fixture::Snapshot(first.Path()), fixture::Snapshot(second.Path()));
  // The count also keeps two equally empty folders from passing the comparison above.
  EXPECT_EQ(fixture::Snapshot(first.Path()).size(), 5u);  // the list and four deadline files
  EXPECT_EQ(Export(second.Path()), exported);
  EXPECT_EQ(exported.substr(0, exported.find('\n')), fleetdata::CsvHeader());
}

TEST(FleetdataEditTest, ExportOfAHandMadeFleetMakesTheSameFleetForFleetwatch) {
  DosFleet dos;
  std::string notes;
  const std::string exported = Export(dos.Folder.Path(), &notes);
  EXPECT_NE(notes.find("1 vehicle keeps other data at bytes 55-106"), std::string::npos) << notes;
  fixture::FleetFolder made;
  // Write uses the mixed-case names Fahrzeug.Dat and AB1.Trm, so the result cannot be compared
  // file by file with the upper-case DOS folder.
  made.Write(Parse(exported));

  const auto snapshot = fixture::Snapshot(made.Path());
  const std::string made_list = snapshot.at("Fahrzeug.Dat").Bytes;
  // Asserted because the second name is read at offset 9 below; a shorter list would be read past
  // its end.
  ASSERT_EQ(made_list.size(), 18u);
  EXPECT_EQ(scan::DecodeVehicleName(Bytes(made_list)).Str(), "AB1");
  EXPECT_EQ(scan::DecodeVehicleName(Bytes(made_list) + 9).Str(), "Q-2");
  EXPECT_EQ(snapshot.count("Q-2.Trm"), 0u);
  // Compared by decoded labels and dates, since the leftover characters and the bytes at 55 to 106
  // do not pass through the CSV and the raw records differ.
  const auto record_before = scan::DecodeDeadlineRecord(Bytes(dos.Record));
  const auto record_after = scan::DecodeDeadlineRecord(Bytes(snapshot.at("AB1.Trm").Bytes));
  const auto before = scan::DeadlineItems(record_before);
  const auto after = scan::DeadlineItems(record_after);
  for (int i = 0; i < scan::kItemCount; ++i) {
    EXPECT_EQ(after[i].Label, before[i].Label) << i;
    EXPECT_EQ(after[i].DueDate, before[i].DueDate) << i;
  }
}

TEST(FleetdataEditTest, SetChangesOneFieldAndKeepsEveryOtherByteNameModeAndOwner) {
  struct Case {
    std::vector<std::string> change;  // ITEM and what follows it
    // Position of the field's length byte. A date takes 1 + 10 bytes and a label 1 + 13, so item 4
    // is at 3 * 11 = 33 and the label of item 7 at 107 + 14 = 121.
    std::size_t offset;
    std::string stored;
  };
  const Case cases[] = {
      {{"4", "28.02.2025"}, 33, "28.02.2025"},
      {{"1", "31.12.2099"}, 0, "31.12.2099"},  // one character differs
      {{"5", "-"}, 44, ""},                    // blank: only the length byte changes
      {{"9", "29.02.2028"}, 196, "29.02.2028"},
      {{"7", "--label", "\xC3\x96l"}, 121, "\x99l"},  // shorter: the old rest stays
      {{"6", "--label", "Thirteen-char"}, 107, "Thirteen-char"},
  };
  for (const Case& c : cases) {
    DosFleet dos;
    const auto before = fixture::Snapshot(dos.Folder.Path());
    std::vector<std::string> args{"set", dos.Folder.Path(), "ab1"};  // the list says AB1
    args.insert(args.end(), c.change.begin(), c.change.end());
    const fixture::Ran ran = fixture::RunFleetdata(args);
    ASSERT_EQ(ran.Status, 0) << ran.Err;
    // Only the length byte and as many characters as the new text has are replaced, so the size
    // stays and so does the rest of a longer old text. Item 7 going from "Fahrtenbuch" to \x99l
    // gives length 2 at 121, new text at 122 and 123, and "hrtenbuch" still at 124 to 132.
    std::string expected = dos.Record;
    expected[c.offset] = static_cast<char>(c.stored.size());
    expected.replace(c.offset + 1, c.stored.size(), c.stored);
    auto after = fixture::Snapshot(dos.Folder.Path());
    ASSERT_EQ(after.count("AB1.TRM"), 1u) << c.change[0];
    EXPECT_EQ(after.at("AB1.TRM").Bytes, expected) << c.change[0];
    EXPECT_EQ(after.at("AB1.TRM").Mode, before.at("AB1.TRM").Mode);
    EXPECT_EQ(after.at("AB1.TRM").Owner, before.at("AB1.TRM").Owner);
    // With the edited entry put back, the snapshots must match in full; a temporary file left by
    // the rewrite would be an extra entry.
    after["AB1.TRM"] = before.at("AB1.TRM");
    EXPECT_EQ(after, before) << "another file changed or a stray one was left";
  }
}

// A folder copied from a FAT disk: the list and the file upper-cased by DOS,
// the Ü in UTF-8. The vehicle is found by its list name and the file keeps
// the name it has.
TEST(FleetdataEditTest, SetFindsAndKeepsTheDosSpellingOfAName) {
  fixture::FleetFolder folder;
  // The list has the small letter as CP437 \x81 and the file name has the capital in UTF-8, so
  // finding the file takes a change of both encoding and letter case.
  folder.WriteRaw("FAHRZEUG.DAT", fleetdata::EncodeVehicleList({"S\x81"
                                                                "d-3"}));
  const std::string record =
      fixture::DeadlineBytes(fixture::QuietVehicle("S\x81"
                                                   "d-3"));
  folder.WriteRaw(
      "S\xC3\x9C"
      "D-3.TRM",
      record);
  const fixture::Ran ran = fixture::RunFleetdata({"set", folder.Path(),
                                                  "S\xC3\xBC"
                                                  "d-3",
                                                  "3", "01.10.2026"});
  ASSERT_EQ(ran.Status, 0) << ran.Err;
  const auto after = fixture::Snapshot(folder.Path());
  ASSERT_EQ(after.size(), 2u);
  // Item 3 occupies bytes 22 to 32: a length byte of 10 and ten characters. \x0A stands in a
  // literal of its own, or the 01 of the date would be read as more hex digits.
  EXPECT_EQ(after
                .at("S\xC3\x9C"
                    "D-3.TRM")
                .Bytes,
            record.substr(0, 22) +
                "\x0A"
                "01.10.2026" +
                record.substr(33));
  EXPECT_EQ(fixture::RunFleetdata({"check", folder.Path()}).Status, 0);
  // Listed without its file, the name is still taken in its capitals.
  std::filesystem::remove(
      folder.File("S\xC3\x9C"
                  "D-3.TRM"));
  // With the file gone, the clash can only come from the list, where the name has the small
  // letter.
  const fixture::Ran add =
      fixture::RunFleetdata({"add", folder.Path(),
                             "S\xC3\x9C"
                             "D-3",
                             "01.01.2025", "01.01.2025", "01.01.2025", "01.01.2025"});
  EXPECT_EQ(add.Status, 1);
  EXPECT_NE(add.Err.find("is taken"), std::string::npos) << add.Err;
}

TEST(FleetdataEditTest, RefusedEditsLeaveTheFolderByteIdentical) {
  struct Case {
    std::vector<std::string> args;  // after the command's DIR
    // 1 where the value or the folder rules the edit out, 2 where the command line itself is
    // wrong, such as item 0 or three dates instead of four.
    int status;
    const char* message;
  };
  // DosFleet supplies the clashes: "ab1" meets the listed AB1, "old" the unlisted OLD.TRM, and the
  // UTF-8 name with the umlaut a file spelt with the CP437 capital \x9A. Lengths are tried one
  // past the limit, 14 characters for a label of 13 and 9 for a name of 8. In the 30.02.2025 case
  // three good dates come first, so a file written too early would be seen.
  const Case cases[] = {
      {{"set", "AB1", "4", "31.02.2025"}, 1, "\"31.02.2025\" is not a day of the calendar"},
      {{"set", "AB1", "2", "1.3.2024"}, 1, "\"1.3.2024\" is not a date DD.MM.YYYY"},
      {{"set", "AB1", "1", "-"}, 1, "item 1 is always tested"},
      {{"set", "AB1", "6", "--label", "Fourteen-chars"}, 1, "at most 13"},
      {{"set", "AB1", "6", "--label", "\xE2\x82\xAC"}, 1, "code page 437"},
      {{"set", "AB1", "3", "--label", "x"}, 2, "fixed label"},
      {{"set", "AB1", "0", "01.01.2025"}, 2, "ITEM is a number from 1 to 9"},
      {{"set", "ZZ9", "3", "01.01.2025"}, 1, "no vehicle \"ZZ9\""},
      {{"set", "Q-2", "3", "01.01.2025"}, 1, "no deadline file"},
      {{"add", "ab1", "01.01.2025", "01.01.2025", "01.01.2025", "01.01.2025"}, 1, "taken"},
      {{"add", "old", "01.01.2025", "01.01.2025", "01.01.2025", "01.01.2025"}, 1, "--keep-file"},
      {{"add", "K\xC3\xBChl", "01.01.2025", "01.01.2025", "01.01.2025", "01.01.2025"},
       1,
       "no vehicle lists it"},
      {{"add", "NEU", "01.01.2025", "01.01.2025", "01.01.2025"}, 2, "3 dates were given"},
      {{"add", "NEU", "01.01.2025", "01.01.2025", "01.01.2025", "30.02.2025"},
       1,
       "date 4 (roadworthiness)"},
      {{"add", "NINECHARS", "01.01.2025", "01.01.2025", "01.01.2025", "01.01.2025"},
       1,
       "at most 8"},
      {{"remove", "ZZ9"}, 1, "no vehicle"},
  };
  for (const Case& c : cases) {
    DosFleet dos;
    const auto before = fixture::Snapshot(dos.Folder.Path());
    std::vector<std::string> args{c.args[0], dos.Folder.Path()};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const fixture::Ran ran = fixture::RunFleetdata(args);
    EXPECT_EQ(ran.Status, c.status) << c.args[0] << " " << c.args[1] << ": " << ran.Err;
    EXPECT_NE(ran.Err.find(c.message), std::string::npos) << ran.Err;
    EXPECT_EQ(fixture::Snapshot(dos.Folder.Path()), before) << c.args[0] << " " << c.args[1];
  }
}

// Mounts a small tmpfs while it lives; Mounted() is false where that is not
// allowed.
class SmallTmpfs {
 public:
  // The directory comes first because mount needs an existing mount point. geteuid is tested
  // before std::system, so an ordinary user starts no mount. The two tests that fill the disk
  // count on the 64 KiB.
  explicit SmallTmpfs(const std::string& at) : at_(at) {
    std::filesystem::create_directory(at_);
    const std::string command = "mount -t tmpfs -o size=64k tmpfs '" + at_ + "' 2>/dev/null";
    mounted_ = ::geteuid() == 0 && std::system(command.c_str()) == 0;
  }
  // The tests declare this object after the FleetFolder that holds the mount point, so it is
  // destroyed, and the mount gone, before that folder is.
  ~SmallTmpfs() {
    if (mounted_) {
      EXPECT_EQ(std::system(("umount '" + at_ + "'").c_str()), 0);
    }
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

TEST(FleetdataEditTest, AMakeThatRunsOutOfSpaceTakesBackWhatItWrote) {
  fixture::FleetFolder parent;
  const std::string folder = parent.File("small");
  SmallTmpfs tmpfs(folder);
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  // More deadline files than the 64 KiB hold: the disk fills on the way.
  std::string csv;
  // 40 records of 207 bytes are only 8280 bytes; what fills the disk is that tmpfs gives each file
  // at least a whole page. With pages of 4 KiB there is room for 16, so the writing breaks off
  // with some files already in place.
  for (int i = 0; i < 40; ++i) {
    csv += "V" + std::to_string(i) + ",01.01.2030,01.01.2030,01.01.2030,01.01.2030\n";
  }
  const fixture::Ran ran = fixture::RunFleetdata({"make", folder}, csv);
  EXPECT_EQ(ran.Status, 1);
  EXPECT_NE(ran.Err.find("nothing written"), std::string::npos) << ran.Err;
  // Looked at while the tmpfs is mounted; the bare mount point would be empty whatever make did.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(FleetdataEditTest, AFailedWriteLeavesTheOldFileWholeAndSaysWhy) {
  fixture::FleetFolder parent;
  // A full disk: the fleet on a small tmpfs, the rest of it filled.
  {
    // Where no mount is possible only this half is left out, with a printed line, because
    // GTEST_SKIP would leave the whole test.
    const std::string folder = parent.File("full");
    SmallTmpfs tmpfs(folder);
    if (!tmpfs.Mounted()) {
      std::cout << "[ SKIPPED  ] full disk: no tmpfs can be mounted here\n";
    } else {
      std::string error;
      const std::string record = HandMadeRecord(fixture::QuietVehicle("AB1"));
      ASSERT_TRUE(fleetdata::WriteBytes(folder + "/Fahrzeug.Dat",
                                        fleetdata::EncodeVehicleList({"AB1"}), error));
      ASSERT_TRUE(fleetdata::WriteBytes(folder + "/AB1.Trm", record, error));
      std::ofstream filler(folder + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size())) {
      }
      // Closed before the snapshot, so that no buffered bytes can change the filler after it was
      // recorded.
      filler.close();
      const auto before = fixture::Snapshot(folder);
      const fixture::Ran ran = fixture::RunFleetdata({"set", folder, "AB1", "4", "01.01.2030"});
      EXPECT_EQ(ran.Status, 1);
      EXPECT_NE(ran.Err.find("No space left on device"), std::string::npos) << ran.Err;
      EXPECT_NE(ran.Err.find("is as it was"), std::string::npos) << ran.Err;
      // The filler is part of the snapshot, and a partly written temporary file would show up as
      // an extra entry.
      EXPECT_EQ(fixture::Snapshot(folder), before);
    }
  }
  // A folder the user may read but not write: as root, run as nobody.
  {
    DosFleet dos;
    const std::string folder = dos.Folder.Path();
    ::chmod(dos.Folder.File("AB1.TRM").c_str(), 0644);
    ::chmod(folder.c_str(), 0555);
    const auto before = fixture::Snapshot(folder);
    std::vector<std::string> wrapper;
    // Mode bits do not hold root back, so the program is started as 65534. The file's mode 0644
    // lets its owner write, and DosFleet gives it to 65534 when it can, so the refusal has to come
    // from the folder.
    if (::geteuid() == 0) wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    if (!wrapper.empty() && std::system("setpriv --version >/dev/null 2>&1") != 0) {
      std::cout << "[ SKIPPED  ] read-only folder: setpriv is missing\n";
    } else {
      const fixture::Ran ran =
          fixture::RunFleetdata({"set", folder, "AB1", "4", "01.01.2030"}, "", wrapper);
      EXPECT_EQ(ran.Status, 1) << ran.Err;
      EXPECT_NE(ran.Err.find("cannot make a new file beside AB1.TRM: Permission denied"),
                std::string::npos)
          << ran.Err;
      EXPECT_EQ(fixture::Snapshot(folder), before);
    }
    ::chmod(folder.c_str(), 0755);
  }
}

TEST(FleetdataEditTest, AGroupMemberEditsOnlyWhatItMayWriteAndNeverTakesTheFileSilently) {
  // A fleet shared through a group, in a folder the group may write: the
  // rename would be allowed, so the edit itself must ask who may write the
  // file, and must not quietly give the file to whoever edited it.
  if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and setpriv to act as a member of a group";
  }
  constexpr gid_t kGroup = 4242;
  // Group 4242 is only a supplementary group of this user, who owns neither the folder nor the
  // file, so its write access rests on the group bits.
  const std::vector<std::string> member = {"setpriv", "--reuid=4243", "--regid=4243",
                                           "--groups=" + std::to_string(kGroup)};
  struct Case {
    mode_t mode;
    std::vector<std::string> extra;
    int status;
    const char* message;  // on stderr
  };
  // 0640 and 0444 give the group no write bit. 0660 does, but a replacing file would belong to
  // 4243, and only a privileged user can hand it back to root, so the edit stops unless --force
  // accepts the new owner.
  const Case cases[] = {
      {0640, {}, 1, "you may not write AB1.Trm"},
      {0444, {}, 1, "you may not write AB1.Trm"},
      {0660, {}, 1, "cannot keep the owner of AB1.Trm (--force"},
      {0660, {"--force"}, 0, "AB1.Trm now belongs to you (its group kept)"},
  };
  for (const Case& c : cases) {
    fixture::FleetFolder fleet;
    fleet.Write({fixture::QuietVehicle("AB1")});
    const std::string file = fleet.File("AB1.Trm");
    // The group must be able to write the folder, or making the new file could fail by itself and
    // hide whether the file's own mode was asked.
    ASSERT_EQ(::chown(fleet.Path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(fleet.Path().c_str(), 0775), 0);
    ASSERT_EQ(::chown(file.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const auto before = fixture::Snapshot(fleet.Path());
    std::vector<std::string> args = {"set", fleet.Path(), "AB1", "4", "01.01.2030"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const fixture::Ran ran = fixture::RunFleetdata(args, "", member);
    EXPECT_EQ(ran.Status, c.status) << ran.Err;
    EXPECT_NE(ran.Err.find(c.message), std::string::npos) << ran.Err;
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // Group and mode must survive the forced edit too: a user may give its own file to a group it
    // belongs to, so losing the owner is no reason to lose these.
    EXPECT_EQ(after.st_gid, kGroup);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    if (c.status == 0) {
      EXPECT_EQ(after.st_uid, 4243u);
    } else {
      EXPECT_EQ(after.st_uid, 0u);
      EXPECT_EQ(fixture::Snapshot(fleet.Path()), before);
    }
  }
}

TEST(FleetdataEditTest, AddAndRemoveKeepTheListsOtherBytes) {
  DosFleet dos;
  const std::string folder = dos.Folder.Path();
  // 18 bytes with leftovers behind both names. The expected lists below are cut from it, so
  // rewriting an untouched record without its leftovers would fail.
  const std::string list = fixture::Snapshot(folder).at("FAHRZEUG.DAT").Bytes;
  // The dates go to the items in order: four required ones, then "-" leaves item 5 blank and the
  // last lands on item 6.
  fixture::Ran ran = fixture::RunFleetdata({"add", folder, "Neu-1", "01.01.2025", "02.01.2025",
                                            "03.01.2025", "04.01.2025", "-", "05.01.2025"});
  ASSERT_EQ(ran.Status, 0) << ran.Err;
  auto after = fixture::Snapshot(folder);
  ASSERT_EQ(after.count("FAHRZEUG.DAT"), 1u);  // the list keeps its DOS name
  EXPECT_EQ(after.at("FAHRZEUG.DAT").Bytes, list + fleetdata::EncodeVehicleList({"Neu-1"}));
  ASSERT_EQ(after.count("Neu-1.Trm"), 1u);
  const auto record = scan::DecodeDeadlineRecord(Bytes(after.at("Neu-1.Trm").Bytes));
  const auto items = scan::DeadlineItems(record);
  EXPECT_EQ(items[3].DueDate, "04.01.2025");
  EXPECT_EQ(items[4].DueDate, "");
  EXPECT_EQ(items[5].DueDate, "05.01.2025");
  EXPECT_EQ(after.size(), 5u);  // no stray file

  ran = fixture::RunFleetdata({"remove", folder, "AB1"});
  ASSERT_EQ(ran.Status, 0) << ran.Err;
  EXPECT_NE(ran.Out.find("is kept"), std::string::npos) << ran.Out;
  after = fixture::Snapshot(folder);
  // substr(9) drops the first record alone, so Q-2 moves to the front with its \xDB bytes.
  EXPECT_EQ(after.at("FAHRZEUG.DAT").Bytes,
            list.substr(9) + fleetdata::EncodeVehicleList({"Neu-1"}));
  EXPECT_EQ(after.at("AB1.TRM").Bytes, dos.Record);

  ran = fixture::RunFleetdata({"remove", folder, "neu-1", "--delete-file"});
  ASSERT_EQ(ran.Status, 0) << ran.Err;
  after = fixture::Snapshot(folder);
  EXPECT_EQ(after.at("FAHRZEUG.DAT").Bytes, list.substr(9));
  EXPECT_EQ(after.count("Neu-1.Trm"), 0u);

  // An incomplete last record stays last on removal; nothing is added after it.
  dos.Folder.WriteRaw("FAHRZEUG.DAT", list + "\x02Z");
  ran = fixture::RunFleetdata(
      {"add", folder, "NEU", "01.01.2025", "01.01.2025", "01.01.2025", "01.01.2025"});
  EXPECT_EQ(ran.Status, 1);
  EXPECT_NE(ran.Err.find("incomplete record of 2 bytes"), std::string::npos) << ran.Err;
  ran = fixture::RunFleetdata({"remove", folder, "Q-2"});
  ASSERT_EQ(ran.Status, 0) << ran.Err;
  EXPECT_EQ(fixture::Snapshot(folder).at("FAHRZEUG.DAT").Bytes, list.substr(0, 9) + "\x02Z");

  // Into an empty folder: a new list.
  fixture::FleetFolder empty;
  ran = fixture::RunFleetdata(
      {"add", empty.Path(), "X1", "01.01.2025", "01.01.2025", "01.01.2025", "01.01.2025"});
  ASSERT_EQ(ran.Status, 0) << ran.Err;
  after = fixture::Snapshot(empty.Path());
  EXPECT_EQ(after.at("Fahrzeug.Dat").Bytes, fleetdata::EncodeVehicleList({"X1"}));
  EXPECT_EQ(after.size(), 2u);
}

}  // namespace

namespace {

TEST(FleetdataEditTest, SetItemsMakesSeveralChangesInOneReplaceOnlyOnTheBytesTheCallerRead) {
  fixture::FleetFolder fleet;
  fleet.Write({fixture::QuietVehicle("AB1")});
  // Reads the file anew at each call, so it gives what is on disk at that moment. A short file
  // would leave zeros at the end.
  const auto record = [&] {
    std::ifstream in(fleet.File("AB1.Trm"), std::ios::binary);
    std::string bytes(scan::kDeadlineRecordSize, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  };
  const std::string shown = record();
  // nullopt marks the part of an item that is to stay. Item 7 comes twice, once for its date and
  // once for its label, and both must take effect.
  const std::vector<fleetdata::ItemChange> changes = {
      {4, "01.01.2031", std::nullopt}, {7, "02.02.2032", std::nullopt}, {7, std::nullopt, "Reifen"}};
  std::ostringstream out, err;
  // Someone else's edit came after the caller read the record: nothing is
  // written over it.
  ASSERT_EQ(fleetdata::SetItem(fleet.Path(), "AB1", {2, "05.05.2035", std::nullopt}, out, err), 0);
  const auto before = fixture::Snapshot(fleet.Path());
  EXPECT_EQ(fleetdata::SetItems(fleet.Path(), "AB1", changes, shown, out, err), fleetdata::kEditStale);
  EXPECT_NE(err.str().find("was changed since it was read"), std::string::npos) << err.str();
  EXPECT_EQ(fixture::Snapshot(fleet.Path()), before);

  // The same changes pass once the bytes are read again. The tax date from the edit in between
  // must survive, and item 7 lands at index 7 - 6 = 1 of the user fields.
  EXPECT_EQ(fleetdata::SetItems(fleet.Path(), "AB1", changes, record(), out, err), 0) << err.str();
  const scan::DeadlineRecord after = scan::DecodeDeadlineRecord(Bytes(record()));
  EXPECT_EQ(after.TaxDue.View(), "05.05.2035");
  EXPECT_EQ(after.RoadworthinessDue.View(), "01.01.2031");
  EXPECT_EQ(after.UserDue[1].View(), "02.02.2032");
  EXPECT_EQ(after.UserLabel[1].View(), "Reifen");

  // One refused change refuses them all.
  const std::string kept = record();
  // No bytes are given to compare with, so what stops this call is the second change: item 1
  // cannot be blank. Had the changes been written one by one, item 4 would now hold 01.01.2040.
  EXPECT_EQ(fleetdata::SetItems(fleet.Path(), "AB1",
                                {{4, "01.01.2040", std::nullopt}, {1, "-", std::nullopt}},
                                std::nullopt, out, err),
            1);
  EXPECT_EQ(record(), kept);
}

}  // namespace
