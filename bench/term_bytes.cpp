// Terminal output against the least a writer needs. Runs fleetwatch in a
// pseudo-terminal on a fleet folder with three notices, answers each with a
// key, and after every step compares the bytes the program wrote with the
// bytes a minimal writer needs to turn the previous screen into the new
// one: each changed cell's glyph, a cursor move before every run of changed
// cells that does not follow the last one written, a colour change where
// the attributes change, and cursor hiding or showing.
//
//   term_bytes FLEETWATCH NOTICE_DIR [FIRST_FRAME_DIR [DEMO_DIR CURSES_REPLAY [PRINT_DIR]]]
// NOTICE_DIR: vehicles WAGEN-1 to WAGEN-3 with one overdue item each.
// FIRST_FRAME_DIR: a fleet whose first vehicle is overdue, for the time from
// start to the first notice on screen.
// DEMO_DIR: the demo fleet (fleetdata demo), on each terminal family
// (xterm-256color, linux, screen-256color, tmux-256color, vt220); its frames,
// the start screen and then as fleetwatch left them at each key, are
// replayed through ncurses by CURSES_REPLAY (bench/curses_replay.py) in the
// same pseudo-terminal set-up with the same TERM, and the bytes of both are
// set side by side, step by step, the pictures compared cell by cell.
// PRINT_DIR: vehicles with one overdue item each; "d" at the first notice
// prints it and every later one without a key, through a private cupsd:
// the stream that print mode sends to the terminal.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/cupsd.h"
#include "support/pty_screen.h"

namespace {

struct Grid {
  std::vector<pty::Cell> cells;  // row by row
  bool cursor_visible = true;
  int cursor_column = 1, cursor_row = 1;
};

Grid Take(const pty::PtyScreen& screen) {
  Grid grid;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) grid.cells.push_back(screen.CellAt(column, row));
  }
  grid.cursor_visible = screen.CursorVisible();
  grid.cursor_column = screen.CursorColumn();
  grid.cursor_row = screen.CursorRow();
  return grid;
}

// The picture that bytes from the start leave on a fresh terminal.
Grid GridOf(const std::string& bytes) {
  pty::Emulator term(80, 25);
  term.Feed(bytes);
  Grid grid;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) grid.cells.push_back(term.CellAt(column, row));
  }
  grid.cursor_visible = term.CursorVisible();
  grid.cursor_column = term.CursorColumn();
  grid.cursor_row = term.CursorRow();
  return grid;
}

bool SameColour(const pty::Colour& a, const pty::Colour& b) {
  return a.is_default == b.is_default && a.indexed == b.indexed && a.index == b.index && a.r == b.r &&
         a.g == b.g && a.b == b.b;
}

bool SameLook(const pty::Cell& a, const pty::Cell& b) {
  return SameColour(a.fg, b.fg) && SameColour(a.bg, b.bg) && a.blink == b.blink && a.bold == b.bold &&
         a.reverse == b.reverse && a.underline == b.underline;
}

int Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }
int Digits(int n) { return n >= 10 ? 2 : 1; }

struct Minimal {
  int changed_cells = 0;
  long glyph_bytes = 0;
  long move_bytes = 0;
  long colour_bytes = 0;
  long cursor_bytes = 0;
  long Total() const { return glyph_bytes + move_bytes + colour_bytes + cursor_bytes; }
};

// An SGR with just the parameters that differ: ESC [ p;p m, two digits for a
// colour, one for an attribute switched on, two for one switched off.
int ColourChangeBytes(const pty::Cell& from, const pty::Cell& to) {
  int parameters = 0, length = 0;
  auto add = [&](bool differs, int digits) {
    if (differs) {
      ++parameters;
      length += digits;
    }
  };
  add(!SameColour(from.fg, to.fg), 2);
  add(!SameColour(from.bg, to.bg), 2);
  add(from.blink != to.blink, to.blink ? 1 : 2);
  add(from.bold != to.bold, to.bold ? 1 : 2);
  add(from.reverse != to.reverse, to.reverse ? 1 : 2);
  add(from.underline != to.underline, to.underline ? 1 : 2);
  return parameters == 0 ? 0 : 3 + length + parameters - 1;
}

