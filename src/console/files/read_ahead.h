// Deadline files read ahead on a slow folder (a share over a network),
// several at a time, so that the scan waits for the slowest of a window of
// files instead of the sum of their round trips.
//
// The scan thread makes every name lookup itself (MatchName) and hands the
// entry found, with its folder's descriptor, to a reading process forked at
// the first slow folder; one of its readers opens the entry, reads and
// closes it and sends back the outcome and the bytes. Results are taken in
// the order they were asked for; one that does not fit the file the scan
// asks for next, and every one still waiting at a key wait, is dropped (a
// dropped file not started yet is not read; the file is then read as
// without read-ahead). The readers are another process, all signals
// blocked, killed by the kernel when the program ends: a reader waiting for
// a file server never holds up the program's end, and Ctrl-C and the
// terminating signals reach the scan thread, which looks at them while it
// waits for a result. On a local file system reading ahead stays off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "console/files/files.h"

namespace console {

// As many reads at once as a file server commonly answers at once (the 64
// request slots of an NFS 4.1 session); the window a few times that, so that
// a reader finds the next file waiting while the scan takes results in order.
inline constexpr std::size_t kReadAheadWindow = 256;  // files asked for ahead at most
inline constexpr int kReadAheadWorkers = 64;  // readers of the reading process

struct ReadAheadJob;

struct ReadAheadState {
  bool Decided = false;  // whether the folder is slow was asked
  bool Slow = false;
  bool Unavailable = false;  // the reading process could not be started
  std::deque<std::shared_ptr<ReadAheadJob>> Waiting;  // in the order asked
};
extern ReadAheadState& readAheadState;

// Whether files in folder (a path ending in "/") are read ahead: once a run.
bool ReadAheadSuits(const std::string& folder);
// Room for one more file in the window.
bool ReadAheadHasRoom();
// Asks for name (its first count bytes) to be read ahead: the lookup is made
// here, now. False when it cannot be (nothing then asked).
bool ReadAhead(std::string_view name, std::size_t count, std::uint64_t place);
// ReadIfExists for name, from the window when it was asked for at this
// place (the caller's order: the files of earlier places are dropped): waits
// for it, ending the run on a stop signal meanwhile.
bool ReadAheadOrNow(std::string_view name, std::uint64_t place, void* buffer, std::size_t count,
                    FileRead& read);
// Every file of the window is dropped.
void DropReadAhead();

}  // namespace console
