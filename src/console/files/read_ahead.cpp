#include "console/files/read_ahead.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/files/names.h"

namespace console {

struct ReadAheadJob {
  std::uint64_t Id = 0;
  std::string Name;
  std::uint64_t Place = 0;
  std::vector<std::uint8_t> Bytes;
  bool Done = false;
  bool NotRead = false;  // the scan reads it itself
  FoundRead Found;
};

namespace {

// What goes between the scan and the reading process, one message each: a
// file to read (the folder's descriptor passed with it, unless the entry is
// in the current folder, which the reading process shares from its start:
// the programs never change theirs), and its outcome followed by the bytes
// read.
struct JobMessage {
  std::uint64_t Id;
  std::uint32_t Count;
  std::uint8_t Kind;
  std::uint8_t AsSpelled;
  std::uint8_t InCurrentFolder;
};
struct ResultMessage {
  std::uint64_t Id;
  std::int32_t OpenError;
  std::int32_t ReadError;
  std::uint8_t MissedAsSpelled;
  std::uint8_t AtClose;
  std::uint8_t NotRead;  // the job could not be taken: the scan reads the file
};
constexpr std::size_t kLongestEntry = 4096;
constexpr std::size_t kLongestRead = 4096;

// The reading process belongs to the process, not to a run: made at the
// first slow folder, never ended by the program; it ends with it (the
// kernel kills it when the scan's process is gone). Its readers may be
// waiting for a file server then; as they are another process, the scan's
// own end never waits for them. Never freed.
struct ReadAheadPool {
  int Socket = -1;  // the scan's end
  bool Gone = false;  // the reading process ended: the scan reads every file itself
  std::uint64_t NextId = 1;
  // Shared with the reading process: jobs below this id are dropped, and
  // one not started yet is then not read at all.
  std::atomic<std::uint64_t>* DroppedBelow = nullptr;
};
ReadAheadPool* readAheadPool = nullptr;

// One reader of the reading process: a job, its file read as ReadIfExists
// reads it, the outcome sent back.
void Read(int socket, const std::atomic<std::uint64_t>& dropped_below) {
  std::vector<char> entry(kLongestEntry + 1);
  std::vector<std::uint8_t> reply(sizeof(ResultMessage) + kLongestRead);
  for (;;) {
    JobMessage job{};
    iovec parts[2] = {{&job, sizeof job}, {entry.data(), kLongestEntry}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (got == 0) _exit(0);  // the scan's process is gone
    if (got < 0) {
      if (errno == EINTR) continue;
      _exit(0);
    }
    NameMatch match;
    match.Outcome = NameMatch::Result::Found;
    match.Folder = AT_FDCWD;
    for (cmsghdr* part = CMSG_FIRSTHDR(&message); part != nullptr; part = CMSG_NXTHDR(&message, part)) {
      if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS) {
        std::memcpy(&match.Folder, CMSG_DATA(part), sizeof(int));
      }
    }
    ResultMessage result{};
    result.Id = job.Id;
    const bool taken = static_cast<std::size_t>(got) >= sizeof job && job.Count <= kLongestRead &&
                       (job.InCurrentFolder || match.Folder != AT_FDCWD);
    if (!taken) {
      if (match.Folder != AT_FDCWD) ::close(match.Folder);
      result.NotRead = 1;
      job.Count = 0;
      std::memcpy(reply.data(), &result, sizeof result);
      while (::send(socket, reply.data(), sizeof result, MSG_NOSIGNAL) < 0 && errno == EINTR) {
      }
      continue;
    }
    match.Entry.assign(entry.data(), static_cast<std::size_t>(got) - sizeof job);
    match.EntryKind = static_cast<NameMatch::Kind>(job.Kind);
    match.AsSpelled = job.AsSpelled != 0;
    // A job dropped before it was started is not read at all.
    if (job.Id >= dropped_below.load()) {
      const FoundRead found = ReadFound(match, reply.data() + sizeof result, job.Count);
      result.OpenError = found.OpenError;
      result.ReadError = found.Read.Error;
      result.MissedAsSpelled = found.MissedAsSpelled;
      result.AtClose = found.Read.AtClose;
      std::memcpy(reply.data(), &result, sizeof result);
      while (::send(socket, reply.data(), sizeof result + job.Count, MSG_NOSIGNAL) < 0 && errno == EINTR) {
      }
    }
    if (match.Folder != AT_FDCWD) ::close(match.Folder);
  }
}

[[noreturn]] void RunReadingProcess(int socket, pid_t scan, const std::atomic<std::uint64_t>* dropped_below) {
  // Gone with the scan's process; no signal of the terminal or of a user's
  // kill of the program's group reaches it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != scan) _exit(0);
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, nullptr);
  // Nothing of the scan's but the socket: the terminal above all, which
  // must close when the program ends.
  const int moved = ::fcntl(socket, F_DUPFD, 3);  // clear of the standard streams
  const int null = ::open("/dev/null", O_RDWR);
  if (moved < 0 || null < 0) _exit(0);
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  if (moved != 3) ::dup2(moved, 3);
  ::close_range(4, ~0U, 0);
  for (int i = 1; i < kReadAheadWorkers; ++i) std::thread([dropped_below] { Read(3, *dropped_below); }).detach();
  Read(3, *dropped_below);
  _exit(0);
}

ReadAheadPool* StartPool() {
  void* shared = ::mmap(nullptr, sizeof(std::atomic<std::uint64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return nullptr;
  auto* dropped_below = new (shared) std::atomic<std::uint64_t>(0);
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    ::munmap(shared, sizeof(std::atomic<std::uint64_t>));
    return nullptr;
  }
  // Room for a window of results while the scan waits at a key.
  const int room = 4 << 20;
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  const pid_t scan = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) RunReadingProcess(ends[1], scan, dropped_below);
  ::close(ends[1]);
  if (child < 0) {
    ::close(ends[0]);
    ::munmap(shared, sizeof(std::atomic<std::uint64_t>));
    return nullptr;
  }
  auto* pool = new ReadAheadPool;
  pool->Socket = ends[0];
  pool->DroppedBelow = dropped_below;
  return pool;
}

// The pool, started at the first call; null when it cannot be.
ReadAheadPool* Pool() {
  if (readAheadPool == nullptr) readAheadPool = StartPool();
  return readAheadPool;
}

ReadAheadJob* WaitingJob(std::uint64_t id) {
  for (const auto& job : readAheadState.Waiting) {
    if (job->Id == id) return job.get();
  }
  return nullptr;
}

// Takes the results that have come, waiting up to wait_ms for one; results
// of dropped jobs are passed over.
void TakeResults(ReadAheadPool& pool, int wait_ms) {
  std::uint8_t reply[sizeof(ResultMessage) + kLongestRead];
  pollfd ready{pool.Socket, POLLIN, 0};
  if (::poll(&ready, 1, wait_ms) <= 0) return;
  for (;;) {
    const ssize_t got = ::recv(pool.Socket, reply, sizeof reply, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {
      // The reading process is gone (it never ends of itself): every file
      // waiting is read by the scan, and nothing more is asked for ahead.
      pool.Gone = true;
      for (const auto& job : readAheadState.Waiting) job->Done = job->NotRead = true;
      return;
    }
    if (got < static_cast<ssize_t>(sizeof(ResultMessage))) continue;
    ResultMessage result;
    std::memcpy(&result, reply, sizeof result);
    ReadAheadJob* job = WaitingJob(result.Id);
    if (job == nullptr) continue;  // dropped meanwhile
    job->NotRead = result.NotRead != 0;
    job->Found.OpenError = result.OpenError;
    job->Found.MissedAsSpelled = result.MissedAsSpelled != 0;
    job->Found.Read.Error = result.ReadError;
    job->Found.Read.AtClose = result.AtClose != 0;
    const std::size_t bytes = static_cast<std::size_t>(got) - sizeof result;
    std::memcpy(job->Bytes.data(), reply + sizeof result, std::min(bytes, job->Bytes.size()));
    job->Done = true;
  }
}

}  // namespace

bool ReadAheadSuits(const std::string& folder) {
  ReadAheadState& state = readAheadState;
  if (!state.Decided) {
    struct statfs fs {};
    state.Decided = true;
    state.Slow = ::statfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && !OnLocalDisk(fs);
  }
  return state.Slow;
}

bool ReadAheadHasRoom() { return readAheadState.Waiting.size() < kReadAheadWindow; }

bool ReadAhead(std::string_view name, std::size_t count, std::uint64_t place) {
  if (readAheadState.Unavailable) return false;
  NameMatch match;
  MatchName(name.empty() ? std::string_view(" ") : name, match);
  // Only a regular file or one of a kind not told is opened (and then asked).
  if (match.Outcome != NameMatch::Result::Found || match.EntryKind == NameMatch::Kind::Other ||
      match.Entry.size() > kLongestEntry || count > kLongestRead) {
    return false;
  }
  ReadAheadPool* pool = Pool();
  if (pool == nullptr || pool->Gone) {
    readAheadState.Unavailable = true;  // read as without read-ahead from now on
    return false;
  }
  auto job = std::make_shared<ReadAheadJob>();
  job->Id = pool->NextId++;
  job->Name = name;
  job->Place = place;
  job->Bytes.resize(count);

  JobMessage header{job->Id, static_cast<std::uint32_t>(count), static_cast<std::uint8_t>(match.EntryKind),
                    match.AsSpelled, match.Folder == AT_FDCWD};
  iovec parts[2] = {{&header, sizeof header}, {match.Entry.data(), match.Entry.size()}};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  if (match.Folder != AT_FDCWD) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* part = CMSG_FIRSTHDR(&message);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_RIGHTS;
    part->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(part), &match.Folder, sizeof(int));
  }
  // Never waits: a full queue means the file is read when the scan gets there.
  if (::sendmsg(pool->Socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) return false;
  readAheadState.Waiting.push_back(std::move(job));
  return true;
}

