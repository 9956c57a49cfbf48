// fleetdata's standard streams made safe at start: one closed by the caller
// is opened on /dev/null, so that no file the program opens takes its number
// and output meant for the user can never land in a fleet file; a closed
// pipe makes a write fail (SIGPIPE ignored) instead of ending the program
// without a word.
#pragma once

namespace console {

struct ClosedStreams {
  bool Input = false, Output = false, Error = false;
};

// Which of the three were closed at the call; all three are open after it.
ClosedStreams PrepareStandardStreams();

}  // namespace console
