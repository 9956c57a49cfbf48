/*
 * Turns terminal output into a grid of cells by the colour rules of either terminal kind, and
 * compares the two grids. Feed walks the bytes: sequences change the pen, the cursor or a mode, or
 * erase cells, while text is decoded from UTF-8 and stored by Put with the attributes that Pen
 * works out. The first thing not understood fills error_, which ends the loop and keeps later
 * calls from changing the grid. Bytes cut off at the end of a call wait in pending_ and go before
 * the next input, so output may arrive in pieces.
 */
#include "support/term_reading.h"

#include <algorithm>

#include "console/cp437.h"

namespace reading {
namespace {

// DEC special graphics, for the characters a line-drawing renderer sends.
char32_t DecGraphic(char ch) {
  // The two tables run in step: 'q' is at index 5 here and index 5 of the glyphs is U+2500, the
  // horizontal line. A letter added here needs its glyph at the same place there.
  static constexpr std::string_view kLetters = "jklmnqtuvwxa`~";
  static constexpr char32_t kGlyphs[] = {U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
                                         U'\u2500', U'\u251C', U'\u2524', U'\u2534', U'\u252C',
                                         U'\u2502', U'\u2592', U'\u25C6', U'\u00B7'};
  const std::size_t at = kLetters.find(ch);
  return at == std::string_view::npos ? static_cast<char32_t>(static_cast<unsigned char>(ch))
                                      : kGlyphs[at];
}

// Makes raw bytes readable in an error text: 0x1B becomes ESC and 0x07 becomes ^7, the decimal
// value and not a caret letter. The unsigned cast keeps bytes from 0x80 up out of the control
// range where char is signed.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\x1b') {
      out += "ESC";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "^" + std::to_string(static_cast<int>(c));
    } else {
      out += c;
    }
  }
  return out;
}

// Colours are kept in the PC's numbering (blue 1, red 4), ANSI's the other
// way round.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Both sizes must be at least 1, because cursor moves clamp to 1..columns and 1..rows.
Reading::Reading(Rules rules, int columns, int rows)
    : rules_(rules),
      columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns * rows)) {}

// The caller keeps the position on the screen. Column 3 of row 2 at 80 columns is index 80 + 2 =
// 82.
const Cell& Reading::At(int column, int row) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
}

Cell Reading::Pen() const {
  Cell cell;
  cell.bg = bg_;
  cell.blink = blink_;
  cell.reverse = reverse_;
  cell.underline = underline_;
  // On xterm, 91 gives fg 4 + 8 = 12 without bold, while 1 and 31 give fg 4 with bold set. The
  // Linux console shows 12 for both, and -2 for bold on the default colour.
  if (rules_ == Rules::kXterm) {
    cell.fg = fg_ < 0 ? -1 : fg_ + (bright_fg_ ? 8 : 0);
    cell.bold = bold_;
  } else {
    cell.fg = fg_ < 0 ? (bold_ ? -2 : -1) : fg_ + (bold_ ? 8 : 0);
  }
  return cell;
}

// Wrapping is delayed: a character in the last column leaves the cursor there, and the next one
// moves it to column 1 of the row below. The grid does not scroll, so past the last row writing
// goes on in that same row.
void Reading::Put(char32_t ch) {
  if (wrap_pending_ && autowrap_) {
    column_ = 1;
    if (row_ < rows_) ++row_;
  }
  // Dropped even with autowrap off; the character then overwrites the last column.
  wrap_pending_ = false;
  Cell cell = Pen();
  cell.ch = ch;
  cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)] = cell;
  last_ = ch;
  if (column_ < columns_) {
    ++column_;
  } else {
    wrap_pending_ = true;
  }
}

