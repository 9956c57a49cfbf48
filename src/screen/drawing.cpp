// Placeholder body until this module is written.
#include "screen/drawing.h"
namespace screen {
void DrawHorizontal(int, int, int, std::uint8_t) {}
void DrawVertical(int, int, int, std::uint8_t) {}
void ClearSpan(int, int, int) {}
void DrawFrame(int, int, int, int, std::uint8_t, bool, std::string_view, std::string_view) {}
void WriteAt(int, int, std::string_view) {}
void WriteCentred(int, int, int, std::string_view, bool, bool) {}
void WriteInColour(int, int, std::uint8_t, std::string_view) {}
}  // namespace screen
