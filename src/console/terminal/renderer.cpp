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

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// A cursor move from (from_column, from_row), 0 = unknown: forward on the
// same row, else an absolute position.
void AppendMove(std::string& out, int from_column, int from_row, int column, int row) {
  if (from_row == row && from_column == column) return;
  out += "\x1b[";
  if (from_row == row && from_column > 0 && column > from_column) {
    if (column - from_column > 1) AppendNumber(out, column - from_column);
    out += 'C';
    return;
  }
  if (row != 1 || column != 1) AppendNumber(out, row);
  if (column != 1) {
    out += ';';
    AppendNumber(out, column);
  }
  out += 'H';
}

// What a move costs, from the move itself: the two cannot drift apart.
int MoveBytes(int from_column, int from_row, int column, int row) {
  std::string move;
  AppendMove(move, from_column, from_row, column, row);
  return static_cast<int>(move.size());
}

// Resets everything the program may have set: from here on the terminal
// shows a blank screen in its default colours.
constexpr char kFromScratch[] = "\x1b[?7l\x1b(B\x1b[0m\x1b[H\x1b[2J";

// A cell that no PC attribute gives: blank in the terminal's own colours.
constexpr std::uint32_t kDefaultBlank = 0x10000;

constexpr std::uint8_t kBlankChar = ' ';

// Light grey on black: a monochrome display shows it plain.
constexpr std::uint8_t kPlainAttribute = 0x07;

}  // namespace

Renderer::Renderer(RenderMode mode) : mode_(mode) {}

void Renderer::Resize(int columns, int rows) {
  mode_.Columns = columns;
  mode_.Rows = rows;
  Invalidate();
}

void Renderer::Invalidate() {
  clear_first_ = true;
  pen_.known = false;
  column_ = row_ = 0;
  cursor_shown_ = -1;
}

void Renderer::FromScratch(std::string& out) {
  out += kFromScratch;
  line_drawing_ = false;
  pen_.known = false;
  column_ = row_ = 1;
  cleared_ = true;
}

std::string Renderer::Start() {
  std::string out;
  FromScratch(out);
  clear_first_ = false;
  cursor_shown_ = -1;
  return out;
}

