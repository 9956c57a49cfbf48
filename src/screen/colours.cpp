// Placeholder body until this module is written.
#include "screen/colours.h"
namespace screen {
ColourState colourState{};
bool IsColourAdapter() { return true; }
void AdaptColours() {}
void ResetColourPair(std::uint8_t&, std::uint8_t&) {}
void ValidateColours(std::uint8_t&, std::uint8_t&) {}
void ApplyColours(std::uint8_t, std::uint8_t, bool) {}
void UseCurrentColours() {}
void SwapColours() {}
void UnswapColours() {}
void BlinkForeground() {}
void PlainForeground() {}
void InitColours() {}
void ChangeColours(int, int, bool) {}
}  // namespace screen
