/*
 * Two stateless system queries, in which a failed call counts as no.
 */
#include "console/terminal/screen_check.h"

#include <sys/stat.h>
#include <unistd.h>

namespace console {

bool KeysAndScreenAreATerminal() { return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0; }

bool IsFolder(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder passes.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace console
