// What fleetwatch promises whatever the fleet data hold, checked on the real
// binary: it writes no file (every system call that could is traced with
// strace), a vehicle name cannot lead it out of the data folder, and no byte
// of a name or label reaches the terminal as a control.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "fleetdata/fleet_writer.h"
#include "support/cupsd.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"

namespace {

using fleetdata::VehicleRow;

// Every system call that creates, writes, renames, deletes or changes a
// file or its times, and every open (checked for its flags below).
constexpr const char* kTracedCalls =
    "trace=open,openat,openat2,creat,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,"
    "rmdir,truncate,ftruncate,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat,chown,fchown,"
    "fchownat,lchown,utime,utimes,utimensat,futimesat,mknod,mknodat,stat,lstat,newfstatat,statx,"
    "access,faccessat,faccessat2,readlink,readlinkat,chdir,execve";

bool StraceWorks() {
  static const bool works = std::system("strace -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0;
  return works;
}

struct Call {
  std::string name;  // the system call
  std::string args;  // its argument text as strace shows it
  std::string path;  // the first quoted argument, unescaped; empty when none
};

// strace quotes paths C-style (-xx turns every byte into \xNN).
std::string Unquote(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[++i];
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<Call> ReadTrace(const std::string& log) {
  std::vector<Call> calls;
  std::ifstream in(log);
  static const std::regex line_form(R"(^(?:\d+\s+)?([a-z0-9_]+)\((.*)$)");
  static const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, line_form)) continue;  // "<... resumed>" and the like
    Call call{m[1], m[2], {}};
    std::smatch q;
    if (std::regex_search(call.args, q, quoted)) call.path = Unquote(q[1]);
    calls.push_back(call);
  }
  return calls;
}

bool OpensForWriting(const Call& call) {
  if (call.name == "creat") return true;
  if (call.name != "open" && call.name != "openat" && call.name != "openat2") return false;
  for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"}) {
    if (call.args.find(flag) != std::string::npos) return true;
  }
  return false;
}

bool ChangesFiles(const Call& call) {
  static const std::vector<std::string> changing = {
      "rename", "renameat", "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat", "rmdir",
      "truncate", "ftruncate", "link", "linkat", "symlink", "symlinkat", "chmod", "fchmod",
      "fchmodat", "chown", "fchown", "fchownat", "lchown", "utime", "utimes", "utimensat",
      "futimesat", "mknod", "mknodat"};
  return std::find(changing.begin(), changing.end(), call.name) != changing.end();
}

bool IsTerminal(const std::string& path) {
  return path == "/dev/tty" || path.rfind("/dev/pts/", 0) == 0;
}

// Every file below folder: its bytes, its modification and change times.
struct FileState {
  std::string bytes;
  std::int64_t mtime_ns, ctime_ns;
  bool operator==(const FileState&) const = default;
};

std::map<std::string, FileState> Snapshot(const std::string& folder) {
  std::map<std::string, FileState> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    FileState state{{}, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                    st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      state.bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    files[entry.path().string()] = state;
  }
  return files;
}

VehicleRow Overdue(std::string name) {
  VehicleRow row = fixture::QuietVehicle(std::move(name));
  row.LiabilityDue = "01.01.2020";
  return row;
}

// Runs fleetwatch under strace in folder, answering each notice of the
// given vehicles (shown on screen row 11) with key; returns the trace.
struct TracedRun {
  std::vector<Call> calls;
  int exit_code = -1;
  std::string output;
};

