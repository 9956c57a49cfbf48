/*
 * Replaces the terminal and printer for a fuzz run through one object that registers itself as
 * both. Construction resets the program state and installs the object before console set-up;
 * destruction withdraws it, so the object must outlive any console call.
 */
#include "fuzz_device.h"

#include "console/files/clock.h"
#include "scan/driver.h"

namespace fuzz {

FuzzDevice::FuzzDevice(bool colour_display) : colour_(colour_display) {
  scan::ZeroFillProgramState();
  console::SetFixedDate(console::Date{5, 3, 2024});
  console::InstallDevice(this);
  console::InstallPrinterBackend(this);
  console::SetUpConsole();
}

FuzzDevice::~FuzzDevice() {
  console::SetFixedDate(std::nullopt);
  console::InstallDevice(nullptr);
  console::InstallPrinterBackend(nullptr);
}

console::KeyEvent FuzzDevice::ReadKey() {
  if (keys.empty()) return {console::KeyEvent::Kind::kEndOfInput, {0, 0}, 0};
  const console::KeyEvent event = keys.front();
  keys.pop_front();
  return event;
}

std::uint8_t FuzzDevice::Status() {
  if (statuses.empty()) return status;
  // Kept in the member so that answers 1, 2 read as 1, 2, 2 and so on.
  status = statuses.front();
  statuses.pop_front();
  return status;
}

bool FuzzDevice::Write(std::string_view bytes, std::string& error) {
  if (fail_writes) {
    error = "refused";
    return false;
  }
  printed.append(bytes);
  return true;
}

}  // namespace fuzz
