// Placeholder body until this module is written.
#include "console/printer.h"
namespace console {
void InstallPrinterBackend(PrinterBackend*) {}
void OpenPrinter() {}
std::uint8_t PrinterStatus() { return kPrinterSelected | kPrinterNotBusy; }
void PrinterWrite(std::string_view) {}
void FinishPrinter() {}
}  // namespace console