// Erased cells take the pen's colours (xterm with bce; the Linux console
// always, and without the bold) and none of its other attributes; the
// Linux console keeps the blinking.
void Reading::Erase(int from_column, int to_column, int row) {
  Cell cell;
  cell.bg = bg_;
  if (rules_ == Rules::kXterm) {
    cell.fg = fg_ < 0 ? -1 : fg_ + (bright_fg_ ? 8 : 0);
  } else {
    // The base colour alone: after 1 and 31 the erased cell holds 4, where Pen would give 12.
    cell.fg = fg_;
    cell.blink = blink_;
  }
  // Clipped to the row, so erasing 10 cells from column 78 of 80 covers 78 to 80.
  for (int c = std::max(from_column, 1); c <= std::min(to_column, columns_); ++c) {
    cells_[static_cast<std::size_t>((row - 1) * columns_ + c - 1)] = cell;
  }
}

void Reading::Sgr(const std::vector<int>& params) {
  const bool xterm = rules_ == Rules::kXterm;
  // Parameters apply from left to right, and an empty list is a reset like 0.
  for (const int p : params.empty() ? std::vector<int>{0} : params) {
    if (p == 0) {
      fg_ = bg_ = -1;
      bright_fg_ = bold_ = blink_ = reverse_ = underline_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 22) {
      bold_ = false;
    } else if (p == 4 || p == 24) {
      underline_ = p == 4;
    } else if (p == 5 || p == 25) {
      blink_ = p == 5;
    } else if (p == 7 || p == 27) {
      reverse_ = p == 7;
    } else if (p >= 30 && p <= 37) {
      fg_ = kAnsiToPc[p - 30];
      // The Linux console's bold_ stays set here: 91 and then 32 is plain green (2) on xterm but
      // bright green (10) on the console.
      bright_fg_ = false;
    } else if (p >= 90 && p <= 97) {
      fg_ = kAnsiToPc[p - 90];
      if (xterm) {
        bright_fg_ = true;
      } else {
        bold_ = true;
      }
    } else if (p == 39) {
      fg_ = -1;
      bright_fg_ = false;
    } else if (p >= 40 && p <= 47) {
      bg_ = kAnsiToPc[p - 40];
    } else if (p == 49) {
      bg_ = -1;
    } else {
      error_ = "SGR " + std::to_string(p) + " not read";
      return;
    }
  }
}

