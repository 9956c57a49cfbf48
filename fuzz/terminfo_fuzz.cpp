// The terminfo reader on arbitrary entry files: it must never read outside
// the bytes it is given, and an answer it gives is a colour count or -1
// with strings that hold no NUL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/terminal/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view entry(reinterpret_cast<const char*>(data), size);
  const auto parsed = console::ParseTerminfo(entry);
  if (!parsed) return 0;
  if (parsed->MaxColours < -1) {
    std::fprintf(stderr, "terminfo: colour count %d\n", parsed->MaxColours);
    std::abort();
  }
  for (const std::string* text : {&parsed->EraseChars, &parsed->EraseLine, &parsed->EraseDisplay,
                                  &parsed->Repeat, &parsed->CursorAddress}) {
    if (text->find('\0') != std::string::npos || text->size() >= size) std::abort();
  }
  return 0;
}
