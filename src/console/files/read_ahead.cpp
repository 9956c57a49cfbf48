#include "console/files/read_ahead.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/files/names.h"

namespace console {

struct ReadAheadJob {
  NameMatch Match;  // its Folder a descriptor of the job's own (or AT_FDCWD)
  std::string Name;
  std::uint64_t Place = 0;
  std::vector<std::uint8_t> Bytes;
  // Under the pool's lock:
  bool Started = false;
  bool Done = false;
  bool Abandoned = false;
  FoundRead Found;
};

namespace {

// The workers belong to the process: made at the first slow folder, never
// ended (one may be waiting for a file server when the run ends, and the
// exit does not wait for it), so the pool is never freed.
struct ReadAheadPool {
  std::mutex Lock;
  std::condition_variable Work;
  std::condition_variable Finished;
  std::deque<std::shared_ptr<ReadAheadJob>> Queue;
};
ReadAheadPool* readAheadPool = nullptr;

void CloseJobFolder(ReadAheadJob& job) {
  if (job.Match.Folder >= 0) ::close(job.Match.Folder);
  job.Match.Folder = -1;
}

void Work(ReadAheadPool& pool) {
  for (;;) {
    std::shared_ptr<ReadAheadJob> job;
    {
      std::unique_lock lock(pool.Lock);
      pool.Work.wait(lock, [&] { return !pool.Queue.empty(); });
      job = std::move(pool.Queue.front());
      pool.Queue.pop_front();
      if (job->Abandoned) {
        CloseJobFolder(*job);
        continue;
      }
      job->Started = true;
    }
    const FoundRead found = ReadFound(job->Match, job->Bytes.data(), job->Bytes.size());
    CloseJobFolder(*job);
    {
      std::lock_guard lock(pool.Lock);
      job->Found = found;
      job->Done = true;
    }
    pool.Finished.notify_all();
  }
}

ReadAheadPool& Pool() {
  if (readAheadPool == nullptr) {
    auto* pool = new ReadAheadPool;
    // Made with every signal blocked, which the workers keep.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (int i = 0; i < kReadAheadWorkers; ++i) std::thread([pool] { Work(*pool); }).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    readAheadPool = pool;
  }
  return *readAheadPool;
}

// File systems on this machine's own disks and memory.
bool IsLocal(unsigned long type) {
  switch (type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x794C7630:  // overlayfs
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ReadAheadSuits(const std::string& folder) {
  ReadAheadState& state = readAheadState;
  if (!state.Decided) {
    struct statfs fs {};
    state.Decided = true;
    state.Slow = ::statfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 &&
                 !IsLocal(static_cast<unsigned long>(fs.f_type));
  }
  return state.Slow;
}

bool ReadAheadHasRoom() { return readAheadState.Waiting.size() < kReadAheadWindow; }

bool ReadAhead(std::string_view name, std::size_t count, std::uint64_t place) {
  auto job = std::make_shared<ReadAheadJob>();
  job->Name = name;
  job->Place = place;
  MatchName(name.empty() ? std::string_view(" ") : name, job->Match);
  NameMatch& match = job->Match;
  // Only a regular file or one of a kind not told is opened (and then asked).
  if (match.Outcome != NameMatch::Result::Found || match.EntryKind == NameMatch::Kind::Other) return false;
  if (match.Folder != AT_FDCWD) {
    match.Folder = ::fcntl(match.Folder, F_DUPFD_CLOEXEC, 0);
    if (match.Folder < 0) return false;
  }
  job->Bytes.resize(count);
  ReadAheadPool& pool = Pool();
  {
    std::lock_guard lock(pool.Lock);
    pool.Queue.push_back(job);
  }
  pool.Work.notify_one();
  readAheadState.Waiting.push_back(std::move(job));
  return true;
}

bool ReadAheadOrNow(std::string_view name, std::uint64_t place, void* buffer, std::size_t count,
                    FileRead& read) {
  ReadAheadState& state = readAheadState;
  while (!state.Waiting.empty() && state.Waiting.front()->Place < place) {
    std::lock_guard lock(readAheadPool->Lock);
    state.Waiting.front()->Abandoned = true;
    state.Waiting.pop_front();
  }
  if (state.Waiting.empty() || state.Waiting.front()->Place != place || state.Waiting.front()->Name != name ||
      state.Waiting.front()->Bytes.size() != count) {
    return ReadIfExists(name, buffer, count, read);
  }
  const std::shared_ptr<ReadAheadJob> job = std::move(state.Waiting.front());
  state.Waiting.pop_front();
  ReadAheadPool& pool = *readAheadPool;
  {
    std::unique_lock lock(pool.Lock);
    while (!job->Done) {
      // A stop ends the run at once, the worker left to its file.
      pool.Finished.wait_for(lock, std::chrono::milliseconds(5));
      lock.unlock();
      PollStop();
      lock.lock();
    }
  }
  std::copy(job->Bytes.begin(), job->Bytes.end(), static_cast<std::uint8_t*>(buffer));
  return FinishFoundRead(name, job->Found, buffer, count, read);
}

void DropReadAhead() {
  ReadAheadState& state = readAheadState;
  if (state.Waiting.empty()) return;
  {
    std::lock_guard lock(readAheadPool->Lock);
    for (const auto& job : state.Waiting) job->Abandoned = true;
  }
  state.Waiting.clear();
}

}  // namespace console
