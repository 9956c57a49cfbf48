// The real terminal: raw mode on the controlling terminal, the cell buffer
// shown with ECMA-48 / xterm sequences (changed cells only), keys decoded,
// signals turned into events, and the terminal given back on every way out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/device.h"
#include "console/terminal/terminfo.h"

namespace console {

// The terminal that TERM names, as its terminfo entry describes it: read
// once at start, for the question below and for the terminal itself.
struct TerminalDescription {
  std::string Term;                    // empty when TERM is not set
  std::optional<TerminfoEntry> Entry;  // none found: taken to be a capable emulator
};
TerminalDescription DescribeTerminal();

// TERM=dumb, or an entry without cursor addressing: the screen's sequences
// would show as text.
bool CannotPlaceCursor(const TerminalDescription& terminal);

std::unique_ptr<Device> MakeTerminal(const TerminalDescription& terminal);

}  // namespace console
