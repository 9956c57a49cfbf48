// The title screen: the framed program name, the letter line, the shadow of
// the notice window, the maker's line, and the notice window itself, whose
// interior stays the text window for the rest of the scan.
#include "scan/title_screen.h"

#include <cstdint>
#include <string_view>

#include "scan/driver.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/drawing.h"
#include "screen/windows.h"

namespace scan {
namespace {

constexpr std::string_view kProgramTitle = "> D E V E R U - D O D U <";
constexpr std::string_view kLetterLine = "Z  I  D  O  V  U  Z  E  V  A  V  A  Z ";
// 79 characters from column 1: the screen's last cell must stay unwritten,
// writing it would scroll the whole screen.
constexpr std::string_view kMakersLine =
    "fleetwatch \xB3 Terminkontrolle f\x81r den Fuhrpark \xB3 liest nur, schreibt keine Datei";
constexpr std::string_view kInfoTitle = ">> Info <<";
constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kDoubleLine = 205;
constexpr int kNoticeSlot = 2;
constexpr int kDoubleFrame = 2;

static_assert(kMakersLine.size() == 79);

}  // namespace

void ShowTitleScreen() {
  screen::HideCursor();

  screen::ChangeColours(1, 2, true);
  screen::DrawFrame(10, 2, 70, 6, kDoubleLine, false, kProgramTitle, "");

  screen::ChangeColours(0, 2, false);
  screen::WriteAt(22, 4, kLetterLine);

  screen::ChangeColours(0, 1, false);
  for (int row = 9; row <= 18; ++row) screen::DrawHorizontal(61, row, 2, kFullBlock);
  screen::DrawHorizontal(21, 19, 42, kFullBlock);

  screen::ChangeColours(1, 2, false);
  screen::WriteAt(1, 25, kMakersLine);

  // The window takes the request as adapted, so a monochrome display gets
  // its fallback pair here too.
  screen::ChangeColours(14, 1, false);
  screen::OpenFramedWindow(kNoticeSlot, 20, 8, 60, 18, kDoubleFrame,
                           static_cast<std::uint8_t>(screen::ColourRequest.Foreground & 0xFF),
                           static_cast<std::uint8_t>(screen::ColourRequest.Background & 0xFF),
                           kInfoTitle, "");

  screen::ChangeColours(15, 4, true);

  ScanState.TitleShown = 1;
}

}  // namespace scan
