// Placeholder body until this module is written.
#include "console/cups_printer.h"
namespace console {
std::unique_ptr<PrinterBackend> MakeCupsPrinter() { return nullptr; }
}  // namespace console
