// The notice of one overdue item in the notice window's interior, and what
// the user's key makes of it: go on, print (after the printer check), end.
#include "scan/notice.h"

#include <cmath>
#include <string_view>

#include "console/console.h"
#include "scan/driver.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "scan/printer_check.h"
#include "scan/report.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/drawing.h"
#include "support/help_file.h"

namespace scan {
namespace {

constexpr std::string_view kVehicleLine = "Bei dem Kraftfahrzeug";
constexpr std::string_view kDateLine = "ist das Datum f\x81r";
constexpr std::string_view kExceededLine = "\x81" "berschritten";
constexpr std::string_view kChoiceWords = "         weiter     rucken     eenden";
// Wider than the 39-column window by one: the last blank of each run lands
// in column 1 of the next row, where no text stands.
constexpr int kVariableRowClear = 40;

// The label is centred on column 20; halves round away from zero.
int LabelColumn(std::size_t length) {
  return static_cast<int>(std::lround(20.0 - static_cast<double>(length) / 2.0));
}

void DrawNotice() {
  screen::HideCursor();

  screen::ChangeColours(15, 4, false);
  screen::WriteAt(10, 2, kVehicleLine);

  screen::ChangeColours(14, 4, false);
  screen::WriteAt(16, 3, CurrentVehicle.View());

  screen::ChangeColours(15, 4, false);
  screen::WriteAt(12, 4, kDateLine);

  screen::ChangeColours(11, 4, false);
  screen::WriteAt(LabelColumn(ItemLabel.Length()), 5, ItemLabel.View());

  screen::ChangeColours(14, 4, false);
  screen::WriteAt(15, 6, ItemDueDate.View());

  screen::ChangeColours(15, 4, false);
  screen::WriteAt(14, 7, kExceededLine);

  screen::HideCursor();
  console::MoveCursor(1, 9);
  console::WriteText(kChoiceWords);

  screen::ChangeColours(14, 4, false);
  screen::WriteAt(3, 9, "<Taste>");
  screen::WriteAt(18, 9, "<D>");
  screen::WriteAt(29, 9, "<B>");
}

}  // namespace

void ShowNotice() {
  // A help file whose lookup waited for the folder's listing, now read,
  // is settled before the notice: a stop of its own comes first.
  support::SettleHelpFileIfListed();
  // The cleared rows of the last notice and this one's text go out together.
  console::HoldFrame();
  DrawNotice();
  console::ReleaseFrame();

  if (ScanState.PrintMode == 0) {
    // The notice is on screen before the work the wait hides: the help
    // file's lookup (its folder's listing left to a thread of its own) and
    // the list's digest.
    console::Flush();
    support::SettleHelpFileSoon();
    KeepScanPlace();
    ScanState.LastKey = console::ReadRawKey();
    // While the notice waited, the fleet's files may have been edited.
    FleetMayHaveChanged();
  } else {
    // No key is awaited: the drawn notice goes to the terminal before its
    // rows are cleared, as display memory would have shown it.
    console::Flush();
  }

  if (ScanState.LastKey == kKeyPrint && ScanState.PrintMode == 0) EnsurePrinterReady();

  if (ScanState.LastKey == kKeyPrint) {
    if (ScanState.PrintMode == 0) {
      // The second check's outcome is not looked at: a printer still not
      // ready fails at the header's write.
      EnsurePrinterReady();
      ScanState.PrintMode = 1;
      PrintReportHeader();
    }
    PrintReportLine();
  }

  if (ScanState.LastKey == kKeyEnd) MoveVehicleListToEnd();

  screen::ClearSpan(1, 3, kVariableRowClear);
  screen::ClearSpan(1, 5, kVariableRowClear);
  screen::ClearSpan(1, 6, kVariableRowClear);
}

}  // namespace scan
