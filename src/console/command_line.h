// The few arguments every Unix program is expected to take. They are looked
// at before anything else happens, so -h, --help and --version draw no
// screen and read no file.
#pragma once

#include <optional>
#include <string_view>

namespace console {

// Exit codes of the argument check.
inline constexpr int kExitUsage = 2;

// What a program says about itself.
struct ProgramText {
  std::string_view Name;     // before every line on standard error, and in --version
  std::string_view Usage;    // the whole text of --help
  std::string_view Version;
};

// The exit code when the arguments end the run before it starts: 0 after
// -h, --help or --version, kExitUsage for any other argument (with a message
// on standard error), 1 when standard output cannot be written. Nothing when
// there are no arguments and the run goes on.
std::optional<int> TakeArguments(int argc, const char* const* argv, const ProgramText& program);

}  // namespace console
