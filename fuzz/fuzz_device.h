// A terminal and printer in memory for the fuzz targets: keys come from a
// script, the screen goes nowhere, printed bytes are kept. Kept apart from
// the test fakes so the fuzz build needs no test framework.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/printer/printer.h"

namespace fuzz {

class FuzzDevice final : public console::Device, public console::PrinterBackend {
 public:
  // Zero-fills every module's state, fixes the date at 05.03.2024, installs
  // this device and printer, and sets up the console.
  explicit FuzzDevice(bool colour_display = true);
  ~FuzzDevice() override;

  std::deque<console::KeyEvent> keys;   // when empty, a read sees the end of input
  std::deque<std::uint8_t> statuses;    // printer answers; the last one repeats
  std::uint8_t status = console::kPrinterSelected | console::kPrinterNotBusy;
  bool fail_writes = false;
  std::string printed;
  int shows = 0;

  void Show(const console::ScreenImage&, int, int, bool) override { ++shows; }
  console::KeyEvent ReadKey() override;
  void StartTone(unsigned) override {}
  void StopTone() override {}
  void Pause(unsigned) override {}
  bool IsColour() override { return colour_; }
  std::int64_t Milliseconds() override { return 0; }
  bool BreakPending() override { return false; }
  void Restore() override {}

  std::uint8_t Status() override;
  bool Write(std::string_view bytes, std::string& error) override;
  void Finish() override {}

 private:
  bool colour_;
};

}  // namespace fuzz
