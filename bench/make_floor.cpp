// The floor for make: the same files from the same CSV with no checks and
// no care: each line's first field names a 207-byte file, the list gets its
// 9 bytes, everything in a new folder beside the target, flushed, renamed.
//   make_floor TARGET < fleet.csv
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string build = std::string(argv[1]) + ".floor-XXXXXX";
  if (::mkdtemp(build.data()) == nullptr) return 1;
  const int folder = ::open(build.c_str(), O_RDONLY | O_DIRECTORY);
  char line[4096];
  const std::string record(207, '\0');
  std::string list;
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const std::size_t name = std::strcspn(line, ",\r\n");
    if (name == 0 || name > 8) continue;
    list += static_cast<char>(name);
    list.append(line, name);
    list.append(8 - name, '\0');
    const std::string file = std::string(line, name) + ".Trm";
    const int out = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (out < 0 || ::write(out, record.data(), record.size()) != 207) return 1;
    ::close(out);
  }
  const int out = ::openat(folder, "Fahrzeug.Dat", O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (out < 0 || ::write(out, list.data(), list.size()) != static_cast<ssize_t>(list.size())) return 1;
  ::close(out);
  ::syncfs(folder);
  ::close(folder);
  return ::rename(build.c_str(), argv[1]) == 0 ? 0 : 1;
}