TracedRun RunTraced(const std::string& folder, const std::string& log, const std::vector<std::string>& notices,
                    const std::string& key, const std::map<std::string, std::string>& extra_env = {}) {
  pty::Options options{{"/usr/bin/strace", "-f", "-qq", "-xx", "-s", "4096", "-o", log, "-e", kTracedCalls,
                        FLEETWATCH_BINARY}};
  options.cwd = folder;
  options.env["PATH"] = "/usr/bin:/bin";
  // LeakSanitizer stops the world with ptrace, which a traced process cannot.
  options.env["ASAN_OPTIONS"] = "detect_leaks=0";
  for (const auto& [name, value] : extra_env) options.env[name] = value;
  TracedRun run;
  pty::PtyScreen screen(options);
  for (const std::string& vehicle : notices) {
    EXPECT_TRUE(screen.WaitFor([&] { return screen.RowText(11).find(vehicle) != std::string::npos; }, 10000))
        << "no notice for " << vehicle << ":\n" << screen.ScreenText();
    screen.Send(key);
  }
  EXPECT_TRUE(screen.WaitForExit(10000));
  run.exit_code = screen.ExitCode();
  run.output = screen.Output();
  run.calls = ReadTrace(log);
  EXPECT_FALSE(run.calls.empty()) << "strace wrote no trace";
  return run;
}

class GuaranteesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
  }
  std::string Log() const { return logs_.File("trace.log"); }

  fixture::FleetFolder logs_;
};

// A run with notices, with and without printing, writes no file: no open
// for writing but the terminal's, no call that changes a file, and every
// file of the folder keeps its bytes and times.
class NoWriteTest : public GuaranteesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoWriteTest, RunWithNoticesWritesNoFile) {
  const bool print = GetParam();
  fixture::FleetFolder fleet;
  VehicleRow second = Overdue("B-2");
  second.RoadworthinessDue = "01.01.2021";
  fleet.Write({Overdue("A-1"), fixture::QuietVehicle("Q-3"), second});
  fleet.WriteRaw("SysHelp.Hlp", "help");
  const auto before = Snapshot(fleet.Path());

  std::map<std::string, std::string> env;
  std::unique_ptr<cupstest::PrivateCupsd> cups;
  if (print) {
    cups = std::make_unique<cupstest::PrivateCupsd>();
    if (!cups->Running()) GTEST_SKIP() << "no cupsd: " << cups->Error();
    ASSERT_TRUE(cups->AddQueue("lpt", true)) << cups->Error();
    for (const std::string& entry : cups->ClientEnvironment()) {
      const std::size_t eq = entry.find('=');
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
  }
  // With printing the first "d" prints this and every later item unasked.
  const std::vector<std::string> answered = print ? std::vector<std::string>{"A-1"}
                                                  : std::vector<std::string>{"A-1", "B-2", "B-2"};
  const TracedRun run = RunTraced(fleet.Path(), Log(), answered, print ? "d" : "x", env);
  EXPECT_EQ(run.exit_code, 0);

  int opens = 0;
  for (const Call& call : run.calls) {
    if (call.name.rfind("open", 0) == 0) ++opens;
    if (OpensForWriting(call)) {
      EXPECT_TRUE(IsTerminal(call.path)) << "opened for writing: " << call.name << "(" << call.args;
    }
    EXPECT_FALSE(ChangesFiles(call)) << call.name << "(" << call.args;
  }
  EXPECT_GT(opens, 3) << "the trace shows no opens at all";
  EXPECT_EQ(Snapshot(fleet.Path()), before) << "a file of the fleet folder changed";
  if (print) {
    ASSERT_TRUE(cups->WaitUntilIdle("lpt"));
    EXPECT_NE(cups->Output("lpt").find("A-1"), std::string::npos) << "nothing was printed";
    EXPECT_TRUE(std::filesystem::is_empty(cups->Home())) << "the home folder got a file";
  }
}

INSTANTIATE_TEST_SUITE_P(Printing, NoWriteTest, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "WithPrinting" : "WithoutPrinting"; });

