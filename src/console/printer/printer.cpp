#include "console/printer/printer.h"

#include <string>

#include "console/console.h"
#include "console/program_stop.h"

namespace console {

namespace {
PrinterBackend* installed = nullptr;
}  // namespace

void InstallPrinterBackend(PrinterBackend* backend) { installed = backend; }

void OpenPrinter() { printerState.Open = true; }

// A break or terminating signal is taken before the server is asked and as
// soon as its wait ends (the signal cuts it short).
std::uint8_t PrinterStatus() {
  PollStop();
  // Without a printer nothing ever answers: the PC reports a time-out.
  const std::uint8_t status = installed != nullptr ? installed->Status() : kPrinterTimeOut;
  PollStop();
  return status;
}

void PrinterWrite(std::string_view bytes) {
  PollStop();
  std::string reason = "no printer";
  const bool written = installed != nullptr && installed->Write(bytes, reason);
  PollStop();
  if (written) return;
  RuntimeError(kErrorDeviceWriteFault, "LPT1 (" + reason + ")");
}

void FinishPrinter() {
  if (installed != nullptr) installed->Finish();
}

}  // namespace console
