// The printer as the user's default CUPS destination: status from
// Get-Printer-Attributes, the report as one raw job, every request with a
// short time-out.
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

// The destination named by a "Default NAME[/INSTANCE] ..." line of an
// lpoptions file's text, or empty. The instance is dropped: it names
// options, not a queue.
std::string LpoptionsDefault(std::string_view text);

// The seconds a request may wait for the server's answer; libcups adds about
// one more before it gives up, so a hung server costs about five.
inline constexpr int kCupsTimeoutSeconds = 4;

}  // namespace console
