/*
 * Runs a program on a pseudo-terminal and keeps a libvterm picture of what it writes. Pump and
 * DrainAfterExit read the master side, append the bytes to output_ and feed them to the emulator,
 * which answers the questions about cells, text and cursor. There is no reader thread: output
 * reaches the screen only while a call such as WaitFor or Settle is pumping, so a test has to wait
 * before it inspects. Reap collects the exit status once, and exited_ then tells the other methods
 * that the process id is no longer theirs to use.
 */
#include "support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include "console/cp437.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace pty {
namespace {

// Ordered by PC colour number, so the position of a match is PcColour's answer: AA 55 00 gives 6.
constexpr std::uint8_t kVga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// ANSI numbers red 1 and blue 4, the PC the other way round.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// One function serves foreground and background, hence both default tests. A default colour may
// still carry a concrete value, so is_default has to be asked first, as PcColour does.
Colour FromVterm(const VTermColor& c) {
  Colour out;
  out.is_default = VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c);
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.indexed = true;
    out.index = c.indexed.idx;
  } else {
    out.r = c.rgb.red;
    out.g = c.rgb.green;
    out.b = c.rgb.blue;
  }
  return out;
}

// user is the address of the Emulator's cursor_visible_, handed over in its constructor; copying
// an Emulator is forbidden, so the address stays right. Returning 1 tells libvterm the property
// was handled.
int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, SetTermProp, nullptr, nullptr, nullptr, nullptr};

using Clock = std::chrono::steady_clock;

// Never negative, because poll would take a negative timeout as "wait for ever". Fractions are cut
// off, so 0.9 ms left already counts as expired.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

int PcColour(const Colour& colour) {
  if (colour.is_default) return -1;
  if (colour.indexed) {
    if (colour.index < 0 || colour.index > 15) return -1;
    // The low three bits pick the hue and bit 3 the brightness: ANSI 9, bright red, gives
    // kAnsiToPc[1] + 8 = 12. Palette entries from 16 up were turned away above, even where they
    // look like a PC colour.
    return kAnsiToPc[colour.index & 7] + (colour.index & 8);
  }
  for (int i = 0; i < 16; ++i) {
    if (kVga[i][0] == colour.r && kVga[i][1] == colour.g && kVga[i][2] == colour.b) return i;
  }
  return -1;
}

std::string TermiosDifference(const termios& before, const termios& after) {
  std::string diff;
  auto flag = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) {
      char text[80];
      std::snprintf(text, sizeof text, "%s %#o -> %#o; ", name, static_cast<unsigned>(a),
                    static_cast<unsigned>(b));
      diff += text;
    }
  };
  flag("c_iflag", before.c_iflag, after.c_iflag);
  flag("c_oflag", before.c_oflag, after.c_oflag);
  flag("c_cflag", before.c_cflag, after.c_cflag);
  flag("c_lflag", before.c_lflag, after.c_lflag);
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) diff += "c_cc[" + std::to_string(i) + "]; ";
  }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after))
    diff += "speed; ";
  return diff;
}

Emulator::Emulator(int columns, int rows) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // The callbacks are set before the reset, so that a cursor state reported during the reset
  // already arrives in cursor_visible_.
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() { vterm_free(vterm_); }

void Emulator::Feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vterm_, bytes.data(), bytes.size());
}

void Emulator::Resize(int columns, int rows) { vterm_set_size(vterm_, rows, columns); }

int Emulator::Columns() const {
  int rows = 0, columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  return columns;
}

int Emulator::Rows() const {
  int rows = 0, columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  return rows;
}

Cell Emulator::CellAt(int column, int row) const {
  Cell cell;
  VTermScreenCell vc;
  // libvterm counts from 0 and takes the row first: CellAt(80, 25) asks for row 24, column 79. A
  // position off the screen yields the blank default Cell.
  VTermPos pos{row - 1, column - 1};
  if (!vterm_screen_get_cell(screen_, pos, &vc)) return cell;
  cell.ch = vc.chars[0] ? vc.chars[0] : U' ';
  cell.fg = FromVterm(vc.fg);
  cell.bg = FromVterm(vc.bg);
  cell.bold = vc.attrs.bold;
  cell.blink = vc.attrs.blink;
  cell.reverse = vc.attrs.reverse;
  cell.underline = vc.attrs.underline != 0;
  return cell;
}

