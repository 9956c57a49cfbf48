// fleetdata's edits in a shared folder: several at once, a hostile user
// swapping links, files with ACLs and attributes, a kill at any moment, a
// very large sparse file. Each runs the real program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fleetdata/fleet_edit.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"
#include "support/fleet_fixture.h"

namespace {

// Reads in binary, so the bytes come back unchanged. A file that cannot be opened gives "", the
// same as an empty one, so a caller that compares against "" learns nothing about existence.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Reads no more than `most` bytes, which lets a test look at the head of a 2 GiB file without
// loading it. The buffer is cut to `gcount()`, so a shorter file gives just what it holds.
std::string ReadAll(const std::string& path, std::size_t most) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(most, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(most));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Gives standard output only and drops the exit status. Commands whose error text matters add
// "2>&1" themselves, and a failed popen gives "".
std::string Shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

// The names of the folder's entries that a killed or failed edit could leave.
std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // A match of `rfind` at position 0 means that the name starts with the prefix.
    if (name.rfind(".fleetdata-", 0) == 0) found.push_back(name);
  }
  // A directory iterator has no fixed order. Sorting lets callers compare the result with a
  // literal list.
  std::sort(found.begin(), found.end());
  return found;
}

// Runs every command line at the same moment: each child waits on one pipe
// until all are forked. The exit codes, in order.
std::vector<int> RunAtOnce(const std::vector<std::vector<std::string>>& commands) {
  // The pipe is a starting gate to which nothing is ever written. A child's read returns 0 only
  // when every write end is closed, so each child closes its own copy first and the parent closes
  // the last one after the final fork.
  int gate[2];
  EXPECT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (const auto& args : commands) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(gate[1]);
      char byte;
      // Blocks until end of file on the gate, then falls through to the exec.
      while (::read(gate[0], &byte, 1) > 0) {
      }
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // execv wants `char*` entries but does not write to them, so the const_casts are harmless.
      // The strings belong to `args`, which lives until the process image is replaced.
      std::vector<char*> argv{const_cast<char*>(FLEETDATA_BINARY)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(FLEETDATA_BINARY, argv.data());
      ::_exit(127);
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  // The children are waited for in the order they were forked, so codes[i] belongs to commands[i]
  // whichever finishes first.
  std::vector<int> codes;
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as -1 and one whose exec failed as 127, so neither can pass
    // for the expected 0.
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

// A failed read is recorded as a test failure but does not stop the caller, which goes on with
// whatever `fleet` holds by then.
fleetdata::Fleet Read(const std::string& folder) {
  fleetdata::Fleet fleet;
  std::string error;
  EXPECT_TRUE(fleetdata::ReadFleet(folder, fleet, error)) << error;
  return fleet;
}

// Keeps the order of the list, which some tests rely on to see that a new vehicle went to the end.
std::vector<std::string> Names(const fleetdata::Fleet& fleet) {
  std::vector<std::string> names;
  for (const auto& vehicle : fleet.Vehicles) names.push_back(vehicle.Name.Str());
  return names;
}

// Gives the date of one item as text, copied out of the record, so the fleet passed in may be a
// temporary. A vehicle that is missing, or whose file was not read, gives "(no record)", which
// equals no date and so fails the comparison. The result of FindItem is dereferenced unchecked:
// pass only item numbers that it knows.
std::string Due(const fleetdata::Fleet& fleet, const std::string& name, int item) {
  for (const auto& vehicle : fleet.Vehicles) {
    if (vehicle.Name.Str() == name && vehicle.State == fleetdata::DeadlineFileState::Read) {
      return std::string(scan::DueField(vehicle.Record, *scan::FindItem(item)).View());
    }
  }
  return "(no record)";
}

// The common starting point: a list of AB1 and CD2, in this order, each with its deadline file.
// Later tests count on exactly two names and on item 4 being due 31.12.2099.
void TwoVehicles(fixture::FleetFolder& fleet) {
  fleet.Write({fixture::QuietVehicle("AB1"), fixture::QuietVehicle("CD2")});
}

// An edit reads a file, changes it and writes it back, so two that overlap could lose one change.
// Each scenario starts its commands together and then checks that the result holds all of them.
TEST(FleetdataEditsTest, EditsStartedAtTheSameMomentAreAllKept) {
  struct Scenario {
    const char* what;
    // The empty second argument of each command is the slot for the folder, which differs in every
    // round.
    std::vector<std::vector<std::string>> commands;  // DIR is filled in
    void (*check)(const fleetdata::Fleet&, const std::string& folder);
  };
  const std::vector<std::string> dates = {"01.01.2031", "02.02.2032", "03.03.2033", "04.04.2034"};
  const Scenario scenarios[] = {
      {"four sets on different items of one vehicle",
       {{"set", "", "AB1", "1", dates[0]},
        {"set", "", "AB1", "2", dates[1]},
        {"set", "", "AB1", "3", dates[2]},
        {"set", "", "AB1", "4", dates[3]}},
       [](const fleetdata::Fleet& f, const std::string&) {
         EXPECT_EQ(Due(f, "AB1", 1), "01.01.2031");
         EXPECT_EQ(Due(f, "AB1", 2), "02.02.2032");
         EXPECT_EQ(Due(f, "AB1", 3), "03.03.2033");
         EXPECT_EQ(Due(f, "AB1", 4), "04.04.2034");
       }},
      {"three adds",
       {{"add", "", "N1", dates[0], dates[0], dates[0], dates[0]},
        {"add", "", "N2", dates[1], dates[1], dates[1], dates[1]},
        {"add", "", "N3", dates[2], dates[2], dates[2], dates[2]}},
       [](const fleetdata::Fleet& f, const std::string&) {
         // The lock decides which add goes first, so the order of the new names is open and only
         // the set of them is compared.
         auto names = Names(f);
         std::sort(names.begin(), names.end());
         EXPECT_EQ(names, (std::vector<std::string>{"AB1", "CD2", "N1", "N2", "N3"}));
         // Reads one added record back, so that a name listed with another add's dates would show.
         EXPECT_EQ(Due(f, "N2", 4), "02.02.2032");
       }},
      {"an add and a remove",
       {{"add", "", "N1", dates[0], dates[0], dates[0], dates[0]},
        {"remove", "", "CD2", "--delete-file"}},
       [](const fleetdata::Fleet& f, const std::string& folder) {
         // Both orders end the same. Add first gives AB1, CD2, N1 and then AB1, N1; remove first
         // gives AB1 and then AB1, N1.
         EXPECT_EQ(Names(f), (std::vector<std::string>{"AB1", "N1"}));
         EXPECT_FALSE(std::filesystem::exists(folder + "/CD2.Trm"));
       }},
      {"sets of two vehicles",
       {{"set", "", "AB1", "4", dates[0]}, {"set", "", "CD2", "4", dates[1]}},
       [](const fleetdata::Fleet& f, const std::string&) {
         // The two sets touch different files, yet both must succeed although they ask for the
         // same folder at once.
         EXPECT_EQ(Due(f, "AB1", 4), "01.01.2031");
         EXPECT_EQ(Due(f, "CD2", 4), "02.02.2032");
       }},
  };
  for (const Scenario& scenario : scenarios) {
    // One round may happen to run the commands one after another. Repeating with a fresh folder
    // gives overlaps more chances to occur.
    for (int round = 0; round < 25; ++round) {
      fixture::FleetFolder fleet;
      TwoVehicles(fleet);
      auto commands = scenario.commands;
      for (auto& command : commands) command[1] = fleet.Path();
      const std::vector<int> codes = RunAtOnce(commands);
      // Every command must exit with 0: one that finds the folder taken has to wait its turn, not
      // fail.
      EXPECT_EQ(codes, std::vector<int>(commands.size(), 0)) << scenario.what;
      SCOPED_TRACE(std::string(scenario.what) + ", round " + std::to_string(round));
      scenario.check(Read(fleet.Path()), fleet.Path());
      EXPECT_TRUE(TemporaryFiles(fleet.Path()).empty());
      // Stops at the first bad round, since later ones would mostly repeat the same messages.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(FleetdataEditsTest, AnEditWaitsForAnotherAndGivesUpAfterItsTime) {
  fixture::FleetFolder fleet;
  TwoVehicles(fleet);
  // The lock is a flock on the folder itself. Such a lock belongs to the open file description, so
  // it also holds off SetItem, which runs here in the same process but opens the folder for
  // itself.
  const int held = ::open(fleet.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string before = ReadAll(fleet.File("AB1.Trm"));
  fleetdata::EditOptions options;
  // Short, because the first edit has to use up the whole wait before it gives up.
  options.LockWait = std::chrono::milliseconds(300);
  fleetdata::ItemChange change{4, "01.01.2031", std::nullopt};
  {
    std::ostringstream out, err;
    EXPECT_EQ(fleetdata::SetItem(fleet.Path(), "AB1", change, out, err, options), 1);
    // The user is told about the wait as well as the failure, so a long pause does not look like a
    // hang.
    EXPECT_NE(err.str().find("waiting for another edit of " + fleet.Path() + "\u2026"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("nothing changed"), std::string::npos) << err.str();
    EXPECT_EQ(ReadAll(fleet.File("AB1.Trm")), before);
  }
  // Let go while the edit waits: it goes on and is made.
  std::thread release([&] {
    // The delay gives SetItem time to meet the lock first. Closing the only descriptor of that
    // open then releases it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(held);
  });
  // Far longer than the 100 ms until the release, so a slow machine does not turn the wait into a
  // timeout.
  options.LockWait = std::chrono::seconds(10);
  std::ostringstream out, err;
  EXPECT_EQ(fleetdata::SetItem(fleet.Path(), "AB1", change, out, err, options), 0) << err.str();
  // The thread must be joined before it goes out of scope, since destroying a joinable thread ends
  // the program.
  release.join();
  EXPECT_EQ(Due(Read(fleet.Path()), "AB1", 4), "01.01.2031");
}

// Root could read any file that a link leads to, so a followed link would copy the secret into the
// shared folder. The test edits while another process keeps swapping the deadline file with such a
// link, then searches the folder for the secret.
TEST(FleetdataEditsTest, ALinkSwappedInDuringEditsNeverLetsRootReadAnotherFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the edit that must not follow is root's";
  fixture::FleetFolder secret_folder;
  // The marker is 12 characters long and replaces 12, so the length stays 300. That is more than
  // the 207 bytes of a record, so the file could be taken for one with extra data behind it.
  const std::string secret = std::string(300, 'S').replace(0, 12, "TOP-SECRET-1");
  secret_folder.WriteRaw("secret", secret);
  ASSERT_EQ(::chmod(secret_folder.File("secret").c_str(), 0600), 0);
  fixture::FleetFolder fleet;
  TwoVehicles(fleet);
  ASSERT_EQ(::symlink(secret_folder.File("secret").c_str(), fleet.File("bait").c_str()), 0);
  // The user's part: keeps exchanging the deadline file and the link.
  struct Swapper {
    // The fork happens while the object is built, so both processes own a Swapper: Pid is 0 in the
    // child and the child's id in the parent.
    pid_t Pid = ::fork();
    void Stop() {
      // Keeps the child, and a parent whose fork failed, from calling kill with 0 or -1, which
      // would signal a whole group or every process that can be reached.
      if (Pid <= 0) return;
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
      // Makes a second Stop do nothing, as when the destructor runs after the explicit call.
      Pid = 0;
    }
    // A failed ASSERT returns from the test early. The destructor then still ends the child, which
    // would otherwise loop forever.
    ~Swapper() { Stop(); }
  } swapper;
  if (swapper.Pid == 0) {
    // The child never leaves the loop below. RENAME_EXCHANGE swaps both names in one step, so
    // AB1.Trm always exists, as either the file or the link. The pauses run 0, 1919, 838
    // microseconds and so on, always below 3000.
    const int folder = ::open(fleet.Path().c_str(), O_RDONLY | O_DIRECTORY);
    // At uneven moments, so that edits are caught at every step of theirs.
    for (unsigned i = 0;; ++i) {
      ::renameat2(folder, "AB1.Trm", folder, "bait", RENAME_EXCHANGE);
      ::usleep(i * 7919 % 3000);
    }
  }
  int made = 0, refused = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::ostringstream out, err;
    // The dates alternate, so an edit that follows a successful one of the other date has a real
    // change to write.
    const std::string date = attempt % 2 ? "01.01.2031" : "02.02.2032";
    const int code = fleetdata::SetItem(fleet.Path(), "AB1", {4, date, std::nullopt}, out, err);
    made += code == 0;
    refused += code != 0;
    // Refused whenever the name was the link, or kept changing under the edit.
    ASSERT_TRUE(code == 0 || err.str().find("symbolic link") != std::string::npos ||
                err.str().find("kept changing") != std::string::npos)
        << err.str();
  }
  // The swapping must end before the folder is examined, or names could change kind between the
  // link check and the read.
  swapper.Stop();
  // Both outcomes have to occur. Without a success the edits were never really tried, and without
  // a refusal the link was never in the way.
  EXPECT_GT(made, 0);
  EXPECT_GT(refused, 0) << "the link was never met";
  std::cout << made << " edits made, " << refused << " refused\n";
  EXPECT_EQ(ReadAll(secret_folder.File("secret")), secret);
  for (const auto& entry : std::filesystem::directory_iterator(fleet.Path())) {
    // Opening the link would follow it to the secret and report a leak that did not happen. It may
    // carry either name by now, so its kind is tested and not its name.
    if (entry.is_symlink()) continue;
    EXPECT_EQ(ReadAll(entry.path()).find("TOP-SECRET"), std::string::npos) << entry.path();
  }
}

// An edit that puts a new file in place of the old one would cut a link or a hard link off from
// its partner. These cases expect a refusal with a reason and a folder that stays exactly as it
// was.
TEST(FleetdataEditsTest, LinksHardLinksAndOtherKindsAreRefusedAndNothingChanges) {
  struct Case {
    const char* what;
    void (*prepare)(fixture::FleetFolder&);
    std::vector<std::string> args;  // after DIR
    const char* message;
  };
  const Case cases[] = {
      {"a deadline file that is a link",
       [](fixture::FleetFolder& f) {
         // The link target is a relative name, so it resolves inside the same folder and leads to
         // a perfectly good file. The refusal is therefore about the link alone.
         std::filesystem::rename(f.File("AB1.Trm"), f.File("real"));
         std::filesystem::create_symlink("real", f.File("AB1.Trm"));
       },
       {"set", "AB1", "4", "01.01.2031"},
       "AB1.Trm is a symbolic link"},
      {"a hard-linked deadline file",
       [](fixture::FleetFolder& f) { std::filesystem::create_hard_link(f.File("AB1.Trm"), f.File("copy")); },
       {"set", "AB1", "4", "01.01.2031"},
       "AB1.Trm has 2 hard links"},
      {"a list that is a link, for add",
       [](fixture::FleetFolder& f) {
         std::filesystem::rename(f.File("Fahrzeug.Dat"), f.File("list"));
         std::filesystem::create_symlink("list", f.File("Fahrzeug.Dat"));
       },
       {"add", "N1", "01.01.2031", "01.01.2031", "01.01.2031", "01.01.2031"},
       "Fahrzeug.Dat is a symbolic link"},
      {"a hard-linked list, for remove",
       [](fixture::FleetFolder& f) { std::filesystem::create_hard_link(f.File("Fahrzeug.Dat"), f.File("copy")); },
       {"remove", "CD2"},
       "Fahrzeug.Dat has 2 hard links"},
      {"a deadline file that is a pipe",
       [](fixture::FleetFolder& f) {
         std::filesystem::remove(f.File("AB1.Trm"));
         // An ASSERT inside the lambda leaves only the lambda. The case would still run, with the
         // failure recorded.
         ASSERT_EQ(::mkfifo(f.File("AB1.Trm").c_str(), 0644), 0);
       },
       {"set", "AB1", "4", "01.01.2031"},
       "not a regular file"},
  };
  for (const Case& c : cases) {
    fixture::FleetFolder fleet;
    TwoVehicles(fleet);
    c.prepare(fleet);
    // Taken after `prepare`, so the comparison covers only what the command did.
    const auto before = fixture::Snapshot(fleet.Path());
    // The folder goes in after the command word: {"set", "AB1", ...} becomes set DIR AB1 and so
    // on.
    std::vector<std::string> args{c.args[0], fleet.Path()};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const fixture::Ran ran = fixture::RunFleetdata(args);
    EXPECT_EQ(ran.Status, 1) << c.what << ": " << ran.Err;
    EXPECT_NE(ran.Err.find(c.message), std::string::npos) << c.what << ": " << ran.Err;
    EXPECT_EQ(fixture::Snapshot(fleet.Path()), before) << c.what;
  }
}

// A file that replaces another starts with its own metadata, so ACLs and attributes survive only
// if the edit carries them over. This is checked for root and for the unprivileged owner, who has
// fewer rights to set them.
TEST(FleetdataEditsTest, SetKeepsAclsAndExtendedAttributesAsRootAndAsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as root and as another owner";
  if (std::system("setfacl --version >/dev/null 2>&1 && setfattr --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "setfacl and setfattr (packages acl, attr) are missing";
  }
  struct Case {
    const char* who;
    // Put in front of the fleetdata command line. An empty wrapper runs it as the current user,
    // which is root here.
    std::vector<std::string> wrapper;
  };
  const Case cases[] = {
      {"root", {}},
      {"the owner", {"setpriv", "--reuid=4251", "--regid=4251", "--clear-groups"}},
  };
  for (const Case& c : cases) {
    fixture::FleetFolder fleet;
    TwoVehicles(fleet);
    const std::string file = fleet.File("AB1.Trm");
    // The owner needs the folder too, since making and renaming files takes write permission on
    // the folder, not on the file.
    ASSERT_EQ(::chown(fleet.Path().c_str(), 4251, 4251), 0);
    ASSERT_EQ(::chown(file.c_str(), 4251, 4251), 0);
    // Uses a named user, a named group, a text value and a binary value with zero bytes, so that a
    // copy which treats values as C strings would be noticed.
    const std::string set = "setfacl -m u:4252:rw,g:4253:r '" + file + "' && setfattr -n user.office -v 'room 2' '" +
                            file + "' && setfattr -n user.blob -v 0x00ff00 '" + file + "'";
    ASSERT_EQ(std::system(set.c_str()), 0);
    // Numeric ids and hex values make the two outputs comparable byte for byte. "-m -" matches
    // attributes of every namespace, not just those beginning with "user.".
    const std::string look = "getfacl -n '" + file + "' 2>&1; getfattr -d -m - -e hex '" + file + "' 2>&1";
    const std::string before = Shell(look);
    // Makes sure the ACL was really set. Otherwise two outputs without one would be equal and the
    // test would pass for nothing.
    ASSERT_NE(before.find("user:4252:rw-"), std::string::npos) << before;
    const fixture::Ran ran =
        fixture::RunFleetdata({"set", fleet.Path(), "AB1", "4", "01.01.2031"}, "", c.wrapper);
    EXPECT_EQ(ran.Status, 0) << c.who << ": " << ran.Err;
    EXPECT_EQ(Shell(look), before) << c.who;
    EXPECT_EQ(Due(Read(fleet.Path()), "AB1", 4), "01.01.2031") << c.who;
  }
}

// The command's system calls after its lock is taken, as strace names
// them: each with its number among the calls of that name, for strace's
// when=.
std::vector<std::pair<std::string, int>> CallsOf(const std::string& command) {
  // The process id keeps test processes that run at the same time from sharing a trace file.
  const std::string trace = std::filesystem::temp_directory_path() / ("fleet-trace-" + std::to_string(::getpid()));
  std::system(("ASAN_OPTIONS=detect_leaks=0 strace -qq -o '" + trace + "' " + command + " >/dev/null 2>&1").c_str());
  std::ifstream in(trace);
  std::map<std::string, int> seen;
  std::vector<std::pair<std::string, int>> calls;
  bool locked = false;
  for (std::string line; std::getline(in, line);) {
    const auto open = line.find('(');
    // Skips lines that are no calls: strace starts exit notes with "+++" and signal notes with
    // "---". An empty line has no parenthesis and is skipped before line[0] is looked at.
    if (open == std::string::npos || line[0] == '+' || line[0] == '-') continue;
    const std::string name = line.substr(0, open);
    // Counts from the start of the process, before the lock as well, because strace's when= does.
    // With three openat calls before flock, the first one after it must be number 4.
    const int number = ++seen[name];
    locked = locked || name == "flock";
    // The flock call itself is included. exit_group is left out, since by then the command has
    // nothing more to do.
    if (locked && name != "exit_group") calls.emplace_back(name, number);
  }
  std::filesystem::remove(trace);
  return calls;
}

// A first run lists the system calls of each command. Then the command is run once per call, in a
// fresh folder, with a signal sent at that call, and the state left behind is classified and
// repaired by a further edit.
TEST(FleetdataEditsTest, AKillAtAnySystemCallLeavesEachFileOldOrNewAndTheRetryFinishes) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  struct Command {
    const char* what;
    std::vector<std::string> args;  // after DIR
    // 0: as before, 1: as after, 2: the one state between (named by check).
    int (*state)(const std::string& folder, const fixture::FleetFolder& was);
  };
  const Command commands[] = {
      {"set",
       {"set", "AB1", "4", "01.01.2031"},
       [](const std::string& folder, const fixture::FleetFolder&) {
         // Anything but the old or the new date, including an unreadable record, gives -1 and
         // fails the test.
         const std::string due = Due(Read(folder), "AB1", 4);
         return due == "31.12.2099" ? 0 : due == "01.01.2031" ? 1 : -1;
       }},
      {"add",
       {"add", "N1", "01.01.2031", "01.01.2031", "01.01.2031", "01.01.2031"},
       [](const std::string& folder, const fixture::FleetFolder&) {
         const auto names = Names(Read(folder));
         const bool file = std::filesystem::exists(folder + "/N1.Trm");
         // Add writes the deadline file before the list, so a file that is not yet listed is the
         // state between. A listed vehicle without a file must not occur.
         if (names.size() == 2) return file ? 2 : 0;
         return names.size() == 3 && names[2] == "N1" && file ? 1 : -1;
       }},
      {"remove --delete-file",
       {"remove", "CD2", "--delete-file"},
       [](const std::string& folder, const fixture::FleetFolder&) {
         const auto names = Names(Read(folder));
         const bool file = std::filesystem::exists(folder + "/CD2.Trm");
         // Remove goes the other way: the list first, then the file. While CD2 is still listed its
         // file must exist, and once it is unlisted a file left over is the state between.
         if (names.size() == 2) return file ? 0 : -1;
         return names == std::vector<std::string>{"AB1"} ? (file ? 2 : 1) : -1;
       }},
  };
  for (const Command& command : commands) {
    std::string line;
    for (std::size_t i = 0; i < command.args.size(); ++i) {
      // Builds a quoted shell line with "{}" after the command word, such as 'set' '{}' 'AB1' '4'.
      // `with` puts in the folder later, because every run has its own.
      line += " '" + command.args[i] + "'";
      if (i == 0) line += " '{}'";
    }
    const auto with = [&](const std::string& folder) {
      std::string text = line;
      text.replace(text.find("{}"), 2, folder);
      return std::string(FLEETDATA_BINARY) + text;
    };
    fixture::FleetFolder probe;
    TwoVehicles(probe);
    const auto calls = CallsOf(with(probe.Path()));
    // If strace could not trace, the list would be empty and the loops below would pass without
    // testing anything.
    ASSERT_GT(calls.size(), 10u) << command.what;
    // KILL cannot be held back, so it may strike between the two writes of add or remove. TERM can
    // be held until both are done.
    for (const std::string signal : {"KILL", "TERM"}) {
      std::map<int, int> seen;  // how often each state was met
      // The numbers come from the probe folder. They fit here because each run starts from the
      // same two vehicles and makes the same calls.
      for (const auto& [name, number] : calls) {
        fixture::FleetFolder fleet;
        TwoVehicles(fleet);
        const std::string run = "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e inject=" + name +
                                ":signal=" + signal + ":when=" + std::to_string(number) + " " +
                                with(fleet.Path()) + " >/dev/null 2>&1";
        std::system(run.c_str());
        const std::string at = std::string(command.what) + ", SIG" + signal + " at " + name + " #" +
                               std::to_string(number);
        const int state = command.state(fleet.Path(), fleet);
        ASSERT_GE(state, 0) << at;
        ++seen[state];
        if (state == 2) {
          const fixture::Ran check = fixture::RunFleetdata({"check", fleet.Path()});
          EXPECT_NE(check.Out.find("no vehicle of the list names"), std::string::npos) << at << check.Out;
        }
        // The retry, or the next edit when it was done: it finishes the
        // command and clears what a kill left.
        const fixture::Ran next =
            state == 1 ? fixture::RunFleetdata({"set", fleet.Path(), "AB1", "1", "01.01.2040"})
                       : fixture::RunFleetdata([&] {
                           // Repeats the same command. From the state between, add has to accept
                           // the file already there with the same dates, and remove has to delete
                           // the file of a vehicle no longer listed. A finished command gets a set
                           // of item 1 instead, which leaves what `state` looks at unchanged.
                           std::vector<std::string> args{command.args[0], fleet.Path()};
                           args.insert(args.end(), command.args.begin() + 1, command.args.end());
                           return args;
                         }());
        EXPECT_EQ(next.Status, 0) << at << ": " << next.Err;
        EXPECT_EQ(command.state(fleet.Path(), fleet), 1) << at;
        EXPECT_TRUE(TemporaryFiles(fleet.Path()).empty()) << at;
        if (::testing::Test::HasFailure()) return;
      }
      // The kill met the command before and after its writes; a held
      // terminating signal never cuts add or remove between their two.
      const std::string what = std::string(command.what) + ", SIG" + signal;
      // `seen[...]` adds a missing state with count 0, so a state that was never met fails here in
      // the ordinary way.
      EXPECT_GT(seen[0], 0) << what;
      EXPECT_GT(seen[1], 0) << what;
      if (signal == "TERM") {
        EXPECT_EQ(seen[2], 0) << what;
      } else if (command.args[0] != "set") {
        // Set changes a single file and has no state between. For the other two a KILL must have
        // hit the gap, or the repair from it was never tried.
        EXPECT_GT(seen[2], 0) << what;
      }
      std::cout << what << ": " << calls.size() << " calls, " << seen[0] << " old, " << seen[1]
                << " new, " << seen[2] << " between\n";
    }
  }
}

// Under the lock an edit's new files take fixed names, so the next edit
// finds what a killed one left without listing the folder, also after
// another program changed it. A link by a fixed name is neither followed
// nor removed; a leftover by another name (an earlier version's random one)
// is left for check to name.
TEST(FleetdataEditsTest, AnEditListsNothingYetRemovesWhatAKilledOneLeft) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  fixture::FleetFolder fleet;
  TwoVehicles(fleet);
  fixture::FleetFolder outside;
  outside.WriteRaw("secret", "kept");
  // Runs one set under strace, recording only getdents64, the call that reads a folder's entries.
  // `listings` receives the number of those calls.
  const auto set = [&](const std::string& date, int* listings = nullptr) {
    // The log lies beside the fleet folder, not in it, so that it does not change the folder under
    // test.
    const std::string log = fleet.Path() + "/../listings-" + std::to_string(::getpid());
    const fixture::Ran ran = fixture::RunFleetdata(
        {"set", fleet.Path(), "AB1", "4", date}, "",
        {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-qq", "-e", "trace=getdents64", "-o", log});
    const std::string trace = ReadAll(log);
    std::filesystem::remove(log);
    if (listings != nullptr) {
      *listings = 0;
      // Each hit moves the search one character on, so every occurrence is counted once and the
      // loop ends when none is left.
      for (std::size_t at = 0; (at = trace.find("getdents64(", at)) != std::string::npos; ++at) ++*listings;
    }
    return ran;
  };
  ASSERT_EQ(set("01.01.2030").Status, 0);
  fleet.WriteRaw(".fleetdata-Ab12Cd", "an earlier version's");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Killed after it made its new file, then the folder changed by another program.
    const std::string killed = "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e inject=pwrite64:signal=KILL:when=1 " +
                               std::string(FLEETDATA_BINARY) + " set '" + fleet.Path() + "' AB1 4 01.01.2034 >/dev/null 2>&1";
    std::system(killed.c_str());
    // The kill at the first pwrite64 comes after the new file was created, so its fixed name
    // remains. "Ab12Cd" sorts first because capitals come before small letters.
    EXPECT_EQ(TemporaryFiles(fleet.Path()), (std::vector<std::string>{".fleetdata-Ab12Cd", ".fleetdata-edit-1"}));
    fleet.WriteRaw("other-" + std::to_string(round), "another program's");
    // Only the last round adds the link, so the first two show the plain cleanup and this one
    // shows it with an obstacle under the second name.
    if (round == 2) {
      std::filesystem::create_symlink(outside.File("secret"), fleet.File(".fleetdata-edit-2"));
    }
    int listings = -1;
    // The rounds write 2035, 2036 and 2037. The killed edit's 2034 must never appear.
    const fixture::Ran next = set("01.01.203" + std::to_string(5 + round), &listings);
    EXPECT_EQ(next.Status, 0) << next.Err;
    EXPECT_EQ(listings, 0);
    EXPECT_NE(next.Err.find("removed .fleetdata-edit-1, a temporary file of an edit that was killed"),
              std::string::npos)
        << next.Err;
    EXPECT_EQ(next.Err.find("Ab12Cd"), std::string::npos) << next.Err;
    EXPECT_EQ(Due(Read(fleet.Path()), "AB1", 4), "01.01.203" + std::to_string(5 + round));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(fleet.File(".fleetdata-edit-2")));
  EXPECT_EQ(ReadAll(outside.File("secret")), "kept");
  int listings = -1;
  // The link is still there from the last round. The edit has to succeed around it and say why it
  // stays.
  const fixture::Ran linked = set("01.01.2039", &listings);
  EXPECT_EQ(linked.Status, 0) << linked.Err;
  EXPECT_EQ(listings, 0);
  EXPECT_NE(linked.Err.find(".fleetdata-edit-2 is not a regular file, so it was not removed"),
            std::string::npos)
      << linked.Err;
  EXPECT_EQ(ReadAll(outside.File("secret")), "kept");
  EXPECT_EQ(Due(Read(fleet.Path()), "AB1", 4), "01.01.2039");
  // This removes the link itself, not the file it points to.
  std::filesystem::remove(fleet.File(".fleetdata-edit-2"));
  EXPECT_EQ(TemporaryFiles(fleet.Path()), std::vector<std::string>{".fleetdata-Ab12Cd"});
  const fixture::Ran check = fixture::RunFleetdata({"check", fleet.Path()});
  EXPECT_EQ(check.Status, 1);
  EXPECT_NE(check.Out.find(".fleetdata-Ab12Cd: the temporary file of an edit that was killed; it can be removed"),
            std::string::npos)
      << check.Out;
}

// A file's bytes after the record as its data ranges and their bytes: two
// files are equal byte for byte, holes in the same places, when these are.
std::map<off_t, std::string> DataAfterRecord(const std::string& path) {
  std::map<off_t, std::string> data;
  const int fd = ::open(path.c_str(), O_RDONLY);
  // The record takes the first 207 bytes. An edit may change those, so the comparison starts
  // behind them.
  off_t at = 207;
  for (;;) {
    // SEEK_DATA gives the next data at or after `at`, and `at` itself if it lies in data. It fails
    // once only a hole or the end of the file follows, which ends the loop.
    const off_t start = ::lseek(fd, at, SEEK_DATA);
    if (start < 0) break;
    // The end of the file counts as a hole, so the last range gets an end too.
    const off_t end = ::lseek(fd, start, SEEK_HOLE);
    std::string bytes(static_cast<std::size_t>(end - start), '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), start), static_cast<ssize_t>(bytes.size()));
    data[start] = bytes;
    at = end;
  }
  ::close(fd);
  return data;
}

TEST(FleetdataEditsTest, SetOnATwoGigabyteSparseFileKeepsItsTailByteForByteAndItsHoles) {
  fixture::FleetFolder fleet;
  TwoVehicles(fleet);
  const std::string file = fleet.File("AB1.Trm");
  constexpr off_t kSize = 2LL << 30;
  {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Another program's data right after the record, in the middle and at
    // the very end, holes between.
    for (const off_t at : {off_t{207}, kSize / 2 + 12345, kSize - 4096}) {
      // Each block carries its own offset as text, so a block copied to the wrong place would
      // differ and not just be missing.
      std::string data = "DATA AT " + std::to_string(at);
      data.resize(4096, '\x5A');
      ASSERT_EQ(::pwrite(fd, data.data(), 4096, at), 4096);
    }
    ::close(fd);
  }
  const auto before = DataAfterRecord(file);
  // Three separate ranges show that the file system reports holes. One that does not would give a
  // single range and leave the later comparison without meaning.
  ASSERT_EQ(before.size(), 3u);
  const fixture::Ran ran = fixture::RunFleetdata({"set", fleet.Path(), "AB1", "4", "01.01.2031"});
  ASSERT_EQ(ran.Status, 0) << ran.Err;
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, kSize);
  // st_blocks counts units of 512 bytes. The three blocks need a few dozen KiB at most, so 1 MiB
  // leaves ample room while a filled 2 GiB file is far beyond it.
  EXPECT_LT(after.st_blocks * 512, 1 << 20) << "the holes were filled";
  EXPECT_EQ(DataAfterRecord(file), before);
  const std::string record = ReadAll(file, 207);
  // Item 4 starts at byte 33 with a length byte, 0x0a for ten characters, and then the date. The
  // literal is split because "\x0a01" would read the following digits as part of the hex escape.
  EXPECT_EQ(record.substr(33, 11), std::string("\x0a" "01.01.2031"));
}

TEST(FleetdataEditsTest, WhatACutOffEditLeavesIsNamedAndTakenOver) {
  fixture::FleetFolder fleet;
  TwoVehicles(fleet);
  fixture::FleetFolder spare;
  // Writes a complete vehicle in another folder just to get a well-formed deadline file. Its item
  // 2 has a date of its own by which it is recognised later.
  spare.Write({[] {
    auto row = fixture::QuietVehicle("LOST");
    row.TaxDue = "05.05.2035";
    return row;
  }()});
  // Copies the file but not the list entry, which is what an add leaves when it is cut off between
  // its two writes.
  std::filesystem::copy_file(spare.File("LOST.Trm"), fleet.File("LOST.Trm"));
  fleet.WriteRaw(".fleetdata-edit-1", "half of an edit");
  const fixture::Ran check = fixture::RunFleetdata({"check", fleet.Path()});
  EXPECT_EQ(check.Status, 1);
  EXPECT_NE(check.Out.find("LOST.Trm: a deadline file that no vehicle of the list names"),
            std::string::npos)
      << check.Out;
  EXPECT_NE(check.Out.find(".fleetdata-edit-1: the temporary file of an edit that was killed; the next set, add or remove removes it"),
            std::string::npos)
      << check.Out;

  // The name is in small letters while the file is LOST.Trm, so the file must be found regardless
  // of case. Its dates differ from those given, so add refuses to overwrite it and suggests
  // --keep-file.
  const fixture::Ran add =
      fixture::RunFleetdata({"add", fleet.Path(), "lost", "01.01.2031", "01.01.2031", "01.01.2031", "01.01.2031"});
  EXPECT_EQ(add.Status, 1);
  EXPECT_NE(add.Err.find("fleetdata add --keep-file " + fleet.Path() + " lost"), std::string::npos) << add.Err;
  // The first edit under the lock clears what a killed one left.
  EXPECT_NE(add.Err.find("removed .fleetdata-edit-1"), std::string::npos) << add.Err;
  // The cleanup takes place although the add itself was refused.
  EXPECT_TRUE(TemporaryFiles(fleet.Path()).empty());
  EXPECT_EQ(Names(Read(fleet.Path())), (std::vector<std::string>{"AB1", "CD2"}));

  // Kept to show that --keep-file lists the vehicle without rewriting its file.
  const std::string record = ReadAll(fleet.File("LOST.Trm"));
  const fixture::Ran keep = fixture::RunFleetdata({"add", "--keep-file", fleet.Path(), "LOST"});
  EXPECT_EQ(keep.Status, 0) << keep.Err;
  // With --keep-file no dates are given, so the command prints those it found. Item 2 is the
  // TaxDue set above.
  EXPECT_NE(keep.Out.find("item 2 (KFZ-Steuer): \"05.05.2035\""), std::string::npos) << keep.Out;
  EXPECT_EQ(Names(Read(fleet.Path())), (std::vector<std::string>{"AB1", "CD2", "LOST"}));
  EXPECT_EQ(ReadAll(fleet.File("LOST.Trm")), record);
  EXPECT_TRUE(TemporaryFiles(fleet.Path()).empty());
  const fixture::Ran clean = fixture::RunFleetdata({"check", fleet.Path()});
  EXPECT_EQ(clean.Out, "");
}

TEST(FleetdataEditsTest, RemoveKeepsAFileThatAVehicleStillListedReads) {
  fixture::FleetFolder fleet;
  fleet.Write({fixture::QuietVehicle("ab1")});
  // WriteList replaces only the list, so there are two entries but still one file.
  fleet.WriteList({"ab1", "AB1"});  // both read ab1.Trm, as DOS matches names
  const auto before = fixture::Snapshot(fleet.Path());
  // Deleting the file would take the deadlines of AB1 as well. The whole command is refused, so
  // the list keeps its entry too.
  const fixture::Ran ran = fixture::RunFleetdata({"remove", fleet.Path(), "ab1", "--delete-file"});
  EXPECT_EQ(ran.Status, 1);
  EXPECT_NE(ran.Err.find("is also the deadline file of vehicle \"AB1\""), std::string::npos) << ran.Err;
  EXPECT_EQ(fixture::Snapshot(fleet.Path()), before);
}

// The exit code tells whether the edit was made. A caller that saw a failure here might repeat an
// edit already on disk.
TEST(FleetdataEditsTest, AnEditThatWasMadeExitsZeroWhenItsMessageCannotBeWritten) {
  fixture::FleetFolder fleet;
  TwoVehicles(fleet);
  // Every write to /dev/full fails as on a full disk, so only the message is lost. Standard error
  // goes to a file, where the complaint can be read.
  const std::string command = std::string(FLEETDATA_BINARY) + " set '" + fleet.Path() +
                              "' AB1 4 01.01.2031 >/dev/full 2>'" + fleet.File("err") + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code, so it has to be taken apart first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(ReadAll(fleet.File("err")).find("cannot write to standard output"), std::string::npos);
  EXPECT_EQ(Due(Read(fleet.Path()), "AB1", 4), "01.01.2031");
}

}  // namespace
