#include "console/terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "console/bounded_wait.h"
#include "console/program_stop.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/renderer.h"
#include "console/terminal/terminfo.h"

namespace console {
namespace {

// Signal handlers only note what came and wake the main flow through the
// pipe; the main flow does the work at its next write, key read or pause.
volatile sig_atomic_t breakSignal = 0;
volatile sig_atomic_t terminateSignal = 0;
volatile sig_atomic_t resizeSignal = 0;
volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t continueSignal = 0;
// A signal that ends the run by its default action once the terminal is back.
volatile sig_atomic_t reraiseSignal = 0;
// Set by every handler above and while a break or termination is pending:
// the stop poll asks the terminal only then.
volatile sig_atomic_t stopAttention = 1;
int wakeWriteFd = -1;

// For the crash handler, which may only make async-signal-safe calls.
int crashModeFd = -1;
int crashOutputFd = -1;
termios crashMode{};
volatile sig_atomic_t crashModeSaved = 0;
constexpr char kCrashReset[] = "\x1b[0m\x1b(B\x1b[?7h\x1b[?25h\r\n";

void Wake() {
  if (wakeWriteFd < 0) return;
  const int saved_errno = errno;
  const char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(wakeWriteFd, &byte, 1);
  errno = saved_errno;
}

// A break or terminating signal also cuts short a wait in libcups.
void OnBreak(int) {
  breakSignal = 1;
  stopAttention = 1;
  CutBoundedWait();
  Wake();
}
void OnTerminate(int signal) {
  terminateSignal = signal;
  stopAttention = 1;
  CutBoundedWait();
  Wake();
}
// Any other signal whose default action ends the process: the run stops as
// on SIGTERM, and the process then ends by the signal itself.
void OnFatal(int signal) {
  reraiseSignal = signal;
  OnTerminate(signal);
}
void OnResize(int) {
  resizeSignal = 1;
  stopAttention = 1;
  Wake();
}
void OnStop(int) {
  stopSignal = 1;
  stopAttention = 1;
  Wake();
}
void OnContinue(int) {
  continueSignal = 1;
  stopAttention = 1;
  Wake();
}
void OnCrash(int signal) {
  if (crashModeSaved) tcsetattr(crashModeFd, TCSANOW, &crashMode);
  if (crashOutputFd >= 0) {
    // Without blocking: a terminal that takes no output must not hold the end.
    const int flags = fcntl(crashOutputFd, F_GETFL);
    if (flags >= 0) fcntl(crashOutputFd, F_SETFL, flags | O_NONBLOCK);
    [[maybe_unused]] ssize_t ignored = write(crashOutputFd, kCrashReset, sizeof kCrashReset - 1);
    if (flags >= 0) fcntl(crashOutputFd, F_SETFL, flags);
  }
  // Delivered with the default action once this handler returns.
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// The handler of each signal. Every signal whose default action ends the
// process is caught, so that the terminal is given back first; the others
// (ignore, stop) and the bounded wait's timer are left as they are.
using HandlerFunction = void (*)(int);
HandlerFunction HandlerOf(int signal) {
  switch (signal) {
    case SIGINT:
      return OnBreak;
    case SIGTERM:
    case SIGHUP:
      return OnTerminate;
    case SIGWINCH:
      return OnResize;
    case SIGTSTP:
      return OnStop;
    case SIGCONT:
      return OnContinue;
    // Faults of the program itself: its flow cannot go on to a check.
    case SIGSEGV:
    case SIGBUS:
    case SIGABRT:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
      return OnCrash;
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGTTIN:
    case SIGTTOU:
    case SIGPIPE:  // ignored for the whole process, see InstallHandlers
      return nullptr;
    default:
      return signal == BoundedWaitSignal() ? nullptr : OnFatal;
  }
}

bool ContainsIgnoringCase(const char* text, const char* part) {
  const std::size_t n = std::strlen(part);
  for (; *text; ++text) {
    if (strncasecmp(text, part, n) == 0) return true;
  }
  return false;
}

// UTF-8 when the locale says so; the variables are asked too, for a UTF-8
// locale that is named but not installed (the terminal still speaks UTF-8).
bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0))
    return true;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return ContainsIgnoringCase(value, "UTF-8") || ContainsIgnoringCase(value, "UTF8");
  }
  return false;
}

