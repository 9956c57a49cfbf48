// The colour pair in force, the pair a screen asks for, and the monochrome
// fallback. Colours are PC text colours 0-15.
#pragma once

#include <cstdint>

namespace screen {

struct ColourPair {
  std::uint8_t Foreground;
  std::uint8_t Background;
};

// Only the low byte of each field is passed on.
struct ColourRequestPair {
  std::int16_t Foreground;
  std::int16_t Background;
};

struct ColourState {
  ColourRequestPair ColourRequest;
  ColourPair CurrentColours;
};
extern ColourState& colourState;
inline ColourRequestPair& ColourRequest = colourState.ColourRequest;
inline ColourPair& CurrentColours = colourState.CurrentColours;

bool IsColourAdapter();
void AdaptColours();
void ResetColourPair(std::uint8_t& foreground, std::uint8_t& background);
void ValidateColours(std::uint8_t& foreground, std::uint8_t& background);
void ApplyColours(std::uint8_t foreground, std::uint8_t background, bool clear);
void UseCurrentColours();
void SwapColours();
void UnswapColours();
void BlinkForeground();
void PlainForeground();
void InitColours();

// The screens' colour change in its three moves: fill ColourRequest,
// AdaptColours, ApplyColours with the request's low bytes.
void ChangeColours(int foreground, int background, bool clear);

}  // namespace screen
