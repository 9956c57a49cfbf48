// What the real program does before its first screen: its arguments, a
// terminal that cannot show the screen, and the run-time error's line for
// whoever reads standard error.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fleet_fixture.h"
#include "support/pty_screen.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty text, just as an empty file does.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Captured {
  // Stays -1 when fork fails or the child is ended by a signal, so no expected exit code matches
  // such a run.
  int exit_code = -1;
  std::string out, err;
};

// Runs argv in folder with standard input from /dev/null and standard
// output and error into files (or out_path instead, e.g. /dev/full).
Captured RunCaptured(const std::vector<std::string>& argv, const std::string& folder,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& out_path = "") {
  // The captured output goes to a folder of its own, so the run's working folder gains no file
  // from the capture.
  const fixture::FleetFolder logs;
  const std::string out_file = out_path.empty() ? logs.File("out") : out_path;
  const std::string err_file = logs.File("err");
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm-256color"};
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  // Added after the caller's pairs: when both give ASAN_OPTIONS, a lookup that takes the first
  // match, as glibc's getenv does, finds the caller's value.
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env_text.push_back(std::string("ASAN_OPTIONS=") + asan);
  std::vector<char*> args, envp;
  // The arrays hold pointers into argv and env_text, so neither vector may change from here until
  // execve; the null pointers added below mark the ends of the arrays.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);

  // All strings and arrays are built before the fork, so the child needs nothing but plain system
  // calls up to execve.
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 reports a failed set-up and 127 below a failed execve, which keeps both apart from the
    // exit codes the tests expect. The output files are opened before chdir, so a relative
    // out_path would count from the test's own folder.
    if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(args[0], args.data(), envp.data());
    // Reached only when execve fails; _exit skips the exit handlers and stdio buffers the child
    // copied from the test process.
    _exit(127);
  }
  Captured run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  // A given out_path is not read back: /dev/full, for one, yields zero bytes without end.
  if (out_path.empty()) run.out = ReadAll(out_file);
  run.err = ReadAll(err_file);
  return run;
}

// A fleet with an item long overdue: a full run would wait at a notice.
void WriteOverdueFleet(fixture::FleetFolder& fleet) {
  fleetdata::VehicleRow row = fixture::QuietVehicle("AB12");
  row.LiabilityDue = "01.01.2000";
  fleet.Write({row});
}

