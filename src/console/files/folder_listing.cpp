#include "console/files/folder_listing.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <system_error>
#include <utility>

#include "console/console.h"

namespace console {

std::shared_ptr<FolderListing> FolderListing::Start(Read read) {
  try {
    return std::make_shared<FolderListing>(std::move(read));
  } catch (const std::system_error&) {
    return nullptr;
  }
}

FolderListing::FolderListing(Read read) : read_(std::move(read)) {
  // The thread takes the mask in force when it is made: every signal
  // blocked, from its first instruction on.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] {
      read_(contents_, abandon_);
      const std::lock_guard<std::mutex> hold(mutex_);
      done_.store(true, std::memory_order_release);
      finished_.notify_one();
    });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

FolderListing::~FolderListing() {
  abandon_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

FolderContents FolderListing::Take() {
  // A stop signal is looked at every millisecond of the wait: the run ends
  // at once (this listing is then abandoned with the names' state).
  for (;;) {
    PollStop();
    std::unique_lock<std::mutex> hold(mutex_);
    if (finished_.wait_for(hold, std::chrono::milliseconds(1), [this] { return Done(); })) break;
  }
  if (thread_.joinable()) thread_.join();
  return std::move(contents_);
}

}  // namespace console
