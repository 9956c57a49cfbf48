// The printer ("LPT1"): a status byte in the PC's form and a raw output
// stream. The real backend talks to the default CUPS destination
// (cups_printer.h); tests install a capturing one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// PC printer status bits.
inline constexpr std::uint8_t kPrinterTimeOut = 0x01;
inline constexpr std::uint8_t kPrinterIoError = 0x08;
inline constexpr std::uint8_t kPrinterSelected = 0x10;
inline constexpr std::uint8_t kPrinterOutOfPaper = 0x20;
inline constexpr std::uint8_t kPrinterAcknowledge = 0x40;
inline constexpr std::uint8_t kPrinterNotBusy = 0x80;

class PrinterBackend {
 public:
  virtual ~PrinterBackend() = default;
  // Asks the printer now; never blocks for long.
  virtual std::uint8_t Status() = 0;
  // Hands one print statement's bytes over. False with a reason when refused.
  virtual bool Write(std::string_view bytes, std::string& error) = 0;
  // Finishes the output so far (the job, if one was started). Called on
  // every way out; safe to call more than once.
  virtual void Finish() = 0;
};

// Not owned. Installed before OpenPrinter; RunProgram installs the CUPS one.
void InstallPrinterBackend(PrinterBackend* backend);

// Start-up: the printer stream is opened (nothing is sent).
void OpenPrinter();
std::uint8_t PrinterStatus();
// One print statement. A refused hand-over is run-time error 160.
void PrinterWrite(std::string_view bytes);
void FinishPrinter();

// The printer stream's own state; the installed backend is not part of it.
struct PrinterState {
  bool Open;  // set by OpenPrinter
};
extern PrinterState& printerState;

}  // namespace console
