/*
 * Hands out lines from a descriptor through a buffer that ReadLine refills one block at a time.
 * LineInput keeps the unread bytes and the state of a CR between calls, so one object must serve
 * the whole input.
 */
#include "console/files/line_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace console {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr int kStopCheckMilliseconds = 200;

// Waits until the input can be read; false when Stop said so first.
bool AwaitInput(const LineInput& input) {
  if (!input.Stop) return true;
  for (;;) {
    pollfd ready{input.Descriptor, POLLIN, 0};
    const int result = ::poll(&ready, 1, kStopCheckMilliseconds);
    // A poll error also counts as ready, so that the read reports it.
    if (result > 0 || (result < 0 && errno != EINTR)) return true;  // the read tells
    if (input.Stop()) return false;
  }
}

// Appends one block; false on a failed read (error_number set).
bool ReadBlock(LineInput& input, int& error_number) {
  // Bytes already handed out are dropped before the buffer grows.
  if (input.Start != 0) {
    input.Buffer.erase(0, input.Start);
    input.Start = 0;
  }
  const std::size_t had = input.Buffer.size();
  input.Buffer.resize(had + kBlock);
  ssize_t got;
  do {
    got = ::read(input.Descriptor, input.Buffer.data() + had, kBlock);
  } while (got < 0 && errno == EINTR);
  input.Buffer.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
  if (got < 0) {
    error_number = errno;
    return false;
  }
  if (got == 0) input.Ended = true;
  return true;
}

}  // namespace

LineRead ReadLine(LineInput& input, std::size_t most, std::string& line, int& error_number) {
  for (;;) {
    if (input.SkipLineFeed && input.Start < input.Buffer.size()) {
      // "a\r\nb" gives "a" at the CR without waiting for another byte; the next call drops the LF
      // here and goes on to "b".
      if (input.Buffer[input.Start] == '\n') ++input.Start;
      input.SkipLineFeed = false;
    }
    if (!input.SkipLineFeed) {
      const std::size_t end = input.Buffer.find_first_of("\r\n", input.Start);
      const std::size_t available =
          (end == std::string::npos ? input.Buffer.size() : end) - input.Start;
      // A line of exactly most bytes still passes. Nothing is consumed on refusal.
      if (available > most) return LineRead::kTooLong;
      if (end != std::string::npos) {
        line.assign(input.Buffer, input.Start, available);
        input.SkipLineFeed = input.Buffer[end] == '\r';
        input.Start = end + 1;
        return LineRead::kLine;
      }
      if (input.Ended) {
        // A last line without an end is still handed out, and the next call gives kEnd.
        if (available == 0) return LineRead::kEnd;
        line.assign(input.Buffer, input.Start, available);
        input.Start = input.Buffer.size();
        return LineRead::kLine;
      }
    } else if (input.Ended) {
      // The input ended right after a CR, so no empty line follows.
      return LineRead::kEnd;
    }
    if (!AwaitInput(input)) return LineRead::kStopped;
    if (!ReadBlock(input, error_number)) return LineRead::kFailed;
  }
}

}  // namespace console