// pen: the attributes the terminal holds after the previous step.
Minimal MinimalStep(const Grid& before, const Grid& after, pty::Cell& pen) {
  Minimal m;
  int at_column = -1, at_row = -1;  // where the next glyph would land without a move
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * 80 + column - 1);
      const pty::Cell& old_cell = before.cells[i];
      const pty::Cell& new_cell = after.cells[i];
      if (old_cell.ch == new_cell.ch && SameLook(old_cell, new_cell)) continue;
      ++m.changed_cells;
      if (row != at_row || column != at_column) {
        // CUP ESC [ r ; c H, or CUF ESC [ n C when the skip is on the same row.
        const int cup = 4 + Digits(row) + Digits(column);
        const int cuf = row == at_row && column > at_column ? 3 + Digits(column - at_column) : cup;
        m.move_bytes += std::min(cup, cuf);
      }
      m.colour_bytes += ColourChangeBytes(pen, new_cell);
      pen = new_cell;
      m.glyph_bytes += Utf8Length(new_cell.ch == 0 ? U' ' : new_cell.ch);
      at_row = row;
      at_column = column + 1;
    }
  }
  if (before.cursor_visible != after.cursor_visible) m.cursor_bytes += 6;  // ESC [ ? 2 5 h/l
  if (after.cursor_visible && (after.cursor_row != at_row || after.cursor_column != at_column)) {
    m.cursor_bytes += 4 + Digits(after.cursor_row) + Digits(after.cursor_column);
  }
  return m;
}

pty::Options OptionsFor(const std::string& binary, const std::string& folder) {
  pty::Options options{{binary}};
  options.cwd = folder;
  return options;
}

void Report(const char* step, std::size_t bytes, const Minimal& m) {
  std::printf("%-22s %7zu bytes  %5d cells changed  minimal %6ld (glyphs %ld, moves %ld, colours %ld, cursor %ld)"
              "  ratio %.2f\n",
              step, bytes, m.changed_cells, m.Total(), m.glyph_bytes, m.move_bytes, m.colour_bytes, m.cursor_bytes,
              m.Total() > 0 ? static_cast<double>(bytes) / static_cast<double>(m.Total()) : 0.0);
}

int NoticeRun(const std::string& binary, const std::string& folder) {
  pty::PtyScreen screen(OptionsFor(binary, folder));
  Grid previous = Take(screen);  // the emulator's blank screen before the program wrote anything
  pty::Cell pen;                  // the terminal's default attributes
  std::size_t written = 0;
  std::size_t total_bytes = 0;
  long total_minimal = 0;
  const char* steps[] = {"start to notice 1", "notice 1 to notice 2", "notice 2 to notice 3", "notice 3 to the end"};
  for (int step = 0; step < 4; ++step) {
    if (step > 0) screen.Send("x");
    if (step < 3) {
      // The fleet's vehicles are WAGEN-1 to WAGEN-3, one overdue item each.
      const std::string vehicle = "WAGEN-" + std::to_string(step + 1);
      if (!screen.WaitFor([&] { return screen.RowText(11).find(vehicle) != std::string::npos; })) {
        std::fprintf(stderr, "no notice %d appeared\n", step + 1);
        return 1;
      }
      screen.Settle(200);
    } else if (!screen.WaitForExit()) {
      std::fprintf(stderr, "fleetwatch did not end\n");
      return 1;
    }
    // After the end, the picture and the bytes up to the hand-back (the
    // reset that starts it), which is no frame.
    std::size_t end = screen.Output().size();
    const std::size_t reset = screen.Output().rfind("\x1b[0m");
    if (step == 3 && reset != std::string::npos && reset >= written) end = reset;
    const Grid now = step == 3 ? GridOf(screen.Output().substr(0, end)) : Take(screen);
    const std::size_t bytes = end - written;
    written = screen.Output().size();
    const Minimal m = MinimalStep(previous, now, pen);
    Report(steps[step], bytes, m);
    total_bytes += bytes;
    total_minimal += m.Total();
    previous = now;
  }
  std::printf("%-22s %7zu bytes  minimal %6ld  ratio %.2f\n", "whole run", total_bytes, total_minimal,
              static_cast<double>(total_bytes) / static_cast<double>(total_minimal));
  return screen.ExitCode() == 0 ? 0 : 1;
}

