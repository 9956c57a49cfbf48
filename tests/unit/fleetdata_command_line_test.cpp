// fleetdata's command line: options in both GNU spellings, "--", each
// command's own help, DIR left out of every command, ITEM by label, and
// what a failed standard output does to an edit and to a listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/fleet_writer.h"
#include "support/fleet_fixture.h"

namespace {

// The fleetdata program run from inside a folder.
fixture::Ran RunIn(const std::string& folder, const std::vector<std::string>& args) {
  // `env -C` changes the directory for the child alone; the test process keeps its own, so tests
  // in one binary don't disturb each other.
  return fixture::RunFleetdata(args, "", {"env", "-C", folder});
}

// Edits are checked by reading the folder back through the program's own export, so a test sees
// what a user would see and not the bytes of the files.
std::string Exported(const std::string& folder) {
  const fixture::Ran ran = fixture::RunFleetdata({"export", folder});
  // gtest's ASSERT macros need a function that returns void, so a failed export is recorded here
  // and the caller goes on with whatever was printed.
  EXPECT_EQ(ran.Status, 0) << ran.Err;
  return ran.Out;
}

TEST(FleetdataCommandLineTest, OptionValuesInBothSpellingsAndAfterTheArguments) {
  fixture::FleetFolder folder;
  fleetdata::VehicleRow row = fixture::QuietVehicle("AB1");
  row.ServiceDue = fleetdata::DateAfter(console::Today(), 10);
  folder.Write({row});

  // Due in 10 days: inside the default window, outside a window of 5.
  const fixture::Ran plain = fixture::RunFleetdata({"due", folder.Path()});
  // This run is the control: unless AB1 is listed by default, its absence in the runs below would
  // prove nothing about the option.
  ASSERT_NE(plain.Out.find("AB1"), std::string::npos) << plain.Out << plain.Err;
  const fixture::Ran separate = fixture::RunFleetdata({"due", folder.Path(), "--within", "5"});
  EXPECT_EQ(separate.Out.find("AB1"), std::string::npos) << separate.Out;
  // The three other ways to give the same option are measured against the `separate` run: status
  // and whole output must be equal, so neither the spelling nor the place of the option may
  // matter.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"due", folder.Path(), "--within=5"},
        std::vector<std::string>{"due", "--within=5", folder.Path()},
        std::vector<std::string>{"due", "--within", "5", folder.Path()}}) {
    const fixture::Ran ran = fixture::RunFleetdata(args);
    EXPECT_EQ(ran.Status, separate.Status) << args[2];
    EXPECT_EQ(ran.Out, separate.Out) << args[2];
  }
  // An empty value is a value, and refused as one.
  EXPECT_EQ(fixture::RunFleetdata({"due", folder.Path(), "--within="}).Status, 2);

  // The label in the "=" spelling keeps every byte after the first "=".
  ASSERT_EQ(fixture::RunFleetdata({"set", folder.Path(), "AB1", "6", "--label=a=b"}).Status, 0);
  // The comma on each side pins the whole field: a split at the last "=" would leave just "b" and
  // fail here.
  EXPECT_NE(Exported(folder.Path()).find(",a=b,"), std::string::npos);
}

TEST(FleetdataCommandLineTest, DoubleDashLetsAVehicleNamedLikeAnOptionBeEdited) {
  fixture::FleetFolder folder;
  folder.Write({fixture::QuietVehicle("-x"), fixture::QuietVehicle("AB1")});

  // Without "--" the vehicle's name is taken for an option. The complete error text is compared,
  // so the hint on its second line is held fixed too.
  const fixture::Ran refused =
      fixture::RunFleetdata({"set", folder.Path(), "-x", "1", "01.02.2030"});
  EXPECT_EQ(refused.Status, 2);
  EXPECT_EQ(refused.Err, "fleetdata: set: unknown option -x\nTry 'fleetdata --help'.\n");

  const fixture::Ran set =
      fixture::RunFleetdata({"set", folder.Path(), "--", "-x", "1", "01.02.2030"});
  ASSERT_EQ(set.Status, 0) << set.Err;
  // Item 1 is the first column after the name, so the new date must directly follow "-x,".
  EXPECT_NE(Exported(folder.Path()).find("-x,01.02.2030,"), std::string::npos);
  // After "--" even "--help" is an argument: a vehicle of that name is not listed.
  EXPECT_EQ(fixture::RunFleetdata({"remove", folder.Path(), "--", "--help"}).Status, 1);

  // Here "--" stands before DIR, which shows that it may come first and that the folder after it
  // is still recognised.
  const fixture::Ran removed = fixture::RunFleetdata({"remove", "--", folder.Path(), "-x"});
  ASSERT_EQ(removed.Status, 0) << removed.Err;
  EXPECT_EQ(Exported(folder.Path()).find("-x"), std::string::npos);
}