// Names holding "/" or ".." must not reach any file outside the data folder,
// nor one in a folder below it: each such vehicle has a deadline file with
// an overdue date where the name would lead, so a notice would show it too.
TEST_F(GuaranteesTest, NamesLeadNowhereOutsideTheDataFolder) {
  fixture::FleetFolder base;
  const std::string data = base.Path() + "/data";
  ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((data + "/sub").c_str(), 0755), 0);
  const std::string overdue = fixture::DeadlineBytes(Overdue("x"));
  base.WriteRaw("out.Trm", overdue);
  base.WriteRaw("data/sub/in.Trm", overdue);
  base.WriteRaw("data/sub/.Trm", overdue);
  base.WriteRaw("data/OK-1.Trm", overdue);
  base.WriteRaw("data/" + std::string(scan::kVehicleListName),
                fleetdata::EncodeVehicleList({"../out", "sub/in", "sub/", "/out", "..", "../data/", "OK-1"}));
  const auto before = Snapshot(base.Path());

  const TracedRun run = RunTraced(data, Log(), {"OK-1"}, "x");
  EXPECT_EQ(run.exit_code, 0);
  const std::string inside = data + "/";
  for (const Call& call : run.calls) {
    if (call.path.empty() || call.name == "execve") continue;
    std::string path = call.path[0] == '/' ? call.path : inside + call.path;
    if (path.rfind(base.Path() + "/", 0) != 0) continue;  // system files, libraries, the terminal
    const bool data_folder = path == data || path == inside || path == inside + ".";
    const std::string rest = path.rfind(inside, 0) == 0 ? path.substr(inside.size()) : "";
    const bool file_in_data = !rest.empty() && rest.find('/') == std::string::npos && rest != "..";
    EXPECT_TRUE(data_folder || file_in_data) << "left the data folder: " << call.name << "(" << call.args;
  }
  EXPECT_EQ(Snapshot(base.Path()), before);
}

// The bytes 0-31, 127 and 128-159 in vehicle names and item labels: the
// terminal gets only the renderer's own sequences, never one of them as a
// control, and the screen shows each as its CP437 glyph.
class ControlBytesTest : public GuaranteesTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {}  // no strace needed
};

TEST_P(ControlBytesTest, NamesAndLabelsNeverReachTheTerminalAsControls) {
  const std::string locale = GetParam();
  const bool utf8 = locale == "C.UTF-8";
  std::string bytes;
  for (int b = 1; b < 32; ++b) bytes += static_cast<char>(b);
  bytes += '\x7f';
  for (int b = 128; b < 160; ++b) bytes += static_cast<char>(b);
  ASSERT_EQ(bytes.size(), 64u);

  // Eight vehicles of eight of those bytes each; a label of a NUL and the
  // same eight bytes, on a user item that is overdue.
  fixture::FleetFolder fleet;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 8; ++i) {
    VehicleRow row = fixture::QuietVehicle(bytes.substr(i * 8, 8));
    row.UserLabel[0] = std::string(1, '\0') + row.Name;
    row.UserDue[0] = "01.01.2020";
    names.push_back(row.Name);
    fleet.WriteRaw(row.Name + ".Trm", fixture::DeadlineBytes(row));
  }
  fleet.WriteList(names);

  pty::Options options{{FLEETWATCH_BINARY}};
  options.cwd = fleet.Path();
  options.env["LANG"] = locale;
  pty::PtyScreen screen(options);
  for (const std::string& name : names) {
    // The console acts on 7, 8, 10 and 13 as the PC did (tone, backspace,
    // line feed, return); every other byte must show as its glyph.
    const bool console_controls = name.find_first_of("\a\b\n\r") != std::string::npos;
    const std::string shown = console::Cp437ToGlyphText(name);  // in UTF-8
    if (utf8 && !console_controls) {
      ASSERT_TRUE(screen.WaitFor([&] { return screen.RowText(11).find(shown) != std::string::npos; }))
          << "name not shown as glyphs:\n" << screen.ScreenText();
      // Row 13 comes later in the same frame, which may still be on its way.
      EXPECT_TRUE(screen.WaitFor([&] { return screen.RowText(13).find(" " + shown) != std::string::npos; }))
          << "label not shown as glyphs: " << screen.RowText(13);
    } else {
      screen.Settle(100);
    }
    screen.Send("x");
  }
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_EQ(screen.ExitCode(), 0);

  // The stream: sequences of the renderer (CSI, character set choice), the
  // bell for each tone (the first vehicle's name and label each hold a 7),
  // and at the very end the line end for the shell; no other control byte,
  // and in UTF-8 no C1 control (U+0080-U+009F) either.
  std::string out = screen.Output();
  EXPECT_LE(std::count(out.begin(), out.end(), '\a'), 2) << "more bells than tones";
  if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
  for (std::size_t i = 0; i < out.size();) {
    const auto b = static_cast<unsigned char>(out[i]);
    const std::string context = " at byte " + std::to_string(i) + " of " + std::to_string(out.size());
    if (b == 0x1b) {
      ASSERT_LT(i + 1, out.size()) << "a lone ESC" << context;
      const char kind = out[i + 1];
      if (kind == '[') {
        std::size_t j = i + 2;
        while (j < out.size() && out[j] >= 0x30 && out[j] <= 0x3f) ++j;
        while (j < out.size() && out[j] >= 0x20 && out[j] <= 0x2f) ++j;
        ASSERT_LT(j, out.size()) << "an unfinished CSI" << context;
        ASSERT_TRUE(out[j] >= 0x40 && out[j] <= 0x7e) << "a broken CSI" << context;
        i = j + 1;
      } else {
        ASSERT_EQ(kind, '(') << "an ESC the renderer does not send" << context;
        ASSERT_LT(i + 2, out.size());
        ASSERT_TRUE(out[i + 2] == 'B' || out[i + 2] == '0') << "a character set the renderer does not use" << context;
        i += 3;
      }
      continue;
    }
    if (b == 0x07) {
      ++i;
      continue;
    }
    ASSERT_FALSE(b < 0x20 || b == 0x7f) << "control byte " << int(b) << context;
    if (!utf8) {
      ASSERT_LT(b, 0x80) << "a byte above ASCII in the C locale" << context;
      ++i;
      continue;
    }
    // One UTF-8 character; C1 controls would be C2 80 to C2 9F.
    const int length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
    ASSERT_NE(length, 0) << "not UTF-8" << context;
    ASSERT_LE(i + length, out.size()) << "a cut UTF-8 character" << context;
    if (length == 2) {
      const unsigned cp = ((b & 0x1fu) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3fu);
      ASSERT_FALSE(cp >= 0x80 && cp <= 0x9f) << "C1 control U+" << std::hex << cp << context;
    }
    i += static_cast<std::size_t>(length);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, ControlBytesTest, ::testing::Values("C.UTF-8", "C"),
                         [](const auto& test) { return std::string(test.param) == "C" ? "Ascii" : "Utf8"; });

