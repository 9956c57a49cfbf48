// The whole scan on a slow folder: a fleet mounted through slow_folder (a
// FUSE mirror that waits before every request, as a share over a slow
// network does) gives the same notices, the same closing lines and the same
// exit code as the same fleet on the local disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fleetdata/fleet_writer.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"

#ifdef SLOW_FOLDER_BINARY

namespace {

using fleetdata::VehicleRow;

// The folder seen through slow_folder, under its own name, for the object's
// lifetime. Why it could not be mounted is in Problem() (no /dev/fuse, no
// right to mount).
class SlowMount {
 public:
  SlowMount(const std::string& source, int delay_us) : mountpoint_(source) {
    struct stat before {};
    ::stat(mountpoint_.c_str(), &before);
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      problem_ = "/dev/fuse is not there or not usable";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);
      const std::string delay = std::to_string(delay_us);
      ::execl(SLOW_FOLDER_BINARY, SLOW_FOLDER_BINARY, source.c_str(), mountpoint_.c_str(),
              delay.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Mounted once the mount point is another file system.
    for (int i = 0; i < 300; ++i) {
      struct stat now {};
      if (::stat(mountpoint_.c_str(), &now) == 0 && now.st_dev != before.st_dev) return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        problem_ = "slow_folder could not mount (exit " +
                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                   "): no right to mount FUSE file systems here";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    problem_ = "slow_folder did not mount within 3 s";
  }
  ~SlowMount() {
    if (pid_ > 0) {
      const std::string unmount = "fusermount3 -u '" + mountpoint_ + "' 2>/dev/null";
      if (std::system(unmount.c_str()) != 0) ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SlowMount(const SlowMount&) = delete;
  SlowMount& operator=(const SlowMount&) = delete;

  const std::string& Problem() const { return problem_; }

 private:
  std::string mountpoint_;
  std::string problem_;
  pid_t pid_ = -1;
};

// What a user sees of a run: the screen at every key wait, then the screen
// after the end (the closing lines on it) and the exit code.
struct Seen {
  std::vector<std::string> Screens;
  int ExitCode = -1;
};

// at_first_notice runs while the first notice waits for its key.
Seen RunIn(const std::string& folder, const std::function<void()>& at_first_notice = [] {}) {
  pty::Options options{{FLEETWATCH_BINARY}};
  options.cwd = folder;
  pty::PtyScreen screen(options);
  Seen seen;
  for (int keys = 0; keys < 40; ++keys) {
    screen.Settle(250);
    seen.Screens.push_back(screen.ScreenText());
    if (screen.Exited()) break;
    if (keys == 0) at_first_notice();
    screen.Send("x");
    // The key's answer (the next notice, the end) may follow a quiet while
    // of reading on a slow folder.
    const std::string& before = seen.Screens.back();
    screen.WaitFor([&] { return screen.Exited() || screen.ScreenText() != before; }, 30000);
  }
  EXPECT_TRUE(screen.WaitForExit());
  seen.ExitCode = screen.ExitCode();
  return seen;
}

// The slow run showed what the local one showed, screen by screen, and
// ended the same way.
void ExpectSameRun(const Seen& slow, const Seen& local) {
  EXPECT_EQ(slow.ExitCode, local.ExitCode);
  ASSERT_EQ(slow.Screens.size(), local.Screens.size());
  for (std::size_t i = 0; i < local.Screens.size(); ++i) {
    EXPECT_EQ(slow.Screens[i], local.Screens[i]) << "screen " << i;
  }
}

// The same run on the folder behind a mirror that waits 1 ms a request
// shows what local showed (skipped, saying why, where no mirror can be made).
void ExpectSlowRunAsLocal(const std::string& folder, const Seen& local,
                          const std::function<void()>& at_first_notice = [] {}) {
  SlowMount mount(folder, 1000);
  if (!mount.Problem().empty()) GTEST_SKIP() << "no slow folder: " << mount.Problem();
  ExpectSameRun(RunIn(folder, at_first_notice), local);
}

// A fleet file of the source folder (beneath the mirror) given new bytes
// by a rename, as editors and fleetdata write.
void WriteByRename(int source, const std::string& name, const std::string& bytes) {
  const std::string temporary = name + ".new";
  const int fd = ::openat(source, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  ASSERT_EQ(::renameat(source, temporary.c_str(), source, name.c_str()), 0);
}

VehicleRow Due(std::string name, std::string date) {
  VehicleRow row = fixture::QuietVehicle(std::move(name));
  row.TaxDue = std::move(date);
  return row;
}

struct SlowCase {
  const char* Name;
  std::function<void(fixture::FleetFolder&)> Write;
};

class SlowFolderTest : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowFolderTest, SameNoticesLinesAndExitAsOnTheLocalDisk) {
  fixture::FleetFolder fleet;
  GetParam().Write(fleet);
  ExpectSlowRunAsLocal(fleet.Path(), RunIn(fleet.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Fleets, SlowFolderTest,
    testing::Values(
        SlowCase{"Notices",
                 [](fixture::FleetFolder& f) {
                   f.Write({Due("AB1", "01.01.2001"), fixture::QuietVehicle("CD2"),
                            Due("EF3", "02.02.2002")});
                 }},
        SlowCase{"NoticesFarApartBeyondAWindowOfReads",
                 [](fixture::FleetFolder& f) {
                   std::vector<VehicleRow> rows;
                   // Further apart than the 256 files read ahead at most.
                   for (int i = 0; i < 600; ++i) {
                     const std::string name = "V" + std::to_string(i);
                     rows.push_back(i % 270 == 5 ? Due(name, "01.01.2001") : fixture::QuietVehicle(name));
                   }
                   f.Write(rows);
                 }},
        SlowCase{"MissingAndSeveralMatches",
                 [](fixture::FleetFolder& f) {
                   f.Write({Due("AB1", "01.01.2001"), Due("Gh4", "03.03.2003")});
                   f.WriteList({"AB1", "NONE", "Gh4", "Xy"});
                   f.WriteRaw("XY.TRM", fixture::DeadlineBytes(Due("Xy", "04.04.2004")));
                   f.WriteRaw("xy.trm", fixture::DeadlineBytes(Due("Xy", "05.05.2005")));
                 }},
        SlowCase{"DosSpellingAndADirectory",
                 [](fixture::FleetFolder& f) {
                   f.WriteList({"Ab1", "Dir"});
                   f.WriteRaw("AB1.TRM", fixture::DeadlineBytes(Due("Ab1", "06.06.2006")));
                   ::mkdir(f.File("Dir.Trm").c_str(), 0755);
                 }},
        SlowCase{"UnreadableFifoLinkAndNoAccess",
                 [](fixture::FleetFolder& f) {
                   // Never opened: a FIFO would hang a read, a dangling link
                   // has nothing behind it; a file without access rights is
                   // skipped by a user and read by root, on either folder.
                   f.Write({Due("AB1", "01.01.2001"), Due("NOACC", "07.07.2007"), Due("EF3", "02.02.2002")});
                   f.WriteList({"AB1", "PIPE", "GONE", "NOACC", "EF3"});
                   ::mkfifo(f.File("PIPE.Trm").c_str(), 0644);
                   ::symlink("nowhere.Trm", f.File("GONE.Trm").c_str());
                   ::chmod(f.File("NOACC.Trm").c_str(), 0);
                 }},
        SlowCase{"ShortFileStops",
                 [](fixture::FleetFolder& f) {
                   f.Write({Due("AB1", "01.01.2001")});
                   f.WriteList({"AB1", "SHORT"});
                   f.WriteRaw("SHORT.Trm", std::string(100, ' '));
                 }},
        SlowCase{"IncompleteListRecordStops",
                 [](fixture::FleetFolder& f) {
                   f.Write({Due("AB1", "01.01.2001")});
                   f.WriteRaw("Fahrzeug.Dat", fleetdata::EncodeVehicleList({"AB1"}) + "xyz");
                 }}),
    [](const testing::TestParamInfo<SlowCase>& param) { return std::string(param.param.Name); });

// The list replaced by an editor at the first notice (a vehicle removed
// before it was reached, one added): the scan goes on in the new list, as
// on the local disk. The source folder is written through a descriptor
// taken before the mount, beneath the read-only mirror.
TEST(SlowFolderEditTest, ListEditedAtANoticeAsOnTheLocalDisk) {
  fixture::FleetFolder fleet;
  fleet.Write({Due("AB1", "01.01.2001"), Due("CD2", "02.02.2002"), Due("EF3", "03.03.2003"),
               Due("GH4", "04.04.2004")});
  const std::string original = fleetdata::EncodeVehicleList({"AB1", "CD2", "EF3"});
  const std::string edited = fleetdata::EncodeVehicleList({"AB1", "EF3", "GH4"});
  const int source = ::open(fleet.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(source, 0);
  const auto write_list = [source](const std::string& bytes) { WriteByRename(source, "Fahrzeug.Dat", bytes); };
  write_list(original);
  const Seen local = RunIn(fleet.Path(), [&] { write_list(edited); });
  ASSERT_EQ(local.Screens.size(), 4u);  // AB1, EF3, GH4, the end
  EXPECT_EQ(local.Screens[1].find("CD2"), std::string::npos);
  EXPECT_NE(local.Screens[2].find("GH4"), std::string::npos);
  write_list(original);
  ExpectSlowRunAsLocal(fleet.Path(), local, [&] { write_list(edited); });
  ::close(source);
}

// A deadline file rewritten at the first notice, after the scan has asked
// for it ahead: the run shows it as it is after the key, as on the local
// disk (nothing read before a key wait is used after it).
TEST(SlowFolderEditTest, DeadlineFileEditedAtANoticeAsOnTheLocalDisk) {
  fixture::FleetFolder fleet;
  const std::string quiet = fixture::DeadlineBytes(fixture::QuietVehicle("CD2"));
  const std::string overdue = fixture::DeadlineBytes(Due("CD2", "02.02.2002"));
  fleet.Write({Due("AB1", "01.01.2001"), fixture::QuietVehicle("CD2")});
  const int source = ::open(fleet.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(source, 0);
  const auto write_file = [source](const std::string& bytes) { WriteByRename(source, "CD2.Trm", bytes); };
  const Seen local = RunIn(fleet.Path(), [&] { write_file(overdue); });
  ASSERT_EQ(local.Screens.size(), 3u);  // AB1, CD2, the end
  EXPECT_NE(local.Screens[1].find("CD2"), std::string::npos);
  write_file(quiet);
  ExpectSlowRunAsLocal(fleet.Path(), local, [&] { write_file(overdue); });
  ::close(source);
}

// The processes whose parent is pid (the program's reading process).
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(process.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == pid) children.push_back(std::stoi(process.path().filename().string()));
  }
  return children;
}

// How many deadline files the children of pid have open at this moment.
int DeadlineFilesOpenBelow(pid_t pid) {
  int open = 0;
  std::error_code error;
  for (const pid_t child : ChildrenOf(pid)) {
    const std::filesystem::path fds = "/proc/" + std::to_string(child) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
      if (std::filesystem::read_symlink(fd.path(), error).string().ends_with(".Trm")) ++open;
    }
  }
  return open;
}

// The reading process killed while it reads (as the kernel's OOM killer
// may): the scan reads the files itself and shows what it shows on the
// local disk.
TEST(SlowFolderReaderTest, ReadingProcessKilledTheScanReadsOn) {
  fixture::FleetFolder fleet;
  std::vector<VehicleRow> rows;
  for (int i = 0; i < 400; ++i) rows.push_back(fixture::QuietVehicle("Q" + std::to_string(i)));
  rows.push_back(Due("LAST", "01.01.2001"));
  fleet.Write(rows);
  const Seen local = RunIn(fleet.Path());
  ASSERT_EQ(local.Screens.size(), 2u);  // the notice, the end
  SlowMount mount(fleet.Path(), 1000);
  if (!mount.Problem().empty()) GTEST_SKIP() << "no slow folder: " << mount.Problem();
  pty::Options options{{FLEETWATCH_BINARY}};
  options.cwd = fleet.Path();
  pty::PtyScreen screen(options);
  ASSERT_TRUE(screen.WaitFor([&] { return screen.Exited() || DeadlineFilesOpenBelow(screen.Pid()) >= 1; }, 30000));
  ASSERT_FALSE(screen.Exited()) << "the scan ended before the reading process was killed";
  const std::vector<pid_t> readers = ChildrenOf(screen.Pid());
  ASSERT_FALSE(readers.empty());
  for (const pid_t child : readers) ::kill(child, SIGKILL);
  ASSERT_TRUE(screen.WaitForText("LAST", 30000));
  screen.Settle(250);
  EXPECT_EQ(screen.ScreenText(), local.Screens[0]);
  screen.Send("x");
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_EQ(screen.ExitCode(), local.ExitCode);
}

// Ctrl-C and SIGTERM while the deadline files of a window of vehicles are
// being read on a folder that answers each request after 200 ms: the run
// ends at once, the reads in flight abandoned, the terminal given back. The
// end may wait for requests the server is answering (the kernel lets a
// process go only once they are answered), so it comes within one delay and
// 100 ms of the signal.
TEST(SlowFolderStopTest, SignalsDuringTheReadsEndTheRunWithinTheDelay) {
  struct Case {
    const char* Name;
    std::function<void(pty::PtyScreen&)> Send;
    int ExitCode;
  };
  const Case cases[] = {
      {"CtrlC", [](pty::PtyScreen& s) { s.Send("\x03"); }, 255},
      {"SIGTERM", [](pty::PtyScreen& s) { s.Signal(SIGTERM); }, 143},
  };
  constexpr auto kDelay = std::chrono::milliseconds(200);
  fixture::FleetFolder fleet;
  // Within one block of the list, so that the scan's own thread only waits
  // for the reads (a block read is a request of its own).
  std::vector<VehicleRow> rows;
  for (int i = 0; i < 500; ++i) rows.push_back(fixture::QuietVehicle("Q" + std::to_string(i)));
  fleet.Write(rows);
  SlowMount mount(fleet.Path(), static_cast<int>(std::chrono::microseconds(kDelay).count()));
  if (!mount.Problem().empty()) GTEST_SKIP() << "no slow folder: " << mount.Problem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    pty::Options options{{FLEETWATCH_BINARY}};
    options.cwd = fleet.Path();
    pty::PtyScreen screen(options);
    // The start-up's requests done, deadline files of several vehicles open
    // at once: the files of a window are being read.
    ASSERT_TRUE(screen.WaitFor([&] { return screen.Exited() || DeadlineFilesOpenBelow(screen.Pid()) >= 2; }, 30000));
    ASSERT_FALSE(screen.Exited()) << "the scan ended before the signal";
    const auto start = std::chrono::steady_clock::now();
    c.Send(screen);
    ASSERT_TRUE(screen.WaitForExit(5000));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(took, kDelay + std::chrono::milliseconds(100));
    EXPECT_EQ(screen.ExitCode(), c.ExitCode);
    EXPECT_EQ(pty::TermiosDifference(screen.ModeAtStart(), screen.Mode()), "");
  }
}

}  // namespace

#else

TEST(SlowFolderTest, NeedsFuse) {
  GTEST_SKIP() << "built without libfuse3 (package libfuse3-dev): no slow-folder tests";
}

#endif
