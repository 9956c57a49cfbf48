// fleetwatch inside tmux and GNU screen, as people run it there: with the
// multiplexer's own TERM and with TERM forced to xterm-256color, a common
// setting that promises what the multiplexer does not do. Every screen of a
// run is read back from the multiplexer and compared cell by cell with the
// picture it should be. Both run detached, with their sockets in a folder
// of the test's own, so no terminal is needed.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "console/files/clock.h"
#include "fleetdata/fleet_writer.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"
#include "support/screen_pictures.h"

namespace {

using pictures::Picture;

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its standard output, and whether it ended with 0.
bool Shell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  if (output) *output = out;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Installed(const char* program) {
  return Shell(std::string("command -v ") + program + " >/dev/null");
}

// What differs between a screen read back and the picture, a few cells at
// most; rows_up: the picture has scrolled up by that many rows. A blank
// shows only its background, so its foreground and blinking are not asked.
std::string Differences(const pty::Emulator& term, const Picture& want, int rows_up = 0) {
  std::string out;
  int shown = 0;
  for (int row = 1 + rows_up; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const pictures::Cell& w = want.At(column, row);
      const pty::Cell got = term.CellAt(column, row - rows_up);
      const bool blank = w.ch == ' ' || (w.ch == pictures::kAnyChar && got.ch == U' ');
      const bool char_ok = w.ch == pictures::kAnyChar ||
                           got.ch == console::Cp437ToUnicode(static_cast<std::uint8_t>(w.ch));
      const bool look_ok = got.pc_bg() == ((w.attr >> 4) & 7) && !got.reverse &&
                           (blank || (got.pc_fg() == (w.attr & 0x0F) &&
                                      got.blink == ((w.attr & 0x80) != 0)));
      if (char_ok && look_ok) continue;
      if (++shown > 8) return out + "...";
      out += "(" + std::to_string(column) + "," + std::to_string(row) + ") U+" +
             std::to_string(static_cast<unsigned>(got.ch)) + " fg " + std::to_string(got.pc_fg()) +
             " bg " + std::to_string(got.pc_bg()) + (got.blink ? " blink" : "") + ", want " +
             std::to_string(w.ch) + " attr " + std::to_string(w.attr) + "\n";
    }
  }
  return out;
}

enum class Kind { kTmux, kScreen };

std::string TrimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One multiplexer session in an 80 x 25 window, running one shell command,
// shown on a display of its own (a pseudo-terminal read through libvterm):
// the picture as its user sees it. Keys are typed on that display.
class Session {
 public:
  // folder: the session's own, for its socket and files.
  Session(Kind kind, const std::string& folder, const std::string& command)
      : kind_(kind), folder_(folder) {
    mkdir(folder_.c_str(), 0700);
    chmod(folder_.c_str(), 0700);  // screen wants its socket folder private
    pty::Options display;
    display.env["TERM"] = "xterm-256color";
    if (kind_ == Kind::kTmux) {
      std::ofstream(folder_ + "/tmux.conf") << "set -g status off\n";
      started_ = Shell(Tmux() + " -f " + Quoted(folder_ + "/tmux.conf") +
                       " new-session -d -x 80 -y 25 -s run " + Quoted(command));
      display.argv = {"/usr/bin/tmux", "-S", folder_ + "/socket", "attach", "-t", "run"};
    } else {
      std::ofstream(folder_ + "/screenrc") << "startup_message off\ndefutf8 on\ndefencoding UTF-8\n";
      started_ = Shell(Screen() + " -c " + Quoted(folder_ + "/screenrc") + " -dmS run sh -c " +
                       Quoted(command));
      display.argv = {"/usr/bin/screen", "-U", "-r", "run"};
      display.env["SCREENDIR"] = folder_;
    }
    if (started_) display_ = std::make_unique<pty::PtyScreen>(display);
  }
  ~Session() {
    display_.reset();
    Shell(kind_ == Kind::kTmux ? Tmux() + " kill-server" : Screen() + " -S run -X quit");
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Started() const { return started_; }
  void Type(const std::string& keys) { display_->Send(keys); }
  std::string RowText(int row) const { return display_->RowText(row); }

  // A row of the display as the multiplexer's own copy writes it: UTF-8
  // from tmux; from screen's hardcopy each character's low byte.
  std::string Shown(int row) const {
    if (kind_ == Kind::kTmux) return display_->RowText(row);
    std::string text;
    for (int column = 1; column <= 80; ++column) {
      text += static_cast<char>(display_->CellAt(column, row).ch & 0xFF);
    }
    return text;
  }

  // The window's characters in the multiplexer's own copy, row by row,
  // trailing blanks dropped: tmux's capture, screen's hardcopy.
  std::vector<std::string> Dump() {
    std::vector<std::string> rows;
    if (kind_ == Kind::kTmux) {
      std::string lines;
      Shell(Tmux() + " capture-pane -p -t run", &lines);
      std::istringstream in(lines);
      for (std::string line; std::getline(in, line);) rows.push_back(TrimmedRight(line));
    } else {
      const std::string file = folder_ + "/hardcopy";
      std::remove(file.c_str());
      Shell(Screen() + " -S run -X hardcopy " + Quoted(file));
      for (int tries = 0; tries < 50 && rows.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) rows.push_back(TrimmedRight(line));
      }
    }
    rows.resize(25);
    return rows;
  }

