// Turns the cell buffer into the bytes that bring a terminal from what it
// shows now to what the buffer holds: only the changed cells, with cursor
// moves and attribute changes kept short. Pure: it knows the terminal only
// through what it has sent, so tests feed its bytes into an emulator.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace console {

struct RenderMode {
  bool utf8 = true;        // glyphs as UTF-8, else ASCII and DEC line drawing
  bool colour = true;      // PC colours, else monochrome display attributes
  bool truecolor = false;  // colours as exact RGB values
  int columns = kColumns;  // the terminal's size: only the part that fits is drawn
  int rows = kRows;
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
  // Hands the terminal back: attributes reset, normal character set,
  // autowrap on, cursor shown when asked; the screen stays. With line_end
  // the cursor goes to the start of a fresh line unless it is there already.
  std::string Finish(bool show_cursor, bool line_end);

 private:
  struct Pen {
    bool known = false;
    std::uint8_t attribute = 0;
  };
  void MoveTo(std::string& out, int column, int row);
  void SetPen(std::string& out, std::uint8_t attribute);
  void PutGlyph(std::string& out, std::uint8_t ch, std::uint8_t attribute);
  void SetLineDrawing(std::string& out, bool on);
  // The attribute that decides how a cell looks (monochrome folds many
  // attributes onto one look).
  std::uint8_t Look(std::uint8_t attribute) const;

  RenderMode mode_;
  ScreenImage shown_{};
  bool shown_valid_ = false;
  bool clear_first_ = false;
  int column_ = 0;  // where the terminal's cursor stands; 0 = unknown
  int row_ = 0;
  Pen pen_;
  bool line_drawing_ = false;
  int cursor_shown_ = -1;  // -1 unknown, else 0 / 1
};

}  // namespace console