// A colour display unless the user asks for none (NO_COLOR), the terminal is
// unnamed or dumb, or its terminfo entry has fewer than 8 colours. A name
// with no entry still gets colour: an unusual TERM inside a modern emulator
// should not lose it.
bool TerminalShowsColour(const char* term, const std::optional<TerminfoEntry>& entry) {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour && *no_colour) return false;
  if (!term || !*term || std::strcmp(term, "dumb") == 0) return false;
  return !entry || entry->MaxColours >= 8;
}

bool TerminalTakesRgb() {
  const char* colorterm = std::getenv("COLORTERM");
  return colorterm &&
         (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

class Terminal final : public Device {
 public:
  explicit Terminal(const TerminalDescription& terminal);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Show(const ScreenImage& cells, int cursor_column, int cursor_row,
            bool cursor_visible) override;
  KeyEvent ReadKey() override;
  void StartTone(unsigned hertz) override;
  void StopTone() override;
  void Pause(unsigned milliseconds) override;
  bool IsColour() override { return colour_; }
  std::int64_t Milliseconds() override;
  bool BreakPending() override;
  int PendingTermination() override;
  const volatile sig_atomic_t* StopAttention() override { return &stopAttention; }
  void Restore() override;

 private:
  void EnterRawMode();
  void InstallHandlers();
  void RemoveHandlers();
  void WriteAll(const std::string& bytes);
  bool StopPending() const;
  void TakeSignals();
  void Suspend();
  // The terminal may have changed size or been used by someone else: the
  // last frame again, from scratch, at the size it has now.
  void ResizeAndRepaint();
  void QuerySize(int& columns, int& rows) const;
  // Reads what standard input has; waits up to wait_ms (-1: for ever) for
  // it or for a signal. False when nothing came.
  bool ReadInput(int wait_ms);
  void DrainWake();
  void TakeDecodedKeys();

  const int in_fd_ = STDIN_FILENO;
  const int out_fd_ = STDOUT_FILENO;
  bool in_tty_ = false;
  bool out_tty_ = false;
  // The terminal whose mode is set: standard input's, else, when keys come
  // from a pipe, the one the screen goes to, so that what is typed there
  // meanwhile is not echoed into the picture.
  int mode_fd_ = -1;
  bool mode_saved_ = false;
  termios saved_mode_{};
  bool colour_ = true;
  bool utf8_ = true;
  Renderer renderer_;
  KeyDecoder decoder_;
  std::deque<KeyEvent> keys_;
  bool input_ended_ = false;
  bool break_seen_ = false;
  int wake_read_fd_ = -1;
  struct sigaction old_actions_[NSIG] = {};
  bool caught_[NSIG] = {};
  bool handlers_installed_ = false;
  // After a stop signal, when the terminal stopped taking output: given up.
  bool frozen_ = false;
  bool restored_ = false;
  bool speaker_ = false;  // the Linux console's speaker answers
  bool tone_on_ = false;
  std::chrono::steady_clock::time_point last_byte_time_;
};

// The erases and the repeat only in their ECMA-48 forms, which the renderer
// sends as they are; an entry with other forms (or padding) gets plain cells.
//
// Inside tmux (TMUX set) or GNU screen (STY set) the multiplexer reads the
// bytes, whatever TERM says: users often set TERM=xterm-256color there, and
// the entry then promises what the multiplexer may not do.
// - tmux repeats only ASCII characters, which is all the renderer repeats
//   anywhere; it erases (ech, el, ed) in the current background, as bce says.
// - GNU screen has no repeat at all: "═" and CSI 5 b show one "═". It erases
//   in the default colours unless its own bce option is on, which nothing
//   outside it can read: no repeat, no bce there. Its erases themselves
//   (ech, el, ed) work as ECMA-48 says.
RenderMode MakeMode(const TerminalDescription& terminal) {
  RenderMode mode;
  mode.Utf8 = LocaleIsUtf8();
  const std::optional<TerminfoEntry>& entry = terminal.Entry;
  mode.Colour = TerminalShowsColour(terminal.Term.c_str(), entry);
  mode.Truecolor = mode.Colour && TerminalTakesRgb();
  if (entry) {
    mode.EraseChars = entry->EraseChars == "\x1b[%p1%dX";
    mode.EraseLine = entry->EraseLine == "\x1b[K";
    mode.EraseDisplay = entry->EraseDisplay == "\x1b[J";
    mode.Repeat = entry->Repeat == "%p1%c\x1b[%p2%{1}%-%db";
    mode.BackColourErase = entry->BackColourErase;
  }
  const char* screen_session = std::getenv("STY");
  if (screen_session && *screen_session) mode.Repeat = mode.BackColourErase = false;
  return mode;
}

// A closed standard stream would be taken by the next file opened (the
// wake pipe); /dev/null stands in: no keys, output goes nowhere.
void FillClosedStandardStreams() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

Terminal::Terminal(const TerminalDescription& terminal)
    : renderer_(MakeMode(terminal)), decoder_(renderer_.Mode().Utf8) {
  FillClosedStandardStreams();
  in_tty_ = isatty(in_fd_) != 0;
  out_tty_ = isatty(out_fd_) != 0;
  colour_ = renderer_.Mode().Colour;
  utf8_ = renderer_.Mode().Utf8;
  int columns = kColumns, rows = kRows;
  QuerySize(columns, rows);
  renderer_.Resize(columns, rows);

  mode_fd_ = in_tty_ ? in_fd_ : out_tty_ ? out_fd_ : -1;
  if (mode_fd_ >= 0 && tcgetattr(mode_fd_, &saved_mode_) == 0) {
    mode_saved_ = true;
    crashMode = saved_mode_;
    crashModeFd = mode_fd_;
    crashModeSaved = 1;
  }
  crashOutputFd = out_fd_;

  int tone_kind = 0;
  const int tone_fd = out_tty_ ? out_fd_ : in_fd_;
  speaker_ = (out_tty_ || in_tty_) && ioctl(tone_fd, KDGKBTYPE, &tone_kind) == 0;

  int fds[2];
  if (pipe(fds) == 0) {
    for (int fd : fds) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    wake_read_fd_ = fds[0];
    wakeWriteFd = fds[1];
  }
  breakSignal = 0;
  terminateSignal = 0;
  resizeSignal = 0;
  stopSignal = 0;
  continueSignal = 0;
  reraiseSignal = 0;
  ClearStopSignalled();
  InstallHandlers();
  EnterRawMode();
  WriteAll(renderer_.Start());
  last_byte_time_ = std::chrono::steady_clock::now();
}

void Terminal::QuerySize(int& columns, int& rows) const {
  winsize size{};
  const bool known = (out_tty_ && ioctl(out_fd_, TIOCGWINSZ, &size) == 0) ||
                     (in_tty_ && ioctl(in_fd_, TIOCGWINSZ, &size) == 0);
  if (known && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
}

void Terminal::EnterRawMode() {
  if (!mode_saved_) return;
  termios raw = saved_mode_;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  // Ctrl-C stays a signal (the break) and Ctrl-Z suspends as usual; output
  // already written is not thrown away when they come.
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(mode_fd_, TCSANOW, &raw);
}

void Terminal::InstallHandlers() {
  for (int signal = 1; signal < NSIG; ++signal) {
    const HandlerFunction function = HandlerOf(signal);
    if (function == nullptr) continue;
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0) continue;  // reserved by the C library
    // A signal the caller had ignored (nohup, a background job) stays so,
    // unless the run depends on it.
    if (function == OnFatal && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = function;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait ends when a signal comes
    caught_[signal] = sigaction(signal, &action, &old_actions_[signal]) == 0;
  }
  // The one place that decides SIGPIPE, for the whole process and its whole
  // life: a terminal reader or a print server that went away shows as a
  // failed write (EPIPE), and never ends the run with the terminal raw.
  ::signal(SIGPIPE, SIG_IGN);
  handlers_installed_ = true;
}

void Terminal::RemoveHandlers() {
  if (!handlers_installed_) return;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (caught_[signal]) sigaction(signal, &old_actions_[signal], nullptr);
    caught_[signal] = false;
  }
  handlers_installed_ = false;
}

Terminal::~Terminal() {
  Restore();
  // Everything is given back (RunProgram has written its closing notes):
  // now the signal ends the process, so the shell sees what killed it.
  if (const int signal = reraiseSignal; signal != 0) {
    reraiseSignal = 0;
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
  }
}

bool Terminal::StopPending() const { return breakSignal || terminateSignal || break_seen_; }

// After a break or a terminating signal the terminal may be one that takes
// no output (a stalled ssh session, a paused emulator): from then on a write
// that has not gone through in kRestoreMs is given up, and so is every later
// one, and the run ends anyway with the terminal mode given back.
constexpr int kRestoreMs = 500;

void Terminal::WriteAll(const std::string& bytes) {
  if (frozen_) return;
  bool bounded = false;
  const bool written = WriteAllUnless(out_fd_, bytes, [&] {
    if (!bounded && StopPending()) bounded = OpenBoundedWait(kRestoreMs, false);
    return bounded && BoundedWaitOver();
  });
  if (!written) frozen_ = true;
  if (bounded) CloseBoundedWait();
}

void Terminal::DrainWake() {
  char buffer[64];
  while (wake_read_fd_ >= 0 && read(wake_read_fd_, buffer, sizeof buffer) > 0) {
  }
}

void Terminal::TakeSignals() {
  if (restored_) return;
  // Cleared before the signals are taken: one that comes after sets it again.
  stopAttention = 0;
  if (stopSignal) {
    stopSignal = 0;
    Suspend();
  }
  if (continueSignal) {
    // Stopped by someone else's signal: the terminal may have been used.
    continueSignal = 0;
    EnterRawMode();
    ResizeAndRepaint();
  }
  if (resizeSignal) {
    resizeSignal = 0;
    ResizeAndRepaint();
  }
  if (breakSignal || terminateSignal || break_seen_) stopAttention = 1;
}

void Terminal::Suspend() {
  WriteAll(renderer_.Finish(true));
  if (mode_saved_) tcsetattr(mode_fd_, TCSANOW, &saved_mode_);

  struct sigaction ours {}, standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);

  continueSignal = 0;
  EnterRawMode();
  ResizeAndRepaint();
}

void Terminal::ResizeAndRepaint() {
  int columns = renderer_.Mode().Columns, rows = renderer_.Mode().Rows;
  QuerySize(columns, rows);
  renderer_.Resize(columns, rows);
  WriteAll(renderer_.Repaint());
}

void Terminal::Show(const ScreenImage& cells, int cursor_column, int cursor_row,
                    bool cursor_visible) {
  if (restored_) return;
  TakeSignals();
  const std::string bytes = renderer_.Frame(cells, cursor_column, cursor_row, cursor_visible);
  if (!bytes.empty()) WriteAll(bytes);
}

std::int64_t Terminal::Milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Terminal::ReadInput(int wait_ms) {
  if (input_ended_) return false;
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_read_fd_, POLLIN, 0}};
  const int ready = poll(fds, wake_read_fd_ >= 0 ? 2 : 1, wait_ms);
  if (ready <= 0) return false;
  if (fds[1].revents) DrainWake();
  if (fds[0].revents & POLLNVAL) {
    input_ended_ = true;  // no standard input at all
    return false;
  }
  if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
  // From a pipe one byte at a time, so what the program leaves unread stays
  // there for whoever reads next.
  std::uint8_t buffer[256];
  const ssize_t n = read(in_fd_, buffer, in_tty_ ? sizeof buffer : 1);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    input_ended_ = true;
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto gap =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - last_byte_time_).count();
  last_byte_time_ = now;
  if (decoder_.TimeoutMs() >= 0 && gap > 0) decoder_.Elapse(static_cast<int>(gap));
  for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i]);
  TakeDecodedKeys();
  return true;
}

