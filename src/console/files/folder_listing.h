// A folder's listing read on a thread of its own while a notice waits for
// its key, so that neither the key nor the names asked after it wait for a
// listing they may never need. The thread blocks every signal (Ctrl-C and
// the terminating signals reach the scan thread), reads into its own
// contents alone, and hands them over when it is joined; a listing dropped
// unused is abandoned within 256 entries and joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "console/files/names.h"

namespace console {

class FolderListing {
 public:
  using Read = std::function<void(FolderContents& into, const std::atomic<bool>& abandon)>;
  // read begun on a thread of its own; nullptr when no thread can be made
  // (the listing is then read when it is needed, as without one).
  static std::shared_ptr<FolderListing> Start(Read read);
  explicit FolderListing(Read read);
  ~FolderListing();  // abandoned and joined
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Waits for the listing, ending the run on a stop signal meanwhile, and
  // gives its contents (once).
  FolderContents Take();

 private:
  Read read_;
  FolderContents contents_;
  std::atomic<bool> abandon_{false};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::thread thread_;
};

}  // namespace console