TEST(FleetdataCommandLineTest, EachCommandsHelpIsItsPartOfTheWholeHelp) {
  const fixture::Ran whole = fixture::RunFleetdata({"--help"});
  ASSERT_EQ(whole.Status, 0);
  // The list is written out by hand, so a new command is covered here once its name is added.
  const char* commands[] = {"edit", "show",   "export", "make", "demo", "set",
                            "add",  "remove", "check",  "due",  "ics"};
  for (const char* command : commands) {
    // Help wins wherever it stands, even beside arguments that are wrong.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, std::vector<std::string>{command, "-h"},
          std::vector<std::string>{"help", command},
          std::vector<std::string>{command, "a", "b", "c", "d", "e", "--help"}}) {
      const fixture::Ran ran = fixture::RunFleetdata(args);
      EXPECT_EQ(ran.Status, 0) << command;
      EXPECT_EQ(ran.Err, "") << command;
      const std::string usage = "Usage:\n  fleetdata " + std::string(command) + " ";
      // This must stop the test on a mismatch: it also proves the output long enough for the
      // `substr(7)` below, which would throw on a shorter text.
      ASSERT_EQ(ran.Out.substr(0, usage.size()), usage) << ran.Out;
      // "Usage:\n" is 7 characters. What follows that heading must occur word for word in the
      // whole help, so the two texts cannot drift apart.
      EXPECT_NE(whole.Out.find(ran.Out.substr(7)), std::string::npos) << ran.Out;
    }
  }
  const fixture::Ran unknown = fixture::RunFleetdata({"help", "frob"});
  EXPECT_EQ(unknown.Status, 2);
  EXPECT_EQ(unknown.Err, "fleetdata: unknown command \"frob\"\nTry 'fleetdata --help'.\n");
}

TEST(FleetdataCommandLineTest, EditsWithoutDirWorkOnTheCurrentFolder) {
  fixture::FleetFolder here, other;
  here.Write({fixture::QuietVehicle("AB1")});
  // Both folders hold the same vehicle, so an edit that went to the wrong one would still succeed;
  // the comparison with `before` is what exposes it.
  other.Write({fixture::QuietVehicle("AB1")});
  const std::string before = Exported(other.Path());
  const std::string d = "01.02.2030";

  struct Case {
    std::vector<std::string> Args;
    std::string Expected;  // a line of the current folder's export afterwards
  };
  // The cases run in order on one folder and build on each other: removing NEW1 needs the earlier
  // add. A vehicle given four dates has an empty fifth, hence the ",," at the end of NEW1's text.
  const Case cases[] = {
      {{"set", "AB1", "2", d}, "AB1,31.12.2099," + d + ","},
      {{"set", "AB1", "6", "--label", "Reifen"}, ",Reifen,"},
      {{"add", "NEW1", d, d, d, d}, "NEW1," + d + "," + d + "," + d + "," + d + ",,"},
      {{"add", "NEW2", d, d, d, d, d, "-", "-", "-", d}, "NEW2," + d + "," + d},
      {{"remove", "NEW1"}, "NEW2,"},
  };
  for (const Case& c : cases) {
    const fixture::Ran ran = RunIn(here.Path(), c.Args);
    ASSERT_EQ(ran.Status, 0) << c.Args[0] << ": " << ran.Err;
    EXPECT_NE(Exported(here.Path()).find(c.Expected), std::string::npos) << c.Args[0];
  }
  // NEW2 was already there before the removal, so the last case's expected text cannot show that
  // NEW1 went; this line does.
  EXPECT_EQ(Exported(here.Path()).find("NEW1"), std::string::npos);
  EXPECT_EQ(Exported(other.Path()), before);

  // The same edits with DIR given reach that folder and no other.
  const std::string now_here = Exported(here.Path());
  // These edits take a slightly different route to the same end: AB1 changed, NEW2 added, and one
  // more vehicle added and removed again. That is why the two exports can be compared whole.
  const std::vector<std::vector<std::string>> with_dir = {
      {"set", other.Path(), "AB1", "2", d},
      {"set", other.Path(), "AB1", "6", "--label", "Reifen"},
      {"add", other.Path(), "NEW2", d, d, d, d, d, "-", "-", "-", d},
      {"add", other.Path(), "NEW3", d, d, d, d},
      {"remove", other.Path(), "NEW3"},
  };
  for (const auto& args : with_dir) {
    const fixture::Ran ran = RunIn(here.Path(), args);
    ASSERT_EQ(ran.Status, 0) << args[0] << ": " << ran.Err;
  }
  EXPECT_EQ(Exported(other.Path()), now_here);
  // The program ran from inside `here` throughout, so an edit that ignored DIR would show up as a
  // change in this folder.
  EXPECT_EQ(Exported(here.Path()), now_here);
}

