// The screens of a run as they should look, cell by cell, for comparing
// with a fake console or with a real terminal read back. Absolute screen
// coordinates, CP437 characters, PC attributes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pictures {

struct Cell {
  int ch;  // CP437 byte, or kAnyChar
  std::uint8_t attr;
};
inline constexpr int kAnyChar = -1;

class Picture {
 public:
  explicit Picture(std::uint8_t attr = 0x07) { cells_.fill(Cell{' ', attr}); }
  Cell& At(int column, int row) { return cells_[static_cast<std::size_t>((row - 1) * 80 + column - 1)]; }
  const Cell& At(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * 80 + column - 1)];
  }
  void Put(int column, int row, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      At(column + static_cast<int>(i), row) = Cell{static_cast<unsigned char>(text[i]), attr};
  }
  void Fill(int left, int top, int right, int bottom, int ch, std::uint8_t attr) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) At(c, r) = Cell{ch, attr};
  }

 private:
  std::array<Cell, 2000> cells_;
};

// Foreground and background as the adapter shows them; without colour
// every pair of the scan's screens ends as white on black.
inline std::uint8_t Attr(bool colour, int foreground, int background) {
  if (!colour) return 0x0F;
  return static_cast<std::uint8_t>(foreground | ((background & 7) << 4));
}

inline void DoubleFrame(Picture& p, int left, int top, int right, int bottom, std::uint8_t attr) {
  p.Fill(left + 1, top, right - 1, top, 0xCD, attr);
  p.Fill(left + 1, bottom, right - 1, bottom, 0xCD, attr);
  p.Fill(left, top + 1, left, bottom - 1, 0xBA, attr);
  p.Fill(right, top + 1, right, bottom - 1, 0xBA, attr);
  p.At(left, top) = {0xC9, attr};
  p.At(right, top) = {0xBB, attr};
  p.At(left, bottom) = {0xC8, attr};
  p.At(right, bottom) = {0xBC, attr};
}

// The title screen with the notice window's interior blank. Row 25's text is
// left open (the maker's line is checked on its own).
inline Picture TitleScreen(bool colour) {
  Picture p(Attr(colour, 1, 2));
  DoubleFrame(p, 10, 2, 70, 6, Attr(colour, 1, 2));
  p.Put(28, 2, "> D E V E R U - D O D U <", Attr(colour, 15, 2));
  p.Put(22, 4, "Z  I  D  O  V  U  Z  E  V  A  V  A  Z ", Attr(colour, 0, 2));
  p.Fill(61, 9, 62, 18, 0xDB, Attr(colour, 0, 1));
  p.Fill(21, 19, 62, 19, 0xDB, Attr(colour, 0, 1));
  p.Fill(1, 25, 79, 25, kAnyChar, Attr(colour, 1, 2));
  p.Fill(20, 8, 60, 18, ' ', Attr(colour, 14, 1));
  DoubleFrame(p, 20, 8, 60, 18, Attr(colour, 14, 1));
  p.Put(35, 8, ">> Info <<", Attr(colour, 15, 1));
  p.Fill(21, 9, 59, 17, ' ', Attr(colour, 15, 4));
  return p;
}

// The notice drawn into the interior (21, 9)-(59, 17), waiting for its key.
inline void PaintNotice(Picture& p, std::string_view vehicle, std::string_view label,
                        std::string_view date, bool colour) {
  const auto at = [&](int column, int row, std::string_view text, int fg) {
    p.Put(20 + column, 8 + row, text, Attr(colour, fg, 4));
  };
  at(10, 2, "Bei dem Kraftfahrzeug", 15);
  at(16, 3, vehicle, 14);
  at(12, 4, "ist das Datum f\x81r", 15);
  at(20 - static_cast<int>(label.size()) / 2, 5, label, 11);
  at(15, 6, date, 14);
  at(14, 7, "\x81" "berschritten", 15);
  at(1, 9, "         weiter     rucken     eenden", 15);
  at(3, 9, "<Taste>", 14);
  at(18, 9, "<D>", 14);
  at(29, 9, "<B>", 14);
}

// After the notice: its rows 3, 5 and 6 blank in yellow on red, each run's
// fortieth blank in column 1 of the row below.
inline void ClearVariableRows(Picture& p, bool colour) {
  const std::uint8_t attr = Attr(colour, 14, 4);
  for (int row : {3, 5, 6}) {
    p.Fill(21, 8 + row, 59, 8 + row, ' ', attr);
    p.At(21, 9 + row) = {' ', attr};
  }
}

}  // namespace pictures
