#include "console/terminal/renderer.h"

#include <algorithm>
#include <cstdio>

#include "console/cp437.h"

namespace console {
namespace {

constexpr std::uint8_t kVga[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// The PC numbers blue 1 and red 4, ANSI the other way round.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// How a monochrome display shows an attribute, as bits of a look byte.
constexpr std::uint8_t kBold = 0x01;
constexpr std::uint8_t kUnderline = 0x02;
constexpr std::uint8_t kBlink = 0x04;
constexpr std::uint8_t kReverse = 0x08;
constexpr std::uint8_t kHidden = 0x10;

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// A glyph that would act on the terminal instead of showing is never sent.
bool IsSafeCodePoint(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp <= 0x10FFFF;
}

void AppendColour(std::string& out, int pc, bool foreground, bool truecolor) {
  if (truecolor) {
    out += foreground ? "38;2;" : "48;2;";
    AppendNumber(out, kVga[pc][0]);
    out += ';';
    AppendNumber(out, kVga[pc][1]);
    out += ';';
    AppendNumber(out, kVga[pc][2]);
  } else if (foreground) {
    AppendNumber(out, (pc < 8 ? 30 : 90) + kPcToAnsi[pc & 7]);
  } else {
    AppendNumber(out, 40 + kPcToAnsi[pc & 7]);
  }
}

}  // namespace

Renderer::Renderer(RenderMode mode) : mode_(mode) {}

void Renderer::Resize(int columns, int rows) {
  mode_.columns = columns;
  mode_.rows = rows;
  Invalidate();
}

void Renderer::Invalidate() {
  shown_valid_ = false;
  clear_first_ = true;
  pen_.known = false;
  column_ = row_ = 0;
  cursor_shown_ = -1;
}

std::string Renderer::Start() {
  shown_valid_ = false;
  clear_first_ = false;
  pen_.known = false;
  line_drawing_ = false;
  column_ = row_ = 1;
  cursor_shown_ = -1;
  return "\x1b[?7l\x1b(B\x1b[0m\x1b[H\x1b[2J";
}

std::uint8_t Renderer::Look(std::uint8_t attribute) const {
  if (mode_.colour) return attribute;
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  const std::uint8_t blink = (attribute & 0x80) ? kBlink : 0;
  if (bg == 7 && fg < 8) return kReverse | blink;
  if ((fg & 7) == 0 && bg == 0) return kHidden;
  std::uint8_t look = blink;
  if (fg & 8) look |= kBold;
  if ((fg & 7) == 1) look |= kUnderline;
  return look;
}

void Renderer::MoveTo(std::string& out, int column, int row) {
  if (row_ == row && column_ == column) return;
  if (row_ == row && column_ > 0 && column > column_) {
    out += "\x1b[";
    if (column - column_ > 1) AppendNumber(out, column - column_);
    out += 'C';
  } else {
    out += "\x1b[";
    if (row != 1 || column != 1) AppendNumber(out, row);
    if (column != 1) {
      out += ';';
      AppendNumber(out, column);
    }
    out += 'H';
  }
  column_ = column;
  row_ = row;
}

void Renderer::SetPen(std::string& out, std::uint8_t attribute) {
  const std::uint8_t look = Look(attribute);
  if (pen_.known && pen_.attribute == look) return;
  out += "\x1b[";
  if (mode_.colour) {
    const int fg = look & 0x0F, bg = (look >> 4) & 0x07;
    const bool blink = (look & 0x80) != 0;
    const int old_fg = pen_.attribute & 0x0F, old_bg = (pen_.attribute >> 4) & 0x07;
    const bool old_blink = (pen_.attribute & 0x80) != 0;
    bool first = true;
    auto separate = [&] {
      if (!first) out += ';';
      first = false;
    };
    if (!pen_.known) {
      out += '0';
      first = false;
    }
    if (!pen_.known || fg != old_fg) {
      separate();
      AppendColour(out, fg, true, mode_.truecolor);
    }
    if (!pen_.known || bg != old_bg) {
      separate();
      AppendColour(out, bg, false, mode_.truecolor);
    }
    if (pen_.known ? blink != old_blink : blink) {
      separate();
      out += blink ? "5" : "25";
    }
  } else {
    // Few looks and rare changes: each one is set from scratch.
    out += '0';
    if (look & kBold) out += ";1";
    if (look & kUnderline) out += ";4";
    if (look & kBlink) out += ";5";
    if (look & kReverse) out += ";7";
  }
  out += 'm';
  pen_.known = true;
  pen_.attribute = look;
}

void Renderer::SetLineDrawing(std::string& out, bool on) {
  if (line_drawing_ == on) return;
  out += on ? "\x1b(0" : "\x1b(B";
  line_drawing_ = on;
}

void Renderer::PutGlyph(std::string& out, std::uint8_t ch, std::uint8_t attribute) {
  if (!mode_.colour && (Look(attribute) & kHidden)) ch = ' ';
  if (mode_.utf8) {
    char32_t cp = Cp437ToUnicode(ch);
    if (!IsSafeCodePoint(cp)) cp = U'?';
    AppendUtf8(out, cp);
    return;
  }
  const AsciiGlyph glyph = Cp437ToAscii(ch);
  if (glyph.line_drawing && glyph.ch >= 0x5F && glyph.ch <= 0x7E) {
    SetLineDrawing(out, true);
    out += glyph.ch;
    return;
  }
  SetLineDrawing(out, false);
  out += (glyph.ch >= 0x20 && glyph.ch <= 0x7E) ? glyph.ch : '?';
}

std::string Renderer::Frame(const ScreenImage& cells, int cursor_column, int cursor_row,
                            bool cursor_visible) {
  std::string out;
  if (clear_first_) {
    // A terminal in an unknown state (resized, resumed): from scratch.
    out += "\x1b[?7l\x1b(B\x1b[0m\x1b[H\x1b[2J";
    line_drawing_ = false;
    pen_.known = false;
    column_ = row_ = 1;
    clear_first_ = false;
  }
  const int columns = std::clamp(mode_.columns, 1, kColumns);
  const int rows = std::clamp(mode_.rows, 1, kRows);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const std::size_t i = static_cast<std::size_t>(((row - 1) * kColumns + column - 1) * 2);
      if (shown_valid_ && shown_[i] == cells[i] && shown_[i + 1] == cells[i + 1]) continue;
      MoveTo(out, column, row);
      SetPen(out, cells[i + 1]);
      PutGlyph(out, cells[i], cells[i + 1]);
      // Autowrap is off: at the terminal's last column the cursor stays.
      column_ = column < mode_.columns ? column + 1 : 0;
    }
  }
  shown_ = cells;
  shown_valid_ = true;

  const bool inside = cursor_column >= 1 && cursor_column <= columns && cursor_row >= 1 &&
                      cursor_row <= rows;
  MoveTo(out, std::clamp(cursor_column, 1, columns), std::clamp(cursor_row, 1, rows));
  const int want = cursor_visible && inside ? 1 : 0;
  if (want != cursor_shown_) {
    out += want ? "\x1b[?25h" : "\x1b[?25l";
    cursor_shown_ = want;
  }
  return out;
}

std::string Renderer::Finish(bool show_cursor, bool line_end) {
  std::string out = "\x1b[0m";
  if (line_drawing_) out += "\x1b(B";
  out += "\x1b[?7h";
  if (show_cursor) out += "\x1b[?25h";
  if (line_end && column_ != 1) out += "\r\n";
  pen_.known = false;
  line_drawing_ = false;
  return out;
}

}  // namespace console
