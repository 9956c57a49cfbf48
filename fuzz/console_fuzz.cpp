// The in-memory console fed arbitrary windows, cursor moves, writes, colour
// changes and screen images. Checks after every step: the window lies on the
// screen, the cursor lies in the window, writing and clearing touch no cell
// outside the window, and a screen image reads back as it was written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/program_stop.h"
#include "fuzz_device.h"

namespace {

// Aborting makes libFuzzer report the current input as a crash, and unlike assert it still works
// when NDEBUG is defined.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "console: %s\n", what);
    std::abort();
  }
}

// Window edges are screen positions counted from 1, while the cursor is counted from the window's
// own corner. A window over columns 10 to 20 therefore allows cursor columns 1 to 11.
void CheckWindowAndCursor() {
  const console::Window w = console::CurrentWindow();
  Check(1 <= w.x1 && w.x1 <= w.x2 && w.x2 <= console::kColumns, "window columns off the screen");
  Check(1 <= w.y1 && w.y1 <= w.y2 && w.y2 <= console::kRows, "window rows off the screen");
  const int column = console::CursorColumn();
  const int row = console::CursorRow();
  Check(1 <= column && column <= w.x2 - w.x1 + 1, "cursor column outside the window");
  Check(1 <= row && row <= w.y2 - w.y1 + 1, "cursor row outside the window");
}

// Cells outside the window must be as they were.
void CheckOutsideUnchanged(const console::ScreenImage& before) {
  // Reading the window after the write is sound because Step returns early from a window change
  // and never compares across one.
  const console::Window w = console::CurrentWindow();
  console::ScreenImage after{};
  console::ReadScreenImage(after);
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      if (column >= w.x1 && column <= w.x2 && row >= w.y1 && row <= w.y2) continue;
      // A cell takes two bytes, stored row by row. With 80 columns, row 2, column 3 starts at (80
      // + 2) * 2 = 164.
      const std::size_t at = static_cast<std::size_t>(((row - 1) * console::kColumns + column - 1) * 2);
      Check(before[at] == after[at] && before[at + 1] == after[at + 1], "a write changed a cell outside the window");
    }
  }
}

// Runs one operation chosen by the input. Cases that break go on to the comparison with the image
// taken beforehand; cases that return have nothing to compare or, like a whole screen image, may
// change any cell.
void Step(FuzzedDataProvider& input, fuzz::FuzzDevice& device) {
  console::ScreenImage before{};
  console::ReadScreenImage(before);
  switch (input.ConsumeIntegralInRange<int>(0, 10)) {
    case 0: {
      // The ranges run past the screen on both sides and x1 may exceed x2, so impossible windows
      // are tried too. Separate statements fix the order in which input is consumed, which
      // function arguments would leave open.
      const int x1 = input.ConsumeIntegralInRange<int>(-1, 82);
      const int y1 = input.ConsumeIntegralInRange<int>(-1, 27);
      const int x2 = input.ConsumeIntegralInRange<int>(-1, 82);
      const int y2 = input.ConsumeIntegralInRange<int>(-1, 27);
      console::DefineWindow(x1, y1, x2, y2);
      return;
    }
    case 1: {
      const int column = input.ConsumeIntegralInRange<int>(-1, 82);
      const int row = input.ConsumeIntegralInRange<int>(-1, 27);
      console::MoveCursor(column, row);
      return;
    }
    case 2:
      console::WriteText(input.ConsumeRandomLengthString(300));
      break;
    case 3:
      console::WriteChar(input.ConsumeIntegral<std::uint8_t>());
      break;
    case 4:
      console::WriteLineEnd();
      break;
    case 5:
      console::ClearWindow();
      break;
    case 6:
      console::SetForeground(input.ConsumeIntegral<std::uint8_t>());
      console::SetBackground(input.ConsumeIntegral<std::uint8_t>());
      return;
    case 7: {
      console::ScreenImage image{};
      // Near the end of the input this can be shorter than a full image; the remaining cells then
      // keep the zeros from the initialisation.
      const std::string bytes = input.ConsumeBytesAsString(console::kScreenImageSize);
      std::copy(bytes.begin(), bytes.end(), image.begin());
      console::WriteScreenImage(image);
      console::ScreenImage back{};
      console::ReadScreenImage(back);
      Check(back == image, "a screen image did not read back as written");
      return;
    }
    case 8:
      console::Flush();
      return;
    case 9:
      // Values inside braces are evaluated left to right, so an input replays the same way with
      // any compiler.
      console::SetCursorShape({input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>()});
      return;
    case 10: {
      // Queued just before the read, since an empty queue makes the device answer with end of
      // input.
      device.keys.push_back({console::KeyEvent::Kind::kKey,
                             {input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint8_t>()}, 0});
      console::ReadRawKey();
      return;
    }
  }
  CheckOutsideUnchanged(before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  fuzz::FuzzDevice device(input.ConsumeBool());
  try {
    // Each step uses up at least the byte that picks its case, so the loop ends.
    while (input.remaining_bytes() > 0) {
      Step(input, device);
      CheckWindowAndCursor();
    }
    console::Flush();
  } catch (const console::ProgramStop&) {
    // A stop is a normal way out of any console operation.
  }
  return 0;
}
