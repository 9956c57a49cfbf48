// A real binary in a pseudo-terminal, its output read through libvterm.
// A test starts a program, types bytes, waits for what it shows, reads cells
// back (character, colours, attributes), the cursor, the terminal mode the
// program left behind and its exit status.
//
//   pty::Options options{{FLEETWATCH_BINARY}};
//   options.cwd = folder;
//   pty::PtyScreen screen(options);
//   ASSERT_TRUE(screen.WaitForText("Fahrzeug"));
//   screen.Send("b");
//   ASSERT_TRUE(screen.WaitForExit());
//   EXPECT_EQ(screen.ExitCode(), 0);
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace pty {

struct Options {
  Options() = default;
  Options(std::vector<std::string> program) : argv(std::move(program)) {}

  std::vector<std::string> argv;  // argv[0] is the path of the binary
  std::string cwd;                // empty: the test's own
  // The child's whole environment: nothing is inherited from the caller
  // except the sanitizer settings. Erase or change entries as needed.
  std::map<std::string, std::string> env = {
      {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"PATH", "/usr/bin:/bin"}};
  int columns = 80;
  int rows = 25;
  // Standard input becomes a pipe (Send writes to it, CloseInput ends it);
  // standard output and error stay on the pseudo-terminal.
  bool stdin_pipe = false;
};

// A colour as the emulator holds it.
struct Colour {
  bool is_default = false;  // the terminal's own default (no SGR colour)
  bool indexed = false;     // palette index, else RGB
  int index = 0;
  std::uint8_t r = 0, g = 0, b = 0;
};

// The PC colour 0-15 shown by an indexed ANSI colour (red and blue swap
// back, 8-15 are the bright ones) or by an exact VGA palette RGB value;
// -1 for the default colour or anything else.
int PcColour(const Colour& colour);

struct Cell {
  char32_t ch = U' ';  // first code point; a blank cell reads as space
  Colour fg, bg;
  bool bold = false, blink = false, reverse = false, underline = false;
  int pc_fg() const { return PcColour(fg); }
  int pc_bg() const { return PcColour(bg); }
};

// The termios fields that make up a terminal's mode; "" when equal, else
// which fields differ.
std::string TermiosDifference(const termios& before, const termios& after);

// A terminal emulator (libvterm, UTF-8) fed bytes directly; PtyScreen uses
// one, and renderer tests feed theirs.
class Emulator {
 public:
  Emulator(int columns = 80, int rows = 25);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int columns, int rows);
  int Columns() const;
  int Rows() const;

  // 1-based (column, row).
  Cell CellAt(int column, int row) const;
  std::string RowText(int row) const;  // UTF-8, trailing blanks kept
  std::string ScreenText() const;      // all rows joined with '\n'
  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursor_visible_; }

  // Whether the condition held at some moment while the bytes were shown:
  // it is asked before every escape sequence and at the end, so each frame
  // of a recorded run (PtyScreen::Output) is seen once complete.
  static bool EverShowed(std::string_view bytes, int columns, int rows,
                         const std::function<bool(const Emulator&)>& condition);

 private:
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
};

class PtyScreen {
 public:
  static constexpr int kDefaultTimeoutMs = 5000;

  // Starts the program; fails the test (gtest ADD_FAILURE) when it cannot.
  explicit PtyScreen(const Options& options);
  // Kills the program if it still runs.
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Input: to the terminal, or to the pipe with stdin_pipe.
  void Send(std::string_view bytes);
  void CloseInput();  // stdin_pipe only: the program sees end of input
  void Signal(int signal);
  void Resize(int columns, int rows);
  // The terminal stops taking the program's output (as after XOFF, or a
  // reader that stops reading): its writes block until ResumeOutput.
  void StopOutput();
  void ResumeOutput();

  // Pumps the program's output into the emulator until the condition holds
  // (checked after every chunk and at start) or the time runs out.
  bool WaitFor(const std::function<bool()>& condition, int timeout_ms = kDefaultTimeoutMs);
  // Text (UTF-8) anywhere on the screen.
  bool WaitForText(std::string_view text, int timeout_ms = kDefaultTimeoutMs);
  bool WaitForExit(int timeout_ms = kDefaultTimeoutMs);
  // Waits for the end without reading any output (a frozen terminal).
  bool WaitForExitUnread(int timeout_ms = kDefaultTimeoutMs);
  // Pumps until no output came for quiet_ms (or the program ended).
  void Settle(int quiet_ms = 150, int timeout_ms = kDefaultTimeoutMs);

  bool Exited() const { return exited_; }
  pid_t Pid() const { return pid_; }
  // Exit code, or 128 + signal when a signal ended it; -1 while running.
  int ExitCode() const;
  int TermSignal() const;  // the signal that ended it, or 0

  // The screen, 1-based (column, row).
  const Emulator& Screen() const { return emulator_; }
  Cell CellAt(int column, int row) const { return emulator_.CellAt(column, row); }
  std::string RowText(int row) const { return emulator_.RowText(row); }
  std::string ScreenText() const { return emulator_.ScreenText(); }
  int CursorColumn() const { return emulator_.CursorColumn(); }
  int CursorRow() const { return emulator_.CursorRow(); }
  bool CursorVisible() const { return emulator_.CursorVisible(); }

  // The terminal mode now (also after the program ended) and as it was set
  // up before the program started.
  termios Mode() const;
  const termios& ModeAtStart() const { return start_mode_; }
  // Sets the mode as another program on the terminal would (a shell while
  // the program is stopped, say).
  void SetMode(const termios& mode);
  // Every byte the program wrote to the terminal.
  const std::string& Output() const { return output_; }

 private:
  void Pump(int wait_ms);
  void DrainAfterExit();
  void Reap(bool block);

  int master_ = -1;
  int slave_ = -1;  // kept open so the mode outlives the program
  int input_pipe_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  termios start_mode_{};
  std::string output_;
  Emulator emulator_;
};

}  // namespace pty