std::uint8_t Renderer::Look(std::uint8_t attribute) const {
  if (mode_.Colour) return attribute;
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

// A blank shows nothing but what lies behind a glyph: in colour its
// background and blinking, on a monochrome display reverse and underline.
// Blanks that differ only in the rest look the same and get the same key.
Renderer::Key Renderer::BlankKey(std::uint8_t look) const {
  const std::uint8_t shown = mode_.Colour ? 0xF0 : (kUnderline | kReverse);
  return Key{kBlankChar} << 8 | (look & shown);
}

Renderer::Key Renderer::CellKey(std::uint8_t ch, std::uint8_t attribute) const {
  const std::uint8_t look = Look(attribute);
  if (ch == 0 || ch == kBlankChar || (!mode_.Colour && (look & kHidden))) return BlankKey(look);
  return Key{ch} << 8 | look;
}

// An erased cell takes the pen's background (with bce; a monochrome erase
// leaves the default look) and nothing else of it: no blinking, no reverse.
Renderer::Key Renderer::ErasedKey() const {
  if (!mode_.Colour) return BlankKey(0);
  return BlankKey(pen_.look & 0x7F);
}

bool Renderer::IsBlank(Key key) const { return key != kDefaultBlank && (key >> 8) == kBlankChar; }

bool Renderer::CanErase(Key key) const {
  if (!IsBlank(key)) return false;
  return mode_.Colour ? mode_.BackColourErase && (key & 0x80) == 0 : (key & 0xFF) == 0;
}

void Renderer::MoveTo(std::string& out, int column, int row) {
  AppendMove(out, column_, row_, column, row);
  column_ = column;
  row_ = row;
}

void Renderer::SetPen(std::string& out, std::uint8_t attribute) {
  const std::uint8_t look = Look(attribute);
  if (pen_.known && pen_.look == look) return;
  out += "\x1b[";
  if (mode_.Colour) {
    const int fg = look & 0x0F, bg = (look >> 4) & 0x07;
    const bool blink = (look & 0x80) != 0;
    const int old_fg = pen_.look & 0x0F, old_bg = (pen_.look >> 4) & 0x07;
    const bool old_blink = (pen_.look & 0x80) != 0;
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
      // 90-97 set the Linux console's bold with the colour, and only 0 or
      // 22 clears it there: a normal colour after a bright one clears it.
      if (pen_.known && !mode_.Truecolor && fg < 8 && old_fg >= 8) {
        separate();
        out += "22";
      }
      separate();
      AppendColour(out, fg, true, mode_.Truecolor);
    }
    if (!pen_.known || bg != old_bg) {
      separate();
      AppendColour(out, bg, false, mode_.Truecolor);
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
  pen_.look = look;
}

void Renderer::SetLineDrawing(std::string& out, bool on) {
  if (line_drawing_ == on) return;
  out += on ? "\x1b(0" : "\x1b(B";
  line_drawing_ = on;
}

void Renderer::PutGlyph(std::string& out, std::uint8_t ch, std::uint8_t attribute) {
  if (!mode_.Colour && (Look(attribute) & kHidden)) ch = kBlankChar;
  if (mode_.Utf8) {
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

// Without UTF-8 every glyph goes out as one ASCII byte (line drawing as a
// letter of the DEC set).
bool Renderer::SentAsOneAsciiByte(std::uint8_t ch) const {
  if (!mode_.Utf8) return true;
  const char32_t cp = Cp437ToUnicode(ch);
  return !IsSafeCodePoint(cp) || cp < 0x7F;
}

std::size_t Renderer::GlyphBytes(std::uint8_t ch, std::uint8_t attribute) {
  std::string glyph;
  const bool line_drawing = line_drawing_;
  PutGlyph(glyph, ch, attribute);
  line_drawing_ = line_drawing;
  return glyph.size();
}

// A frame that repaints most of the screen, and mostly in one blank: the
// screen erased in it first, then only what differs from it.
void Renderer::EraseDisplay(std::string& out, const ScreenImage& cells, Showing& showing,
                            int columns, int rows) {
  if (!mode_.EraseDisplay || mode_.Columns > kColumns || mode_.Rows > kRows) return;
  // Erasable blanks by look: colours without blinking (a monochrome screen
  // has the one plain blank).
  std::array<int, 128> blanks{};
  int changed = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * kColumns + column - 1);
      const Key want = CellKey(cells[2 * i], cells[2 * i + 1]);
      if (showing[i] != want) ++changed;
      if (CanErase(want)) ++blanks[want & 0x7F];
    }
  }
  const auto most = std::max_element(blanks.begin(), blanks.end());
  const auto look = static_cast<std::uint8_t>(most - blanks.begin());
  // The cells the erase gets right, less those that were right already,
  // must pay for the erase and some moves more than writing cells would.
  const int differ_after = columns * rows - *most;
  if (changed - differ_after <= 2 * columns) return;
  MoveTo(out, 1, 1);
  SetPen(out, mode_.Colour ? look : kPlainAttribute);
  out += "\x1b[J";
  showing.fill(ErasedKey());
}

void Renderer::DrawRow(std::string& out, const ScreenImage& cells, Showing& showing, int row,
                       int columns) {
  const auto index = [&](int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + column - 1);
  };
  const auto key_at = [&](int column) {
    const std::size_t i = index(column);
    return CellKey(cells[2 * i], cells[2 * i + 1]);
  };
  int column = 1;
  while (column <= columns) {
    const Key want = key_at(column);
    if (showing[index(column)] == want) {
      ++column;
      continue;
    }
    // The cells from here that look the same; the run ends at the last
    // changed one of them.
    int end = column, after = column + 1;
    for (; after <= columns && key_at(after) == want; ++after) {
      if (showing[index(after)] != want) end = after;
    }
    const bool to_line_end = after > columns && mode_.Columns <= kColumns;
    int next = end + 1;  // the next changed cell of the row
    while (next <= columns && showing[index(next)] == key_at(next)) ++next;
    const int n = end - column + 1;
    const std::uint8_t ch = cells[2 * index(column)], attribute = cells[2 * index(column) + 1];
    const std::uint8_t glyph_ch = IsBlank(want) ? kBlankChar : ch;

    MoveTo(out, column, row);
    const int glyph = static_cast<int>(GlyphBytes(glyph_ch, attribute));
    const int move_on = next <= columns ? MoveBytes(end + 1, row, next, row) : 0;
    enum class Way { kPlain, kRepeat, kEraseChars, kEraseLine } way = Way::kPlain;
    int best = n * glyph + move_on;
    if (mode_.Repeat && n >= 2 && SentAsOneAsciiByte(glyph_ch)) {
      const int cost = glyph + 3 + (n - 1 > 1 ? Digits(n - 1) : 0) + move_on;
      if (cost < best) best = cost, way = Way::kRepeat;
    }
    if (CanErase(want) && mode_.EraseChars) {
      const int cost =
          3 + (n > 1 ? Digits(n) : 0) + (next <= columns ? MoveBytes(column, row, next, row) : 0);
      if (cost < best) best = cost, way = Way::kEraseChars;
    }
    if (CanErase(want) && mode_.EraseLine && to_line_end && 3 < best) way = Way::kEraseLine;

    // A blank needs no new pen when the pen's shows the same. A monochrome
    // erase is made with the plain pen: some terminals erase in the pen's
    // reverse, others not.
    const bool erases = way == Way::kEraseChars || way == Way::kEraseLine;
    const bool pen_fits = IsBlank(want) && pen_.known && BlankKey(pen_.look) == want;
    if (!mode_.Colour && erases) {
      SetPen(out, kPlainAttribute);
    } else if (!pen_fits) {
      // For a blank in colour the pen's foreground may stay.
      const bool keep_fg = mode_.Colour && IsBlank(want) && pen_.known;
      SetPen(out, keep_fg ? static_cast<std::uint8_t>((pen_.look & 0x0F) | (attribute & 0xF0))
                          : attribute);
    }
    switch (way) {
      case Way::kPlain:
        for (int k = 0; k < n; ++k) PutGlyph(out, glyph_ch, attribute);
        break;
      case Way::kRepeat:
        PutGlyph(out, glyph_ch, attribute);
        out += "\x1b[";
        if (n - 1 > 1) AppendNumber(out, n - 1);
        out += 'b';
        break;
      case Way::kEraseChars:
        out += "\x1b[";
        if (n > 1) AppendNumber(out, n);
        out += 'X';
        break;
      case Way::kEraseLine:
        out += "\x1b[K";
        end = columns;
        break;
    }
    for (int k = column; k <= end; ++k) showing[index(k)] = want;
    if (way == Way::kPlain || way == Way::kRepeat) {
      // Autowrap is off: at the terminal's last column the cursor stays.
      column_ = end < mode_.Columns ? end + 1 : 0;
    }
    column = end + 1;
  }
}

