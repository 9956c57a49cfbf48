// Deadline files read ahead on a slow folder (a share over a network),
// several at a time, so that the scan waits for the slowest of a window of
// files instead of the sum of their round trips.
//
// The scan thread makes every name lookup itself (MatchName) and hands a
// worker only the entry it found; the worker opens that entry relative to
// its own copy of the folder's descriptor, reads and closes it. Results are
// taken in the order they were asked for; one that does not fit the file the
// scan asks for next, and every one still waiting at a key wait, is dropped
// (its reads are abandoned, the file then read as without read-ahead). The
// workers block every signal, so Ctrl-C and the terminating signals reach
// the scan thread, which looks at them while it waits for a result.
// On a local file system reading ahead stays off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "console/files/files.h"

namespace console {

inline constexpr std::size_t kReadAheadWindow = 32;  // files asked for ahead at most
inline constexpr int kReadAheadWorkers = 16;

struct ReadAheadJob;

struct ReadAheadState {
  bool Decided = false;  // whether the folder is slow was asked
  bool Slow = false;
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
