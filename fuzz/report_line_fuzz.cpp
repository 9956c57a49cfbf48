// The report line for arbitrary vehicle names and item labels, any bytes and
// any length the fields hold, into a capturing printer. The line must be
// the name right-aligned in 9, the fixed words, the label right-aligned in
// 13 and the closing word, with a longer value written whole; a refused
// write must end the run with error 160 and nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/program_stop.h"
#include "fuzz_device.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "scan/report.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "report line: %s\n", what);
    std::abort();
  }
}

std::string RightAligned(std::string_view text, std::size_t width) {
  std::string out(text.size() < width ? width - text.size() : 0, ' ');
  out.append(text);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzz::FuzzDevice device;
  const bool refuse = input.ConsumeIntegralInRange<int>(0, 15) == 0;
  const std::string name = input.ConsumeRandomLengthString(12);
  const std::string label = input.ConsumeRandomLengthString(40);
  scan::CurrentVehicle = name;
  scan::ItemLabel = label;
  device.fail_writes = refuse;

  int exit_code = -1;
  try {
    scan::PrintReportLine();
  } catch (const console::ProgramStop& stop) {
    exit_code = stop.exit_code;
  }
  if (refuse) {
    Check(exit_code == console::kErrorDeviceWriteFault, "a refused line did not stop with 160");
    Check(device.printed.empty(), "a refused line was printed");
    return 0;
  }
  Check(exit_code == -1, "a line that was taken stopped the run");
  const std::string expected = RightAligned(scan::CurrentVehicle.View(), 9) + "    Datum f\x81r " +
                               RightAligned(scan::ItemLabel.View(), 13) + "   \x81" "berschritten\r\n";
  Check(device.printed == expected, "the line differs from its layout");
  return 0;
}