TEST(FleetdataCommandLineTest, ReadingCommandsWithoutDirReadTheCurrentFolder) {
  fixture::FleetFolder here;
  here.Write({fixture::QuietVehicle("AB1")});
  for (const char* command : {"show", "export", "check", "due", "ics"}) {
    const fixture::Ran in = RunIn(here.Path(), {command});
    // Each command runs twice on the same folder, once from inside it and once with the path
    // given. The statuses must agree for all five; the text is compared for export alone.
    const fixture::Ran given = fixture::RunFleetdata({command, here.Path()});
    EXPECT_EQ(in.Status, given.Status) << command;
    EXPECT_EQ(in.Status, 0) << command << ": " << in.Err;
    if (std::string(command) == "export") {
      EXPECT_EQ(in.Out, given.Out);
    }
  }
  // demo writes a fleet where it stands, so it gets a folder of its own into which nothing has
  // been written.
  fixture::FleetFolder empty;
  const fixture::Ran demo = RunIn(empty.Path(), {"demo"});
  ASSERT_EQ(demo.Status, 0) << demo.Err;
  EXPECT_NE(Exported(empty.Path()).find("HH-AB12"), std::string::npos);
}

}  // namespace

// The date field of item 1 to 9 in a vehicle's line of the export.
std::string ExportedDue(const std::string& folder, const std::string& vehicle, int item) {
  const std::string csv = Exported(folder);
  // The leading line break and the closing comma keep "AB1" from matching inside a longer name. It
  // also means that the vehicle's line cannot be the first of the export.
  const std::size_t start = csv.find("\n" + vehicle + ",");
  // Failures come back as text that equals no date, so the caller's comparison fails and prints
  // the reason.
  if (start == std::string::npos) return "(no line for " + vehicle + ")";
  std::vector<std::string> fields{""};
  // `start` is the line break before the line, so reading begins one past it. Fields are split at
  // each comma with no regard to quotes, so the vehicle's values must hold no comma.
  for (std::size_t i = start + 1; i < csv.size() && csv[i] != '\n'; ++i) {
    if (csv[i] == ',') {
      fields.emplace_back();
    } else {
      fields.back() += csv[i];
    }
  }
  // Column 0 is the name and items 1 to 5 have one date column each. Items 6 to 9 have a label
  // followed by a date, so item 6 is column 5 + 2 * 1 = 7 and item 9 is column 5 + 2 * 4 = 13.
  const std::size_t column = item <= 5 ? item : 5 + 2 * (item - 5);
  return column < fields.size() ? fields[column] : "(short line)";
}

fleetdata::VehicleRow LabelledVehicle(std::string name) {
  fleetdata::VehicleRow row = fixture::QuietVehicle(std::move(name));
  // The four labels belong to items 6 to 9; the third is empty, so item 8 has no label to be found
  // by.
  row.UserLabel = {"Reifen", "Fahrtenbuch", "", "Gr\x81n"};  // rows hold CP437: "Grün"
  return row;
}

