// Placeholder body until this module is written.
#include "scan/driver.h"
#include "console/program_stop.h"
namespace scan {
DriverState driverState{};
void ZeroFillProgramState() {}
void Main() { console::Stop(0); }
void ScanVehicles() {}
}  // namespace scan
