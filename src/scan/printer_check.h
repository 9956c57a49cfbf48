// The printer's readiness and the retry dialog.
#pragma once

#include <cstdint>

namespace scan {

// The readiness rule on a PC status byte.
bool StatusNotReady(std::uint8_t status);
bool PrinterNotReady();
void EnsurePrinterReady();

}  // namespace scan
