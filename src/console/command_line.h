// The few arguments every Unix program is expected to take. They are looked
// at before anything else happens, so --help and --version draw no screen
// and read no file.
#pragma once

#include <optional>
#include <string_view>

namespace console {

// Exit codes of the argument check.
inline constexpr int kExitUsage = 2;

// The exit code when the arguments end the run before it starts: 0 after
// --help or --version, kExitUsage for any other argument (with a message on
// standard error), 1 when standard output cannot be written. Nothing when
// there are no arguments and the run goes on.
std::optional<int> TakeArguments(int argc, const char* const* argv, std::string_view version);

}  // namespace console