bool ReadAheadOrNow(std::string_view name, std::uint64_t place, void* buffer, std::size_t count,
                    FileRead& read) {
  ReadAheadState& state = readAheadState;
  while (!state.Waiting.empty() && state.Waiting.front()->Place < place) {
    readAheadPool->DroppedBelow->store(state.Waiting.front()->Id + 1);
    state.Waiting.pop_front();
  }
  if (state.Waiting.empty() || state.Waiting.front()->Place != place || state.Waiting.front()->Name != name ||
      state.Waiting.front()->Bytes.size() != count) {
    return ReadIfExists(name, buffer, count, read);
  }
  ReadAheadJob& job = *state.Waiting.front();
  // A stop ends the run at once, the reading process left to its files.
  while (!job.Done) {
    TakeResults(*readAheadPool, 5);
    PollStop();
  }
  const bool not_read = job.NotRead;
  std::copy(job.Bytes.begin(), job.Bytes.end(), static_cast<std::uint8_t*>(buffer));
  const FoundRead found = job.Found;
  state.Waiting.pop_front();
  if (not_read) return ReadIfExists(name, buffer, count, read);
  return FinishFoundRead(name, found, buffer, count, read);
}

void DropReadAhead() {
  ReadAheadState& state = readAheadState;
  if (state.Waiting.empty()) return;
  readAheadPool->DroppedBelow->store(state.Waiting.back()->Id + 1);
  state.Waiting.clear();
}

}  // namespace console