TEST(FleetdataCommandLineTest, ItemByNumberOrByAnyCaseOfItsLabel) {
  const std::pair<const char*, int> cases[] = {
      {"4", 4},           {"T\xC3\xBCv", 4},  // Tüv
      {"tuev", 4},        {"T\xC3\x9CV", 4},  // TÜV
      {"haftplicht", 1},  {"KFZ-STEUER", 2}, {"reifen", 6},
      {"FAHRTENBUCH", 7}, {"gruen", 9},      {"GR\xC3\x9CN", 9},  // GRÜN
  };
  // Each case starts from a fresh folder, so a date set by an earlier case cannot pass for the
  // result of a later one.
  for (const auto& [item, number] : cases) {
    fixture::FleetFolder folder;
    folder.Write({LabelledVehicle("AB1")});
    const fixture::Ran ran =
        fixture::RunFleetdata({"set", folder.Path(), "AB1", item, "02.03.2030"});
    ASSERT_EQ(ran.Status, 0) << item << ": " << ran.Err;
    // The date is looked for in the expected item's own column; a label resolved to another item
    // would leave this column as it was.
    EXPECT_EQ(ExportedDue(folder.Path(), "AB1", number), "02.03.2030") << item;
  }
  // A label names the item whose label --label then changes.
  fixture::FleetFolder folder;
  folder.Write({LabelledVehicle("AB1")});
  ASSERT_EQ(
      fixture::RunFleetdata({"set", folder.Path(), "AB1", "REIFEN", "--label", "Winter"}).Status,
      0);
  EXPECT_NE(Exported(folder.Path()).find(",Winter,"), std::string::npos);
  // The old label must be gone, which shows that the text was replaced and that the new one was
  // not given to another item.
  EXPECT_EQ(Exported(folder.Path()).find("Reifen"), std::string::npos);
}

