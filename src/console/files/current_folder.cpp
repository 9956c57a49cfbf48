#include "console/files/current_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace console {

int CurrentFolder(std::string& text) {
  // glibc walks up through the parents when the path is longer than the
  // kernel reports; a removed folder has no path at all.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (!cwd || cwd.get()[0] != '/') return kErrorPathNotFound;
  text = cwd.get();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  currentFolderState.Told = true;
  currentFolderState.Text = text;
  return 0;
}

bool IsCurrentFolder(std::string_view folder) {
  return currentFolderState.Told && folder == currentFolderState.Text;
}

}  // namespace console