std::string Emulator::RowText(int row) const {
  std::string text;
  // Each cell adds one code point of one or more bytes, so a byte offset in the result is a column
  // only while the row is plain ASCII.
  for (int column = 1; column <= Columns(); ++column) console::AppendUtf8(text, CellAt(column, row).ch);
  return text;
}

std::string Emulator::ScreenText() const {
  std::string text;
  for (int row = 1; row <= Rows(); ++row) {
    if (row > 1) text += '\n';
    text += RowText(row);
  }
  return text;
}

int Emulator::CursorColumn() const {
  VTermPos pos{0, 0};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

int Emulator::CursorRow() const {
  VTermPos pos{0, 0};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

bool Emulator::EverShowed(std::string_view bytes, int columns, int rows,
                          const std::function<bool(const Emulator&)>& condition) {
  Emulator emulator(columns, rows);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Searching from done + 1 steps over the escape that opens the current piece, so each round
    // makes progress. "ab", ESC, "[Hc" is fed as "ab" and then the rest, with the condition asked
    // after each.
    std::size_t next = bytes.find('\x1b', done + 1);
    if (next == std::string_view::npos) next = bytes.size();
    emulator.Feed(bytes.substr(done, next - done));
    done = next;
    if (done < bytes.size() && condition(emulator)) return true;
  }
  return condition(emulator);
}

PtyScreen::PtyScreen(const Options& options) : emulator_(options.columns, options.rows) {
  // A write to the pipe of a program that ended must fail, not kill the test.
  signal(SIGPIPE, SIG_IGN);

  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  // Close-on-exec keeps the master out of the started program. Non-blocking reads let Pump empty
  // the terminal until nothing is left instead of hanging there.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave_, &start_mode_);

  int pipe_fds[2] = {-1, -1};
  if (options.stdin_pipe && pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }

  // Everything the child needs is built before fork.
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : options.env) env_strings.push_back(key + "=" + value);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name); value && !options.env.count(name))
      env_strings.push_back(std::string(name) + "=" + value);
  }
  // The pointers are taken only once env_strings is complete: a later push_back could move the
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = options.argv;
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  if (argv_strings.empty()) {
    ADD_FAILURE() << "no program to start";
    return;
  }

  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  if (pid_ == 0) {
    // login_tty starts a new session with the slave as controlling terminal, puts it on
    // descriptors 0, 1 and 2 and closes the one it was given. It therefore gets a duplicate, and
    // slave_ is closed separately below.
    int slave = dup(slave_);
    if (login_tty(slave) != 0) _exit(126);
    if (options.stdin_pipe) {
      // This must follow login_tty, which has just put the terminal on descriptor 0. The write end
      // is closed here too; if the program held a copy, it would never see the end of its input.
      dup2(pipe_fds[0], 0);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    }
    close(slave_);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, so the program would otherwise inherit the
    // test's setting.
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and stream buffers copied from the test process. A program
    // that cannot be started thus shows as exit code 127, a failed set-up step as 126.
    _exit(127);
  }
  if (options.stdin_pipe) {
    close(pipe_fds[0]);
    input_pipe_ = pipe_fds[1];
    fcntl(input_pipe_, F_SETFD, FD_CLOEXEC);
  }
}

PtyScreen::~PtyScreen() {
  if (pid_ > 0 && !exited_) {
    // SIGKILL cannot be caught, so the blocking Reap comes to an end and leaves no zombie.
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (input_pipe_ >= 0) close(input_pipe_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyScreen::Send(std::string_view bytes) {
  int fd = input_pipe_ >= 0 ? input_pipe_ : master_;
  // One deadline covers the whole call, however many partial writes it takes.
  auto deadline = Clock::now() + std::chrono::milliseconds(kDefaultTimeoutMs);
  while (!bytes.empty() && fd >= 0) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "sending keys: " << std::strerror(errno);
      return;
    } else {
      if (MsLeft(deadline) == 0) {
        ADD_FAILURE() << "sending keys: the program reads nothing";
        return;
      }
      Pump(10);  // let the program drain its output so it can read
    }
  }
}

void PtyScreen::CloseInput() {
  if (input_pipe_ >= 0) close(input_pipe_);
  input_pipe_ = -1;
}

void PtyScreen::Signal(int signal) {
  // Once reaped, the number may belong to another process, hence the test of exited_.
  if (pid_ > 0 && !exited_) kill(pid_, signal);
}

void PtyScreen::Resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel tells the program (SIGWINCH)
  emulator_.Resize(columns, rows);
}

