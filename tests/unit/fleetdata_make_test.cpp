// make as users run it: the real program on hostile input, a stop at any
// system call, and a folder that exists already.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fleet_fixture.h"

namespace {

namespace fs = std::filesystem;

#define D4 "01.01.2024,01.01.2024,01.01.2024,01.01.2024"
const std::string kCsv = "name,liability,tax,emission test,roadworthiness\n"
                         "AB1," D4 "\nS\xC3\xBC" "d-3," D4 ",,Reifen,02.02.2025\nNOFILE\n";

bool Quiet(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 32 && c != '\n') return false;
  }
  return true;
}

// Strangers' input: every message one short line with the bytes escaped,
// exit 1, and no folder left behind.
TEST(FleetdataMakeTest, HostileInputIsRefusedInShortEscapedLinesAndNothingIsWritten) {
  struct Case {
    std::string name, input, message;
  };
  const std::string huge_field(10'000'000, 'x');
  const std::vector<Case> cases = {
      {"escape bytes", "AB1," D4 ",\x1B]0;PWNED\x07\n", "\"\\x1B]0;PWNED\\x07\" holds a control"},
      {"C1 and direction marks", "AB1," D4 ",,\xC2\x9B" "1m\xE2\x80\xAE" "x\n",
       "\"\\xC2\\x9B1m\\xE2\\x80\\xAEx\""},
      {"a long text is cut", "AB1," D4 ",," + std::string(3000, 'y') + "\n",
       "\"" + std::string(40, 'y') + "\xE2\x80\xA6\" has 3000 characters"},
      {"a 10 MB field", "AB1," + huge_field, "line 1 is longer than 4096 bytes"},
      {"a 10 MB line of commas", std::string(10'000'000, ','), "line 1 is longer than 4096"},
      {"CR-only line ends", "AB1," D4 "\rAB2,01.01.2024,32.01.2024\r", "line 2, field 3 (tax)"},
      {"no input at all", "", "the input holds no vehicle"},
      {"only a header and blank rows", "Kennzeichen;Haftpflicht;Steuer\r\n;;\r\n\r\n",
       "the input holds no vehicle"},
      {"names equal in DOS spelling", "AB1," D4 "\nab1," D4 "\n",
       "line 2: vehicle \"ab1\" has the name of line 1's \"AB1\" in DOS spelling"},
      {"mixed encodings", "S\xC3\xBC" "d," D4 "\nM\xFC" "l," D4 "\n",
       "line 2 is not UTF-8, though line 1 was"},
  };
  for (const Case& c : cases) {
    fixture::FleetFolder parent;
    const fixture::Ran ran = fixture::RunFleetdata({"make", parent.File("fleet")}, c.input);
    EXPECT_EQ(ran.Status, 1) << c.name;
    EXPECT_NE(ran.Err.find(c.message), std::string::npos) << c.name << ": " << ran.Err;
    EXPECT_NE(ran.Err.find("nothing written"), std::string::npos) << c.name;
    EXPECT_LT(ran.Err.size(), 400u) << c.name;
    EXPECT_TRUE(Quiet(ran.Err)) << c.name << ": " << ran.Err;
    EXPECT_TRUE(fixture::Snapshot(parent.Path()).empty()) << c.name;
  }
}

// A read error on standard input is a failure, not the end of the fleet.
TEST(FleetdataMakeTest, ReadErrorOnInputWritesNothing) {
  fixture::FleetFolder parent;
  // strace resolves the path of standard input, the test's input file, and
  // fails every read of it.
  const fixture::Ran ran = fixture::RunFleetdata(
      {"make", parent.File("fleet")}, kCsv,
      {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-o", "/dev/null", "-e", "trace=read",
       "-e", "inject=read:error=EIO:when=1+", "-P", "/proc/self/fd/0", "--"});
  EXPECT_EQ(ran.Status, 1) << ran.Err;
  EXPECT_NE(ran.Err.find("cannot read the input: Input/output error"), std::string::npos)
      << ran.Err;
  EXPECT_TRUE(fixture::Snapshot(parent.Path()).empty());
}

