// fleetwatch measured in a pseudo-terminal: the time from the start to the
// first notice complete on screen, and from each key to the next notice
// complete; and whether any frame between two notices showed one half
// cleared (its vehicle row blank under the vehicle line).
//
//   notice_latency RUNS KEYS PAUSE_MS FOLDER FLEETWATCH...
// FOLDER's first KEYS + 1 vehicles each have one overdue item; each key is
// sent PAUSE_MS after its notice is complete (0: at once; a user reads the
// notice for far longer than 100 ms). With several
// binaries (the build before a change), each run takes them in turn, so
// that a load that comes and goes hits all of them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/pty_screen.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The notice window's interior is (21, 9) to (59, 17) on the screen: the
// vehicle line on row 10, the vehicle on row 11, the choice on row 17,
// drawn last.
bool NoticeOf(const pty::Emulator& term, const std::string& vehicle) {
  return term.RowText(10).find("Bei dem Kraftfahrzeug") != std::string::npos &&
         term.RowText(11).find(vehicle) != std::string::npos &&
         term.RowText(14).find('.') != std::string::npos && term.RowText(17).find("<B>") != std::string::npos;
}

bool HalfCleared(const pty::Emulator& term) {
  if (term.RowText(10).find("Bei dem Kraftfahrzeug") == std::string::npos) return false;
  for (int column = 21; column <= 59; ++column) {
    if (term.CellAt(column, 11).ch != U' ') return false;
  }
  return true;
}

struct Figures {
  std::vector<double> start, keys;
  std::vector<int> key_numbers;  // which key of its run each was
  int half_cleared = 0;
  bool failed = false;
};

void RunOnce(const std::string& binary, const std::string& folder, int keys, int pause_ms, Figures& out) {
  pty::Options options{{binary}};
  options.cwd = folder;
  const auto begin = Clock::now();
  pty::PtyScreen screen(options);
  if (!screen.WaitFor([&] { return NoticeOf(screen.Screen(), "WAGEN-1"); }, 30000)) {
    out.failed = true;
    return;
  }
  out.start.push_back(Ms(Clock::now() - begin));
  for (int k = 1; k <= keys; ++k) {
    const std::string next = "WAGEN-" + std::to_string(k + 1);
    if (pause_ms > 0) screen.WaitFor([] { return false; }, pause_ms);
    const auto sent = Clock::now();
    screen.Send("x");
    if (!screen.WaitFor([&] { return NoticeOf(screen.Screen(), next); }, 30000)) {
      out.failed = true;
      return;
    }
    out.keys.push_back(Ms(Clock::now() - sent));
    out.key_numbers.push_back(k);
  }
  // The whole output replayed, asked at every escape sequence from the first
  // notice on (the cell diff of one notice to the next never blanks the
  // vehicle row): a half-cleared notice there is a frame that showed it.
  bool first_shown = false;
  if (pty::Emulator::EverShowed(screen.Output(), 80, 25, [&](const pty::Emulator& term) {
        first_shown = first_shown || NoticeOf(term, "WAGEN-1");
        return first_shown && HalfCleared(term);
      })) {
    ++out.half_cleared;
  }
  screen.Send("b");
  screen.WaitForExit(30000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: notice_latency RUNS KEYS PAUSE_MS FOLDER FLEETWATCH...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const int keys = std::max(0, std::atoi(argv[2]));
  const int pause_ms = std::max(0, std::atoi(argv[3]));
  const std::string folder = argv[4];
  std::vector<Figures> figures(static_cast<std::size_t>(argc - 5));
  for (int r = 0; r < runs; ++r) {
    for (int b = 5; b < argc; ++b) {
      RunOnce(argv[b], folder, keys, pause_ms, figures[static_cast<std::size_t>(b - 5)]);
    }
  }
  int status = 0;
  for (int b = 5; b < argc; ++b) {
    const Figures& f = figures[static_cast<std::size_t>(b - 5)];
    if (f.failed) {
      std::printf("%s: no notice where one was due\n", argv[b]);
      status = 1;
      continue;
    }
    std::printf("%s\n  start to the first notice complete: median %.1f ms of %zu runs\n", argv[b],
                Median(f.start), f.start.size());
    if (keys > 0) {
      const auto slowest = std::max_element(f.keys.begin(), f.keys.end());
      std::printf("  a key (sent %d ms after its notice) to the next notice complete: median %.2f ms of %zu keys,"
                  " the slowest %.2f ms (key %d of its run); runs that showed a half-cleared notice: %d\n",
                  pause_ms, Median(f.keys), f.keys.size(), *slowest,
                  f.key_numbers[static_cast<std::size_t>(slowest - f.keys.begin())], f.half_cleared);
    }
  }
  return status;
}