// No open in run names any of never; true when one names wanted.
bool OpensAvoiding(const TracedRun& run, const std::string& wanted, std::initializer_list<const char*> never) {
  bool opened = false;
  for (const Call& call : run.calls) {
    if (call.name.rfind("open", 0) != 0) continue;
    opened = opened || call.path.find(wanted) != std::string::npos;
    for (const char* name : never) {
      EXPECT_EQ(call.path.find(name), std::string::npos) << call.name << "(" << call.args;
    }
  }
  return opened;
}

// Opening a device can act on it (a serial line's control lines, a tape's
// rewind): in a folder copied from DOS, whose index the first name that is
// not spelled as asked has read, a deadline file and a help file that the
// index shows to be no regular file are never opened, and the run says so.
TEST_F(GuaranteesTest, DevicesAndFifosNamedAsDataFilesAreNotOpened) {
  fixture::FleetFolder fleet;
  fleet.WriteRaw("FAHRZEUG.DAT", fleetdata::EncodeVehicleList({"OK-1", "DEV-1"}));
  fleet.WriteRaw("OK-1.TRM", fixture::DeadlineBytes(Overdue("OK-1")));
  ASSERT_EQ(::symlink("/dev/zero", fleet.File("DEV-1.TRM").c_str()), 0);
  ASSERT_EQ(::mkfifo(fleet.File("SYSHELP.HLP").c_str(), 0644), 0);

  const TracedRun run = RunTraced(fleet.Path(), Log(), {"OK-1"}, "x");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(OpensAvoiding(run, "FAHRZEUG.DAT", {"DEV-1.TRM", "SYSHELP.HLP", "/dev/zero"}))
      << "the trace shows no open of the list";
  EXPECT_NE(run.output.find("deadline file cannot be read, not checked: DEV-1 (DEV-1.TRM: not a regular file)"),
            std::string::npos);
}

