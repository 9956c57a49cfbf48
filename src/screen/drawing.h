// Lines, runs of blanks, frames, and text at a position, centred or in a
// colour. Positions are relative to the current window; every text is taken
// as a copy of capacity 79.
#pragma once

#include <cstdint>
#include <string_view>

namespace screen {

inline constexpr std::uint8_t TitleColour = 15;
inline constexpr std::uint8_t FooterColour = 15;

// Positions and counts are bytes: an int argument is taken by its low byte,
// as a byte parameter would receive it.
constexpr std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

void DrawHorizontal(int column, int row, int count, std::uint8_t character);
void DrawVertical(int column, int row, int count, std::uint8_t character);
void ClearSpan(int column, int row, int count);
void DrawFrame(int left, int top, int right, int bottom, std::uint8_t style, bool clear,
               std::string_view title, std::string_view footer);
void WriteAt(int column, int row, std::string_view text);
void WriteCentred(int from_column, int to_column, int row, std::string_view text, bool inverse,
                  bool blinking);
void WriteInColour(int column, int row, std::uint8_t colour, std::string_view text);

}  // namespace screen