int FirstFrame(const std::string& binary, const std::string& folder) {
  std::vector<double> to_first_byte, to_notice;
  for (int run = 0; run < 11; ++run) {
    const auto start = std::chrono::steady_clock::now();
    pty::PtyScreen screen(OptionsFor(binary, folder));
    if (!screen.WaitFor([&] { return !screen.Output().empty(); })) return 1;
    to_first_byte.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!screen.WaitForText("Kraftfahrzeug")) return 1;
    to_notice.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    screen.Send("b");
    screen.WaitForExit();
  }
  std::sort(to_first_byte.begin(), to_first_byte.end());
  std::sort(to_notice.begin(), to_notice.end());
  std::printf("start to first byte on the terminal: median %.1f ms\n", to_first_byte[to_first_byte.size() / 2]);
  std::printf("start to the first notice on screen: median %.1f ms\n", to_notice[to_notice.size() / 2]);
  return 0;
}

// A step's bytes: the output from the last quiet moment to the next one.
struct Step {
  std::size_t bytes = 0;
  Grid grid;
};

// Waits for the output to come and then to rest.
void AwaitQuiet(pty::PtyScreen& screen, std::size_t seen) {
  screen.WaitFor([&] { return screen.Output().size() > seen || screen.Exited(); });
  screen.Settle(250);
}

// The first frame fleetwatch showed (the start screen, which stays up while
// a long scan runs): its output up to the first cursor switch, which ends
// every first frame.
Grid StartScreen(const std::string& output) {
  const std::size_t end = output.find("\x1b[?25");
  return GridOf(output.substr(0, end == std::string::npos ? output.size() : end + 6));
}

std::vector<Step> FleetwatchDemo(const std::string& binary, const std::string& folder,
                                 const std::string& term, Grid& start) {
  pty::Options options = OptionsFor(binary, folder);
  options.env["TERM"] = term;
  pty::PtyScreen screen(options);
  std::vector<Step> steps;
  std::size_t written = 0;
  if (!screen.WaitForText("Kraftfahrzeug")) return {};
  screen.Settle(250);
  start = StartScreen(screen.Output());
  for (int key = 0; key < 20; ++key) {
    Step step;
    step.grid = Take(screen);
    std::size_t end = screen.Output().size();
    if (screen.Exited()) {
      // The hand-back of the terminal is no frame: it starts with the reset,
      // and the picture is the one before it.
      const std::size_t reset = screen.Output().rfind("\x1b[0m");
      if (reset != std::string::npos && reset >= written) end = reset;
      step.grid = GridOf(screen.Output().substr(0, end));
    }
    step.bytes = end - written;
    written = screen.Output().size();
    steps.push_back(step);
    if (screen.Exited()) break;
    screen.Send("x");
    AwaitQuiet(screen, written);
  }
  return steps;
}

