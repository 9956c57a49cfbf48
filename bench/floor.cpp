// The least any program must do to scan a fleet: read the vehicle list,
// then open, read one 207-byte record of and close each vehicle's deadline
// file once. fleetwatch's scan time is measured against this.
//
//   floor [--upper] [DIR]    --upper: the files carry upper-case DOS names
//   floor --names FILE [DIR] each line of FILE the name on disk of the next
//                            vehicle's file (a folder whose spellings vary),
//                            read in large blocks in place of the list
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  bool upper = false;
  std::string folder = ".";
  const char* spellings = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--upper") == 0) {
      upper = true;
    } else if (std::strcmp(argv[i], "--names") == 0 && i + 1 < argc) {
      spellings = argv[++i];
    } else {
      folder = argv[i];
    }
  }
  const std::string list_path = spellings != nullptr ? std::string(spellings)
                                                     : folder + (upper ? "/FAHRZEUG.DAT" : "/Fahrzeug.Dat");
  const int list = open(list_path.c_str(), O_RDONLY);
  if (list < 0) {
    std::perror(list_path.c_str());
    return 1;
  }
  std::string names;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(list, buffer, sizeof buffer)) > 0;) names.append(buffer, static_cast<std::size_t>(n));
  close(list);

  long opened = 0;
  unsigned checksum = 0;
  char record[207];
  std::string path = folder + "/";
  const std::size_t stem = path.size();
  // The one thing done per vehicle: open, read the record, close.
  const auto read_record = [&] {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    if (read(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record)) checksum += static_cast<unsigned char>(record[1]);
    close(fd);
    ++opened;
  };
  if (spellings != nullptr) {
    for (std::size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
      path.resize(stem);
      path.append(names, at, end - at);
      read_record();
    }
    std::printf("%ld %u\n", opened, checksum);
    return 0;
  }
  for (std::size_t at = 0; at + 9 <= names.size(); at += 9) {
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(names[at]), 8);
    path.resize(stem);
    path.append(names, at + 1, length);
    path += upper ? ".TRM" : ".Trm";
    if (upper) {
      for (std::size_t i = stem; i < path.size(); ++i) {
        path[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[i])));
      }
    }
    read_record();
  }
  // Printed so the reads cannot be optimised away and the caller sees the count.
  std::printf("%ld %u\n", opened, checksum);
  return 0;
}
