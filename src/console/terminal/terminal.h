// The real terminal: raw mode on the controlling terminal, the cell buffer
// shown with ECMA-48 / xterm sequences (changed cells only), keys decoded,
// signals turned into events, and the terminal given back on every way out.
#pragma once

#include <memory>

#include "console/device.h"

namespace console {

std::unique_ptr<Device> MakeTerminal();

}  // namespace console
