// The printer as the user's default CUPS destination: status from
// Get-Printer-Attributes, the report as one raw job, every operation with a
// deadline that a break or a terminating signal cuts short.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/printer/printer.h"

namespace console {

// The shared library the printer loads when it is first asked; one that
// cannot be loaded leaves the printer answering as if no server ran.
inline constexpr const char* kCupsLibraryFile = "libcups.so.2";

std::unique_ptr<PrinterBackend> MakeCupsPrinter(std::string library = kCupsLibraryFile);

// What the server said about the destination.
struct CupsPrinterAnswer {
  bool Answered;  // false: no server, no such destination, or no answer in time
  int State;      // printer-state: 3 idle, 4 processing, 5 stopped
  std::vector<std::string> Reasons;  // printer-state-reasons keywords
  bool Accepting;                    // printer-is-accepting-jobs
};

// The answer in the form of the PC's printer status byte.
std::uint8_t StatusByteFromCups(const CupsPrinterAnswer& answer);

// The time one printer operation (a status, a print statement, the job's
// end) may take in all, whatever the server does: a server that does not
// answer, or trickles bytes that answer nothing, makes the printer not ready
// (a status) or the write failed.
inline constexpr int kPrintServerDeadlineMs = 4000;
// The job's end after a break or a terminating signal: short, the user
// wants out; a server that answers closes the job well within it.
inline constexpr int kFinishAfterStopMs = 500;

}  // namespace console