void PtyScreen::StopOutput() {
  if (slave_ >= 0) tcflow(slave_, TCOOFF);
}

void PtyScreen::ResumeOutput() {
  if (slave_ >= 0) tcflow(slave_, TCOON);
}

// As nothing is read here, a program that has more to write than the terminal buffers stays
// blocked, and the result is false after the timeout.
bool PtyScreen::WaitForExitUnread(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    Reap(false);
    if (exited_) return true;
    if (MsLeft(deadline) == 0) return false;
    usleep(5000);
  }
}

void PtyScreen::Reap(bool block) {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  pid_t r;
  do {
    // Without blocking, 0 means the program still runs and nothing is recorded.
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exited_ = true;
    status_ = status;
  }
}

void PtyScreen::Pump(int wait_ms) {
  if (master_ < 0) return;
  pollfd pfd{master_, POLLIN, 0};
  if (poll(&pfd, 1, wait_ms) > 0) {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
      emulator_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }
  // Reaping comes after reading, yet the program may write and end between the two; the callers
  // that see exited_ fetch that rest with DrainAfterExit.
  Reap(false);
}

// The kernel may hand the last bytes a program wrote to the master a little
// after the program has ended: read until the closed side says so (EIO), or
// nothing more comes for a while.
void PtyScreen::DrainAfterExit() {
  if (master_ < 0) return;
  const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
  for (;;) {
    const int left = MsLeft(deadline);
    if (left == 0) return;
    pollfd pfd{master_, POLLIN, 0};
    // Silence of 50 ms ends the drain; the one-second deadline caps it when a process the program
    // left behind keeps writing.
    if (poll(&pfd, 1, left < 50 ? left : 50) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      emulator_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      return;
    }
  }
}

bool PtyScreen::WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Pump(0);
  for (;;) {
    if (condition()) return true;
    if (exited_) {
      DrainAfterExit();  // whatever it wrote before it ended
      return condition();
    }
    int left = MsLeft(deadline);
    if (left == 0) return false;
    // Short slices are needed because slave_ stays open here: the program's end does not wake
    // poll, and only the Reap in Pump notices it.
    Pump(left < 20 ? left : 20);
  }
}

bool PtyScreen::WaitForText(std::string_view text, int timeout_ms) {
  // Rows are joined with '\n', so text that wraps onto the next row is not found.
  return WaitFor([&] { return ScreenText().find(text) != std::string::npos; }, timeout_ms);
}

bool PtyScreen::WaitForExit(int timeout_ms) {
  bool done = WaitFor([&] { return exited_; }, timeout_ms);
  // WaitFor returns as soon as its condition sees exited_, before its own drain, so the last
  // output is fetched here.
  if (done) DrainAfterExit();
  return done;
}

void PtyScreen::Settle(int quiet_ms, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t seen = output_.size();
  auto quiet_since = Clock::now();
  while (MsLeft(deadline) > 0) {
    Pump(10);
    if (output_.size() != seen) {
      // Any new output restarts the quiet period: with 150 ms, output at 0 and 100 ms lets the
      // call return at about 250 ms.
      seen = output_.size();
      quiet_since = Clock::now();
    } else if (exited_ ||
               Clock::now() - quiet_since >= std::chrono::milliseconds(quiet_ms)) {
      return;
    }
  }
}

int PtyScreen::ExitCode() const {
  if (!exited_) return -1;
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // A program killed by SIGKILL (9) gives 137, the same as one that exits with 137; TermSignal
  // tells them apart.
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

int PtyScreen::TermSignal() const {
  return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

void PtyScreen::SetMode(const termios& mode) {
  // TCSANOW does not wait for pending output, which this same thread would have to read.
  if (slave_ >= 0) tcsetattr(slave_, TCSANOW, &mode);
}

termios PtyScreen::Mode() const {
  termios mode{};
  if (slave_ >= 0) tcgetattr(slave_, &mode);
  return mode;
}

}  // namespace pty