  // Waits until the display shows the picture (or the time is up); what
  // differs then, and any row where the multiplexer's own copy differs.
  std::string Await(const Picture& want, int rows_up = 0) {
    std::string left;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      display_->Settle(50, 1000);
      left = Differences(display_->Screen(), want, rows_up);
    } while (!left.empty() && std::chrono::steady_clock::now() < give_up);
    if (!left.empty()) return left + display_->ScreenText();
    const std::vector<std::string> dump = Dump();
    for (int row = 1; row <= 25; ++row) {
      const std::string& held = dump[static_cast<std::size_t>(row - 1)];
      const std::string shown = TrimmedRight(Shown(row));
      if (held != shown) {
        left += "row " + std::to_string(row) + " held as \"" + held + "\", shown as \"" + shown + "\"\n";
      }
    }
    return left;
  }

 private:
  std::string Tmux() const { return "tmux -S " + Quoted(folder_ + "/socket"); }
  std::string Screen() const { return "SCREENDIR=" + Quoted(folder_) + " screen"; }

  Kind kind_;
  std::string folder_;
  bool started_ = false;
  std::unique_ptr<pty::PtyScreen> display_;
};

class MultiplexerTest : public testing::Test {
 protected:
  std::string Due(int days) const { return fleetdata::DateAfter(today_, days); }

  fleetdata::VehicleRow Vehicle(std::string name) const {
    fleetdata::VehicleRow row;
    row.Name = std::move(name);
    row.LiabilityDue = row.TaxDue = row.EmissionTestDue = row.RoadworthinessDue = Due(200);
    return row;
  }

  console::Date today_ = console::Today();
  fixture::FleetFolder fleet_;
  fixture::FleetFolder damaged_;
  fixture::FleetFolder sockets_;
};

// The printer dialog in the notice window's interior, (21, 9)-(59, 17).
Picture DialogPicture() {
  Picture p = pictures::TitleScreen(true);
  const std::uint8_t text = pictures::Attr(true, 1, 7);
  const std::uint8_t mark = pictures::Attr(true, 4, 7) | 0x80;
  p.Fill(21, 9, 59, 17, ' ', text);
  p.Put(23, 11, "          A C H T U N G ! ", text);
  p.Put(23, 12, "          D R U C K E R  ", text);
  p.Put(23, 13, "            N I C H T  ", text);
  p.Put(23, 14, "  B E T R I E B S B E R E I T  !  ", text);
  p.Put(25, 17, "     rucken oder    eenden ", text);
  p.Put(27, 17, "<D>", mark);
  p.Put(42, 17, "<B>", mark);
  return p;
}