// The frames for the replay. A blank shows only its background (and
// reverse, underline): what the emulator read as its foreground, bold and
// blinking is no part of the picture, so the replay may keep those of the
// cell before it, as fleetwatch may. first: a frame shown without a key
// before the first step's, or null.
void WriteFrames(const Grid* first, const std::vector<Step>& steps, const std::string& path) {
  std::ofstream out(path);
  const auto write = [&](const Grid& grid, bool after_key) {
    out << "frame " << (grid.cursor_visible ? 1 : 0) << ' ' << grid.cursor_column << ' ' << grid.cursor_row << ' '
        << (after_key ? 1 : 0) << '\n';
    int fg = -1;
    bool bold = false, blink = false;
    for (const pty::Cell& cell : grid.cells) {
      const char32_t ch = cell.ch == 0 ? U' ' : cell.ch;
      if (ch != U' ') {
        fg = cell.pc_fg();
        bold = cell.bold;
        blink = cell.blink;
      }
      out << static_cast<unsigned>(ch) << ' ' << fg << ' ' << cell.pc_bg() << ' ' << (blink ? 1 : 0) << ' '
          << (bold ? 1 : 0) << ' ' << (cell.underline ? 1 : 0) << ' ' << (cell.reverse ? 1 : 0) << '\n';
    }
  };
  if (first) write(*first, false);
  for (std::size_t k = 0; k < steps.size(); ++k) write(steps[k].grid, k > 0);
}

std::vector<Step> CursesReplay(const std::string& script, const std::string& frames, std::size_t count,
                               const std::string& term) {
  pty::Options options{{"/usr/bin/python3", script, frames}};
  options.env["TERM"] = term;
  pty::PtyScreen screen(options);
  std::vector<Step> steps;
  std::size_t written = 0;
  AwaitQuiet(screen, 0);
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) {
      screen.Send("x");
      AwaitQuiet(screen, written);
    }
    Step step;
    step.grid = Take(screen);
    step.bytes = screen.Output().size() - written;
    written = screen.Output().size();
    steps.push_back(step);
  }
  screen.Send("x");
  screen.WaitForExit();
  return steps;
}

// The foreground as a terminal that ties intensity to colour shows it: bold
// with a normal colour is the bright one.
int ShownForeground(const pty::Cell& cell) {
  const int fg = cell.pc_fg();
  return cell.bold && fg >= 0 && fg < 8 ? fg + 8 : fg;
}

// Cell for cell the same to the eye: a blank shows only its background and
// whether it is underlined or reversed.
bool SamePicture(const Grid& a, const Grid& b) {
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const pty::Cell& x = a.cells[i];
    const pty::Cell& y = b.cells[i];
    const bool blank = (x.ch == U' ' || x.ch == 0) && (y.ch == U' ' || y.ch == 0);
    if (x.pc_bg() != y.pc_bg() || x.reverse != y.reverse || x.underline != y.underline) return false;
    if (!blank && (x.ch != y.ch || ShownForeground(x) != ShownForeground(y) || x.blink != y.blink ||
                   (x.pc_fg() < 0 && x.bold != y.bold))) {
      return false;
    }
  }
  return true;
}

int DemoAgainstCurses(const std::string& binary, const std::string& folder, const std::string& script,
                      const std::string& term) {
  Grid start;
  const std::vector<Step> ours = FleetwatchDemo(binary, folder, term, start);
  if (ours.size() < 2) {
    std::fprintf(stderr, "the demo run showed no notice\n");
    return 1;
  }
  const std::string frames = "/tmp/term_bytes_frames." + std::to_string(getpid());
  WriteFrames(&start, ours, frames);
  const std::vector<Step> theirs = CursesReplay(script, frames, ours.size(), term);
  std::remove(frames.c_str());
  if (theirs.size() != ours.size()) {
    std::fprintf(stderr, "the ncurses replay stopped early\n");
    return 1;
  }
  std::printf("\ndemo fleet, fleetwatch against ncurses replaying the same frames (TERM=%s)\n", term.c_str());
  std::printf("%-22s %10s %8s %6s %8s %6s  %s\n", "step", "fleetwatch", "ncurses", "ratio", "minimal", "ratio",
              "same picture");
  Grid blank = ours[0].grid;
  for (pty::Cell& cell : blank.cells) cell = pty::Cell{};
  pty::Cell pen;
  std::size_t key_ours = 0, key_theirs = 0;
  long key_minimal = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    const Minimal m = MinimalStep(k == 0 ? blank : ours[k - 1].grid, ours[k].grid, pen);
    const std::string name = k == 0 ? "start to notice 1"
                             : k + 1 == ours.size() ? "key to the end"
                                                    : "key to notice " + std::to_string(k + 1);
    std::printf("%-22s %10zu %8zu %6.2f %8ld %6.2f  %s\n", name.c_str(), ours[k].bytes, theirs[k].bytes,
                static_cast<double>(ours[k].bytes) / static_cast<double>(theirs[k].bytes), m.Total(),
                static_cast<double>(ours[k].bytes) / static_cast<double>(std::max(m.Total(), 1L)),
                SamePicture(ours[k].grid, theirs[k].grid) ? "yes" : "NO");
    if (k > 0) {
      key_ours += ours[k].bytes;
      key_theirs += theirs[k].bytes;
      key_minimal += m.Total();
    }
  }
  std::printf("%-22s %10zu %8zu %6.2f %8ld %6.2f\n", "the key steps", key_ours, key_theirs,
              static_cast<double>(key_ours) / static_cast<double>(key_theirs), key_minimal,
              static_cast<double>(key_ours) / static_cast<double>(std::max(key_minimal, 1L)));
  return 0;
}

