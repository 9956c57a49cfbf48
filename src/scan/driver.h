// The program: start-up, the one pass over the vehicle list, shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scan {

struct ScanStateRecord {
  std::int16_t TitleShown;
  std::int16_t PrintMode;
  std::uint8_t LastKey;
  std::int16_t Overdue;
};

struct DriverState {
  ScanStateRecord ScanState;
  std::string DataDirectory;  // current directory with a closing "/"
};
extern DriverState& driverState;
inline ScanStateRecord& ScanState = driverState.ScanState;
inline std::string& DataDirectory = driverState.DataDirectory;

// Before each of the program's lines on standard error.
inline constexpr std::string_view kProgramName = "fleetwatch";

inline constexpr std::uint8_t kKeyEnd = 'b';
inline constexpr std::uint8_t kKeyPrint = 'd';

// Zero-fills the state of every module (the first start-up step).
void ZeroFillProgramState();

// The whole run; ends with console::Stop.
[[noreturn]] void Main();
void ScanVehicles();

}  // namespace scan
