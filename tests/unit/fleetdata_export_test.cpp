// export, then make of what it wrote: byte for byte the same fleet unless
// export named what the CSV cannot carry. Through the real programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fleetdata/fleet_writer.h"
#include "support/fleet_fixture.h"

namespace {

// The labels hold what a CSV can lose: a comma, quotes, a semicolon, outer spaces, a leading # and
// the CP437 bytes 01 7F CD. Dates made of spaces, ten in ServiceDue and three in the last user
// date, differ in bytes from empty ones and must come back as spaces.
fleetdata::VehicleRow Varied(std::string name) {
  auto row = fixture::QuietVehicle(std::move(name));
  row.LiabilityDue = "29.02.2024";
  row.ServiceDue = "          ";
  row.UserLabel = {"Reifen, vorn", " \"q\";x ", "\x01\x7F\xCD", "#1"};
  row.UserDue = {"01.05.2025", "", "02.05.2025", "   "};
  return row;
}

// The varied fleet with one change made to its files.
struct Case {
  const char* name;
  std::function<void(fixture::FleetFolder&)> damage;
  const char* note;  // what export says; "" for nothing
};

void WriteBase(fixture::FleetFolder& folder) {
  // This vehicle is in the list only, so the round trip also has to keep a missing file missing.
  auto nofile = fixture::QuietVehicle("NOFILE");
  nofile.HasDeadlineFile = false;
  folder.Write({Varied("AB1"), Varied("S\x81" "d-3"), nofile});
}

// Rewrites AB1.Trm with a change to its bytes.
std::function<void(fixture::FleetFolder&)> Patched(std::function<void(std::string&)> change) {
  // change is captured by value because the closure outlives this call. The record is built anew
  // and replaces the whole file, so it differs from the one of WriteBase in the patched bytes
  // alone.
  return [change](fixture::FleetFolder& folder) {
    std::string bytes = fixture::DeadlineBytes(Varied("AB1"));
    change(bytes);
    folder.WriteRaw("AB1.Trm", bytes);
  };
}

// The folder is known only when the case runs, so its path is put in after the command word: set,
// DIR, AB1, 8, -. That needs at least one argument. A failed ASSERT leaves only the lambda, and
// the test goes on.
std::function<void(fixture::FleetFolder&)> Ran(std::vector<std::string> args) {
  return [args](fixture::FleetFolder& folder) {
    std::vector<std::string> full = args;
    full.insert(full.begin() + 1, folder.Path());
    const fixture::Ran ran = fixture::RunFleetdata(full);
    ASSERT_EQ(ran.Status, 0) << ran.Err;
  };
}

TEST(FleetdataExportTest, MakeOfAnExportIsByteIdenticalWhereExportNamesNothing) {
  // Patched offsets follow the record: liability at 0, tax at 11, label 1 at 107, with a length
  // byte before each text. So 12 is the first character of the tax date, and 109 the second of
  // "Reifen, vorn". The 1.3.2024 case writes 1 + 8 + 2 = 11 bytes, which keeps the field's size,
  // and byte 60 falls within 55 to 106.
  const std::vector<Case> cases = {
      {"as written", [](fixture::FleetFolder&) {}, ""},
      {"a shorter label by set", Ran({"set", "AB1", "6", "--label", "Öl"}),
       "vehicle \"AB1\": label 1 \"Öl\": the bytes after its text (to its capacity of 13) are "
       "not in the CSV"},
      {"a blanked date by set", Ran({"set", "AB1", "8", "-"}),
       "vehicle \"AB1\": due 3 \"\": the bytes after its text"},
      {"a date as D.M.YYYY", Patched([](std::string& b) { b.replace(0, 11, std::string("\x08" "1.3.2024\0\0", 11)); }),
       "liability \"1.3.2024\": make stores it as \"01.03.2024\""},
      {"a date make refuses", Patched([](std::string& b) { b.replace(12, 10, "31.02.2024"); }),
       "tax \"31.02.2024\": make refuses it: \"31.02.2024\" is not a day of the calendar"},
      {"byte 0 in a label", Patched([](std::string& b) { b[109] = '\0'; }),
       "label 1 \"R\\x00ifen, vorn\": make stores it as \"R ifen, vorn\""},
      {"a length byte above the capacity", Patched([](std::string& b) { b[107] = 14; }),
       "its length byte says 14, above its capacity of 13"},
      {"other data", Patched([](std::string& b) { b[60] = 'x'; }),
       "1 vehicle keeps other data at bytes 55-106"},
      {"bytes after the record",
       Patched([](std::string& b) { b += "tail"; }), "holds 4 bytes after the record"},
      {"one byte after the record",
       Patched([](std::string& b) { b += 't'; }), "holds 1 byte after the record"},
      {"bytes after a name in the list",
       [](fixture::FleetFolder& f) {
         std::string list = fleetdata::EncodeVehicleList({"AB1", "S\x81" "d-3", "NOFILE"});
         // The first record has its length at 0, AB1 at 1 to 3 and unused bytes at 4 to 8, so
         // index 5 changes no name.
         list[5] = 'z';
         f.WriteRaw("Fahrzeug.Dat", list);
       },
       "vehicle \"AB1\": its record in Fahrzeug.Dat holds bytes after the name"},
      {"a deadline file in other letter case",
       [](fixture::FleetFolder& f) {
         std::filesystem::rename(f.File("AB1.Trm"), f.File("ab1.TRM"));
       },
       "its deadline file is named ab1.TRM; make names it AB1.Trm"},
      {"the list in other letter case",
       [](fixture::FleetFolder& f) {
         std::filesystem::rename(f.File("Fahrzeug.Dat"), f.File("FAHRZEUG.DAT"));
       },
       "the list is named FAHRZEUG.DAT; make names it Fahrzeug.Dat"},
      {"names equal in DOS spelling",
       [](fixture::FleetFolder& f) {
         f.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"AB1", "S\x81" "d-3", "ab1"}));
       },
       "vehicle \"ab1\": make refuses it: the same name in DOS spelling as vehicle 1"},
      {"a third name equal in DOS spelling",
       [](fixture::FleetFolder& f) {
         // The note has to point to vehicle 1, the first with this name, and not to the ab1 just
         // before.
         f.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"AB1", "S\x81" "d-3", "ab1", "aB1"}));
       },
       "vehicle \"aB1\": make refuses it: the same name in DOS spelling as vehicle 1"},
      {"several files answer",
       [](fixture::FleetFolder& f) {
         // Neither AB1.Trm nor AB1.TRM matches Ab1 letter for letter, so the spelling does not
         // decide between them.
         f.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"Ab1", "S\x81" "d-3", "NOFILE"}));
         f.WriteRaw("AB1.TRM", fixture::DeadlineBytes(Varied("AB1")));
       },
       "vehicle \"Ab1\": several files answer to its name"},
      {"an incomplete list record",
       [](fixture::FleetFolder& f) {
         f.WriteRaw("Fahrzeug.Dat",
                    fleetdata::EncodeVehicleList({"AB1", "S\x81" "d-3", "NOFILE"}) + "\x02");
       },
       "ends in an incomplete record of 1 byte"},
      {"no vehicle",
       [](fixture::FleetFolder& f) { f.WriteRaw("Fahrzeug.Dat", ""); },
       "the list names no vehicle; make refuses a CSV without one"},
  };
  // Commas, then semicolons with a byte order mark, then tabs with ISO dates. make is given none
  // of these options below, so it has to recognise the form from the CSV itself.
  const std::vector<std::vector<std::string>> forms = {
      {}, {"--separator", ";", "--bom"}, {"--separator", "tab", "--iso-dates"}};
  for (const Case& c : cases) {
    for (const auto& form : forms) {
      const std::string shown = std::string(c.name) + (form.empty() ? "" : " " + form[1]);
      fixture::FleetFolder folder;
      WriteBase(folder);
      c.damage(folder);
      std::vector<std::string> args = {"export", folder.Path()};
      args.insert(args.end(), form.begin(), form.end());
      const fixture::Ran exported = fixture::RunFleetdata(args);
      EXPECT_EQ(exported.Status, 0) << shown << ": " << exported.Err;
      fixture::FleetFolder parent;
      const fixture::Ran made =
          fixture::RunFleetdata({"make", parent.File("copy")}, exported.Out);
      if (*c.note == 0) {
        EXPECT_EQ(exported.Err, "") << shown;
        EXPECT_EQ(made.Status, 0) << shown << ": " << made.Err;
        EXPECT_EQ(fixture::Snapshot(parent.File("copy")), fixture::Snapshot(folder.Path()))
            << shown;
      } else {
        EXPECT_NE(exported.Err.find(c.note), std::string::npos) << shown << ": " << exported.Err;
        // What export did not name, the other vehicle, comes back as it was.
        if (made.Status == 0) {
          const std::string other = "S\xC3\xBC" "d-3.Trm";
          EXPECT_EQ(fixture::Snapshot(parent.File("copy")).at(other),
                    fixture::Snapshot(folder.Path()).at(other))
              << shown;
        }
      }
    }
  }
}

