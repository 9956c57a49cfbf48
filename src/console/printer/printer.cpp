#include "console/printer/printer.h"

#include <string>

#include "console/program_stop.h"

namespace console {

namespace {
PrinterBackend* installed = nullptr;
}  // namespace

void InstallPrinterBackend(PrinterBackend* backend) { installed = backend; }

void OpenPrinter() { printerState.Open = true; }

std::uint8_t PrinterStatus() {
  // Without a printer nothing ever answers: the PC reports a time-out.
  return installed != nullptr ? installed->Status() : kPrinterTimeOut;
}

void PrinterWrite(std::string_view bytes) {
  std::string reason = "no printer";
  if (installed != nullptr && installed->Write(bytes, reason)) return;
  RuntimeError(kErrorDeviceWriteFault, "LPT1 (" + reason + ")");
}

void FinishPrinter() {
  if (installed != nullptr) installed->Finish();
}

}  // namespace console
