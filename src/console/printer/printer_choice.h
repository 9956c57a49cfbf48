// The printer backend that the real programs print through. A second
// backend is one file of its own and its line in MakeSystemPrinter.
#pragma once

#include <memory>

#include "console/printer/printer.h"

namespace console {

std::unique_ptr<PrinterBackend> MakeSystemPrinter();

}  // namespace console
