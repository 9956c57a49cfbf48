// Standard input, output and error closed by the caller: each is opened on
// /dev/null, so that no file the program opens takes its number and output
// meant for the user can never land in a fleet file.
#pragma once

namespace console {

struct ClosedStreams {
  bool Input = false, Output = false, Error = false;
};

// Which of the three were closed at the call; all three are open after it.
ClosedStreams FillClosedStandardStreams();

}  // namespace console