// A deadline file that cannot be read is named and makes export fail.
TEST(FleetdataExportTest, AnUnreadableDeadlineFileFailsTheExport) {
  fixture::FleetFolder folder;
  WriteBase(folder);
  // One byte short of the 207 a record needs, the closest size that must be refused.
  folder.WriteRaw("AB1.Trm", std::string(206, 'x'));
  const fixture::Ran exported = fixture::RunFleetdata({"export", folder.Path()});
  EXPECT_EQ(exported.Status, 1);
  EXPECT_NE(exported.Err.find("vehicle \"AB1\": deadline file has 206 bytes, less than a record of "
                              "207; written as a vehicle without a deadline file"),
            std::string::npos)
      << exported.Err;
}

// Vehicles one after another with the same field bytes, or the same text
// and other bytes around it: each is named for what its own record holds.
TEST(FleetdataExportTest, EachVehicleIsNamedForItsOwnFieldBytes) {
  struct Row {
    const char* name;
    std::function<void(std::string&)> change;
    const char* note;  // what export says of the vehicle; "" for nothing
  };
  const auto none = [](std::string&) {};
  // The label starts at 107 with length 2, so its text ends at 109 and byte 111 is leftover.
  const auto after_label = [](std::string& b) { b[111] = 'x'; };  // label 1 is "\x99l"
  // One above a date's capacity of 10. The ten characters are untouched, so the note still shows
  // the full date.
  const auto long_date = [](std::string& b) { b[0] = 11; };
  // Equal neighbours stand side by side, with plain vehicles between and after them. A finding
  // carried over from the vehicle before would name V4 or V7, and one given only when the bytes
  // change would miss V3 or V6.
  const std::vector<Row> rows = {
      {"V1", none, ""},
      {"V2", after_label, "label 1 \"Öl\": the bytes after its text"},
      {"V3", after_label, "label 1 \"Öl\": the bytes after its text"},
      {"V4", none, ""},
      {"V5", long_date, "liability \"31.12.2099\": its length byte says 11"},
      {"V6", long_date, "liability \"31.12.2099\": its length byte says 11"},
      {"V7", none, ""},
  };
  fixture::FleetFolder folder;
  std::vector<fleetdata::VehicleRow> vehicles;
  for (const Row& row : rows) {
    vehicles.push_back(fixture::QuietVehicle(row.name));
    vehicles.back().UserLabel[0] = "\x99l";
  }
  folder.Write(vehicles);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string bytes = fixture::DeadlineBytes(vehicles[i]);
    rows[i].change(bytes);
    folder.WriteRaw(std::string(rows[i].name) + ".Trm", bytes);
  }
  const fixture::Ran exported = fixture::RunFleetdata({"export", folder.Path()});
  // Notes alone leave the status at 0.
  EXPECT_EQ(exported.Status, 0) << exported.Err;
  for (const Row& row : rows) {
    // The note is searched for joined straight to the name, so another vehicle's note cannot stand
    // in for it.
    const std::string named = "vehicle \"" + std::string(row.name) + "\": ";
    if (*row.note == 0) {
      EXPECT_EQ(exported.Err.find(named), std::string::npos) << row.name << ": " << exported.Err;
    } else {
      EXPECT_NE(exported.Err.find(named + row.note), std::string::npos) << row.name << ": " << exported.Err;
    }
    // The CSV carries the text alone, the same for every vehicle.
    EXPECT_NE(exported.Out.find(std::string(row.name) + ",31.12.2099,31.12.2099,31.12.2099,31.12.2099,,Öl,,,,,,,\n"),
              std::string::npos)
        << row.name << ": " << exported.Out;
  }
}

}  // namespace
