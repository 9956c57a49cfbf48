#include "scan/printer_check.h"

#include "console/console.h"
#include "console/printer/printer.h"
#include "scan/driver.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/drawing.h"
#include "screen/windows.h"

namespace scan {
namespace {

constexpr std::uint8_t kStatusFaultMask = 0x2B;  // time-out, bit 1, I/O error, out of paper

// One pass of the dialog in the current window, ending with the key read.
void ShowDialogPass() {
  screen::ChangeColours(1, 7, false);
  console::ClearWindow();
  screen::HideCursor();
  screen::WriteAt(3, 3, "          A C H T U N G ! ");
  screen::WriteAt(3, 4, "          D R U C K E R  ");
  screen::WriteAt(3, 5, "            N I C H T  ");
  screen::WriteAt(3, 6, "  B E T R I E B S B E R E I T  !  ");
  screen::HideCursor();
  screen::PlainForeground();
  screen::WriteAt(5, 9, "     rucken oder    eenden ");
  screen::ChangeColours(4, 7, false);
  screen::BlinkForeground();
  screen::WriteAt(7, 9, "<D>");
  screen::WriteAt(22, 9, "<B>");
  ScanState.LastKey = console::ReadRawKey();
}

}  // namespace

bool StatusNotReady(std::uint8_t status) {
  return (status & kStatusFaultMask) != 0 || (status & console::kPrinterSelected) == 0;
}

bool PrinterNotReady() { return StatusNotReady(console::PrinterStatus()); }

void EnsurePrinterReady() {
  if (PrinterNotReady()) {
    screen::PushScreen();
    // The status is asked only between passes, never while a key is awaited.
    do {
      ShowDialogPass();
    } while (ScanState.LastKey != kKeyEnd && PrinterNotReady());
    screen::PopScreen();
    // "b" left the dialog without printing; the next key answers the notice.
    if (ScanState.LastKey == kKeyEnd) ScanState.LastKey = console::ReadRawKey();
  }
  screen::ChangeColours(14, 4, false);
}

}  // namespace scan
