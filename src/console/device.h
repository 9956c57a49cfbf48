// What the console needs from the outside world: somewhere to show the cell
// buffer, a source of keys, a speaker. The real terminal implements it
// (terminal.h); tests install a fake one (tests/support/fake_terminal.h).
#pragma once

#include <csignal>
#include <cstdint>

#include "console/console.h"

namespace console {

// A key in the PC's form: a CP437 code, or code 0 and a scan code.
struct PcKey {
  std::uint8_t code;
  std::uint8_t scan;
};

struct KeyEvent {
  enum class Kind {
    kKey,         // key holds the key
    kBreak,       // Ctrl-C / Ctrl-Break
    kEndOfInput,  // nobody can answer any more
    kTerminate,   // SIGTERM, SIGHUP, ...: the run ends with 128 + signal
  };
  Kind kind;
  PcKey key;
  int signal;
};

class Device {
 public:
  virtual ~Device() = default;
  // Shows the buffer; cursor in absolute coordinates.
  virtual void Show(const ScreenImage& cells, int cursor_column, int cursor_row,
                    bool cursor_visible) = 0;
  // Waits for the next key or event.
  virtual KeyEvent ReadKey() = 0;
  virtual void StartTone(unsigned hertz) = 0;
  virtual void StopTone() = 0;
  virtual void Pause(unsigned milliseconds) = 0;
  // Asked once at start-up; the answer holds for the run.
  virtual bool IsColour() = 0;
  // True when a break (Ctrl-C) is pending; checked at every console write.
  virtual bool BreakPending() = 0;
  // A terminating signal (SIGTERM, SIGHUP, or any other whose default action
  // ends the process) that arrived, or 0; checked at every console write and
  // key read and at PollStop. The run then ends with 128 + signal (the others
  // by the signal itself, once the terminal is given back).
  virtual int PendingTermination() { return 0; }
  // A flag that is nonzero whenever a break, a terminating signal or any
  // other signal the device handles may be pending, so that PollStop asks
  // the two above only then; nullptr: they are asked at every poll.
  virtual const volatile std::sig_atomic_t* StopAttention() { return nullptr; }
  // A steady clock in milliseconds, for pacing the output.
  virtual std::int64_t Milliseconds() = 0;
  // Gives the terminal back as it was found; the final screen stays shown.
  virtual void Restore() = 0;
};

// Not owned. The console uses the installed device for every operation that
// leaves memory.
void InstallDevice(Device* device);
Device* InstalledDevice();

}  // namespace console