// The same where every name is spelled exactly, so that each is asked for
// as spelled before the folder is listed: a FIFO, a link to a device and a
// directory of exactly the names asked are the matches, and not opened.
TEST_F(GuaranteesTest, DevicesAndFifosSpelledExactlyAreNotOpened) {
  fixture::FleetFolder fleet;
  fleet.WriteList({"OK-1", "DEV-1", "DIR-1"});
  fleet.WriteDeadlines(Overdue("OK-1"));
  ASSERT_EQ(::symlink("/dev/zero", fleet.File("DEV-1.Trm").c_str()), 0);
  ASSERT_EQ(::mkdir(fleet.File("DIR-1.Trm").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(fleet.File("SysHelp.Hlp").c_str(), 0644), 0);

  const TracedRun run = RunTraced(fleet.Path(), Log(), {"OK-1"}, "x");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(OpensAvoiding(run, "OK-1.Trm", {"DEV-1.Trm", "DIR-1.Trm", "SysHelp.Hlp", "/dev/zero"}))
      << "the trace shows no open of OK-1.Trm";
  EXPECT_NE(run.output.find("deadline file cannot be read, not checked: DEV-1 (DEV-1.Trm: not a regular file)"),
            std::string::npos)
      << run.output;
}

// Names spelled exactly need no listing of the folder: the first notice is
// on the terminal before the folder is listed (for the help file, whose
// name is missing, while the notice waits for its key).
TEST_F(GuaranteesTest, FirstNoticeOfAnExactlySpelledFleetDoesNotWaitForTheListing) {
  fixture::FleetFolder fleet;
  if (!fixture::OnLocalDisk(fleet.Path())) GTEST_SKIP() << "the test folder is not on a local disk";
  fleet.Write({Overdue("A-1"), fixture::QuietVehicle("Q-2")});
  pty::Options options{{"/usr/bin/strace", "-f", "-qq", "-xx", "-s", "65536", "-o", Log(), "-e",
                        "trace=write,getdents64", FLEETWATCH_BINARY}};
  options.cwd = fleet.Path();
  options.env["ASAN_OPTIONS"] = "detect_leaks=0";
  pty::PtyScreen screen(options);
  ASSERT_TRUE(screen.WaitFor([&] { return screen.RowText(11).find("A-1") != std::string::npos; }, 10000))
      << screen.ScreenText();
  screen.Send("x");
  ASSERT_TRUE(screen.WaitForExit(10000));
  EXPECT_EQ(screen.ExitCode(), 0);
  const std::vector<Call> calls = ReadTrace(Log());
  const auto notice = std::find_if(calls.begin(), calls.end(), [](const Call& call) {
    return call.name == "write" && call.path.find("Kraftfahrzeug") != std::string::npos;
  });
  const auto listing =
      std::find_if(calls.begin(), calls.end(), [](const Call& call) { return call.name == "getdents64"; });
  ASSERT_NE(notice, calls.end()) << "the trace shows no write of the notice";
  ASSERT_NE(listing, calls.end()) << "the help file's lookup never listed the folder";
  EXPECT_LT(notice - calls.begin(), listing - calls.begin());
}

// A help file whose existence test passes but whose open then fails (a
// fault injected by strace into the second open) still stops the run with
// the run-time error: after the first notice has been drawn when the fleet
// has one (the lookup waited for the notice's key), else before the end,
// on the start screen.
TEST_F(GuaranteesTest, HelpFileThatCannotBeOpenedStillStopsTheRun) {
  for (const bool notice : {true, false}) {
    SCOPED_TRACE(notice ? "a notice" : "no notice");
    fixture::FleetFolder fleet;
    fleet.Write({notice ? Overdue("A-1") : fixture::QuietVehicle("A-1")});
    fleet.WriteRaw("SysHelp.Hlp", "help");
    pty::Options options{{"/usr/bin/strace", "-f", "-qq", "-o", Log(), "-P", "SysHelp.Hlp", "-P",
                          fleet.File("SysHelp.Hlp"), "-e", "trace=openat", "-e",
                          "inject=openat:error=EIO:when=2", FLEETWATCH_BINARY}};
    options.cwd = fleet.Path();
    options.env["ASAN_OPTIONS"] = "detect_leaks=0";
    pty::PtyScreen screen(options);
    ASSERT_TRUE(screen.WaitForExit(10000));
    EXPECT_EQ(screen.ExitCode(), 162);
    // The message wraps inside the window it is written in: the notice's
    // interior, (21, 9) to (59, 17), or the whole screen.
    const int left = notice ? 21 : 1, right = notice ? 59 : 80, top = notice ? 9 : 1, bottom = notice ? 17 : 25;
    std::string text;
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        const char32_t ch = screen.CellAt(column, row).ch;
        text += ch < 0x80 ? static_cast<char>(ch) : '?';
      }
    }
    EXPECT_NE(text.find("Runtime error 162 at opening " + fleet.File("SysHelp.Hlp")), std::string::npos) << text;
    // The notice was on screen first: the message scrolls its upper lines
    // away, its item stays.
    if (notice) {
      EXPECT_NE(text.find("Haftplicht"), std::string::npos) << text;
    }
  }
}