void Terminal::TakeDecodedKeys() {
  KeyEvent event{};
  while (decoder_.Poll(event)) {
    if (event.kind == KeyEvent::Kind::kBreak) {
      break_seen_ = true;
      stopAttention = 1;
    }
    keys_.push_back(event);
  }
}

bool Terminal::BreakPending() {
  if (restored_) return false;
  TakeSignals();
  // Input is not read ahead here: from a pipe, what the program does not
  // read stays for whoever reads next. A typed Ctrl-C comes as SIGINT.
  return breakSignal || break_seen_;
}

int Terminal::PendingTermination() { return terminateSignal; }

KeyEvent Terminal::ReadKey() {
  for (;;) {
    TakeSignals();
    if (terminateSignal) return {KeyEvent::Kind::kTerminate, {0, 0}, terminateSignal};
    if (breakSignal) return {KeyEvent::Kind::kBreak, {0, 0}, 0};
    if (!keys_.empty()) {
      const KeyEvent event = keys_.front();
      keys_.pop_front();
      return event;
    }
    const int timeout = decoder_.TimeoutMs();
    if (input_ended_) {
      // What is left of a sequence resolves at once: no more bytes come.
      if (timeout >= 0) {
        decoder_.Elapse(timeout);
        TakeDecodedKeys();
        if (!keys_.empty()) continue;
      }
      return {KeyEvent::Kind::kEndOfInput, {0, 0}, 0};
    }
    const auto before = std::chrono::steady_clock::now();
    if (!ReadInput(timeout) && timeout >= 0 && !input_ended_) {
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - before)
                              .count();
      if (waited >= timeout) {
        decoder_.Elapse(timeout);
        TakeDecodedKeys();
      }
    }
  }
}