TEST(CommandLine, HelpVersionAndUnknownArgumentsEndBeforeTheRun) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out;  // expected standard output; a prefix for --help
    std::string err;
  };
  const std::string hint = "Try 'fleetwatch --help' for more information.\n";
  // The first argument decides: --version followed by -x succeeds, while -x followed by -h is
  // refused and the message names -x. The row with --help= shows that an option must match as a
  // whole.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: fleetwatch [-h | --help | --version]\n", ""},
      {{"-h"}, 0, "Usage: fleetwatch [-h | --help | --version]\n", ""},
      {{"--version"}, 0, "fleetwatch " FLEETWATCH_VERSION "\n", ""},
      {{"--version", "-x"}, 0, "fleetwatch " FLEETWATCH_VERSION "\n", ""},
      {{"-x", "-h"}, 2, "", "fleetwatch: unknown argument -x\n" + hint},
      {{"Fahrzeug.Dat", "--help"}, 2, "", "fleetwatch: unknown argument Fahrzeug.Dat\n" + hint},
      {{"--help="}, 2, "", "fleetwatch: unknown argument --help=\n" + hint},
  };
  fixture::FleetFolder fleet;
  WriteOverdueFleet(fleet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> argv = {FLEETWATCH_BINARY};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const Captured run = RunCaptured(argv, fleet.Path());
    EXPECT_EQ(run.exit_code, c.exit_code);
    // Nothing of the screen: a run would have drawn it onto the file.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    // The prefix test above passes for any output when c.out is empty, so the rows other than the
    // usage ones are compared in full here.
    if (c.out.rfind("Usage:", 0) != 0) {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(CommandLine, HelpNamesTheKeysTheExitCodesAndThePrinter) {
  fixture::FleetFolder fleet;
  const Captured run = RunCaptured({FLEETWATCH_BINARY, "--help"}, fleet.Path());
  for (const char* part : {"folder", "Fahrzeug.Dat", "Ctrl-C", "  d ", "  b ", "255", "  2 ",
                           "LPDEST", "lpoptions -d", "CUPS_SERVER", "standard error"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
  // The lambda returns the lines by value and the loop keeps that vector alive to its end. The
  // limit counts bytes, so a UTF-8 character of two bytes counts twice.
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::istringstream in(run.out);
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }()) {
    EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
  fixture::FleetFolder fleet;
  // Every write to /dev/full fails with ENOSPC, so a program that ignored the result of its output
  // would end with 0 here.
  const Captured run = RunCaptured({FLEETWATCH_BINARY, "--help"}, fleet.Path(), {}, "/dev/full");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "fleetwatch: cannot write to standard output\n");
}

TEST(CommandLine, HelpReadsNoFile) {
  // Tries strace on a trivial program first; a missing strace and a forbidden ptrace both give a
  // non-zero status and skip the test.
  if (std::system("strace -qq -o /dev/null /bin/true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here (ptrace not permitted)";
  }
  fixture::FleetFolder fleet;
  WriteOverdueFleet(fleet);
  const fixture::FleetFolder logs;
  const std::string log = logs.File("trace");
  // strace follows child processes with -f and ends with the traced program's exit code. Leak
  // detection is off because LeakSanitizer does not work under ptrace.
  const Captured run = RunCaptured({"/usr/bin/strace", "-f", "-qq", "-o", log, "-e",
                                    "trace=open,openat,openat2,creat", FLEETWATCH_BINARY, "--help"},
                                   fleet.Path(), {{"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(run.exit_code, 0);
  std::istringstream trace(ReadAll(log));
  int opens = 0;
  for (std::string line; std::getline(trace, line);) {
    // From a line such as openat(AT_FDCWD, "/lib/x.so", O_RDONLY) = 3 the text between the first
    // two quotes is taken, /lib/x.so; a line without a quote names no file and is not counted.
    const std::size_t quote = line.find('"');
    if (quote == std::string::npos) continue;
    ++opens;
    const std::string path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    // Only the loader's and the runtime's own files: nothing of the fleet,
    // the terminal or its description.
    EXPECT_EQ(path.front(), '/') << line;
    // The program runs inside the fleet folder, so a relative name would mean a file there; the
    // test for a leading slash above catches that, and this one the absolute spelling.
    EXPECT_EQ(path.find(fleet.Path()), std::string::npos) << line;
    EXPECT_EQ(path.find("terminfo"), std::string::npos) << line;
    EXPECT_NE(path.rfind("/dev/tty", 0), 0u) << line;
  }
  // Without this an empty trace would pass, since the loop would have checked nothing.
  EXPECT_GT(opens, 0) << "the trace saw no open at all";
}

// An entry compiled with tic into a folder of its own, so TERMINFO finds it.
bool CompileEntry(const std::string& folder, const std::string& source) {
  const std::string file = folder + "/entry.src";
  // The temporary stream is closed at the end of this statement, so the source is complete on disk
  // before tic reads it.
  std::ofstream(file) << source;
  // The single quotes keep blanks in the paths together. The result is false when tic is missing
  // as well as when it rejects the entry.
  return std::system(("tic -x -o '" + folder + "' '" + file + "' >/dev/null 2>&1").c_str()) == 0;
}

TEST(CommandLine, TerminalThatCannotPlaceTheCursorIsRefusedWithoutEscapes) {
  fixture::FleetFolder fleet;
  WriteOverdueFleet(fleet);
  const fixture::FleetFolder entries;
  // The entry gives a size and a bell but no cup, the capability that moves the cursor.
  const bool have_tic = CompileEntry(entries.Path(), "fwnocup|no cursor addressing,\n\tcols#80, lines#25, bel=^G,\n");
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      {"dumb", {{"TERM", "dumb"}}},
      {"entry without cup", {{"TERM", "fwnocup"}, {"TERMINFO", entries.Path()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Skips just the row that needs the compiled entry, so the dumb terminal is still tested
    // without tic.
    if (c.env.count("TERMINFO") && !have_tic) {
      std::cout << "tic cannot compile an entry here, row skipped\n";
      continue;
    }
    pty::Options options{{FLEETWATCH_BINARY}};
    options.cwd = fleet.Path();
    for (const auto& [name, value] : c.env) options.env[name] = value;
    pty::PtyScreen screen(options);
    ASSERT_TRUE(screen.WaitForExit());
    EXPECT_EQ(screen.ExitCode(), 2);
    EXPECT_EQ(screen.Output().find('\x1b'), std::string::npos);
    EXPECT_NE(screen.Output().find("cannot place the cursor"), std::string::npos) << screen.Output();
    EXPECT_EQ(pty::TermiosDifference(screen.ModeAtStart(), screen.Mode()), "");
  }
}

TEST(CommandLine, DumbTerminalWithOutputRedirectedRunsAsAScript) {
  fixture::FleetFolder fleet;
  fleet.Write({fixture::QuietVehicle("AB12")});
  // With sh -c the argument after the script becomes $0, here the program's path. exec replaces
  // the shell, so the exit code and the terminal are the program's own.
  pty::Options options{{"/bin/sh", "-c", "exec \"$0\" > out", FLEETWATCH_BINARY}};
  options.cwd = fleet.Path();
  options.env["TERM"] = "dumb";
  pty::PtyScreen screen(options);
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_EQ(screen.ExitCode(), 0);
  EXPECT_EQ(screen.Output(), "");
}

// A folder whose name has a character of code page 437 (ü) and one without
// a CP437 byte (€), and a deadline file too short for its record.
class RuntimeErrorLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The literal is split after \xbc because d is a hexadecimal digit and would be read as part
    // of the escape.
    folder_ = parent_.Path() + "/Fuhrpark-S\xc3\xbc" "d-\xe2\x82\xac";
    fs::create_directory(folder_);
    // One list record of nine bytes: the length 4, the name and four zero bytes. The explicit size
    // keeps the zeros, at which a plain C string would end.
    std::ofstream(folder_ + "/Fahrzeug.Dat", std::ios::binary) << std::string("\x04" "AB12\0\0\0\0", 9);
    // The length byte promises ten characters but five follow, so the file ends after 6 of the 11
    // bytes its first date takes.
    std::ofstream(folder_ + "/AB12.Trm", std::ios::binary) << "\x0a" "01.01";
  }

  // The screen's rows joined: the line wraps at column 80.
  static std::string Joined(const pty::PtyScreen& screen) {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += screen.RowText(row);
    return text;
  }

  fixture::FleetFolder parent_;
  std::string folder_;
};

TEST_F(RuntimeErrorLineTest, StandardErrorToAFileGetsTheLineInUtf8) {
  const std::string err = parent_.File("err");
  // Only standard error is redirected, so the screen still goes to the terminal. Passing the paths
  // as $0 and $1 spares quoting them in the script.
  pty::Options options{{"/bin/sh", "-c", "exec \"$0\" 2> \"$1\"", FLEETWATCH_BINARY, err}};
  options.cwd = folder_;
  pty::PtyScreen screen(options);
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_EQ(screen.ExitCode(), 100);
  const std::string place = "reading " + folder_ + "/AB12.Trm.";
  EXPECT_EQ(ReadAll(err), "fleetwatch: Runtime error 100 at " + place + "\n");
  // The screen spells the folder in CP437: ü as itself, € as "?".
  const std::string shown = "Runtime error 100 at reading " + parent_.Path() + "/Fuhrpark-S\xc3\xbc" "d-?/AB12.Trm.";
  EXPECT_NE(Joined(screen).find(shown), std::string::npos) << screen.ScreenText();
}

TEST_F(RuntimeErrorLineTest, StandardErrorOnTheScreensTerminalGetsNoSecondLine) {
  pty::Options options{{FLEETWATCH_BINARY}};
  options.cwd = folder_;
  pty::PtyScreen screen(options);
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_EQ(screen.ExitCode(), 100);
  // The line is on the screen once; nothing follows it below the hand-back.
  const std::string shown = Joined(screen);
  EXPECT_EQ(shown.find("fleetwatch:"), std::string::npos) << screen.ScreenText();
  EXPECT_NE(shown.find("Runtime error 100"), std::string::npos) << screen.ScreenText();
  // Equal first and last positions mean a single occurrence; the check above is needed with it,
  // since two failed searches would be equal too.
  EXPECT_EQ(shown.find("Runtime error 100"), shown.rfind("Runtime error 100"));
}

}  // namespace
