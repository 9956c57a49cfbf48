// fleetdata edit measured in a pseudo-terminal: start to the first full
// screen, a key to its frame, the bytes of each scroll step against what
// ncurses sends for the same frames (bench/curses_replay.py), and the peak
// memory of a run.
//
//   editor_bench FLEETDATA CURSES_REPLAY RUNS DIR...
// Each DIR a fleet folder (fleetdata make); the scroll steps and key times
// are taken on the first, the start times and memory on each.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/pty_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

pty::Options Editor(const std::string& fleetdata, const std::string& folder) {
  return pty::Options{{fleetdata, "edit", folder}};
}

// The status line's counts come last in a frame: the first full screen.
bool FullScreen(const pty::PtyScreen& screen) {
  return screen.RowText(24).find("Fahrzeuge") != std::string::npos &&
         screen.RowText(25).find("Ende") != std::string::npos;
}

void AwaitQuiet(pty::PtyScreen& screen) { screen.Settle(60, 5000); }

std::string Frame(const pty::PtyScreen& screen) {
  std::string out = "frame " + std::to_string(screen.CursorVisible() ? 1 : 0) + " " +
                    std::to_string(screen.CursorColumn()) + " " +
                    std::to_string(screen.CursorRow()) + "\n";
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const pty::Cell cell = screen.CellAt(column, row);
      out += std::to_string(static_cast<unsigned>(cell.ch == 0 ? U' ' : cell.ch)) + " " +
             std::to_string(cell.pc_fg()) + " " + std::to_string(cell.pc_bg()) + " " +
             (cell.blink ? "1" : "0") + "\n";
    }
  }
  return out;
}

// The characters and colours of the list's rows.
std::string Look(const pty::PtyScreen& screen) {
  std::string look;
  for (int row = 4; row <= 22; ++row) {
    for (int column = 2; column <= 79; ++column) {
      const pty::Cell cell = screen.CellAt(column, row);
      look += std::to_string(static_cast<unsigned>(cell.ch)) + "," + std::to_string(cell.pc_fg()) +
              "," + std::to_string(cell.pc_bg()) + ";";
    }
  }
  return look;
}

long PeakChildKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: editor_bench FLEETDATA CURSES_REPLAY RUNS DIR...\n");
    return 2;
  }
  const std::string fleetdata = argv[1], replay = argv[2];
  const int runs = std::max(1, std::atoi(argv[3]));
  // Memory first: the children's peak only grows, so the folders go from
  // the smallest up.
  for (int d = 4; d < argc; ++d) {
    std::vector<double> starts;
    for (int r = 0; r < runs; ++r) {
      const auto begin = Clock::now();
      pty::PtyScreen screen(Editor(fleetdata, argv[d]));
      if (!screen.WaitFor([&] { return FullScreen(screen); }, 30000)) {
        std::fprintf(stderr, "%s: no full screen\n", argv[d]);
        return 1;
      }
      starts.push_back(Ms(Clock::now() - begin));
      screen.Send("\x1b[21~");  // F10
      screen.WaitForExit(30000);
    }
    std::printf("%-40s start to first full screen: median %.1f ms of %d; peak memory %.1f MiB\n",
                argv[d], Median(starts), runs, static_cast<double>(PeakChildKilobytes()) / 1024.0);
  }

  // Keys on the largest folder: the time from the key to the first byte of
  // its frame (each answer is over before the next key). Per run the keys
  // in this order; Down clears the typed name for the next run.
  {
    pty::PtyScreen large(Editor(fleetdata, argv[argc - 1]));
    large.WaitFor([&] { return FullScreen(large); }, 30000);
    AwaitQuiet(large);
    const std::vector<std::pair<std::string, std::string>> keys_of_large = {
        {"#", "F9 (#) to the deadline order"}, {"#", "F9 (#) to the name order"},
        {"f", "typed f"}, {"z", "typed z"}, {"9", "typed 9 (no name: the whole list)"},
        {"\x1b[B", "Down"}, {"\x1b[6~", "Page Down"}, {"\x1b[F", "End"},
        {"\x1b[H", "Home"}};
    std::vector<std::vector<double>> times(keys_of_large.size());
    for (int r = 0; r < runs; ++r) {
      for (std::size_t k = 0; k < keys_of_large.size(); ++k) {
        const std::size_t before = large.Output().size();
        const auto begin = Clock::now();
        large.Send(keys_of_large[k].first);
        large.WaitFor([&] { return large.Output().size() > before; }, 5000);
        times[k].push_back(Ms(Clock::now() - begin));
        AwaitQuiet(large);
      }
    }
    for (std::size_t k = 0; k < keys_of_large.size(); ++k) {
      std::printf("%-40s %s: median %.2f ms of %d to the first byte\n", argv[argc - 1],
                  keys_of_large[k].second.c_str(), Median(times[k]), runs);
    }
    large.Send("\x1b[21~");
    large.WaitForExit(10000);
  }

  // Key to frame and the scroll steps on the first folder.
  pty::PtyScreen screen(Editor(fleetdata, argv[4]));
  screen.WaitFor([&] { return FullScreen(screen); }, 30000);
  AwaitQuiet(screen);
  std::vector<double> keys;
  std::vector<std::size_t> ours;
  std::string frames = Frame(screen);
  const int steps = 40;
  for (int k = 0; k < steps; ++k) {
    const std::size_t before = screen.Output().size();
    const std::string look = Look(screen);
    const auto begin = Clock::now();
    screen.Send("\x1b[B");  // Down: the chosen row's colours move
    screen.WaitFor([&] { return screen.Output().size() > before && Look(screen) != look; }, 5000);
    keys.push_back(Ms(Clock::now() - begin));
    AwaitQuiet(screen);
    ours.push_back(screen.Output().size() - before);
    frames += Frame(screen);
  }
  screen.Send("\x1b[21~");
  screen.WaitForExit(10000);

  const std::string path = "/tmp/editor_bench_frames.txt";
  std::ofstream(path) << frames;
  pty::PtyScreen curses(pty::Options{{"/usr/bin/python3", replay, path}});
  AwaitQuiet(curses);
  std::vector<std::size_t> theirs;
  for (int k = 0; k < steps; ++k) {
    const std::size_t before = curses.Output().size();
    curses.Send("x");
    AwaitQuiet(curses);
    theirs.push_back(curses.Output().size() - before);
  }
  curses.Send("x");
  curses.WaitForExit();
  std::size_t a = 0, b = 0;
  for (std::size_t v : ours) a += v;
  for (std::size_t v : theirs) b += v;
  std::printf("key to frame (Down, %d steps): median %.2f ms (includes the pseudo-terminal's round trip)\n",
              steps, Median(keys));
  std::printf("bytes per scroll step: ours %.1f, ncurses %.1f, ratio %.2f\n",
              static_cast<double>(a) / steps, static_cast<double>(b) / steps,
              b ? static_cast<double>(a) / static_cast<double>(b) : 0.0);
  return 0;
}