int PrintModeStream(const std::string& binary, const std::string& folder) {
  cupstest::PrivateCupsd cups;
  if (!cups.Running() || !cups.AddQueue("lpt", true)) {
    std::fprintf(stderr, "no cupsd for the print run: %s\n", cups.Error().c_str());
    return 1;
  }
  pty::Options options = OptionsFor(binary, folder);
  for (const std::string& entry : cups.ClientEnvironment()) {
    const std::size_t eq = entry.find('=');
    options.env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  options.env["PRINTER"] = options.env["LPDEST"] = "lpt";
  pty::PtyScreen screen(options);
  if (!screen.WaitForText("Kraftfahrzeug")) return 1;
  screen.Settle(250);
  const std::size_t before = screen.Output().size();
  screen.Send("d");
  if (!screen.WaitForExit(60000)) return 1;
  const std::string& out = screen.Output();
  const std::size_t reset = out.rfind("\x1b[0m");
  const std::size_t bytes = (reset != std::string::npos && reset > before ? reset : out.size()) - before;
  cups.WaitUntilIdle("lpt", 20000);
  const std::string printed = cups.Output("lpt");
  int lines = 0;
  for (std::size_t at = printed.find("DRUCK-"); at != std::string::npos; at = printed.find("DRUCK-", at + 1)) ++lines;
  // The vehicles are DRUCK-1, DRUCK-2, ...; the first notice was answered by
  // the key, every later one is printed without: each must have been seen.
  const int notices = lines - 1;
  int seen = 0;
  for (int k = 2; k <= lines; ++k) {
    const std::string name = "DRUCK-" + std::to_string(k) + " ";
    if (pty::Emulator::EverShowed(out, 80, 25, [&](const pty::Emulator& term) {
          return term.RowText(11).find(name) != std::string::npos;
        })) {
      ++seen;
    }
  }
  std::printf("\nprint mode, after the \"d\": %zu bytes for %d printed notices (%.1f per notice), "
              "%d of them seen on the terminal, %zu bytes printed\n",
              bytes, notices, notices ? static_cast<double>(bytes) / notices : 0.0, seen, printed.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: term_bytes FLEETWATCH NOTICE_DIR [FIRST_FRAME_DIR [DEMO_DIR CURSES_REPLAY [PRINT_DIR]]]\n");
    return 2;
  }
  int result = NoticeRun(argv[1], argv[2]);
  if (argc > 3 && result == 0) result = FirstFrame(argv[1], argv[3]);
  // The terminal families: xterm and its likes, the Linux console, the two
  // multiplexers' own entries, and a terminal without colours or bce.
  for (const char* term : {"xterm-256color", "linux", "screen-256color", "tmux-256color", "vt220"}) {
    if (argc > 5 && result == 0) result = DemoAgainstCurses(argv[1], argv[4], argv[5], term);
  }
  if (argc > 6 && result == 0) result = PrintModeStream(argv[1], argv[6]);
  return result;
}
