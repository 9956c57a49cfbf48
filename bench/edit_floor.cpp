// The floor for an edit of one item: the least careless program that
// changes one date durably. It reads the list in 64 KiB blocks, finds the
// vehicle by its exact name, reads its 207-byte record, writes a new file
// beside it with the changed date, flushes it, renames it into place and
// flushes the folder. No lock, no check of the name, the file or the date,
// no owner, mode, ACLs or attributes kept, no tail after the record copied.
//
//   edit_floor DIR VEHICLE DATE     (DATE: the new liability date, 10 bytes)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[3]) != 10) return 2;
  const int folder = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 1;
  const int list = ::openat(folder, "Fahrzeug.Dat", O_RDONLY | O_CLOEXEC);
  if (list < 0) return 1;
  const std::string name = argv[2];
  char block[9 * 7282];
  bool found = false;
  for (ssize_t got; !found && (got = ::read(list, block, sizeof block)) > 0;) {
    for (ssize_t at = 0; at + 9 <= got; at += 9) {
      const auto length = static_cast<unsigned char>(block[at]);
      if (length == name.size() && std::memcmp(block + at + 1, name.data(), length) == 0) {
        found = true;
        break;
      }
    }
  }
  ::close(list);
  if (!found) return 1;
  const std::string file = name + ".Trm";
  const int old_file = ::openat(folder, file.c_str(), O_RDONLY | O_CLOEXEC);
  char record[207];
  if (old_file < 0 || ::pread(old_file, record, sizeof record, 0) != sizeof record) return 1;
  ::close(old_file);
  record[0] = 10;
  std::memcpy(record + 1, argv[3], 10);
  const std::string temporary = ".edit-floor-" + std::to_string(::getpid());
  const int out = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0 || ::write(out, record, sizeof record) != sizeof record || ::fsync(out) != 0) return 1;
  ::close(out);
  if (::renameat(folder, temporary.c_str(), folder, file.c_str()) != 0 || ::fsync(folder) != 0) return 1;
  ::close(folder);
  return 0;
}