// A start folder removed after the shell went into it: run-time error 3,
// and nothing is looked for anywhere else (DOS would have read the root).
TEST_F(GuaranteesTest, RemovedStartFolderStopsWithError3AndReadsNothingElse) {
  fixture::FleetFolder base;
  base.Write({Overdue("OUT-1")});  // what a fallback to another folder would find
  const std::string gone = base.Path() + "/gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  pty::Options options{{"/bin/sh", "-c",
                        "cd \"$1\" && rmdir \"$1\" && exec /usr/bin/strace -f -qq -xx -s 4096 -o \"$2\" -e \"$3\" \"$0\"",
                        FLEETWATCH_BINARY, gone, Log(), kTracedCalls}};
  options.env["ASAN_OPTIONS"] = "detect_leaks=0";
  pty::PtyScreen screen(options);
  ASSERT_TRUE(screen.WaitForExit(10000));
  EXPECT_EQ(screen.ExitCode(), 3);
  EXPECT_TRUE(screen.WaitForText("Runtime error 003 at finding the current folder")) << screen.ScreenText();
  const std::vector<Call> calls = ReadTrace(Log());
  ASSERT_FALSE(calls.empty()) << "strace wrote no trace";
  for (const Call& call : calls) {
    if (call.name == "execve" || call.path.empty() || call.path[0] == '/') {
      EXPECT_EQ(call.path.rfind(base.Path(), 0), std::string::npos) << call.name << "(" << call.args;
      continue;
    }
    ADD_FAILURE() << "a name looked for relative to a folder: " << call.name << "(" << call.args;
  }
}

// A vehicle list the user may not read is a failure, not an empty fleet:
// run-time error 5 naming the file. Tests run as root, who reads every
// file, so the program is run as nobody then.
TEST(VehicleListTest, ListReadableOnlyByItsOwnerStopsAnotherUserWithError5) {
  fixture::FleetFolder fleet;
  fleet.Write({Overdue("AB1")});
  const std::string list = fleet.File(scan::kVehicleListName);
  ASSERT_EQ(::chmod(fleet.Path().c_str(), 0755), 0);
  pty::Options options{{FLEETWATCH_BINARY}};
  if (::geteuid() == 0) {
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups /bin/true") != 0) {
      GTEST_SKIP() << "cannot run as nobody";
    }
    ASSERT_EQ(::chmod(list.c_str(), 0600), 0);
    options.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    FLEETWATCH_BINARY};
  } else {
    ASSERT_EQ(::chmod(list.c_str(), 0), 0);
  }
  options.cwd = fleet.Path();
  pty::PtyScreen screen(options);
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_EQ(screen.ExitCode(), 5);
  std::string text;  // the rows joined, so that a wrapped message reads whole
  for (int row = 1; row <= 25; ++row) text += screen.RowText(row);
  EXPECT_NE(text.find("Runtime error 005 at opening " + list + ": permission denied."), std::string::npos)
      << screen.ScreenText();
}

}  // namespace