std::string Renderer::Frame(const ScreenImage& cells, int cursor_column, int cursor_row,
                            bool cursor_visible) {
  std::string out;
  if (clear_first_) {
    // A terminal in an unknown state (resized, resumed): from scratch.
    FromScratch(out);
    clear_first_ = false;
  }
  Showing showing;
  const Key blank = mode_.Colour ? kDefaultBlank : CellKey(kBlankChar, kPlainAttribute);
  for (std::size_t i = 0; i < showing.size(); ++i) {
    showing[i] = cleared_ ? blank : CellKey(shown_[2 * i], shown_[2 * i + 1]);
  }
  const int columns = std::clamp(mode_.Columns, 1, kColumns);
  const int rows = std::clamp(mode_.Rows, 1, kRows);
  shown_columns_ = std::min(shown_columns_, columns);
  shown_rows_ = std::min(shown_rows_, rows);
  EraseDisplay(out, cells, showing, columns, rows);
  for (int row = 1; row <= rows; ++row) DrawRow(out, cells, showing, row, columns);
  shown_ = cells;
  have_frame_ = true;
  cleared_ = false;
  cursor_column_ = cursor_column;
  cursor_row_ = cursor_row;
  cursor_visible_ = cursor_visible;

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

std::string Renderer::Repaint() {
  if (!have_frame_) return "";
  Invalidate();
  const ScreenImage cells = shown_;
  return Frame(cells, cursor_column_, cursor_row_, cursor_visible_);
}

int Renderer::LastRowWithGlyph() const {
  if (!have_frame_ || cleared_) return 0;
  const int columns = std::clamp(mode_.Columns, 1, kColumns);
  for (int row = std::clamp(mode_.Rows, 1, kRows); row >= 1; --row) {
    for (int column = 1; column <= columns; ++column) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * kColumns + column - 1);
      if ((CellKey(shown_[2 * i], shown_[2 * i + 1]) >> 8) != kBlankChar) return row;
    }
  }
  return 0;
}

std::string Renderer::Finish(bool show_cursor) {
  std::string out = "\x1b[0m";
  if (line_drawing_) out += "\x1b(B";
  out += "\x1b[?7h";
  if (show_cursor) out += "\x1b[?25h";
  if (const int last = LastRowWithGlyph(); last > 0) {
    if (last < mode_.Rows) {
      AppendMove(out, 0, 0, 1, last + 1);
    } else {
      // The picture fills the terminal: from its last row one line on, so
      // the terminal scrolls and the picture's top row goes up.
      AppendMove(out, 0, 0, 1, std::max(mode_.Rows, 1));
      out += "\r\n";
    }
    column_ = 1;
  } else if (column_ != 1) {
    out += "\r\n";
    column_ = 1;
  }
  row_ = 0;
  pen_.known = false;
  line_drawing_ = false;
  return out;
}

}  // namespace console
