// A second reader of terminal output, beside libvterm: a small interpreter
// of the sequences the renderer sends, with the colour rules of two kinds
// of terminal. xterm keeps the intensity apart from the colour (90-97 are
// colours of their own, 1 is bold). The Linux console (drivers/tty/vt/vt.c,
// csi_m) reads 90-97 as colour + bold, clears the bold only on 0 or 22, and
// shows a bold colour bright; its erases take the colours without the bold.
// Anything else the reader does not know is an error, so a sequence that
// one terminal would not understand shows up too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace reading {

enum class Rules { kXterm, kLinuxConsole };

struct Cell {
  char32_t ch = U' ';
  // PC colours shown: -1 the default (-2 the bright default), 0-15; xterm's
  // bold is kept apart in `bold`.
  int fg = -1;
  int bg = -1;  // -1 the default, 0-7
  bool bold = false;  // xterm only: the Linux console folds it into fg
  bool blink = false, reverse = false, underline = false;
};

class Reading {
 public:
  explicit Reading(Rules rules, int columns = 80, int rows = 25);
  void Feed(std::string_view bytes);
  // The first sequence not understood, or "".
  const std::string& Error() const { return error_; }
  const Cell& At(int column, int row) const;  // 1-based
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }

 private:
  void Sgr(const std::vector<int>& params);
  void Put(char32_t ch);
  void Erase(int from_column, int to_column, int row);
  Cell Pen() const;

  Rules rules_;
  int columns_, rows_;
  std::vector<Cell> cells_;
  int column_ = 1, row_ = 1;
  bool autowrap_ = true, wrap_pending_ = false;
  bool line_drawing_ = false;
  // The pen: base colour 0-7 (-1 default), and the intensity as each
  // terminal keeps it.
  int fg_ = -1, bg_ = -1;
  bool bright_fg_ = false;  // xterm: 90-97
  bool bold_ = false;       // xterm: 1; Linux: 1 or 90-97
  bool blink_ = false, reverse_ = false, underline_ = false;
  char32_t last_ = U' ';
  std::string error_;
  std::string pending_;  // a sequence or character cut at the end of a Feed
};

// The same bytes read by both rule sets; "" when every cell shows the same
// character and colours (a blank's foreground does not show and is not
// compared), else the first cells that differ or the reading's error.
std::string CompareReadings(std::string_view bytes, int columns = 80, int rows = 25);

}  // namespace reading