void Terminal::StartTone(unsigned hertz) {
  if (restored_ || hertz == 0) return;
  if (speaker_) {
    const int fd = out_tty_ ? out_fd_ : in_fd_;
    if (ioctl(fd, KIOCSOUND, static_cast<unsigned long>(1193180 / hertz)) == 0) {
      tone_on_ = true;
      return;
    }
    speaker_ = false;  // not allowed here: the bell from now on
  }
  WriteAll("\a");
}

void Terminal::StopTone() {
  if (!tone_on_) return;
  ioctl(out_tty_ ? out_fd_ : in_fd_, KIOCSOUND, 0UL);
  tone_on_ = false;
}

void Terminal::Pause(unsigned milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    if (nanosleep(&wait, nullptr) == 0) return;
    TakeSignals();
    if (terminateSignal) return;  // the caller stops at its next check
  }
}

void Terminal::Restore() {
  if (restored_) return;
  StopTone();
  // A pending suspend or resize no longer matters; the screen stays as shown.
  // The cursor comes back whatever the program last did with it: the shell
  // found it shown, and a break at a notice must not leave it hidden.
  std::string out = renderer_.Finish(true);
  restored_ = true;
  WriteAll(out);
  // A terminal that took no more output (frozen_) would hold the note too.
  if (!frozen_ && (renderer_.ShownColumns() < kColumns || renderer_.ShownRows() < kRows)) {
    AddClosingNote("fleetwatch: the terminal showed " + std::to_string(renderer_.ShownColumns()) +
                   " x " + std::to_string(renderer_.ShownRows()) + " of the " +
                   std::to_string(kColumns) + " x " + std::to_string(kRows) + " screen");
  }
  if (mode_saved_) tcsetattr(mode_fd_, TCSANOW, &saved_mode_);
  crashModeSaved = 0;
  RemoveHandlers();
  if (wakeWriteFd >= 0) close(wakeWriteFd);
  wakeWriteFd = -1;
  if (wake_read_fd_ >= 0) close(wake_read_fd_);
  wake_read_fd_ = -1;
}

}  // namespace

TerminalDescription DescribeTerminal() {
  TerminalDescription terminal;
  if (const char* term = std::getenv("TERM"); term && *term) {
    terminal.Term = term;
    terminal.Entry = FindTerminfo(terminal.Term, TerminfoPlacesFromEnvironment());
  }
  return terminal;
}

bool CannotPlaceCursor(const TerminalDescription& terminal) {
  if (terminal.Term == "dumb") return true;
  return terminal.Entry && terminal.Entry->CursorAddress.empty();
}

std::unique_ptr<Device> MakeTerminal(const TerminalDescription& terminal) {
  return std::make_unique<Terminal>(terminal);
}

}  // namespace console
