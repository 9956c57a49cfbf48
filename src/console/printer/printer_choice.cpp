/*
 * Picks CUPS as the backend, with its default library file.
 */
#include "console/printer/printer_choice.h"

#include "console/printer/cups_printer.h"

namespace console {

std::unique_ptr<PrinterBackend> MakeSystemPrinter() { return MakeCupsPrinter(); }

}  // namespace console