TEST_F(MultiplexerTest, EveryScreenOfARunIsRightInsideTmuxAndScreen) {
  struct Case {
    const char* name;
    Kind kind;
    const char* term;  // the TERM fleetwatch is given inside
  };
  const Case cases[] = {
      {"tmux, its own TERM", Kind::kTmux, "tmux-256color"},
      {"tmux, TERM forced to xterm-256color", Kind::kTmux, "xterm-256color"},
      {"screen, its own TERM", Kind::kScreen, "screen"},
      {"screen, TERM forced to xterm-256color", Kind::kScreen, "xterm-256color"},
  };
  fleetdata::VehicleRow first = Vehicle("HH-AB123");
  first.TaxDue = Due(-1);
  fleetdata::VehicleRow second = Vehicle("K-X 9");
  second.EmissionTestDue = Due(-2);
  fleet_.Write({first, second});

  Picture notice = pictures::TitleScreen(true);
  pictures::PaintNotice(notice, "HH-AB123", "KFZ-Steuer", Due(-1), true);
  Picture next = notice;
  pictures::ClearVariableRows(next, true);
  pictures::PaintNotice(next, "K-X 9", "Asu", Due(-2), true);
  Picture end = pictures::TitleScreen(true);
  end.Fill(21, 9, 59, 17, ' ', 0x0F);
  // A list with a short record stops the run on the start screen, the
  // message on its first row (or two).
  damaged_.WriteRaw("Fahrzeug.Dat", "\x03" "ABC");
  Picture start(pictures::Attr(true, 0, 7));
  start.Fill(1, 1, 80, 2, pictures::kAnyChar, pictures::Attr(true, 0, 7));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* program = c.kind == Kind::kTmux ? "tmux" : "screen";
    if (!Installed(program)) {
      GTEST_SKIP() << program << " is not installed (scripts/deps.sh installs it)";
    }
    // screen's window takes its size from the display once it attaches. No
    // printer answers: "d" shows the dialog. After the end the shell says
    // where its output lands.
    const auto command = [&](const fixture::FleetFolder& folder, const char* after) {
      return "while [ \"$(stty size)\" != '25 80' ]; do sleep 0.05; done; cd " +
             Quoted(folder.Path()) + " && TERM=" + c.term +
             " LANG=C.UTF-8 CUPS_SERVER=" + Quoted(sockets_.File("no-cupsd")) + " " +
             Quoted(FLEETWATCH_BINARY) + "; " + after + "; sleep 600";
    };
    const std::string name = std::to_string(&c - cases);

    // The start screen, left standing by a run-time error.
    {
      Session session(c.kind, sockets_.File(name + "-start"), command(damaged_, "true"));
      ASSERT_TRUE(session.Started());
      EXPECT_EQ(session.Await(start), "") << "start screen";
      EXPECT_EQ(session.RowText(1).rfind("Runtime error 100 at ", 0), 0u) << session.RowText(1);
    }

    Session session(c.kind, sockets_.File(name), command(fleet_, "printf RC=$?"));
    ASSERT_TRUE(session.Started());

    EXPECT_EQ(session.Await(notice), "") << "title and first notice";
    session.Type("d");
    EXPECT_EQ(session.Await(DialogPicture()), "") << "printer dialog";
    session.Type("b");
    EXPECT_EQ(session.Await(notice), "") << "the notice back";
    session.Type("x");
    EXPECT_EQ(session.Await(next), "") << "second notice";
    session.Type("x");
    // The end: the picture went up by a line for the shell's output below it.
    EXPECT_EQ(session.Await(end, 1), "") << "the end";
    EXPECT_EQ(TrimmedRight(session.RowText(25)), "RC=0") << "the shell's output below the picture";
  }
}

}  // namespace