void Reading::Feed(std::string_view input) {
  const std::string bytes = pending_ + std::string(input);
  pending_.clear();
  std::size_t at = 0;
  // An error from the last sequence or an earlier call stops the reading here.
  while (at < bytes.size() && error_.empty()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1b) {
      if (at + 1 >= bytes.size()) {
        pending_ = bytes.substr(at);
        return;
      }
      const char kind = bytes[at + 1];
      if (kind == '(') {
        if (at + 2 >= bytes.size()) {
          pending_ = bytes.substr(at);
          return;
        }
        // '0' selects the line-drawing set; any other letter goes back to plain text.
        line_drawing_ = bytes[at + 2] == '0';
        at += 3;
        continue;
      }
      if (kind != '[') {
        error_ = "ESC " + std::string(1, kind) + " not read";
        return;
      }
      std::size_t j = at + 2;
      const bool private_mode = j < bytes.size() && bytes[j] == '?';
      if (private_mode) ++j;
      while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
      // No final byte yet: the sequence is kept from its ESC and parsed again whole, so "ESC[3"
      // followed by "1m" reads as 31.
      if (j >= bytes.size()) {
        pending_ = bytes.substr(at);
        return;
      }
      const std::string text =
          bytes.substr(at + 2 + (private_mode ? 1 : 0), j - at - 2 - (private_mode ? 1 : 0));
      const char final = bytes[j];
      std::vector<int> params;
      if (!text.empty()) {
        int value = 0;
        // The added ';' closes the last number. "1;31" gives 1 and 31, and an empty place counts
        // as 0, so ";5" gives 0 and 5.
        for (const char c : text + ";") {
          if (c == ';') {
            params.push_back(value);
            value = 0;
          } else {
            value = value * 10 + (c - '0');
          }
        }
      }
      const int first = params.empty() ? 0 : params[0];
      // A missing or zero count means 1 for moves, erasing by 'X' and repeats.
      const int count = std::max(first, 1);
      if (private_mode) {
        // Mode 25, the cursor's visibility, is accepted without effect since the grid does not
        // hold it.
        if ((final == 'h' || final == 'l') && first == 7) {
          autowrap_ = final == 'h';
        } else if (!((final == 'h' || final == 'l') && first == 25)) {
          error_ = "CSI ?" + text + final + " not read";
        }
      } else if (final == 'm') {
        Sgr(params);
      } else if (final == 'H') {
        row_ = std::clamp(params.size() >= 1 ? count : 1, 1, rows_);
        column_ = std::clamp(params.size() >= 2 ? std::max(params[1], 1) : 1, 1, columns_);
        wrap_pending_ = false;
      } else if (final == 'C') {
        column_ = std::min(column_ + count, columns_);
        wrap_pending_ = false;
      } else if (final == 'X') {
        Erase(column_, column_ + count - 1, row_);
        wrap_pending_ = false;
      } else if (final == 'K' && first == 0) {
        Erase(column_, columns_, row_);
      } else if (final == 'J' && (first == 0 || first == 2)) {
        if (first == 0) {
          Erase(column_, columns_, row_);
          for (int r = row_ + 1; r <= rows_; ++r) Erase(1, columns_, r);
        } else {
          for (int r = 1; r <= rows_; ++r) Erase(1, columns_, r);
        }
      } else if (final == 'b' && rules_ == Rules::kXterm) {
        // Repeats go through Put, so they take the present pen and wrap like typed text. The Linux
        // rules let this sequence fall through to the error.
        for (int k = 0; k < count; ++k) Put(last_);
      } else {
        error_ = "CSI " + text + final + " not read (" +
                 (rules_ == Rules::kXterm ? "xterm" : "Linux console") + ")";
      }
      at = j + 1;
      continue;
    }
    if (byte == '\r') {
      column_ = 1;
      wrap_pending_ = false;
      ++at;
      continue;
    }
    if (byte == '\n') {
      if (row_ < rows_) ++row_;
      wrap_pending_ = false;
      ++at;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      error_ = "control byte " + std::to_string(byte) + " not read";
      return;
    }
    // A character cut at the end of the input is kept for the next call; bytes that can never form
    // one are an error.
    const console::Utf8Char read = console::ReadUtf8(std::string_view(bytes).substr(at));
    if (read.status == console::Utf8Char::Status::kPartial) {
      pending_ = bytes.substr(at);
      return;
    }
    if (read.status == console::Utf8Char::Status::kInvalid) {
      error_ = "bytes that are no UTF-8: " + Printable(bytes.substr(at, read.length));
      return;
    }
    Put(line_drawing_ && read.code_point < 0x80 ? DecGraphic(static_cast<char>(read.code_point))
                                                : read.code_point);
    at += read.length;
  }
}

std::string CompareReadings(std::string_view bytes, int columns, int rows) {
  Reading xterm(Rules::kXterm, columns, rows), console_reading(Rules::kLinuxConsole, columns, rows);
  xterm.Feed(bytes);
  console_reading.Feed(bytes);
  if (!xterm.Error().empty()) return "xterm: " + xterm.Error();
  if (!console_reading.Error().empty()) return "Linux console: " + console_reading.Error();
  std::string out;
  int shown = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& x = xterm.At(column, row);
      const Cell& l = console_reading.At(column, row);
      // xterm's bold, where it is used, is read as bright (the setting
      // that the Linux console always has).
      const int x_fg = x.bold ? (x.fg < 0 ? -2 : x.fg | 8) : x.fg;
      // Only foreground and blinking are skipped for a blank; its background, reverse and
      // underline still show and must match.
      const bool blank = x.ch == U' ';
      if (x.ch == l.ch && x.bg == l.bg && (blank || (x_fg == l.fg && x.blink == l.blink)) &&
          x.reverse == l.reverse && x.underline == l.underline) {
        continue;
      }
      // Six differing cells are listed; a seventh ends the text with "...".
      if (++shown > 6) return out + "...";
      out += "(" + std::to_string(column) + "," + std::to_string(row) + ") xterm fg " +
             std::to_string(x_fg) + " bg " + std::to_string(x.bg) + ", Linux console fg " +
             std::to_string(l.fg) + " bg " + std::to_string(l.bg) + "\n";
    }
  }
  return out;
}

}  // namespace reading
