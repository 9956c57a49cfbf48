// fleetdata's command line: options in both GNU spellings, "--", each
// command's own help, and DIR left out of every command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/fleet_writer.h"
#include "support/fleet_fixture.h"

namespace {

// The fleetdata program run from inside a folder.
fixture::Ran RunIn(const std::string& folder, const std::vector<std::string>& args) {
  return fixture::RunFleetdata(args, "", {"env", "-C", folder});
}

std::string Exported(const std::string& folder) {
  const fixture::Ran ran = fixture::RunFleetdata({"export", folder});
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
  ASSERT_NE(plain.Out.find("AB1"), std::string::npos) << plain.Out << plain.Err;
  const fixture::Ran separate = fixture::RunFleetdata({"due", folder.Path(), "--within", "5"});
  EXPECT_EQ(separate.Out.find("AB1"), std::string::npos) << separate.Out;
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
  EXPECT_NE(Exported(folder.Path()).find(",a=b,"), std::string::npos);
}

TEST(FleetdataCommandLineTest, DoubleDashLetsAVehicleNamedLikeAnOptionBeEdited) {
  fixture::FleetFolder folder;
  folder.Write({fixture::QuietVehicle("-x"), fixture::QuietVehicle("AB1")});

  const fixture::Ran refused =
      fixture::RunFleetdata({"set", folder.Path(), "-x", "1", "01.02.2030"});
  EXPECT_EQ(refused.Status, 2);
  EXPECT_EQ(refused.Err, "fleetdata: set: unknown option -x\nTry 'fleetdata --help'.\n");

  const fixture::Ran set =
      fixture::RunFleetdata({"set", folder.Path(), "--", "-x", "1", "01.02.2030"});
  ASSERT_EQ(set.Status, 0) << set.Err;
  EXPECT_NE(Exported(folder.Path()).find("-x,01.02.2030,"), std::string::npos);
  // After "--" even "--help" is an argument: a vehicle of that name is not listed.
  EXPECT_EQ(fixture::RunFleetdata({"remove", folder.Path(), "--", "--help"}).Status, 1);

  const fixture::Ran removed = fixture::RunFleetdata({"remove", "--", folder.Path(), "-x"});
  ASSERT_EQ(removed.Status, 0) << removed.Err;
  EXPECT_EQ(Exported(folder.Path()).find("-x"), std::string::npos);
}

TEST(FleetdataCommandLineTest, EachCommandsHelpIsItsPartOfTheWholeHelp) {
  const fixture::Ran whole = fixture::RunFleetdata({"--help"});
  ASSERT_EQ(whole.Status, 0);
  const char* commands[] = {"show", "export", "make",  "demo", "set",
                            "add",  "remove", "check", "due",  "ics"};
  for (const char* command : commands) {
    // Help wins wherever it stands, even beside arguments that are wrong.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, std::vector<std::string>{command, "-h"},
          std::vector<std::string>{command, "a", "b", "c", "d", "e", "--help"}}) {
      const fixture::Ran ran = fixture::RunFleetdata(args);
      EXPECT_EQ(ran.Status, 0) << command;
      EXPECT_EQ(ran.Err, "") << command;
      const std::string usage = "Usage:\n  fleetdata " + std::string(command) + " ";
      ASSERT_EQ(ran.Out.substr(0, usage.size()), usage) << ran.Out;
      EXPECT_NE(whole.Out.find(ran.Out.substr(7)), std::string::npos) << ran.Out;
    }
  }
}

TEST(FleetdataCommandLineTest, EditsWithoutDirWorkOnTheCurrentFolder) {
  fixture::FleetFolder here, other;
  here.Write({fixture::QuietVehicle("AB1")});
  other.Write({fixture::QuietVehicle("AB1")});
  const std::string before = Exported(other.Path());
  const std::string d = "01.02.2030";

  struct Case {
    std::vector<std::string> Args;
    std::string Expected;  // a line of the current folder's export afterwards
  };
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
  EXPECT_EQ(Exported(here.Path()).find("NEW1"), std::string::npos);
  EXPECT_EQ(Exported(other.Path()), before);

  // The same edits with DIR given reach that folder and no other.
  const std::string now_here = Exported(here.Path());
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
  EXPECT_EQ(Exported(here.Path()), now_here);
}

TEST(FleetdataCommandLineTest, ReadingCommandsWithoutDirReadTheCurrentFolder) {
  fixture::FleetFolder here;
  here.Write({fixture::QuietVehicle("AB1")});
  for (const char* command : {"show", "export", "check", "due", "ics"}) {
    const fixture::Ran in = RunIn(here.Path(), {command});
    const fixture::Ran given = fixture::RunFleetdata({command, here.Path()});
    EXPECT_EQ(in.Status, given.Status) << command;
    EXPECT_EQ(in.Status, 0) << command << ": " << in.Err;
    if (std::string(command) == "export") {
      EXPECT_EQ(in.Out, given.Out);
    }
  }
  fixture::FleetFolder empty;
  const fixture::Ran demo = RunIn(empty.Path(), {"demo"});
  ASSERT_EQ(demo.Status, 0) << demo.Err;
  EXPECT_NE(Exported(empty.Path()).find("HH-AB12"), std::string::npos);
}

}  // namespace
