// A whole run over a fleet folder made from the input: a vehicle list of any
// length and content, deadline files of any length and content for the
// names it holds (some spelt in upper case, as DOS copies are), scripted
// keys and printer answers, the date fixed at 05.03.2024.
//
// Checks: the run ends only in one of the program's exit codes, and the
// folder afterwards holds exactly the files it held before, byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "console/program_stop.h"
#include "fuzz_device.h"
#include "scan/driver.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fleet scan: %s\n", what);
    std::abort();
  }
}

void Clear(const std::string& folder);

const std::string& Folder() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string& folder = *new std::string([] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fleet-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
    std::atexit([] {
      Clear(Folder());
      rmdir(Folder().c_str());
    });
    return pattern;
  }());
  return folder;
}

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own) fds.insert(fd);
    }
    closedir(dir);
  }
  return fds;
}

std::map<std::string, std::string> ReadFolder(const std::string& folder) {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(folder.c_str());
  Check(dir != nullptr, "cannot read the folder");
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string content;
    const int fd = open((folder + "/" + name).c_str(), O_RDONLY);
    Check(fd >= 0, "cannot read back a file");
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    files[name] = content;
  }
  closedir(dir);
  return files;
}

void Clear(const std::string& folder) {
  for (const auto& [name, content] : ReadFolder(folder)) unlink((folder + "/" + name).c_str());
}

void WriteFile(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;  // a name the file system refuses: the vehicle simply has no file
  Check(write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()), "short write");
  close(fd);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsProgramExitCode(int code) {
  return code == 0 || code == 255 || code == console::kErrorReadPastEnd || code == console::kErrorFileNotOpen ||
         (code >= 150 && code <= 162);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The fuzzer reads its corpus by relative paths: each run comes back here.
  static const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Check(home >= 0, "cannot note the current folder");
  static const std::set<int> descriptors_at_start = OpenDescriptors();
  const std::string& folder = Folder();
  Clear(folder);
  FuzzedDataProvider input(data, size);

  const bool colour = input.ConsumeBool();
  const bool upper_case_list = input.ConsumeBool();
  const bool help_file = input.ConsumeBool();
  const std::string keys = input.ConsumeRandomLengthString(12);
  const std::string statuses = input.ConsumeRandomLengthString(6);
  const std::string list = input.ConsumeRandomLengthString(120);

  WriteFile(folder + (upper_case_list ? "/FAHRZEUG.DAT" : "/Fahrzeug.Dat"), list);
  if (help_file) WriteFile(folder + "/SysHelp.Hlp", "help");
  for (std::size_t at = 0; at + 9 <= list.size() && input.remaining_bytes() > 0; at += 9) {
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(list[at]), 8);
    std::string name = list.substr(at + 1, length);
    const int kind = input.ConsumeIntegralInRange<int>(0, 3);
    if (kind == 0) continue;  // this vehicle has no deadline file
    if (kind == 2) name = Upper(name);
    // Names that cannot be made here; the program must skip them on its own.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) continue;
    const std::string record = input.ConsumeBool() ? input.ConsumeBytesAsString(207)
                                                   : input.ConsumeRandomLengthString(320);
    WriteFile(folder + "/" + name + (kind == 2 ? ".TRM" : ".Trm"), record);
  }
  const std::map<std::string, std::string> before = ReadFolder(folder);

  int exit_code = -1;
  {
    fuzz::FuzzDevice device(colour);
    for (const char key : keys) device.keys.push_back({console::KeyEvent::Kind::kKey, {static_cast<std::uint8_t>(key), 0}, 0});
    for (const char status : statuses) device.statuses.push_back(static_cast<std::uint8_t>(status));
    Check(chdir(folder.c_str()) == 0, "cannot enter the folder");
    try {
      scan::Main();
    } catch (const console::ProgramStop& stop) {
      exit_code = stop.exit_code;
    }
    Check(fchdir(home) == 0, "cannot go back from the folder");
  }
  Check(IsProgramExitCode(exit_code), "the run ended with a code the program does not give");
  Check(ReadFolder(folder) == before, "the run changed the fleet folder");

  // Only the vehicle list and the help file may stay open after a run (the
  // next run's start-up lets them go); a deadline file never does.
  for (const int fd : OpenDescriptors()) {
    if (descriptors_at_start.count(fd)) continue;
    char target[4096] = {};
    if (readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1) <= 0) continue;
    const std::string path = target;
    if (path.rfind(folder + "/", 0) != 0) continue;  // not ours (the symbolizer's pipes)
    const std::string name = path.substr(folder.size() + 1);
    const bool kept = Upper(name) == "FAHRZEUG.DAT" || name == "SysHelp.Hlp";
    if (!kept) std::fprintf(stderr, "open after the run: %s\n", name.c_str());
    Check(kept, "a run left a deadline file open");
  }
  return 0;
}
