// slow_folder: a read-only mirror of a folder through FUSE that waits a set
// time before answering each file-system request, as a share over a busy
// network or a VPN does. The tests and the benchmark mount a fleet through it
// to see the scan on a slow folder.
//
//   slow_folder SOURCE MOUNTPOINT DELAY_MICROSECONDS [COUNT_FILE]
//
// SOURCE is opened before the mount and read through that descriptor, so
// MOUNTPOINT may be SOURCE itself: the fleet is then seen slowly under its
// own name, and every message that names a path reads the same.
// Runs in the foreground, multi-threaded (requests in parallel wait in
// parallel, as on a real server), until unmounted (fusermount3 -u). At the
// end it writes the number of requests of each kind to COUNT_FILE, one
// "name count" per line, so a run can be compared with another by its
// requests.
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

enum Request { kGetattr, kReadlink, kOpen, kRead, kRelease, kOpendir, kReaddir, kReleasedir,
               kAccess, kStatfs, kRequestKinds };
constexpr std::array<const char*, kRequestKinds> kRequestNames = {
    "getattr", "readlink", "open", "read", "release", "opendir", "readdir", "releasedir",
    "access", "statfs"};

struct SlowFolder {
  int Source = -1;
  std::chrono::microseconds Delay{0};
  std::string CountFile;
  std::array<std::atomic<long>, kRequestKinds> Counts{};
};

SlowFolder folder;

// A request's path relative to the source folder: "/" is the folder itself.
const char* SourcePath(const char* path) {
  while (*path == '/') ++path;
  return *path == '\0' ? "." : path;
}

void Answer(Request request) {
  folder.Counts[request].fetch_add(1, std::memory_order_relaxed);
  if (folder.Delay.count() > 0) std::this_thread::sleep_for(folder.Delay);
}

int Errno() { return -errno; }

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  Answer(kGetattr);
  const int r = fi != nullptr ? fstat(static_cast<int>(fi->fh), st)
                              : fstatat(folder.Source, SourcePath(path), st, AT_SYMLINK_NOFOLLOW);
  return r == 0 ? 0 : Errno();
}

int ReadLink(const char* path, char* buffer, size_t size) {
  Answer(kReadlink);
  const ssize_t n = readlinkat(folder.Source, SourcePath(path), buffer, size - 1);
  if (n < 0) return Errno();
  buffer[n] = '\0';
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  Answer(kOpen);
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int fd = openat(folder.Source, SourcePath(path), fi->flags & ~(O_CREAT | O_TRUNC));
  if (fd < 0) return Errno();
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  Answer(kRead);
  const ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
  return n < 0 ? Errno() : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* fi) {
  Answer(kRelease);
  close(static_cast<int>(fi->fh));
  return 0;
}

int OpenDir(const char* path, fuse_file_info* fi) {
  Answer(kOpendir);
  const int fd = openat(folder.Source, SourcePath(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return Errno();
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = Errno();
    close(fd);
    return error;
  }
  fi->fh = reinterpret_cast<uint64_t>(dir);
  return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
  Answer(kReaddir);
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  rewinddir(dir);
  while (const dirent* entry = readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  Answer(kReleasedir);
  closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int Access(const char* path, int mode) {
  Answer(kAccess);
  if ((mode & W_OK) != 0) return -EROFS;
  return faccessat(folder.Source, SourcePath(path), mode, 0) == 0 ? 0 : Errno();
}

int StatFs(const char*, struct statvfs* st) {
  Answer(kStatfs);
  return fstatvfs(folder.Source, st) == 0 ? 0 : Errno();
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Every request reaches this program, so each one waits: no attribute or
  // name cache of the kernel's answers in its place.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  return nullptr;
}

void Destroy(void*) {
  if (folder.CountFile.empty()) return;
  FILE* out = std::fopen(folder.CountFile.c_str(), "w");
  if (out == nullptr) return;
  for (int i = 0; i < kRequestKinds; ++i) {
    std::fprintf(out, "%s %ld\n", kRequestNames[i], folder.Counts[i].load());
  }
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: slow_folder SOURCE MOUNTPOINT DELAY_MICROSECONDS [COUNT_FILE]\n");
    return 2;
  }
  folder.Source = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (folder.Source < 0) {
    std::perror(argv[1]);
    return 1;
  }
  folder.Delay = std::chrono::microseconds(std::strtol(argv[3], nullptr, 10));
  if (argc == 5) folder.CountFile = argv[4];

  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readlink = ReadLink;
  operations.open = Open;
  operations.read = Read;
  operations.release = Release;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = ReleaseDir;
  operations.access = Access;
  operations.statfs = StatFs;
  operations.init = Init;
  operations.destroy = Destroy;

  // Foreground; read-only; others (the tests' own users) may look.
  std::string program = argv[0];
  std::string mountpoint = argv[2];
  std::string foreground = "-f";
  std::string options = "-oro,default_permissions,fsname=slow_folder";
  if (geteuid() == 0) options += ",allow_other";
  char* fuse_argv[] = {program.data(), foreground.data(), options.data(), mountpoint.data(),
                       nullptr};
  return fuse_main(4, fuse_argv, &operations, nullptr);
}
