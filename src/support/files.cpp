#include "support/files.h"

#include <vector>

#include "console/files/current_folder.h"
#include "console/files/files.h"
#include "console/program_stop.h"

namespace support {

std::string CurrentDirectory() {
  // DOS gave the root when it could not tell the folder; here that would
  // read another folder as the user's fleet.
  std::string text;
  if (const int error = console::CurrentFolder(text)) {
    console::RuntimeError(error, "finding the current folder (it no longer exists)");
  }
  return text;
}

bool FileExists(std::string_view name) {
  return console::TestFile(name.empty() ? std::string_view(" ") : name) == 0;
}

namespace {

// The absolute path with "." and ".." resolved by the text alone; letter
// case is kept, since on Linux another case names another file.
std::string ExpandPath(const std::string& name) {
  const std::string full = !name.empty() && name[0] == '/'
                               ? name
                               : CurrentDirectory() + "/" + name;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

void ExpandName(std::string& name) { name = ExpandPath(name); }

void OpenTextIfExists(TextFile& file, std::string& name) {
  ExpandName(name);
  if (!FileExists(name)) return;
  int descriptor = -1;
  if (const int error = console::OpenForReading(name, descriptor)) {
    console::RuntimeError(error, "opening " + name);
  }
  file.Descriptor = descriptor;
}

}  // namespace support
