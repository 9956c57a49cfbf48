// Lines of bounded length from a descriptor (make's standard input): a
// line past the bound is refused before it is read whole, so no input can
// make the reader hold more than the bound and one block; a read error is
// told apart from the end. Lines end in LF, CR or CR LF.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace console {

struct LineInput {
  int Descriptor = 0;
  std::string Buffer;     // bytes read but not yet handed out, from Start
  std::size_t Start = 0;
  bool Ended = false;     // the descriptor gave its end
  bool SkipLineFeed = false;  // the last line ended in CR: an LF next is its end too
  // Asked while the input has nothing to read (a terminal, a pipe), a few
  // times a second: true gives up the wait. Lets a caller that holds the
  // terminating signals still hear one that comes while it waits.
  std::function<bool()> Stop;
};

enum class LineRead {
  kLine,     // line holds the next line, without its end
  kEnd,      // no further line
  kTooLong,  // the next line holds more than most bytes; nothing further is read
  kFailed,   // a read failed; error_number says why
  kStopped,  // Stop said so while the input had nothing to read
};

LineRead ReadLine(LineInput& input, std::size_t most, std::string& line, int& error_number);

}  // namespace console
