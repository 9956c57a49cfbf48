// Turns the cell buffer into the bytes that bring a terminal from what it
// shows now to what the buffer holds: only the changed cells, with cursor
// moves and attribute changes kept short, runs of one glyph repeated and
// runs of blanks erased where the terminal offers it. Pure: it knows the
// terminal only through what it has sent, so tests feed its bytes into an
// emulator.
//
// Colours are sent so that a terminal which ties intensity to colour (the
// Linux console reads 90-97 as colour + bold, and only 0 or 22 clears the
// bold) shows the same picture as one that keeps them apart (xterm).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace console {

struct RenderMode {
  bool Utf8 = true;        // glyphs as UTF-8, else ASCII and DEC line drawing
  bool Colour = true;      // PC colours, else monochrome display attributes
  bool Truecolor = false;  // colours as exact RGB values
  int Columns = kColumns;  // the terminal's size: only the part that fits is drawn
  int Rows = kRows;
  // What the terminal's entry offers beyond plain cells, each in its
  // ECMA-48 form: erase characters (ech, CSI n X), erase to the end of the
  // line (el, CSI K) and of the screen (ed, CSI J), repeat the last glyph
  // (rep, CSI n b), and erasing in the current background (bce). Without
  // bce an erase is used only where the default background is wanted.
  // The repeat is used for glyphs sent as one printable ASCII byte only:
  // tmux and others that take rep repeat nothing else.
  bool EraseChars = false;
  bool EraseLine = false;
  bool EraseDisplay = false;
  bool Repeat = false;
  bool BackColourErase = false;
};

class Renderer {
 public:
  explicit Renderer(RenderMode mode);

  const RenderMode& Mode() const { return mode_; }
  // A new terminal size; the next frame repaints everything.
  void Resize(int columns, int rows);
  // The terminal's contents are unknown (after a suspend, say): the next
  // frame clears it and repaints everything.
  void Invalidate();

  // At start: autowrap off, attributes reset, terminal cleared.
  std::string Start();
  // One frame; cursor in absolute 1-based coordinates.
  std::string Frame(const ScreenImage& cells, int cursor_column, int cursor_row,
                    bool cursor_visible);
  // The last frame again, from scratch (after a resize or a resume); empty
  // before the first frame.
  std::string Repaint();
  // Hands the terminal back: attributes reset, normal character set,
  // autowrap on, cursor shown when asked; the screen stays. The cursor goes
  // to the start of the line below the picture's last row that shows a
  // glyph, scrolling the terminal by a line when that is its last row, so
  // that whatever is written next leaves the picture whole (blank rows
  // below a message, as under a run-time error on the start screen, take
  // the shell's prompt, so the message does not scroll away); after a
  // screen blank all over it goes to the start of a fresh line unless it is
  // there already.
  std::string Finish(bool show_cursor);

  // The smallest part of the 80 x 25 screen that a frame was drawn into:
  // less than 80 x 25 when the terminal was smaller.
  int ShownColumns() const { return shown_columns_; }
  int ShownRows() const { return shown_rows_; }

 private:
  struct Pen {
    bool known = false;
    std::uint8_t look = 0;
  };
  // How a cell looks on the terminal, as one number: two cells with the
  // same key look the same.
  using Key = std::uint32_t;
  // What each cell of the terminal shows while a frame is drawn.
  using Showing = std::array<Key, kColumns * kRows>;
  Key CellKey(std::uint8_t ch, std::uint8_t attribute) const;
  Key BlankKey(std::uint8_t look) const;
  Key ErasedKey() const;
  bool IsBlank(Key key) const;
  bool CanErase(Key key) const;

  void FromScratch(std::string& out);
  void EraseDisplay(std::string& out, const ScreenImage& cells, Showing& showing, int columns,
                    int rows);
  void DrawRow(std::string& out, const ScreenImage& cells, Showing& showing, int row, int columns);
  void MoveTo(std::string& out, int column, int row);
  void SetPen(std::string& out, std::uint8_t attribute);
  void PutGlyph(std::string& out, std::uint8_t ch, std::uint8_t attribute);
  std::size_t GlyphBytes(std::uint8_t ch, std::uint8_t attribute);
  bool SentAsOneAsciiByte(std::uint8_t ch) const;
  // 0 when every cell shown is blank.
  int LastRowWithGlyph() const;
  void SetLineDrawing(std::string& out, bool on);
  // The attribute that decides how a cell looks (monochrome folds many
  // attributes onto one look).
  std::uint8_t Look(std::uint8_t attribute) const;

  RenderMode mode_;
  // The last frame: what the terminal shows (the part that fits), unless
  // it has been cleared since.
  ScreenImage shown_{};
  bool have_frame_ = false;
  bool cleared_ = true;  // the terminal shows a blank screen in its own colours
  int cursor_column_ = 1, cursor_row_ = 1;
  bool cursor_visible_ = true;
  bool clear_first_ = false;
  int column_ = 0;  // where the terminal's cursor stands; 0 = unknown
  int row_ = 0;
  Pen pen_;
  bool line_drawing_ = false;
  int cursor_shown_ = -1;  // -1 unknown, else 0 / 1
  int shown_columns_ = kColumns;
  int shown_rows_ = kRows;
};

}  // namespace console
