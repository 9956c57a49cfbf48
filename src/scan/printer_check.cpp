// Placeholder body until this module is written.
#include "scan/printer_check.h"
namespace scan {
bool StatusNotReady(std::uint8_t) { return false; }
bool PrinterNotReady() { return false; }
void EnsurePrinterReady() {}
}  // namespace scan