// Every system call of make, from its first look at the target to its
// message of success, in the order of a clean run: the call's name and its
// number among the calls of that name.
std::vector<std::pair<std::string, int>> SystemCallsOfMake(const std::string& target,
                                                           const std::string& log) {
  std::ifstream in(log);
  std::map<std::string, int> seen;
  std::vector<std::pair<std::string, int>> calls;
  bool started = false;
  for (std::string line; std::getline(in, line);) {
    const auto open = line.find('(');
    if (open == std::string::npos || line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0) continue;
    const std::string name = line.substr(0, open);
    const int count = ++seen[name];
    started |= name != "execve" && line.find("\"" + target) != std::string::npos;
    if (started) calls.emplace_back(name, count);
    if (started && line.rfind("write(1,", 0) == 0) break;
  }
  return calls;
}

// SIGKILL and SIGTERM at each system call: afterwards there is no fleet or
// the whole one, and after a stop the next make works and leaves no trace
// of the stopped one. Into a missing folder and into an existing empty one.
TEST(FleetdataMakeTest, StopAtAnySystemCallLeavesNoFleetOrTheWholeOne) {
  fixture::FleetFolder reference_parent;
  ASSERT_EQ(fixture::RunFleetdata({"make", reference_parent.File("fleet")}, kCsv).Status, 0);
  const auto whole = fixture::Snapshot(reference_parent.File("fleet"));
  ASSERT_EQ(whole.size(), 3u);  // the list and two deadline files

  for (const bool exists : {false, true}) {
    fixture::FleetFolder probe;
    const std::string probe_target = probe.File("fleet");
    if (exists) fs::create_directory(probe_target);
    const std::string log = probe.File("trace");
    ASSERT_EQ(fixture::RunFleetdata({"make", probe_target}, kCsv,
                                    {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-o", log,
                                     "--"})
                  .Status,
              0);
    const auto calls = SystemCallsOfMake(probe_target, log);
    ASSERT_GT(calls.size(), 20u);
    for (const char* signal : {"KILL", "TERM"}) {
      for (const auto& [name, when] : calls) {
        const std::string point = std::string(signal) + " at " + name + " #" +
                                  std::to_string(when) + (exists ? ", folder there" : "");
        fixture::FleetFolder parent;
        const std::string target = parent.File("fleet");
        if (exists) fs::create_directory(target);
        fixture::RunFleetdata(
            {"make", target}, kCsv,
            {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-o", "/dev/null", "-e",
             "trace=" + name, "-e",
             "inject=" + name + ":signal=" + signal + ":when=" + std::to_string(when), "--"});
        auto after = fixture::Snapshot(target);
        if (after.count("Fahrzeug.Dat") != 0) {
          // Whole; at worst the emptied build folder of the moves is left.
          for (auto it = after.begin(); it != after.end();) {
            it = it->first.rfind(".fleetdata-make-", 0) == 0 && it->second.Bytes.empty()
                     ? after.erase(it)
                     : std::next(it);
          }
          EXPECT_EQ(after, whole) << point;
          continue;
        }
        const fixture::Ran rerun = fixture::RunFleetdata({"make", target}, kCsv);
        EXPECT_EQ(rerun.Status, 0) << point << ": " << rerun.Err;
        EXPECT_EQ(fixture::Snapshot(target), whole) << point;
        const auto beside = fixture::Snapshot(parent.Path());
        EXPECT_EQ(beside.size(), 1u) << point << ": " << beside.begin()->first;
      }
    }
  }
}

