// Start-up cost of reading the terminal's entry: built twice, once with the
// console's own reader and once with libtinfo's setupterm/tigetnum, each
// asking for the colour count of $TERM and nothing more. Both hold the name
// in a std::string, so both carry the C++ library as fleetwatch does and the
// difference is the reader's own. scripts/bench.sh times both and takes
// their peak resident memory.
#include <cstdlib>
#include <string>

#ifdef WITH_LIBTINFO
#include <curses.h>
#include <term.h>
#else
#include "console/terminal/terminfo.h"
#endif

int main() {
  const char* variable = std::getenv("TERM");
  if (variable == nullptr) return 2;
  const std::string term = variable;
#ifdef WITH_LIBTINFO
  int error = 0;
  if (setupterm(term.c_str(), 1, &error) != 0) return 1;
  const int colours = tigetnum("colors");
#else
  const auto entry = console::FindTerminfo(term, console::TerminfoPlacesFromEnvironment());
  if (!entry) return 1;
  const int colours = entry->MaxColours;
#endif
  return colours == 256 ? 0 : 3;
}
