// The terminfo reader on arbitrary entry files: it must never read outside
// the bytes it is given, and an answer it gives is a colour count or -1;
// the cursor-addressing answer rests on the same well-formedness.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/terminal/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  const auto colours = console::ParseMaxColours(entry);
  if (colours && *colours < -1) {
    std::fprintf(stderr, "terminfo: colour count %d\n", *colours);
    std::abort();
  }
  if (console::ParseHasCursorAddress(entry).has_value() != colours.has_value()) {
    std::fprintf(stderr, "terminfo: the two readers disagree on the entry's form\n");
    std::abort();
  }
  return 0;
}