TEST(FleetdataCommandLineTest, ItemThatNamesNoneOrSeveralIsRefusedWithTheChoices) {
  fixture::FleetFolder folder;
  fleetdata::VehicleRow twice = LabelledVehicle("TWICE");
  // Index 2 is item 8, since the labels begin at item 6. \x9A is the capital Ü of CP437, so the
  // two labels differ in case alone and "tuev" fits both.
  twice.UserLabel[2] = "T\x9AV";  // item 8 "TÜV" beside the fixed "Tüv"
  folder.Write({LabelledVehicle("AB1"), twice});
  // Taken before the first refusal and compared after the last, so the whole run of cases must
  // leave the folder as it was.
  const auto before = fixture::Snapshot(folder.Path());

  struct Case {
    std::vector<std::string> Args;  // after "set DIR"
    int Status;
    std::string Message;
  };
  // A label that fits no item or two is status 1, because the vehicle's own labels have to be
  // consulted first. A number outside 1 to 9 is wrong whatever the fleet holds, so it is status 2
  // like other bad command lines.
  const Case cases[] = {
      {{"AB1", "Bremsen", "01.01.2030"},
       1,
       "fleetdata set: no item is labelled \"Bremsen\"; the items are 1 Haftplicht, 2 KFZ-Steuer, "
       "3 Asu, 4 T\xC3\xBCv, 5 Inspektion, 6 Reifen, 7 Fahrtenbuch, 8 (no label), 9 Gr\xC3\xBCn; "
       "nothing changed\n"},
      {{"TWICE", "tuev", "01.01.2030"},
       1,
       "fleetdata set: \"tuev\" labels items 4 T\xC3\xBCv and 8 T\xC3\x9CV; give its number; "
       "nothing changed\n"},
      // Without the vehicle's file only the fixed labels can answer.
      {{"ZZ9", "reifen", "01.01.2030"}, 1, "their labels could not be read: no vehicle \"ZZ9\""},
      // A typed escape is shown escaped, never sent to the terminal.
      {{"AB1", "\x1b]0;x\x07", "01.01.2030"}, 1, "\"\\x1B]0;x\\x07\""},
      {{"AB1", "0", "01.01.2030"}, 2, "ITEM is a number from 1 to 9 or an item's label, not \"0\""},
      {{"AB1", "10", "01.01.2030"}, 2, "not \"10\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"set", folder.Path()};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const fixture::Ran ran = fixture::RunFleetdata(args);
    EXPECT_EQ(ran.Status, c.Status) << c.Args[1];
    // A message that ends in a line break is a complete one and is compared whole; the others are
    // fragments that need only occur in the error text.
    if (c.Status == 1 && c.Message.ends_with("\n")) {
      EXPECT_EQ(ran.Err, c.Message);
    } else {
      EXPECT_NE(ran.Err.find(c.Message), std::string::npos) << ran.Err;
    }
    // Checked for each case, because every one of these messages may repeat what was typed.
    EXPECT_EQ(ran.Err.find('\x1b'), std::string::npos);
    EXPECT_EQ(ran.Out, "");
  }
  EXPECT_EQ(fixture::Snapshot(folder.Path()), before);
}

TEST(FleetdataCommandLineTest, AFailedStandardOutputLosesTheMessageNotTheEdit) {
  // Writes to /dev/full fail as if the disk were full; on a system without that device there is
  // nothing to test with.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full on this machine";
  // The words after the script become `$0`, the program, and `$@`, its arguments. `exec` replaces
  // the shell, so the status is the program's own.
  const std::vector<std::string> full = {"sh", "-c", "exec \"$0\" \"$@\" > /dev/full"};
  // With descriptor 1 closed, the next file the program opens can receive that number, and a
  // message printed then would land inside it. The comparison with the twin folder below would
  // reveal this.
  const std::vector<std::string> closed = {"sh", "-c", "exec \"$0\" \"$@\" >&-"};
  const std::string d = "01.02.2030";
  const std::string csv = "AB1," + d + "," + d + "," + d + "," + d + "\n";

  struct Case {
    std::vector<std::string> Args;  // after the command's DIR
    int Status;
    const char* Message;
    bool Changes;
  };
  // An edit that was carried out exits 0 even though its message is lost, since a caller would
  // otherwise repeat it. Where the output is the whole result, as for help and listings, losing it
  // is status 1. A refused edit keeps its own reason and changes nothing.
  const Case cases[] = {
      {{"set", "AB1", "2", d},
       0,
       "set: done, but cannot write to standard output (its message is lost)\n",
       true},
      {{"add", "NEW1", d, d, d, d},
       0,
       "add: done, but cannot write to standard output (its message is lost)\n",
       true},
      {{"remove", "AB1"},
       0,
       "remove: done, but cannot write to standard output (its message is lost)\n",
       true},
      {{"set", "AB1", "2", "31.02.2030"}, 1, "not a day of the calendar", false},
      {{"set", "--help"}, 1, "fleetdata: cannot write to standard output\n", false},
      {{"show"}, 1, "fleetdata: cannot write to standard output\n", false},
      {{"export"}, 1, "fleetdata: cannot write to standard output\n", false},
      {{"ics"}, 1, "fleetdata: cannot write to standard output\n", false},
  };
  for (const auto& wrapper : {full, closed}) {
    for (const Case& c : cases) {
      fixture::FleetFolder folder;
      folder.Write({fixture::QuietVehicle("AB1")});
      const auto before = fixture::Snapshot(folder.Path());
      // DIR goes between the command and the rest, so {"set", "AB1", ...} becomes "set DIR AB1
      // ...".
      std::vector<std::string> args{c.Args[0], folder.Path()};
      args.insert(args.end(), c.Args.begin() + 1, c.Args.end());
      const fixture::Ran ran = fixture::RunFleetdata(args, "", wrapper);
      EXPECT_EQ(ran.Status, c.Status) << wrapper[2] << " " << c.Args[0] << ": " << ran.Err;
      EXPECT_NE(ran.Err.find(c.Message), std::string::npos) << ran.Err;
      EXPECT_EQ(fixture::Snapshot(folder.Path()) != before, c.Changes) << c.Args[0];
      // The same edit, byte for byte, as with a working standard output.
      fixture::FleetFolder twin;
      // The twin starts from the same vehicle and gets the same command without the wrapper. For
      // refusals and listings both folders simply stay as they were.
      twin.Write({fixture::QuietVehicle("AB1")});
      args[1] = twin.Path();
      fixture::RunFleetdata(args);
      EXPECT_EQ(fixture::Snapshot(folder.Path()), fixture::Snapshot(twin.Path())) << c.Args[0];
    }
    // make writes a new fleet: made, exit 0, the message's loss said.
    fixture::FleetFolder parent;
    const std::string made = parent.File("made");
    const fixture::Ran ran = fixture::RunFleetdata({"make", made}, csv, wrapper);
    EXPECT_EQ(ran.Status, 0) << ran.Err;
    EXPECT_NE(
        ran.Err.find("make: done, but cannot write to standard output (its message is lost)\n"),
        std::string::npos);
    // The input line has four dates, so item 4 is the last of them; finding it shows that the line
    // was taken in up to its end.
    EXPECT_EQ(ExportedDue(made, "AB1", 4), d);
  }
}
