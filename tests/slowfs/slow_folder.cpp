// slow_folder: a read-only mirror of a folder through FUSE that waits a set
// time before answering each file-system request, as a share over a busy
// network or a VPN does. The tests and the benchmark mount a fleet through it
// to see the scan on a slow folder.
//
//   slow_folder SOURCE MOUNTPOINT DELAY_MICROSECONDS [COUNT_FILE [AT_ONCE]]
//
// SOURCE is opened before the mount and read through that descriptor, so
// MOUNTPOINT may be SOURCE itself: the fleet is then seen slowly under its
// own name, and every message that names a path reads the same.
// Runs in the foreground until unmounted (fusermount3 -u). Like a file
// server, it answers up to AT_ONCE requests at the same time (default 64,
// the request slots of an NFS 4.1 session; SMB credits play the same part),
// each after the full delay; further ones queue in the kernel. At the end it
// writes the number of requests of each kind to COUNT_FILE, one "name count"
// per line, and the most that waited at once ("at-once N"), so a run can be
// compared with another by its requests.
#define FUSE_USE_VERSION 312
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
  std::atomic<long> Waiting{0};  // requests in their delay now
  std::atomic<long> MostWaiting{0};
};

SlowFolder folder;

// A request's path relative to the source folder: "/" is the folder itself.
const char* SourcePath(const char* path) {
  while (*path == '/') ++path;
  return *path == '\0' ? "." : path;
}

void Answer(Request request) {
  folder.Counts[request].fetch_add(1, std::memory_order_relaxed);
  const long waiting = folder.Waiting.fetch_add(1) + 1;
  for (long most = folder.MostWaiting.load(); waiting > most && !folder.MostWaiting.compare_exchange_weak(most, waiting);) {
  }
  if (folder.Delay.count() > 0) std::this_thread::sleep_for(folder.Delay);
  folder.Waiting.fetch_sub(1);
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
  std::fprintf(out, "at-once %ld\n", folder.MostWaiting.load());
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr, "usage: slow_folder SOURCE MOUNTPOINT DELAY_MICROSECONDS [COUNT_FILE [AT_ONCE]]\n");
    return 2;
  }
  folder.Source = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (folder.Source < 0) {
    std::perror(argv[1]);
    return 1;
  }
  folder.Delay = std::chrono::microseconds(std::strtol(argv[3], nullptr, 10));
  if (argc >= 5) folder.CountFile = argv[4];
  const long at_once = argc == 6 ? std::strtol(argv[5], nullptr, 10) : 64;
  if (at_once < 1) {
    std::fprintf(stderr, "slow_folder: AT_ONCE must be 1 or more\n");
    return 2;
  }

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

  // Read-only; others (the tests' own users) may look. The loop is run
  // here rather than by fuse_main, whose loop takes at most 10 requests at
  // once whatever it is told.
  std::string options = "-oro,default_permissions,fsname=slow_folder";
  if (geteuid() == 0) options += ",allow_other";
  fuse_args args = FUSE_ARGS_INIT(0, nullptr);
  fuse_opt_add_arg(&args, argv[0]);
  fuse_opt_add_arg(&args, options.c_str());
  fuse* fs = fuse_new(&args, &operations, sizeof operations, nullptr);
  fuse_opt_free_args(&args);
  if (fs == nullptr) return 1;
  int status = 1;
  if (fuse_mount(fs, argv[2]) == 0) {
    fuse_session* session = fuse_get_session(fs);
    if (fuse_set_signal_handlers(session) == 0) {
      fuse_loop_config* config = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(config, static_cast<unsigned>(at_once));
      status = fuse_loop_mt(fs, config) == 0 ? 0 : 1;
      fuse_loop_cfg_destroy(config);
      fuse_remove_signal_handlers(session);
    }
    fuse_unmount(fs);
  }
  fuse_destroy(fs);
  return status;
}
