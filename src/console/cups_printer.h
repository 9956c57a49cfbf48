// The printer as the user's default CUPS destination: status from
// Get-Printer-Attributes, the report as one raw job, every request with a
// short time-out.
#pragma once

#include <memory>

#include "console/printer.h"

namespace console {

std::unique_ptr<PrinterBackend> MakeCupsPrinter();

}  // namespace console
