// Turns the bytes a terminal sends for keys into keys in the PC's form.
// A pure object: fed bytes and the passing of time, it yields events.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "console/device.h"

namespace console {

class KeyDecoder {
 public:
  // A lone Escape is told from the start of a sequence by this wait.
  static constexpr int kEscapeTimeoutMs = 50;

  // utf8: typed characters arrive as UTF-8 (else as Latin-1 bytes).
  explicit KeyDecoder(bool utf8 = true);

  void Feed(std::uint8_t byte);
  // No byte came for this long.
  void Elapse(int milliseconds);
  // How long until a pending sequence resolves by time-out; -1 when none is pending.
  int TimeoutMs() const;
  // Takes the next decoded event (a key, or a break for Ctrl-C).
  bool Poll(KeyEvent& event);

 private:
  // Turns what can be told from pending_ into events; timed_out resolves
  // what would otherwise wait for more bytes.
  void Decode(bool timed_out);

  bool utf8_;
  bool skipping_ = false;  // inside an overlong sequence, dropping it
  std::string pending_;
  int waited_ms_ = 0;
  std::deque<KeyEvent> events_;
};

}  // namespace console