// An existing empty folder stays the same folder (a shell in it sees the
// fleet), and what a stopped make had moved into it is taken out first;
// check names a stopped make's build folder, before and after its last move.
TEST(FleetdataMakeTest, IntoAnExistingFolderTheFilesMoveInAndAStoppedMoveIsTakenBack) {
  fixture::FleetFolder reference_parent;
  ASSERT_EQ(fixture::RunFleetdata({"make", reference_parent.File("fleet")}, kCsv).Status, 0);
  fixture::FleetFolder folder;
  struct stat before {};
  ASSERT_EQ(::stat(folder.Path().c_str(), &before), 0);
  // A make stopped after its first move: the build still holds the list.
  fs::create_directory(folder.File(".fleetdata-make-Ab12Cd"));
  folder.WriteRaw(".fleetdata-make-Ab12Cd/order", std::string("AB1.Trm\0Fahrzeug.Dat\0", 21));
  folder.WriteRaw(".fleetdata-make-Ab12Cd/Fahrzeug.Dat", "stale list");
  folder.WriteRaw("AB1.Trm", "stale record");
  const fixture::Ran check = fixture::RunFleetdata({"check", folder.Path()});
  EXPECT_EQ(check.Status, 1);
  EXPECT_NE(check.Out.find(".fleetdata-make-Ab12Cd: the build folder of a make that was killed"),
            std::string::npos)
      << check.Out;

  const fixture::Ran ran = fixture::RunFleetdata({"make", folder.Path()}, kCsv);
  EXPECT_EQ(ran.Status, 0) << ran.Err;
  EXPECT_NE(ran.Err.find("removed .fleetdata-make-Ab12Cd in " + folder.Path() +
                         ", left by a stopped make, and the file it had moved in"),
            std::string::npos)
      << ran.Err;
  struct stat after {};
  ASSERT_EQ(::stat(folder.Path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(fixture::Snapshot(folder.Path()), fixture::Snapshot(reference_parent.File("fleet")));
  // Killed after its last move: the fleet is whole, the emptied build is named.
  fs::create_directory(folder.File(".fleetdata-make-Zz99Yy"));
  const fixture::Ran whole = fixture::RunFleetdata({"check", folder.Path()});
  EXPECT_EQ(whole.Status, 1);
  EXPECT_NE(whole.Out.find(".fleetdata-make-Zz99Yy: the build folder of a make that was killed "
                           "after its last move"),
            std::string::npos)
      << whole.Out;
  fs::remove(folder.File(".fleetdata-make-Zz99Yy"));

  // Anything else in the folder is someone's: refused, left alone.
  folder.WriteRaw("notes.txt", "mine");
  fixture::FleetFolder other;
  other.WriteRaw("notes.txt", "mine");
  const fixture::Ran refused = fixture::RunFleetdata({"make", other.Path()}, kCsv);
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("is not empty"), std::string::npos) << refused.Err;
  EXPECT_EQ(fixture::Snapshot(other.Path()).size(), 1u);
}

// A make waits for another edit of the same folder, and says so (the lock
// is held long enough for the program to start and meet it).
TEST(FleetdataMakeTest, WaitsForTheFolderLockAndSaysSo) {
  fixture::FleetFolder parent;
  const int held = ::open(parent.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::close(held);
  });
  const fixture::Ran ran = fixture::RunFleetdata({"make", parent.File("fleet")}, kCsv);
  release.join();
  EXPECT_EQ(ran.Status, 0) << ran.Err;
  EXPECT_NE(ran.Err.find("fleetdata make: waiting for another edit of " + parent.File("fleet") +
                         "\xE2\x80\xA6"),
            std::string::npos)
      << ran.Err;
  EXPECT_EQ(fixture::Snapshot(parent.File("fleet")).size(), 3u);
}

// make holds the terminating signals while it builds, yet one that comes
// while it waits for input (a terminal, a pipe) still ends it, with nothing
// written.
TEST(FleetdataMakeTest, ASignalWhileWaitingForInputEndsMakeAndWritesNothing) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    fixture::FleetFolder parent;
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const std::string target = parent.File("fleet");
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(input[0], 0);
      ::close(input[0]);
      ::close(input[1]);
      ::signal(SIGINT, SIG_DFL);
      ::execl(FLEETDATA_BINARY, FLEETDATA_BINARY, "make", target.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(input[0]);
    const std::string line = "AB1," D4 "\n";
    ASSERT_EQ(::write(input[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // Until the build folder is there, make has not begun to hold signals.
    for (int tries = 0; tries < 200 && fixture::Snapshot(parent.Path()).empty(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(fixture::Snapshot(parent.Path()).size(), 1u);
    ::kill(child, signal);
    int status = 0;
    pid_t done = 0;
    // A guard against a make that never ends, not a measure of time.
    for (int tries = 0; tries < 400 && done == 0; ++tries) {
      done = ::waitpid(child, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "make did not end on signal " << signal;
    }
    ::close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    EXPECT_TRUE(fixture::Snapshot(parent.Path()).empty()) << signal;
  }
}

}  // namespace
