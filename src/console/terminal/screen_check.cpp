#include "console/terminal/screen_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "console/cp437.h"
#include "console/terminal/terminfo.h"

namespace console {

std::optional<std::string> WhyNoScreen(bool needs_keys) {
  if (isatty(STDOUT_FILENO) == 0 || (needs_keys && isatty(STDIN_FILENO) == 0)) {
    return std::string("needs a terminal for its keys and its screen");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return std::nullopt;
  // A name without an entry is taken to be a capable emulator.
  const auto entry = FindTerminfo(term, TerminfoPlacesFromEnvironment());
  if (std::strcmp(term, "dumb") == 0 || (entry && entry->CursorAddress.empty())) {
    return "this terminal (TERM=" + SystemTextToUtf8(term) +
           ") cannot place the cursor, which the 80 x 25 screen needs";
  }
  return std::nullopt;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace console
