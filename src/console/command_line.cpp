#include "console/command_line.h"

#include <cstdio>
#include <string>

namespace console {

namespace {

// Help and version are the output asked for: a failed write (a full disk,
// a closed pipe) must not end with 0.
int WriteOut(const ProgramText& program, const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (written) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output\n", std::string(program.Name).c_str());
  return 1;
}

}  // namespace

std::optional<int> TakeArguments(int argc, const char* const* argv, const ProgramText& program) {
  const std::string name(program.Name);
  // Taken in order: the first argument that ends the run decides.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help") return WriteOut(program, std::string(program.Usage));
    if (argument == "--version") return WriteOut(program, name + " " + std::string(program.Version) + "\n");
    std::fprintf(stderr,
                 "%s: unknown argument %s\n"
                 "Try '%s --help' for more information.\n",
                 name.c_str(), argv[i], name.c_str());
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace console
